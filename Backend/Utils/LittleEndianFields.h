// LittleEndianFields: random-access little-endian reads for parsers that take offsets
// from the data itself (directory entries, header fields).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace od {

/// Little-endian fields of a buffer read by offset; a field that does not lie wholly
/// inside reads 0, so a parser can read at offsets it took from the data itself.
struct LittleEndianFields {
  const std::uint8_t* p;
  std::int64_t n;
  std::uint32_t u8(std::int64_t at) const { return at >= 0 && at < n ? p[at] : 0; }
  std::uint32_t u16(std::int64_t at) const {
    return at >= 0 && at + 2 <= n ? std::uint32_t(p[at] | p[at + 1] << 8) : 0;
  }
  std::uint32_t u32(std::int64_t at) const {
    return at >= 0 && at + 4 <= n ? std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 |
                                        std::uint32_t(p[at + 2]) << 16 | std::uint32_t(p[at + 3]) << 24
                                  : 0;
  }
  bool has(std::int64_t at, const char* text, std::int64_t count) const {
    return at >= 0 && at + count <= n && std::memcmp(p + at, text, std::size_t(count)) == 0;
  }
};

}  // namespace od
