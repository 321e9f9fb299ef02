// The GEM font table file's reader over arbitrary bytes: it takes at most the table's
// 512 bytes, leaves the entries a short file lacks as they were, and what it read
// encodes back to the same leading bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Backend/Shared/UserDefaults/GEMFontTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  od::SInt16 table[od::kGEMFontTableEntries];
  for (std::size_t i = 0; i < od::kGEMFontTableEntries; ++i) table[i] = od::SInt16(0x5A00 + i);
  od::decodeGEMFontTable(data, size, table);
  const std::vector<std::uint8_t> bytes = od::encodeGEMFontTable(table);
  const std::size_t read = std::min(size, od::kGEMFontTableBytes);
  if (bytes.size() != od::kGEMFontTableBytes || (read && std::memcmp(bytes.data(), data, read) != 0)) std::abort();
  for (std::size_t i = (read + 1) / 2; i < od::kGEMFontTableEntries; ++i)
    if (table[i] != od::SInt16(0x5A00 + i)) std::abort();
  return 0;
}
