#include "Backend/Formats/Minor/DDSACE.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;
using test::ddsFile;
using test::le32;

RGBPicture readDDS(const Bytes& file, const std::string& name = "a.dds") { return test::readWith(readDDSImage, file, name); }

TEST(DDSTest, ImageMagickTexturesEqualItsOwnDecoding) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  test::ScratchFolder folder;
  const RGBPicture source = test::patternPicture(61, 45, 40);
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(source)));
  for (const char* kind : {"none", "dxt1", "dxt5"}) {
    SCOPED_TRACE(kind);
    const std::string dds = folder.file(std::string(kind) + ".dds");
    ASSERT_TRUE(test::shell("convert " + folder.file("in.ppm") + " -define dds:compression=" + kind + " " + dds));
    test::CodecHarness h;
    ASSERT_TRUE(readDDSImage(h.args(test::readFileBytes(dds), "in.dds")));
    EXPECT_EQ(h.verfahren(), "DDS");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".dds"));
    const RGBPicture decoded = test::documentPicture(h);
    EXPECT_LE(test::largestDifference(decoded, test::netpbmPicture(folder, "convert " + dds + " ppm:-")), 2);
    if (std::string(kind) == "none") {
      EXPECT_EQ(decoded, source);
    }
  }
}

// GIMP's 16-bit layouts (4-4-4-4 and 1-5-5-5 with alpha, 5-6-5) and its 8-bit palette
// layout, of a picture with an alpha ramp and of a 32-colour one, equal GIMP's own reading
// of each: every alpha, and every colour where the alpha is not 0.
TEST(DDSTest, GIMPsMaskedAndPaletteLayoutsEqualItsOwnReading) {
  OD_REQUIRE_INSTALLED(test::haveTool("gimp") && test::haveTool("convert"), "gimp and imagemagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::shell("cd " + folder.path() +
                          " && convert -size 64x48 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel pa.png"
                          " && convert -size 64x48 gradient:red-blue -colors 32 -type Palette PNG8:pal.png"));
  const std::string save =
      "(let* ((i (car (file-png-load RUN-NONINTERACTIVE \"pa.png\" \"x\"))) (d (car (gimp-image-get-active-layer i))))"
      " (file-dds-save RUN-NONINTERACTIVE i d \"rgba4.dds\" \"x\" 0 0 0 6 -1 0 0 0 0 2.2 0 0 0.5)"
      " (file-dds-save RUN-NONINTERACTIVE i d \"rgb5a1.dds\" \"x\" 0 0 0 7 -1 0 0 0 0 2.2 0 0 0.5)"
      " (file-dds-save RUN-NONINTERACTIVE i d \"r5g6b5.dds\" \"x\" 0 0 0 5 -1 0 0 0 0 2.2 0 0 0.5))"
      " (let* ((i (car (file-png-load RUN-NONINTERACTIVE \"pal.png\" \"x\"))) (d (car (gimp-image-get-active-layer i))))"
      " (file-dds-save RUN-NONINTERACTIVE i d \"pal8.dds\" \"x\" 0 0 0 0 -1 0 0 0 0 2.2 0 0 0.5))";
  const std::string load =
      "(for-each (lambda (n) (let* ((i (car (gimp-file-load RUN-NONINTERACTIVE (string-append n \".dds\") n)))"
      " (d (car (gimp-image-get-active-layer i)))) (file-png-save-defaults RUN-NONINTERACTIVE i d"
      " (string-append n \".png\") n))) (list \"rgba4\" \"rgb5a1\" \"r5g6b5\" \"pal8\"))";
  const std::string gimp = "gimp -i -n -d -f --batch-interpreter=plug-in-script-fu-eval -b '";
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && " + gimp + save + "' -b '(gimp-quit 0)' > gimp.log 2>&1 && " +
                          gimp + load + "' -b '(gimp-quit 0)' >> gimp.log 2>&1"));
  for (const char* name : {"rgba4", "rgb5a1", "r5g6b5", "pal8"}) {
    SCOPED_TRACE(name);
    const std::string base = folder.file(name);
    ASSERT_TRUE(test::shell("convert " + base + ".png -alpha on -depth 8 rgba:" + base + ".rgba"));
    const Bytes theirs = test::readFileBytes(base + ".rgba");
    test::CodecHarness h;
    ASSERT_TRUE(readDDSImage(h.args(test::readFileBytes(base + ".dds"), "a.dds")));
    const Bytes ours = h.rgba();
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); i += 4) {
      worst = std::max(worst, std::abs(ours[i + 3] - theirs[i + 3]));
      if (theirs[i + 3] == 0) continue;
      for (std::size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(ours[i + k] - theirs[i + k]));
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(DDSTest, LayoutsAndCubeFaces) {
  // Six faces of 64 × 64, each its own colour, side by side.
  Bytes faces;
  for (int f = 0; f < 6; ++f)
    for (int i = 0; i < 64 * 64; ++i) faces.insert(faces.end(), {UInt8(f * 40), UInt8(10 + f), UInt8(200 - f), 255});
  const RGBPicture cube =
      readDDS(ddsFile(64, 64, 32, 0x41, 0xFF0000, 0xFF00, 0xFF, faces, 0x200 | 0xFC00));
  ASSERT_EQ(cube.width, 384);
  ASSERT_EQ(cube.height, 64);
  for (int f = 0; f < 6; ++f) {
    const std::size_t at = std::size_t(3 * (64 * 63 * 6 + 64 * f + 5));
    EXPECT_EQ(Bytes(cube.rgb.begin() + long(at), cube.rgb.begin() + long(at + 3)),
              (Bytes{UInt8(200 - f), UInt8(10 + f), UInt8(f * 40)}));
  }

  struct Case {
    const char* what;
    Bytes file;
    Bytes firstPixel;  // empty: refused
  };
  const Case cases[] = {
      {"BGRA", ddsFile(1, 1, 32, 0x41, 0xFF0000, 0xFF00, 0xFF, {1, 2, 3, 4}), {3, 2, 1}},
      {"RGBA", ddsFile(1, 1, 32, 0x41, 0xFF, 0xFF00, 0xFF0000, {1, 2, 3, 4}), {1, 2, 3}},
      {"BGR", ddsFile(1, 1, 24, 0x40, 0xFF0000, 0xFF00, 0xFF, {1, 2, 3}), {3, 2, 1}},
      {"grey", ddsFile(1, 1, 8, 0x20000, 0xFF, 0, 0, {77}), {77, 77, 77}},
      {"1-5-5-5", ddsFile(1, 1, 16, 0x40, 0x7C00, 0x3E0, 0x1F, {0x1F, 0x7C}), {255, 0, 255}},
      {"5-6-5", ddsFile(1, 1, 16, 0x40, 0xF800, 0x7E0, 0x1F, {0xE0, 0x07}), {0, 255, 0}},
      {"a 24-bit layout with a wrong blue mask", ddsFile(1, 1, 24, 0x40, 0xFF0000, 0xFF00, 0xFE, {1, 2, 3}), {}},
      {"an unknown DX code", ddsFile(4, 4, 0, 4, 0, 0, 0, Bytes(16, 0), 0, "DX10"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RGBPicture p = readDDS(c.file);
    if (c.firstPixel.empty()) {
      EXPECT_EQ(p.width, 0);
      continue;
    }
    ASSERT_EQ(p.width, 1);
    EXPECT_EQ(Bytes(p.rgb.begin(), p.rgb.begin() + 3), c.firstPixel);
  }
  // Only files named *.dds or *.tex.
  EXPECT_EQ(readDDS(cases[0].file, "a.tex").width, 1);
  EXPECT_EQ(readDDS(cases[0].file, "a.png").width, 0);
}

// 8-bit luminance is read by its masks: A4L4 (luminance the low four bits, alpha the high
// four) is no byte of grey under no alpha.
TEST(DDSTest, EightBitLuminanceIsReadByItsMasks) {
  Bytes file = ddsFile(2, 1, 8, 0x20001, 0x0F, 0, 0, {0xF8, 0x8F});
  le32(file, 104, 0xF0);
  test::CodecHarness h;
  ASSERT_TRUE(readDDSImage(h.args(file, "a4l4.dds")));
  const Bytes rgba = h.rgba();
  const Bytes expected = {136, 136, 136, 255, 255, 255, 255, 136};
  ASSERT_EQ(rgba.size(), expected.size());
  for (std::size_t i = 0; i < rgba.size(); ++i) EXPECT_NEAR(rgba[i], expected[i], 1) << i;
}

// DXT3 and DXT5 blocks and a layout with an alpha mask hold the file's own alpha: a
// texture transparent everywhere keeps it (Pillow reads RGBA with alpha 0); DXT1 and a
// layout without an alpha mask stay opaque.
// A cube map of 8 × 8 faces with 4 mip levels: each face starts one whole mip chain after
// the last, whatever follows the data; data short of the chains is damage.
TEST(DDSTest, CubeFacesArePlacedByTheirMipChains) {
  Bytes data;
  for (int f = 0; f < 6; ++f)
    for (int level = 0, side = 8; level < 4; ++level, side /= 2)
      for (int i = 0; i < side * side; ++i) data.insert(data.end(), {UInt8(40 * f), UInt8(60 * level), 7, 255});
  Bytes cube = ddsFile(8, 8, 32, 0x41, 0xFF0000, 0xFF00, 0xFF, data, 0x200 | 0xFC00);
  le32(cube, 8, 0x1007 | 0x20000);
  le32(cube, 28, 4);
  Bytes longer = cube;
  longer.insert(longer.end(), 60, 0xAB);
  for (const Bytes* file : {&cube, &longer}) {
    const RGBPicture p = readDDS(*file);
    ASSERT_EQ(p.width, 48);
    for (int f = 0; f < 6; ++f)
      for (int y : {0, 7}) {
        const std::size_t at = std::size_t(3 * (48 * y + 8 * f + 7));
        EXPECT_EQ(Bytes(p.rgb.begin() + long(at), p.rgb.begin() + long(at + 3)), (Bytes{7, 0, UInt8(40 * f)}))
            << "face " << f << " row " << y << (file == &longer ? " with trailing bytes" : "");
      }
  }
  for (std::size_t cut : {4, 100, 300}) {
    EXPECT_EQ(readDDS(Bytes(cube.begin(), cube.end() - long(cut))).width, 0) << cut;
  }
}

TEST(DDSTest, AnAlphaOfTheFilesOwnIsKeptWhenItIsZeroEverywhere) {
  struct Case {
    const char* what;
    Bytes file;
    bool alpha;
  };
  const Case cases[] = {
      {"DXT5 of alpha 0", ddsFile(4, 4, 0, 4, 0, 0, 0, Bytes(16, 0), 0, "DXT5"), true},
      {"DXT3 of alpha 0", ddsFile(4, 4, 0, 4, 0, 0, 0, Bytes(16, 0), 0, "DXT3"), true},
      {"BGRA of alpha 0", ddsFile(1, 1, 32, 0x41, 0xFF0000, 0xFF00, 0xFF, {1, 2, 3, 0}), true},
      {"RGBA of alpha 0", ddsFile(1, 1, 32, 0x41, 0xFF, 0xFF00, 0xFF0000, {1, 2, 3, 0}), true},
      {"DXT1", ddsFile(4, 4, 0, 4, 0, 0, 0, Bytes(8, 0), 0, "DXT1"), false},
      {"BGR", ddsFile(1, 1, 24, 0x40, 0xFF0000, 0xFF00, 0xFF, {1, 2, 3}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    ASSERT_TRUE(readDDSImage(h.args(c.file, "a.dds")));
    CGContextRef alpha = getCurrentAlphaContext(h.document.get());
    ASSERT_EQ(alpha != nullptr, c.alpha);
    if (!alpha) continue;
    const UInt8* a = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(int(a[0]), 255) << "transparent";
  }
}

TEST(DDSTest, DamagedTexturesEndCleanly) {
  Bytes faces(6 * 64 * 64 * 4 - 1, 9);
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes lyingSize = ddsFile(4, 4, 0, 4, 0, 0, 0, Bytes(8, 0), 0, "DXT1");
  le32(lyingSize, 4, 0xFFFFFF00);
  const Case cases[] = {
      {"short cube faces", ddsFile(64, 64, 32, 0x41, 0xFF0000, 0xFF00, 0xFF, faces, 0x200 | 0xFC00)},
      {"a DXT1 surface one block short", ddsFile(8, 4, 0, 4, 0, 0, 0, Bytes(8, 0), 0, "DXT1")},
      {"a DXT5 surface of no data", ddsFile(4, 4, 0, 4, 0, 0, 0, {}, 0, "DXT5")},
      {"a header size past the file", lyingSize},
      {"a size of zero", ddsFile(0, 4, 8, 0x20, 0, 0, 0, Bytes(16, 0))},
      {"a size the data cannot fill", ddsFile(0xFFFFFF, 0xFFFFFF, 0, 4, 0, 0, 0, Bytes(64, 0), 0, "DXT1")},
      {"a header cut short", Bytes{'D', 'D', 'S', ' ', 124, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    EXPECT_FALSE(readDDSImage(h.args(c.file, "a.dds")));
    EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
    EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
  }
}

}  // namespace
}  // namespace od

namespace od {
namespace {

using test::Bytes;
using test::le32;

// A plain ACE header: signature, size, surface format and channel count.
Bytes aceHeader(UInt32 width, UInt32 height, UInt32 format, UInt32 channels, std::size_t size) {
  Bytes b(size, 0);
  std::memcpy(b.data(), "SIMISA@@@@@@@@@@", 16);
  le32(b, 24, width);
  le32(b, 28, height);
  le32(b, 32, format);
  le32(b, 36, channels);
  return b;
}

// The compressed form: the size of the inflated data at 8, a zlib stream from 16.
Bytes compressedACE(const Bytes& plain) {
  uLongf capacity = compressBound(uLong(plain.size() - 16));
  Bytes out(16 + capacity);
  std::memcpy(out.data(), "SIMISA@F", 8);
  le32(out, 8, UInt32(plain.size() - 16));
  EXPECT_EQ(compress(out.data() + 16, &capacity, plain.data() + 16, uLong(plain.size() - 16)), Z_OK);
  out.resize(16 + capacity);
  return out;
}

RGBPicture readACE(const Bytes& file) { return test::readWith(readACEImage, file, "t.ace"); }

Bytes pixelAt(const RGBPicture& p, SInt64 x, SInt64 y) {
  const auto i = long(3 * (y * p.width + x));
  return Bytes(p.rgb.begin() + i, p.rgb.begin() + i + 3);
}

TEST(ACETest, DXT1BottomUpWithTheGreenKeyAndCompressedEqualToPlain) {
  // 256 × 256, surface format 18 and 3 channels: blocks from offset 256.
  Bytes file = aceHeader(256, 256, 18, 3, 256 + 64 * 64 * 8);
  unsigned seed = 3;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, UInt8(seed >> 16); };
  for (std::size_t block = 0; block < 64 * 64; ++block) {
    // Blue blends: irregular enough that the compressed form stays within 64 times.
    Bytes b = {0x1F, 0x00, 0x00, 0x00, next(), next(), next(), next()};
    if (block == 64) b = {0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0};             // blue
    if (block < 64) b = {0x00, 0xF8, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55};  // first row: c1 (black)
    if (block == 0) b = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0x55};           // red, the last row black
    if (block == 64 * 64 - 1) b = {0xE0, 0x07, 0, 0, 0, 0, 0, 0};          // the key green
    std::copy(b.begin(), b.end(), file.begin() + long(256 + 8 * block));
  }
  const RGBPicture plain = readACE(file);
  ASSERT_EQ(plain.width, 256);
  ASSERT_EQ(plain.height, 256);
  // The first block row of the file ends at the bottom: its first pixel row is the lowest.
  EXPECT_EQ(pixelAt(plain, 0, 255), (Bytes{248, 0, 0}));
  EXPECT_EQ(pixelAt(plain, 0, 252), (Bytes{0, 0, 0}));
  EXPECT_EQ(pixelAt(plain, 4, 255), (Bytes{0, 0, 0}));
  EXPECT_EQ(pixelAt(plain, 0, 251), (Bytes{0, 0, 248}));
  // Pure green 0, 252, 0 (the last block, at the top right) comes out black.
  EXPECT_EQ(pixelAt(plain, 255, 0), (Bytes{0, 0, 0}));
  EXPECT_EQ(readACE(compressedACE(file)), plain);
  // With 4 channels the blocks start 16 bytes later.
  Bytes alpha = aceHeader(32, 4, 18, 4, 244 + 16 + 8 * 8);
  for (int i = 0; i < 8; ++i) std::copy_n(Bytes{0x1F, 0, 0, 0, 0, 0, 0, 0}.begin(), 8, alpha.begin() + 260 + 8 * i);
  EXPECT_EQ(pixelAt(readACE(alpha), 31, 0), (Bytes{0, 0, 248}));
}

TEST(ACETest, PlaneKinds) {
  // 24-bit planes: row offsets from 216 (relative to offset 16), red, green, blue a row.
  Bytes planes = aceHeader(2, 2, 14, 3, 284);
  le32(planes, 216, 284 - 16);
  planes.insert(planes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const RGBPicture p = readACE(planes);
  ASSERT_EQ(p.width, 2);
  EXPECT_EQ(p.rgb, (Bytes{1, 3, 5, 2, 4, 6, 7, 9, 11, 8, 10, 12}));
  // 24-bit planes with a mask byte a row (format 16, 4 channels, offsets from 232).
  Bytes masked = aceHeader(2, 2, 16, 4, 284);
  le32(masked, 232, 284 - 16);
  masked.insert(masked.end(), {1, 2, 3, 4, 5, 6, 0xC0, 7, 8, 9, 10, 11, 12, 0x40});
  EXPECT_EQ(readACE(masked).rgb, (Bytes{1, 3, 5, 2, 4, 6, 7, 9, 11, 8, 10, 12}));
  // 32-bit planes: the row size from the next offset, the rest after blue skipped.
  Bytes four = aceHeader(2, 2, 17, 5, 284);
  le32(four, 248, 284 - 16);
  le32(four, 252, 284 - 16 + 10);
  four.insert(four.end(), {1, 2, 3, 4, 5, 6, 9, 9, 255, 255, 7, 8, 9, 10, 11, 12, 9, 9, 0, 0});
  EXPECT_EQ(readACE(four).rgb, (Bytes{1, 3, 5, 2, 4, 6, 7, 9, 11, 8, 10, 12}));
}

TEST(ACETest, DamagedTexturesEndCleanly) {
  Bytes rows = aceHeader(64, 64, 14, 3, 300);
  le32(rows, 216, 284 - 16);
  Bytes lyingOffset = rows;
  le32(lyingOffset, 216, 0x7FFFFFF0);
  Bytes shortBlocks = aceHeader(256, 256, 18, 3, 256 + 100);
  Bytes huge = aceHeader(0x7FFFFFFF, 0x7FFFFFFF, 18, 3, 300);
  Bytes rowSize = aceHeader(4, 1, 17, 5, 300);
  le32(rowSize, 248, 284 - 16);
  le32(rowSize, 252, 284 - 16 + 3);
  // An inflation bomb: 16 MB of zeros stated as 4 GB.
  Bytes zeros = aceHeader(2, 2, 14, 3, std::size_t(16) << 20);
  Bytes bomb = compressedACE(zeros);
  le32(bomb, 8, 0xFFFFFFF0);
  Bytes cutStream = compressedACE(rows);
  cutStream.resize(cutStream.size() / 2);
  const Bytes cases[] = {rows, lyingOffset, shortBlocks, huge, rowSize, bomb, cutStream, Bytes(30, '@')};
  for (const Bytes& c : cases) {
    test::CodecHarness h;
    EXPECT_FALSE(readACEImage(h.args(c, "t.ace")));
    EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
  }
  // Only files named *.ace.
  test::CodecHarness other;
  EXPECT_FALSE(readACEImage(other.args(aceHeader(2, 2, 14, 3, 400), "t.dds")));
}

}  // namespace
}  // namespace od
