// What the photo services' folders and pictures in the browser's item tree share: the
// drop of an item's cached previews, the preview record of a picture whose thumbnail
// the service sent as JPEG bytes, and the pictures of a selection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/ODFileOperation.h"
#include "Shared/PhotoServices/URLQuery.h"

namespace od {

class ODPreviewImage;

/// A whole decimal number of a service's answer; 0 for anything else (hostile, too long
/// or missing).
std::int64_t answerWholeNumber(const std::string& text);

/// The file name with the extension of the picture's format (".jpg", ".png", ".gif",
/// ".tif", ".webp", ".heic") known from its first bytes, when it has none of its own;
/// unchanged for data of another format.
std::string withExtensionOfPictureData(const std::string& name, const std::string& data);

/// The row a service folder shows in place of its pictures when its listing cannot be
/// used: its name is a short caption, the whole message (with the reason) its failure
/// text; it cannot be read, copied or removed, and is no item of the folder's count.
class ODServiceErrorItem final : public ODItem {
 public:
  static ODItem::Ptr make(const std::string& caption, const std::string& message, const ODItem::Ptr& parent);
  std::optional<std::string> listingFailure() const override { return message_; }
  /// The error mark the browser's cells give a failed check ("icn_big_err"), as the row's
  /// icon whatever kind of preview is asked.
  std::string iconPath() const override;
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;

 private:
  ODServiceErrorItem(const std::string& caption, const std::string& message, const ODItem::Ptr& parent);
  std::string message_;
};

/// The error row of an album whose listing cannot be used, whatever the cause: a transfer
/// that failed or was cut, an error status, an answer that cannot be read or is not the
/// service's. Captioned "Could not be read", with "The album could not be read: " and the
/// error's plain words as its failure text; logged.
ODItem::Ptr albumErrorItem(const ODServiceError& error, const ODItem::Ptr& album);

/// Drops the item's cached previews and icons (its contents or its picture changed).
void forgetCachedPreviews(ODItem& item);

/// A browser preview record of the item: the JPEG in bytes drawn to fit size; a record
/// without a picture when there are no bytes or they are no JPEG.
std::shared_ptr<ODPreviewImage> servicePreviewRecord(const std::string& path, const std::string& title, CGSize size,
                                                     ODItem& item, const std::string* bytes);

/// The download of photo-service items (pictures, and the pictures of albums whose list
/// is known) into the folder, by the transfer of the service the items belong to: one
/// operation, not yet queued; none when no picture is among them or without a folder.
/// A browser shows one service's folder at a time: the first service with pictures
/// among the items is the one.
ODFileOperation::Ptr operationTransferServiceItems(const std::vector<ODItem::Ptr>& items, const std::string& directory);

/// The removal of photo-service pictures from the service (from their albums, where the
/// service keeps them apart), by the service the first of them belongs to: one operation,
/// not yet queued; none when no picture is among them.
ODFileOperation::Ptr operationDeleteServiceItems(const std::vector<ODItem::Ptr>& items);

/// What operationDeleteServiceItems would remove: the count of pictures and the name of
/// their service; a count of 0 when no picture is among the items.
struct ServiceDeletionScope {
  std::size_t count = 0;
  std::string service;
};
ServiceDeletionScope serviceDeletionScope(const std::vector<ODItem::Ptr>& items);

/// The pictures among the items: pictures as they are, the pictures of albums whose
/// list is known, in order.
template <typename Picture, typename Album>
std::vector<std::shared_ptr<Picture>> servicePicturesOfItems(const std::vector<ODItem::Ptr>& items) {
  std::vector<std::shared_ptr<Picture>> pictures;
  for (const ODItem::Ptr& item : items) {
    if (auto picture = std::dynamic_pointer_cast<Picture>(item)) {
      pictures.push_back(picture);
    } else if (auto album = std::dynamic_pointer_cast<Album>(item)) {
      for (const ODItem::Ptr& file : album->filesOnlyVisible(false))
        if (auto p = std::dynamic_pointer_cast<Picture>(file)) pictures.push_back(p);
    }
  }
  return pictures;
}

}  // namespace od
