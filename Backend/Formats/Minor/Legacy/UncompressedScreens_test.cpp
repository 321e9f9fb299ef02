// The uncompressed legacy screens built from their layouts, the worked examples of
// each, and the ZX Spectrum screen against ImageMagick's SCR reader.
#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Formats/Minor/Legacy/UncompressedScreens.h"
#include "Backend/Formats/Minor/Legacy/LegacyRasterTestSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

using Pixel = test::LegacyPixel;
using test::legacyPixelAt;

bool probedVitronic(const CodecReadArgs& a) { return readVitronicImage(a, true); }
bool openedVitronic(const CodecReadArgs& a) { return readVitronicImage(a, false); }
bool openedBUF(const CodecReadArgs& a) { return readBUFImage(a, false); }

TEST(UncompressedScreens, SpectrumScreenNeedsItsExtension) {
  Bytes screen(6912, 0);
  screen[0] = 0x80;       // the first pixel's bit set
  screen[6144] = 0x47;    // bright white ink on black paper
  screen[6145] = 0x0A;    // red ink on blue paper, not bright
  const RGBPicture p = test::readWith(readSpectrumSCRImage, screen, "shot.scr");
  ASSERT_EQ(p.width, 256);
  ASSERT_EQ(p.height, 192);
  EXPECT_EQ(legacyPixelAt(p, 0, 0), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(p, 1, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(p, 8, 0), (Pixel{0, 0, 0xD7}));
  EXPECT_TRUE(test::readWith(readSpectrumSCRImage, screen, "shot.bin").rgb.empty());
  Bytes longer = screen;
  longer.push_back(0);
  EXPECT_TRUE(test::readWith(readSpectrumSCRImage, longer, "shot.scr").rgb.empty());
}

TEST(UncompressedScreens, SpectrumScreenAsImageMagickReadsIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  // Ink and paper of every colour pair across the cells, patterned bits.
  Bytes screen = test::seededBytes(6912, 3);
  for (std::size_t i = 6144; i < 6912; ++i) screen[i] &= 0x7F;  // no flash
  const RGBPicture ours = test::readWith(readSpectrumSCRImage, screen, "x.scr");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("x.scr"), screen));
  const RGBPicture theirs = test::netpbmPicture(folder, "convert " + folder.file("x.scr") + " ppm:-");
  ASSERT_EQ(theirs.width, 256);
  ASSERT_EQ(theirs.height, 192);
  // ImageMagick has levels of its own: the pictures agree in which of the two colours
  // of a cell each pixel takes, so each of our colours maps to one of theirs.
  std::map<std::array<UInt8, 3>, std::array<UInt8, 3>> mapping;
  for (SInt64 y = 0; y < 192; ++y)
    for (SInt64 x = 0; x < 256; ++x) {
      const auto [it, fresh] = mapping.emplace(legacyPixelAt(ours, x, y), legacyPixelAt(theirs, x, y));
      ASSERT_EQ(it->second, legacyPixelAt(theirs, x, y)) << x << " " << y;
    }
  EXPECT_GE(mapping.size(), 8u);
}

TEST(UncompressedScreens, PFSArtAsImageMagickReadsIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  // 21 wide: rows of three bytes padded to four, patterned bits.
  Bytes art = {0, 0, 21, 0, 0, 0, 6, 0};
  const Bytes rows = test::seededBytes(4 * 6, 8);
  art.insert(art.end(), rows.begin(), rows.end());
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("x.art"), art));
  const RGBPicture ours = test::readWith(readARTImage, art, "x.art");
  ASSERT_EQ(ours.width, 21);
  EXPECT_EQ(ours, test::netpbmPicture(folder, "convert art:" + folder.file("x.art") + " ppm:-"));
}

