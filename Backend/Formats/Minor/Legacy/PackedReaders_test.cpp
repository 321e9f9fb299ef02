// The packed and delegating readers: MSP against Pillow (a file Pillow writes and a
// run-length file), and the worked examples of Alias PIX, PC Paint, BAYO, 4D and PTG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Minor/Legacy/PackedReaders.h"
#include "Backend/Formats/Minor/Legacy/LegacyRasterTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;
using Pixel = test::LegacyPixel;
using test::legacyPixelAt;

void le16At(Bytes& b, std::size_t at, int v) { b[at] = UInt8(v), b[at + 1] = UInt8(v >> 8); }

// An MSP "LinS" file: the header, the row table and each row's packets.
Bytes linSFile(int width, const std::vector<Bytes>& rows, const char* signature = "LinS") {
  Bytes b(32, 0);
  std::memcpy(b.data(), signature, 4);
  le16At(b, 4, width);
  le16At(b, 6, int(rows.size()));
  for (const Bytes& r : rows) test::putLE(b, UInt32(r.size()), 2);
  for (const Bytes& r : rows) b.insert(b.end(), r.begin(), r.end());
  // The header's words XOR to 0 through the checksum at 24.
  UInt32 sum = 0;
  for (std::size_t i = 0; i < 32; i += 2) sum ^= UInt32(b[i] | b[i + 1] << 8);
  le16At(b, 24, int(sum));
  return b;
}

RGBPicture pillowPicture(const test::ScratchFolder& folder, const std::string& file) {
  const std::string out = folder.file("pillow.ppm");
  if (!test::runCommand("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + file + "').convert('RGB').save('" +
                        out + "')\""))
    return {};
  return test::parsePPM(test::readFileBytes(out));
}

TEST(PackedReaders, MSPEqualsPillowsDecode) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  // Pillow writes "DanM": its rows as they are.
  const std::string danM = folder.file("pillow.msp");
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
                               "rng = np.random.default_rng(4); a = rng.integers(0, 2, (37, 64)).astype(bool); "
                               "a[0, 0] = False; Image.fromarray(a).save('" + danM + "')\""));
  const Bytes danMBytes = test::readFileBytes(danM);
  ASSERT_EQ(std::string(danMBytes.begin(), danMBytes.begin() + 4), "DanM");
  const RGBPicture ours = test::readWith(readMSPImage, danMBytes);
  ASSERT_EQ(ours.width, 64);
  EXPECT_EQ(ours, pillowPicture(folder, danM));
  EXPECT_EQ(legacyPixelAt(ours, 0, 0), test::kLegacyBlack);
  // A header whose words no longer XOR to 0 is one Pillow refuses ("bad MSP checksum"):
  // refused as damaged, whichever word changed (the width, or a reserved one).
  for (const std::size_t at : {std::size_t(4), std::size_t(14)}) {
    SCOPED_TRACE(at);
    Bytes flipped = danMBytes;
    flipped[at] ^= 0x01;
    ASSERT_TRUE(test::writeFileBytes(folder.file("flipped.msp"), flipped));
    EXPECT_TRUE(pillowPicture(folder, folder.file("flipped.msp")).rgb.empty());
    clearIncompleteImageData();
    EXPECT_EQ(test::readWith(readMSPImage, flipped).height, 0);
    EXPECT_TRUE(damagedImageDataReported());
    EXPECT_NE(incompleteImageDataReason().find("checksum"), std::string::npos) << incompleteImageDataReason();
  }

  // "LinS": literal and run packets, a row split over both kinds.
  const Bytes linS = linSFile(32, {{2, 0xF0, 0x0F, 0, 2, 0xAA},
                                   {0, 4, 0xFF},
                                   {1, 0x00, 0, 3, 0x81}});
  ASSERT_TRUE(test::writeFileBytes(folder.file("lins.msp"), linS));
  const RGBPicture packed = test::readWith(readMSPImage, linS);
  ASSERT_EQ(packed.height, 3);
  EXPECT_EQ(packed, pillowPicture(folder, folder.file("lins.msp")));
  EXPECT_EQ(legacyPixelAt(packed, 0, 0), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(packed, 4, 0), test::kLegacyBlack);
}

