// X Window dumps: files of netpbm and ImageMagick (indexed, grey, direct colour at 16, 24
// and 32 bits) read as xwdtopnm reads them; our files read back by xwdtopnm and
// ImageMagick; the colour map's flags, bit orders and masks worked by hand.
#include <gtest/gtest.h>

#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/Unix/XWDCodec.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// Larger than the 1,124 bytes below which a file is not taken, even at one bit a pixel.
RGBPicture xwdPicture() { return test::redCornerPicture(129, 80, 11, 9); }

// A version-7 header; fields not given are 0. The file is padded past 1124 bytes.
struct XWDFile {
  UInt32 f[25] = {};
  Bytes map, rows;
  Bytes bytes() const {
    Bytes b;
    for (UInt32 v : f) test::put32(b, v);
    b.push_back(0);  // an empty window name
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), rows.begin(), rows.end());
    b.resize(std::max<std::size_t>(b.size(), 1200), 0);
    return b;
  }
  XWDFile(UInt32 width, UInt32 height, UInt32 bpp, UInt32 visual, UInt32 colours = 0) {
    f[0] = 101, f[1] = 7, f[2] = 2, f[3] = bpp > 24 ? 24 : bpp, f[4] = width, f[5] = height, f[7] = 1, f[8] = 8;
    f[9] = 1, f[10] = 32, f[11] = bpp, f[12] = (width * bpp + 7) / 8, f[13] = visual, f[17] = 8, f[18] = f[19] = colours;
  }
};

/// A 32-bit true-colour file of the size with header fields set (field index, value).
XWDFile withFields(UInt32 width, UInt32 height, std::initializer_list<std::pair<int, UInt32>> fields) {
  XWDFile x(width, height, 32, 4);
  for (const auto& [field, value] : fields) x.f[field] = value;
  return x;
}

void mapEntry(Bytes& map, UInt32 pixel, UInt16 r, UInt16 g, UInt16 b, UInt8 flags) {
  test::put32(map, pixel);
  for (UInt16 v : {r, g, b}) test::be16(map, v);
  map.insert(map.end(), {flags, 0});
}

TEST(XWDCodec, FilesOfTheToolsReadAsXwdtopnmReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("pnmtoxwd") && test::haveTool("xwdtopnm"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(xwdPicture())));
  // Each file judged by a reader of another maker than the writer's where one reads it
  // (ImageMagick refuses netpbm's grey dumps; xwdtopnm takes ImageMagick's 32-bit files
  // for another layout, so those go to ImageMagick's own reader).
  const struct Case {
    const char* name;
    const char* make;
    const char* judge;
    int tolerance;  // colour maps hold 16-bit levels: netpbm rounds them where we keep the high byte
  } cases[] = {
      {"direct.xwd", "pnmtoxwd in.ppm", "convert xwd:%s ppm:-", 0},
      {"directcolor.xwd", "pnmtoxwd -directcolor in.ppm", "xwdtopnm %s", 0},
      {"pseudo.xwd", "pnmtoxwd -pseudodepth 8 in.ppm", "convert xwd:%s ppm:-", 0},
      {"grey.xwd", "ppmtopgm in.ppm | pnmtoxwd", "xwdtopnm %s", 0},
      {"bits.xwd", "ppmtopgm in.ppm | pgmtopbm -threshold | pnmtoxwd", "convert xwd:%s ppm:-", 0},
      {"magick.xwd", "convert in.ppm xwd:-", "convert xwd:%s ppm:-", 0},
      {"magick8.xwd", "convert in.ppm -colors 8 -type palette xwd:-", "xwdtopnm %s", 1},
      // Whole files of a few hundred bytes and less.
      {"one.xwd", "convert in.ppm -scale 1x1! xwd:-", "convert xwd:%s ppm:-", 0},
      {"small.xwd", "pnmscale -xsize 5 -ysize 3 in.ppm | pnmtoxwd", "convert xwd:%s ppm:-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::shell("cd " + folder.path() + " && " + c.make + " > " + path + " 2>/dev/null"));
    const RGBPicture ours = test::readWith(readXWDImage, test::readFileBytes(path), c.name);
    std::string judge = c.judge;
    judge.replace(judge.find("%s"), 2, path);
    const RGBPicture theirs = test::netpbmPicture(folder, judge);
    ASSERT_GT(theirs.width, 0);
    EXPECT_LE(test::largestDifference(ours, theirs), c.tolerance) << testing::PrintToString(ours) << " / "
                                                                  << testing::PrintToString(theirs);
  }
}

TEST(XWDCodec, WrittenFilesReadBackByTheTools) {
  OD_REQUIRE_INSTALLED(test::haveTool("xwdtopnm") && test::haveTool("pnmquant"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(xwdPicture())));
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && ppmtopgm in.ppm > grey.pgm"));
  for (const char* from : {"in.ppm", "grey.pgm"}) {
    SCOPED_TRACE(from);
    test::CodecHarness source;
    ASSERT_NE(test::openedWithLoadIndex(source, 1, folder.file(from)).width, 0);
    test::WriteTarget target;
    ASSERT_TRUE(writeXWDImage(target.args(source.context.get(), source.document.get(),
                                          getCurrentImageContext(source.document.get()), "hello")));
    const std::string out = target.folder.file("hello");
    const Bytes file = test::readFileBytes(out);
    ASSERT_GT(file.size(), 106u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0, 0, 0, 106})) << "100 + the name + 1";
    const RGBPicture expected = test::documentPicture(source);
    EXPECT_EQ(test::netpbmPicture(target.folder, "xwdtopnm " + out), expected);
    EXPECT_EQ(test::netpbmPicture(target.folder, "convert xwd:" + out + " ppm:-"), expected);
    EXPECT_EQ(test::readWith(readXWDImage, file, "hello"), expected);
  }
}

