// The question of a copy or move that meets a taken name: both files side by side (a
// preview, the pixel size, the file size, the creation and modification dates), and the
// choices keep, replace, delete the new file, rename it to a free name typed in the
// field, or rename automatically from now on; "Apply to all" extends keep, replace,
// delete and rename to the operation's later conflicts. Return and Escape follow whether
// the typed name is taken and "ODBrowserDuplicateFilenameReplaceIsDefault".
// ODOverwriteFileAccessoryViewController shows the same comparison for two paths inside
// another question (the save panel's question whether to replace a file).
#pragma once

#include <QPointer>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "Browser/FileSystemModel/BaseModel/ODRealFileItemInfo.h"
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
  /// The new file, described by its information object (a file on disk, a camera's
  /// item): its preview, size and dates fill the new file's side, again whenever it
  /// posts "ODReplaceItemDidReloadNotification".
  void setReplacingFileInfo(std::shared_ptr<ODFileItemInformation> info);
  const std::shared_ptr<ODFileItemInformation>& replacingFileInfo() const { return replacingFileInfo_; }
  /// A file on disk as the new file.
  void setReplacingFilePath(const std::string& path);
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
  /// What the delete-new button does, naming the file: it moves the new file (name and
  /// folder) to the Trash, from where Undo brings it back.
  QString deleteNewText() const;
  QString deleteNewTitle() const;
  /// What the rename button waits for: a plain name no item of the folder has.
  QString renameReason() const;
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
  void updateReplacingFileImage();
  void giveOutKeys();

  bool allowDeleteNew_ = true;
  std::string existingFilePath_, fileName_, parentPath_, correctedFileName_;
  std::shared_ptr<ODFileItemInformation> replacingFileInfo_;
  std::string replacingFilePath_;
  std::uint64_t reloadObservation_ = 0;
  int resultCode_ = 2;
  bool nameFree_ = false;
  ODFileExistsKeys keys_;
  Side existing_, replacing_;
  QPointer<QLineEdit> newFileNameField_;
  QPointer<QPushButton> renameButton_, replaceButton_, cancelButton_, deleteNewButton_, keepButton_, autoRenameAll_;
  QPointer<QCheckBox> applyToAllButton_;
};

/// The two files of a question whether to replace one: for each side a preview, the
/// pixel size ("-" without a preview), the file size and the creation and modification
/// dates ("-" without a file). Both sides are filled at once; setting a path refreshes
/// its side unless it is the path shown already.
class ODOverwriteFileAccessoryViewController : public QWidget {
 public:
  explicit ODOverwriteFileAccessoryViewController(QWidget* parent = nullptr);

  const std::string& existingFilePath() const { return existingFilePath_; }
  void setExistingFilePath(const std::string& path);
  const std::string& replacingFilePath() const { return replacingFilePath_; }
  void setReplacingFilePath(const std::string& path);
  /// A picture not written yet as the new file (a selection to be saved): its preview and
  /// pixel size, "-" for the file size and dates.
  void setReplacingPicture(const QImage& picture);
  void updateExistingFileImage();
  void updateReplacingFileImage();

  QLabel* existingFileImageView() const { return existing_.image; }
  QLabel* existingFilePixelsLabel() const { return existing_.pixels; }
  QLabel* existingFileSizeLabel() const { return existing_.size; }
  QLabel* existingFileCreationDateLabel() const { return existing_.created; }
  QLabel* existingFileModificationDateLabel() const { return existing_.modified; }
  QLabel* replacingFileImageView() const { return replacing_.image; }
  QLabel* replacingFilePixelsLabel() const { return replacing_.pixels; }
  QLabel* replacingFileSizeLabel() const { return replacing_.size; }
  QLabel* replacingFileCreationDateLabel() const { return replacing_.created; }
  QLabel* replacingFileModificationDateLabel() const { return replacing_.modified; }

 private:
  struct Side {
    QLabel* image = nullptr;
    QLabel *pixels = nullptr, *size = nullptr, *created = nullptr, *modified = nullptr;
  };
  std::string existingFilePath_, replacingFilePath_;
  Side existing_, replacing_;
};

}  // namespace od
