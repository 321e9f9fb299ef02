// Sun raster: files of netpbm and ImageMagick at every depth, standard and byte-encoded,
// read as rasttopnm reads them; our files read back by rasttopnm and Pillow; the byte
// encoding and the header rules worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/Unix/SunRaster.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// A 129 × 80 picture of 11 colours (an odd width: rows carry padding; large enough that
// its bilevel file passes the 100 bytes below which a file is not taken), top left red.
RGBPicture sunPicture() { return test::redCornerPicture(129, 80, 11, 5); }

Bytes sunHeader(UInt32 width, UInt32 height, UInt32 depth, UInt32 type, UInt32 mapLength = 0, UInt32 length = 0) {
  Bytes b;
  for (UInt32 v : {0x59A66A95u, width, height, depth, length, type, mapLength ? 1u : 0u, mapLength}) test::put32(b, v);
  return b;
}

TEST(SunRaster, FilesOfTheToolsReadAsRasttopnmReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("pnmtorast") && test::haveTool("rasttopnm"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(sunPicture())));
  const struct Case {
    const char* name;
    const char* make;
  } cases[] = {
      {"rgb.ras", "pnmtorast -standard in.ppm"},
      {"rgb-rle.ras", "pnmtorast -rle in.ppm"},
      {"mapped.ras", "pnmquant 16 in.ppm | pnmtorast -standard"},
      {"mapped-rle.ras", "pnmquant 16 in.ppm | pnmtorast -rle"},
      {"grey.ras", "ppmtopgm in.ppm | pnmtorast -standard"},
      {"bits.ras", "ppmtopgm in.ppm | pgmtopbm -threshold | pnmtorast -standard"},
      {"bits-rle.ras", "ppmtopgm in.ppm | pgmtopbm -threshold | pnmtorast -rle"},
      {"magick24.ras", "convert in.ppm ras:-"},
      {"magick32.ras", "convert in.ppm -alpha set -channel A -evaluate set 50% ras:-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::shell("cd " + folder.path() + " && " + c.make + " > " + path + " 2>/dev/null"));
    const RGBPicture ours = test::readWith(readSunRasterImage, test::readFileBytes(path), c.name);
    const RGBPicture theirs = test::netpbmPicture(folder, "rasttopnm " + path);
    ASSERT_GT(theirs.width, 0);
    EXPECT_EQ(ours, theirs);
  }
}

// ImageMagick's 32-bit files lead each pixel with its opacity: the layer gets it as its
// alpha (a column ramp).
TEST(SunRaster, ThirtyTwoBitFilesKeepTheirOpacity) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  const std::string path = folder.file("alpha.ras");
  ASSERT_TRUE(test::shell("convert -size 31x7 xc:red \\( -size 7x31 gradient:white-black -rotate 90 \\) -alpha off "
                          "-compose CopyOpacity -composite ras:" + path));
  const Bytes file = test::readFileBytes(path);
  ASSERT_GT(file.size(), 32u + 31 * 7 * 4 - 1);
  ASSERT_EQ(file[15], 32);
  test::CodecHarness h;
  ASSERT_TRUE(readSunRasterImage(h.args(file, "alpha.ras")));
  CGContextRef alpha = getCurrentAlphaContext(h.document.get());
  ASSERT_NE(alpha, nullptr);
  const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(alpha);
  for (std::size_t y = 0; y < 7; ++y)
    for (std::size_t x = 0; x < 31; ++x)
      ASSERT_EQ(255 - a[y * rowBytes + x], file[32 + (y * 31 + x) * 4]) << x << "," << y;  // inverted alpha
}

