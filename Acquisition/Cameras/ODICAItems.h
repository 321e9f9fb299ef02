// A connected camera and the files on it as items of the browser's tree: the camera is
// a locked, read-only folder under "Devices" whose children are its media files; a file
// item supplies its name, size, dates, thumbnail, metadata summary and preview, and
// downloads or deletes the file on request. The items learn of changes on the camera
// only through the device listener's notifications.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Acquisition/Cameras/ODCameraDevice.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODRealFileItemInfo.h"

namespace od {

inline constexpr const char* kODOperationDidFinish = "operationDidFinish";
inline constexpr const char* kODOperationDidChange = "operationDidChange";
inline constexpr const char* kODProceedBytesKey = "proceedBytes";

// The texts of a camera file's metadata, as the browser's cells show them.
/// "%ldx%ld" of "PixelWidth" and "PixelHeight" when both are above 0.
std::optional<std::string> cameraDimensionsText(const std::optional<ODCameraMetadata>& metadata);
/// "%.1fx%.1f ppi" of the TIFF resolutions; a missing or zero one takes the other, and
/// 72 stands in when neither is usable.
std::string cameraResolutionText(const std::optional<ODCameraMetadata>& metadata);
/// The exposure in seconds: "{Exif}.ExposureTime", else 2^-ShutterSpeedValue (the APEX
/// value); none without either.
std::optional<double> cameraExposureSeconds(const ODCameraMetadata& metadata);
/// "f2.8 1/125s 50.0mm ISO200": aperture, exposure, focal length and speed, each where
/// known; none when nothing is known.
std::optional<std::string> cameraShortSummary(const ODCameraMetadata& metadata);
/// The short summary, the flash (bit 0 of "{Exif}.Flash") and the rotation
/// ("Orientation" above 1) under the preview keys.
ODPreviewInformation cameraExifInformation(const std::optional<ODCameraMetadata>& metadata);

class ODICADeviceItem;

class ODICAFileItem : public ODItem {
 public:
  using Ptr = std::shared_ptr<ODICAFileItem>;
  static Ptr itemWithItem(const ODCameraFilePtr& file, const std::shared_ptr<ODICADeviceItem>& parent);

  bool isICA() const override { return true; }
  bool isLogical() const override { return true; }
  bool isFile() const override { return false; }
  bool canBeRemovedFromCamera() const;
  const ODCameraFilePtr& item() const { return file_; }
  std::shared_ptr<ODICADeviceItem> camera() const;
  /// The name the camera gives the file (the display name).
  std::string cameraFileName() const { return file_->name(); }
  /// Why the camera's file is never read (a folder camera's named pipe, device, socket
  /// or dangling link); empty for a file that may be.
  std::string cameraFileProblem() const { return file_->problem(); }

  /// Asked of the camera on the first call only; none until delivered.
  std::optional<ODCameraMetadata> itemMetadata();
  std::optional<std::vector<std::uint8_t>> itemThumbnail();
  bool thumbnailRequestedFlag() const { return thumbnailRequested_; }
  bool metadataRequestedFlag() const { return metadataRequested_; }
  bool thumbnailFetchedFlag() const { return thumbnailFetched_; }
  bool metadataFetchedFlag() const { return metadataFetched_; }
  void setThumbnailFetchedFlag() { thumbnailFetched_ = true; }
  void setMetadataFetchedFlag() { metadataFetched_ = true; }

  std::optional<std::string> dimensions();
  std::string resolution();
  ODPreviewInformation exifInformation();
  /// The dimensions, the resolution and the summary entries.
  ODPreviewInformation exifInfo();
  Facts previewParentFacts() const override;
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;

  /// Downloads to the full path, naming the file by the camera-download settings; posts
  /// "operationDidFinish" on the main thread when the camera delivered or failed. A name
  /// that could leave the folder ("../x", "a/b", "..") is refused: nothing is fetched,
  /// the refusal is logged and the finish is posted all the same. With deleteAfter the
  /// camera deletes its copy once the file arrived whole.
  void copyToPathAsync(const std::string& path, bool deleteAfter = false);
  /// When the camera can delete single files: asks it to delete this one and posts
  /// "operationDidFinish" at once.
  void removeAsync();
  /// The path asked for by the last download, and where the file was saved (none when
  /// nothing was); main thread.
  const std::string& requestedPath() const { return requestedPath_; }
  const std::optional<std::string>& savedPath() const { return savedPath_; }
  /// Why the last download saved nothing ("No space left on device"); empty when it
  /// saved the file or was refused before it began.
  const std::string& downloadFailure() const { return downloadFailure_; }
  /// The files downloaded since the last call, post-processed together.
  static void processDownloadedImages();

