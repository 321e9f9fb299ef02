/*
 * Checks the GEM bit-image reader and writer against gemtopnm and against files put together byte
 * by byte. Small builders assemble headers, XIMG palettes and line opcodes; readPicture runs the
 * reader on the bytes and turns a refusal into an empty picture, so refusals are asserted as a
 * width of 0. The writer half goes the other way: Saved holds a document and a target folder,
 * writes an image and keeps the file's bytes, which are then read back and compared with the
 * colours put in.
 */
#include "Backend/Formats/Retro/GEMImage.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// Eight big-endian words, 16 bytes. words is the header's length in 16-bit words: 8 describes just
// these, and a caller that passes more appends the further words itself before the line data.
Bytes header(int words, int planes, int pattern, int w, int h) {
  Bytes b;
  for (int v : {1, words, planes, pattern, 85, 85, w, h}) test::be16(b, v);
  return b;
}
/// A 4-plane XIMG of the palette (components 0 to 1000) and rows given as opcodes.
Bytes ximg(const std::vector<std::array<int, 3>>& palette, int w, int h, const Bytes& data) {
  // 59 words: the 8 of header(), 3 for "XIMG" and the word after it, 48 for sixteen colours of
  // three components. The number does not follow the palette's size, so palette needs exactly 16
  // entries, or the line data would not start where the header says.
  Bytes b = header(11 + 3 * 16, 4, 1, w, h);
  b.insert(b.end(), {'X', 'I', 'M', 'G', 0, 0});
  for (const auto& c : palette)
    for (int v : c) test::be16(b, v);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
/// A bit string of a plane line.
Bytes bits(const Bytes& line) {
  Bytes b{0x80, UInt8(line.size())};
  b.insert(b.end(), line.begin(), line.end());
  return b;
}

RGBPicture readPicture(const Bytes& file, const std::string& name = "x.img") {
  test::CodecHarness h;
  if (!readGEMImage(h.args(file, name))) return {};
  return test::documentPicture(h);
}

/// netpbm's colours of a 4-plane file: gemtopnm shows the VDI palette, whatever the
/// XIMG palette says.
std::vector<std::array<UInt8, 3>> gemtopnmPalette(test::ScratchFolder& folder) {
  Bytes rows;
  for (int p = 0; p < 4; ++p) {
    Bytes line{0, 0};
    // Pixel x gets colour index x: plane p has a bit wherever bit p of x is set, the leftmost
    // pixel in the top bit. Plane 0 comes out as 55 55 and plane 3 as 00 FF.
    for (int x = 0; x < 16; ++x)
      if ((x >> p) & 1) line[std::size_t(x / 8)] |= UInt8(0x80 >> (x % 8));
    Bytes op = bits(line);
    rows.insert(rows.end(), op.begin(), op.end());
  }
  Bytes file = header(8, 4, 1, 16, 1);
  file.insert(file.end(), rows.begin(), rows.end());
  test::writeFileBytes(folder.file("pal.img"), file);
  const RGBPicture p = test::netpbmPicture(folder, "gemtopnm " + folder.file("pal.img"));
  std::vector<std::array<UInt8, 3>> out;
  for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) out.push_back({p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]});
  return out;
}

