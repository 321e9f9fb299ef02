#include "Acquisition/Cameras/ODCameraDevice.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gphoto2/gphoto2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <stop_token>
#include <string_view>
#include <thread>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

namespace {

std::atomic<const void*> gCameraSender{nullptr};

// Thumbnails and EXIF blocks come from the camera: a block larger than this is refused
// rather than held.
constexpr std::uint64_t kCameraSideDataLimit = 16u << 20;
// The folder tree of a camera is walked to this depth and this many folders at most.
constexpr int kCameraFolderDepthLimit = 32;
constexpr std::size_t kCameraFolderCountLimit = 10000;

bool cameraReadRational(const EXIFStructRec* exif, UInt16 section, UInt16 tag, double* value) {
  SInt64 n = 0, d = 0;
  if (!getEXIFEntryRational(exif, section, tag, &n, &d)) return false;
  if (d == 0) {
    // A value stored inline (a SHORT or LONG) comes back as n / 0 only when it is broken.
    return false;
  }
  *value = double(n) / double(d);
  return true;
}

bool cameraReadSignedRational(const EXIFStructRec* exif, UInt16 section, UInt16 tag, double* value) {
  SInt64 n = 0, d = 0;
  if (!getEXIFEntryRational(exif, section, tag, &n, &d) || d == 0) return false;
  *value = double(std::int32_t(std::uint32_t(n))) / double(std::int32_t(std::uint32_t(d)));
  return std::isfinite(*value);
}

bool cameraReadInteger(const EXIFStructRec* exif, UInt16 section, UInt16 tag, double* value) {
  UInt64 v = 0;
  if (!getEXIFEntryValue(exif, section, tag, &v)) return false;
  *value = double(v);
  return true;
}

}  // namespace

void keepCameraDriversLoaded() {
  // libgphoto2 opens every camera and port driver to read its abilities and closes it
  // again; holding them open keeps the drivers' own allocations attributable (the leak
  // checker of the sanitizer builds names them instead of an unknown module) and saves
  // loading them again for each camera.
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* folder : {OD_GPHOTO_CAMLIBS, OD_GPHOTO_IOLIBS}) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".so") ::dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
  });
}

std::mutex& cameraDriverLoadLock() {
  static std::mutex lock;
  return lock;
}

const void* cameraNotificationSender() { return gCameraSender.load(); }
void setCameraNotificationSender(const void* sender) { gCameraSender.store(sender); }

ODCameraMetadata cameraMetadataFromEXIF(const std::uint8_t* data, std::size_t length) {
  ODCameraMetadata out;
  if (!data || length < 8 || length > kCameraSideDataLimit) return out;
  // The reader takes a JPEG stream: a bare block is wrapped in an APP1 segment.
  std::vector<std::uint8_t> jpeg;
  const std::uint8_t* stream = data;
  std::size_t streamLength = length;
  if (!(data[0] == 0xFF && data[1] == 0xD8)) {
    const bool hasHeader = std::memcmp(data, "Exif\0\0", 6) == 0;
    const std::size_t body = length + (hasHeader ? 0 : 6);
    if (body + 2 > 0xFFFF) return out;
    jpeg = {0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t((body + 2) >> 8), std::uint8_t((body + 2) & 0xFF)};
    if (!hasHeader) jpeg.insert(jpeg.end(), {'E', 'x', 'i', 'f', 0, 0});
    jpeg.insert(jpeg.end(), data, data + length);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    stream = jpeg.data();
    streamLength = jpeg.size();
  }
  EXIFStructRec* exif = nullptr;
  readEXIFFromJPEGStream(stream, SInt64(streamLength), &exif);
  if (!exif) return out;
  double v = 0;
  if (cameraReadRational(exif, kEXIFSectionExif, 33434, &v)) out["{Exif}.ExposureTime"] = v;
  if (cameraReadSignedRational(exif, kEXIFSectionExif, 37377, &v)) out["{Exif}.ShutterSpeedValue"] = v;
  if (cameraReadRational(exif, kEXIFSectionExif, 33437, &v)) out["{Exif}.FNumber"] = v;
  if (cameraReadRational(exif, kEXIFSectionExif, 37386, &v)) out["{Exif}.FocalLength"] = v;
  if (cameraReadInteger(exif, kEXIFSectionExif, 34855, &v)) out["{Exif}.ISOSpeedRatings"] = v;
  if (cameraReadInteger(exif, kEXIFSectionExif, 37385, &v)) out["{Exif}.Flash"] = v;
  if (cameraReadRational(exif, kEXIFSectionMain, 282, &v)) out["{TIFF}.XResolution"] = v;
  if (cameraReadRational(exif, kEXIFSectionMain, 283, &v)) out["{TIFF}.YResolution"] = v;
  if (cameraReadInteger(exif, kEXIFSectionMain, 274, &v)) out["Orientation"] = v;
  if (cameraReadInteger(exif, kEXIFSectionExif, 40962, &v)) out["PixelWidth"] = v;
  if (cameraReadInteger(exif, kEXIFSectionExif, 40963, &v)) out["PixelHeight"] = v;
  freeEXIFStruct(&exif);
  return out;
}

