// The dialogs that name folders for the browser's file commands: a new folder that the
// selection is moved or copied into, and a folder's new name. OK stays disabled while
// the name is empty, taken in the folder or not a single path component.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace od {

class ODNewFolderWithMoveDialog : public QDialog {
 public:
  explicit ODNewFolderWithMoveDialog(QWidget* host = nullptr);

  void setBasePath(const std::string& path);
  std::string folderName() const;
  void setFolderName(const std::string& name);
  /// 1 move the selection into the new folder, 2 copy it there, others only make it.
  long newFolderAction() const;
  void setNewFolderAction(long action);
  bool showNewLocation() const;
  void setShowNewLocation(bool show);
  bool enabledOKButton() const;

  /// Takes the action, name and show switch from "ODNewFolderAction", "ODNewFolderName"
  /// and "ODShowNewLocation".
  void prepareToShow();
  /// Stores the three settings back (after a confirmed dialog only).
  void performOk();

 private:
  void updateOK();
  std::string basePath_;
  QLineEdit* name_ = nullptr;
  QButtonGroup* actions_ = nullptr;
  QCheckBox* showNewLocation_ = nullptr;
  QPushButton* ok_ = nullptr;
};

class ODRenameFolderDialog : public QDialog {
 public:
  explicit ODRenameFolderDialog(QWidget* host = nullptr);

  void setBasePath(const std::string& path);
  const std::string& nameOld() const { return nameOld_; }
  void setNameOld(const std::string& name) { nameOld_ = name; }
  std::string nameNew() const;
  void setNameNew(const std::string& name);
  /// The folder's present name as both names: OK waits for a new one.
  void setOldAndNewName(const std::string& name);
  /// The base path and the new name.
  std::string pathNew() const;
  bool enabledOKButton() const;

 private:
  void updateOK();
  std::string basePath_, nameOld_;
  QLineEdit* name_ = nullptr;
  QPushButton* ok_ = nullptr;
};

/// Makes the browser's "New Folder with Selection…" and "Rename Folder…" commands (menu
/// items of the File menu and the view's keys) run these dialogs.
void installFolderNameDialogs();

}  // namespace od
