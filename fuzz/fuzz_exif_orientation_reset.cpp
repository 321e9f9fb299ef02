// JPEG bytes of any kind through the in-memory turn's orientation reset: the EXIF
// segment's TIFF structure handed to libexiv2, decoded, its orientation set and
// encoded again, with a new thumbnail when the first byte is odd (the input's last
// 512 bytes). Every outcome is fine except a crash, a leak or a read or write outside a
// buffer; an EXIF structure libexiv2 gives up on leaves the stream as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/JPEGFiles/JPEGOrientationReset.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 1) return 0;
  const bool thumbnail = data[0] & 1;
  std::vector<od::UInt8> stream(data + 1, data + size);
  const std::size_t thumbnailLength = thumbnail ? std::min<std::size_t>(512, stream.size()) : 0;
  const std::vector<od::UInt8> picture(stream.end() - std::ptrdiff_t(thumbnailLength), stream.end());
  od::resetJPEGStreamOrientation(&stream, picture.empty() ? nullptr : picture.data(), picture.size());
  return 0;
}
