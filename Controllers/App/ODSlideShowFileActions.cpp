// The questions and dialogs around the file work of a running show (the trash question,
// the rename dialog, the IPTC fields, the move-folder shortcuts); the work itself and the
// fixes of the show's lists are the slide-show controller's.
#include "Controllers/App/ODSlideShowFileActions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <filesystem>
#include <memory>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Browser/FileCommands/ODMoveFoldersController.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODFileOperationsPalette.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Metadata/Dialogs/ODEditFileInfoDialog.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {
namespace {

QString fileActionText(const char* english) { return QCoreApplication::translate("ODSlideShow", english); }

/// The show's window while a key of it is handled: the dialogs come up over it.
QWidget* showWindow() { return QApplication::activeWindow(); }

/// The move-folder commands work on the show's current file alone.
class CurrentSlideMoveFolders final : public ODMoveFoldersControllerDelegate {
 public:
  // Keeps a plain reference, so the delegate must not outlive the show; both users build it on the
  // stack for one call.
  explicit CurrentSlideMoveFolders(ODSlideShowController& show) : show_(show) {}
  bool moveSelectedItemsToPath(const std::string& folder, bool rename) override { return transfer(0, folder, rename); }
  bool copySelectedItemsToPath(const std::string& folder, bool rename) override { return transfer(1, folder, rename); }
  bool makeAliasesToSelectedItemAtPath(const std::string& folder, bool rename) override {
    return transfer(2, folder, rename);
  }

 private:
  // Kind 0 moves, 1 copies and 2 makes an alias. The show makes the operation; a null one gives
  // false and leaves the operations palette untouched, any other is listed there.
  bool transfer(int kind, const std::string& folder, bool rename) {
    const std::shared_ptr<ODFileOperation> operation = show_.transferCurrentItemToFolder(kind, folder, rename);
    if (!operation) return false;
    ODFileOperationsPalette::sharedInstance().addFileOperation(operation);
    return true;
  }
  ODSlideShowController& show_;
};

// Holds no state of its own: the show comes with each call, so one instance serves any show. The
// methods that open a dialog first check for a current file and return quietly without one.
class SlideShowFileActions final : public ODSlideShowFileActions {
 public:
  void moveToTrash(ODSlideShowController& show) override {
    if (!show.currentItemPath()) return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.boolForKey("ODBrowserAskDeletion")) {
      bool suppress = false;
      ODAlertRequest request;
      request.message = fileActionText("Do you really want to trash the current displayed image?").toStdString();
      request.defaultButton = fileActionText("Trash").toStdString();
      request.alternateButton = fileActionText("Cancel").toStdString();
      request.checkboxTitle = fileActionText("Do not ask again").toStdString();
      request.checked = &suppress;
      request.hostWindow = showWindow();
      const int answer = ODAlertDialog::runAlert(request);
      // The box turns the question off whichever button ended it.
      if (suppress) defaults.setBool(false, "ODBrowserAskDeletion");
      // 1 is the default button, Trash; any other answer leaves the file alone. With the box
      // ticked and Cancel pressed the file stays, yet the next call trashes without asking.
      if (answer != 1) return;
    }
    show.executeMoveToTrash();
  }

  // Offers the last path component, so /a/b.jpg shows b.jpg, and hands the name entered to the
  // show. The show returns an error text on failure and no value on success, so the alert comes up
  // only for a failure.
  void changeFilename(ODSlideShowController& show) override {
    const std::optional<std::string> path = show.currentItemPath();
    if (!path) return;
    const auto dialog = ODRenameDialog::renameDialog();
    dialog->setFilename(std::filesystem::path(*path).filename().string());
    if (!dialog->runModalForHostWindow(showWindow())) return;
    if (const std::optional<std::string> error = show.changeFilename(dialog->enteredFilename()))
      ODAlertDialog::tellUser(fileActionText("The file could not be renamed.").toStdString(), *error);
  }

  void rotateWithKind(ODSlideShowController& show, int kind) override { show.rotateWithKind(kind); }

