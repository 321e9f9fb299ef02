// parseEXIFBlock and parseCIFFHeap over arbitrary bytes: every outcome is fine except a
// crash, a leak or a read outside the block. The block is copied into a buffer of its
// exact size so that the sanitizer sees any byte read past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Backend/Formats/Metadata/CIFFHeap.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  using namespace od;
  if (size < 9) return 0;
  // The first byte chooses the road (a whole block, one directory as a TIFF reader hands
  // it over, or a Canon raw heap) and the byte order; the next four the directory offset
  // and four more the heap base, each a full 32 bits as a file's fields are, so that every
  // offset of the block and every one past it is reached.
  const std::uint8_t road = data[0] % 3;
  const SInt64 isIntel = (data[0] >> 2) & 1;
  const auto u32 = [&](std::size_t at) {
    return SInt64(std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
                  std::uint32_t(data[at + 3]) << 24);
  };
  const SInt64 offset = u32(1), heapBase = u32(5);
  const std::vector<std::uint8_t> block(data + 9, data + size);
  const SInt64 length = SInt64(block.size());
  EXIFStructRec* record = nullptr;
  switch (road) {
    case 0:
      parseEXIFBlock(block.data(), length, 0, 0, 0, &record);
      break;
    case 1:
      parseEXIFBlock(block.data(), length, 34665, isIntel, offset, &record);
      break;
    default:
      parseCIFFHeap(block.data(), length, 0, isIntel, offset, heapBase, &record);
      break;
  }
  freeEXIFStruct(&record);
  return 0;
}
