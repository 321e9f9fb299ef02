// parseEXIFBlock and parseCIFFHeap over arbitrary bytes: every outcome is fine except a
// crash, a leak or a read outside the block. The block is copied into a buffer of its
// exact size so that the sanitizer sees any byte read past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Backend/Formats/Metadata/CIFFHeap.h"
#include "Backend/Formats/Metadata/EXIFParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace od;
  if (size < 2) return 0;
  // The first byte chooses the road: a whole block, one directory as a TIFF reader hands
  // it over, or a Canon raw heap; the second a directory offset for the latter two.
  const std::uint8_t road = data[0] % 3;
  const SInt64 offset = data[1];
  const std::vector<std::uint8_t> block(data + 2, data + size);
  const SInt64 length = SInt64(block.size());
  EXIFStructRec* record = nullptr;
  switch (road) {
    case 0:
      parseEXIFBlock(block.data(), length, 0, 0, 0, &record);
      break;
    case 1:
      parseEXIFBlock(block.data(), length, 34665, offset & 1, offset, &record);
      break;
    default:
      parseCIFFHeap(block.data(), length, 0, offset & 1, offset, offset / 2, &record);
      break;
  }
  freeEXIFStruct(&record);
  return 0;
}