// ---- Files ------------------------------------------------------------------------------

ODCameraFile::ODCameraFile(std::string folder, std::string name, std::uint64_t size, std::int64_t mtime,
                           std::string mimeType)
    : folder_(std::move(folder)), name_(std::move(name)), size_(size), mtime_(mtime), mimeType_(std::move(mimeType)) {}

std::string ODCameraFile::uniformTypeIdentifier() const {
  if (mimeType_.rfind("image/", 0) == 0) return "public.image";
  if (mimeType_.rfind("video/", 0) == 0) return "public.movie";
  if (mimeType_.rfind("audio/", 0) == 0) return "public.audio";
  return "public.data";
}

bool ODCameraFile::isMedia() const {
  const std::string uti = uniformTypeIdentifier();
  return uti == "public.image" || uti == "public.movie" || uti == "public.data";
}

std::optional<std::vector<std::uint8_t>> ODCameraFile::thumbnail() const {
  std::lock_guard guard(lock_);
  return thumbnail_;
}

std::optional<ODCameraMetadata> ODCameraFile::metadata() const {
  std::lock_guard guard(lock_);
  return metadata_;
}

void ODCameraFile::setThumbnail(std::vector<std::uint8_t> data) {
  std::lock_guard guard(lock_);
  thumbnail_ = std::move(data);
}

void ODCameraFile::setMetadata(ODCameraMetadata metadata) {
  std::lock_guard guard(lock_);
  metadata_ = std::move(metadata);
}

std::string ODCameraFile::problem() const {
  std::lock_guard guard(lock_);
  return problem_;
}

void ODCameraFile::setProblem(std::string problem) {
  std::lock_guard guard(lock_);
  problem_ = std::move(problem);
}

// ---- The session --------------------------------------------------------------------------

struct ODCameraDevice::Session {
  GPContext* context = nullptr;
  Camera* camera = nullptr;
  bool eventsSupported = true;
  ~Session() {
    if (camera) {
      std::lock_guard loading(cameraDriverLoadLock());
      gp_camera_exit(camera, context);
      gp_camera_unref(camera);
    }
    if (context) gp_context_unref(context);
  }
};

