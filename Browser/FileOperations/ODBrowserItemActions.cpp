/*
 * Carries out renames, folder creation, trashing and bulk moves as undoable steps, working
 * straight on the disk. Each action is gated by its done flag: a do returns early when it is set
 * and a revert when it is not, and both change it before posting the finish. Trashing 200 items or
 * fewer is the exception in timing, since the work runs on a thread and the flag and finish follow
 * on the main thread. For commands that have already changed many files, a placement is recorded
 * beforehand, compared with the disk afterwards, and the resulting moves and folders go into an
 * action that can revert and repeat them.
 */
#include "Browser/FileOperations/ODBrowserItemActions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <thread>

#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/StringLists/NoticeNames.h"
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

// The hook lives in a function-local static, so it exists from its first use whatever the order of
// static initialisation. It is returned by reference so that the setter can assign to it.
std::function<void(const std::string&, const std::string&, bool)>& showLocationHook() {
  static std::function<void(const std::string&, const std::string&, bool)> hook;
  return hook;
}

void showLocation(const std::string& folder, const std::string& item, bool select) {
  if (showLocationHook()) showLocationHook()(folder, item, select);
}

// Uses lstat, so a symbolic link counts as an item even when its target is gone. Any lstat error
// reads as "no item".
bool itemExistsAt(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A failed step leaves nothing to undo: its entries go once the current call is over.
void withdrawLater(const std::shared_ptr<ODBrowserAction>& action) {
  // The queued block holds a weak reference, so it does not prolong the action's life. Once
  // locked, self keeps the action alive while the undo manager drops its entries for it.
  performOnMainThread([weak = std::weak_ptr<ODBrowserAction>(action)] {
    auto self = weak.lock();
    if (!self) return;
    auto controller = self->controller();
    if (controller && controller->undoEnabled() && self->canBeUndone())
      controller->undoManager().removeAllActionsWithTarget(self.get());
  });
}

// The file operations' own road into the freedesktop.org Trash of the item's file system.
/// The system's answer in words, for the rest of a sentence that names the file.
std::string systemAnswer(OSErr error) {
  // Final full stops are cut off because the callers put this text into a sentence that supplies
  // its own.
  std::string text = ODFileOperationErrorHelper::descriptionForError(error).value_or(
      localizedFormat("The operation couldn’t be completed. (OSStatus error %d.)", {(long long)error}));
  while (!text.empty() && text.back() == '.') text.pop_back();
  return "the system answered: " + text;
}

/// Why an item stayed out of the Trash, in words, from its move's error.
std::string trashFailureReason(OSErr error) {
  switch (error) {
    case dirNFErr: return "its volume has no Trash";
    case fnfErr: return "it is missing";
    case wPrErr: return "its volume is read-only";
    case afpAccessDenied: return "its folder is read-only";
    default: break;
  }
  return systemAnswer(error);
}

/// The one notice naming every item that stayed out of the Trash, with its reason.
void noticeItemsLeft(const std::vector<std::pair<std::string, OSErr>>& failed, std::size_t count) {
  // A run without failures stays silent.
  if (failed.empty()) return;
  std::vector<NamedSentence> sentences;
  for (const auto& [path, error] : failed)
    sentences.push_back({path, localizedFormat("The file %@ was not moved to the Trash: %@.",
                                               {lastPathComponent(path), trashFailureReason(error)})});
  HostAlert notice;
  notice.message = sentencesNamingFilesApart(sentences, "\n");
  // failed must be a subset of the count items, as the subtraction is unsigned: with 5 items and 2
  // failures the notice says 3 of 5.
  notice.informative = localizedFormat("%d of %d items were moved to the Trash.",
                                       {(long long)(count - failed.size()), (long long)count});
  notice.buttons = {localized("OK")};
  hostServices().alert(notice);
}

// On success the path inside the Trash arrives through trashed. The callers need that path for
// undo, so they treat noErr with an empty path as a failure.
OSErr trashOne(const std::string& path, std::string* trashed) {
  return transferItemNow(ODTransferKind::trash, path, std::string(), std::string(), false, trashed);
}

}  // namespace

void setBrowserShowLocationHook(std::function<void(const std::string&, const std::string&, bool)> hook) {
  showLocationHook() = std::move(hook);
}

