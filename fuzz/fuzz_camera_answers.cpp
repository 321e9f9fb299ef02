// What a camera answers through libgphoto2, as the camera device reads it: the folder
// tree's file and folder lists, each file's info (fields, size, date and MIME type, the
// type's 64 bytes not always ended), the side data (the preview, the EXIF the browser's
// metadata comes from), a download's bytes and the camera's events with the listing
// compared after them. The device's libgphoto2 calls that reach the camera are answered
// by this target's own gp_* functions, linked ahead of the library, from the input, call
// by call in the order the device makes them:
//   a list: a status byte (0: good, else an error), a count byte (0 to 63), the names;
//   an info: a status byte, the fields byte, size and date (eight bytes each), the type's
//   text (its first 64 bytes fill the type, ended only when the text is shorter);
//   a file: a status byte, a length (three bytes) and that many bytes;
//   an event: a status byte, the type byte and, for an added file, its folder and name.
// A text is a length byte and that many bytes. When the input ends every call fails.
// The lists, the files and the CameraList and CameraFile objects are libgphoto2's own.
// Every outcome is fine except a crash, a leak, a read outside the answers, an
// allocation the answers cannot justify or a loop that does not end.
#include <gphoto2/gphoto2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Acquisition/Cameras/ODCameraDevice.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct CameraInput {
  const std::uint8_t* at = nullptr;
  const std::uint8_t* end = nullptr;
  bool empty() const { return at >= end; }
  std::uint8_t byte() { return at < end ? *at++ : 0; }
  std::uint64_t number(int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(byte()) << (8 * i);
    return v;
  }
  std::string text() {
    const std::size_t n = std::min<std::size_t>(byte(), std::size_t(end - at));
    std::string s(reinterpret_cast<const char*>(at), n);
    at += n;
    return s;
  }
  // The status of a call: good, or one of libgphoto2's errors.
  int status() {
    if (empty()) return GP_ERROR;
    const std::uint8_t b = byte();
    return b % 4 == 0 ? GP_OK : -int(1 + b % 12);
  }
};

CameraInput gInput;
std::mutex gInputLock;  // the device's worker answers; the target waits for it

int answerList(CameraList* list) {
  std::lock_guard guard(gInputLock);
  const int status = gInput.status();
  if (status < GP_OK) return status;
  const int count = gInput.byte() % 64;
  for (int i = 0; i < count; ++i) gp_list_append(list, gInput.text().c_str(), nullptr);
  return GP_OK;
}

}  // namespace