TEST(SunRaster, WrittenFilesReadBackByTheTools) {
  OD_REQUIRE_INSTALLED(test::haveTool("rasttopnm") && test::haveTool("pnmquant"), "netpbm");
  test::ScratchFolder folder;
  const RGBPicture picture = sunPicture();
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(picture)));
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && ppmtopgm in.ppm > grey.pgm"));
  const struct Case {
    const char* from;
    UInt8 depth;
  } cases[] = {{"in.ppm", 24}, {"grey.pgm", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    test::CodecHarness source;
    ASSERT_NE(test::openedWithLoadIndex(source, 1, folder.file(c.from)).width, 0);
    test::WriteTarget target;
    ASSERT_TRUE(writeSunRasterImage(target.args(source.context.get(), source.document.get(),
                                                getCurrentImageContext(source.document.get()), "out.ras")));
    const std::string out = target.folder.file("out.ras");
    const Bytes file = test::readFileBytes(out);
    ASSERT_GT(file.size(), 32u);
    EXPECT_EQ(file[15], c.depth);
    EXPECT_EQ(test::netpbmPicture(target.folder, "rasttopnm " + out), test::documentPicture(source));
    EXPECT_EQ(test::netpbmPicture(target.folder, "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                                 "Image.open(sys.argv[1]).convert('RGB').save(sys.stdout.buffer, 'PPM')\" " + out),
              test::documentPicture(source));
    EXPECT_EQ(test::readWith(readSunRasterImage, file, "out.ras"), test::documentPicture(source));
  }
}

