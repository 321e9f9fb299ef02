#include "Backend/Formats/Further/RasterServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/ImageIO/ImageIOReading.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The frame size of each JPEG kind: a baseline frame gives it, a progressive one none,
// and damaged walks end without one.
TEST(RasterServices, JPEGFrameSizes) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import sys
from PIL import Image
im = Image.new("RGB", (123, 45), (1, 2, 3))
im.save(sys.argv[1] + "/base.jpg", quality=90)
im.save(sys.argv[1] + "/prog.jpg", quality=90, progressive=True)
)PY",
                              folder.path()));
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
    SInt64 width, height;
  };
  const std::vector<UInt8> base = test::readFileBytes(folder.file("base.jpg"));
  std::vector<UInt8> shortLength = base;
  shortLength[4] = 0;
  shortLength[5] = 1;  // APP0's length below 2
  const Case cases[] = {
      {"baseline", base, 123, 45},
      {"progressive", test::readFileBytes(folder.file("prog.jpg")), 0, 0},
      {"segment length below 2", shortLength, 0, 0},
      {"cut before the frame", std::vector<UInt8>(base.begin(), base.begin() + 30), 0, 0},
      {"no marker", std::vector<UInt8>(64, 0x20), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SInt64 w = -1, h = -1;
    scanJPEGFrameSize(c.bytes.data(), SInt64(c.bytes.size()), &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

// The time code ImageMagick writes into a DPX file; a little-endian DPX has none.
TEST(RasterServices, DPXTimeCodeAsImageMagickWritesIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:gray -define dpx:television.time.code=12:34:56:07 '" +
                               folder.file("tc.dpx") + "'"));
  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("tc.dpx"), &ref), noErr);
  EXPECT_EQ(readDPXTimeCode(&ref), "12345607");

  std::vector<UInt8> little = test::readFileBytes(folder.file("tc.dpx"));
  ASSERT_GT(little.size(), 2048u);
  little[0] = 'X';
  little[1] = 'P';
  little[2] = 'D';
  little[3] = 'S';
  ASSERT_TRUE(test::writeFileBytes(folder.file("le.dpx"), little));
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("le.dpx"), &ref), noErr);
  EXPECT_EQ(readDPXTimeCode(&ref), "");
}

// Pages that keep their own layout: 16-bit RGB into 64 bits, grey as grey unless its
// alpha is kept (then RGB with alpha), CMYK into byte k with the inverted alpha beside;
// and the thumbnail rule: at least 512 pixels on both sides at the size asked, else
// the whole picture at a quarter. The files are tifffile's, the values numpy's.
TEST(RasterServices, ImageIOKeepsThePicturesOwnLayout) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("tifffile"), "Debian's python3-tifffile");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import sys, numpy as np, tifffile
d = sys.argv[1]
r = np.random.default_rng(3)
def save(name, a, **kw):
    tifffile.imwrite(d + "/" + name + ".tif", a, **kw)
    open(d + "/" + name + ".raw", "wb").write(a.astype(a.dtype.newbyteorder("<")).tobytes())
save("rgb16", r.integers(0, 65536, (30, 40, 3), dtype=np.uint16), photometric="rgb")
save("grey16", r.integers(0, 65536, (30, 40), dtype=np.uint16), photometric="minisblack")
save("greya", r.integers(0, 256, (30, 40, 2), dtype=np.uint8), photometric="minisblack", extrasamples=["unassalpha"])
save("cmyka16", r.integers(0, 65536, (30, 40, 5), dtype=np.uint16), photometric="separated",
     extrasamples=["unassalpha"])
