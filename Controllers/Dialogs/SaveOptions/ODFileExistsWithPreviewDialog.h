// The question of a copy or move that meets a taken name: both files side by side (a
// preview, the pixel size, the file size, the creation and modification dates), and the
// choices keep, replace, delete the new file, rename it to a free name typed in the
// field, or rename automatically from now on; "Apply to all" extends keep, replace,
// delete and rename to the operation's later conflicts. Return and Escape follow whether
// the typed name is taken and "ODBrowserDuplicateFilenameReplaceIsDefault".
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"
#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace od {

class ODFileExistsWithPreviewDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODFileExistsWithPreviewDialog();
  ~ODFileExistsWithPreviewDialog() override;
  static std::unique_ptr<ODFileExistsWithPreviewDialog> fileExistsWithPreviewDialog();

  void setAllowDeleteNew(bool allow) { allowDeleteNew_ = allow; }
  /// The item in the way: its name becomes the proposed name.
  void setExistingFilePath(const std::string& path);
  void setReplacingFilePath(const std::string& path) { replacingFilePath_ = path; }
  const std::string& fileName() const { return fileName_; }
  const std::string& correctedFileName() const { return correctedFileName_; }
  /// The typed name: Rename is enabled exactly when it is free in the folder, and the
  /// Return and Escape keys are given out anew.
  void setCorrectedFileName(const std::string& name);
  int resultCode() const { return resultCode_; }

  /// The choices (what the buttons do).
  void choose(ODFileExistsChoice choice);
  bool renameEnabled() const;
  bool deleteNewEnabled() const;
  /// Which buttons Return and Escape press now.
  ODFileExistsKeys keys() const { return keys_; }
  /// What a side shows: pixels ("-" without a preview), size and the two dates.
  QString pixelsText(bool existing) const;

  void prepareToShow() override;

  /// The file operation's question: the result code (2 cancels the operation); the name
  /// typed for a rename in *typedName.
  static int ask(const std::string& existingPath, const std::string& incomingPath, bool allowDeleteNew,
                 std::string* typedName);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  struct Side {
    QPointer<QLabel> image;
    QPointer<QLabel> pixels, size, created, modified;
  };
  void fillSide(Side& side, const std::string& path);
  void giveOutKeys();

  bool allowDeleteNew_ = true;
  std::string existingFilePath_, replacingFilePath_, fileName_, parentPath_, correctedFileName_;
  int resultCode_ = 2;
  bool nameFree_ = false;
  ODFileExistsKeys keys_;
  Side existing_, replacing_;
  QPointer<QLineEdit> newFileNameField_;
  QPointer<QPushButton> renameButton_, replaceButton_, cancelButton_, deleteNewButton_, keepButton_, autoRenameAll_;
  QPointer<QCheckBox> applyToAllButton_;
};

}  // namespace od