TEST(SunRaster, EncodingHeaderRulesAndDamage) {
  std::vector<UInt8> out;
  decodeSunByteEncoding(Bytes{0x80, 0x02, 0x07, 0x80, 0x00, 5}.data(), 6, 10, &out);
  EXPECT_EQ(out, (Bytes{7, 7, 7, 0x80, 5}));
  decodeSunByteEncoding(Bytes{0x80, 0xFF, 1}.data(), 3, 4, &out);
  EXPECT_EQ(out, (Bytes{1, 1, 1, 1})) << "a run past the count stops there";

  // Width 3 at 24 bits: 9 bytes and one of padding a row; the third byte of a pixel is
  // red in the standard order, blue in the RGB order.
  for (const UInt32 type : {1u, 3u}) {
    Bytes b = sunHeader(3, 2, 24, type);
    for (int y = 0; y < 2; ++y) b.insert(b.end(), {0, 0, 255, 0, 0, 0, 0, 0, 0, 0xEE});
    b.resize(101, 0);
    const RGBPicture p = test::readWith(readSunRasterImage, b, "a.ras");
    ASSERT_EQ(p.width, 3) << type;
    EXPECT_EQ(Bytes(p.rgb.begin(), p.rgb.begin() + 3), type == 1 ? (Bytes{255, 0, 0}) : (Bytes{0, 0, 255}));
    EXPECT_EQ(Bytes(p.rgb.begin() + 9, p.rgb.begin() + 12), type == 1 ? (Bytes{255, 0, 0}) : (Bytes{0, 0, 255}));
  }
  // 32 bits: the first byte of each pixel is padding.
  Bytes wide = sunHeader(2, 1, 32, 1);
  wide.insert(wide.end(), {0x99, 1, 2, 3, 0x99, 4, 5, 6});
  wide.resize(101, 0);
  EXPECT_EQ(test::readWith(readSunRasterImage, wide, "a.ras").rgb, (Bytes{3, 2, 1, 6, 5, 4}));
  // Byte-encoded 8 bits: three 7s and one 0x80, grey levels of the ramp.
  Bytes coded = sunHeader(4, 1, 8, 2);
  coded.insert(coded.end(), {0x80, 0x02, 0x07, 0x80, 0x00});
  coded.resize(101, 0);
  EXPECT_EQ(test::readWith(readSunRasterImage, coded, "a.ras").rgb, (Bytes{7, 7, 7, 7, 7, 7, 7, 7, 7, 128, 128, 128}));

  Bytes shortFile = sunHeader(1, 1, 8, 1);
  shortFile.resize(100, 0);
  EXPECT_EQ(test::readWith(readSunRasterImage, shortFile, "a.ras").width, 0) << "100 bytes are declined";
  shortFile.push_back(0);
  EXPECT_EQ(test::readWith(readSunRasterImage, shortFile, "a.ras").width, 1) << "101 are considered";

  // An unknown coding makes no black picture: the file is refused with its message.
  test::CodecHarness unknown;
  Bytes other = sunHeader(4, 4, 8, 5, 0, 1);
  other.resize(200, 9);
  EXPECT_FALSE(readSunRasterImage(unknown.args(other, "a.ras")));
  EXPECT_NE(unknown.context->messageStr.find("\"a.ras\" uses a kind of data Ordalith does not know"),
            std::string::npos)
      << unknown.context->messageStr;
  EXPECT_EQ(unknown.context->messageStr.find("mail"), std::string::npos) << unknown.context->messageStr;

  // A colour map type the format does not have (rasttopnm: "non-standard colormap") is
  // a damaged header, not a picture.
  test::CodecHarness badMap;
  Bytes map = sunHeader(4, 4, 24, 1);
  map[24] = 0x80;
  map.resize(200, 9);
  clearIncompleteImageData();
  EXPECT_FALSE(readSunRasterImage(badMap.args(map, "a.ras")));
  EXPECT_TRUE(damagedImageDataReported());
  // So is a map length its map type contradicts: bytes of a map said not to be there, or
  // an RGB map that is not three equal planes.
  for (const auto& [mapType, mapLength] : {std::pair{0, 768}, std::pair{1, 767}}) {
    SCOPED_TRACE(mapLength);
    test::CodecHarness h;
    Bytes b = sunHeader(4, 2, 8, 1, UInt32(mapLength));
    b[27] = UInt8(mapType);
    b.resize(1000, 1);
    clearIncompleteImageData();
    EXPECT_FALSE(readSunRasterImage(h.args(b, "a.ras")));
    EXPECT_TRUE(damagedImageDataReported());
  }

  const struct Damaged {
    const char* what;
    Bytes file;
    bool read;
    int markedDamaged = -1;  // 1 or 0: whether the load is marked damaged; -1: not asked
  } damaged[] = {
      {"rows beyond the data", [] {
         Bytes b = sunHeader(40, 40, 24, 1);
         b.resize(400, 1);
         return b;
       }(), true},
      {"a run past the last row", [] {
         Bytes b = sunHeader(4, 2, 8, 2);
         b.insert(b.end(), {0x80, 0xFF, 3});
         b.resize(120, 0x80);
         return b;
       }(), true},
      {"a colour map larger than the file", [] {
         Bytes b = sunHeader(4, 2, 8, 1, 0x7FFFFFFF);
         b.resize(200, 1);
         return b;
       }(), false},
      {"a picture the data cannot fill", [] {
         Bytes b = sunHeader(0x7FFFFFFF, 0x7FFFFFFF, 32, 2);
         b.resize(200, 0x80);
         return b;
       }(), false},
      {"depth 2", [] {
         Bytes b = sunHeader(4, 2, 2, 1);
         b.resize(200, 1);
         return b;
       }(), false},
      {"indices inside a colour map of 4", [] {
         Bytes b = sunHeader(4, 2, 8, 1, 12);
         b.insert(b.end(), {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255});
         b.insert(b.end(), {0, 1, 2, 3, 3, 2, 1, 0});
         b.resize(101, 0);
         return b;
       }(), true, 0},
      {"an index past a colour map of 4", [] {
         Bytes b = sunHeader(4, 2, 8, 1, 12);
         b.insert(b.end(), {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255});
         b.insert(b.end(), {0, 1, 2, 3, 3, 2, 1, 199});
         b.resize(101, 0);
         return b;
       }(), true, 1},
      {"a bilevel index past a colour map of 1", [] {
         Bytes b = sunHeader(16, 2, 1, 1, 3);
         b.insert(b.end(), {255, 255, 255, 0, 0, 0x01, 0});
         b.resize(101, 0);
         return b;
       }(), true, 1},
  };
  for (const Damaged& d : damaged) {
    SCOPED_TRACE(d.what);
    clearIncompleteImageData();
    EXPECT_EQ(test::readWith(readSunRasterImage, d.file, "a.ras").width > 0, d.read);
    if (std::string(d.what) == "rows beyond the data") {
      EXPECT_TRUE(incompleteImageDataReported());
    }
    if (d.markedDamaged >= 0) {
      EXPECT_EQ(damagedImageDataReported(), d.markedDamaged == 1);
    }
  }
}

}  // namespace
}  // namespace od