namespace {

struct CameraListHolder {
  CameraList* list = nullptr;
  CameraListHolder() { gp_list_new(&list); }
  ~CameraListHolder() {
    if (list) gp_list_unref(list);
  }
};

// A camera file written straight into an open descriptor, in the pieces the driver
// delivers.
int cameraHandlerSize(void*, uint64_t* size) {
  *size = 0;
  return GP_OK;
}
int cameraHandlerRead(void*, unsigned char*, uint64_t* len) {
  *len = 0;
  return GP_ERROR_NOT_SUPPORTED;
}
// The descriptor written to and the first write error met (the reason a user reads).
struct CameraFdTarget {
  int fd = -1;
  int error = 0;
};
int cameraHandlerWrite(void* priv, unsigned char* data, uint64_t* len) {
  auto* target = static_cast<CameraFdTarget*>(priv);
  uint64_t done = 0;
  while (done < *len) {
    const ssize_t n = ::write(target->fd, data + done, std::size_t(*len - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (!target->error) target->error = errno;
      return GP_ERROR_IO_WRITE;
    }
    done += std::uint64_t(n);
  }
  return GP_OK;
}
CameraFileHandler gCameraFdHandler = {cameraHandlerSize, cameraHandlerRead, cameraHandlerWrite};

std::string cameraJoinFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

/// Watches a folder camera's file while the driver reads it: should a named pipe have
/// taken the file's place after it was looked at, the driver's open would wait for a
/// writer for good, and the camera's every later request behind it. The pipe is opened
/// for writing and closed again at once (every half second while it is there), which ends
/// that open with nothing read; a regular file is never touched.
class PipeOpenBound {
 public:
  explicit PipeOpenBound(const std::string& path) {
    if (path.empty()) return;
    thread_ = std::jthread([path](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      for (;;) {
        wake.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
        if (stop.stop_requested()) return;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
        if (const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
      }
    });
  }

 private:
  std::jthread thread_;
};

/// The side data (thumbnail, EXIF) of a file, bounded.
std::optional<std::vector<std::uint8_t>> cameraSideData(Camera* camera, GPContext* context, const ODCameraFile& file,
                                                        CameraFileType type) {
  CameraFile* data = nullptr;
  if (gp_file_new(&data) < GP_OK) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> out;
  if (gp_camera_file_get(camera, file.folder().c_str(), file.name().c_str(), type, data, context) >= GP_OK) {
    const char* bytes = nullptr;
    unsigned long size = 0;
    if (gp_file_get_data_and_size(data, &bytes, &size) >= GP_OK && bytes && size <= kCameraSideDataLimit)
      out.emplace(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + size);
  }
  gp_file_unref(data);
  return out;
}

}  // namespace

ODCameraDevice::ODCameraDevice(std::string model, std::string port)
    : model_(std::move(model)), port_(std::move(port)), worker_(std::make_unique<SerialWorkQueue>("od.camera")) {}

ODCameraDevice::Ptr ODCameraDevice::make(std::string model, std::string port) {
  return Ptr(new ODCameraDevice(std::move(model), std::move(port)));
}

ODCameraDevice::~ODCameraDevice() {
  closed_ = true;
  // The worker finishes what is queued (each step checks closed_) before the session goes.
  worker_.reset();
  session_.reset();
}

std::string ODCameraDevice::pathOnDisk(const ODCameraFile& file) const {
  constexpr std::string_view kDiskPort = "disk:";
  if (port_.compare(0, kDiskPort.size(), kDiskPort) != 0) return {};
  std::string base = port_.substr(kDiskPort.size());
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.empty() || base.front() != '/' || !isPlainFileName(file.name())) return {};
  // The folders are the ones the listing walked (plain names each).
  return (base == "/" ? std::string() : base) + cameraJoinFolder(file.folder(), file.name());
}

bool ODCameraDevice::mayRead(ODCameraFile& file) const {
  const std::string path = pathOnDisk(file);
  if (path.empty()) return true;
  std::string problem = inputFileProblem(path);
  // An empty file is read as what it is (nothing): only what cannot be read is refused.
  if (problem == "it is empty (0 bytes)") problem.clear();
  file.setProblem(problem);
  return problem.empty();
}

std::vector<ODCameraFilePtr> ODCameraDevice::files() const {
  std::lock_guard guard(lock_);
  return files_;
}

void ODCameraDevice::postOnMain(std::function<void(const Ptr&)> work) {
  std::weak_ptr<ODCameraDevice> weak = weak_from_this();
  performOnMainThread([weak, work = std::move(work)] {
    if (const Ptr self = weak.lock(); self && !self->closed_) work(self);
  });
}

bool ODCameraDevice::openOnWorker() {
  if (session_) return true;
  keepCameraDriversLoaded();
  auto session = std::make_unique<Session>();
  session->context = gp_context_new();
  std::lock_guard loading(cameraDriverLoadLock());
  if (gp_camera_new(&session->camera) < GP_OK) return false;
  CameraAbilitiesList* abilitiesList = nullptr;
  GPPortInfoList* ports = nullptr;
  bool ok = gp_abilities_list_new(&abilitiesList) >= GP_OK &&
            gp_abilities_list_load(abilitiesList, session->context) >= GP_OK;
  if (ok) {
    const int index = gp_abilities_list_lookup_model(abilitiesList, model_.c_str());
    CameraAbilities abilities;
    ok = index >= 0 && gp_abilities_list_get_abilities(abilitiesList, index, &abilities) >= GP_OK &&
         gp_camera_set_abilities(session->camera, abilities) >= GP_OK;
    if (ok) canDelete_ = (abilities.file_operations & GP_FILE_OPERATION_DELETE) != 0;
  }
  if (ok) {
    ok = gp_port_info_list_new(&ports) >= GP_OK && gp_port_info_list_load(ports) >= GP_OK;
    const int index = ok ? gp_port_info_list_lookup_path(ports, port_.c_str()) : -1;
    GPPortInfo info;
    ok = ok && index >= 0 && gp_port_info_list_get_info(ports, index, &info) >= GP_OK &&
         gp_camera_set_port_info(session->camera, info) >= GP_OK;
  }
  if (abilitiesList) gp_abilities_list_free(abilitiesList);
  if (ok) ok = gp_camera_init(session->camera, session->context) >= GP_OK;
  if (ports) gp_port_info_list_free(ports);
  if (!ok) return false;
  session_ = std::move(session);
  sessionOpen_ = true;
  return true;
}

std::vector<ODCameraFilePtr> ODCameraDevice::listOnWorker() {
  std::vector<ODCameraFilePtr> found;
  if (!session_) return found;
  Camera* camera = session_->camera;
  GPContext* context = session_->context;
  // Breadth by breadth, bounded in depth and folder count: a camera's tree is outside input.
  std::vector<std::pair<std::string, int>> pending = {{"/", 0}};
  std::size_t seen = 0;
  while (!pending.empty() && !closed_) {
    auto [folder, depth] = pending.back();
    pending.pop_back();
    if (++seen > kCameraFolderCountLimit) break;
    CameraListHolder names;
    if (names.list && gp_camera_folder_list_files(camera, folder.c_str(), names.list, context) >= GP_OK) {
      const int count = gp_list_count(names.list);
      for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (gp_list_get_name(names.list, i, &name) < GP_OK || !name) continue;
        CameraFileInfo info;
        std::memset(&info, 0, sizeof info);
        std::uint64_t size = 0;
        std::int64_t mtime = 0;
        std::string type = "application/octet-stream";
        if (gp_camera_file_get_info(camera, folder.c_str(), name, &info, context) >= GP_OK) {
          if (info.file.fields & GP_FILE_INFO_SIZE) size = info.file.size;
          if (info.file.fields & GP_FILE_INFO_MTIME) mtime = std::int64_t(info.file.mtime);
          if ((info.file.fields & GP_FILE_INFO_TYPE) && info.file.type[0])
            type.assign(info.file.type, strnlen(info.file.type, sizeof info.file.type));
        }
        auto file = std::make_shared<ODCameraFile>(folder, name, size, mtime, type);
        if (!file->isMedia()) continue;
        mayRead(*file);
        found.push_back(std::move(file));
      }
    }
    if (depth >= kCameraFolderDepthLimit) continue;
    CameraListHolder folders;
    if (folders.list && gp_camera_folder_list_folders(camera, folder.c_str(), folders.list, context) >= GP_OK) {
      const int count = gp_list_count(folders.list);
      // Pushed in reverse, so that folders are walked in the camera's order.
      for (int i = count - 1; i >= 0; --i) {
        const char* name = nullptr;
        if (gp_list_get_name(folders.list, i, &name) >= GP_OK && name && isPlainFileName(name))
          pending.emplace_back(cameraJoinFolder(folder, name), depth + 1);
      }
    }
  }
  return found;
}

