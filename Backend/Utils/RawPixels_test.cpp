/*
 * Runs the pixel functions over tables of cases and compares buffers byte for byte, so that a
 * stray write shows as well as a missing one. Bytes are written as hex text, which hex decodes and
 * row pads to a full row with the byte the buffer began with. Every case fills its own
 * destination, so the order of the cases does not matter, and SCOPED_TRACE names the one that
 * failed.
 */
#include "Backend/Utils/RawPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace od {
namespace {

// "7C 00 12" -> bytes.
std::vector<UInt8> hex(const std::string& text) {
  // Takes two characters at a time, so each byte needs both digits: a lone digit would swallow the
  // character after it. Text that is not hex makes std::stoul throw; empty text gives no bytes.
  std::vector<UInt8> out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(UInt8(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// A row of `size` bytes: the given bytes, then `fill`.
std::vector<UInt8> row(const std::string& text, size_t size, UInt8 fill) {
  // resize also shortens: a case listing more than size bytes would lose its tail unnoticed.
  std::vector<UInt8> r = hex(text);
  r.resize(size, fill);
  return r;
}

// Two rows of 8 bytes, wide enough for 2 pixels at 32 bits and 64 pixels at 1 bit; the
// operations see a buffer of `width` pixels.
constexpr SInt64 kRowBytes = 8;

// At 1 bit, x 1 and width 3 set pixels 1 to 3, 0111 0000 or 70. Clearing 4 pixels from x 6 crosses
// a byte: FF FF becomes FC 3F.
TEST(RawPixels, FillClipsToTheBufferAtEveryDepth) {
  struct Case {
    const char* name;
    SInt64 bits, x, y, w, h, width;
    UInt32 value;
    UInt8 initial;
    std::string row0, row1;  // leading bytes; the rest keep `initial`
  };
  // With x -2 and width 4 only pixels 0 and 1 remain, and 0x177 is cut to 77. In the case starting
  // at INT64_MAX - 1, x + w does not fit in 64 bits, so the clip must not rely on that sum.
  const Case cases[] = {
      {"1 bit", 1, 1, 0, 3, 1, 64, 1, 0x00, "70", ""},
      {"1 bit clears", 1, 6, 1, 4, 1, 64, 0, 0xFF, "", "FC 3F"},
      {"1 bit value masked", 1, 0, 0, 1, 1, 64, 3, 0x00, "80", ""},
      {"2 bits", 2, 1, 0, 2, 2, 32, 3, 0x00, "3C", "3C"},
      {"4 bits", 4, 1, 0, 2, 1, 16, 0xA, 0x00, "0A A0", ""},
      {"4 bits truncated", 4, 0, 0, 1, 1, 16, 0x1F, 0x00, "F0", ""},
      {"8 bits, left edge outside", 8, -2, 0, 4, 1, 8, 0x177, 0x00, "77 77", ""},
      {"8 bits, bottom edge outside", 8, 6, 1, 9, 9, 8, 0x11, 0x00, "", "00 00 00 00 00 00 11 11"},
      {"8 bits, narrower buffer", 8, 0, 0, 99, 1, 3, 0x11, 0x00, "11 11 11", ""},
      {"16 bits high byte first", 16, 2, 0, 9, 1, 4, 0xFFFF7C00, 0x00, "00 00 00 00 7C 00 7C 00", ""},
      {"32 bits", 32, 1, 1, 1, 1, 2, 0x00112233, 0xEE, "", "EE EE EE EE 00 11 22 33"},
      {"zero width", 8, 0, 0, 0, 2, 8, 0x11, 0x00, "", ""},
      {"negative height", 8, 0, 1, 8, -1, 8, 0x11, 0x00, "", ""},
      {"wholly right of the buffer", 8, 8, 0, 4, 2, 8, 0x11, 0x00, "", ""},
      {"wholly above the buffer", 8, 0, -3, 8, 3, 8, 0x11, 0x00, "", ""},
      {"24 bits do nothing", 24, 0, 0, 1, 1, 2, 0x112233, 0x00, "", ""},
      {"start near the top of the range", 8, INT64_MAX - 1, 0, INT64_MAX, 1, 8, 0x11, 0x00, "", ""},
      {"huge width from far left", 8, -10, 0, INT64_MAX, 1, 2, 0x11, 0x00, "11 11", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UInt8> buffer(2 * kRowBytes, c.initial);
    fillPixelRect(c.bits, c.x, c.y, c.w, c.h, c.width, 2, buffer.data(), kRowBytes, c.value);
    EXPECT_EQ(std::vector<UInt8>(buffer.begin(), buffer.begin() + kRowBytes), row(c.row0, kRowBytes, c.initial));
    EXPECT_EQ(std::vector<UInt8>(buffer.begin() + kRowBytes, buffer.end()), row(c.row1, kRowBytes, c.initial));
  }
}

// Source A0 holds the pixels 1, 0, 1, which land at x 1. With key 0 the two ones are written into
// 00, giving 50; with key 1 only the zero is written into FF, giving DF.
TEST(RawPixels, KeyedCopySkipsKeyPixelsAndClips) {
  struct Case {
    const char* name;
    SInt64 bits, x, y, w, h, width;
    std::string source;  // the block, rows `sourceRowBytes` apart
    SInt64 sourceRowBytes;
    bool useKey;
    UInt32 key;
    UInt8 initial;
    std::string row0, row1;
  };
  // In the case clipped on the left, x -1 drops the first column, so 02 and 03 reach pixels 0 and
  // 1; 02 is the key and leaves EE. At 2 bits, E4 is 3, 2, 1, 0, and the skipped last pixel keeps
  // its 11, giving E7.
  const Case cases[] = {
      {"8 bits, clipped right and bottom", 8, 6, 1, 3, 2, 8, "01 02 03 04 05 06", 3, false, 0, 0x00, "",
       "00 00 00 00 00 00 01 02"},
      {"8 bits, key skipped, clipped left", 8, -1, 0, 3, 2, 8, "01 02 03 04 05 06", 3, true, 0x02, 0xEE,
       "EE 03", "05 06"},
      {"8 bits, key unused", 8, -1, 0, 3, 1, 8, "01 02 03", 3, false, 0x02, 0xEE, "02 03", ""},
      {"1 bit, key 0", 1, 1, 0, 3, 1, 64, "A0", 1, true, 0, 0x00, "50", ""},
      {"1 bit, key 1", 1, 1, 0, 3, 1, 64, "A0", 1, true, 1, 0xFF, "DF", ""},
      {"2 bits, key 0", 2, 0, 0, 4, 1, 32, "E4", 1, true, 0, 0xFF, "E7", ""},
      {"4 bits, odd start", 4, 1, 0, 3, 1, 16, "12 30", 2, false, 0, 0x00, "01 23", ""},
      {"16 bits, key truncated", 16, 0, 0, 2, 1, 4, "7C 00 12 34", 4, true, 0xFFFF1234, 0xEE, "7C 00 EE EE", ""},
      {"32 bits, key", 32, 0, 0, 2, 1, 2, "00 11 22 33 00 44 55 66", 8, true, 0x00445566, 0xEE,
       "00 11 22 33 EE EE EE EE", ""},
      {"empty rectangle", 8, 0, 0, 0, 1, 8, "01", 1, false, 0, 0x00, "", ""},
      {"wholly below", 8, 0, 2, 1, 1, 8, "01", 1, false, 0, 0x00, "", ""},
      {"24 bits do nothing", 24, 0, 0, 1, 1, 2, "01 02 03", 3, false, 0, 0x00, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UInt8> source = hex(c.source);
    std::vector<UInt8> buffer(2 * kRowBytes, c.initial);
    copyPixelRectKeyed(c.bits, c.x, c.y, c.w, c.h, source.data(), c.sourceRowBytes, c.width, 2, buffer.data(),
                       kRowBytes, c.useKey, c.key);
    EXPECT_EQ(std::vector<UInt8>(buffer.begin(), buffer.begin() + kRowBytes), row(c.row0, kRowBytes, c.initial));
    EXPECT_EQ(std::vector<UInt8>(buffer.begin() + kRowBytes, buffer.end()), row(c.row1, kRowBytes, c.initial));
  }
}

TEST(RawPixels, BlockCopiesAddressTilesByColumnAndRow) {
  // Three rows of 12 bytes cut into tiles of 4 bytes (a 32-bit pixel, two 16-bit
  // pixels, four 8-bit pixels or 32 one-bit pixels across).
  struct Case {
    SInt64 column, row, rowCount, blockRowBytes;
    std::string block;
  };
  // A tile starts at byte row × 12 + column × blockRowBytes: column 1, row 1 with 4-byte tiles is
  // byte 16 (10), and its next row is byte 28 (1C).
  const Case cases[] = {
      {0, 0, 1, 4, "00 01 02 03"},
      {1, 1, 2, 4, "10 11 12 13 1C 1D 1E 1F"},
      {2, 0, 3, 4, "08 09 0A 0B 14 15 16 17 20 21 22 23"},
      {1, 2, 1, 6, "1E 1F 20 21 22 23"},  // a tile of 6 bytes: column 1 starts at byte 6
      {0, 0, 2, 12, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17"},
  };
  // Each byte holds its own offset, so the expected blocks read as lists of source offsets.
  std::vector<UInt8> rows(36);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    // EE is not among the source values 00 to 23, so a byte that was not copied cannot pass for a
    // copied one.
    std::vector<UInt8> block(size_t(c.rowCount * c.blockRowBytes), 0xEE);
    copyBlockFromRows(rows.data(), 12, block.data(), c.column, c.row, c.rowCount, c.blockRowBytes);
    EXPECT_EQ(block, hex(c.block));

    // Back again: the block lands where it came from and nowhere else.
    std::vector<UInt8> target(36, 0xEE);
    copyBlockToRows(target.data(), 12, block.data(), c.column, c.row, c.rowCount, c.blockRowBytes);
    for (size_t i = 0; i < target.size(); ++i) {
      const SInt64 y = SInt64(i) / 12, x = SInt64(i) % 12;
      const bool inside = y >= c.row && y < c.row + c.rowCount && x >= c.column * c.blockRowBytes &&
                          x < (c.column + 1) * c.blockRowBytes;
      EXPECT_EQ(target[i], inside ? rows[i] : 0xEE) << "byte " << i;
    }
  }
  // A count of -1 turned into an unsigned size would run far past this 4-byte block.
  std::vector<UInt8> block(4, 0xEE);
  copyBlockFromRows(rows.data(), 12, block.data(), -1, 0, 1, 4);
  copyBlockFromRows(rows.data(), 12, block.data(), 0, 0, -1, 4);
  EXPECT_EQ(block, hex("EE EE EE EE"));
}

TEST(RawPixels, UnpackRowToXRGB) {
  RGBColor palette[256] = {};
  // Entry 0 has different high and low bytes, and entry 3 has only a low byte, so taking the low
  // byte would show as 34 78 BC or as blue FF.
  palette[0] = {0x1234, 0x5678, 0x9ABC};
  palette[1] = {0xFFFF, 0x0000, 0x0000};
  palette[2] = {0x0000, 0xFF00, 0x0000};
  palette[3] = {0x0000, 0x0000, 0x00FF};
  struct Case {
    const char* name;
    SInt64 bits;
    std::string source;
    SInt64 pixelCount;
    bool useTransparent;
    SInt64 transparentIndex;
    std::string written;  // the rest of the 16-byte destination stays CC
  };
  // Mid grey 0x4210 has 16 in each component, and 16 × 8 + 16 / 4 is 132, or 84. At 2 bits, 1B is
  // the indices 0, 1, 2, 3; at 4 bits, 31 is index 3, then 1.
  const Case cases[] = {
      {"16 bits white", 16, "7F FF", 4, false, 0, "00 FF FF FF"},
      // High byte first: 7C 00 is pure red; read low byte first it would be a dark blue-green.
      {"16 bits red, high byte first", 16, "7C 00", 4, false, 0, "00 FF 00 00"},
      {"16 bits green, blue, mid grey", 16, "03 E0 00 1F 42 10", 4, false, 0,
       "00 00 FF 00 00 00 00 FF 00 84 84 84"},
      {"16 bits, pixel count limits", 16, "7F FF 7F FF", 1, false, 0, "00 FF FF FF"},
      {"32 bits copied", 32, "00 11 22 33 44 55 66 77", 4, false, 0, "00 11 22 33 44 55 66 77"},
      {"32 bits, pixel count limits", 32, "00 11 22 33 44 55 66 77", 1, false, 0, "00 11 22 33"},
      {"8 bits, pixel count limits", 8, "01 02 03", 2, false, 0, "00 FF 00 00 00 00 FF 00"},
      {"8 bits transparent index", 8, "02 01", 4, true, 2, "00 FF FF FF 00 FF 00 00"},
      {"8 bits transparent index unused", 8, "02", 4, false, 2, "00 00 FF 00"},
      {"4 bits", 4, "31", 4, false, 0, "00 00 00 00 00 FF 00 00"},
      {"2 bits", 2, "1B", 4, false, 0, "00 12 56 9A 00 FF 00 00 00 00 FF 00 00 00 00 00"},
      {"1 bit", 1, "80", 3, false, 0, "00 FF 00 00 00 12 56 9A 00 12 56 9A"},
      {"24 bits write nothing", 24, "01 02 03", 4, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UInt8> source = hex(c.source);
    std::vector<UInt8> destination(16, 0xCC);
    // The source size limits the row in bytes and pixelCount in pixels, and the smaller wins: 7F
    // FF with a count of 4 gives one pixel. The 16-byte destination has room for four, so no case
    // may ask for more.
    unpackRowToXRGB(c.bits, palette, source.data(), destination.data(), SInt64(source.size()), c.useTransparent,
                    c.transparentIndex, c.pixelCount);
    EXPECT_EQ(destination, row(c.written, 16, 0xCC));
  }
}

}  // namespace
}  // namespace od
