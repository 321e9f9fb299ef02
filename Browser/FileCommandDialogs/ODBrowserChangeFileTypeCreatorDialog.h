// The browser's Change Type and Creator dialog: two switches that each enable their
// four-character field, the type and creator of a reference file (the first selected
// file, or one chosen in a panel) and a button that copies them into the fields. The
// choices are stored on OK only.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "Browser/FileCommands/ODTypeCreatorDialogRules.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace od {

class ODBrowserChangeFileTypeCreatorDialog : public QDialog {
 public:
  explicit ODBrowserChangeFileTypeCreatorDialog(QWidget* host = nullptr);

  /// The reference file (the first selected file).
  void setFilename(const std::string& path) { filename_ = path; }
  const ODTypeCreatorChoice& choice() const { return choice_; }

  /// The stored choices and the reference file's codes.
  void prepareToShow();
  /// The choices into the preferences.
  void performOk();
  /// The reference file's codes into the fields.
  void useValueFirstFile();
  /// Another reference file from the panel, starting in the reference file's folder.
  void setValueFile();
  /// The panel that chooses a reference file; tests replace it.
  std::function<std::optional<std::string>(const std::string& folder)> chooseFile;

  QCheckBox* changeTypeBox() const { return changeType_; }
  QCheckBox* changeCreatorBox() const { return changeCreator_; }
  QLineEdit* typeField() const { return type_; }
  QLineEdit* creatorField() const { return creator_; }
  QLabel* typeCreatorLabel() const { return shown_; }

 private:
  void show();
  std::string filename_;
  ODTypeCreatorChoice choice_;
  QCheckBox *changeType_ = nullptr, *changeCreator_ = nullptr;
  QLineEdit *type_ = nullptr, *creator_ = nullptr;
  QLabel* shown_ = nullptr;
};

/// Runs the dialog over the first selected file; true after OK (the choices stored).
bool runBrowserChangeFileTypeCreatorDialog(const std::string& firstFile, QWidget* host);

}  // namespace od