void ODCameraDevice::requestOpenSession() {
  worker_->async([this] {
    if (closed_ || !openOnWorker()) return;
    std::vector<ODCameraFilePtr> listed = listOnWorker();
    {
      std::lock_guard guard(lock_);
      files_ = listed;
    }
    postOnMain([listed](const Ptr& self) {
      ODNotificationCenter::defaultCenter().postNotificationName(
          kODDeviceDidAddItemsNotificaton, cameraNotificationSender(),
          {{kODDeviceKey, self}, {kODDeviceItemsKey, listed}});
    });
  });
}

void ODCameraDevice::requestThumbnail(const ODCameraFilePtr& file) {
  worker_->async([this, file] {
    if (closed_ || !openOnWorker()) return;
    std::optional<std::vector<std::uint8_t>> data;
    const bool readable = mayRead(*file);
    const PipeOpenBound bound(readable ? pathOnDisk(*file) : std::string());
    if (readable) data = cameraSideData(session_->camera, session_->context, *file, GP_FILE_TYPE_PREVIEW);
    // A driver without previews (a card reader) gives the picture itself, when it is
    // small enough to hold; the browser scales it down.
    if (readable && !data && file->size() <= kCameraSideDataLimit)
      data = cameraSideData(session_->camera, session_->context, *file, GP_FILE_TYPE_NORMAL);
    file->setThumbnail(data.value_or(std::vector<std::uint8_t>()));
    postOnMain([file](const Ptr& self) {
      ODNotificationCenter::defaultCenter().postNotificationName(kODDeviceDidReceiveThumbnailForItemNotificaton,
                                                                 cameraNotificationSender(),
                                                                 {{kODDeviceKey, self}, {kODDeviceItemKey, file}});
    });
  });
}

