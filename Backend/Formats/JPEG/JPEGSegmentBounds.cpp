/*
 * Bounds one marker segment without reading past the data; the length field counts its own two
 * bytes, so a length of 2 is an empty payload.
 */
#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"

namespace od {

bool readJPEGSegmentBounds(const UInt8* data, std::size_t size, std::size_t marker, std::size_t* payload,
                           std::size_t* end) {
  if (marker > size || size - marker < 4) return false;
  const std::size_t length = std::size_t(data[marker + 2]) << 8 | data[marker + 3];
  if (length < 2 || length > size - marker - 2) return false;
  *payload = marker + 4;
  *end = marker + 2 + length;
  return true;
}

}  // namespace od
