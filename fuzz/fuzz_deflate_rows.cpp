// inflateSampleRows over arbitrary compressed data and sample descriptions: no read or
// write outside the data or the output rows, whatever the depth, order or predictor.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/TIFF/DeflateRows.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 5) return 0;
  static const od::SInt32 kDepths[] = {1, 2, 4, 8, 16, 24, 32, 48, 64, 96, 128, 12};
  static const od::SInt32 kWorlds[] = {1, 2, 4, 8, 16, 32};
  const od::SInt32 bits = kDepths[data[0] % 12];
  const od::SInt32 world = kWorlds[data[1] % 6];
  const od::SInt32 width = 1 + data[2] % 64;
  const od::SInt32 rows = 1 + data[3] % 32;
  const std::uint8_t flags = data[4];
  // Output rows as wide as the widest pixel the conversion may write, or narrower.
  const od::SInt64 rowBytes = (flags & 0x80) ? od::SInt64(width) * 3 : od::SInt64(width) * (flags & 0x40 ? 1 : 4);
  std::vector<std::uint8_t> out(std::size_t(rowBytes * rows));
  od::inflateSampleRows(data + 5, out.data(), od::SInt64(size - 5), bits, width, rows, rowBytes, world, flags & 1,
                        (flags & 2) ? 2 : 1, flags & 4, (flags >> 3) & 7, (flags & 0x20) ? 3 : 1, flags & 0x10);
  return 0;
}
