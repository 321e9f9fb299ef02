// The rename action's dialog: texts before and after the name or a new name, a running
// number, a date, find and replace and a case change, with a live preview of the first
// files' new names, and the named sets of rename settings (saved, loaded and deleted by
// name). The settings are stored as they are edited, so that the preview shows them;
// Cancel puts back what they were when the dialog opened.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace od {

class ODConvertAndModifyRenameDialog : public ODWindowController {
  Q_OBJECT
 public:
  explicit ODConvertAndModifyRenameDialog(std::vector<std::string> selectedFiles);
  /// Runs the dialog over the host window; true on OK.
  static bool runForFiles(QWidget* host, const std::vector<std::string>& selectedFiles);

  /// The preview's lines: the first files' names as the settings rename them.
  std::vector<std::string> previewNames() const;
  void prepareToShow() override;
  void performCancel() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void storeSettings();
  void showSettings();
  void refreshPreview();
  void refreshSetList();

  std::vector<std::string> files_;
  std::vector<unsigned char> opened_;
  bool showing_ = false;
  QLineEdit* before_ = nullptr;
  QLineEdit* newName_ = nullptr;
  QLineEdit* after_ = nullptr;
  QCheckBox* number_ = nullptr;
  QLineEdit* digits_ = nullptr;
  QLineEdit* start_ = nullptr;
  QLineEdit* step_ = nullptr;
  QComboBox* numberWhere_ = nullptr;
  QCheckBox* date_ = nullptr;
  QComboBox* dateKind_ = nullptr;
  QLineEdit* datePattern_ = nullptr;
  QComboBox* dateWhere_ = nullptr;
  QLineEdit* find_ = nullptr;
  QLineEdit* replace_ = nullptr;
  QComboBox* letterCase_ = nullptr;
  QLabel* preview_ = nullptr;
  QListWidget* sets_ = nullptr;
  QLineEdit* setName_ = nullptr;
};

}  // namespace od