// Returns a bare name, not a path. The name is free only at the moment of the check, so the caller
// must still cope with a folder that cannot be made.
std::string vacantFolderNameInParentFolder(const std::string& parentFolder) {
  const std::string base = localized("untitled folder");
  std::string name = base;
  // The plain name counts as the first, so numbering starts at 2. With "untitled folder" and
  // "untitled folder 2" present, the loop tries 2, finds it taken, tries 3 and stops there.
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
  // A failed move returns before the hook is reached, so the browser is never sent to a path that
  // was not created.
  if (!ODItem::moveItemAtPath(oldPath, newPath, &error)) return false;
  if (UserDefaults::standardUserDefaults().integerForKey("ODBrowserEditFilenameSelectionBehaviour") == 0)
    showLocation(parentPath(newPath), newPath, true);
  return true;
}

bool ODBrowserRenameItemAction::doAction() {
  if (done()) return false;
  // This is the virtual member, not the C library function. The folder variant overrides it and so
  // shares this do and the revert below.
  const bool ok = rename(locationOld_, locationNew_);
  // Set after a failure too, so that the step is finished in the same way; the failed one is then
  // withdrawn.
  setDone(true);
  postActionFinished();
  if (!ok) withdrawLater(shared_from_this());
  return ok;
}

std::vector<std::string> ODBrowserRenameItemAction::folders() const { return {parentPath(locationOld_)}; }

void ODBrowserRenameItemAction::revertAction() {
  if (!done()) return;
  // Undo is the same virtual rename with the paths swapped.
  rename(locationNew_, locationOld_);
  setDone(false);
  postActionFinished();
}

std::shared_ptr<ODBrowserRenameFolderAction> ODBrowserRenameFolderAction::actionWithOldLocation(const std::string& o,
                                                                                               const std::string& n) {
  return std::make_shared<ODBrowserRenameFolderAction>(o, n);
}

// Hides the static method of the same name in the base class rather than overriding it. The
// inherited do and revert reach it through the virtual rename.
bool ODBrowserRenameFolderAction::doActionWithOldLocation(const std::string& oldPath, const std::string& newPath) {
  OSErr error = noErr;
  return ODItem::moveItemAtPath(oldPath, newPath, &error);
}

// ---- New folder --------------------------------------------------------------------

std::shared_ptr<ODBrowserNewFolderAction> ODBrowserNewFolderAction::actionWithLocation(
    const std::string& parent, const std::optional<std::string>& folderName, bool showNewLocation) {
  return std::make_shared<ODBrowserNewFolderAction>(parent, folderName, showNewLocation);
}

// folderNameIsDefined_ is kept apart from folderName_ because a successful do stores its chosen
// name there, after which the text alone no longer tells whether the caller gave it.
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
  // A name from the caller is used as it stands, and a name left from an earlier do is used again.
  // Only when there is neither is a vacant one looked for.
  const std::string name = folderNameIsDefined_ || !folderName_.empty() ? folderName_
                                                                        : vacantFolderNameInParentFolder(location_);
  const std::string path = appendPathComponent(location_, name);
  std::error_code ec;
  // Makes missing parent folders. An error is left to show itself in the mkdir below, which fails
  // when the parent is absent.
  std::filesystem::create_directories(location_, ec);
  // mkdir fails on an existing item, so ok means that this call made the folder. An explicitly
  // given empty name fails here without touching the disk.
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
  // A folder that is gone sets ec, and an iterator equal to the end means an empty folder. In the
  // condition below rmdir stands before showNewLocation_, so the folder is removed even when
  // nothing is to be shown; rmdir itself also refuses a folder that gained an entry since the
  // check.
  std::filesystem::directory_iterator it(path, ec);
  // A folder that was filled meanwhile stays, with what it holds.
  if (!ec && it == std::filesystem::directory_iterator() && rmdir(path.c_str()) == 0 && showNewLocation_) {
    if (!folderNameIsDefined_) folderName_.clear();  // a redo takes a vacant name again
    // The empty item shows the parent folder without naming anything in it.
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
  // done() stays false while the background run is under way, so recycling_ is what stops a second
  // do from trashing the same items again.
  if (done() || recycling_) return false;
  // 200 items still go to the background; 201 are handled here before the call returns.
  if (srcFiles_.size() > 200) {
    // Many items go one by one, right here; those that fail are passed over.
    std::map<std::string, std::string> trashed;
    std::vector<std::pair<std::string, OSErr>> failed;
    for (const std::string& path : srcFiles_) {
      std::string inTrash;
      const OSErr e = trashOne(path, &inTrash);
      if (e == noErr && !inTrash.empty())
        trashed[path] = inTrash;
      else
        failed.emplace_back(path, e != noErr ? e : OSErr(fnfErr));
    }
    noticeItemsLeft(failed, srcFiles_.size());
    dstFiles_ = std::move(trashed);
    setDone(true);
    postActionFinished();
    return true;
  }
  recycling_ = true;
  // The thread works on its own copy of the paths and a weak reference, and never touches the
  // action's members. If the action is gone by the end, the items stay in the Trash and the report
  // is dropped.
  std::thread([weak = weak_from_this(), files = srcFiles_] {
    std::map<std::string, std::string> trashed;
    std::vector<std::pair<std::string, OSErr>> failed;
    for (const std::string& path : files) {
      std::string inTrash;
      const OSErr e = trashOne(path, &inTrash);
      if (e == noErr && !inTrash.empty())
        trashed[path] = inTrash;
      else
        failed.emplace_back(path, e != noErr ? e : OSErr(fnfErr));
    }
    // The lambda is mutable so that the results can be moved out of it; const captures would be
    // copied instead.
    performOnMainThread([weak, trashed = std::move(trashed), failed = std::move(failed)]() mutable {
      if (auto self = weak.lock())
        static_cast<ODBrowserTrashItemsAction&>(*self).workspaceDidRecycle(std::move(trashed), std::move(failed));
    });
  }).detach();
  return true;
}

