// Photo CD packs through our decoder at every resolution the pack claims. A pack is at
// least 776 KiB of base images, which a fuzzer's inputs never reach: the input's first
// byte becomes the attribute byte of a fixed pack (its stored resolution class) and the
// rest of it the pack from the 4Base coding tables on (sector 388), where the Huffman
// tables, row headers and residual codes live. Every outcome is fine except a crash, a
// leak or a read outside the data. Seeds: testdata/fuzz/photocd.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/PhotoCD/PhotoCDDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (std::size_t(4) << 20)) return 0;
  constexpr std::size_t kTablesAt = 388 * 0x800;
  std::vector<std::uint8_t> pack(kTablesAt, 0x80);
  std::memcpy(&pack[0x800], "PCD_IPI", 7);
  pack[0xE02] = data[0];
  pack.insert(pack.end(), data + 1, data + size);
  const std::uint32_t mask = od::photocd::availableResolutions(pack.data(), pack.size());
  std::vector<std::uint8_t> rgb;
  std::string error;
  for (int resolution = od::photocd::kBase; resolution <= od::photocd::kHighestResolution; ++resolution)
    if (mask & (1u << resolution)) od::photocd::decodePhotoCD(pack.data(), pack.size(), resolution, rgb, nullptr, &error);
  return 0;
}
