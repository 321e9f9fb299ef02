// A camera reached through libgphoto2 and the files on it. Each camera has one serial
// worker thread that owns its libgphoto2 handle: opening the session, listing the
// folders, fetching thumbnails, metadata and files, deleting files and watching the
// camera's events all run there, one after another, and their results are handed to
// the main thread as the device listener's notifications.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/SerialQueue.h"

namespace od {

/// A camera's metadata as the items read it: numbers under the "{Exif}."/"{TIFF}." keys
/// ("{Exif}.ExposureTime", "{TIFF}.XResolution", ...) and the top-level "PixelWidth",
/// "PixelHeight" and "Orientation".
using ODCameraMetadata = std::map<std::string, double>;

/// Reads the metadata keys out of an EXIF block as a camera delivers it (with or
/// without its "Exif\0\0" header, or a whole JPEG file). Garbage gives an empty map.
ODCameraMetadata cameraMetadataFromEXIF(const std::uint8_t* data, std::size_t length);

class ODCameraDevice;

/// Opens libgphoto2's camera and port drivers once for the process (before the first
/// detection or session).
void keepCameraDriversLoaded();
/// Held around every libgphoto2 call that loads or unloads its drivers (detection, the
/// driver and port lists, a camera's init and exit): the library loads them through
/// libltdl, which is not safe to enter from two threads at once, and each camera's
/// worker and the detection run on threads of their own. Nothing calls out under it.
std::mutex& cameraDriverLoadLock();

/// One file on a camera. Its name, folder, size and date are fixed when it is listed;
/// the thumbnail and metadata are filled in by the camera's worker.
class ODCameraFile {
 public:
  ODCameraFile(std::string folder, std::string name, std::uint64_t size, std::int64_t mtime, std::string mimeType);
  /// The camera folder ("/", "/DCIM/100CANON").
  const std::string& folder() const { return folder_; }
  /// The name the camera gives; it may hold anything (it is checked before it names a
  /// file on disk).
  const std::string& name() const { return name_; }
  std::uint64_t size() const { return size_; }
  /// Seconds since 1970; 0 when the camera gives none.
  std::int64_t modificationTime() const { return mtime_; }
  const std::string& mimeType() const { return mimeType_; }
  /// "public.data" for the type the camera cannot name (application/octet-stream),
  /// else "public.image" or "public.movie" by the MIME type's kind.
  std::string uniformTypeIdentifier() const;
  /// Pictures and movies (and untyped data): the files the browser shows.
  bool isMedia() const;

  /// The thumbnail's bytes as delivered (a JPEG for most cameras); none until it arrives.
  std::optional<std::vector<std::uint8_t>> thumbnail() const;
  std::optional<ODCameraMetadata> metadata() const;
  void setThumbnail(std::vector<std::uint8_t> data);
  void setMetadata(ODCameraMetadata metadata);
  /// Why the file is never read, for a camera that is a folder on disk ("it is a named
  /// pipe (FIFO)", "it is a device", ...): found when it is listed and again before each
  /// read; empty while it is a file that may be read.
  std::string problem() const;
  void setProblem(std::string problem);

 private:
  const std::string folder_, name_;
  const std::uint64_t size_;
  const std::int64_t mtime_;
  const std::string mimeType_;
  mutable std::mutex lock_;
  std::optional<std::vector<std::uint8_t>> thumbnail_;
  std::optional<ODCameraMetadata> metadata_;
  std::string problem_;
};

using ODCameraFilePtr = std::shared_ptr<ODCameraFile>;

/// The end of a download: the path written, or none when nothing was saved and then
/// the reason, as the user may read it ("No space left on device").
using ODCameraDownloadCompletion =
    std::function<void(const std::optional<std::string>& savedPath, const std::string& failure)>;

class ODCameraDevice : public std::enable_shared_from_this<ODCameraDevice> {
 public:
  using Ptr = std::shared_ptr<ODCameraDevice>;
  /// A camera of that libgphoto2 model on that port ("usb:001,004", "disk:/media/card").
  static Ptr make(std::string model, std::string port);
  ~ODCameraDevice();
  ODCameraDevice(const ODCameraDevice&) = delete;
  ODCameraDevice& operator=(const ODCameraDevice&) = delete;

