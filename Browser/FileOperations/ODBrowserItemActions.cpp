#include "Browser/FileOperations/ODBrowserItemActions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Browser/FileSystemModel/ODFileTransfer.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

std::function<void(const std::string&, const std::string&, bool)>& showLocationHook() {
  static std::function<void(const std::string&, const std::string&, bool)> hook;
  return hook;
}

void showLocation(const std::string& folder, const std::string& item, bool select) {
  if (showLocationHook()) showLocationHook()(folder, item, select);
}

bool itemExistsAt(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A failed step leaves nothing to undo: its entries go once the current call is over.
void withdrawLater(const std::shared_ptr<ODBrowserAction>& action) {
  performOnMainThread([weak = std::weak_ptr<ODBrowserAction>(action)] {
    auto self = weak.lock();
    if (!self) return;
    auto controller = self->controller();
    if (controller && controller->undoEnabled() && self->canBeUndone())
      controller->undoManager().removeAllActionsWithTarget(self.get());
  });
}

// The file operations' own road into the freedesktop.org Trash of the item's file system.
// The standard presentation of an error: its text in an alert with one button.
void presentError(OSErr error) {
  HostAlert alert;
  alert.message = ODFileOperationErrorHelper::descriptionForError(error).value_or(
      localizedFormat("The operation couldn't be completed. (error %ld)", {(long long)error}));
  hostServices().alert(alert);
}

OSErr trashOne(const std::string& path, std::string* trashed) {
  return transferItemNow(ODTransferKind::trash, path, std::string(), std::string(), false, trashed);
}

// The .trashinfo file that describes an item in a freedesktop.org Trash: the item is
// <trash>/files/<name>, its description <trash>/info/<name>.trashinfo.
std::string trashInfoPathOf(const std::string& trashedPath) {
  const std::string files = parentPath(trashedPath);
  if (lastPathComponent(files) != "files") return std::string();
  return appendPathComponent(appendPathComponent(parentPath(files), "info"), lastPathComponent(trashedPath) + ".trashinfo");
}

}  // namespace

void setBrowserShowLocationHook(std::function<void(const std::string&, const std::string&, bool)> hook) {
  showLocationHook() = std::move(hook);
}

std::string vacantFolderNameInParentFolder(const std::string& parentFolder) {
  const std::string base = localized("untitled folder");
  std::string name = base;
  for (long n = 2; itemExistsAt(appendPathComponent(parentFolder, name)); ++n)
    name = fillFormat("%@ %ld", {base, (long long)n});
  return name;
}

// ---- Rename ------------------------------------------------------------------------

std::shared_ptr<ODBrowserRenameItemAction> ODBrowserRenameItemAction::actionWithOldLocation(const std::string& o,
                                                                                           const std::string& n) {
  return std::make_shared<ODBrowserRenameItemAction>(o, n);
}

ODBrowserRenameItemAction::ODBrowserRenameItemAction(std::string oldPath, std::string newPath)
    : locationOld_(std::move(oldPath)), locationNew_(std::move(newPath)) {
  setName(localized("Rename"));
}

bool ODBrowserRenameItemAction::doActionWithOldLocation(const std::string& oldPath, const std::string& newPath) {
  OSErr error = noErr;
  if (!ODItem::moveItemAtPath(oldPath, newPath, &error)) return false;
  if (UserDefaults::standardUserDefaults().integerForKey("ODBrowserEditFilenameSelectionBehaviour") == 0)
    showLocation(parentPath(newPath), newPath, true);
  return true;
}

bool ODBrowserRenameItemAction::doAction() {
  if (done()) return false;
  const bool ok = rename(locationOld_, locationNew_);
  setDone(true);
  postActionFinished();
  if (!ok) withdrawLater(shared_from_this());
  return ok;
}

void ODBrowserRenameItemAction::revertAction() {
  if (!done()) return;
  rename(locationNew_, locationOld_);
  setDone(false);
  postActionFinished();
}

std::shared_ptr<ODBrowserRenameFolderAction> ODBrowserRenameFolderAction::actionWithOldLocation(const std::string& o,
                                                                                               const std::string& n) {
  return std::make_shared<ODBrowserRenameFolderAction>(o, n);
}

bool ODBrowserRenameFolderAction::doActionWithOldLocation(const std::string& oldPath, const std::string& newPath) {
  OSErr error = noErr;
  return ODItem::moveItemAtPath(oldPath, newPath, &error);
}

// ---- New folder --------------------------------------------------------------------

std::shared_ptr<ODBrowserNewFolderAction> ODBrowserNewFolderAction::actionWithLocation(
    const std::string& parent, const std::optional<std::string>& folderName, bool showNewLocation) {
  return std::make_shared<ODBrowserNewFolderAction>(parent, folderName, showNewLocation);
}