TEST(GEMImage, PbmtogemAndXIMGFilesEqualGemtopnm) {
  OD_REQUIRE_INSTALLED(test::haveTool("pbmtogem") && test::haveTool("gemtopnm"), "netpbm");
  test::ScratchFolder folder;
  // pbmtogem's monochrome files, of widths that fill whole bytes or not.
  for (int width : {8, 21, 100}) {
    SCOPED_TRACE(width);
    Bytes pbm;
    const std::string head = "P4\n" + std::to_string(width) + " 7\n";
    pbm.assign(head.begin(), head.end());
    for (int i = 0; i < (width + 7) / 8 * 7; ++i) pbm.push_back(UInt8(i % 5 == 0 ? 0xFF : (i * 37) & 0xFF));
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.pbm"), pbm));
    ASSERT_TRUE(test::shell("pbmtogem " + folder.file("in.pbm") + " > " + folder.file("x.img") + " 2>/dev/null"));
    const RGBPicture oracle = test::netpbmPicture(folder, "gemtopnm " + folder.file("x.img"));
    // Two empty pictures would compare equal, so the tool must have shown something before the
    // comparison counts.
    ASSERT_GT(oracle.width, 0);
    EXPECT_EQ(readPicture(test::readFileBytes(folder.file("x.img"))), oracle);
  }
  // 4-plane XIMG files with the VDI palette in their header: bit strings, solid and
  // pattern runs, and a scan line replicated.
  const auto vdi = gemtopnmPalette(folder);
  ASSERT_EQ(vdi.size(), 16u);
  std::vector<std::array<int, 3>> palette;
  // From 0 to 255 into XIMG's 0 to 1000, rounded down: 128 becomes 501, and the reader has to
  // arrive at 128 again for the pictures to agree.
  for (const auto& c : vdi) palette.push_back({c[0] * 1000 / 255, c[1] * 1000 / 255, c[2] * 1000 / 255});
  Bytes data;
  const auto add = [&](const Bytes& b) { data.insert(data.end(), b.begin(), b.end()); };
  add({0, 0, 0xFF, 3});                                         // the next scan line three times
  // At 24 pixels a plane line is 3 bytes. These give 12 34 56, then FF FF FF, A5 A5 A5 and 00 00
  // 00, one opcode kind per plane.
  add(bits({0x12, 0x34, 0x56})), add({0x83}), add({0x00, 3, 0xA5}), add({3});  // four plane lines
  // The second scan line mixes opcodes within a plane: 33 33 55 from a pattern run and a bit
  // string, FF FF 99 from a solid run and a bit string. With the first line's three copies it
  // makes up the height of 4.
  add(bits({0xF0, 0x0F, 0x81})), add(bits({1, 2, 3})), add({0x00, 2, 0x33, 0x80, 1, 0x55}), add({0x82, 0x80, 1, 0x99});
  const Bytes file = ximg(palette, 24, 4, data);
  ASSERT_TRUE(test::writeFileBytes(folder.file("four.img"), file));
  const RGBPicture oracle = test::netpbmPicture(folder, "gemtopnm " + folder.file("four.img"));
  ASSERT_EQ(oracle.height, 4);
  EXPECT_EQ(readPicture(file), oracle);
}

TEST(GEMImage, HeaderRulesAndOpcodes) {
  // Entry 1 of a 4-plane XIMG palette 1000, 0, 0 is pure red.
  std::vector<std::array<int, 3>> palette(16, {0, 0, 0});
  palette[1] = {1000, 0, 0};
  // Plane 0 all set, planes 1 to 3 clear: index 1.
  const RGBPicture r = readPicture(ximg(palette, 8, 1, Bytes{0x81, 0x01, 0x01, 0x01}));
  ASSERT_EQ(r.width, 8);
  EXPECT_EQ(Bytes(r.rgb.begin(), r.rgb.begin() + 3), (Bytes{255, 0, 0}));

  // A monochrome line after 00 00 FF 05 stands for five lines; entry 0 is white.
  Bytes mono = header(8, 1, 1, 8, 6);
  mono.insert(mono.end(), {0, 0, 0xFF, 5, 0x80, 1, 0x81, 0x80, 1, 0xFF});
  const RGBPicture m = readPicture(mono);
  ASSERT_EQ(m.height, 6);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(m.rgb[std::size_t(y * 24)], 0) << "row " << y << " pixel 0 black";
  EXPECT_EQ(m.rgb[3], 255) << "pixel 1 white";
  EXPECT_EQ(m.rgb[std::size_t(5 * 24 + 3)], 0) << "row 5 is its own line";

  // The extension decides; a longer header needs "XIMG".
  Bytes nine = header(9, 1, 1, 8, 1);
  // The two zero bytes are the ninth header word, standing where "XIMG" would begin; the line
  // after them is well formed, so the refusal comes from the header.
  nine.insert(nine.end(), {0, 0, 0x80, 1, 0xFF});
  EXPECT_EQ(readPicture(nine, "x.IMG").width, 0);
  EXPECT_EQ(readPicture(mono, "x.bin").width, 0);
  // The same bytes fail as x.bin and pass as x.Img: the extension is compared without regard to
  // case.
  EXPECT_EQ(readPicture(mono, "x.Img").width, 8);
}

