#include "Backend/Formats/Codec/RawFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

Bytes testPixels(int w, int h) {
  Bytes rgb;
  for (int i = 0; i < w * h; ++i) rgb.push_back(UInt8(i * 5)), rgb.push_back(UInt8(i * 11 + 3)), rgb.push_back(UInt8(200 - i));
  return rgb;
}

// RAW files of a 32-bit image read back by ImageMagick as raw RGB or BGR, interleaved
// and in planes, after the header it is told to skip; the header's fields as set.
TEST(RawFilesTest, WrittenRawFilesReadBackInImageMagick) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::CodecHarness h;
  const int w = 7, hgt = 5;
  const Bytes rgb = testPixels(w, hgt);
  CGContextRef image = test::xrgbImage(w, hgt, rgb);
  struct Case {
    int colour, interleave;
    const char* magick;
  } cases[] = {{0, 1, "rgb:"}, {0, 0, "-interlace plane rgb:"}, {3, 1, "bgr:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magick);
    test::WriteTarget target;
    target.options.setInteger(1, "ODSaveOptionRAWWidth");
    target.options.setInteger(1, "ODSaveOptionRAWHeight");
    target.options.setInteger(1, "ODSaveOptionRAWDepth");
    target.options.setInteger(1, "ODSaveOptionRAWHeightWord");
    target.options.setInteger(c.colour, "ODSaveOptionRAWColorFormat");
    target.options.setInteger(c.interleave, "ODSaveOptionRAWExportInterlace");
    ASSERT_TRUE(writeRawImage(target.args(h.context.get(), h.document.get(), image, "out.raw")));
    const Bytes file = test::readFileBytes(target.folder.file("out.raw"));
    ASSERT_EQ(file.size(), 8u + 3u * w * hgt);
    // Width 16-bit, height 32-bit, depth 16-bit, big-endian; 24 for three channels.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0, 7, 0, 0, 0, 5, 0, 24}));
    const std::string out = target.folder.file("back.rgb");
    ASSERT_TRUE(test::runCommand("convert -size 7x5+8 -depth 8 " + std::string(c.magick) +
                                 target.folder.file("out.raw") + " -interlace none -depth 8 rgb:" + out));
    EXPECT_EQ(test::readFileBytes(out), rgb);
  }
  CGContextRelease(image);
}

// A failed save leaves the old file of the name as it was (a writer without its image).
TEST(RawFilesTest, AFailedSaveKeepsTheOldFile) {
  test::CodecHarness h;
  test::WriteTarget target;
  CGContextRef image = test::xrgbImage(2, 2, testPixels(2, 2));
  test::CancellingProgress cancel;
  CodecWriteArgs a = target.args(h.context.get(), h.document.get(), image, "old.raw");
  ASSERT_TRUE(test::writeFileBytes(target.folder.file("old.raw"), Bytes{1, 2, 3}));
  a.progress = &cancel.reporter;
  EXPECT_FALSE(writeRawImage(a));
  EXPECT_EQ(test::readFileBytes(target.folder.file("old.raw")), (Bytes{1, 2, 3}));
  CGContextRelease(image);
}

// The readers by name and size: RGB files of exactly width × height × 2 + 8 bytes,
// cpbitmap files by their length.
TEST(RawFilesTest, RGBAndCPBitmapReadersCheckTheirSizes) {
  Bytes rgb16{0, 0, 0, 0, 2, 0, 1, 0, 0x0F, 0xF0, 0xFF, 0x0F};  // 2 × 1: 0xF00F (red, alpha), 0x0FFF
  test::CodecHarness a;
  ASSERT_TRUE(readRGB16Image(a.args(rgb16, "x.rgb")));
  EXPECT_EQ(a.rec()->Breite, 2);
  EXPECT_EQ(a.verfahren(), "RGB ");
  const Bytes px = test::rgbOf(a.rgba());
  EXPECT_EQ(Bytes(px.begin(), px.begin() + 3), (Bytes{255, 0, 0}));
  rgb16.push_back(0);
  test::CodecHarness longer;
  EXPECT_FALSE(readRGB16Image(longer.args(rgb16, "x.rgb")));

  Bytes wall(2457600, 0);
  wall[0] = 10, wall[1] = 20, wall[2] = 30, wall[3] = 255;  // blue, green, red, alpha
  test::CodecHarness c;
  ASSERT_TRUE(readCPBitmapImage(c.args(wall, "LockBackground.cpbitmap")));
  EXPECT_EQ(c.rec()->Breite, 640);
  EXPECT_EQ(c.rec()->Hoehe, 960);
  EXPECT_EQ(c.verfahren(), "cpbitmap");
  const Bytes first = c.rgba();
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 3), (Bytes{30, 20, 10}));
  test::CodecHarness small;
  EXPECT_FALSE(readCPBitmapImage(small.args(Bytes(614399, 0), "x.cpbitmap")));
}

}  // namespace
}  // namespace od