TEST(PackedReaders, MSPRunLengthCases) {
  // A row of length 0 is black; a "DanM" file too short for its rows is read as the
  // run-length data it was taken for before.
  const RGBPicture zero = test::readWith(readMSPImage, linSFile(16, {{0, 2, 0xFF}, {}}));
  ASSERT_EQ(zero.height, 2);
  EXPECT_EQ(legacyPixelAt(zero, 3, 0), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(zero, 3, 1), test::kLegacyBlack);
  Bytes shortDanM = linSFile(64, {{0, 8, 0x00}, {0, 8, 0xFF}}, "DanM");
  const RGBPicture s = test::readWith(readMSPImage, shortDanM);
  ASSERT_EQ(s.height, 2);
  EXPECT_EQ(legacyPixelAt(s, 10, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(s, 10, 1), test::kLegacyWhite);
}

bool probedPIX(const CodecReadArgs& a) { return readAliasPIXImage(a, true); }

TEST(PackedReaders, AliasPIXAsGraphicsMagickReadsIt) {
  // Debian's ImageMagick returns no picture for any PIX file; GraphicsMagick's coder
  // reads the 24-bit ones.
  OD_REQUIRE_INSTALLED(test::haveTool("gm"), "graphicsmagick");
  // Packets of 1 to 6 pixels, each row's last one cut by the row's end (runs, as the
  // writers make them, stay within their row).
  const Bytes pattern = test::seededBytes(600, 9);
  Bytes pix = {0, 7, 0, 5, 0, 0, 0, 0, 0, 24};
  for (std::size_t at = 0, made = 0; made < 7 * 5; at += 4) {
    const UInt8 count = UInt8(std::min<std::size_t>(1 + pattern[at] % 6, 7 - made % 7));
    pix.insert(pix.end(), {count, pattern[at + 1], pattern[at + 2], pattern[at + 3]});
    made += count;
  }
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("x.pix"), pix));
  const RGBPicture ours = test::readWith(probedPIX, pix, "x.pix");
  ASSERT_EQ(ours.width, 7);
  EXPECT_EQ(ours, test::netpbmPicture(folder, "gm convert pix:" + folder.file("x.pix") + " ppm:-"));
}

