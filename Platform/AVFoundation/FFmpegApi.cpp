/*
 * Loads FFmpeg at run time and lets it read files through descriptors opened here. The first api()
 * call maps four libraries and fills a table of function pointers, which openUserInput checks
 * before it does anything else. openUserInput then wraps the descriptor in a custom AVIOContext
 * served by the read and seek callbacks. closeInput undoes this in order: the format context
 * first, then the descriptor, the buffer and the I/O context.
 */
#include "Platform/AVFoundation/FFmpegApi.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "Platform/CarbonCore/PathKinds.h"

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
  // One missing library ends the load with loaded still false and all function pointers null.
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

constexpr int kInputBuffer = 64 * 1024;

// The descriptor number itself travels in the opaque pointer, so there is nothing to allocate or
// free for it.
int descriptorOf(void* opaque) { return int(reinterpret_cast<std::intptr_t>(opaque)); }

int readInput(void* opaque, std::uint8_t* buffer, int size) {
  ssize_t n;
  // A read interrupted by a signal is repeated, not reported as an error. End of file must be
  // returned as AVERROR_EOF, since FFmpeg does not take 0 as the end.
  do n = ::read(descriptorOf(opaque), buffer, std::size_t(size));
  while (n < 0 && errno == EINTR);
  if (n < 0) return AVERROR(errno);
  return n == 0 ? AVERROR_EOF : int(n);
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
  const int fd = descriptorOf(opaque);
  // AVSEEK_SIZE asks for the file's length and must not move the position. AVSEEK_FORCE is masked
  // off below because lseek does not know that bit.
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

void freeInputIO(AVIOContext* io) {
  if (!io) return;
  ::close(descriptorOf(io->opaque));
  // Freed through io->buffer because FFmpeg may have replaced the buffer first handed to it.
  api().av_freep(&io->buffer);
  api().avio_context_free(&io);
}

}  // namespace

const Api& api() {
  // A failed load is kept as well: later calls see loaded as false and do not try again.
  static const Api table = load();
  return table;
}

int openUserInput(AVFormatContext** context, const std::string& path) {
  *context = nullptr;
  const Api& f = api();
  if (!f.loaded) return AVERROR(ENOSYS);
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return AVERROR(errno ? errno : ENXIO);
  auto* buffer = static_cast<unsigned char*>(f.av_malloc(kInputBuffer));
  AVIOContext* io = buffer ? f.avio_alloc_context(buffer, kInputBuffer, 0, reinterpret_cast<void*>(std::intptr_t(fd)),
                                                  readInput, nullptr, seekInput)
                           : nullptr;
  AVFormatContext* made = io ? f.avformat_alloc_context() : nullptr;
  if (!made) {
    // Once io exists, freeInputIO releases descriptor and buffer with it; before that, each has to
    // be released by itself.
    if (io) freeInputIO(io);
    else {
      f.av_freep(&buffer);
      ::close(fd);
    }
    return AVERROR(ENOMEM);
  }
  made->pb = io;
  made->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the context is freed by FFmpeg, the custom reader is not.
  const int opened = f.avformat_open_input(&made, path.c_str(), nullptr, nullptr);
  if (opened < 0) {
    freeInputIO(io);
    return opened;
  }
  *context = made;
  return 0;
}

void closeInput(AVFormatContext* context) {
  if (!context) return;
  // Read before the close, which frees the context and nulls the pointer; the custom reader is
  // left for freeInputIO.
  AVIOContext* io = (context->flags & AVFMT_FLAG_CUSTOM_IO) ? context->pb : nullptr;
  api().avformat_close_input(&context);
  freeInputIO(io);
}

}  // namespace od::ffmpeg
