/*
 * Tests the RD-175 and MSX readers through a codec harness, and the C64, Spectrum and YJK decoders
 * by direct calls on byte buffers. Inputs are mostly arithmetic patterns whose neighbouring bytes
 * and rows differ, so a wrong offset shows up as a wrong colour. Expected pixels are worked out
 * again in the tests from the layout formulas and picked at edges where a formula changes. The
 * readers are also given a wrong name, length or mark and must refuse.
 */
#include "Backend/Formats/Minor/HomeComputer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// The term i / 768 is needed: 768 × 7 is a multiple of 256, so i × 7 alone would give identical
// 768-byte sensor rows and a mixed-up row could pass.
Bytes rd175File(SInt64 length) {
  Bytes b(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = UInt8((i * 7 + i / 768) & 0xFF);
  return b;
}

std::array<UInt8, 3> at(const RGBPicture& p, SInt64 x, SInt64 y) {
  const std::size_t i = std::size_t(3 * (y * p.width + x));
  return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}

TEST(MinoltaRD175Test, SensorRowsMakePairsOfEqualRows) {
  const Bytes file = rd175File(kRD175FileBytes);
  test::CodecHarness h;
  ASSERT_TRUE(readMinoltaRD175Image(h.args(file, "camera.mdc")));
  const RGBPicture p = test::documentPicture(h);
  ASSERT_EQ(p.width, 1536);
  ASSERT_EQ(p.height, 988);
  EXPECT_EQ(h.verfahren(), "Minolta RD-175");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".MDC"));
  for (SInt64 i : {0, 7, 491, 492, 493}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(std::equal(p.rgb.begin() + 3 * 1536 * 2 * i, p.rgb.begin() + 3 * 1536 * (2 * i + 1),
                           p.rgb.begin() + 3 * 1536 * (2 * i + 1)));
    // The sensors' offsets: G1, RB and G2 of sensor row i.
    const SInt64 q = i / 6, m = i % 6;
    // A field holds 82 rows of 768 bytes, 62,976 in all. G1 and RB fields alternate, hence the
    // stride of 125,952, and the six G2 fields follow at 755,712. Row 7 has q = 1 and m = 1, so
    // its G1 bytes start at 512 + 125,952 + 768 = 127,232. Rows 492 and 493 lie behind all the
    // fields, and the G2 bytes of row 493 end at 1,138,688, the length the layout needs.
    const SInt64 g1 = 512 + (i < 492 ? m * 125952 + q * 768 : 768 * i + 755712);
    const SInt64 rb = 512 + (i < 492 ? m * 125952 + 62976 + q * 768 : 768 * i + 757248);
    const SInt64 g2 = 512 + (i < 492 ? 755712 + m * 62976 + q * 768 : 768 * i + 758784);
    for (SInt64 k : {0, 1, 766, 767}) {
      // Red and blue share a sensor row in pairs, red at the even byte and blue after it, so k =
      // 766 and k = 767 both take bytes 766 and 767.
      const SInt64 even = k - k % 2;
      const auto f = [&](SInt64 o) { return file[std::size_t(o)]; };
      EXPECT_EQ(at(p, 2 * k, 2 * i), (std::array<UInt8, 3>{f(rb + even), f(g1 + k), f(rb + even + 1)}));
      EXPECT_EQ(at(p, 2 * k + 1, 2 * i), (std::array<UInt8, 3>{f(rb + even), f(g2 + k), f(rb + even + 1)}));
    }
  }
  // A file short of the layout, or of another name, is not read.
  test::CodecHarness shortFile, other;
  EXPECT_FALSE(readMinoltaRD175Image(shortFile.args(rd175File(kRD175FileBytes - 1), "camera.MDC")));
  EXPECT_EQ(getCurrentImageContext(shortFile.document.get()), nullptr);
  EXPECT_FALSE(readMinoltaRD175Image(other.args(file, "camera.raw")));
}

