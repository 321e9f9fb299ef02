/*
 * Serves a Photo CD pack from memory: opening reads the whole file into a heap-allocated handle,
 * and the later calls work on those bytes without touching the file again. Choosing a resolution
 * only records it; the first block asked for at that resolution runs the decoder, and later blocks
 * are copied from the kept picture. The caller owns the handle until PCDclose.
 */
#include "Tools/PhotoCD/PCDToolkit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "Tools/PhotoCD/PhotoCDDecoder.h"

namespace od::photocd {

struct PCDPack {
  std::vector<std::uint8_t> bytes;
  int resolution = kBase;
  // The decoded picture of the chosen resolution, made at the first block.
  std::vector<std::uint8_t> rgb;
  // -1 equals no resolution, so the first block always decodes.
  int decodedResolution = -1;
  ImageSize decodedSize;
};

namespace {

constexpr int kPCDFileNotFound = -43, kPCDIOError = -36, kPCDEndOfFile = -39, kPCDParameterError = -50,
              kPCDOutOfMemory = -108, kPCDPermission = -54;

}  // namespace

int PCDopen(const char* path, PCDHandle* handle) {
  if (!handle) return kPCDParameterError;
  *handle = nullptr;
  const int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  // A null path never reaches open, so errno is stale then; the !path test settles that case
  // before the other codes are looked at.
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR || !path ? kPCDFileNotFound
           : errno == EACCES                            ? kPCDPermission
                                                        : kPCDIOError;
  struct stat st {};
  // Folders, devices and pipes answer as not found too, since only a regular file has a size to
  // rely on below.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kPCDFileNotFound;
  }
  // Checked before the buffer is allocated; a file of exactly the limit still passes.
  if (st.st_size > kLargestPackBytes) {
    close(fd);
    return kPCDParameterError;
  }
  auto* pack = new (std::nothrow) PCDPack;
  if (!pack) {
    close(fd);
    return kPCDOutOfMemory;
  }
  try {
    pack->bytes.resize(std::size_t(st.st_size));
  } catch (const std::bad_alloc&) {
    close(fd);
    delete pack;
    return kPCDOutOfMemory;
  }
  std::size_t done = 0;
  // One read may return fewer bytes than asked, and a signal may interrupt it, so the loop goes on
  // until the buffer is full or the file ends.
  while (done < pack->bytes.size()) {
    const ssize_t n = read(fd, pack->bytes.data() + done, pack->bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      delete pack;
      return kPCDIOError;
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  close(fd);
  // A file that shrank after fstat leaves fewer bytes than planned; the unread tail of zeros is
  // cut off.
  pack->bytes.resize(done);
  *handle = pack;
  return 0;
}

int PCDgetCount(PCDHandle pack, std::uint32_t* mask, std::int16_t* count) {
  if (mask) *mask = 0;
  if (count) *count = 0;
  if (!pack) return kPCDParameterError;
  const std::uint32_t found = availableResolutions(pack->bytes.data(), pack->bytes.size());
  // No resolutions can mean a foreign file or a truncated pack; the seven signature bytes at 0x800
  // tell them apart, hence the minimum of 0x807 bytes.
  if (!found) {
    // The information sector's signature without the base images behind it: cut short.
    const bool signature =
        pack->bytes.size() >= 0x807 && std::memcmp(pack->bytes.data() + 0x800, "PCD_IPI", 7) == 0;
    return signature ? kPCDEndOfFile : kPCDParameterError;
  }
  if (mask) *mask = found;
  if (count) *count = std::int16_t(__builtin_popcount(found));
  return 0;
}

int PCDsetResolution(PCDHandle pack, int resolution) {
  if (!pack || resolution < 0 || resolution > kHighestResolution ||
      !(availableResolutions(pack->bytes.data(), pack->bytes.size()) & (1u << resolution)))
    return kPCDParameterError;
  pack->resolution = resolution;
  return 0;
}

int PCDgetSize(PCDHandle pack, PCDRect* rect) {
  if (!pack || !rect) return kPCDParameterError;
  const ImageSize size = resolutionSize(pack->resolution);
  *rect = PCDRect{0, 0, size.height, size.width};
  return 0;
}

int myPCDsetFormat(PCDHandle pack, int format) { return pack && format == kPCDFormatRGB8 ? 0 : kPCDParameterError; }

int PCDsetPlaneColumn(PCDHandle pack, int planeStep, int columnStep) {
  return pack && planeStep == 1 && columnStep == 3 ? 0 : kPCDParameterError;
}

int PCDgetBlock(PCDHandle pack, const PCDRect* rect, std::uint8_t* buffer, long rowBytes, std::string* error) {
  if (!pack || !rect || !buffer) return kPCDParameterError;
  if (pack->decodedResolution != pack->resolution) {
    // The decoder clears and refills rgb, so the old picture stops counting as decoded before the
    // call; after a failure the next block tries again.
    pack->decodedResolution = -1;
    std::string why;
    try {
      if (!decodePhotoCD(pack->bytes.data(), pack->bytes.size(), pack->resolution, pack->rgb, &pack->decodedSize,
                         &why)) {
        if (error) *error = why;
        return kPCDEndOfFile;
      }
    } catch (const std::bad_alloc&) {
      return kPCDOutOfMemory;
    }
    pack->decodedResolution = pack->resolution;
  }
  const ImageSize& size = pack->decodedSize;
  // Right and bottom are exclusive, so at 768 x 512 the full picture is 0, 0, 512, 768 and needs
  // rowBytes of at least 2304. Empty rectangles are refused.
  if (rect->left < 0 || rect->top < 0 || rect->right > size.width || rect->bottom > size.height ||
      rect->left >= rect->right || rect->top >= rect->bottom || rowBytes < long(rect->right - rect->left) * 3)
    return kPCDParameterError;
  const std::size_t span = std::size_t(rect->right - rect->left) * 3;
  // Source rows are packed at the picture's width while the buffer's lie rowBytes apart: at width
  // 768, top 2 and left 10 start at byte (2 * 768 + 10) * 3 = 4638.
  for (int y = rect->top; y < rect->bottom; ++y)
    std::memcpy(buffer + std::size_t(y - rect->top) * std::size_t(rowBytes),
                pack->rgb.data() + (std::size_t(y) * std::size_t(size.width) + std::size_t(rect->left)) * 3, span);
  return 0;
}

// Frees the file's bytes and the decoded picture together; a null handle does nothing.
void PCDclose(PCDHandle pack) { delete pack; }

}  // namespace od::photocd
