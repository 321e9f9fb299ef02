/*
 * Holds the state common to files and folders in the browser's tree: a snapshot of the disk facts
 * of one path, a weak link to the parent and the notices that tell of changes. itemWithURL reads
 * the disk, picks the folder or file class and fills in the snapshot; reloadItem later compares
 * those facts with the disk again. The fields are guarded by lock_, and disk reads and posts are
 * kept outside it. Notices about folders climb the parent links and are posted by the root, while
 * preview changes are gathered and posted once from the main queue.
 */
#include "Browser/FileSystemModel/BaseModel/ODItem.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/SerialQueue.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// A missing key or a value that is not an integer reads as 0, so a reload of a file that has gone
// sets its sizes to 0 instead of failing.
std::uint64_t unsignedOf(const ODFileInformation& info, const char* key) {
  auto it = info.find(key);
  return it != info.end() && it->second.asInteger() ? std::uint64_t(*it->second.asInteger()) : 0;
}

bool flagOf(const ODFileInformation& info, const char* key) {
  auto it = info.find(key);
  return it != info.end() && it->second.asBool() && *it->second.asBool();
}

// lstat does not follow links, so a symbolic link has its own identity and not its target's. The
// device belongs to the pair because inode numbers are unique only within one file system.
ODItem::FileId fileIdOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
}

OSErr osErrOfErrno(int e) {
  switch (e) {
    case ENOENT: return fnfErr;
    case EEXIST:
    case ENOTEMPTY: return dupFNErr;
    case EACCES:
    case EPERM: return afpAccessDenied;
    case EROFS: return wPrErr;
    case EBUSY: return fBsyErr;
    // Covers the rest, such as EXDEV for a move to another file system: renameat2 can't do that
    // and no copy is tried here.
    default: return ioErr;
  }
}

/// One move that never replaces what is at the destination.
bool moveWithoutReplacing(const std::string& from, const std::string& to, OSErr* error) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (error) *error = osErrOfErrno(errno);
  return false;
}

}  // namespace

// Sets just the path, the name and the parent. The disk facts are filled in by readSnapshot, which
// itemWithEntry calls before it hands the item out.
ODItem::ODItem(std::string path, const Ptr& parent) : url_(std::move(path)), parent_(parent) {
  displayName_ = lastPathComponent(url_);
}

ODItem::Ptr ODItem::itemWithURL(const std::string& path, const Ptr& parent) {
  return itemWithEntry(path, path.empty() ? ODFileEntry() : fileEntryAtPath(path), parent);
}

// Takes an entry that has already been read, so a caller with a directory listing need not read
// each file again. An unreachable entry gives null, which callers have to check.
ODItem::Ptr ODItem::itemWithEntry(const std::string& path, const ODFileEntry& entry, const Ptr& parent) {
  if (!entry.reachable) {
    logBrowserDebugMessage("URL \"file://%s\" is invalid.", path.c_str());
    return nullptr;
  }
  Ptr item;
  if (entry.directory)
    item = ODFolderItem::make(path, parent, entry);
  else
    item = ODFileItem::make(path, parent, entry);
  item->readSnapshot(entry);
  item->updateSubscriptions();
  return item;
}

void ODItem::readSnapshot() { readSnapshot(fileEntryAtPath(url())); }

// Overwrites without comparing and posts nothing, unlike reloadItem. A missing date also replaces
// the stored one here. The overload above reads the disk before this lock is taken.
void ODItem::readSnapshot(const ODFileEntry& entry) {
  std::lock_guard guard(lock_);
  alias_ = entry.reachable && entry.alias;
  labelColor_ = entry.labelColor;
  fileCreationDate_ = entry.creationDate;
  fileModificationDate_ = entry.modificationDate;
  fileAttributeModificationDate_ = entry.attributeModificationDate;
  // An unreachable entry leaves no identity, and databaseItem() then omits the file number instead
  // of giving one that means nothing.
  fileId_ = entry.reachable ? FileId(std::make_pair(entry.device, entry.fileNumber)) : std::nullopt;
  canBeRead_ = entry.canBeRead;
  canBeWritten_ = entry.canBeWritten;
  locked_ = entry.locked;
  urlForVolume_ = entry.volume;
  fileSize_ = entry.fileSize;
  forkSize_ = entry.forkSize;
  hasCustomIcon_ = entry.hasCustomIcon;
  fileSystemFileNumber_ = entry.fileNumber;
  canBeRemoved_ = entry.canBeRemoved;
}

