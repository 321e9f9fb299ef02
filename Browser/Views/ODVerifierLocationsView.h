// The browser's "Image Verification" tab: the folders the image verifier watches, each
// with how many of its files were checked and how many were found damaged or with a
// warning. "Add…" (or a folder dropped on the list) watches one more folder, "Remove"
// stops watching the selected one and forgets its results.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "Bridge/Runtime/ODNotificationCenter.h"

class QButtonGroup;
class QPushButton;
class QRadioButton;
class QTimer;
class QVBoxLayout;

namespace od {

class ODVerifierLocationsView : public QWidget {
 public:
  explicit ODVerifierLocationsView(QWidget* parent = nullptr);
  ~ODVerifierLocationsView() override;

  /// The watched folders as the store keeps them.
  std::vector<std::string> locations() const;
  void addLocation(const std::string& folder);
  void removeSelectedLocation();
  /// Reads the list and every folder's counts again.
  void reload();

 protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void saveLocations(const std::vector<std::string>& folders);
  std::string selectedLocation() const;
  // One row a folder: a choice (the one Remove acts on) whose text is the folder's line.
  QWidget* rowsBox_;
  QVBoxLayout* rows_;
  QButtonGroup* group_;
  std::vector<std::pair<std::string, QRadioButton*>> shown_;
  QPushButton* add_;
  QPushButton* remove_;
  QTimer* refresh_;
  ODNotificationCenter::Token token_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// "checked 500, corrupted 0, warning 5": a folder's line in the tab.
std::string verifierCountsText(long long checked, long long corrupted, long long warning);

}  // namespace od
