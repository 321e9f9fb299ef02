// Decoding JPEG data (libjpeg's road, the own lossless codec, the refusal of deep DCT data)
// into a destination sized from the header: every outcome is fine except a crash, a leak or
// an access outside a buffer. The first byte picks the scale, the wanted layout and the
// inversion. The destination is sized from the header as a reader sizes it, within the
// readers' budget under the program's own memory ceiling; the decoder
// must respect it whatever the stream claims.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 2) return 0;
  const std::uint8_t options = data[0];
  ++data;
  --size;
  int width = 0, height = 0, components = 0, reserved = 0;
  if (!od::readJPEGStreamHeader(data, size, &width, &height, &components, &reserved)) return 0;
  static constexpr int kScales[4] = {1, 2, 4, 8};
  static constexpr int kWanted[4] = {0, 1, 3, 4};
  const int scale = kScales[options & 3];
  const int wanted = kWanted[(options >> 2) & 3];
  // The destination may be smaller than the image (bit 4): the decoder stops at its edge.
  std::uint64_t w = std::uint64_t(width), h = std::uint64_t(height);
  if (options & 16) {
    w = w / 2 + 1;
    h = h / 3 + 1;
  }
  if (od::pictureBytesWithinBudget(od::SInt64(w), od::SInt64(h), 32, od::decodeBudgetForData(od::SInt64(size))) < 0)
    return 0;
  const std::size_t bytesPerRow = std::size_t(w) * 4;
  std::vector<std::uint8_t> rows(bytesPerRow * std::size_t(h));
  int hs = 0, vs = 0, quality = 0;
  od::decodeJPEGStreamToRows(data, size, rows.data(), bytesPerRow, std::size_t(h), scale, wanted, &hs, &vs,
                             (options & 32) ? 12 : 0, (options >> 6) & 1, &quality);
  return 0;
}