TEST(MSXTest, ScreenEightAndTwelveByTheExtensionAsWritten) {
  const Bytes file = test::msxFile(3, 8);
  test::CodecHarness twelve, eight;
  ASSERT_TRUE(readMSXImage(twelve.args(file, "pic.S12")));
  ASSERT_TRUE(readMSXImage(eight.args(file, "pic.s12")));
  EXPECT_EQ(twelve.rec()->BitsProPixel, 32);
  EXPECT_EQ(eight.rec()->BitsProPixel, 8);
  EXPECT_EQ(twelve.verfahren(), "MSX");
  EXPECT_EQ(eight.rec()->Format, FOUR_CHAR_CODE("MSX "));

  // Screen 8: GGGRRRBB widened to 8 bits per channel.
  const RGBPicture p8 = test::documentPicture(eight);
  ASSERT_EQ(p8.width, 256);
  ASSERT_EQ(p8.height, 212);
  for (SInt64 i : {0, 300, 256 * 212 - 1}) {
    const UInt8 v = file[std::size_t(7 + i)];
    const auto widen = [](int c) { return UInt8(c << 5 | c << 2 | c >> 1); };
    EXPECT_EQ(at(p8, i % 256, i / 256), (std::array<UInt8, 3>{widen((v >> 2) & 7), widen(v >> 5), UInt8((v & 3) * 85)}));
  }
  // Screen 12: the YJK pixels of the group.
  std::uint16_t px[4];
  decodeMSXYJKGroup(file.data() + 7, px);
  const RGBPicture p12 = test::documentPicture(twelve);
  for (int i = 0; i < 4; ++i) {
    const auto five = [](int v) { return UInt8(v << 3 | v >> 2); };
    const std::array<UInt8, 3> expected = {five(px[i] >> 10 & 31), five(px[i] >> 5 & 31), five(px[i] & 31)};
    // One step of difference is allowed because five bits can be widened by repeating bits or by
    // scaling: 3 becomes 24 one way and 25 the other.
    for (int c = 0; c < 3; ++c)
      EXPECT_LE(std::abs(at(p12, i, 0)[std::size_t(c)] - expected[std::size_t(c)]), 1) << i << " " << c;
  }
  // Other lengths or a missing 0xFE are someone else's.
  Bytes noMark = file;
  noMark[0] = 0;
  for (const Bytes& f : {test::msxFile(3, 7), noMark}) {
    test::CodecHarness h;
    EXPECT_FALSE(readMSXImage(h.args(f, "pic.sc8")));
  }
}

TEST(MSXTest, YJKGroups) {
  struct Case {
    std::array<UInt8, 4> group;
    std::array<std::uint16_t, 4> pixels;
  };
  const auto rgb = [](int r, int g, int b) { return std::uint16_t(r << 10 | g << 5 | b); };
  // The values follow red = Y + J, green = Y + K and blue = (5Y - 2J - K) / 4, held in 0 to 31. In
  // the second group Y = 10 gives 9, 11 and 51 / 4 = 12, while Y = 0 would give red -1 and Y = 31
  // green 32, so both clamps are hit.
  const Case cases[] = {
      // J and K 0: grey, blue 5Y / 4 up to 31.
      {{8 << 3, 16 << 3, 24 << 3, 31 << 3}, {rgb(8, 8, 10), rgb(16, 16, 20), rgb(24, 24, 30), rgb(31, 31, 31)}},
      // K = 1 (low bits of bytes 1, 0: 0, 1), J = -1 (low bits of bytes 3, 2: 7, 7).
      {{UInt8(10 << 3 | 1), UInt8(10 << 3), UInt8(0 << 3 | 7), UInt8(31 << 3 | 7)},
       {rgb(9, 11, 12), rgb(9, 11, 12), rgb(0, 1, 0), rgb(30, 31, 31)}},
  };
  for (const Case& c : cases) {
    std::uint16_t out[4];
    decodeMSXYJKGroup(c.group.data(), out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.pixels[std::size_t(i)]) << i;
  }
}

