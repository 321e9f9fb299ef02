// Photo CD packs built from the format's layout for the decoder's tests and benchmark:
// a Base pack (ImageMagick's, or synthetic) carried on to 4Base and 16Base with
// Huffman-coded residuals.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace od::photocd::test {

constexpr std::size_t kPackSector = 0x800;

class BitWriter {
 public:
  void put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= std::uint8_t(0x80 >> used_);
      used_ = (used_ + 1) & 7;
    }
  }
  void align() { used_ = 0; }
  void header(int plane, int row) {
    align();
    put(0xFFFFFE, 24);
    put(std::uint32_t(plane), 2);
    put(std::uint32_t(row), 13);
    put(0, 1);
  }
  std::vector<std::uint8_t> bytes;

 private:
  int used_ = 0;
};

// Codes: 0 -> no change, 10 -> +24, 110 -> -24 (no run of ones long enough for a header).
constexpr std::uint8_t kCodes[] = {2, 0, 0x00, 0x00, 0, 1, 0x80, 0x00, 24, 2, 0xC0, 0x00, std::uint8_t(-24)};

inline void putDelta(BitWriter& w, int kind) {
  if (kind == 1)
    w.put(0b10, 2);
  else if (kind == 2)
    w.put(0b110, 3);
  else
    w.put(0, 1);
}

inline void padToSector(std::vector<std::uint8_t>& pack) {
  pack.resize((pack.size() + kPackSector - 1) / kPackSector * kPackSector, 0);
}

/// One level's residual rows: luma blocks of +24 / -24 and, when asked, stripes in the
/// chroma planes (16Base has a table for each plane, 4Base only luma's). The closing
/// header sits well inside its sector.
inline void appendResiduals(std::vector<std::uint8_t>& pack, int width, int height, int tableCount, bool chroma) {
  std::vector<std::uint8_t> tables;
  for (int t = 0; t < tableCount; ++t) tables.insert(tables.end(), kCodes, kCodes + sizeof kCodes);
  tables.resize(kPackSector, 0);
  pack.insert(pack.end(), tables.begin(), tables.end());
  BitWriter w;
  const int block = width / 24;
  for (int row = 0; row < height; ++row) {
    w.header(0, row);
    for (int x = 0; x < width; ++x) putDelta(w, (x / block + row / block) % 3);
    if (chroma && row % 2 == 0)
      for (int plane = 2; plane <= 3; ++plane) {
        w.header(plane, row);
        for (int x = 0; x < width / 2; ++x) putDelta(w, (x / block) % 2 == (plane == 2 ? 0 : 1) ? 1 : 0);
      }
  }
  w.align();
  while ((w.bytes.size() % kPackSector) > kPackSector - 16) w.put(0, 8);
  w.header(0, height);
  w.put(0, 32);
  pack.insert(pack.end(), w.bytes.begin(), w.bytes.end());
  padToSector(pack);
}

/// A Base pack carried on to 16Base from the format's layout: 4Base's tables
/// at sector 388, 16Base's twelve sectors past the sector after 4Base's closing header.
/// With chroma, 16Base carries chroma rows too (ImageMagick's decoder reports a pack
/// with them corrupt, so the packs it checks go without).
inline std::vector<std::uint8_t> extendTo16Base(std::vector<std::uint8_t> pack, bool chroma = false) {
  pack[0xE02] = std::uint8_t((pack[0xE02] & ~0x0C) | (2 << 2));
  pack.resize(388 * kPackSector, 0);
  appendResiduals(pack, 1536, 1024, 1, false);
  pack.resize(pack.size() + 12 * kPackSector, 0);
  appendResiduals(pack, 3072, 2048, 3, chroma);
  return pack;
}

/// A Base pack of smooth gradients without ImageMagick (for the benchmark).
inline std::vector<std::uint8_t> syntheticBasePack() {
  std::vector<std::uint8_t> pack(96 * kPackSector, 0);
  std::memcpy(&pack[kPackSector], "PCD_IPI", 7);
  const std::size_t w = 768, h = 512;
  for (std::size_t pair = 0; pair < h / 2; ++pair) {
    for (std::size_t r = 0; r < 2; ++r)
      for (std::size_t x = 0; x < w; ++x) pack.push_back(std::uint8_t((x + 2 * pair + r) / 5));
    for (std::size_t x = 0; x < w / 2; ++x) pack.push_back(std::uint8_t(120 + x / 12));
    for (std::size_t x = 0; x < w / 2; ++x) pack.push_back(std::uint8_t(110 + pair / 8));
  }
  return pack;
}

}  // namespace od::photocd::test
