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

struct Segment {
  UInt8 marker;
  Bytes body;  // after the marker: the length and the data (for SOS also the scan)
};

// A baseline stream's segments up to and including the scan (its entropy data to EOI).
inline std::vector<Segment> segmentsOf(const Bytes& jpeg) {
  std::vector<Segment> out;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const UInt8 marker = jpeg[at + 1];
    const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (marker == 0xDA) {
      out.push_back({marker, Bytes(jpeg.begin() + long(at + 2), jpeg.end() - 2)});
      break;
    }
    out.push_back({marker, Bytes(jpeg.begin() + long(at + 2), jpeg.begin() + long(at + 2 + length))});
    at += 2 + length;
  }
  return out;
}

// What a Seattle FilmWorks file makes of a JPEG stream: some leading bytes, the marker
// codes replaced, the Huffman tables left out, the JFIF name overwritten.
inline Bytes sfwOf(const Bytes& jpeg) {
  Bytes out = {'S', 'F', 'W', '9', '4', 'A', 0, 1, 2, 3, 0xFF, 0, 0xFF, 0xC8};
  out.insert(out.end(), {0xFF, 0xC8});
  for (const Segment& s : segmentsOf(jpeg)) {
    UInt8 code = 0;
    switch (s.marker) {
      case 0xE0: code = 0xD0; break;
      case 0xDB: code = 0xCB; break;
      case 0xC0: code = 0xA0; break;
      case 0xDA: code = 0xCA; break;
      case 0xC4: continue;  // the standard tables are left out
      default: code = 0xE5; break;  // any other code reads as a comment
    }
    out.insert(out.end(), {0xFF, code});
    Bytes body = s.body;
    if (s.marker == 0xE0) std::memcpy(body.data() + 2, "SFW9", 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  out.insert(out.end(), {0xFF, 0xC9, 7, 7});
  return out;
}

}  // namespace od::test
