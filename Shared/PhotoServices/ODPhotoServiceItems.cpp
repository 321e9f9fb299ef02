#include "Shared/PhotoServices/ODPhotoServiceItems.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <cerrno>
#include <cstdlib>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/ImageIO/JPEGThumbnail.h"
#include "Shared/PhotoServices/Flickr/ODFlickrItems.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosItems.h"
#include "Shared/PhotoServices/Locr/ODLocrItems.h"
#include "Shared/PhotoServices/ODDPhotoItems.h"

namespace od {

std::int64_t answerWholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 18) return 0;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  return (errno || !end || *end) ? 0 : std::int64_t(v);
}

std::string withExtensionOfPictureData(const std::string& name, const std::string& data) {
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return data.size() >= at + magic.size() && std::string_view(data).substr(at, magic.size()) == magic;
  };
  const char* extension = starts("\xFF\xD8\xFF")                                   ? ".jpg"
                          : starts("\x89PNG\r\n\x1A\n")                          ? ".png"
                          : starts("GIF87a") || starts("GIF89a")                       ? ".gif"
                          : starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ? ".tif"
                          : starts("RIFF") && starts("WEBP", 8)                        ? ".webp"
                          : starts("ftypheic", 4) || starts("ftypheix", 4) || starts("ftypmif1", 4) ? ".heic"
                                                                                       : nullptr;
  if (!extension) return name;
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string own = name.substr(dot);
    std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Its own extension of that format stays (".jpeg", ".JPG").
    if (own == extension || (std::string_view(extension) == ".jpg" && own == ".jpeg") ||
        (std::string_view(extension) == ".tif" && own == ".tiff"))
      return name;
  }
  return name + extension;
}

ODServiceErrorItem::ODServiceErrorItem(const std::string& caption, const std::string& message,
                                       const ODItem::Ptr& parent)
    : ODItem((parent ? parent->url() : std::string()) + "/.od-error", parent), message_(message) {
  displayName_ = caption;
  canBeRead_ = canBeWritten_ = canBeRemoved_ = false;
}

namespace {
constexpr const char* kErrorIconFolder = "Images";
constexpr const char* kErrorIconFile = "icn_big_err@2x.png";
}  // namespace

std::string ODServiceErrorItem::iconPath() const { return resourcesFilePath(kErrorIconFolder, kErrorIconFile); }

std::shared_ptr<ODPreviewImage> ODServiceErrorItem::previewImageAtPath(const std::string&, const std::string& title,
                                                                       CGSize size, std::uint32_t) {
  return ODPreviewImage::imageWithPicture(resourceIcon(kErrorIconFile, kErrorIconFolder), size, kODPreviewTypeRecordOnly,
                                          title);
}

ODItem::Ptr ODServiceErrorItem::make(const std::string& caption, const std::string& message,
                                     const ODItem::Ptr& parent) {
  return ODItem::Ptr(new ODServiceErrorItem(caption, message, parent));
}

ODItem::Ptr albumErrorItem(const ODServiceError& error, const ODItem::Ptr& album) {
  // The transfer's failures come in plain words (plainTransferFailureText), as the
  // services' own texts do.
  const std::string message = getLocalizedString("The album could not be read: ") +
                              (error.description.empty() ? getLocalizedString("The transfer failed.") : error.description);
  hostServices().log(message + (album ? " (" + album->url() + ")" : std::string()));
  return ODServiceErrorItem::make(getLocalizedString("Could not be read"), message, album);
}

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
  if (const auto locr = locrPhotosOfItems(items); !locr.empty())
    return std::make_shared<ODLocrItemTransferOperation>(locr, directory);
  if (const auto dphoto = dphotoPhotosOfItems(items); !dphoto.empty())
    return std::make_shared<ODDPhotoItemTransferOperation>(dphoto, directory);
  return nullptr;
}

ODFileOperation::Ptr operationDeleteServiceItems(const std::vector<ODItem::Ptr>& items) {
  if (const auto google = googlePhotosOfItems(items); !google.empty())
    return std::make_shared<ODGooglePlusItemDeleteOperation>(google);
  if (const auto flickr = flickrPhotosOfItems(items); !flickr.empty())
    return std::make_shared<ODFlickrItemDeleteOperation>(flickr);
  if (const auto locr = locrPhotosOfItems(items); !locr.empty())
    return std::make_shared<ODLocrItemDeleteOperation>(locr);
  if (const auto dphoto = dphotoPhotosOfItems(items); !dphoto.empty())
    return std::make_shared<ODDPhotoItemDeleteOperation>(dphoto);
  return nullptr;
}

ServiceDeletionScope serviceDeletionScope(const std::vector<ODItem::Ptr>& items) {
  // The same order of services as the deletion takes.
  if (const auto google = googlePhotosOfItems(items); !google.empty()) return {google.size(), "Google Photos"};
  if (const auto flickr = flickrPhotosOfItems(items); !flickr.empty()) return {flickr.size(), "Flickr"};
  if (const auto locr = locrPhotosOfItems(items); !locr.empty()) return {locr.size(), "locr"};
  if (const auto dphoto = dphotoPhotosOfItems(items); !dphoto.empty()) return {dphoto.size(), "DPHOTO"};
  return {};
}

}  // namespace od