TEST(XWDCodec, MapsOrdersAndMasks) {
  // PseudoColor 8-bit: entries without flags still give their colours; red flags alone
  // give only red.
  for (const UInt8 flags : {0, 1}) {
    XWDFile x(2, 1, 8, 3, 2);
    mapEntry(x.map, 0, 0x1111, 0x2222, 0x3333, flags);
    mapEntry(x.map, 1, 0xFFFF, 0x8080, 0x4040, flags);
    x.f[0] = 101;
    x.rows = {1, 0};
    const RGBPicture p = test::readWith(readXWDImage, x.bytes(), "a.xwd");
    EXPECT_EQ(p.rgb, flags ? (Bytes{255, 0, 0, 0x11, 0, 0}) : (Bytes{255, 0x80, 0x40, 0x11, 0x22, 0x33}));
  }
  // StaticGray 2-bit without a map: four grey levels.
  XWDFile grey(4, 1, 2, 0);
  grey.rows = {0x1B};  // 0, 1, 2, 3 from the high bits down
  EXPECT_EQ(test::readWith(readXWDImage, grey.bytes(), "a.xwd").rgb,
            (Bytes{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
  // 16-bit 5-6-5, big-endian: 0xFFFF white, 0xF800 pure red.
  XWDFile wide(2, 1, 16, 4);
  wide.f[14] = 0xF800, wide.f[15] = 0x07E0, wide.f[16] = 0x001F;
  wide.rows = {0xFF, 0xFF, 0xF8, 0x00};
  EXPECT_EQ(test::readWith(readXWDImage, wide.bytes(), "a.xwd").rgb, (Bytes{255, 255, 255, 255, 0, 0}));
  // 32-bit, least significant byte first, blue mask 0xFF: b0 b1 b2 b3 are blue, green, red.
  XWDFile deep(1, 1, 32, 4);
  deep.f[7] = 0, deep.f[9] = 0, deep.f[14] = 0xFF0000, deep.f[15] = 0xFF00, deep.f[16] = 0xFF;
  deep.rows = {10, 20, 30, 40};
  EXPECT_EQ(test::readWith(readXWDImage, deep.bytes(), "a.xwd").rgb, (Bytes{30, 20, 10}));
  // 1-bit, low bit first.
  XWDFile bits(8, 1, 1, 0);
  bits.f[9] = 0;
  bits.rows = {0x01};
  EXPECT_EQ(test::readWith(readXWDImage, bits.bytes(), "a.xwd").rgb[0], 255) << "the first pixel is the low bit";

  Bytes small = XWDFile(1, 1, 8, 0).bytes();
  EXPECT_EQ(test::readWith(readXWDImage, small, "a.xwd").width, 1) << "a whole file of a few bytes";
  small.resize(99);
  EXPECT_EQ(test::readWith(readXWDImage, small, "a.xwd").width, 0) << "less than a header is declined";
  const struct Damaged {
    const char* what;
    XWDFile file;
    bool read;
  } damaged[] = {
      {"rows beyond the data", [] {
         XWDFile x(40, 40, 32, 4);
         x.rows = Bytes(500, 1);
         return x;
       }(), true},
      {"a map of 2^31 entries", XWDFile(4, 4, 8, 3, 0x80000000u), true},
      {"3 bits a pixel", XWDFile(4, 4, 3, 3), false},
      {"rows shorter than their pixels", [] {
         XWDFile x(40, 4, 32, 4);
         x.f[12] = 8;
         return x;
       }(), false},
      {"a picture the data cannot fill", XWDFile(0x7FFFFFFF, 0x7FFFFFFF, 32, 4), false},
      // Header values X defines none of, and a first pixel past its line's slack.
      {"byte order 2", withFields(40, 4, {{7, 2}}), false},
      {"bit order 256", withFields(40, 4, {{9, 256}}), false},
      {"pixmap format 3", withFields(40, 4, {{2, 3}}), false},
      {"a scanline pad of 544 bits", withFields(40, 4, {{10, 544}}), false},
      {"an xoffset of one pixel in lines of no slack", withFields(40, 4, {{6, 1}}), false},
      {"an xoffset within the lines' slack, rows beyond the data", withFields(40, 40, {{6, 2}, {12, 42 * 4}}), true},
  };
  for (const Damaged& d : damaged) {
    SCOPED_TRACE(d.what);
    clearIncompleteImageData();
    EXPECT_EQ(test::readWith(readXWDImage, d.file.bytes(), "a.xwd").width > 0, d.read);
    if (d.read) {
      EXPECT_TRUE(incompleteImageDataReported());
    }
  }
}

}  // namespace
}  // namespace od
