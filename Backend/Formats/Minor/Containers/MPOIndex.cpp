/*
 * Walks the segments of a JPEG stream from just after its first two bytes until it meets an APP2
 * segment holding an "MPF" index, then reads that index's directory for the image count and the
 * image offsets. The index states its own byte order, so its fields go through the two word
 * helpers, while segment lengths are big-endian throughout. Positions are 64-bit, so sums with
 * 32-bit values from the file cannot wrap before they are checked.
 */
#include "Backend/Formats/Minor/Containers/MPOIndex.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Minor/MinorSupport.h"

namespace od {

namespace {

UInt32 mpoWord16(const UInt8* p, bool big) { return big ? minorBE16(p) : minorLE16(p); }
UInt32 mpoWord32(const UInt8* p, bool big) { return big ? minorBE32(p) : minorLE32(p); }

}  // namespace

void findMPOImageOffsets(const UInt8* bytes, std::uint64_t length, UInt32* offsets, SInt32* count) {
  // The caller's table holds *count entries; the file's own count never writes past it.
  const std::uint64_t capacity = offsets && *count > 0 ? std::uint64_t(*count) : 0;
  *count = 0;
  std::uint64_t position = 2;
  while (position + 4 < length) {
    if (bytes[position] != 0xFF) return;
    const std::uint64_t segmentLength = std::uint64_t(bytes[position + 2]) << 8 | bytes[position + 3];
    const std::uint64_t dataStart = position + 4;
    if (bytes[position + 1] != 0xE2) {
      if (segmentLength < 2) return;
      // The length counts its own two bytes but not the marker: at position 2 with length 16, data
      // starts at 6 and the next marker is at 20. A length under 2 would step backwards.
      position = dataStart + segmentLength - 2;
      continue;
    }
    if (segmentLength < 3 || dataStart + segmentLength >= length) return;
    const UInt8* data = bytes + dataStart;
    const std::uint64_t n = segmentLength - 2;
    if (!(n >= 4 && std::memcmp(data, "MPF", 4) == 0 && segmentLength > 22)) {
      position = dataStart + n;
      continue;
    }
    // The MP header and everything it points at must lie inside this segment.
    const UInt8* header = data + 4;
    // At least 17 here, since segmentLength is over 22, so the byte order mark and the directory
    // offset can be read unchecked.
    const std::uint64_t headerLength = n - 4;
    const std::uint64_t base = dataStart + 4;
    const bool big = header[0] == 'M' && header[1] == 'M';
    const std::uint64_t directory = mpoWord32(header + 4, big);
    if (directory + 2 > headerLength) return;
    const std::uint64_t entries = mpoWord16(header + directory, big);
    if (entries < 3 || entries > 30) return;
    std::uint64_t images = 0;
    std::vector<UInt32> found;
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::uint64_t e = directory + 2 + 12 * i;
      if (e + 12 > headerLength) return;
      const UInt32 tag = mpoWord16(header + e, big);
      const UInt32 value = mpoWord32(header + e + 8, big);
      if (tag == 0xB001) {
        images = value;
        *count = SInt32(std::min<std::uint64_t>(value, INT32_MAX));
      } else if (tag == 0xB002) {
        // The count tag must come before this one, or images is still 0 and nothing is read. At
        // least three entries are wanted even for a smaller table, because the four-image case
        // below needs the third.
        const std::uint64_t wanted = std::min<std::uint64_t>(images, std::max<std::uint64_t>(capacity, 3));
        for (std::uint64_t j = 0; j < wanted; ++j) {
          const std::uint64_t entry = std::uint64_t(value) + 16 * j;
          if (entry + 16 > headerLength) break;
          const UInt32 offset = mpoWord32(header + entry + 8, big);
          // With the MP header at file position 10, a stored 5000 becomes 5010; the first image's
          // offset is not moved.
          found.push_back(j == 0 ? offset : UInt32(offset + base));
        }
        if (images == 4 && found.size() >= 3) {
          *count = 2;
          found[1] = found[2];
        }
        // The count says how many offsets the table holds: never more than were found
        // inside the segment or fit the table.
        const std::uint64_t stored = std::min<std::uint64_t>({found.size(), capacity, std::uint64_t(*count)});
        for (std::uint64_t j = 0; j < stored; ++j) offsets[j] = found[j];
        *count = SInt32(stored);
        return;
      }
    }
    return;
  }
}

}  // namespace od