TEST(PackedReaders, WorkedExamples) {
  // Alias PIX: 3, 0x10, 0x20, 0x30 at 24 bits is three pixels (0x30, 0x20, 0x10).
  const Bytes pix = {0, 3, 0, 1, 0, 0, 0, 0, 0, 24, 3, 0x10, 0x20, 0x30};
  EXPECT_EQ(test::readWith(probedPIX, pix, "a.pix").rgb, (Bytes{0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0x30, 0x20, 0x10}));
  EXPECT_TRUE(test::readWith(probedPIX, pix, "a.bin").rgb.empty());
  // A run of no pixels, or one past its row's end (FFmpeg refuses both): the rows before
  // it, reported damaged.
  for (const Bytes& damaged : {Bytes{0, 3, 0, 2, 0, 0, 0, 0, 0, 24, 3, 1, 2, 3, 0, 4, 5, 6, 3, 7, 8, 9},
                               Bytes{0, 3, 0, 2, 0, 0, 0, 0, 0, 24, 2, 1, 2, 3, 4, 4, 5, 6}}) {
    clearIncompleteImageData();
    test::readWith(probedPIX, damaged, "d.pix");
    EXPECT_TRUE(damagedImageDataReported());
  }
  clearIncompleteImageData();

  // PC Paint: width 13 at 1 bit opens 16 wide; the first bytes fill the bottom row.
  Bytes pc(17, 0);
  le16At(pc, 0, 0x1234), le16At(pc, 2, 13), le16At(pc, 4, 2);
  pc[10] = 1, pc[11] = 255;
  test::putLE(pc, 1, 2);                        // one block
  const Bytes packed = {0x80, 0x80, 0xEE, 2, 0xFF};  // marker 0xEE: 0x80 0x80, then two 0xFF
  test::putLE(pc, UInt32(5 + packed.size()), 2);
  test::putLE(pc, 4, 2);
  pc.push_back(0xEE);
  pc.insert(pc.end(), packed.begin(), packed.end());
  const RGBPicture p = test::readWith(readPCPaintImage, pc);
  ASSERT_EQ(p.width, 16);
  ASSERT_EQ(p.height, 2);
  EXPECT_EQ(legacyPixelAt(p, 0, 1), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(p, 1, 1), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(p, 5, 0), test::kLegacyBlack);

  // 4D: a third block of length 0 is not taken; PTG without a preview neither.
  const Bytes fourD = {6, 0, 0, 0, 1, 0, 6, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0};
  EXPECT_FALSE(read4DImage(test::CodecHarness().args(fourD)));
  const Bytes ptg = test::textBytes("Ambient Design Project file. ArtRage 2");
  EXPECT_FALSE(readArtRagePreview(test::CodecHarness().args(ptg, "a.ptg")));
  EXPECT_FALSE(emptyFormatProbe(test::CodecHarness().args(ptg)));
}

// A version-1 QuickDraw picture of 8 × 1 pixels: one BitsRect row, a set bit black.
Bytes fourDPicture(UInt8 bits) {
  Bytes b = {0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0x11, 0x01, 0x90, 0, 1};
  for (int i = 0; i < 3; ++i) b.insert(b.end(), {0, 0, 0, 0, 0, 1, 0, 8});
  b.insert(b.end(), {0, 0, bits, 0xFF});
  return b;
}

Bytes blackAt(UInt8 bits) {
  Bytes rgb;
  for (int x = 0; x < 8; ++x) rgb.insert(rgb.end(), 3, (bits >> (7 - x)) & 1 ? 0 : 255);
  return rgb;
}

