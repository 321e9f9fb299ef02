// What the photo services' folders and pictures in the browser's item tree share: the
// drop of an item's cached previews, and the preview record of a picture whose
// thumbnail the service sent as JPEG bytes.
#pragma once

#include <memory>
#include <string>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"

namespace od {

class ODPreviewImage;

/// Drops the item's cached previews and icons (its contents or its picture changed).
void forgetCachedPreviews(ODItem& item);

/// A browser preview record of the item: the JPEG in bytes drawn to fit size; a record
/// without a picture when there are no bytes or they are no JPEG.
std::shared_ptr<ODPreviewImage> servicePreviewRecord(const std::string& path, const std::string& title, CGSize size,
                                                     ODItem& item, const std::string* bytes);

}  // namespace od
