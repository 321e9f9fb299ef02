// What the photo services' picture items share in the browser: a logical file item
// whose preview is the service's medium-size picture, fetched once on the main thread
// when the browser first asks for it, and whose cached previews are dropped when it
// changes.
#pragma once

#include <functional>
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
/// A GET of a picture at the address (https, or http to a loopback host), its answer
/// bounded to 64 MB.
std::shared_ptr<ODHTTPFetcher> servicePictureFetcher(const std::string& url, long timeoutSeconds);

/// The picture a service's item shows as its preview and icon (a photo's medium size, an
/// album's cover): fetched once, on the main thread, by the HTTP worker the services
/// share; its bytes kept; drawn into the browser's preview record (a JPEG, decoded
/// within the readers' budget) when the browser asks. The item owns it.
class ODServicePicture {
 public:
  /// The log line of a failed fetch (address, error).
  using LogLine = std::function<std::string(const std::string& address, const std::string& error)>;

  ODServicePicture() = default;
  ODServicePicture(const ODServicePicture&) = delete;
  ODServicePicture& operator=(const ODServicePicture&) = delete;
  ~ODServicePicture();  // stops a running fetch

  /// For an ask from any thread: true when the picture should be fetched now (none kept,
  /// none running); the fetch counts as running from here on.
  bool claimFetch();
  /// Fetches the address for the item, on the main thread; once it arrives the item's
  /// cached previews go and its parent hears that its picture changed. Without an
  /// address nothing is fetched, and nothing is asked for again.
  void fetch(const std::shared_ptr<ODItem>& item, const std::optional<std::string>& url, LogLine logLine);
  bool hasPicture() const;
  /// The browser's preview record of the item, with the picture when it is kept.
  std::shared_ptr<ODPreviewImage> previewRecord(const std::string& path, const std::string& title, CGSize size,
                                                ODItem& item) const;

 private:
  mutable std::mutex lock_;
  std::optional<std::string> bytes_;
  bool fetching_ = false;
  std::shared_ptr<ODHTTPFetcher> fetcher_;
};

class ODServicePhotoItem : public ODItem {
 public:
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
  ODServicePicture preview_;
};

}  // namespace od