TEST(GEMImage, AHeightTheDataDoesNotReachIsTheRowsThatArrived) {
  // Each decoder's road with a header claiming 65,535 rows and data for one: the picture
  // is that row and the one the data broke off in, not 65,535 rows allocated first.
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"monochrome", header(8, 1, 1, 16, 65535)},
      {"four planes", header(8, 4, 1, 8, 65535)},
      {"chunky RGB", header(8, 24, 3, 2, 65535)},
  };
  // One complete row for each case: 2 bytes for 16 pixels here, one byte for each of four planes
  // next, and 6 bytes for two RGB pixels last.
  cases[0].file.insert(cases[0].file.end(), {0x80, 2, 0xFF, 0x00});
  for (int plane = 0; plane < 4; ++plane) cases[1].file.insert(cases[1].file.end(), {0x80, 1, 0xFF});
  cases[2].file.insert(cases[2].file.end(), {0x80, 6, 255, 0, 0, 0, 0, 255});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The report outlives a read, so without this an earlier case's report would satisfy the check
    // of a later one.
    clearIncompleteImageData();
    const RGBPicture r = readPicture(c.file);
    EXPECT_GT(r.width, 0);
    EXPECT_EQ(r.height, 2);
    EXPECT_TRUE(incompleteImageDataReported());
  }
}

// ---- The writer ---------------------------------------------------------------------------

struct Saved {
  test::CodecHarness h;
  test::WriteTarget target;
  bool ok = false;
  Bytes file;
  void write(CGContextRef image, SInt64 option = 0) {
    if (option) target.options.setInteger(option, "ODSaveOptionProcessIMG");
    // The document comes from h, so a test sets depth and palette in h.rec() before it calls
    // write.
    ok = writeGEMImage(target.args(h.context.get(), h.document.get(), image, "out.img"));
    file = test::readFileBytes(target.folder.file("out.img"));
  }
};