 private:
  ODICAFileItem(const ODCameraFilePtr& file, const std::shared_ptr<ODICADeviceItem>& parent);
  void postFinish();

  const ODCameraFilePtr file_;
  std::string requestedPath_;
  std::optional<std::string> savedPath_;
  std::string downloadFailure_;
  std::atomic<bool> thumbnailRequested_{false}, metadataRequested_{false};
  std::atomic<bool> thumbnailFetched_{false}, metadataFetched_{false};
};

class ODICADeviceItem : public ODListFolderItem {
 public:
  using Ptr = std::shared_ptr<ODICADeviceItem>;
  static Ptr deviceWithDevice(const ODCameraDevice::Ptr& device, const Ptr& parent);
  static Ptr deviceWithDevice(const ODCameraDevice::Ptr& device, const ODItem::Ptr& parent);
  ~ODICADeviceItem() override;

  bool isICA() const override { return true; }
  bool isCamera() const { return true; }
  const void* deviceIdentity() const override { return device_.get(); }
  const ODCameraDevice::Ptr& device() const { return device_; }
  std::string deviceName() const { return device_ ? device_->name() : std::string(); }
  bool allowRemoveFromCamera() const { return device_ && device_->canDeleteFiles(); }
  /// The sum of the sizes of the files shown.
  std::uint64_t cameraFileSize() const;

  /// A file item for every media file the camera lists now.
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  /// Drops the item's cached previews and tells the views.
  void notifyUpdate();
  std::shared_ptr<ODICAFileItem> fileItemFor(const ODCameraFilePtr& file) const;

 private:
  ODICADeviceItem(const ODCameraDevice::Ptr& device, const ODItem::Ptr& parent);
  void observe();
  void itemAdded(const ODNotificationCenter::Notification& n);
  void itemsAdded(const ODNotificationCenter::Notification& n);
  void itemsRemoved(const ODNotificationCenter::Notification& n);
  void itemsRenamed(const ODNotificationCenter::Notification& n);
  void sideDataReceived(const ODNotificationCenter::Notification& n, bool thumbnail);
  void appendFiles(const std::vector<ODCameraFilePtr>& files, bool skipUntyped);
  void uncache(const ODItem::Ptr& item);

  const ODCameraDevice::Ptr device_;
  std::vector<ODNotificationCenter::Token> tokens_;
};

/// A camera file as the new file of the file-exists question: the camera's thumbnail as
/// preview (asked for when it has not been), its pixel size, file size and dates; it
/// posts "ODReplaceItemDidReloadNotification" with itself as sender when the item's
/// thumbnail and metadata have arrived, so that the question shows them.
class ODICAFileItemInfo : public ODFileItemInformation {
 public:
  static std::shared_ptr<ODICAFileItemInfo> fileInfoWithItem(const std::shared_ptr<ODICAFileItem>& item);
  explicit ODICAFileItemInfo(std::shared_ptr<ODICAFileItem> item);
  ~ODICAFileItemInfo() override;
  ODICAFileItemInfo(const ODICAFileItemInfo&) = delete;
  ODICAFileItemInfo& operator=(const ODICAFileItemInfo&) = delete;

  const std::shared_ptr<ODICAFileItem>& icaFileItem() const { return item_; }
  CGPtr<CGImage> copyPreviewImageForSize(CGSize size, bool flipped, ODPreviewInformation* information) override;
  std::uint64_t fileSize() const override;
  Date fileCreationDate() const override;
  Date fileModificationDate() const override;
  void itemDidReload();

 private:
  const std::shared_ptr<ODICAFileItem> item_;
  std::uint64_t observation_ = 0;
};

/// Lets the file-exists question describe camera files by their item URLs.
void installCameraFileItemInformation();

/// Where the program the user chose to run over downloaded files comes from; none runs
/// nothing.
void installCameraImportProgramProvider(std::function<std::string()> provider);

/// The live camera or camera-file item of a URL (the operations' objects are URLs).
ODItem::Ptr cameraItemWithURL(const std::string& url);
void registerCameraItem(const ODItem::Ptr& item);

/// The URL segment of a name: a separator inside it cannot split the item's key.
std::string cameraURLSegment(const std::string& name);

}  // namespace od