// Runs on the main thread and completes what doAction started. A single item that stayed brings up
// a question, while failures among several items are gathered in one notice.
void ODBrowserTrashItemsAction::workspaceDidRecycle(std::map<std::string, std::string> trashed,
                                                    std::vector<std::pair<std::string, OSErr>> left) {
  recycling_ = false;
  bool failed = false;
  if (!left.empty() && srcFiles_.size() == 1) {
    HostAlert alert;
    alert.message = localizedFormat("Couldn't move item \"%@\" to the trash. Do you want to remove it permanently?",
                                    {lastPathComponent(srcFiles_.front())});
    // The order matters: answer 0 below means Remove, and the quiet answer 1 means Don't Remove.
    alert.buttons = {localized("Remove"), localized("Don't Remove")};
    bool unused = false;
    // Nobody to ask must never mean removing a file for good: the quiet answer keeps it.
    if (hostServices().alertWithCheckbox(alert, std::string(), &unused, 1) == 0) {
      const OSErr removed = removeItemPermanently(srcFiles_.front());
      if (removed != noErr) {
        HostAlert notice;
        notice.message = localizedFormat("The file %@ could not be removed: %@.",
                                         {lastPathComponent(srcFiles_.front()), systemAnswer(removed)});
        notice.buttons = {localized("OK")};
        hostServices().alert(notice);
      }
    }
    // Set whatever the answer was. Whether the item was kept or removed for good, nothing lies in
    // the Trash to bring back, so the undo entries are withdrawn.
    failed = true;
  } else {
    noticeItemsLeft(left, srcFiles_.size());
  }
  // Stored before the finish is posted, so that whoever reacts to it finds the new Trash paths.
  dstFiles_ = std::move(trashed);
  setDone(true);
  postActionFinished();
  if (failed) withdrawLater(shared_from_this());
}

// Gives each parent folder once, in order of first appearance: /a/x, /b/y, /a/z yield /a, /b.
std::vector<std::string> ODBrowserTrashItemsAction::folders() const {
  std::vector<std::string> folders;
  for (const std::string& file : srcFiles_)
    if (std::find(folders.begin(), folders.end(), parentPath(file)) == folders.end()) folders.push_back(parentPath(file));
  return folders;
}

