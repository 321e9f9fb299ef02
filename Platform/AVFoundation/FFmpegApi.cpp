#include "Platform/AVFoundation/FFmpegApi.h"

#include <dlfcn.h>

#include <string>

namespace od::ffmpeg {
namespace {

// The libraries of the major versions the layer was built against.
std::string soname(const char* library, int major) { return std::string("lib") + library + ".so." + std::to_string(major); }

Api load() {
  Api table;
  void* handles[] = {
      dlopen(soname("avutil", LIBAVUTIL_VERSION_MAJOR).c_str(), RTLD_NOW | RTLD_LOCAL),
      dlopen(soname("avcodec", LIBAVCODEC_VERSION_MAJOR).c_str(), RTLD_NOW | RTLD_LOCAL),
      dlopen(soname("avformat", LIBAVFORMAT_VERSION_MAJOR).c_str(), RTLD_NOW | RTLD_LOCAL),
      dlopen(soname("swscale", LIBSWSCALE_VERSION_MAJOR).c_str(), RTLD_NOW | RTLD_LOCAL),
  };
  for (void* handle : handles)
    if (!handle) return table;
  const auto find = [&handles](const char* name) -> void* {
    for (void* handle : handles)
      if (void* symbol = dlsym(handle, name)) return symbol;
    return nullptr;
  };
  bool complete = true;
#define OD_FFMPEG_RESOLVE(name)                                         \
  table.name = reinterpret_cast<decltype(&::name)>(find(#name));        \
  complete = complete && table.name != nullptr;
  OD_FFMPEG_FUNCTIONS(OD_FFMPEG_RESOLVE)
#undef OD_FFMPEG_RESOLVE
  // The libraries stay mapped for the process: frames and contexts outlive any caller.
  table.loaded = complete;
  return table;
}

}  // namespace

const Api& api() {
  static const Api table = load();
  return table;
}

}  // namespace od::ffmpeg
