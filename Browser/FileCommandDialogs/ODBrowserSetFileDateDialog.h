// The set-file-date dialog of the browser's Set File Date… and Change Folder Date…
// commands over ODSetFileDateDialogState: the two dates with their switches, the two
// follow modes and the step between files; OK stores the five settings the command reads.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <utility>

#include "Browser/FileCommands/ODDateDialogRules.h"

class QCheckBox;
class QDateTimeEdit;
class QPushButton;
class QSpinBox;

namespace od {

class ODBrowserSetFileDateDialog : public QDialog {
 public:
  /// offsetEditable: false for folders, which have no step between files.
  ODBrowserSetFileDateDialog(const std::string& name, bool offsetEditable, std::optional<Date> creation,
                             std::optional<Date> modification, QWidget* host = nullptr);

  ODSetFileDateDialogState& state() { return state_; }
  /// Stores the settings (OK only).
  void performOk();

 private:
  void showState();
  ODSetFileDateDialogState state_;
  QCheckBox *setCreation_ = nullptr, *setModification_ = nullptr, *alwaysMod_ = nullptr, *alwaysCreation_ = nullptr;
  QDateTimeEdit *creation_ = nullptr, *modification_ = nullptr;
  QSpinBox* offset_ = nullptr;
  QPushButton* ok_ = nullptr;
};

/// Runs the dialog; the two dates after OK (now where the item had none).
std::optional<std::pair<Date, Date>> runBrowserSetFileDateDialog(const std::string& name, bool offsetEditable,
                                                                 std::optional<Date> creation,
                                                                 std::optional<Date> modification, QWidget* host);

}  // namespace od
