#include "Shared/PhotoServices/ODServicePhotoItem.h"

#include <algorithm>

#include "Backend/Utils/HostServices.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/ImageIO/JPEGThumbnail.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosService.h"

namespace od {

std::string safeLastPathComponent(const std::string& name, const std::string& fallback) {
  const std::size_t cut = name.find_last_of("/\\");
  return safeFileNameOfTitle(cut == std::string::npos ? name : name.substr(cut + 1), fallback);
}

void forgetServicePreviews(ODItem& item) {
  item.cacheGroup()->removeObjectForKey(item.url());
  item.iconCacheGroup()->removeObjectForKey(item.url());
}

std::shared_ptr<ODHTTPFetcher> servicePictureFetcher(const std::string& url, long timeoutSeconds) {
  ODHTTPRequest r;
  r.url = url;
  r.method = "GET";
  r.timeoutSeconds = timeoutSeconds;
  r.maximumAnswerBytes = std::uint64_t(64) << 20;
  return ODHTTPFetcher::fetcherWithRequest(std::move(r));
}

ODServicePhotoItem::~ODServicePhotoItem() {
  if (previewImageFetcher_) previewImageFetcher_->stopFetching();
}

std::shared_ptr<ODPreviewImage> ODServicePhotoItem::previewImageAtPath(const std::string& path, const std::string& title,
                                                                      CGSize size, std::uint32_t) {
  auto preview = ODPreviewImage::imageWithPath(path, size, kODPreviewTypeRecordOnly, title, *this);
  std::optional<std::string> bytes;
  bool fetch = false;
  {
    std::lock_guard guard(previewLock_);
    bytes = previewImage_;
    if (!bytes && !previewFetching_) fetch = previewFetching_ = true;
  }
  if (fetch) {
    // Asked for on a preview worker: the fetch starts on the main thread.
    std::weak_ptr<ODItem> weak = weak_from_this();
    hostServices().postToMain([weak] {
      if (auto self = std::static_pointer_cast<ODServicePhotoItem>(weak.lock())) self->fetchPhotoPreview();
    });
  }
  if (preview && bytes && !bytes->empty()) {
    const double side = std::max(size.width, size.height);
    if (CGPtr<CGImage> picture{ODCreateJPEGThumbnail(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(),
                                                     std::uint32_t(std::clamp(side, 16.0, 1024.0)), 1)})
      preview->setImage(picture.get());
  }
  return preview;
}

void ODServicePhotoItem::fetchPhotoPreview() {
  const std::optional<std::string> url = previewURL();
  std::weak_ptr<ODItem> weak = weak_from_this();
  previewImageFetcher_ = url ? servicePictureFetcher(*url, 60) : nullptr;
  const bool started =
      previewImageFetcher_ &&
      previewImageFetcher_->beginFetchWithDelegate([weak, address = *url](ODHTTPFetcher&, const std::string& data,
                                                                          const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODServicePhotoItem>(weak.lock());
        if (!self) return;
        self->previewImageFetcher_.reset();
        {
          std::lock_guard guard(self->previewLock_);
          self->previewFetching_ = false;
          if (!error) self->previewImage_ = data;
        }
        if (error) {
          hostServices().log("imageFetcher:" + address + " error:" + error->description);
          return;
        }
        forgetServicePreviews(*self);
        self->noteParentPreviewImageDidChange(self);
      });
  if (!started) {
    previewImageFetcher_.reset();
    std::lock_guard guard(previewLock_);
    previewFetching_ = false;
    previewImage_ = std::string();  // nothing to fetch: not asked again
  }
}

}  // namespace od
