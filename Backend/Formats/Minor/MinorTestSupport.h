// Shared by the tests of this folder: files of the small raster formats built from
// their layouts.
#pragma once

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Backend/Formats/Retro/RetroTestSupport.h"

namespace od::test {

inline void le32(Bytes& b, std::size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = UInt8(v >> (8 * i));
}

// A DDS header of an uncompressed layout with the given masks, then the pixel bytes.
inline Bytes ddsFile(UInt32 width, UInt32 height, UInt32 bits, UInt32 pixelFlags, UInt32 red, UInt32 green, UInt32 blue,
              const Bytes& pixels, UInt32 caps2 = 0, const char* code = nullptr) {
  Bytes b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  le32(b, 4, 124);
  le32(b, 8, 0x1007);
  le32(b, 12, height);
  le32(b, 16, width);
  le32(b, 76, 32);
  le32(b, 80, pixelFlags);
  if (code) std::memcpy(b.data() + 84, code, 4);
  le32(b, 88, bits);
  le32(b, 92, red);
  le32(b, 96, green);
  le32(b, 100, blue);
  le32(b, 112, caps2);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// A PIC header of the given size and packets (chained, type, mask each), then data.
inline Bytes picFile(int width, int height, std::initializer_list<std::array<int, 3>> packets, const Bytes& data,
              const std::string& comment = "") {
  Bytes b;
  put32(b, 0x5380F634);
  put32(b, 0x4029999A);
  Bytes text(80, 0);
  std::memcpy(text.data(), comment.data(), std::min<std::size_t>(80, comment.size()));
  b.insert(b.end(), text.begin(), text.end());
  b.insert(b.end(), {'P', 'I', 'C', 'T'});
  be16(b, width);
  be16(b, height);
  put32(b, 0x3F800000);
  be16(b, 3);
  be16(b, 0);
  for (const auto& p : packets) b.insert(b.end(), {UInt8(p[0]), 8, UInt8(p[1]), UInt8(p[2])});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// An RLA file: active window left..right and bottom..top, colour and matte channel
// counts, then one scanline of runs per row (channel data: runs of count + 1).
inline Bytes rlaFile(int left, int right, int bottom, int top, int colours, int mattes, const std::vector<Bytes>& channels,
              int rows, const char* kind = "rgb") {
  Bytes b(740, 0);
  const auto at16 = [&](std::size_t o, int v) { b[o] = UInt8(v >> 8), b[o + 1] = UInt8(v); };
  at16(8, left), at16(10, right), at16(12, bottom), at16(14, top);
  at16(20, colours), at16(22, mattes);
  std::memcpy(b.data() + 580, kind, std::strlen(kind));
  std::memcpy(b.data() + 144, "a title", 7);
  std::memcpy(b.data() + 400, "renderer\xFFjunk", 13);
  std::memcpy(b.data() + 614, "12:00", 5);
  const std::size_t table = b.size();
  b.resize(table + 4 * std::size_t(rows));
  for (int i = 0; i < rows; ++i) {
    const UInt32 offset = UInt32(b.size());
    for (int k = 0; k < 4; ++k) b[table + 4 * std::size_t(i) + std::size_t(k)] = UInt8(offset >> (24 - 8 * k));
    for (const Bytes& c : channels) {
      Bytes data = c;
      data.back() = UInt8(data.back() + i);  // each scanline its own last value
      be16(b, int(data.size()));
      b.insert(b.end(), data.begin(), data.end());
    }
  }
  return b;
}

}  // namespace od::test
