// The CCITT row decoders over arbitrary coded bits, for every tree kind: every outcome is
// fine except a crash or a read or write outside the coded data or the output rows, which
// are exactly as large as the call says. Rows of any width up to 2^23 pixels are fuzzed;
// the rows are held to the readers' budget, as the TIFF reader holds a page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/TIFF/CCITTCodec.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "fuzz/FuzzSupport.h"

namespace {

const od::FaxCodeTreeSet& trees(int kind) {
  static od::FaxCodeTreeSet sets[4];
  static const bool built = [] {
    for (int k = 0; k < 4; ++k)
      if (!sets[k].build(od::SInt16(k))) __builtin_trap();
    return true;
  }();
  (void)built;
  return sets[kind];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 5) return 0;
  const int kind = data[0] & 3;
  const od::SInt16 bitOrder = (data[0] & 4) ? 2 : 1;
  const bool bytes = data[0] & 8;
  const od::SInt32 width = 1 + (data[1] | data[2] << 8 | (data[3] & 0x7F) << 16);  // 1 to 2^23
  const od::SInt32 rows = 1 + data[4] % 64;
  // The rows are held to the readers' budget, and to 4 MB: clearing rows of up to 64 MB
  // for each input (the budget of a few bytes) held the target to 46 inputs a second
  // under the sanitizers, while 4 MB still takes rows of 2^22 packed pixels.
  const od::SInt64 budget = std::min<od::SInt64>(od::decodeBudgetForData(od::SInt64(size)), od::SInt64(4) << 20);
  if (od::pictureBytesWithinBudget(width, rows, bytes ? 8 : 1, budget) < 0) return 0;
  const std::uint8_t* coded = data + 5;
  const od::SInt64 limit = od::SInt64(size - 5) * 8;
  const od::FaxCodeTreeSet& t = trees(kind);
  const od::SInt64 rowBytes = (width + 7) / 8;
  std::vector<std::uint8_t> out(std::size_t(rowBytes * rows));
  od::SInt32 maxRow = 0, decoded = 0;
  switch (kind) {
    case 0:
      od::decodeModifiedHuffmanRows(t.white, t.black, coded, limit, out.data(), rows, width, rowBytes, bitOrder,
                                    nullptr, 0, rows, nullptr);
      break;
    case 1:
      od::decodeG3OneDimensionalRows(t.white, t.black, coded, limit, out.data(), rows, width, rowBytes * 8,
                                     bitOrder, nullptr, 0, rows, nullptr, &maxRow, &decoded);
      od::decodeFaxLine(t.white, t.black, coded, limit, out.data(), width, bitOrder);
      break;
    case 2:
      od::decodeG3TwoDimensionalRows(t.white, t.black, t.mode, coded, limit, out.data(), rows, width, rowBytes * 8,
                                     bitOrder, nullptr, 0, rows, nullptr, &maxRow, &decoded);
      break;
    default:
      if (bytes) {
        std::vector<std::uint8_t> grey(std::size_t(width) * std::size_t(rows));
        od::decodeG4Rows(t.white, t.black, t.mode, t.uncompressed, coded, limit, grey.data(), rows, width, width, 8,
                         bitOrder, true, nullptr, 0, rows, nullptr);
      } else {
        od::decodeG4Rows(t.white, t.black, t.mode, t.uncompressed, coded, limit, out.data(), rows, width, rowBytes,
                         1, bitOrder, false, nullptr, 0, rows, nullptr);
      }
  }
  if (decoded > rows) __builtin_trap();
  return 0;
}