TEST(UncompressedScreens, WorkedExamples) {
  // VITRONIC: the height follows from the length, raised to 10.
  Bytes vtp = {0, 100};
  vtp.resize(2 + 100 * 10, 7);
  const RGBPicture v = test::readWith(probedVitronic, vtp, "a.vtp");
  EXPECT_EQ(v.width, 100);
  EXPECT_EQ(v.height, 10);
  EXPECT_TRUE(test::readWith(probedVitronic, vtp, "a.bin").rgb.empty());
  EXPECT_EQ(test::readWith(openedVitronic, vtp, "a.bin").height, 10);
  Bytes shortVtp(vtp.begin(), vtp.begin() + 2 + 100 * 5);
  EXPECT_TRUE(test::readWith(openedVitronic, shortVtp, "a.vtp").rgb.empty());

  // SHP: five shapes make a grid of 2 rows and 3 columns, the last cell empty.
  Bytes shp(5 * 577, 0);
  shp[0] = 0x0B, shp[1] = 0x34, shp[2] = 0x58;
  for (int k = 0; k < 5; ++k) shp[std::size_t(577 * k + 4)] = 0x80;  // each shape's top left pixel
  const RGBPicture s = test::readWith(readSHPImage, shp);
  ASSERT_EQ(s.width, 264);
  ASSERT_EQ(s.height, 104);
  EXPECT_EQ(legacyPixelAt(s, 0, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(s, 176, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(s, 88, 52), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(s, 176, 52), test::kLegacyWhite);  // the sixth cell

  // Sinclair QL: 0xFF, 0x00 in the high-resolution mode gives eight green pixels; a
  // run that cannot ask is refused with the caller's flag set.
  Bytes ql(32768, 0);
  ql[0] = 0xFF, ql[1] = 0x00;
  {
    test::CodecHarness h;
    CodecReadArgs a = h.args(ql);
    a.alertKind = 0;
    ASSERT_TRUE(readSinclairQLImage(a));
    const RGBPicture q = test::documentPicture(h);
    ASSERT_EQ(q.width, 512);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(legacyPixelAt(q, x, 0), (Pixel{0, 255, 0})) << x;
    EXPECT_EQ(legacyPixelAt(q, 8, 0), test::kLegacyBlack);
  }
  // The window's open (mode 5) reads it too; the batch (1), the slide show (2) and
  // the previews (3, 4) refuse it with the caller's flag set.
  for (int mode : {1, 2, 3, 4, 5}) {
    test::CodecHarness h;
    CodecReadArgs a = h.args(ql);
    a.alertKind = mode;
    EXPECT_EQ(readSinclairQLImage(a), mode == 5) << mode;
    EXPECT_EQ(h.cancel, mode == 5 ? 0 : 1) << mode;
  }

  // BUF: hue 0, saturation 0, value 255 is white; at x = 0 of row 1 it lands at the
  // right end of the row. Data short of the three planes is not BUF.
  Bytes buf(3 * 512 * 400, 0);
  buf[2 * 512 * 400 + 512] = 255;
  const RGBPicture u = test::readWith(openedBUF, buf, "x.buf");
  ASSERT_EQ(u.width, 512);
  EXPECT_EQ(legacyPixelAt(u, 511, 1), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(u, 0, 1), test::kLegacyBlack);
  buf.pop_back();
  EXPECT_TRUE(test::readWith(openedBUF, buf, "x.buf").rgb.empty());
}

TEST(UncompressedScreens, EachLayoutDecodedAsBuilt) {
  // AAI: blue, green, red, alpha; an alpha of all 255 is dropped.
  Bytes aai = {2, 0, 0, 0, 1, 0, 0, 0, 10, 20, 30, 255, 40, 50, 60, 255};
  EXPECT_EQ(test::readWith(readDuneAAIImage, aai, "a.aai").rgb, (Bytes{30, 20, 10, 60, 50, 40}));
  EXPECT_TRUE(test::readWith(readDuneAAIImage, Bytes(aai.begin(), aai.end() - 1), "a.aai").rgb.empty());

  // VBM: 16 × 2, a set bit black; by the length or by the extension.
  Bytes vbm = {0x42, 0x4D, 0xCB, 0x02, 0, 16, 0, 2, 0x80, 0x01, 0xFF, 0x00};
  const RGBPicture m = test::readWith(readVBMImage, vbm, "x");
  ASSERT_EQ(m.width, 16);
  EXPECT_EQ(legacyPixelAt(m, 0, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(m, 1, 0), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(m, 15, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(m, 7, 1), test::kLegacyBlack);
  Bytes vbmShort(vbm.begin(), vbm.end() - 2);
  EXPECT_TRUE(test::readWith(readVBMImage, vbmShort, "x").rgb.empty());
  EXPECT_EQ(legacyPixelAt(test::readWith(readVBMImage, vbmShort, "x.vbm"), 0, 1), test::kLegacyWhite);

  // Voxel: 512 rows of 512 greys.
  Bytes voxel(262144, 0);
  voxel[513] = 200;
  EXPECT_EQ(legacyPixelAt(test::readWith(readVoxelImage, voxel), 1, 1), (Pixel{200, 200, 200}));

  // ".D": bits reversed, then each odd byte takes the one two places to its right.
  Bytes d(8000, 0);
  d[3] = 0x01;  // reversed 0x80 lands in byte 1: pixel 8
  d[1] = 0x80;  // reversed 0x01 moves to byte 39: pixel 319
  const RGBPicture dd = test::readWith(readDotDImage, d, "pic.d");
  ASSERT_EQ(dd.width, 320);
  EXPECT_EQ(legacyPixelAt(dd, 8, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(dd, 319, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(dd, 31, 0), test::kLegacyWhite);
  EXPECT_TRUE(test::readWith(readDotDImage, d, "pic.e").rgb.empty());

  // ART: 9 wide (rows of 2 bytes), a set bit white.
  Bytes art = {0, 0, 9, 0, 0, 0, 1, 0, 0x80, 0x80};
  const RGBPicture a = test::readWith(readARTImage, art, "c.art");
  ASSERT_EQ(a.width, 9);
  EXPECT_EQ(legacyPixelAt(a, 0, 0), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(a, 1, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(a, 8, 0), test::kLegacyWhite);

  // ColoRIX: 6-bit palette entries.
  Bytes rix(778, 0);
  std::memcpy(rix.data(), "RIX3", 4);
  rix[4] = 2, rix[6] = 1;
  rix[10 + 3] = 63, rix[10 + 4] = 32, rix[10 + 5] = 1;
  rix.insert(rix.end(), {0, 1});
  EXPECT_EQ(test::readWith(readColoRIXImage, rix).rgb, (Bytes{0, 0, 0, 255, 130, 4}));
  rix.push_back(0);
  EXPECT_TRUE(test::readWith(readColoRIXImage, rix).rgb.empty());
}

}  // namespace
}  // namespace od