  void editIPTC(ODSlideShowController& show) override {
    const std::optional<std::string> path = show.currentItemPath();
    if (!path) return;
    // An alias is followed, so the fields are read from and written to the file it points to; the
    // listed path is kept for recognising the slide again below.
    const std::string file = isFileAliasAtPath(*path) ? resolvedPath(*path) : *path;
    const std::shared_ptr<ODImageDocumentDataBridge> data = ODLoaderBridge::documentDataForURL(file, 1, nullptr, true);
    // The slide stays while the dialog is up; the show runs on as it did after it.
    const bool pausedHere = !show.isPaused;
    // Only a running show is paused here; one the user had already paused stays so afterwards.
    if (pausedHere) show.pauseOrPlaySlide();
    bool confirmed = false;
    if (data)
      if (const auto dialog = ODEditFileInfoDialog::editFileInfoDialogWithData(data, file))
        confirmed = dialog->runModalForHostWindow(showWindow());
    // pauseOrPlaySlide is a toggle: if the show was resumed while the dialog was up, a second call
    // would pause it, hence the check of isPaused. This comes before the returns below, so a
    // cancelled dialog or missing data still lets the show go on.
    if (pausedHere && show.isPaused) show.pauseOrPlaySlide();
    if (!confirmed || !data || !data->iptcPtr()) return;
    const auto action = ODFileCommandActions::actionWriteIPTCForFiles(
        ODBrowserBridge::iptcDictionaryRepresentationFromHandle(data->iptcPtr()), {file});
    if (!action || !ODBrowserActionsController::sharedController()->performAction(action)) return;
    const std::shared_ptr<ODFileOperation> operation = action->fileOperation();
    // Once the fields are in the file its slide is drawn again with them.
    const std::weak_ptr<ODSlideShowController> weak = show.weak_from_this();
    // The write may end after the show is gone or has moved on. The weak pointer covers the first
    // case, and comparing with the listed path the second: another slide on screen is not
    // reloaded.
    ODSlideShowController::whenFileOperationFinishes(operation, [weak, listed = *path] {
      const auto c = weak.lock();
      if (c && c->currentItemPath() == listed) c->reloadImage();
    });
  }

  void edit(ODSlideShowController& show) override {
    const std::optional<std::string> path = show.currentItemPath();
    if (!path) return;
    const std::string file = isFileAliasAtPath(*path) ? resolvedPath(*path) : *path;
    show.stopSlideShow(true);
    if (ODDocumentController* documents = ODDocumentController::sharedDocumentController()) {
      ODError error;
      documents->openDocumentWithContentsOfURL(file, true, &error);
    }
  }

  void setRating(ODSlideShowController& show, int stars) override { show.setRating(stars); }
  void setLabel(ODSlideShowController& show, int label) override { show.setLabel(label); }

  void moveFolderShortcut(ODSlideShowController& show, const ODSlideKeyEvent& event) override {
    if (!show.currentItemPath()) return;
    KeyEvent key;
    key.charactersIgnoringModifiers = std::string(1, char(event.plainCharacter));
    // Under the shortcut behaviour a plain digit stands for the Command digit.
    key.modifierFlags |= kEventModifierFlagCommand;
    // Option and Control are added to the Command set above: Option with 3 arrives as Command,
    // Option and 3.
    if (event.option) key.modifierFlags |= kEventModifierFlagOption;
    if (event.control) key.modifierFlags |= kEventModifierFlagControl;
    // Declared before the controller that is given a pointer to it, so it is destroyed after it.
    CurrentSlideMoveFolders delegate(show);
    ODMoveFoldersController controller(
        [](int index) { return ODFolderAccessController::sharedFolderAccessController().moveFolderPathAtIndex(index); });
    controller.setDelegate(&delegate);
    controller.handleShortcut(key);
  }
};

}  // namespace

bool moveCurrentSlideToMoveFolder(ODSlideShowController& show, int index, bool forceCopying) {
  if (!show.currentItemPath()) return false;
  ODFolderAccessController& access = ODFolderAccessController::sharedFolderAccessController();
  CurrentSlideMoveFolders delegate(show);
  ODMoveFoldersController controller([&access](int slot) { return access.moveFolderPathAtIndex(slot); });
  controller.setDelegate(&delegate);
  // An index without a folder gives an empty path, which the controller turns down and reports, so
  // the result is false.
  return controller.moveToFolderWithPath(access.moveFolderPathAtIndex(index).value_or(std::string()), forceCopying);
}

void installSlideShowFileActions() {
  // A static, since the show class is handed its address for use after this returns; calling again
  // registers the same object.
  static SlideShowFileActions actions;
  ODSlideShowController::setFileActions(&actions);
}

}  // namespace od
