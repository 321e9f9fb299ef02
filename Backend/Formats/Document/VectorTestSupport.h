// Drawings built byte by byte from their published layouts for the tests of the GEM,
// Calamus and WPG readers: GEM metafile records, Calamus records and WPG 1 records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/Document/DocumentTestSupport.h"

namespace od::test {

using GEMBytes = std::vector<std::uint8_t>;
using GEMPoints = std::vector<std::pair<int, int>>;

/// A metafile built record by record: the 48-byte header with its extent, the records,
/// the -1 record.
struct GEMBuilder {
  GEMBytes bytes;
  static void word(GEMBytes& b, int v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(unsigned(v) >> 8)}); }
  GEMBuilder(int minX, int minY, int maxX, int maxY, int flag = 2) {
    for (int v : {-1, 24, 101, flag, minX, minY, maxX, maxY}) word(bytes, v);
    bytes.resize(48, 0);
  }
  GEMBuilder& add(int opcode, const GEMPoints& points, const std::vector<int>& ints = {}, int sub = 0) {
    for (int v : {opcode, int(points.size()), int(ints.size()), sub}) word(bytes, v);
    for (auto [x, y] : points) word(bytes, x), word(bytes, y);
    for (int v : ints) word(bytes, v);
    return *this;
  }
  GEMBytes file() const {
    GEMBytes f = bytes;
    for (int v : {-1, 0, 0, 0}) word(f, v);
    return f;
  }
};

using CVGBytes = std::vector<std::uint8_t>;

inline void cvgWord(CVGBytes& b, int v) { b.insert(b.end(), {std::uint8_t(unsigned(v) >> 8), std::uint8_t(v)}); }
inline void cvgLongWord(CVGBytes& b, std::uint32_t v) { cvgWord(b, int(v >> 16)), cvgWord(b, int(v & 0xFFFF)); }

/// A drawing built from the published layout: header, records, end tag.
struct CVGBuilder {
  CVGBytes bytes;
  CVGBuilder(int width, int height, int model = 0) {
    const std::string magic = "CALAMUSCVG";
    bytes.assign(magic.begin(), magic.end());
    cvgWord(bytes, model), cvgWord(bytes, 3), cvgLongWord(bytes, 0), cvgWord(bytes, width), cvgWord(bytes, height);
  }
  /// A path object of the kind: its box, colours, style and elements (tags and operands).
  CVGBuilder& object(int kind, std::array<int, 4> box, std::uint32_t fill, std::uint32_t line, std::uint32_t style,
                     const std::vector<int>& elements, std::int64_t lengthField = -1) {
    cvgWord(bytes, kind);
    cvgLongWord(bytes, std::uint32_t(lengthField >= 0 ? lengthField : std::int64_t(26 + 2 * elements.size())));
    for (int v : box) cvgWord(bytes, v);
    cvgLongWord(bytes, fill), cvgLongWord(bytes, line), cvgLongWord(bytes, style);
    for (int v : elements) cvgWord(bytes, v);
    return *this;
  }
  CVGBuilder& transform(int ox, int oy, int sx, int sy, std::uint32_t lengthField = 14) {
    cvgWord(bytes, 32), cvgLongWord(bytes, lengthField);
    for (int v : {ox, oy, sx, sy}) cvgWord(bytes, v);
    return *this;
  }
  CVGBytes file() const {
    CVGBytes f = bytes;
    cvgWord(f, 48);
    return f;
  }
};

/// A closed rectangle from a to b in the object's 16384-unit box.
inline std::vector<int> cvgRectangle(int a, int b) { return {0, a, a, 1, b, a, 1, b, b, 1, a, b, 5}; }
inline std::uint32_t cvgMode(int mode) { return std::uint32_t(mode) << 23; }

using WPGBytes = std::vector<std::uint8_t>;

/// A WPG 1 file built from the published record layout: the 16-byte header, records of
/// a type byte and a length (one byte, or 0xFF and a 16-bit length), little-endian
/// fields, coordinates in 1/1200 inch with y counted upwards.
struct WPG1Builder {
  WPGBytes bytes;
  explicit WPG1Builder(int width = 2400, int height = 1200) {
    bytes = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x16, 1, 0, 0, 0, 0, 0};
    WPGBytes start = {1, 0};
    putLE16(start, std::uint32_t(width)), putLE16(start, std::uint32_t(height));
    record(0x0F, start);
  }
  WPG1Builder& record(int type, const WPGBytes& body) {
    bytes.push_back(std::uint8_t(type));
    if (body.size() < 0xFF) {
      bytes.push_back(std::uint8_t(body.size()));
    } else {
      bytes.push_back(0xFF);
      putLE16(bytes, std::uint32_t(body.size()));
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }
  /// A record of 16-bit fields.
  WPG1Builder& words(int type, std::vector<int> fields, const WPGBytes& head = {}) {
    WPGBytes body = head;
    for (int v : fields) putLE16(body, std::uint32_t(v));
    return record(type, body);
  }
  WPGBytes file() const {
    WPG1Builder end = *this;
    end.record(0x10, {});
    return end.bytes;
  }
};

