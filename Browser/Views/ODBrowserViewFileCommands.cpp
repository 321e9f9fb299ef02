/*
 * Turns the view's selection or its shown folder into browser actions, queued file operations or a
 * started program. Transfer and trash commands sort the selection by source first: camera items,
 * then photo-service items, then plain paths taken from the drag-and-drop lists, and the first
 * kind found decides the route. Plain paths are wrapped in an action object and performed by the
 * shared controller, while service downloads and deletions on a camera or service go to the
 * default operation queue. Selected items and indexes are read before a panel runs or an action is
 * performed, since both can change the view. The folder panel and the "open with" choice come from
 * one process-wide set of services that can be replaced at run time.
 */
#include "Browser/Views/ODBrowserViewFileCommands.h"

#include <QFileDialog>
#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <filesystem>

#include "Browser/Controllers/ODBrowserCommands.h"
#include "Browser/FileSystemModel/ODFileOperationQueue.h"
#include "Acquisition/Cameras/ODICAFileOperation.h"
#include "Backend/Utils/HostServices.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/Views/ODBrowserFileCommandRules.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"

namespace od {

namespace {

// Read before each trashing and set to false once the user ticks the question's box; while it
// reads false, files go to the Trash unasked.
constexpr const char* kAskDeletionKey = "ODBrowserAskDeletion";

// showPreferences gets no default and stays an empty function, so a caller has to test it before
// calling it: calling an empty std::function throws.
ODBrowserViewFileCommandServices defaultFileCommandServices() {
  ODBrowserViewFileCommandServices s;
  s.runFolderPanel = [](QFileDialog& panel) { return panel.exec() == QDialog::Accepted; };
  // An empty path makes openWithOpenWithApp() return before it starts anything.
  s.openWithApplicationPath = [] { return std::string(); };
  return s;
}

// Built on first use, so it doesn't depend on the order in which static objects are initialized.
// The reference is writable: the installer replaces the whole set through it.
ODBrowserViewFileCommandServices& fileCommandServices() {
  static ODBrowserViewFileCommandServices services = defaultFileCommandServices();
  return services;
}

// A null action counts as a failed one and never reaches the controller, so callers can pass a
// factory's result straight in.
bool performBrowserAction(const ODBrowserAction::Ptr& action) {
  return action && ODBrowserActionsController::sharedController()->performAction(action);
}

// Pictures deleted where no Trash holds them (a camera's card, a photo service).
bool confirmPermanentDeletion(std::size_t count, const std::string& where) {
  // With the untranslated text, 3 pictures and "the camera" give "Delete 3 pictures from the
  // camera? This cannot be undone."
  std::string message =
      count == 1 ? localized("Delete 1 picture from %@? This cannot be undone.")
                 : localized("Delete %ld pictures from %@? This cannot be undone.");
  // The count goes in before the name, so a "%ld" inside the name would stay as it is. Each
  // placeholder is looked up, so a translation may order them freely, and one that is absent (the
  // singular text has no "%ld") is skipped.
  if (const std::size_t at = message.find("%ld"); at != std::string::npos) message.replace(at, 3, std::to_string(count));
  if (const std::size_t at = message.find("%@"); at != std::string::npos) message.replace(at, 2, where);
  HostAlert question;
  question.message = message;
  // The answer is a button index: 0 is Cancel and 1 is Delete. Every answer other than 1 keeps the
  // pictures.
  question.buttons = {localized("Cancel"), localized("Delete")};
  return hostServices().alert(question) == 1;
}

// Camera files go to a folder through the camera's transfer, an undoable action like
// every copy (an overwritten file comes back from the Trash).
bool transferCameraItems(const std::vector<ODItem::Ptr>& items, const std::string& folder) {
  if (items.empty() || folder.empty()) return false;
  std::vector<std::string> urls;
  // Camera files are named by their URLs here, not by resolved paths. The list must hold no null
  // item.
  for (const auto& item : items) urls.push_back(item->url());
  // Done on each transfer ahead of the action, so callers need not install the camera's operations
  // themselves.
  installCameraFileOperations();
  return performBrowserAction(ODBrowserFileOperationAction::actionWithType(10, urls, folder, false));
}

// Photo-service pictures are downloaded into the folder (albums with their pictures).
bool transferServiceItems(const std::vector<ODItem::Ptr>& items, const std::string& folder) {
  // A null operation means there is nothing to queue and gives false. True means the download was
  // queued, not that the pictures have arrived.
  const ODFileOperation::Ptr transfer = operationTransferServiceItems(items, folder);
  if (!transfer) return false;
  ODFileOperationQueue::defaultQueue().addFileOperation(transfer);
  return true;
}

// The size test keeps the subtraction from wrapping below zero and refuses the bare string
// ".desktop" (8 is not greater than 8). "/a/recorder.desktop" has 19 characters, so the comparison
// starts at 11 and matches. Case counts: ".Desktop" is not accepted.
bool isDesktopEntry(const std::string& path) {
  static constexpr std::string_view suffix = ".desktop";
  return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Read access for other code; replacing the services goes through the installer below. The
// reference stays valid across an installation, but the functions behind it change.
const ODBrowserViewFileCommandServices& browserViewFileCommandServices() { return fileCommandServices(); }

// Replaces the whole set and does not merge with the one before: installing just a panel runner
// puts the "open with" function back to its default, and installing {} resets everything.
void installBrowserViewFileCommandServices(ODBrowserViewFileCommandServices services) {
  const ODBrowserViewFileCommandServices defaults = defaultFileCommandServices();
  if (!services.runFolderPanel) services.runFolderPanel = defaults.runFolderPanel;
  if (!services.openWithApplicationPath) services.openWithApplicationPath = defaults.openWithApplicationPath;
  fileCommandServices() = std::move(services);
}

namespace {

/// The folder last chosen in a folder panel, where one asked for by no start folder opens.
constexpr const char* kLastChosenFolderKey = "ODFolderPanelLastChosenFolder";

/// Where a panel opens: the start folder given, else the folder last chosen in a panel,
/// else the user's Pictures, else the home folder (never the program's working folder).
std::string panelStartFolder(const std::string& startFolder) {
  // A given folder is taken as it stands; the candidates below must exist as folders, except the
  // home folder.
  if (!startFolder.empty()) return startFolder;
  std::error_code ec;
  const std::optional<std::string> last = UserDefaults::standardUserDefaults().stringForKey(kLastChosenFolderKey);
  // A remembered folder that has since been deleted or unmounted is passed over. The error_code
  // overload reports trouble as false, where the other overload would throw.
  if (last && !last->empty() && std::filesystem::is_directory(*last, ec)) return *last;
  const std::string pictures = xdgUserDirectory("XDG_PICTURES_DIR", "Pictures");
  if (!pictures.empty() && std::filesystem::is_directory(pictures, ec)) return pictures;
  // getenv() gives null when HOME is unset, and a std::string must not be built from null. The
  // empty result makes the caller leave the panel's folder unset.
  const char* home = std::getenv("HOME");
  return home ? std::string(home) : std::string();
}

}  // namespace

// Sets up the panel, lets the installed runner show it and reads the choice from the panel
// afterwards. The runner only answers yes or no, so a replacement has to leave its choice in the
// panel itself.
std::optional<std::string> chooseFolderInPanel(const std::string& title, const std::string& startFolder,
                                               QWidget* parent) {
  QFileDialog panel(parent, QString::fromStdString(title));
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  panel.setFileMode(QFileDialog::Directory);
  panel.setOption(QFileDialog::ShowDirsOnly, true);
  panel.setOption(QFileDialog::ReadOnly, false);
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  if (const std::string start = panelStartFolder(startFolder); !start.empty())
    panel.setDirectory(QString::fromStdString(start));
  // A cancelled panel returns here, before the remembered folder is touched.
  if (!fileCommandServices().runFolderPanel(panel)) return std::nullopt;
  const QStringList chosen = panel.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  const std::string folder = chosen.front().toStdString();
  std::error_code ec;
  // A path that is not an existing folder is still returned to the caller but not remembered, so
  // it cannot become the next panel's start.
  if (std::filesystem::is_directory(folder, ec))
    UserDefaults::standardUserDefaults().setObject(PropertyValue(folder), kLastChosenFolderKey);
  return folder;
}

// The view is held by reference and must outlive this object. The class declares view_ ahead of
// lists_, which is built from it; that order has to stay.
ODBrowserViewFileCommands::ODBrowserViewFileCommands(ODBrowserViewCore& view) : view_(view) {}

// Unlike fileList(), this takes every selected item and filters out neither logical nor camera
// items. Labels, ratings and "open with" use it.
std::vector<std::string> ODBrowserViewFileCommands::selectedResolvedPaths() const {
  std::vector<std::string> paths;
  for (const auto& item : view_.selectedItemsInOrder()) paths.push_back(item->resolvedPath());
  return paths;
}

// One such item is enough, even beside plain files.
bool ODBrowserViewFileCommands::selectionHasCameraOrServiceItems() const {
  return !lists_.ICAList().empty() || !lists_.serviceItemsList().empty();
}

// ---- Trash ------------------------------------------------------------------------------------

void ODBrowserViewFileCommands::trashSelectedItems() {
  if (view_.canTrashFiles()) executeTrashSelectedItems();
}

// Each path ends up either reported as locked or handed to one trash action. Of a locked a.jpg and
// a free b.jpg, the first is reported, the second is trashed and the result is true.
bool ODBrowserViewFileCommands::trashFiles(const std::vector<std::string>& paths) {
  if (!view_.canTrashFiles()) return false;
  // The report does not end the command: the unlocked paths go on to the question and the Trash.
  const auto split = ODBrowserFileCommandRules::splitLocked(paths);
  if (const auto report = ODBrowserFileCommandRules::lockedAlert(split)) {
    HostAlert alert;
    alert.message = report->title;
    alert.informative = report->message;
    alert.buttons = {localized("OK")};
    hostServices().alert(alert);
  }
  // With every path locked, or none given, the user is not asked about files that would not go.
  if (split.unlocked.empty()) return false;

  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (defaults.boolForKey(kAskDeletionKey)) {
    HostAlert question;
    question.message = localized("Do you really want to trash the selected file(s)?");
    // Index 0 is the button that acts here, the reverse of confirmPermanentDeletion(), where index
    // 1 deletes.
    question.buttons = {localized("Trash"), localized("Cancel")};
    bool suppress = false;
    // Nobody to ask keeps the files where they are.
    const int answer =
        hostServices().alertWithCheckbox(question, localized("Do not show this message again"), &suppress, 1);
    // Stored before the answer is looked at, so a ticked box counts even when the user cancels.
    if (suppress) defaults.setBool(false, kAskDeletionKey);
    if (answer != 0) return false;
  }
  return performBrowserAction(ODBrowserTrashItemsAction::actionWithFiles(split.unlocked));
}

// Handles one kind of item per call: with camera files in the selection, service pictures and
// plain files beside them are left alone. Unlike trashSelectedItems(), it does not ask
// canTrashFiles() before the camera and service branches; the plain files meet that test in
// trashFiles().
void ODBrowserViewFileCommands::executeTrashSelectedItems() {
  // Camera files are deleted on the camera itself (nothing to undo: no Trash holds them).
  // Either is asked first, Cancel the default (and the answer when nobody can be asked).
  if (const auto camera = lists_.ICAList(); !camera.empty()) {
    // Folders and files that cannot be removed are left out, and the question counts what remains:
    // 5 selected items with one folder and one unremovable file ask about 3 pictures.
    std::vector<ODItem::Ptr> files;
    for (const auto& item : camera)
      if (!item->isFolder() && item->canBeRemoved()) files.push_back(item);
    if (!files.empty() && confirmPermanentDeletion(files.size(), localized("the camera")))
      ODFileOperationQueue::defaultQueue().addFileOperation(operationDeleteICAItems(files));
    // Leaves in every case, also when the user cancelled or no file could be removed, so a camera
    // selection never falls through to the Trash.
    return;
  }
  // Photo-service pictures leave their albums on the service (Flickr deletes them).
  const auto services = lists_.serviceItemsList();
  // The question takes its number and its service name from the scope, not from the length of the
  // list. A count of 0 goes on to the plain files.
  if (const ServiceDeletionScope scope = serviceDeletionScope(services); scope.count > 0) {
    if (!confirmPermanentDeletion(scope.count, scope.service)) return;
    if (const ODFileOperation::Ptr removal = operationDeleteServiceItems(services))
      ODFileOperationQueue::defaultQueue().addFileOperation(removal);
    return;
  }
  // Read before trashing, because the index belongs to the list as it stands now.
  const std::int64_t lastSelected = view_.lastSelectedItem();
  const std::vector<std::string> files = fileList();
  // When nothing was handed to the Trash, the selection stays where it was.
  if (files.empty() || !trashFiles(files)) return;
  selectItemFollowing(lastSelected);
}

void ODBrowserViewFileCommands::selectItemFollowing(std::int64_t lastSelected) {
  // The list still holds the trashed items: the follower is taken by its place now and
  // stays selected when they leave.
  const auto index = ODBrowserFileCommandRules::followingIndex(lastSelected, view_.numberOfItems(), 0);
  if (!index) return;
  // The false replaces the selection instead of extending it, which also deselects the trashed
  // items.
  if (const ODItem::Ptr follower = view_.itemAtIndex(*index)) view_.selectItem(follower, false);
}

// ---- New folder -------------------------------------------------------------------------------

std::string ODBrowserViewFileCommands::vacantFolderPath() const {
  // Only works out a path and creates nothing, so the name can be taken by the time it is used.
  // Without a shown folder the path is empty.
  const auto root = view_.rootItem();
  if (!root) return std::string();
  const std::string folder = root->resolvedPath();
  // The new-folder action names its folder by the same rule.
  return appendPathComponent(folder, od::vacantFolderNameInParentFolder(folder));
}

std::optional<std::string> ODBrowserViewFileCommands::makeNewFolder() {
  const auto root = view_.rootItem();
  if (!root) return std::nullopt;
  const std::string folder = root->resolvedPath();
  auto action = ODBrowserNewFolderAction::actionWithLocation(folder);
  if (!performBrowserAction(action)) return std::nullopt;
  // The name is asked of the action after it ran. Working it out again here would give the next
  // free name, since the new folder has taken the first.
  return appendPathComponent(folder, action->folderName());
}

std::string ODBrowserViewFileCommands::shownFolderPath() const {
  const auto root = view_.rootItem();
  return root ? root->resolvedPath() : std::string();
}

// Runs up to two separate actions, the folder first. When the second fails the result is false
// although the new folder exists, and nothing here removes it again.
bool ODBrowserViewFileCommands::makeNewFolderWithSelection(const std::string& name, long action, bool showNewLocation) {
  const std::string parent = shownFolderPath();
  if (parent.empty()) return false;
  // The files are taken before the new folder joins the view and the selection changes.
  const auto files = fileList();
  auto make = ODBrowserNewFolderAction::actionWithLocation(parent, name, showNewLocation);
  if (!performBrowserAction(make)) return false;
  // Uses the name held by the performed action, not the argument, so the files go to the folder
  // the action reports.
  const std::string folder = appendPathComponent(parent, make->folderName());
  if (files.empty()) return true;
  if (action == 1) return performBrowserAction(ODBrowserFileOperationAction::actionMoveFiles(files, folder, false));
  if (action == 2) return performBrowserAction(ODBrowserFileOperationAction::actionCopyFiles(files, folder, false));
  return true;
}

std::string ODBrowserViewFileCommands::selectedFolderPath() const {
  // The size is tested first, because front() on an empty list is undefined. Two selected folders,
  // a single file or a logical folder give an empty path.
  const auto selected = view_.selectedItemsInOrder();
  if (selected.size() != 1 || !selected.front() || !selected.front()->isFolder() || selected.front()->isLogical())
    return std::string();
  return selected.front()->resolvedPath();
}

bool ODBrowserViewFileCommands::renameFolder(const std::string& oldPath, const std::string& newPath) {
  return performBrowserAction(ODBrowserRenameFolderAction::actionWithOldLocation(oldPath, newPath));
}

// ---- Copies, moves and aliases ----------------------------------------------------------------

bool ODBrowserViewFileCommands::moveSelectedItemsToPath(const std::string& folder, bool rename) {
  // Camera files are copied (a camera is read-only); photo-service items have no
  // transfers here.
  if (const auto camera = lists_.ICAList(); !camera.empty()) return transferCameraItems(camera, folder);
  // The transfer is the same one that copying uses, so service pictures are downloaded whether the
  // user asked to move or to copy.
  if (const auto service = lists_.serviceItemsList(); !service.empty()) return transferServiceItems(service, folder);
  const auto files = fileList();
  // The rename choice applies to plain files alone; the camera and service transfers above do not
  // receive it. An empty list gives false without an action.
  return !files.empty() && performBrowserAction(ODBrowserFileOperationAction::actionMoveFiles(files, folder, rename));
}

bool ODBrowserViewFileCommands::copySelectedItemsToPath(const std::string& folder, bool rename) {
  if (const auto camera = lists_.ICAList(); !camera.empty()) return transferCameraItems(camera, folder);
  if (const auto service = lists_.serviceItemsList(); !service.empty()) return transferServiceItems(service, folder);
  const auto files = fileList();
  return !files.empty() && performBrowserAction(ODBrowserFileOperationAction::actionCopyFiles(files, folder, rename));
}

bool ODBrowserViewFileCommands::makeAliasesToSelectedItemAtPath(const std::string& folder, bool rename) {
  // A mixed selection is refused as a whole: no aliases are made for the plain files in it either.
  if (selectionHasCameraOrServiceItems()) return false;
  const auto files = fileList();
  return !files.empty() &&
         performBrowserAction(ODBrowserFileOperationAction::actionMakeAliasesForFiles(files, folder, rename));
}

// Each kind of item is collected before its panel opens, so the command works on what was selected
// when it was called, whatever happens while the panel runs.
void ODBrowserViewFileCommands::copyOrMoveThroughPanel(bool move) {
  if (!view_.hasSelectedItems()) return;
  if (const auto camera = lists_.ICAList(); !camera.empty()) {
    // The title says "Copy" even when a move was asked for, because the transfer copies. The empty
    // start folder lets the panel open at the folder last chosen.
    const auto folder = chooseFolderInPanel(localized("Copy selected Files to"), std::string());
    if (folder) transferCameraItems(camera, *folder);
    return;
  }
  if (const auto service = lists_.serviceItemsList(); !service.empty()) {
    const auto folder = chooseFolderInPanel(localized("Copy selected Files to"), std::string());
    if (folder) transferServiceItems(service, *folder);
    return;
  }
  const auto files = fileList();
  if (files.empty()) return;  // nothing to copy or move: no panel to answer
  // The panel opens in the folder the browser shows (else it would open in the process's
  // working folder, which the user never chose).
  const auto root = view_.rootItem();
  // A logical item has no folder of its own to open in; the empty string then falls back to the
  // panel's usual start folder.
  const std::string shown = root && !root->isLogical() ? root->resolvedPath() : std::string();
  const auto folder =
      chooseFolderInPanel(localized(move ? "Move selected Files to" : "Copy selected Files to"), shown);
  if (!folder) return;
  performBrowserAction(move ? ODBrowserFileOperationAction::actionMoveFiles(files, *folder, false)
                            : ODBrowserFileOperationAction::actionCopyFiles(files, *folder, false));
}

void ODBrowserViewFileCommands::copyMainAreaToIfSelected() { copyOrMoveThroughPanel(false); }
void ODBrowserViewFileCommands::moveMainAreaToIfSelected() { copyOrMoveThroughPanel(true); }

// Also guards the null case for its two callers, which use rootItem() afterwards without testing
// it again.
bool ODBrowserViewFileCommands::shownFolderTakesCopies() const {
  const auto root = view_.rootItem();
  return root && !root->isLogical() && root->canBeWritten();
}

// The files' own folder is the destination. Testing it first means a read-only folder gets no
// action at all and no undo step.
void ODBrowserViewFileCommands::duplicateSelectedItems() {
  if (!shownFolderTakesCopies()) return;
  const auto files = fileList();
  if (!files.empty())
    performBrowserAction(ODBrowserFileOperationAction::actionCopyFiles(files, view_.rootItem()->resolvedPath(), false));
}

void ODBrowserViewFileCommands::makeAliasSelectedItems() {
  if (!shownFolderTakesCopies()) return;
  const auto files = fileList();
  if (!files.empty())
    performBrowserAction(
        ODBrowserFileOperationAction::actionMakeAliasesForFiles(files, view_.rootItem()->resolvedPath(), false));
}

// ---- Opening and navigation -------------------------------------------------------------------

void ODBrowserViewFileCommands::openFiles(const std::vector<ODItem::Ptr>& items) {
  // Null entries are dropped with the folders. The delegate gets one call with all the files, and
  // none when no file is left.
  std::vector<ODItem::Ptr> files;
  for (const auto& item : items)
    if (item && item->isFile()) files.push_back(item);
  const auto delegate = view_.delegate();
  if (!files.empty() && delegate) delegate->openFiles(files, view_);
}

void ODBrowserViewFileCommands::openWithOpenWithApp() {
  const std::string application = fileCommandServices().openWithApplicationPath();
  if (application.empty()) return;
  const auto paths = selectedResolvedPaths();
  if (paths.empty()) return;
  // The paths are arguments of their own: a name with spaces or ";" stays one name.
  QStringList arguments;
  QString program = QString::fromStdString(application);
  // A desktop entry is not a program, so "gio launch" starts it: for x.desktop and two files the
  // command is gio launch x.desktop file1 file2. The entry's path must join the arguments before
  // program is overwritten.
  if (isDesktopEntry(application)) {
    arguments << QStringLiteral("launch") << program;
    program = QStringLiteral("gio");
  }
  for (const std::string& path : paths) arguments << QString::fromStdString(path);
  // The program runs on by itself and is not waited for. False means it could not be started; a
  // later failure of the program is not noticed here.
  if (!QProcess::startDetached(program, arguments))
    hostServices().log("could not start \"" + application + "\" to open the selection");
}

void ODBrowserViewFileCommands::moveToEnclosingFolder() {
  // Name editing ends first, while the item being edited is still shown.
  view_.stopNameEditing();
  const auto root = view_.rootItem();
  const auto parent = root ? root->parent() : nullptr;
  const auto source = view_.dataSource();
  if (!source) return;
  // A photo of a library's album, event or category (or a search result) lies in a
  // folder on disk: that folder is the one enclosing it, shown with the photo selected.
  if (root && root->isLogical())
    for (const ODItem::Ptr& item : view_.selectedItemsInOrder()) {
      // The first selected item that is a regular file on disk decides; the others are not looked
      // at once it is found.
      if (!item || !item->isFile() || item->isLogical() || item->isICA()) continue;
      const std::string file = item->resolvedPath();
      std::error_code ec;
      if (file.empty() || !std::filesystem::is_regular_file(file, ec)) continue;
      // The source has to show the folder before it can be asked for the photo in it. For
      // /p/Trip/a.jpg the path becomes /p/Trip, then a.jpg is looked up by its full path and
      // selected.
      source->setCurrentPath(std::filesystem::path(file).parent_path().string());
      if (const ODItem::Ptr shown = source->browserViewObjectForKey(file)) view_.selectItem(shown, false);
      return;
    }
  // A linked item goes up by its parent object; one without a parent goes up by path, if an
  // enclosing folder can be found.
  if (parent) {
    source->setCurrentItem(parent);
  } else if (const std::string folder = enclosingFolderOfUnlinkedItem(root); !folder.empty()) {
    source->setCurrentPath(folder);
  }
}

void ODBrowserViewFileCommands::refreshList() {
  // The cast gives null both for no root and for a root that is not a folder item, so neither is
  // refreshed.
  const auto folder = std::dynamic_pointer_cast<ODFolderItem>(view_.rootItem());
  if (!folder) return;
  // The order matters: the caches go before the folder is read again, and the notices follow the
  // reading, so whoever reacts to them finds the new contents.
  folder->cleanAllCaches();
  folder->reloadContents();
  folder->noteFolderDidChange(folder);
  // The parent is told as well. Casting a missing parent gives null, so a top folder skips this.
  if (auto parent = std::dynamic_pointer_cast<ODFolderItem>(folder->parent())) folder->noteFolderDidChange(parent);
}

// ---- Labels and ratings -----------------------------------------------------------------------

void ODBrowserViewFileCommands::setLabelForSelectedItems(long label) {
  // All paths go into one action. With nothing selected no action is made, which leaves the undo
  // history alone. The label's range is not checked here.
  const auto paths = selectedResolvedPaths();
  if (!paths.empty()) performBrowserAction(ODFileCommandActions::actionSetLabelForFiles(label, paths));
}

void ODBrowserViewFileCommands::setRatingForSelectedItems(long rating) {
  // Works as the label command does, with the rating handed on unchecked.
  const auto paths = selectedResolvedPaths();
  if (!paths.empty()) performBrowserAction(ODFileCommandActions::actionSetRatingForFiles(rating, paths));
}

}  // namespace od