void ODBrowserTrashItemsAction::revertAction() {
  if (!done()) return;
  for (const auto& [former, inTrash] : dstFiles_) {
    // An item the user took out of the Trash meanwhile is passed over.
    if (!itemExistsAt(inTrash) || itemExistsAt(former)) continue;
    // Parent and last component together rebuild the former path. An item that cannot be moved
    // back keeps its Trash description, since the loop goes on before that is removed.
    if (transferItemNow(ODTransferKind::move, inTrash, parentPath(former), lastPathComponent(former), false) != noErr)
      continue;
    // The Trash's description of the item goes with it, as the freedesktop.org Trash
    // requires: a description without its item is a broken entry.
    forgetTrashEntry(inTrash);
  }
  setDone(false);
  postActionFinished();
}

}  // namespace od

// ---- Files renamed or moved by one command -------------------------------------------

namespace od {
namespace {

// Walks one folder tree and hands what it finds to the callbacks. The budget is a member, so all
// levels of the recursion draw on the same allowance.
struct PlacementWalk {
  std::size_t budget = ODItemsPlacement::kEntryBudget;
  // Regular files and folders by path, to the depth asked for.
  std::function<void(const std::string& path, const struct stat& st)> onFile;
  std::function<void(const std::string& path)> onFolder;

