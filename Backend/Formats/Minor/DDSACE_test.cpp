#include "Backend/Formats/Minor/DDSACE.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
      {"grey", ddsFile(1, 1, 8, 0x20, 0, 0, 0, {77}), {77, 77, 77}},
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
