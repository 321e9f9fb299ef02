// The virtual-lines dialog: the guide lines drawn over every image window, in a table
// (kind and position) with the selected line's kind and position below it, Add and
// Remove (forward delete removes too), settings files opened and saved in the
// "Virtual" folder, and the lines' colour ("ODVirtualColor", stored at once). OK stores
// the list; Cancel keeps the stored one. Its rules are ODVirtualLinesState.
#pragma once

#include <memory>

#include "Controllers/Dialogs/ODSizeDialogs.h"
#include "Controllers/Dialogs/ODVirtualLinesState.h"

class QComboBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace od {

class ODVirtualLinesDialog final : public ODSizeDialogBase {
 public:
  ODVirtualLinesDialog();
  static std::unique_ptr<ODVirtualLinesDialog> virtualLinesDialog() { return std::make_unique<ODVirtualLinesDialog>(); }

  ODVirtualLinesState& state() { return state_; }
  void prepareToShow() override;
  void performOk() override;
  /// The panels' work: false with an alert naming the file when it fails.
  bool openLinesFile(const std::string& path);
  bool saveLinesFile(const std::string& path);

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void openSettings();
  void saveSettings();
  ODVirtualLinesState state_;
  QTableWidget* tableView_ = nullptr;
  QComboBox* kind_ = nullptr;
  QSpinBox* position_ = nullptr;
  QPushButton *add_ = nullptr, *remove_ = nullptr, *color_ = nullptr;
};

}  // namespace od
