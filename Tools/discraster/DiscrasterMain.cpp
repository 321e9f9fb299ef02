// discraster: decodes a Photo CD image pack at the highest resolution it holds and
// writes the pixels as a raw file: 32-bit little-endian width and height, then the rows
// top to bottom, three bytes (red, green, blue) a pixel. The output is written under a
// temporary name beside the destination and renamed into place, so that no failure
// leaves a partial file; every failure prints "discraster failed with error %d" with a
// Mac OS error code and ends with status 1.
#include "Tools/PhotoCD/PCDToolkit.h"
#include "Tools/PhotoCD/PhotoCDDecoder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kIOError = -36;
constexpr int kParameterError = -50;
constexpr int kOutOfMemory = -108;
constexpr int kPermission = -54;

int fail(int code, const std::string& detail = {}) {
  std::printf("discraster failed with error %d", code);
  if (!detail.empty()) std::fprintf(stderr, "discraster: %s\n", detail.c_str());
  std::fflush(stdout);
  return 1;
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

void putLittle32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("discraster source path dest path");
    std::fflush(stdout);
    return 1;
  }
  const std::string source = argv[1], destination = argv[2];
  if (source.size() >= 1024) return fail(kParameterError, "the source path is too long");
  using namespace od::photocd;
  PCDHandle pack = nullptr;
  if (const int status = PCDopen(source.c_str(), &pack)) return fail(status);
  struct Closer {
    PCDHandle pack;
    ~Closer() { PCDclose(pack); }
  } closer{pack};
  std::uint32_t mask = 0;
  std::int16_t count = 0;
  if (const int status = PCDgetCount(pack, &mask, &count))
    return fail(status, status == -39 ? "the pack ends before its base image" : "not a Photo CD image pack");
  // The highest resolution the pack holds.
  int resolution = 0;
  for (int bit = 8; bit >= 1; --bit)
    if (mask & (1u << bit)) {
      resolution = bit;
      break;
    }
  PCDRect rect;
  std::string error;
  std::vector<std::uint8_t> rgb;
  if (const int status = PCDsetResolution(pack, resolution)) return fail(status, "the pack does not hold it");
  PCDgetSize(pack, &rect);
  myPCDsetFormat(pack, kPCDFormatRGB8);
  PCDsetPlaneColumn(pack, 1, 3);
  const long rowBytes = long(rect.right - rect.left) * 3;
  try {
    rgb.resize(std::size_t(rowBytes) * std::size_t(rect.bottom - rect.top));
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory);
  }
  if (const int status = PCDgetBlock(pack, &rect, rgb.data(), rowBytes, &error)) return fail(status, error);
  const od::photocd::ImageSize size{rect.right - rect.left, rect.bottom - rect.top};

  std::string temporary = destination + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return fail(errno == EACCES ? kPermission : kIOError, "the destination cannot be created");
  std::uint8_t header[8];
  putLittle32(header, std::uint32_t(size.width));
  putLittle32(header + 4, std::uint32_t(size.height));
  const bool written = writeAll(fd, header, sizeof header) && writeAll(fd, rgb.data(), rgb.size());
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), destination.c_str()) != 0) {
    unlink(temporary.c_str());
    return fail(kIOError, "the output cannot be written");
  }
  return 0;
}