/// Rectangles, an ellipse, a polygon, a polyline, a curve, text and a bitmap over a
/// colour map, 2 by 1 inches.
inline WPGBytes sampleWPG1() {
  WPG1Builder b;
  b.record(0x0E, {0, 0, 4, 0, 255, 255, 255, 220, 30, 30, 20, 40, 220, 0, 150, 0});
  b.record(0x01, {1, 1}).words(0x02, {72}, {1, 2});  // solid red fill, blue line 0.06 in
  b.words(0x07, {200, 200, 800, 400});
  b.record(0x01, {1, 3}).words(0x09, {1600, 600, 300, 200, 0, 0, 0, 0});
  b.words(0x08, {3, 100, 1000, 600, 1000, 350, 700});
  // Lines hollow: the SVG renderer would fill an open line, which the painter never does.
  b.record(0x01, {0, 1}).words(0x02, {48}, {1, 1}).words(0x06, {3, 1200, 100, 1500, 400, 1800, 100});
  b.words(0x13, {0, 0, 7, 1000, 1100, 1200, 800, 1500, 800, 1700, 1100, 1800, 1000, 1900, 900, 2000, 1000});
  WPGBytes text;
  putLE16(text, 5), putLE16(text, 1300), putLE16(text, 900);
  for (char c : std::string("Hello")) text.push_back(std::uint8_t(c));
  b.record(0x0C, text);
  WPGBytes bitmap;
  for (int v : {0, 1200, 200, 2000, 600, 8, 4, 8, 75, 75}) putLE16(bitmap, std::uint32_t(v));
  for (int y = 0; y < 4; ++y) {
    bitmap.push_back(8);
    for (int x = 0; x < 8; ++x) bitmap.push_back(std::uint8_t((x / 2 + y) % 4));
  }
  b.record(0x14, bitmap);
  return b.file();
}

/// A WPG 2 file: the header of version 2, records of a class byte, a type byte, an
/// extension and a length (one byte each while below 255) and little-endian fields;
/// 1200 units an inch, y counted upwards.
struct WPG2Builder {
  WPGBytes bytes;
  explicit WPG2Builder(int width = 2400, int height = 1200) {
    bytes = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x16, 2, 0, 0, 0, 0, 0};
    words(0x01, {1200, 1200}, {0}, {}, {0, 0, width, height, 0, 0, width, height});
  }
  /// A record: its 16-bit fields, then its bytes, then more 16-bit fields.
  WPG2Builder& words(int type, const std::vector<int>& first, const WPGBytes& middle = {},
                     const WPGBytes& head = {}, const std::vector<int>& last = {}) {
    WPGBytes body = head;
    for (int v : first) putLE16(body, std::uint32_t(v));
    body.insert(body.end(), middle.begin(), middle.end());
    for (int v : last) putLE16(body, std::uint32_t(v));
    bytes.insert(bytes.end(), {0, std::uint8_t(type), 0, std::uint8_t(body.size())});
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }
  WPG2Builder& colour(int type, const WPGBytes& rgba) { return words(type, {}, rgba); }
  /// A polyline record: filled, closed and framed as the flags say.
  WPG2Builder& polyline(int flags, const std::vector<int>& xy) {
    std::vector<int> fields = {flags, int(xy.size() / 2)};
    fields.insert(fields.end(), xy.begin(), xy.end());
    return words(0x15, fields);
  }
  WPGBytes file() const {
    WPG2Builder end = *this;
    end.words(0x02, {});
    return end.bytes;
  }
};

/// A blue pen, a red polygon, a two-colour gradient over a rectangle and a triangle, and
/// an open line, 2 by 1 inches.
inline WPGBytes sampleWPG2() {
  constexpr int kFilledClosedFramed = 0xE000, kFramed = 0x8000;
  WPG2Builder b;
  b.colour(0x25, {0, 0, 200, 0}).colour(0x27, {255, 255, 255, 0}).words(0x2B, {36});
  b.colour(0x31, {0, 220, 30, 30, 0}).polyline(kFilledClosedFramed, {100, 100, 900, 100, 900, 500, 100, 500});
  b.words(0x2F, {0, 0, 65535, 65535, 0});
  b.words(0x31, {2}, {255, 255, 0, 0, 0, 0, 160, 0}, {1}, {32768});
  b.polyline(kFilledClosedFramed, {1200, 200, 2200, 200, 2200, 1000, 1200, 1000});
  b.polyline(kFilledClosedFramed, {200, 700, 900, 700, 550, 1100});
  b.polyline(kFramed, {300, 1150, 600, 900, 1000, 1150});
  return b.file();
}

/// Hands read every cut of the file (every step-th length) and every copy with one byte
/// from `from` on set to 0x00, 0x7F or 0xFF: the damage a reader must survive.
template <class Read>
void readDamagedCopies(const std::vector<std::uint8_t>& file, std::size_t from, std::size_t step, Read read) {
  for (std::size_t n = 0; n < file.size(); n += step)
    read(std::vector<std::uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(n)));
  for (std::size_t at = from; at < file.size(); ++at)
    for (std::uint8_t v : {std::uint8_t(0x00), std::uint8_t(0x7F), std::uint8_t(0xFF)}) {
      std::vector<std::uint8_t> mutated = file;
      mutated[at] = v;
      read(mutated);
    }
}

}  // namespace od::test
