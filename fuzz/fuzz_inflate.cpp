// Hostile compressed data: whole-block decompression under a small limit, and the
// raw-deflate chunk inflater with a chunk table taken from the input itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Backend/Utils/Compression.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  od::gunzipData({data, size}, std::uint64_t(1) << 22);

  if (size < 1) return 0;
  const std::size_t count = std::min<std::size_t>(data[0] % 5, (size - 1) / sizeof(od::RawDeflateChunk));
  std::vector<od::RawDeflateChunk> chunks(count);
  if (count) std::memcpy(chunks.data(), data + 1, count * sizeof(od::RawDeflateChunk));
  std::vector<std::uint8_t> out(1 << 16);
  std::uint64_t total = 0;
  od::inflateRawChunks(data, size, chunks.data(), static_cast<std::uint32_t>(count), out.data(), &total,
                       out.size());
  if (total > out.size()) __builtin_trap();
  return 0;
}
