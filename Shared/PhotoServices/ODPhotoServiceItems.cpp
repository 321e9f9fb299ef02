#include "Shared/PhotoServices/ODPhotoServiceItems.h"

#include <algorithm>

#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/ImageIO/JPEGThumbnail.h"
#include "Shared/PhotoServices/Flickr/ODFlickrItems.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosItems.h"

namespace od {

void forgetCachedPreviews(ODItem& item) {
  item.cacheGroup()->removeObjectForKey(item.url());
  item.iconCacheGroup()->removeObjectForKey(item.url());
}

std::shared_ptr<ODPreviewImage> servicePreviewRecord(const std::string& path, const std::string& title, CGSize size,
                                                     ODItem& item, const std::string* bytes) {
  auto preview = ODPreviewImage::imageWithPath(path, size, kODPreviewTypeRecordOnly, title, item);
  // The services' thumbnails are JPEGs; anything else leaves the record without a picture.
  if (preview && bytes && !bytes->empty()) {
    const double side = std::max(size.width, size.height);
    if (CGPtr<CGImage> picture{ODCreateJPEGThumbnail(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(),
                                                     std::uint32_t(std::clamp(side, 16.0, 1024.0)), 1)})
      preview->setImage(picture.get());
  }
  return preview;
}

ODFileOperation::Ptr operationTransferServiceItems(const std::vector<ODItem::Ptr>& items, const std::string& directory) {
  if (directory.empty()) return nullptr;
  if (const auto google = googlePhotosOfItems(items); !google.empty())
    return std::make_shared<ODGooglePlusItemTransferOperation>(google, directory);
  if (const auto flickr = flickrPhotosOfItems(items); !flickr.empty())
    return std::make_shared<ODFlickrItemTransferOperation>(flickr, directory);
  return nullptr;
}

}  // namespace od