save("big", np.zeros((800, 1200, 3), dtype=np.uint8), photometric="rgb")
)PY",
                              folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const auto load = [&](const char* name) { return test::readFileBytes(folder.file(std::string(name) + ".tif")); };
  const auto raw16 = [&](const char* name) {
    const std::vector<UInt8> b = test::readFileBytes(folder.file(std::string(name) + ".raw"));
    std::vector<UInt16> v(b.size() / 2);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = UInt16(b[2 * i] | b[2 * i + 1] << 8);
    return v;
  };
  const auto read = [](const std::vector<UInt8>& bytes, bool keepAlpha, const ImageIOReadOptions& options,
                       ImageIOReadResult* result) {
    return readImageWithImageIO(bytes.data(), SInt64(bytes.size()), result, keepAlpha, false, nullptr, 0, 0, true,
                                SInt64(1) << 28, options);
  };
  ImageIOReadOptions own;
  own.ownColourModels = true;
  const auto row = [](CGContextRef c, std::size_t y) {
    return static_cast<const UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
  };
  int far = 0;

  {  // 16-bit RGB: every value as written.
    ImageIOReadResult r;
    ASSERT_EQ(read(load("rgb16"), false, own, &r), 0);
    ASSERT_EQ(r.bitsPerPixel, 64);
    const std::vector<UInt16> ref = raw16("rgb16");
    for (std::size_t y = 0; y < 30; ++y)
      for (std::size_t x = 0; x < 40; ++x)
        for (std::size_t c = 0; c < 3; ++c)
          far += reinterpret_cast<const UInt16*>(row(r.context, y))[4 * x + c] != ref[(y * 40 + x) * 3 + c];
    CGContextRelease(r.context);
    // Without the own layouts the callers of old keep their 8-bit RGB.
    ASSERT_EQ(read(load("rgb16"), false, ImageIOReadOptions{}, &r), 0);
    EXPECT_EQ(r.bitsPerPixel, 32);
    CGContextRelease(r.context);
  }
  {  // 16-bit grey stays grey and unscaled.
    ImageIOReadResult r;
    ASSERT_EQ(read(load("grey16"), false, own, &r), 0);
    ASSERT_EQ(r.bitsPerPixel, 16);
    const std::vector<UInt16> ref = raw16("grey16");
    for (std::size_t y = 0; y < 30; ++y)
      for (std::size_t x = 0; x < 40; ++x) far += reinterpret_cast<const UInt16*>(row(r.context, y))[x] != ref[y * 40 + x];
    CGContextRelease(r.context);
  }
  {  // Grey with alpha: kept, RGB with alpha; not kept, grey.
    const std::vector<UInt8> ref = test::readFileBytes(folder.file("greya.raw"));
    ImageIOReadResult r;
    ASSERT_EQ(read(load("greya"), true, own, &r), 0);
    EXPECT_EQ(r.bitsPerPixel, 32);
    EXPECT_NE(CGBitmapContextGetAlphaInfo(r.context), kCGImageAlphaNoneSkipFirst);
    CGContextRelease(r.context);
    ASSERT_EQ(read(load("greya"), false, own, &r), 0);
    ASSERT_EQ(r.bitsPerPixel, 8);
    for (std::size_t y = 0; y < 30; ++y)
      for (std::size_t x = 0; x < 40; ++x) far += row(r.context, y)[x] != ref[(y * 40 + x) * 2];
    CGContextRelease(r.context);
  }
  {  // 16-bit CMYK: 8 bits in byte k, and the inverted alpha.
    CGContextRef alpha = nullptr;
    ImageIOReadOptions cmyk = own;
    cmyk.alphaContext = &alpha;
    ImageIOReadResult r;
    ASSERT_EQ(read(load("cmyka16"), true, cmyk, &r), 0);
    ASSERT_EQ(r.bitsPerPixel, 32);
    ASSERT_NE(alpha, nullptr);
    const std::vector<UInt16> ref = raw16("cmyka16");
    for (std::size_t y = 0; y < 30; ++y)
      for (std::size_t x = 0; x < 40; ++x) {
        for (std::size_t k = 0; k < 4; ++k) far += row(r.context, y)[4 * x + k] != ref[(y * 40 + x) * 5 + k] >> 8;
        far += row(alpha, y)[x] != 255 - (ref[(y * 40 + x) * 5 + 4] >> 8);
      }
    CGContextRelease(alpha);
    CGContextRelease(r.context);
  }
  EXPECT_EQ(far, 0);
  {  // Without the own layouts 16-bit CMYK becomes RGB as ImageMagick makes it without a
     // profile, (1 − C)(1 − K) and so on, within a level: 16 bits without alpha, else 8,
     // premultiplied (libtiff's RGBA reading left it black).
    OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
    ASSERT_TRUE(test::runCommand("convert " + folder.file("cmyka16.tif") + " -colorspace sRGB -depth 16 -endian LSB rgba:" +
                                 folder.file("cmyka16.rgba")));
    const std::vector<UInt8> rgba = test::readFileBytes(folder.file("cmyka16.rgba"));
    ASSERT_EQ(rgba.size(), 30u * 40 * 8);
    const auto magick = [&](std::size_t i, std::size_t c) { return int(rgba[8 * i + 2 * c] | rgba[8 * i + 2 * c + 1] << 8); };
    ImageIOReadResult r;
    ASSERT_EQ(read(load("cmyka16"), true, ImageIOReadOptions{}, &r), 0);
    ASSERT_EQ(r.bitsPerPixel, 32);
    int worst = 0;
    for (std::size_t i = 0; i < 30 * 40; ++i) {
      const UInt8* p = row(r.context, i / 40) + 4 * (i % 40);
      const int a = magick(i, 3);
      worst = std::max(worst, std::abs(p[0] - (a * 255 + 32767) / 65535));
      for (std::size_t c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(p[1 + c] - int((std::int64_t(magick(i, c)) * a / 65535 * 255 + 32767) / 65535)));
    }
    EXPECT_LE(worst, 1);
    CGContextRelease(r.context);
    ASSERT_EQ(read(load("cmyka16"), false, ImageIOReadOptions{}, &r), 0);
    ASSERT_EQ(r.bitsPerPixel, 64);
    worst = 0;
    for (std::size_t i = 0; i < 30 * 40; ++i)
      for (std::size_t c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(reinterpret_cast<const UInt16*>(row(r.context, i / 40))[4 * (i % 40) + c]) -
                                         magick(i, c)));
    EXPECT_LE(worst, 2);
    CGContextRelease(r.context);
  }

  // 1,200 × 800: the thumbnail's size by the largest size asked.
  struct Thumb {
    SInt64 largest, width, height;
  };
  for (const Thumb& t : {Thumb{256, 300, 200}, Thumb{700, 300, 200}, Thumb{900, 900, 600}, Thumb{0, 1200, 800}}) {
    SCOPED_TRACE(t.largest);
    ImageIOReadOptions thumb;
    thumb.fullImage = false;
    thumb.thumbnailMaxSize = t.largest;
    ImageIOReadResult r;
    ASSERT_EQ(read(load("big"), false, thumb, &r), 0);
    EXPECT_EQ(r.width, t.width);
    EXPECT_EQ(r.height, t.height);
    EXPECT_EQ(SInt64(CGBitmapContextGetWidth(r.context)), t.width);
    CGContextRelease(r.context);
  }
}

}  // namespace
}  // namespace od
