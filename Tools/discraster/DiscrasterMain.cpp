// discraster: decodes a Photo CD image pack at the highest resolution it holds and
// writes the pixels as a raw file: 32-bit little-endian width and height, then the rows
// top to bottom, three bytes (red, green, blue) a pixel. The output is written under a
// temporary name beside the destination and renamed into place, so that no failure
// leaves a partial file; every failure prints "discraster failed with error %d" with a
// Mac OS error code and ends with status 1.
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

constexpr int kFileNotFound = -43;
constexpr int kIOError = -36;
constexpr int kEndOfFile = -39;
constexpr int kParameterError = -50;
constexpr int kOutOfMemory = -108;
constexpr int kPermission = -54;
// The largest pack: 16Base residuals of a full-frame scan stay far below this.
constexpr off_t kLargestPack = off_t(64) << 20;

int fail(int code, const std::string& detail = {}) {
  std::printf("discraster failed with error %d", code);
  if (!detail.empty()) std::fprintf(stderr, "discraster: %s\n", detail.c_str());
  std::fflush(stdout);
  return 1;
}

int readWhole(const char* path, std::vector<std::uint8_t>& bytes) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : errno == EACCES ? kPermission : kIOError;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kFileNotFound;
  }
  if (st.st_size > kLargestPack) {
    close(fd);
    return kParameterError;
  }
  bytes.resize(std::size_t(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  close(fd);
  bytes.resize(done);
  return 0;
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
  std::vector<std::uint8_t> pack;
  if (const int status = readWhole(source.c_str(), pack)) return fail(status);

  const std::uint32_t mask = od::photocd::availableResolutions(pack.data(), pack.size());
  if (!mask) {
    // The information sector's signature without the base images behind it: cut short.
    if (pack.size() >= 0x807 && std::memcmp(pack.data() + 0x800, "PCD_IPI", 7) == 0)
      return fail(kEndOfFile, "the pack ends before its base image");
    return fail(kParameterError, "not a Photo CD image pack");
  }
  int resolution = 0;
  for (int bit = 8; bit >= 1; --bit)
    if (mask & (1u << bit)) {
      resolution = bit;
      break;
    }
  std::vector<std::uint8_t> rgb;
  od::photocd::ImageSize size;
  std::string error;
  try {
    if (!od::photocd::decodePhotoCD(pack.data(), pack.size(), resolution, rgb, &size, &error))
      return fail(kEndOfFile, error);
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory);
  }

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
