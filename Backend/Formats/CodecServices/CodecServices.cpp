#include "Backend/Formats/CodecServices/CodecServices.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace od {

// zlib's table is the same reflected 0xEDB88320 table; its crc32 complements before and
// after, which the raw update undoes. Long buffers go through in pieces zlib's 32-bit
// lengths can hold.
std::uint32_t updateCRC32Raw(std::uint32_t reg, const void* buffer, std::uint64_t length) {
  if (!buffer || length == 0)
    return reg;
  uLong c = ~reg & 0xFFFFFFFFu;
  const auto* p = static_cast<const Bytef*>(buffer);
  while (length > 0) {
    const auto piece = static_cast<uInt>(std::min<std::uint64_t>(length, 1u << 30));
    c = crc32(c, p, piece);
    p += piece;
    length -= piece;
  }
  return ~static_cast<std::uint32_t>(c);
}

std::uint32_t updateCRC32(std::uint32_t crc, const void* buffer, std::uint64_t length) {
  return ~updateCRC32Raw(~crc, buffer, length);
}

namespace {

template <typename Sample>
void accumulate(Sample* row, std::int64_t count, std::int32_t samplesPerPixel) {
  if (!row || count < 2 || samplesPerPixel <= 0)
    return;
  const std::int64_t n = samplesPerPixel;
  const std::int64_t total = count * n;
  // Sample i adds sample i - n: channel by channel, a running sum along the row.
  for (std::int64_t i = n; i < total; ++i)
    row[i] = static_cast<Sample>(row[i] + row[i - n]);
}

std::uint32_t readLE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

void accumulateHorizontalDifferences16(std::uint16_t* row, std::int64_t count, std::int32_t samplesPerPixel) {
  accumulate(row, count, samplesPerPixel);
}

void accumulateHorizontalDifferences32(std::uint32_t* row, std::int64_t count, std::int32_t samplesPerPixel) {
  accumulate(row, count, samplesPerPixel);
}

void findArtRagePreview(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t* previewOffset) {
  if (!previewOffset)
    return;
  *previewOffset = 0;
  static constexpr char kHeader[] = "Ambient Design Project file. ";
  if (!bytes || length < 40 || std::memcmp(bytes, kHeader, 29) != 0)
    return;
  const auto* name = reinterpret_cast<const char*>(bytes + 31);
  int version = 0;
  std::uint64_t position = 0;
  if (std::memcmp(name, "ArtRage 2", 9) == 0) {
    version = 2;
    position = 46;
  } else if (std::memcmp(name, "ArtRage", 7) == 0) {
    version = 1;
    position = 44;
  } else if (std::memcmp(name, "Paintbox", 8) == 0) {
    version = 1;
    position = 45;
  } else {
    return;
  }
  std::uint64_t remembered = 0;
  while (position < length) {
    // Block ends are computed in 64 bits: a size near 4 GB must not wrap past the end
    // check into a small position.
    if (length - position < 12)
      return;
    const std::uint32_t identifier = readLE32(bytes + position);
    const auto size = static_cast<std::int32_t>(readLE32(bytes + position + 4));
    if (size <= 0 || position + 12 + std::uint64_t(size) > length)
      return;
    const std::uint64_t data = position + 12;
    if (version == 2 && identifier == 0xFF003B00u) {
      *previewOffset = data;
      return;
    }
    if ((version == 2 && identifier == 0xFF003081u) || (version == 1 && identifier == 0xFF00300Bu))
      remembered = data;
    position = data + std::uint64_t(size);
  }
  *previewOffset = remembered;
}

}  // namespace od