  // At depth 0 only the folder's own files are reported, and no subfolders; at depth 1 its
  // subfolders and their files come too.
  void walk(const std::string& folder, int depth) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return;
    // Advancing with an error code keeps an unreadable entry from throwing, which a range-based
    // loop would allow.
    for (; it != end && budget > 0; it.increment(ec)) {
      if (ec) return;
      --budget;
      const std::string path = it->path().string();
      struct stat st;
      // lstat does not follow symbolic links, so a link is neither file nor folder here and the
      // walk cannot run in circles through one. Entries that vanish meanwhile are skipped.
      if (lstat(path.c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) {
        if (onFile) onFile(path, st);
      } else if (S_ISDIR(st.st_mode) && depth > 0) {
        if (onFolder) onFolder(path);
        walk(path, depth - 1);
      }
    }
  }
};

// A short name beside the file that no file of the folder is likely to carry (short, so
// that it fits where the longest name does), for a file on its way to another name.
std::string passingNameFor(const std::string& path, std::size_t index) {
  // The process id keeps two running programs apart, and the index keeps the files of one command
  // apart: index 3 in process 812 gives ".od-moving-812-3". Staying in the same folder keeps this
  // first rename within one file system.
  return appendPathComponent(parentPath(path), ".od-moving-" + std::to_string(getpid()) + "-" + std::to_string(index));
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step, so no file can slip in between and be overwritten.
  // It also fails when the two paths lie on different file systems, which the callers count as not
  // moved.
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

void tellMoveFailure(const char* english, std::size_t count) {
  HostAlert alert;
  alert.message = localizedFormat(english, {(long long)count});
  if (hostServices().alert) hostServices().alert(alert);
}

}  // namespace

ODItemsPlacement ODItemsPlacement::ofFolders(const std::vector<std::string>& folders, int depth) {
  ODItemsPlacement placement;
  placement.depth_ = depth;
  std::set<Identity> shared;
  for (const std::string& folder : folders) {
    // A folder given twice would otherwise meet its own files again and take each for a hard link.
    if (std::find(placement.folders_.begin(), placement.folders_.end(), folder) != placement.folders_.end()) continue;
    placement.folders_.push_back(folder);
    PlacementWalk w;
    // The files directly in the folder move; those below it are only where they go.
    w.onFile = [&](const std::string& path, const struct stat& st) {
      // The comparison is plain text, so the folder has to be spelled as parentPath returns it.
      if (parentPath(path) != folder) return;
      // Names that share one file (hard links) cannot tell which of them moved.
      if (!placement.files_.emplace(Identity{st.st_dev, st.st_ino}, path).second) shared.insert({st.st_dev, st.st_ino});
    };
    w.onFolder = [&](const std::string& path) { placement.subfolders_.push_back(path); };
    w.walk(folder, depth);
  }
  // Erased only after all folders are read. With three links to one file, erasing at the second
  // would let the third be recorded as if it were the only one.
  for (const Identity& identity : shared) placement.files_.erase(identity);
  // changesSince searches this list with binary_search, which requires it sorted.
  std::sort(placement.subfolders_.begin(), placement.subfolders_.end());
  return placement;
}

ODItemsPlacement::Changes ODItemsPlacement::changesSince() const {
  Changes changes;
  std::vector<std::string> seenFolders;
  for (const std::string& folder : folders_) {
    PlacementWalk w;
    w.onFile = [&](const std::string& path, const struct stat& st) {
      // Device and inode stay the same when a file is renamed within its file system, so a known
      // identity under another path is a move. Files that were not recorded are ignored.
      const auto it = files_.find({st.st_dev, st.st_ino});
      if (it != files_.end() && it->second != path) changes.moves.emplace_back(it->second, path);
    };
    w.onFolder = [&](const std::string& path) {
      if (!std::binary_search(subfolders_.begin(), subfolders_.end(), path)) seenFolders.push_back(path);
    };
    w.walk(folder, depth_);
  }
  // Only the new folders that received a file are the command's; parents come first.
  std::sort(seenFolders.begin(), seenFolders.end());
  for (const std::string& made : seenFolders) {
    // The slash keeps similar names apart: without it a file in /a/2024-old would count for
    // /a/2024. A file at /a/2024/05/x marks both /a/2024 and /a/2024/05 as made.
    const std::string prefix = made + "/";
    for (const auto& move : changes.moves)
      if (move.second.compare(0, prefix.size(), prefix) == 0) {
        changes.madeFolders.push_back(made);
        break;
      }
  }
  // Directory order is unspecified; sorting gives the moves a stable order.
  std::sort(changes.moves.begin(), changes.moves.end());
  return changes;
}

ODBrowserMoveItemsAction::ODBrowserMoveItemsAction(Moves moves, std::vector<std::string> madeFolders, std::string name)
    : moves_(std::move(moves)), madeFolders_(std::move(madeFolders)) {
  setName(std::move(name));
}

// Works in two passes. To swap a and b, both first go to passing names, then the first takes b and
// the second takes a; a direct rename of a to b would find b still there. A file that fails the
// first pass keeps its name and is counted once.
std::size_t ODBrowserMoveItemsAction::moveFiles(const Moves& moves) {
  std::size_t failed = 0;
  std::vector<std::pair<std::string, std::size_t>> passing;  // passing name, index of the move
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const std::string stop = passingNameFor(moves[i].first, i);
    if (renameWithoutReplacing(moves[i].first, stop))
      passing.emplace_back(stop, i);
    else
      ++failed;
  }
  // Must start only after every file has left its old name, since that name may be another file's
  // destination.
  for (const auto& [stop, i] : passing) {
    if (renameWithoutReplacing(stop, moves[i].second)) continue;
    ++failed;
    // Its new place is taken: the file goes back to where it was.
    if (!renameWithoutReplacing(stop, moves[i].first))
      hostServices().log("a file stays under its passing name " + stop);
  }
  return failed;
}

bool ODBrowserMoveItemsAction::doAction() {
  if (done()) return false;
  std::size_t failed = 0;
  // On the first do the command has already moved everything, so only the finish remains. The flag
  // is then cleared, and each later do makes the moves itself.
  if (!madeByCommand_) {
    // madeFolders_ lists parents first, so each mkdir finds its parent. One that fails because an
    // undo left the folder in place does no harm to the moves.
    for (const std::string& folder : madeFolders_) mkdir(folder.c_str(), 0777);
    failed = moveFiles(moves_);
  }
  madeByCommand_ = false;
  setDone(true);
  postActionFinished();
  if (failed) tellMoveFailure("%ld files could not be moved: their new place is taken.", failed);
  return true;
}

void ODBrowserMoveItemsAction::revertAction() {
  if (!done()) return;
  Moves back;
  back.reserve(moves_.size());
  for (const auto& [from, to] : moves_) back.emplace_back(to, from);
  // The files have to leave before the folders can go, as rmdir removes only empty ones. One that
  // still holds something therefore stays.
  const std::size_t failed = moveFiles(back);
  // The folders the command made go when they are empty again, the deepest first.
  for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) rmdir(it->c_str());
  setDone(false);
  postActionFinished();
  if (failed) tellMoveFailure("%ld files could not get their former names back: another file has taken them.", failed);
}

// Lists the folders the files came from, each once; their destinations are not included.
std::vector<std::string> ODBrowserMoveItemsAction::folders() const {
  std::vector<std::string> folders;
  for (const auto& move : moves_)
    if (std::find(folders.begin(), folders.end(), parentPath(move.first)) == folders.end())
      folders.push_back(parentPath(move.first));
  return folders;
}

}  // namespace od
