// The work a show does on the file of its current slide: trash (with its companions),
// alias, rename, turns, rating and label, and the moves into the user's move folders,
// with the fixes of the show's lists that follow each.
#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileSystemModel/ODFileOperation.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {

namespace {

namespace fs = std::filesystem;

UserDefaults& fileWorkDefaults() { return UserDefaults::standardUserDefaults(); }

// Compares byte by byte after std::tolower. The casts to unsigned char are needed because
// std::tolower has no defined result for a negative char, which bytes above 127 become where char
// is signed.
bool sameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Looks at the entry itself rather than at what it points to, so a symbolic link whose target is
// gone still counts as something there.
bool somethingAt(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

/// Takes the first entry equal to the path out of the list.
void eraseFirst(std::vector<std::string>& list, const std::string& path) {
  // Later duplicates stay, and a path that is not listed changes nothing.
  if (const auto at = std::find(list.begin(), list.end(), path); at != list.end()) list.erase(at);
}

/// The reason a typed name cannot become the file's new name, none when it can.
std::optional<std::string> unusableNameReason(const std::string& name) {
  // The name is later joined to the file's folder, so a name that would lead out of that folder or
  // cut the path short has to be turned down here.
  if (name.empty()) return std::string("The name is empty.");
  if (name == "." || name == "..") return "The name \u201c" + name + "\u201d is reserved by the system.";
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    return "The name \u201c" + name + "\u201d cannot contain \u201c/\u201d.";
  return std::nullopt;
}

}  // namespace

// The order here is the order in which companions are appended to the trash list. The table is
// built on the first call and shared afterwards.
const std::vector<std::string>& ODSlideShowController::trashCompanionExtensions() {
  static const std::vector<std::string> extensions = {
      "XMP", "THM", "JPG", "RAF", "CRW", "MRW", "X3F", "DCS", "ORF", "RDC", "NEF", "NRW", "SRF", "RAW",
      "DCR", "PEF", "CR2", "DNG", "KDC", "FFF", "SR2", "ARW", "MOS", "RW2", "RWL", "MDC", "SRW"};
  return extensions;
}

// Builds the sibling path with the same stem and the given extension and appends it when it
// exists: /p/IMG_1.cr2 with XMP gives /p/IMG_1.XMP. The list is not searched for the candidate, so
// trying one extension twice would list the file twice.
void ODSlideShowController::checkExistOfExtension(const std::string& extension, const std::string& path,
                                                  std::vector<std::string>* list) {
  const fs::path p(path);
  const std::string candidate = (p.parent_path() / p.stem()).string() + "." + extension;
  // The file itself already heads the caller's list. For IMG_1.cr2 the extension CR2 gives
  // IMG_1.CR2, which counts as the same file and is passed over.
  if (sameTextIgnoringCase(candidate, path)) return;
  std::error_code ec;
  if (fs::exists(candidate, ec)) list->push_back(candidate);
}

// Fixes the show first and trashes afterwards: the next slide is drawn, or the show stopped,
// before the action is performed. Returns null when no slide is current, otherwise the action,
// whose end the caller can wait for.
std::shared_ptr<ODBrowserTrashItemsAction> ODSlideShowController::executeMoveToTrash() {
  const std::optional<std::string> current = currentItemPath();
  if (!current) return nullptr;
  const std::string path = *current;
  // The place the show goes on from; kODSlideNotFound means that it stops.
  std::size_t index = currentSlideIndex_;
  std::size_t sortedAt = kODSlideNotFound;
  if (shuffled)
    if (const auto at = std::find(sortedFiles.begin(), sortedFiles.end(), path); at != sortedFiles.end())
      sortedAt = static_cast<std::size_t>(at - sortedFiles.begin());
  if (shuffled && fileWorkDefaults().boolForKey("ODSlideShowForwardSortedInRandomOrder") && sortedAt != kODSlideNotFound) {
    // The show goes on with the file after it in sorted order.
    std::optional<std::string> next;
    // With sortedFiles a b c and b current, sortedAt is 1 and next is c; from c a repeating show
    // goes on with a. In a show of a single file next is that very file, which the search after
    // the erasures no longer finds, so the show stops.
    if (sortedAt + 1 < sortedFiles.size())
      next = sortedFiles[sortedAt + 1];
    else if (repeatsSlideShow())
      next = sortedFiles.front();
    if (!next) {
      // Nothing follows and the show does not repeat: it stops with the lists as they were, the
      // trashed file included.
      index = kODSlideNotFound;
    } else {
      files.erase(files.begin() + static_cast<std::ptrdiff_t>(currentSlideIndex_));
      sortedFiles.erase(sortedFiles.begin() + static_cast<std::ptrdiff_t>(sortedAt));
      // Searched after the erasure, since taking the current file out shifts those behind it: b c
      // a at index 0 becomes c a, and c now stands at 0, not 1.
      const auto at = std::find(files.begin(), files.end(), *next);
      index = at == files.end() ? kODSlideNotFound : static_cast<std::size_t>(at - files.begin());
    }
  } else {
    // The file that follows moves up into the current place.
    files.erase(files.begin() + static_cast<std::ptrdiff_t>(currentSlideIndex_));
    if (sortedAt != kODSlideNotFound) sortedFiles.erase(sortedFiles.begin() + static_cast<std::ptrdiff_t>(sortedAt));
  }
  if (index != kODSlideNotFound) eraseFirst(remainedFiles, path);
  updateFileListPalette();
  // The palettes showed the trashed file; the next slide fills them again.
  updateMetadataPalettes(nullptr, nullptr);
  // Trashing the last of a b c leaves index 2 with a size of 2: a repeating show wraps to 0, one
  // that does not repeat stops. An index found through the sorted order is already below the size.
  if (files.empty())
    index = kODSlideNotFound;
  else if (index != kODSlideNotFound && index >= files.size())
    index = repeatsSlideShow() ? 0 : kODSlideNotFound;
  setCurrentSlideIndex(index);
  if (index == kODSlideNotFound) {
    stopSlideShow(true);
  } else {
    // The timer and movie still belong to the trashed slide and must not run on into the next one.
    stopSlideTimerAndMovie();
    showCurrentSlide();
    showNavigationWindow();
    updateNavigationTimer();
  }
  // Uses the path saved at the top, because currentItemPath() by now names the next slide or none.
  std::vector<std::string> trash{path};
  if (fileWorkDefaults().boolForKey("ODSlideshowTrashSidecardAndRAW"))
    for (const std::string& extension : trashCompanionExtensions()) checkExistOfExtension(extension, path, &trash);
  // The browser's own trash step: Undo in a browser window brings the files back.
  auto action = ODBrowserTrashItemsAction::actionWithFiles(trash);
  ODBrowserActionsController::sharedController()->performAction(action);
  return action;
}

// An empty folder puts the alias beside the file itself. The operation comes back already started,
// or null when there is no current slide or none could be made.
std::shared_ptr<ODFileOperation> ODSlideShowController::createAlias(const std::string& aliasFolder) {
  const std::optional<std::string> current = currentItemPath();
  if (!current) return nullptr;
  const std::string folder = aliasFolder.empty() ? fs::path(*current).parent_path().string() : aliasFolder;
  std::shared_ptr<ODFileOperation> operation = ODMakeAliasFileOperation::operationMakeAliasesForFiles({*current}, folder);
  if (operation) operation->start();
  return operation;
}

void ODSlideShowController::executeChangeFilename() { fileActions().changeFilename(*this); }

// Returns the reason when the rename is refused or fails, and nullopt otherwise, which also covers
// a show without a current slide and a name equal to the present one. The disk is changed first
// and the show's records follow after success, so a failed rename leaves the lists as they were.
std::optional<std::string> ODSlideShowController::changeFilename(const std::string& newName) {
  const std::optional<std::string> current = currentItemPath();
  if (!current) return std::nullopt;
  if (std::optional<std::string> reason = unusableNameReason(newName)) return reason;
  const fs::path oldPath(*current);
  const std::string folder = oldPath.parent_path().string();
  const std::string newPath = (oldPath.parent_path() / newName).string();
  if (newPath == *current) return std::nullopt;
  // Never over an existing item: the kernel refuses a taken name in the same step.
  int failed = ::renameat2(AT_FDCWD, current->c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE);
  if (failed != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: checked, then renamed.
    if (somethingAt(newPath)) {
      // Gives the fallback the same error as the kernel's refusal, so that both end in one
      // message.
      errno = EEXIST;
    } else {
      failed = std::rename(current->c_str(), newPath.c_str());
    }
  }
  if (failed != 0) {
    // Kept before the message is built, since calls made on the way may change errno.
    const int error = errno;
    if (error == EEXIST) return "An item named \u201c" + newName + "\u201d already exists in this location.";
    return "The file \u201c" + oldPath.filename().string() + "\u201d could not be renamed: " + std::strerror(error);
  }
  // The file now bears its new name on disk. The variable current still holds the old path, which
  // the searches below need to find the entries to replace.
  ODFileSystemListener::sharedListener().noteFolderChanged(folder);
  if (const auto at = std::find(remainedFiles.begin(), remainedFiles.end(), *current); at != remainedFiles.end())
    *at = newPath;
  if (const auto at = std::find(sortedFiles.begin(), sortedFiles.end(), *current); at != sortedFiles.end())
    *at = newPath;
  // The slide on screen stays: its picture did not change, only the name it is filed
  // under, which the map palette's location carries as its title.
  const ODSlideCacheEntry* renamed = nullptr;
  // The path may stand in more than one cache entry; each is changed, and the first one supplies
  // the palettes.
  for (ODSlideCacheEntry& entry : slidesCachedInfo_)
    if (entry.path == *current) {
      entry.path = newPath;
      if (entry.location) {
        // The title goes into a fresh copy, so whoever still holds the old location object does
        // not see it change.
        auto location = std::make_shared<ODSlideLocation>(*entry.location);
        location->title = newName;
        entry.location = std::move(location);
      }
      if (!renamed) renamed = &entry;
    }
  if (renamed) updateMetadataPalettes(renamed->metadataInfo, renamed->location);
  const std::string oldListed = *current;
  // Replaced in place, so the file keeps its position and currentSlideIndex_ still points at it.
  files[currentSlideIndex_] = newPath;
  if (fileToShow_ == oldListed) fileToShow_ = newPath;
  updateFileListPalette();
  return std::nullopt;
}

// Kinds 0, 2, 3 and 4 go to the bridge; another kind returns before the timer is touched. The
// reload has to follow the turn, or the slide would still show the picture as it was.
void ODSlideShowController::rotateWithKind(int kind) {
  const std::optional<std::string> current = currentItemPath();
  if (!current || (kind != 0 && kind != 2 && kind != 3 && kind != 4)) return;
  stopSlideTimerAndMovie();
  long note = 0;
  ODBrowserBridge::browserRotateImage(*current, kind, &note);
  reloadImage();
}

long ODSlideShowController::fileRating() const {
  const std::optional<std::string> current = currentItemPath();
  return current ? ODBrowserBridge::ratingAtPath(*current) : 0;
}

// The label is kept either in XMP or with the file, depending on what the bridge reports, and is
// read from the place in force. Zero also stands for no current slide.
long ODSlideShowController::fileLabel() const {
  const std::optional<std::string> current = currentItemPath();
  if (!current) return 0;
  if (ODBrowserBridge::labelsAreStoredInXMP()) {
    long label = 0;
    ODBrowserBridge::ratingAndXMPLabelAtPath(*current, &label);
    return label;
  }
  return labelAtPath(*current);
}

// The slide is looked up again when the queued work runs, so the rating goes to whichever is
// current then. The weak pointer drops the request if the show is gone by that time.
void ODSlideShowController::setFileRating(long rating) {
  if (!currentItemPath()) return;
  const std::weak_ptr<ODSlideShowController> weak = weak_from_this();
  performOnMainThread([weak, rating] {
    if (const auto show = weak.lock()) show->setRating(rating);
  });
}

// Queued like setFileRating; until the main queue runs, fileLabel() still gives the old value.
void ODSlideShowController::setFileLabel(long label) {
  if (!currentItemPath()) return;
  const std::weak_ptr<ODSlideShowController> weak = weak_from_this();
  performOnMainThread([weak, label] {
    if (const auto show = weak.lock()) show->setLabel(label);
  });
}

namespace {

/// Stores a rating or label of the show's current file: the log line, the slide timer
/// stopped, the value written and the slide drawn again with it.
template <class Store>
void storeForCurrentSlide(ODSlideShowController& show, const char* logLine, const char* key, Store store) {
  logSlideShowDebugMessage("%s", logLine);
  show.stopSlideTimerAndMovie();
  const std::optional<std::string> current = show.currentItemPath();
  if (!current) return;
  // Written before the notices and the reload, so that observers of the key and the redrawn slide
  // read the new value.
  store(*current);
  show.willChangeValueForKey(key);
  show.didChangeValueForKey(key);
  show.reloadImage();
}

}  // namespace

// A rating outside 0 to 5 is pulled to the nearer end: 7 is stored as 5, -1 as 0.
void ODSlideShowController::setRating(long rating) {
  storeForCurrentSlide(*this, "*setRatingSlide key pressed", "fileRating", [rating](const std::string& path) {
    ODBrowserBridge::setRatingForPath(std::clamp(rating, 0L, 5L), path);
  });
}

// Clamped to 0 through 7, so 9 is stored as 7.
void ODSlideShowController::setLabel(long label) {
  storeForCurrentSlide(*this, "*setLabelSlide key pressed", "fileLabel", [label](const std::string& path) {
    ODBrowserBridge::setLabelForPath(std::clamp(label, 0L, 7L), path);
  });
}

// Zero in slideTimer_ means that no timer is pending; the reset keeps a second call from
// cancelling the same timer again.
void ODSlideShowController::stopSlideTimerAndMovie() {
  if (slideTimer_) ODSlideShowClock::current().cancel(slideTimer_);
  slideTimer_ = 0;
  unscheduleMoviePlaying();
}

// Runs the work at the first finish notice sent by this very operation, then stops listening. Call
// it before the operation is started, or a quick finish could be missed.
void ODSlideShowController::whenFileOperationFinishes(const std::shared_ptr<ODFileOperation>& operation,
                                                      std::function<void()> work) {
  if (!operation) return;
  // The closure needs the token to remove its own observer, yet the token exists only once
  // addObserver has returned. Sharing it lets the closure read the value filled in afterwards.
  const auto token = std::make_shared<ODNotificationCenter::Token>(0);
  *token = ODNotificationCenter::defaultCenter().addObserver(
      kODFileOperationDidFinish,
      [token, work = std::move(work)](const std::string&, ODNotificationCenter::Sender) {
        ODNotificationCenter::defaultCenter().removeObserver(*token);
        work();
      },
      operation.get());
}

// Gives one answer per entry, in the same order. An absent or empty entry, a plain file and a
// folder that cannot be examined all give false.
std::vector<bool> ODSlideShowController::moveFolderSegmentsEnabled(
    const std::vector<std::optional<std::string>>& folders) {
  std::vector<bool> enabled;
  enabled.reserve(folders.size());
  for (const std::optional<std::string>& folder : folders) {
    std::error_code ec;
    enabled.push_back(folder && !folder->empty() && fs::is_directory(*folder, ec));
  }
  return enabled;
}

// Kind 0 moves, 1 copies and 2 makes an alias; another kind, or no current slide, gives null.
// Copies and aliases leave the show's lists alone.
std::shared_ptr<ODFileOperation> ODSlideShowController::transferCurrentItemToFolder(int kind, const std::string& folder,
                                                                                    bool renameIfExists) {
  const std::optional<std::string> current = currentItemPath();
  if (!current || kind < 0 || kind > 2) return nullptr;
  std::shared_ptr<ODFileOperation> operation;
  if (kind == 0)
    operation = ODFileOperation::operationMoveFiles({*current}, folder);
  else if (kind == 1)
    operation = ODFileOperation::operationCopyFiles({*current}, folder);
  else
    operation = ODMakeAliasFileOperation::operationMakeAliasesForFiles({*current}, folder);
  if (!operation) return nullptr;
  operation->setShouldRename(renameIfExists);
  if (kind == 0) {
    // The file leaves the show once the move has taken it away; a move that failed or
    // was cancelled leaves it where it is.
    const std::weak_ptr<ODSlideShowController> weak = weak_from_this();
    // The path is captured by value because the show may have gone on to another slide by the time
    // the move ends.
    whenFileOperationFinishes(operation, [weak, path = *current] {
      const auto show = weak.lock();
      if (show && !somethingAt(path)) show->removeItemThatMovedAway(path);
    });
  }
  // Started last, once the rename choice is set and the observer is in place.
  operation->start();
  return operation;
}

// After the erasure the next file has moved up into the same index, so the index changes only when
// it runs off the end: a b c at 2 becomes a b at 0.
void ODSlideShowController::removeCurrentItemAndUpdateAll() {
  const std::optional<std::string> current = currentItemPath();
  if (!current) return;
  const std::string path = *current;
  files.erase(files.begin() + static_cast<std::ptrdiff_t>(currentSlideIndex_));
  eraseFirst(remainedFiles, path);
  updateFileListPalette();
  // Checked before the index is wrapped, as 0 is no valid place in an empty list.
  if (files.empty()) {
    setCurrentSlideIndex(kODSlideNotFound);
    stopSlideShow(true);
    return;
  }
  // Past the end the show goes on with the first file, repeating or not.
  if (currentSlideIndex_ >= files.size()) setCurrentSlideIndex(0);
  stopSlideTimerAndMovie();
  showCurrentSlide();
  showNavigationWindow();
  updateNavigationTimer();
}

void ODSlideShowController::removeItemThatMovedAway(const std::string& path) {
  // With no current slide this comparison is false and the path is looked up in the list instead.
  if (currentItemPath() == path) {
    removeCurrentItemAndUpdateAll();
    return;
  }
  // The show has gone on to another slide, which must not be redrawn, so just the lists are fixed.
  // A path that is no longer listed needs nothing more.
  const auto at = std::find(files.begin(), files.end(), path);
  if (at == files.end()) return;
  const auto index = static_cast<std::size_t>(at - files.begin());
  // With a b c d and d current at 3, removing a gives b c d and the index drops to 2, which is
  // still d. Removing a file behind the current one leaves the index alone.
  files.erase(at);
  eraseFirst(remainedFiles, path);
  eraseFirst(sortedFiles, path);
  // The slide on screen keeps its place in the list.
  if (currentSlideIndex_ != kODSlideNotFound && index < currentSlideIndex_) setCurrentSlideIndex(currentSlideIndex_ - 1);
  updateFileListPalette();
  if (files.empty() && isSlideShowRunning()) stopSlideShow(true);
}

}  // namespace od