// Returns a copy made under the lock, so the caller's string stays valid whatever other threads do
// to the item.
std::string ODItem::url() const {
  std::lock_guard guard(lock_);
  return url_;
}

std::string ODItem::fileName() const { return lastPathComponent(url()); }

std::string ODItem::displayName() const {
  std::lock_guard guard(lock_);
  return displayName_;
}

std::string ODItem::resolvedURL() const { return od::resolvedPath(url()); }

std::string ODItem::urlForVolume() const {
  std::lock_guard guard(lock_);
  return urlForVolume_;
}

// Takes the parent once and holds it, so the address and the class name describe the same object.
// Without a parent the text ends in "0x0 {nil}".
std::string ODItem::description() const {
  const Ptr p = parent();
  char address[64];
  std::snprintf(address, sizeof address, "0x%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p.get())));
  return std::string("<ODItem> <url: file://") + url() + ">; <resolvedPath: " + resolvedPath() +
         ">; <displayName>: " + displayName() + ">; <parent: " + address + " {" +
         (p ? (p->isFolder() ? "ODFolderItem" : "ODFileItem") : "nil") + "}>\n";
}

// The link is weak, so a child does not keep its folder alive. Null means either a root or a
// parent that has been destroyed.
ODItem::Ptr ODItem::parent() const {
  std::lock_guard guard(lock_);
  return parent_.lock();
}

void ODItem::setParent(const Ptr& parent) {
  std::lock_guard guard(lock_);
  parent_ = parent;
}

// Each step holds a strong pointer, so an item can't vanish during the climb. An item without a
// parent is its own root. No lock is held from one level to the next.
ODItem::Ptr ODItem::rootItem() {
  Ptr item = shared_from_this();
  while (Ptr up = item->parent()) item = up;
  return item;
}

// After this the item is a root of its own, and its notices no longer reach the tree it came from.
void ODItem::itemWillBeDetached() { setParent(nullptr); }

bool ODItem::hasItem(const Ptr&) const { return false; }

bool ODItem::isVisible() const {
  std::lock_guard guard(lock_);
  return visible_;
}

void ODItem::setVisible(bool visible) {
  std::lock_guard guard(lock_);
  visible_ = visible;
}

ODItem::Date ODItem::fileCreationDate() const {
  std::lock_guard guard(lock_);
  return fileCreationDate_;
}

ODItem::Date ODItem::fileModificationDate() const {
  std::lock_guard guard(lock_);
  return fileModificationDate_;
}

ODItem::Date ODItem::fileAttributeModificationDate() const {
  std::lock_guard guard(lock_);
  // Falls back to the modification date when the attribute date is missing, so the result is empty
  // only if both are.
  return fileAttributeModificationDate_ ? fileAttributeModificationDate_ : fileModificationDate_;
}

std::uint64_t ODItem::fileSystemFileNumber() const {
  std::lock_guard guard(lock_);
  return fileSystemFileNumber_;
}

ODItem::FileId ODItem::fileId() const {
  std::lock_guard guard(lock_);
  return fileId_;
}

ODPreviewImageParent::Facts ODItem::previewParentFacts() const {
  Facts facts;
  facts.databaseItem = databaseItem();
  facts.kind = isFolder() ? (isPackage() ? Kind::package : Kind::folder) : Kind::file;
  // The rating first: its read may find the label the file's XMP keeps.
  facts.rating = rating();
  // Taken only now because databaseItem() and the other calls above use the lock themselves. What
  // follows is copied under one lock and so belongs to one state of the item.
  std::lock_guard guard(lock_);
  facts.locked = locked_;
  facts.labelColor = labelColor_;
  facts.creationDate = fileCreationDate_;
  facts.modificationDate = fileModificationDate_;
  facts.fileSize = fileSize_;
  facts.forkSize = forkSize_;
  return facts;
}

ODDatabaseItem ODItem::databaseItem() const {
  std::lock_guard guard(lock_);
  // Repeats the fallback of fileAttributeModificationDate() on the fields, because calling that
  // method here would lock again.
  ODDatabaseItem item{url_, fileAttributeModificationDate_ ? fileAttributeModificationDate_ : fileModificationDate_,
                      std::nullopt};
  if (fileId_) item.fileNumber = fileSystemFileNumber_;
  return item;
}

bool ODItem::canBeMoved() const {
  const Ptr p = parent();
  // A root can't be moved, because moving means removing the item from its parent and the parent
  // must allow that.
  return canBeRead() && canBeRemoved() && p && p->allowRemove() && !isLocked() && !isLogical();
}

bool ODItem::allowOpen() const { return isFolder() && !isPackage() && canBeRead(); }

bool ODItem::allowAdd() const { return isFolder() && !isPackage() && canBeWritten() && !isLocked() && !isLogical(); }

// Differs from allowAdd in one point: a logical folder refuses new items but lets existing ones be
// removed.
bool ODItem::allowRemove() const { return isFolder() && !isPackage() && canBeWritten() && !isLocked(); }

// Reads everything from the disk before taking the lock, so other threads are not held up by slow
// reads. The alias flag, custom icon flag and volume keep their snapshot values. Returns true if
// at least one field changed.
bool ODItem::reloadItem() {
  const std::string path = url();
  const ODFileInformation info = fileInformationAtPath(path, false);
  const ODFileInformation legacy = legacyFileInformationAtURL(path);
  const std::string name = lastPathComponent(path);
  const FileId id = fileIdOf(path);
  std::lock_guard guard(lock_);
  bool changed = false;
  auto replace = [&changed](auto& field, const auto& value) {
    if (field != value) {
      field = value;
      changed = true;
    }
  };
  // A missing date on either side leaves the stored one.
  auto replaceDate = [&changed](Date& field, const Date& value) {
    if (field && value && *field != *value) {
      field = value;
      changed = true;
    }
  };
  replace(displayName_, name);
  // Both sizes come from the legacy information and the other facts from the newer one. The two
  // are separate reads, so a file being written may change between them.
  replace(fileSize_, unsignedOf(legacy, kODFileSizeKey));
  replace(forkSize_, unsignedOf(legacy, kODForkSizeKey));
  replace(labelColor_, std::int64_t(unsignedOf(info, kODFileLabelColorKey)));
  replaceDate(fileCreationDate_, fileInformationDate(info, kODFileCreationDateKey));
  replaceDate(fileModificationDate_, fileInformationDate(info, kODFileModificationDateKey));
  replaceDate(fileAttributeModificationDate_, fileInformationDate(info, kODFileAttributeModificationDate));
  replace(canBeRead_, flagOf(info, kODFileCanBeRead));
  replace(canBeWritten_, flagOf(info, kODFileCanBeWritten));
  replace(canBeRemoved_, flagOf(info, kODFileCanBeRemoved));
  replace(locked_, flagOf(info, kODFileIsLocked));
  replace(fileSystemFileNumber_, unsignedOf(info, kODFileSystemFileNumber));
  replace(fileId_, id);
  return changed;
}

bool ODItem::reloadItemAndNotify(bool notify) {
  const bool changed = reloadItem();
  // The lock was released when reloadItem returned, so observers can query the item. The result
  // tells of a change even when notify is false.
  if (changed && notify)
    ODNotificationCenter::defaultCenter().postNotificationName(kODItemDidReloadNotification, this);
  return changed;
}

// Both identity and date must match. A file rewritten in place keeps its inode but gets a new
// date, and a file replaced under the same name has another inode; both give false. A missing id
// or date also gives false, so doubt means a reload.
bool ODItem::isEqualToFileSystemItem(const std::string& path) const {
  const FileId id = fileIdOf(path);
  const ODFileInformation info = fileInformationAtPath(path, false);
  const Date date = fileInformationDate(info, kODFileAttributeModificationDate);
  std::lock_guard guard(lock_);
  return id && fileAttributeModificationDate_ && fileId_ && *id == *fileId_ && date == fileAttributeModificationDate_;
}

// Asks the root, so a tree shares one group. The recursion ends there because a root has no
// parent. A root class that answers null falls back to the common group.
std::shared_ptr<ODSharedCache> ODItem::cacheGroup() {
  const Ptr p = parent();
  if (!p) return ODSharedCache::cacheGroup("ODImagePreviewCacheGroup");
  std::shared_ptr<ODSharedCache> group = rootItem()->cacheGroup();
  return group ? group : ODSharedCache::cacheGroup("ODImagePreviewCacheGroup");
}

// Climbs one parent at a time and posts with the root as sender, so observers of a tree register
// on its root and not on the item that changed.
void ODItem::postRootNotificationName(const std::string& name, ODNotificationCenter::UserInfo userInfo) {
  if (const Ptr p = parent()) {
    p->postRootNotificationName(name, std::move(userInfo));
    return;
  }
  ODNotificationCenter::defaultCenter().postNotificationName(name, this, std::move(userInfo));
}

void ODItem::noteFolderDidChange(const std::shared_ptr<ODFolderItem>& folder) {
  if (!folder) return;
  if (!isMainThread()) {
    // The browser's tree and views follow the notice on the main thread (a library
    // item read by a preview worker announced its change from there).
    std::weak_ptr<ODItem> self = weak_from_this();
    std::weak_ptr<ODFolderItem> changed = folder;
    performOnMainThread([self, changed] {
      const Ptr item = self.lock();
      if (const auto f = changed.lock(); item && f) item->noteFolderDidChange(f);
    });
    return;
  }
  // Brings the count in a cached preview up to date before posting, so that observers read the new
  // number. With no cached preview the notice still goes out.
  if (std::shared_ptr<ODCachedPreview> preview = cacheGroup()->objectForKey(folder->url()))
    preview->setFilesCount(folder->numberOfChildrenOnlyVisible(checkItemsVisibility()));
  postRootNotificationName(kODFolderDidChangeNotification, {{kODFolderItemKey, Ptr(folder)}});
}

// A list in changedItems_ means that a block is already queued, so later changes just join it.
// Three previews finished before the main thread gets to the block give one notice with three
// items.
void ODItem::invokePreviewDidChange(const Ptr& child) {
  std::lock_guard guard(lock_);
  if (changedItems_) {
    changedItems_->push_back(child);
    return;
  }
  changedItems_.emplace(std::vector<Ptr>{child});
  std::weak_ptr<ODItem> self = weak_from_this();
  // Queued while lock_ is held, so the block must run later and not inside this call:
  // notePreviewDidChange takes the same lock.
  performOnMainThread([self] {
    if (Ptr item = self.lock()) item->notePreviewDidChange();
  });
}

void ODItem::notePreviewDidChange() {
  std::vector<Ptr> changed;
  {
    std::lock_guard guard(lock_);
    if (changedItems_) changed = std::move(*changedItems_);
    // The reset is needed even after the move, because a moved-from optional still holds a value.
    // Without it later changes would join a list that no block is going to post.
    changedItems_.reset();
  }
  // Posted after the lock is released, so observers can call back into the item. The sender is
  // this item and not the root. A change that arrives during the post starts a new batch.
  ODNotificationCenter::defaultCenter().postNotificationName(kODItemsDidChangeNotification, this,
                                                             {{kODPreviewImagesKey, changed}});
}

void ODItem::noteParentPreviewImageDidChange(const Ptr& item) {
  if (!item) return;
  // Goes to the parent of the item passed in, whichever object the method is called on. An item
  // without a parent has nobody to tell and is ignored.
  if (const Ptr p = item->parent()) p->invokePreviewDidChange(item);
}

std::vector<ODItem::Ptr> ODItem::changedItems() const {
  std::lock_guard guard(lock_);
  // A copy of what is waiting for the next notice, empty once that notice has been taken up.
  return changedItems_ ? *changedItems_ : std::vector<Ptr>();
}

bool ODItem::hasGPS() const {
  const ODCoordinate c = coordinate();
  return isLocation2DValid(c.latitude, c.longitude);
}

SerialQueue& ODItem::mainSyncQueue() {
  static SerialQueue* queue = new SerialQueue("com.quenbright.ordalith9.oditem.synq");  // kept for the process
  return *queue;
}

bool ODItem::checkItemsVisibility() {
  // The setting is turned round: with hidden files shown this is false, and callers pass it on as
  // their "only visible" argument.
  return !UserDefaults::standardUserDefaults().boolForKey("ODBrowserShowHiddenFilesAndFolders");
}

// Equal paths succeed without touching the disk. Paths that differ in more than letter case take
// one direct move. strcasecmp goes byte by byte, so a case change in an accented UTF-8 letter also
// takes the direct move.
bool ODItem::moveItemAtPath(const std::string& source, const std::string& destination, OSErr* error) {
  if (source == destination) return true;
  if (strcasecmp(source.c_str(), destination.c_str()) != 0) return moveWithoutReplacing(source, destination, error);
  // Only the case differs. On a case-sensitive disk another item may already bear the
  // new name: neither step replaces anything, and a failed second step puts the
  // source back under its own name.
  const std::string temporary = destination + "tmp-rename";
  if (!moveWithoutReplacing(source, temporary, error)) return false;
  if (moveWithoutReplacing(temporary, destination, error)) return true;
  // Passing null keeps the error of the second step, which is the one that tells the caller why
  // the rename failed.
  moveWithoutReplacing(temporary, source, nullptr);
  return false;
}

}  // namespace od