ODBrowserNewFolderAction::ODBrowserNewFolderAction(std::string parent, std::optional<std::string> folderName,
                                                   bool showNewLocation)
    : folderNameIsDefined_(folderName.has_value()),
      showNewLocation_(showNewLocation),
      location_(std::move(parent)),
      folderName_(folderName.value_or(std::string())) {
  setName(localized("New Folder"));
}

bool ODBrowserNewFolderAction::doAction() {
  if (done()) return false;
  const std::string name = folderNameIsDefined_ || !folderName_.empty() ? folderName_
                                                                        : vacantFolderNameInParentFolder(location_);
  const std::string path = appendPathComponent(location_, name);
  std::error_code ec;
  std::filesystem::create_directories(location_, ec);
  const bool ok = !name.empty() && mkdir(path.c_str(), 0777) == 0;
  if (ok) {
    folderName_ = name;
    if (showNewLocation_) showLocation(location_, path, false);
  }
  setDone(true);
  postActionFinished();
  if (!ok) withdrawLater(shared_from_this());
  return ok;
}

void ODBrowserNewFolderAction::revertAction() {
  if (!done()) return;
  const std::string path = appendPathComponent(location_, folderName_);
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  // A folder that was filled meanwhile stays, with what it holds.
  if (!ec && it == std::filesystem::directory_iterator() && rmdir(path.c_str()) == 0 && showNewLocation_) {
    if (!folderNameIsDefined_) folderName_.clear();  // a redo takes a vacant name again
    showLocation(location_, std::string(), false);
  }
  setDone(false);
  postActionFinished();
}

// ---- Trash -------------------------------------------------------------------------

std::shared_ptr<ODBrowserTrashItemsAction> ODBrowserTrashItemsAction::actionWithFiles(
    const std::vector<std::string>& files) {
  return std::make_shared<ODBrowserTrashItemsAction>(files);
}

ODBrowserTrashItemsAction::ODBrowserTrashItemsAction(std::vector<std::string> files) : srcFiles_(std::move(files)) {
  setName(localized("Move to Trash"));
}

bool ODBrowserTrashItemsAction::doAction() {
  if (done() || recycling_) return false;
  if (srcFiles_.size() > 200) {
    // Many items go one by one, right here; those that fail are passed over.
    std::map<std::string, std::string> trashed;
    for (const std::string& path : srcFiles_) {
      std::string inTrash;
      if (trashOne(path, &inTrash) == noErr && !inTrash.empty()) trashed[path] = inTrash;
    }
    dstFiles_ = std::move(trashed);
    setDone(true);
    postActionFinished();
    return true;
  }
  recycling_ = true;
  std::thread([weak = weak_from_this(), files = srcFiles_] {
    std::map<std::string, std::string> trashed;
    OSErr firstError = noErr;
    for (const std::string& path : files) {
      std::string inTrash;
      const OSErr e = trashOne(path, &inTrash);
      if (e == noErr && !inTrash.empty())
        trashed[path] = inTrash;
      else if (firstError == noErr)
        firstError = e != noErr ? e : OSErr(ioErr);
    }
    performOnMainThread([weak, trashed = std::move(trashed), firstError]() mutable {
      if (auto self = weak.lock())
        static_cast<ODBrowserTrashItemsAction&>(*self).workspaceDidRecycle(std::move(trashed), firstError);
    });
  }).detach();
  return true;
}

void ODBrowserTrashItemsAction::workspaceDidRecycle(std::map<std::string, std::string> trashed, OSErr error) {
  recycling_ = false;
  bool failed = false;
  if (error != noErr && srcFiles_.size() == 1) {
    HostAlert alert;
    alert.message = localizedFormat("Couldn't move item \"%@\" to the trash. Do you want to remove it permanently?",
                                    {lastPathComponent(srcFiles_.front())});
    alert.buttons = {localized("Remove"), localized("Don't Remove")};
    bool unused = false;
    // Nobody to ask must never mean removing a file for good: the quiet answer keeps it.
    if (hostServices().alertWithCheckbox(alert, std::string(), &unused, 1) == 0) {
      const OSErr removed = removeItemPermanently(srcFiles_.front());
      if (removed != noErr) presentError(removed);
    }
    failed = true;
  } else if (error != noErr) {
    presentError(error);
  }
  dstFiles_ = std::move(trashed);
  setDone(true);
  postActionFinished();
  if (failed) withdrawLater(shared_from_this());
}

void ODBrowserTrashItemsAction::revertAction() {
  if (!done()) return;
  for (const auto& [former, inTrash] : dstFiles_) {
    // An item the user took out of the Trash meanwhile is passed over.
    if (!itemExistsAt(inTrash) || itemExistsAt(former)) continue;
    if (transferItemNow(ODTransferKind::move, inTrash, parentPath(former), lastPathComponent(former), false) != noErr)
      continue;
    // The Trash's description of the item goes with it, as the freedesktop.org Trash
    // requires: a description without its item is a broken entry.
    if (const std::string info = trashInfoPathOf(inTrash); !info.empty()) unlink(info.c_str());
  }
  setDone(false);
  postActionFinished();
}

}  // namespace od