void ODCameraDevice::requestMetadata(const ODCameraFilePtr& file) {
  worker_->async([this, file] {
    if (closed_ || !openOnWorker()) return;
    const bool readable = mayRead(*file);
    const PipeOpenBound bound(readable ? pathOnDisk(*file) : std::string());
    const std::optional<std::vector<std::uint8_t>> data =
        readable ? cameraSideData(session_->camera, session_->context, *file, GP_FILE_TYPE_EXIF) : std::nullopt;
    file->setMetadata(data ? cameraMetadataFromEXIF(data->data(), data->size()) : ODCameraMetadata());
    postOnMain([file](const Ptr& self) {
      ODNotificationCenter::defaultCenter().postNotificationName(kODDeviceDidReceiveMetadataForItemNotificaton,
                                                                 cameraNotificationSender(),
                                                                 {{kODDeviceKey, self}, {kODDeviceItemKey, file}});
    });
  });
}

void ODCameraDevice::requestDownload(const ODCameraFilePtr& file, const std::string& folder, const std::string& name,
                                     bool deleteAfter, ODCameraDownloadCompletion completion) {
  worker_->async([this, file, folder, name, deleteAfter, completion = std::move(completion)] {
    std::optional<std::string> saved;
    std::string failure;
    bool deleted = false;
    if (closed_ || !openOnWorker()) {
      failure = "the camera is no longer connected";
    } else if (!isPlainFileName(name) || folder.empty()) {
      failure = "its name cannot be used in a folder";
    } else if (!mayRead(*file)) {
      failure = file->problem();
    } else {
      const std::string target = folder + "/" + name;
      // The picture arrives in a temporary beside the target and replaces it only when
      // complete, so that a failed or cut transfer never leaves a partial file there.
      std::string temporary = folder + "/.od_camera_XXXXXX";
      const int fd = ::mkstemp(temporary.data());
      if (fd < 0) {
        failure = std::strerror(errno);
      } else {
        CameraFdTarget written{fd, 0};
        const PipeOpenBound bound(pathOnDisk(*file));
        CameraFile* data = nullptr;
        bool ok = gp_file_new_from_handler(&data, &gCameraFdHandler, &written) >= GP_OK;
        const int got = ok ? gp_camera_file_get(session_->camera, file->folder().c_str(), file->name().c_str(),
                                                GP_FILE_TYPE_NORMAL, data, session_->context)
                           : GP_ERROR_NO_MEMORY;
        if (data) gp_file_unref(data);
        // A write that failed is the reason even when the driver reports success (some
        // drivers do not pass the handler's error on).
        if (written.error)
          failure = std::strerror(written.error);
        else if (got < GP_OK)
          failure = std::string("the camera did not deliver it (") + gp_result_as_string(got) + ")";
        ok = got >= GP_OK && !written.error;
        struct stat st {};
        // A file that replaces another is flushed first (file and folder), so that a
        // crash never leaves the old one gone and the new one empty; a new name needs no
        // flush to keep anything safe.
        struct stat existing {};
        const bool replaces = ::lstat(target.c_str(), &existing) == 0;
        if (ok && ((replaces && ::fsync(fd) != 0) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
          failure = std::strerror(errno ? errno : EIO);
          ok = false;
        }
        if (ok && file->size() != 0 && std::uint64_t(st.st_size) != file->size()) {
          failure = "it arrived incomplete (" + std::to_string(st.st_size) + " of " + std::to_string(file->size()) +
                    " bytes)";
          ok = false;
        }
        // The mode every new file of the user gets.
        if (ok) ::fchmod(fd, 0666 & ~currentUmask());
        if (::close(fd) != 0 && ok) {
          failure = std::strerror(errno);
          ok = false;
        }
        if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
          saved = target;
          if (const int dir = replaces ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY) : -1; dir >= 0) {
            ::fsync(dir);
            ::close(dir);
          }
        } else {
          if (ok) failure = std::strerror(errno);
          ::unlink(temporary.c_str());
        }
      }
      // Only a picture known to have arrived whole leaves the card.
      if (saved && deleteAfter && canDelete_ && file->size() != 0)
        deleted = gp_camera_file_delete(session_->camera, file->folder().c_str(), file->name().c_str(),
                                        session_->context) >= GP_OK;
    }
    // The completion always runs, also when the camera went away meanwhile: the
    // operation waiting for it must go on.
    performOnMainThread([completion, saved, failure] {
      if (completion) completion(saved, failure);
    });
    if (deleted) {
      postOnMain([file](const Ptr& self) {
        {
          std::lock_guard guard(self->lock_);
          std::erase(self->files_, file);
        }
        ODNotificationCenter::defaultCenter().postNotificationName(kODDeviceDidRemoveItemNotificaton,
                                                                   cameraNotificationSender(),
                                                                   {{kODDeviceKey, self}, {kODDeviceItemKey, file}});
      });
    }
  });
}