  const std::string& model() const { return model_; }
  const std::string& port() const { return port_; }
  /// The model's name, which the browser shows.
  std::string name() const { return model_; }
  /// Only cameras are made here; scanners never reach the listener.
  bool isCamera() const { return true; }
  /// The driver can delete single files (known once the session is open).
  bool canDeleteFiles() const { return canDelete_; }
  bool sessionOpen() const { return sessionOpen_; }
  /// The files listed so far, in the camera's order.
  std::vector<ODCameraFilePtr> files() const;

  // Requests, each run on the camera's worker; results reach the main thread.
  /// Opens the session and lists every folder; the files then arrive as one
  /// "ODDeviceDidAddItemsNotificaton".
  void requestOpenSession();
  void requestThumbnail(const ODCameraFilePtr& file);
  void requestMetadata(const ODCameraFilePtr& file);
  /// Fetches the file into folder/name through a temporary beside it, renamed over the
  /// target once complete; with deleteAfter the camera then deletes its copy, only when
  /// the file arrived whole (the size the camera listed, which must be known). The
  /// completion runs on the main thread.
  void requestDownload(const ODCameraFilePtr& file, const std::string& folder, const std::string& name,
                       bool deleteAfter, ODCameraDownloadCompletion completion);
  /// Asks the camera to delete the file; "ODDeviceDidRemoveItemNotificaton" follows.
  void requestDeleteFile(const ODCameraFilePtr& file);
  /// Looks at the camera's events once: added files are announced, and a driver that
  /// reports none is listed again and compared.
  void requestEventCheck();
  /// For a camera that is a folder on disk ("disk:/media/card"), the path of the file in
  /// it; empty for any other port, or a name that cannot be part of a path.
  std::string pathOnDisk(const ODCameraFile& file) const;
  /// Waits for the work queued so far (tests and shutdown).
  void drain();
  /// Ends the session; queued work is dropped.
  void close();

 private:
  ODCameraDevice(std::string model, std::string port);
  struct Session;
  bool openOnWorker();
  std::vector<ODCameraFilePtr> listOnWorker();
  /// Looks at the file on disk before the driver opens it: a folder camera's entry that
  /// is no regular file holding data (a named pipe, a device, a socket, a dangling link)
  /// is never handed to the driver, which would wait in its open for good or read
  /// without end. False, with the file's problem set, when it is refused.
  bool mayRead(ODCameraFile& file) const;
  void postOnMain(std::function<void(const Ptr&)> work);

  const std::string model_, port_;
  std::atomic<bool> canDelete_{false};
  std::atomic<bool> sessionOpen_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> eventCheckQueued_{false};
  mutable std::mutex lock_;
  std::vector<ODCameraFilePtr> files_;
  std::unique_ptr<Session> session_;  // used on the worker only
  std::unique_ptr<SerialWorkQueue> worker_;
};

/// The notification names of the device listener (their spelling is the listeners'
/// contract) and the user-info keys.
inline constexpr const char* kODDeviceAddedNotificaton = "kODDeviceAddedNotificaton";
inline constexpr const char* kODDeviceRemovedNotificaton = "kODDeviceRemovedNotificaton";
inline constexpr const char* kODDeviceDidAddItemNotificaton = "ODDeviceDidAddItemNotificaton";
inline constexpr const char* kODDeviceDidAddItemsNotificaton = "ODDeviceDidAddItemsNotificaton";
inline constexpr const char* kODDeviceDidRemoveItemNotificaton = "ODDeviceDidRemoveItemNotificaton";
inline constexpr const char* kODDeviceDidRemoveItemsNotificaton = "ODDeviceDidRemoveItemsNotificaton";
inline constexpr const char* kODDeviceDidRenameItemsNotificaton = "ODDeviceDidRenameItemsNotificaton";
inline constexpr const char* kODDeviceDidReceiveThumbnailForItemNotificaton =
    "ODDeviceDidReceiveThumbnailForItemNotificaton";
inline constexpr const char* kODDeviceDidReceiveMetadataForItemNotificaton =
    "ODDeviceDidReceiveMetadataForItemNotificaton";
/// "device": ODCameraDevice::Ptr; "item": ODCameraFilePtr; "items": std::vector<ODCameraFilePtr>.
inline constexpr const char* kODDeviceKey = "device";
inline constexpr const char* kODDeviceItemKey = "item";
inline constexpr const char* kODDeviceItemsKey = "items";

/// The sender of the listener's notifications (the shared listener); set by it.
const void* cameraNotificationSender();
void setCameraNotificationSender(const void* sender);

}  // namespace od