TEST(PackedReaders, FourDPagesAndArtRagePreviewOpen) {
  // 4D: three blocks of picture data; the first opens, the sub-image state picks the
  // others, and the document has three pages whatever the file is called.
  Bytes fourD;
  const UInt8 pages[3] = {0x80, 0x0F, 0xAA};
  for (UInt8 bits : pages) {
    const Bytes picture = fourDPicture(bits);
    fourD.push_back(6);
    for (int shift = 24; shift >= 0; shift -= 8) fourD.push_back(UInt8(picture.size() >> shift));
    fourD.insert(fourD.end(), picture.begin(), picture.end());
  }
  for (SInt32 page = 0; page < 3; ++page) {
    test::CodecHarness h;
    SubImageState state{0, page, 0};
    CodecReadArgs a = h.args(fourD, "scene.4d");
    a.alertKind = 0;  // the interactive open, which takes the page asked for
    a.subImageState = &state;
    ASSERT_TRUE(read4DImage(a)) << page;
    EXPECT_EQ(h.rec()->Seiten, 3);
    EXPECT_EQ(h.rec()->AktSeite, page);
    EXPECT_EQ(h.verfahren(), "4D");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("4dda"));
    EXPECT_EQ(test::documentPicture(h).rgb, blackAt(pages[page])) << page;
  }

  // ArtRage 2: the preview block's PNG opens through the PNG reader as PTG.
  const Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
                     0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A,
                     0x73, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xC0,
                     0xF0, 0x9F, 0x81, 0x91, 0x81, 0xE1, 0xFF, 0xFF, 0xFF, 0x0C, 0x00, 0x1E, 0xF6, 0x04, 0xFD, 0x0B,
                     0x31, 0x7C, 0x09, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  Bytes ptg = test::textBytes("Ambient Design Project file. \r\nArtRage 2");
  ptg.resize(46, 0);
  test::putLE(ptg, 0xFF003081u, 4), test::putLE(ptg, 4, 4), test::putLE(ptg, 0, 4);  // another block first
  ptg.insert(ptg.end(), 4, 0x55);
  test::putLE(ptg, 0xFF003B00u, 4), test::putLE(ptg, UInt32(png.size()), 4), test::putLE(ptg, 0, 4);
  ptg.insert(ptg.end(), png.begin(), png.end());
  test::CodecHarness h;
  ASSERT_TRUE(readArtRagePreview(h.args(ptg, "sketch.ptg")));
  EXPECT_EQ(h.verfahren(), "ArtRage (.PTG, Preview)");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".PTG"));
  EXPECT_EQ(test::documentPicture(h).rgb, (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
  EXPECT_FALSE(readArtRagePreview(test::CodecHarness().args(ptg, "sketch.png")));
}

// A BAYO file of n tiles of w × h, each tile's lines as given (bottom line first).
Bytes bayoFile(int n, int w, int h, const std::vector<Bytes>& tileLines) {
  Bytes b(48, 0);
  std::memcpy(b.data(), "BAYO", 4);
  test::le32(b, 8, 1);
  test::le32(b, 44, 48);
  Bytes at(28, 0);
  test::le32(at, 16, UInt32(w)), test::le32(at, 20, UInt32(h)), test::le32(at, 24, UInt32(n));
  b.insert(b.end(), at.begin(), at.end());
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {UInt8(i), UInt8(i), UInt8(i)});
  b.insert(b.end(), std::size_t(4 * n), 0);
  for (int t = 0; t < n; ++t)
    for (const Bytes& line : tileLines) b.insert(b.end(), line.begin(), line.end());
  return b;
}

TEST(PackedReaders, BAYOTilesAndLines) {
  // Ten tiles make a 3 × 3 grid; literal lines, bottom line first.
  const RGBPicture grid = test::readWith(readBAYOImage, bayoFile(10, 2, 2, {{0x00, 0, 10, 11}, {0x00, 0, 20, 21}}));
  ASSERT_EQ(grid.width, 6);
  ASSERT_EQ(grid.height, 6);
  EXPECT_EQ(legacyPixelAt(grid, 0, 0), (Pixel{20, 20, 20}));
  EXPECT_EQ(legacyPixelAt(grid, 5, 5), (Pixel{11, 11, 11}));
  // Mode 1, three entries: their 3-bit numbers (1, 0, 2: runs of 2, 1 and 3 pixels)
  // in 8 bytes, then the flags (a run, literals, a run), then the values.
  const Bytes line = {0x40, 3, 0b00100001, 0, 0, 0, 0, 0, 0, 0, 0b10100000, 50, 60, 70};
  const RGBPicture one = test::readWith(readBAYOImage, bayoFile(1, 6, 1, {line}));
  ASSERT_EQ(one.width, 6);
  Bytes greys;
  for (int v : {50, 50, 60, 70, 70, 70}) greys.insert(greys.end(), {UInt8(v), UInt8(v), UInt8(v)});
  EXPECT_EQ(one.rgb, greys);
  // Mode 2: 4-bit numbers, even entries in the high half (runs of 2 and 3): two
  // literals, then a run.
  const Bytes nibbles = {0x80, 2, 0x12, 0b01000000, 9, 8, 7, 6};
  const RGBPicture two = test::readWith(readBAYOImage, bayoFile(1, 5, 1, {nibbles}));
  greys.clear();
  for (int v : {9, 8, 7, 7, 7}) greys.insert(greys.end(), {UInt8(v), UInt8(v), UInt8(v)});
  EXPECT_EQ(two.rgb, greys);
}

}  // namespace
}  // namespace od