void ODCameraDevice::requestDeleteFile(const ODCameraFilePtr& file) {
  worker_->async([this, file] {
    if (closed_ || !openOnWorker() || !canDelete_) return;
    if (gp_camera_file_delete(session_->camera, file->folder().c_str(), file->name().c_str(), session_->context) <
        GP_OK)
      return;
    {
      std::lock_guard guard(lock_);
      std::erase(files_, file);
    }
    postOnMain([file](const Ptr& self) {
      ODNotificationCenter::defaultCenter().postNotificationName(kODDeviceDidRemoveItemNotificaton,
                                                                 cameraNotificationSender(),
                                                                 {{kODDeviceKey, self}, {kODDeviceItemKey, file}});
    });
  });
}

void ODCameraDevice::requestEventCheck() {
  if (eventCheckQueued_.exchange(true)) return;
  worker_->async([this] {
    eventCheckQueued_ = false;
    if (closed_ || !openOnWorker()) return;
    std::vector<ODCameraFilePtr> added, removed;
    bool relist = !session_->eventsSupported;
    if (session_->eventsSupported) {
      // Drains what the camera has queued without waiting for more.
      for (int guard = 0; guard < 64; ++guard) {
        CameraEventType type = GP_EVENT_UNKNOWN;
        void* data = nullptr;
        const int result = gp_camera_wait_for_event(session_->camera, 10, &type, &data, session_->context);
        if (result == GP_ERROR_NOT_SUPPORTED) {
          session_->eventsSupported = false;
          relist = true;
          break;
        }
        if (result < GP_OK) break;
        if (type == GP_EVENT_FILE_ADDED || type == GP_EVENT_FOLDER_ADDED) relist = true;
        std::free(data);
        if (type == GP_EVENT_TIMEOUT) break;
      }
    }
    if (!relist) return;
    // A listing compared with the one held: new files are announced as added, gone
    // ones as removed.
    gp_filesystem_reset(session_->camera->fs);
    const std::vector<ODCameraFilePtr> now = listOnWorker();
    std::vector<ODCameraFilePtr> kept;
    {
      std::lock_guard guard(lock_);
      std::map<std::pair<std::string, std::string>, ODCameraFilePtr> old;
      for (const auto& file : files_) old.emplace(std::make_pair(file->folder(), file->name()), file);
      for (const auto& file : now) {
        const auto it = old.find({file->folder(), file->name()});
        if (it != old.end()) {
          kept.push_back(it->second);
          old.erase(it);
        } else {
          kept.push_back(file);
          added.push_back(file);
        }
      }
      for (const auto& [key, file] : old) removed.push_back(file);
      files_ = kept;
    }
    if (added.empty() && removed.empty()) return;
    postOnMain([added, removed](const Ptr& self) {
      auto& center = ODNotificationCenter::defaultCenter();
      if (!removed.empty())
        center.postNotificationName(kODDeviceDidRemoveItemsNotificaton, cameraNotificationSender(),
                                    {{kODDeviceKey, self}, {kODDeviceItemsKey, removed}});
      for (const auto& file : added)
        center.postNotificationName(kODDeviceDidAddItemNotificaton, cameraNotificationSender(),
                                    {{kODDeviceKey, self}, {kODDeviceItemKey, file}});
    });
  });
}

void ODCameraDevice::drain() {
  if (worker_) worker_->drain();
}

void ODCameraDevice::close() {
  closed_ = true;
  sessionOpen_ = false;
  if (worker_) worker_->async([this] { session_.reset(); });
}

}  // namespace od
