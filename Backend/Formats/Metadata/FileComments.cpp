/*
 * Reads and writes a file's comment as an extended attribute, and draws an icon family into a new
 * bitmap context. Both comment functions hold the metadata lock while they touch the attribute.
 * The drawing depends on a decoder that must be installed beforehand; without one it returns null.
 * The decoder has its own mutex, separate from the metadata lock.
 */
#include "Backend/Formats/Metadata/FileComments.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "Backend/Formats/Metadata/ComparisonSignatures.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

std::mutex gDecoderMutex;
IconFamilyImageDecoder gDecoder;

}  // namespace

void readSpotlightFinderComment(const char* path, char* buffer, UInt32* length, UInt32 bufferSize) {
  if (length) *length = 0;
  if (!path || !buffer || !length || bufferSize == 0) return;
  ODGlobalLockScope lock(ODGlobalLock::metadataLock());
  const ssize_t stored = getxattr(path, "user.xdg.comment", nullptr, 0);
  // The first call only asks for the size. A comment above 1 MiB is treated as if there were none.
  if (stored <= 0 || stored > (1 << 20)) return;
  std::vector<char> value(static_cast<std::size_t>(stored));
  // The attribute can change between the two calls, so the length returned here counts, not the
  // earlier size.
  const ssize_t got = getxattr(path, "user.xdg.comment", value.data(), value.size());
  if (got <= 0) return;
  std::size_t n = std::size_t(got);
  // An attribute stored with its terminator counts without it.
  while (n > 0 && value[n - 1] == '\0') --n;
  if (n == 0) return;
  // One byte is reserved for the terminator. With a 5-byte buffer, "abcé" (5 bytes in UTF-8) is
  // cut to "abc", since only half of the last character would fit.
  const std::size_t kept = utf8PrefixLength(std::string_view(value.data(), n), bufferSize - 1);
  std::memcpy(buffer, value.data(), kept);
  buffer[kept] = '\0';
  *length = UInt32(kept);
}

bool writeSpotlightFinderComment(const char* path, const char* text, std::size_t length) {
  if (!path || (!text && length)) return false;
  ODGlobalLockScope lock(ODGlobalLock::metadataLock());
  // Removing a comment that does not exist counts as success.
  if (length == 0) return removexattr(path, "user.xdg.comment") == 0 || errno == ENODATA;
  return setxattr(path, "user.xdg.comment", text, length, 0) == 0;
}

void setIconFamilyImageDecoder(IconFamilyImageDecoder decoder) {
  std::lock_guard<std::mutex> lock(gDecoderMutex);
  gDecoder = std::move(decoder);
}

CGContextRef renderIconFamilyToContext(const UInt8* data, std::size_t size) {
  IconRef icon;
  if (getIconRefFromIconFamily(data, size, &icon) != 0 || !icon) return nullptr;
  std::size_t edge = 32;
  struct Size {
    OSType type;
    std::size_t edge;
  };
  // The order runs from largest to smallest and the first match wins: a family with 'it32' and
  // 'ih32' is drawn at 128.
  static constexpr Size kSizes[] = {{FOUR_CHAR_CODE("ic10"), 1024}, {FOUR_CHAR_CODE("ic09"), 512},
                                    {FOUR_CHAR_CODE("ic08"), 256},  {FOUR_CHAR_CODE("it32"), 128},
                                    {FOUR_CHAR_CODE("ih32"), 48}};
  for (const Size& s : kSizes) {
    bool found = false;
    for (OSType t : icon->elementTypes) found = found || t == s.type;
    if (found) {
      edge = s.edge;
      break;
    }
  }
  // The decoder is copied under the mutex and called after its release, so a slow decode does not
  // block the setter.
  IconFamilyImageDecoder decoder;
  {
    std::lock_guard<std::mutex> lock(gDecoderMutex);
    decoder = gDecoder;
  }
  CGImageRef image = decoder ? decoder(icon->data.data(), icon->data.size()) : nullptr;
  if (!image) return nullptr;
  CGContextRef context = ODQCreateARGBBitmapContext(edge, edge);
  if (context) {
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    // The picture is scaled to the chosen edge, whatever its own size.
    CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(edge), CGFloat(edge)), image);
  }
  CGImageRelease(image);
  return context;
}

}  // namespace od
