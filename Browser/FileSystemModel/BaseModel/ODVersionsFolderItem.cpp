/*
 * Holds file lists that are set from outside and announces their changes through a closure queued
 * for the main thread. The three list setters store first and announce second, and reloadContents
 * goes through them too.
 */
#include "Browser/FileSystemModel/BaseModel/ODVersionsFolderItem.h"

#include <sys/stat.h>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"

namespace od {

ODVersionsFolderItem::ODVersionsFolderItem(const std::string& title, const Ptr& parent)
    : ODListFolderItem(title, parent) {}

std::shared_ptr<ODVersionsFolderItem> ODVersionsFolderItem::make(const Ptr& parent) {
  if (!parent || parent->url().empty()) return nullptr;
  std::shared_ptr<ODVersionsFolderItem> folder(new ODVersionsFolderItem(getLocalizedString("Versions View"), parent));
  // The qualified call skips this class's override, so creating the folder queues no announcement.
  folder->ODFolderItem::setFiles({});
  folder->setFolders({});
  return folder;
}

void ODVersionsFolderItem::noteChangeOnMainThread() {
  // The weak pointer lets the folder go while the call is queued; the call then does nothing.
  std::weak_ptr<ODItem> weak = shared_from_this();
  performOnMainThread([weak] {
    if (const Ptr me = weak.lock()) me->noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(me));
  });
}

void ODVersionsFolderItem::setFiles(const std::vector<Ptr>& files) {
  ODFolderItem::setFiles(files);
  // Announced for an empty list too, since that may have cleared a filled one.
  noteChangeOnMainThread();
}

void ODVersionsFolderItem::addFiles(const std::vector<Ptr>& files) {
  ODFolderItem::addFiles(files);
  // Adding nothing changes nothing, so no announcement is queued.
  if (!files.empty()) noteChangeOnMainThread();
}

void ODVersionsFolderItem::removeFiles(const std::vector<Ptr>& files) {
  ODFolderItem::removeFiles(files);
  if (!files.empty()) noteChangeOnMainThread();
}

void ODVersionsFolderItem::reloadContents() {
  std::vector<Ptr> kept;
  for (const Ptr& file : filesOnlyVisible(false)) {
    struct stat st;
    // lstat does not follow links, so a link with a missing target is kept.
    if (lstat(file->path().c_str(), &st) == 0) kept.push_back(file);
  }
  setFolders({});
  // Comes after the folders are emptied, so its announcement covers both changes.
  setFiles(kept);
}

std::shared_ptr<ODPreviewImage> ODVersionsFolderItem::previewImageAtPath(const std::string&, const std::string& title,
                                                                         CGSize size, std::uint32_t) {
  // Neither the path nor the type is used: the picture depends on the icon, size and title alone.
  return ODPreviewImage::imageWithPicture(finderIcon(), size, kODPreviewTypeRecordOnly, title);
}

void ODVersionsFolderItem::refresh() {
  for (const Ptr& file : filesOnlyVisible(false)) file->reloadItemAndNotify(true);
}

ODFlatFolderItem::ODFlatFolderItem(const Ptr& parent) : ODVersionsFolderItem(getLocalizedString("Flat View"), parent) {}

std::shared_ptr<ODFlatFolderItem> ODFlatFolderItem::make(const Ptr& parent) {
  std::shared_ptr<ODFlatFolderItem> folder(new ODFlatFolderItem(parent));
  folder->ODFolderItem::setFiles({});
  folder->setFolders({});
  return folder;
}

}  // namespace od