TEST(SpectrumTest, RowMappingAndAttributes) {
  struct Row {
    int display, memory;
  };
  // Within a third of 64 rows the low three bits of the display row trade places with the next
  // three: row 130 is 128 + 2 and lies at 128 + 2 × 8 = 144.
  for (const Row r : {Row{0, 0}, Row{1, 8}, Row{8, 1}, Row{63, 63}, Row{64, 64}, Row{65, 72}, Row{191, 191},
                      Row{130, 144}}) {
    EXPECT_EQ(mapSpectrumRow(r.display), r.memory) << r.display;
  }
  Bytes screen(6912, 0);
  // Display row 1 lies in memory row 8: bits 1010 0000 there.
  screen[8 * 32] = 0xA0;
  screen[6144] = 0x47;      // bright white ink on black paper
  screen[6144 + 1] = 0x11;  // blue ink on red paper, not bright
  // The 0xEE fill shows whether the first byte of a pixel is left alone.
  std::vector<UInt8> pixels(192 * 1024, 0xEE);
  decodeSpectrumScreen(screen.data(), pixels.data(), 1024);
  const auto px = [&](int x, int y) {
    const UInt8* p = pixels.data() + y * 1024 + x * 4;
    return std::array<UInt8, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(0, 1), (std::array<UInt8, 4>{0xEE, 255, 255, 255}));
  EXPECT_EQ(px(1, 1), (std::array<UInt8, 4>{0xEE, 0, 0, 0}));
  EXPECT_EQ(px(2, 1), (std::array<UInt8, 4>{0xEE, 255, 255, 255}));
  EXPECT_EQ(px(0, 0), (std::array<UInt8, 4>{0xEE, 0, 0, 0}));
  EXPECT_EQ(px(8, 0), (std::array<UInt8, 4>{0xEE, 0xD7, 0, 0}));
  screen[32 * 0 + 1] = 0x80;
  decodeSpectrumScreen(screen.data(), pixels.data(), 1024);
  EXPECT_EQ(px(8, 0), (std::array<UInt8, 4>{0xEE, 0, 0, 0xD7}));
}

TEST(C64Test, ModesAndTheirFixedEdges) {
  Bytes bitmap(16000), screen(8 * 2048), colour(1024), background(206);
  for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = UInt8(i * 37);
  // 2,048 × 13 is a multiple of 256, so without i / 2048 the eight banks would be equal and a
  // wrong bank would go unnoticed.
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = UInt8(i * 13 + i / 2048);
  for (std::size_t i = 0; i < colour.size(); ++i) colour[i] = UInt8(i * 5);
  for (std::size_t i = 0; i < background.size(); ++i) background[i] = UInt8(i % 16);
  const auto decode = [&](int mode) {
    Bytes out(std::size_t(mode == 4 ? 160 * 200 : mode == 3 ? 80 * 400 : 80 * 200), 0);
    decodeC64Bitmap(mode, bitmap.data(), screen.data(), colour.data(), background.data(), out.data());
    return out;
  };
  const auto index = [](const Bytes& out, int rowBytes, int x, int y) {
    const UInt8 b = out[std::size_t(y * rowBytes + x / 2)];
    return x % 2 ? b & 15 : b >> 4;
  };
  // Mode 4: the first 24 pixels are 15 whatever the bitmap holds; then screen nibbles.
  const Bytes hires = decode(4);
  for (int y : {0, 9, 199}) {
    for (int x = 0; x < 24; ++x) EXPECT_EQ(index(hires, 160, x, y), 15);
    for (int x : {24, 100, 319}) {
      const UInt8 bits = bitmap[std::size_t(y % 8 + (x / 8) * 8 + (y / 8) * 320)];
      const UInt8 s = screen[std::size_t((y % 8) * 2048 + (y / 8) * 40 + x / 8)];
      EXPECT_EQ(index(hires, 160, x, y), (bits >> (7 - x % 8)) & 1 ? s >> 4 : s & 15) << x << "," << y;
    }
  }
  // Multicolour modes: the pair's colour source.
  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    const Bytes out = decode(mode);
    for (int y : {0, 13, mode == 3 ? 399 : 199})
      for (int x : {0, 5, 12, 50, 159}) {
        const int cell = (y / 8) * 40 + x / 4;
        const int v = (bitmap[std::size_t(y % 8 + (x / 4) * 8 + (y / 8) * 320)] >> (6 - 2 * (x % 4))) & 3;
        const UInt8 s = screen[std::size_t((mode == 2 ? 0 : y % 8) * 2048 + cell)];
        // Mode 3 has 50 × 40 = 2,000 cells but 1,024 colour bytes, so the cell number wraps: cell
        // 1,999 reads colour byte 975. Mode 1 takes the background of row y from entry y + 6,
        // which is why 200 rows need 206 entries.
        int expected = v == 0   ? (mode == 3 ? 0 : background[std::size_t(mode == 1 ? y + 6 : 0)])
                       : v == 1 ? s >> 4
                       : v == 2 ? s & 15
                                : colour[std::size_t(mode == 3 ? cell & 1023 : cell)] & 15;
        // In modes 1 and 3 the first three cells ignore screen and colour memory: pairs 1 and 2
        // become 15, pair 3 becomes 9, and pair 0 keeps the background.
        if (x < 12 && mode != 2 && v != 0) expected = v == 3 ? 9 : 15;
        EXPECT_EQ(index(out, 80, x, y), expected) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace od
