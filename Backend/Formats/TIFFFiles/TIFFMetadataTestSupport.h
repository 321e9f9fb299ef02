// Test support of the metadata writers and readers of TIFF-structured files: bytes in
// either byte order and small TIFF files with one directory built in memory.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace od::mdtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes be16(unsigned v) { return {std::uint8_t(v >> 8), std::uint8_t(v)}; }
inline Bytes be32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
/// A little- or big-endian TIFF with one directory of the given entries (tag, type,
/// count, value) at offset 8, then the data blocks; a value of ~0 marks "offset of the
/// next data block".
struct TIFFEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;
};
inline Bytes tiffWith(bool big, const std::vector<TIFFEntry>& entries, const std::vector<Bytes>& data,
                      std::size_t minimumSize = 300) {
  auto put16 = [&](Bytes& b, unsigned v) {
    if (big) { b.push_back(std::uint8_t(v >> 8)); b.push_back(std::uint8_t(v)); }
    else { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); }
  };
  auto put32 = [&](Bytes& b, std::uint32_t v) {
    if (big) { put16(b, v >> 16); put16(b, v & 0xFFFF); }
    else { put16(b, v & 0xFFFF); put16(b, v >> 16); }
  };
  Bytes f = big ? text("MM") : text("II");
  put16(f, 42);
  put32(f, 8);
  put16(f, unsigned(entries.size()));
  std::uint32_t next = std::uint32_t(8 + 2 + 12 * entries.size() + 4);
  std::size_t d = 0;
  for (const TIFFEntry& e : entries) {
    put16(f, e.tag);
    put16(f, e.type);
    put32(f, e.count);
    if (e.value == ~0u && d < data.size()) {
      put32(f, next);
      next += std::uint32_t(data[d++].size());
    } else {
      put32(f, e.value);
    }
  }
  put32(f, 0);
  for (const Bytes& b : data) f.insert(f.end(), b.begin(), b.end());
  if (f.size() < minimumSize) f.resize(minimumSize, 0);
  return f;
}

}  // namespace od::mdtest
