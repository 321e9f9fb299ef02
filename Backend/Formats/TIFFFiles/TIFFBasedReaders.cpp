#include "Backend/Formats/TIFFFiles/TIFFBasedReaders.h"

#include <algorithm>
#include <cstring>

namespace od {

bool findNextIXVPageHeader(const UInt8* data, SInt64* cursor, SInt64 length) {
  static constexpr UInt8 kPageStart[6] = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00};
  if (!data || !cursor) return false;
  for (SInt64 i = std::max<SInt64>(*cursor, 0); i < length - 512; ++i) {
    if (std::memcmp(data + i, kPageStart, sizeof kPageStart) == 0) {
      *cursor = i;
      return true;
    }
  }
  return false;
}

}  // namespace od
