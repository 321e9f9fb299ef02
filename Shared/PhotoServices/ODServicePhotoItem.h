// What the photo services' picture items share in the browser: a logical file item
// whose preview is the service's medium-size picture, fetched once on the main thread
// when the browser first asks for it, and whose cached previews are dropped when it
// changes.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Shared/PhotoServices/URLQuery.h"

namespace od {

/// The last path part of a service's name for a file ("../../x" gives "x"), made safe
/// as a file name (no "/", "\", control characters or leading dots; never "." or "..");
/// fallback when nothing is left.
std::string safeLastPathComponent(const std::string& name, const std::string& fallback);
/// Drops the browser's cached preview and icon of the item.
void forgetServicePreviews(ODItem& item);
/// A GET of a picture at the address (https, or http to a loopback host), its answer
/// bounded to 64 MB.
std::shared_ptr<ODHTTPFetcher> servicePictureFetcher(const std::string& url, long timeoutSeconds);

class ODServicePhotoItem : public ODItem {
 public:
  ~ODServicePhotoItem() override;
  bool isService() const override { return true; }
  bool isLogical() const override { return true; }
  std::string iconPath() const override { return std::string(); }
  bool reloadItem() override { return true; }
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;

 protected:
  ODServicePhotoItem(const std::string& url, const Ptr& parent) : ODItem(url, parent) {}
  /// The address of the medium-size picture; none when the entry has none.
  virtual std::optional<std::string> previewURL() const = 0;

 private:
  void fetchPhotoPreview();
  std::mutex previewLock_;
  std::optional<std::string> previewImage_;
  bool previewFetching_ = false;
  std::shared_ptr<ODHTTPFetcher> previewImageFetcher_;
};

}  // namespace od
