#include "Shared/PhotoServices/ODServicePhotoItem.h"

#include <algorithm>

#include "Backend/Utils/HostServices.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosService.h"

namespace od {

std::string safeLastPathComponent(const std::string& name, const std::string& fallback) {
  const std::size_t cut = name.find_last_of("/\\");
  return safeFileNameOfTitle(cut == std::string::npos ? name : name.substr(cut + 1), fallback);
}

std::shared_ptr<ODHTTPFetcher> servicePictureFetcher(const std::string& url, long timeoutSeconds) {
  ODHTTPRequest r;
  r.url = url;
  r.method = "GET";
  r.timeoutSeconds = timeoutSeconds;
  r.maximumAnswerBytes = std::uint64_t(64) << 20;
  return ODHTTPFetcher::fetcherWithRequest(std::move(r));
}

ODServicePicture::~ODServicePicture() {
  std::shared_ptr<ODHTTPFetcher> running;
  {
    std::lock_guard guard(lock_);
    running = std::move(fetcher_);
  }
  if (running) running->stopFetching();
}

bool ODServicePicture::claimFetch() {
  std::lock_guard guard(lock_);
  if (bytes_ || fetching_) return false;
  fetching_ = true;
  return true;
}

bool ODServicePicture::hasPicture() const {
  std::lock_guard guard(lock_);
  return bytes_ && !bytes_->empty();
}

void ODServicePicture::fetch(const std::shared_ptr<ODItem>& item, const std::optional<std::string>& url,
                             LogLine logLine) {
  {
    std::lock_guard guard(lock_);
    if (bytes_ || fetcher_) return;
    fetching_ = true;
  }
  const std::string address = url.value_or(std::string());
  std::shared_ptr<ODHTTPFetcher> fetcher = address.empty() ? nullptr : servicePictureFetcher(address, 60);
  {
    std::lock_guard guard(lock_);
    fetcher_ = fetcher;
  }
  // The picture lives inside the item: the answer reaches it only while the item does.
  std::weak_ptr<ODItem> weak = item;
  const bool started =
      fetcher && fetcher->beginFetchWithDelegate([weak, this, address, logLine = std::move(logLine)](
                                                    ODHTTPFetcher&, const std::string& data,
                                                    const std::optional<ODServiceError>& error) {
        const std::shared_ptr<ODItem> owner = weak.lock();
        if (!owner) return;
        {
          std::lock_guard guard(lock_);
          fetcher_.reset();
          fetching_ = false;
          if (!error) bytes_ = data;
        }
        if (error) {
          hostServices().log(logLine(address, error->description));
          return;
        }
        forgetCachedPreviews(*owner);
        owner->noteParentPreviewImageDidChange(owner);
      });
  if (!started) {
    std::lock_guard guard(lock_);
    fetcher_.reset();
    fetching_ = false;
    bytes_ = std::string();  // nothing to fetch: not asked again
  }
}

std::shared_ptr<ODPreviewImage> ODServicePicture::previewRecord(const std::string& path, const std::string& title,
                                                                CGSize size, ODItem& item) const {
  std::optional<std::string> bytes;
  {
    std::lock_guard guard(lock_);
    bytes = bytes_;
  }
  return servicePreviewRecord(path, title, size, item, bytes ? &*bytes : nullptr);
}

std::shared_ptr<ODPreviewImage> ODServicePhotoItem::previewImageAtPath(const std::string& path, const std::string& title,
                                                                      CGSize size, std::uint32_t) {
  if (preview_.claimFetch()) {
    // Asked for on a preview worker: the fetch starts on the main thread.
    std::weak_ptr<ODItem> weak = weak_from_this();
    hostServices().postToMain([weak] {
      auto self = std::static_pointer_cast<ODServicePhotoItem>(weak.lock());
      if (!self) return;
      self->preview_.fetch(self, self->previewURL(), [](const std::string& address, const std::string& error) {
        return "imageFetcher:" + address + " error:" + error;
      });
    });
  }
  return preview_.previewRecord(path, title, size, *this);
}

}  // namespace od
