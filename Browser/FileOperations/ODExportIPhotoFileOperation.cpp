/*
 * Walks a flat list of library, category, album and photo items and rebuilds it as nested folders
 * below the destination. The base class hands out one object at a time; processObject() pairs it
 * with its item, and makeOperation() does the disk work on a background thread.
 * currentDestinationPath_ carries the position from one item to the next, so the order of the list
 * decides where a photo lands. The next item starts from the main thread after the previous one is
 * done, which keeps that path free of concurrent use. The two subclasses differ in their texts and
 * in how one photo is transferred.
 */
#include "Browser/FileOperations/ODExportIPhotoFileOperation.h"

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileOperations/ODFileSystemBridge.h"
#include "Browser/FileSystemModel/BaseModel/ODPhotoAppLibraryItems.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/FileSystemModel/ODFileTransfer.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

// The cast yields null for any other kind, and a class derived from the library item would count
// as one too.
bool isIPhotoLibraryItem(const ODItem& item) { return dynamic_cast<const ODIPhotoLibraryItem*>(&item) != nullptr; }
bool isIPhotoCategoryItem(const ODItem& item) { return dynamic_cast<const ODIPhotoCategoryItem*>(&item) != nullptr; }
bool isIPhotoAlbumItem(const ODItem& item) { return dynamic_cast<const ODIPhotoAlbumItem*>(&item) != nullptr; }

namespace {

// A null item yields an empty path instead of being left out, so the base's list of objects and
// items_ keep the same indexes.
std::vector<std::string> resolvedPathsOf(const std::vector<ODItem::Ptr>& items) {
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item ? item->resolvedPath() : std::string());
  return paths;
}

// lstat() does not follow links, so a dangling link also counts as a taken name.
bool existsAtPath(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// The base is initialised before items_, so the paths are read from the list before it is moved
// away.
ODExportIPhotoFileOperation::ODExportIPhotoFileOperation(std::vector<ODItem::Ptr> items, std::string directory)
    : ODFileOperation(resolvedPathsOf(items), std::move(directory)), items_(std::move(items)) {
  counting_ = ODProgressCounting::objects;
}

std::shared_ptr<ODExportIPhotoFileOperation> ODExportIPhotoFileOperation::operationExportIPhotoItemsByCopy(
    const std::vector<ODItem::Ptr>& items, const std::string& directory) {
  return std::make_shared<ODExportIPhotoCopyContentFileOperation>(items, directory);
}

std::shared_ptr<ODExportIPhotoFileOperation> ODExportIPhotoFileOperation::operationExportIPhotoItemsByAlias(
    const std::vector<ODItem::Ptr>& items, const std::string& directory) {
  return std::make_shared<ODExportIPhotoMakeAliasesFileOperation>(items, directory);
}

// The path passed in is ignored, because the item is needed to tell its kind. nextItem_ advances
// on each call, also for a null item, which is skipped without being counted.
void ODExportIPhotoFileOperation::processObject(const std::string&) {
  const ODItem::Ptr item = nextItem_ < items_.size() ? items_[nextItem_] : nullptr;
  ++nextItem_;
  if (!item || !performOperationWithIPhotoItem(item, destinationPath())) processNextObject();
}

bool ODExportIPhotoFileOperation::performOperationWithIPhotoItem(const ODItem::Ptr& item,
                                                                 const std::string& destination) {
  if (isIPhotoLibraryItem(*item)) setOperationIcon({std::string(), item->iconPath()});
  // The thread and the queued block hold weak pointers, so an operation that is gone by then is
  // left alone. The block is posted after makeOperation() returns, so the next item finds
  // currentDestinationPath_ already updated.
  std::thread([weak = weak_from_this(), item, destination] {
    if (auto self = weak.lock()) static_cast<ODExportIPhotoFileOperation&>(*self).makeOperation(item, destination);
    performOnMainThread([weak] {
      auto self = weak.lock();
      if (!self) return;
      auto& op = static_cast<ODExportIPhotoFileOperation&>(*self);
      op.processNextObject();
      op.incrementProceedObjects();
      op.setProgressInfo(op.progressInfoString());
    });
  }).detach();
  setStatus(item->resolvedPath());
  return true;
}

// With destination /e, the library sets the path to /e/iPhoto Export/DummyCategory/DummyAlbum.
// Category C goes two levels up and gives /e/iPhoto Export/C/DummyAlbum; album A goes one level up
// and gives /e/iPhoto Export/C/A. A following album replaces A, and a following category replaces
// C and A. The Dummy names are placeholders that keep the depth constant; no folder is created for
// them here.
void ODExportIPhotoFileOperation::makeOperation(const ODItem::Ptr& item, const std::string& destination) {
  std::error_code ec;
  const std::string resolved = item->resolvedPath();
  if (isIPhotoLibraryItem(*item)) {
    std::string root = appendPathComponent(destination, localized("iPhoto Export"));
    // Earlier exports are not merged into: with "iPhoto Export" and "iPhoto Export 2" present, the
    // loop ends at "iPhoto Export 3".
    for (long n = 2; existsAtPath(root); ++n)
      root = appendPathComponent(destination, localizedFormat("iPhoto Export %ld", {(long long)n}));
    std::filesystem::create_directories(root, ec);
    currentDestinationPath_ = appendPathComponent(appendPathComponent(root, "DummyCategory"), "DummyAlbum");
  } else if (isIPhotoCategoryItem(*item)) {
    const std::string folder =
        appendPathComponent(parentPath(parentPath(currentDestinationPath_)), lastPathComponent(resolved));
    // Errors go into ec and are not looked at, so a folder that cannot be made does not stop the
    // run.
    std::filesystem::create_directories(folder, ec);
    currentDestinationPath_ = appendPathComponent(folder, "DummyAlbum");
  } else if (isIPhotoAlbumItem(*item)) {
    const std::string folder = appendPathComponent(parentPath(currentDestinationPath_), lastPathComponent(resolved));
    std::filesystem::create_directories(folder, ec);
    currentDestinationPath_ = folder;
  } else if (item->isFile() && !currentDestinationPath_.empty()) {
    // Reached only once a library, category or album has set the path; a photo listed before that
    // is passed over. The result is dropped, so a failed photo is still counted as handled.
    performOperationWithSourcePath(resolved, appendPathComponent(currentDestinationPath_, lastPathComponent(resolved)));
  }
}

std::string ODExportIPhotoCopyContentFileOperation::operationString(bool capitalized) const {
  return localized(capitalized ? "Make Copy of iPhoto Library Content" : "make copy of iPhoto library content");
}

bool ODExportIPhotoCopyContentFileOperation::performOperationWithSourcePath(const std::string& photo,
                                                                           const std::string& target) {
  // An existing target makes the copy fail: the first photo of a name stays.
  return transferItemNow(ODTransferKind::copy, photo, parentPath(target), lastPathComponent(target), false) == noErr;
}

std::string ODExportIPhotoMakeAliasesFileOperation::operationString(bool capitalized) const {
  return localized(capitalized ? "Create Aliases to iPhoto Library Content" : "create aliases to iPhoto library content");
}

bool ODExportIPhotoMakeAliasesFileOperation::performOperationWithSourcePath(const std::string& photo,
                                                                           const std::string& target) {
  return ODFileSystemBridge::makeAliasToPath(photo, target, false);
}

}  // namespace od