// The camera: libgphoto2's calls that reach it, answered from the input. The session's
// set-up answers yes without a driver or a port.
extern "C" {

int gp_camera_new(Camera** camera) {
  *camera = static_cast<Camera*>(std::calloc(1, sizeof(Camera)));
  return *camera ? GP_OK : GP_ERROR_NO_MEMORY;
}
int gp_camera_unref(Camera* camera) {
  std::free(camera);
  return GP_OK;
}
int gp_camera_exit(Camera*, GPContext*) { return GP_OK; }
int gp_camera_init(Camera*, GPContext*) { return GP_OK; }
int gp_camera_set_abilities(Camera*, CameraAbilities) { return GP_OK; }
int gp_camera_set_port_info(Camera*, GPPortInfo) { return GP_OK; }
int gp_abilities_list_new(CameraAbilitiesList** list) {
  static int one;
  *list = reinterpret_cast<CameraAbilitiesList*>(&one);
  return GP_OK;
}
int gp_abilities_list_free(CameraAbilitiesList*) { return GP_OK; }
int gp_abilities_list_load(CameraAbilitiesList*, GPContext*) { return GP_OK; }
int gp_abilities_list_lookup_model(CameraAbilitiesList*, const char*) { return 0; }
int gp_abilities_list_get_abilities(CameraAbilitiesList*, int, CameraAbilities* abilities) {
  std::memset(abilities, 0, sizeof *abilities);
  abilities->file_operations =
      CameraFileOperation(GP_FILE_OPERATION_DELETE | GP_FILE_OPERATION_PREVIEW | GP_FILE_OPERATION_EXIF);
  return GP_OK;
}
int gp_port_info_list_new(GPPortInfoList** list) {
  static int one;
  *list = reinterpret_cast<GPPortInfoList*>(&one);
  return GP_OK;
}
int gp_port_info_list_free(GPPortInfoList*) { return GP_OK; }
int gp_port_info_list_load(GPPortInfoList*) { return GP_OK; }
int gp_port_info_list_lookup_path(GPPortInfoList*, const char*) { return 0; }
int gp_port_info_list_get_info(GPPortInfoList*, int, GPPortInfo* info) {
  *info = nullptr;
  return GP_OK;
}
int gp_filesystem_reset(CameraFilesystem*) { return GP_OK; }

int gp_camera_folder_list_files(Camera*, const char*, CameraList* list, GPContext*) { return answerList(list); }
int gp_camera_folder_list_folders(Camera*, const char*, CameraList* list, GPContext*) { return answerList(list); }

int gp_camera_file_get_info(Camera*, const char*, const char*, CameraFileInfo* info, GPContext*) {
  std::lock_guard guard(gInputLock);
  const int status = gInput.status();
  if (status < GP_OK) return status;
  info->file.fields = CameraFileInfoFields(gInput.byte());
  info->file.size = gInput.number(8);
  info->file.mtime = time_t(gInput.number(8));
  const std::string type = gInput.text();
  std::memset(info->file.type, 0, sizeof info->file.type);
  std::memcpy(info->file.type, type.data(), std::min(type.size(), sizeof info->file.type));
  return GP_OK;
}

int gp_camera_file_get(Camera*, const char*, const char*, CameraFileType, CameraFile* file, GPContext*) {
  std::string bytes;
  {
    std::lock_guard guard(gInputLock);
    const int status = gInput.status();
    if (status < GP_OK) return status;
    const std::size_t n = std::min<std::size_t>(gInput.number(3), std::size_t(gInput.end - gInput.at));
    bytes.assign(reinterpret_cast<const char*>(gInput.at), n);
    gInput.at += n;
  }
  return gp_file_append(file, bytes.data(), bytes.size());
}

int gp_camera_file_delete(Camera*, const char*, const char*, GPContext*) {
  std::lock_guard guard(gInputLock);
  return gInput.status();
}

int gp_camera_wait_for_event(Camera*, int, CameraEventType* type, void** data, GPContext*) {
  std::lock_guard guard(gInputLock);
  *data = nullptr;
  const int status = gInput.status();
  if (status < GP_OK) return status;
  *type = CameraEventType(gInput.byte() % 6);
  if (*type == GP_EVENT_FILE_ADDED || *type == GP_EVENT_FOLDER_ADDED) {
    auto* path = static_cast<CameraFilePath*>(std::calloc(1, sizeof(CameraFilePath)));
    const std::string folder = gInput.text(), name = gInput.text();
    std::memcpy(path->folder, folder.data(), std::min(folder.size(), sizeof path->folder - 1));
    std::memcpy(path->name, name.data(), std::min(name.size(), sizeof path->name - 1));
    *data = path;
  }
  return GP_OK;
}

}  // extern "C"

namespace {
std::string gDownloads;  // the folder downloads go into, emptied after each input
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  od::fuzz::startCoreOnce();
  char folder[] = "/tmp/fuzz_camera_XXXXXX";
  if (::mkdtemp(folder)) gDownloads = folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard guard(gInputLock);
    gInput = {data, data + size};
  }
  {
    const od::ODCameraDevice::Ptr camera = od::ODCameraDevice::make("Fuzz Camera", "disk:/fuzz");
    camera->requestOpenSession();
    camera->drain();
    od::drainMainQueue();
    const std::vector<od::ODCameraFilePtr> files = camera->files();
    int downloads = 0;
    for (std::size_t i = 0; i < files.size() && i < 4; ++i) {
      const od::ODCameraFilePtr& file = files[i];
      (void)file->uniformTypeIdentifier();
      camera->requestThumbnail(file);
      camera->requestMetadata(file);
      if (!gDownloads.empty())
        camera->requestDownload(file, gDownloads, "picture" + std::to_string(i) + ".jpg", i % 2 == 1,
                                [&downloads](const std::optional<std::string>&, const std::string&) { ++downloads; });
    }
    camera->requestEventCheck();
    camera->drain();
    od::drainMainQueue();
    for (const od::ODCameraFilePtr& file : camera->files()) {
      (void)file->thumbnail();
      (void)file->metadata();
    }
    camera->close();
    camera->drain();
  }
  od::drainMainQueue();
  std::error_code error;
  if (!gDownloads.empty())
    for (const auto& entry : std::filesystem::directory_iterator(gDownloads, error))
      std::filesystem::remove(entry.path(), error);
  return 0;
}