TEST(GEMImage, WrittenFilesReadBack) {
  OD_REQUIRE_INSTALLED(test::haveTool("gemtopnm"), "netpbm");
  test::ScratchFolder folder;
  const auto vdi = gemtopnmPalette(folder);
  ASSERT_EQ(vdi.size(), 16u);
  struct Case {
    const char* name;
    SInt64 bits;  // of the palette document; 16 and 32 colour images
    SInt64 option;
    // Expected in bytes 5 and 7 of the file, the low halves of the big-endian plane and
    // pattern-length words.
    int planes, pattern;
    bool byGemtopnm;
  };
  const Case cases[] = {{"1 plane", 1, 0, 1, 1, true},   {"4 planes", 4, 0, 4, 1, true}, {"8 planes", 8, 0, 8, 1, false},
                        {"15 planes", 16, 0, 15, 1, false}, {"24 planes", 32, 1, 24, 1, false},
                        {"chunky RGB", 32, 2, 24, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Saved s;
    // 37 pixels end inside a byte, so each plane line has unused bits at its end that must not
    // show up as pixels.
    const SInt64 w = 37, h = 6;
    RGBPicture shown{w, h, {}};
    CGContextRef image;
    if (c.bits <= 8) {
      s.h.rec()->BitsProPixel = c.bits;
      // The 4-plane file is also shown by gemtopnm, so its document takes the colours that tool
      // knows; the other depths use a computed ramp, replaced just below for one plane.
      for (int i = 0; i < 256; ++i)
        if (c.bits == 4) assignRGBColor8(&s.h.rec()->Palette[i], vdi[std::size_t(i % 16)][0], vdi[std::size_t(i % 16)][1], vdi[std::size_t(i % 16)][2]);
        else assignRGBColor8(&s.h.rec()->Palette[i], UInt8(i), UInt8(255 - i), UInt8(i * 7));
      if (c.bits == 1) setBlackWhitePalette(false, s.h.rec()->Palette);
      for (SInt64 i = 0; i < w * h; ++i) {
        const RGBColor& col = s.h.rec()->Palette[(i * 5 + i / 3) % (1 << c.bits)];
        shown.rgb.insert(shown.rgb.end(), {UInt8(col.red >> 8), UInt8(col.green >> 8), UInt8(col.blue >> 8)});
      }
      image = test::xrgbImage(w, h, shown.rgb);
    } else if (c.bits == 16) {
      image = ODQCreateRGB555BitmapContext(std::size_t(w), std::size_t(h));
      auto* p = static_cast<UInt8*>(CGBitmapContextGetData(image));
      for (SInt64 y = 0; y < h; ++y)
        for (SInt64 x = 0; x < w; ++x) {
          // Red in bits 10 to 14, green in 5 to 9, blue in 0 to 4, stored high byte first below:
          // 31, 0, 1 is 7C 01.
          const UInt32 r = UInt32(x % 32), g = UInt32((x * 3 + y) % 32), b = UInt32((7 * y) % 32), v = r << 10 | g << 5 | b;
          UInt8* at = p + std::size_t(y) * CGBitmapContextGetBytesPerRow(image) + std::size_t(2 * x);
          at[0] = UInt8(v >> 8), at[1] = UInt8(v);
          // Shown as the layers widen 5 bits: to the nearest of 255 levels.
          for (UInt32 k : {r, g, b}) shown.rgb.push_back(UInt8((k * 255 + 15) / 31));
        }
    } else {
      shown = test::patternPicture(w, h, 250, 9);
      image = test::xrgbImage(w, h, shown.rgb);
    }
    const Bytes before = test::contextRGBA(image);
    s.write(image, c.option);
    EXPECT_EQ(test::contextRGBA(image), before) << "the document's image stays as it is";
    CGContextRelease(image);
    ASSERT_TRUE(s.ok);
    ASSERT_GE(s.file.size(), 16u);
    EXPECT_EQ(s.file[5], c.planes);
    EXPECT_EQ(s.file[7], c.pattern);
    if (c.byGemtopnm) {
      ASSERT_TRUE(test::writeFileBytes(folder.file("w.img"), s.file));
      EXPECT_EQ(test::netpbmPicture(folder, "gemtopnm " + folder.file("w.img")), shown);
    }
    EXPECT_EQ(readPicture(s.file), shown);
  }
}

TEST(GEMImage, LineEncoding) {
  struct Case {
    Bytes line;
    SInt64 pattern;
    Bytes encoded;
  };
  // Zero and FF runs pack the count into the opcode, a repeated byte becomes a pattern run, and
  // other bytes a bit string. With a pattern length of 3, 7 7 7 is one group with nothing to
  // repeat, and it is expected as bit strings of 1 and 2 bytes.
  const Case cases[] = {
      {Bytes(5, 0), 1, {5}},
      {Bytes(3, 0xFF), 1, {0x83}},
      {{7, 7, 7}, 1, {0, 3, 7}},
      {{1, 2, 3}, 1, {0x80, 3, 1, 2, 3}},
      {{7, 7, 7}, 3, {0x80, 1, 7, 0x80, 2, 7, 7}},
  };
  for (const Case& c : cases) {
    Bytes out;
    encodeGEMLine(&out, c.line.data(), SInt64(c.line.size()), c.pattern);
    EXPECT_EQ(out, c.encoded);
  }
}

}  // namespace
}  // namespace od
