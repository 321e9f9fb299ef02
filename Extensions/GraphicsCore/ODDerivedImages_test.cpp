/*
 * Checks the derived images against small hand-made pixel buffers and against what Pillow and
 * pngcheck make of the same files. The hand-made images have chosen row lengths and alpha layouts,
 * which is where the pixel readers are easiest to break. In the Pillow tests a Python script
 * either writes the picture and its expected figures or opens the written file and asserts its
 * pixels. Results the caller owns are held in scoped pointers, while the images kept by the
 * process are held as plain references.
 */
#include "Extensions/GraphicsCore/ODDerivedImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Backend/Utils/ODQContexts.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Has the signature a data provider calls on release, and pairs with the malloc in the function
// below.
void freeBytes(void*, const void* data, std::size_t) { std::free(const_cast<void*>(data)); }

// An image over the given rows, each rowBytes long (padding after the pixels), copied.
CGImageRef newImageOverRows(const std::vector<std::uint8_t>& bytes, std::size_t w, std::size_t h,
                            std::size_t bitsPerComponent, std::size_t rowBytes, CGBitmapInfo info) {
  // A copy of its own frees the image from the lifetime of the caller's vector, which may go
  // first.
  auto* copy = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(copy, bytes.data(), bytes.size());
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, copy, bytes.size(), freeBytes));
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  // Pixels have four samples whatever the alpha layout. The image retains the colour space and the
  // provider, so the scoped pointers may release theirs on return.
  return CGImageCreate(w, h, bitsPerComponent, 4 * bitsPerComponent, rowBytes, rgb.get(), info, p.get(), nullptr,
                       false, kCGRenderingIntentDefault);
}

TEST(ODDerivedImages, BlackAndWhiteMapRunsFromTheTopRow) {
  // 3 x 2: top row black, grey 0.5, white; bottom row white, black, dark grey.
  CGPtr<CGContext> c(ODQCreateGrayBitmapContext(3, 2, 8));
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::uint8_t levels[6] = {0, 128, 255, 255, 0, 100};
  // i / 3 is the row and i % 3 the column; the context's bytes per row may exceed 3, so the rows
  // can't be filled as one run.
  for (int i = 0; i < 6; ++i) px[(i / 3) * CGBitmapContextGetBytesPerRow(c.get()) + i % 3] = levels[i];
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  // Grey takes the way through the redrawn RGB context. Level 128 gives 128,000, just above the
  // limit of 127,500, and reads 0; level 100 reads 1.
  EXPECT_EQ(blackAndWhiteBitmap(image.get()), (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 1}));
  EXPECT_TRUE(blackAndWhiteBitmap(nullptr).empty());
}

TEST(ODDerivedImages, PaddedRowsCountOnlyTheirPixels) {
  // Two rows of two RGBA pixels, each row padded with 8 bytes of 0xFF. The padding is no
  // pixel: reading rows as if packed counted it and missed the real second row.
  const std::size_t rowBytes = 16;
  // Two pixels take 8 of the 16 bytes in a row; the rest keeps the 0xFF from this fill.
  std::vector<std::uint8_t> bytes(rowBytes * 3, 0xFF);
  const std::uint8_t rows[3][8] = {{0, 0, 0, 0, 0, 0, 0, 0}, {10, 20, 30, 255, 10, 20, 30, 255}, {0, 0, 0, 0, 0, 0, 0, 0}};
  for (int y = 0; y < 3; ++y) std::memcpy(bytes.data() + y * rowBytes, rows[y], 8);
  CGPtr<CGImage> image(newImageOverRows(bytes, 2, 3, 8, rowBytes, kCGImageAlphaPremultipliedLast));
  ASSERT_TRUE(image);
  std::vector<std::uint32_t> r, g, b;
  ASSERT_TRUE(histogramRed(&r, &g, &b, image.get()));
  // Two clear rows of two pixels make four zeros. Padding would show up in bin 255, which must
  // stay empty.
  EXPECT_EQ(r[0], 4u);
  EXPECT_EQ(r[10], 2u);
  EXPECT_EQ(g[20], 2u);
  EXPECT_EQ(b[30], 2u);
  EXPECT_EQ(r[255], 0u);
  // Transparent rows read as the white behind them; the dark row is black.
  EXPECT_EQ(blackAndWhiteBitmap(image.get()), (std::vector<std::uint8_t>{0, 0, 1, 1, 0, 0}));

  // Rows 0 and 2 are clear, so row 1 alone remains.
  CGPtr<CGImage> crop(newCGImageByTruncatingTransparentSidesInImage(image.get()));
  ASSERT_TRUE(crop);
  EXPECT_EQ(CGImageGetHeight(crop.get()), 1u);
  EXPECT_EQ(CGImageGetWidth(crop.get()), 2u);
  // The crop's byte pointer must start at its own first row, whose first byte is the red sample
  // 10.
  EXPECT_EQ(CGImageGetBytePtr(crop.get())[0], 10);
}

TEST(ODDerivedImages, CropRefusesImagesWithoutAlphaOrWithoutContent) {
  std::vector<std::uint8_t> clear(4 * 4 * 4, 0);
  CGPtr<CGImage> transparent(newImageOverRows(clear, 4, 4, 8, 16, kCGImageAlphaPremultipliedLast));
  EXPECT_EQ(newCGImageByTruncatingTransparentSidesInImage(transparent.get()), nullptr);
  // The same zero bytes declared as having no alpha: here the missing alpha is the ground for
  // null, above it was the missing content.
  CGPtr<CGImage> opaque(newImageOverRows(clear, 4, 4, 8, 16, kCGImageAlphaNoneSkipLast));
  EXPECT_EQ(newCGImageByTruncatingTransparentSidesInImage(opaque.get()), nullptr);
  // A marker value: if the refused call wrote its 256 counts, the size would no longer be 1.
  std::vector<std::uint32_t> untouched{7};
  CGPtr<CGContext> grey(ODQCreateGrayBitmapContext(2, 2, 8));
  CGPtr<CGImage> greyImage(CGBitmapContextCreateImage(grey.get()));
  // One 8-bit sample a pixel fails the test for four. Null for the other channels is allowed.
  EXPECT_FALSE(histogramRed(&untouched, nullptr, nullptr, greyImage.get()));
  EXPECT_EQ(untouched.size(), 1u);
}

// Pillow writes the picture; its histogram and its alpha bounding box are the oracle.
TEST(ODDerivedImages, HistogramAndCropAgreeWithPillow) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder dir;
  // The fixed seed makes the picture the same on each run. Rows 5 to 16 are opaque noise and the
  // other 11 are clear, which puts at least 11 * 37 = 407 pixels in bin 0 of each colour. Pillow
  // lists the histogram channel by channel, so the first 768 numbers are red, green and blue, and
  // alpha is left out.
  const std::string script = R"(
import sys, random
from PIL import Image
random.seed(7)
w, h = 37, 23
img = Image.new('RGBA', (w, h), (0, 0, 0, 0))
for y in range(5, 17):
    for x in range(w):
        img.putpixel((x, y), (random.randrange(256), random.randrange(256), random.randrange(256), 255))
img.save(sys.argv[1] + '/pic.tiff')
hist = img.histogram()
open(sys.argv[1] + '/hist.txt', 'w').write(' '.join(map(str, hist[:768])))
open(sys.argv[1] + '/bbox.txt', 'w').write(' '.join(map(str, img.getchannel('A').getbbox())))
)";
  ASSERT_TRUE(test::runPython(dir.path(), script, dir.path()));
  CGPtr<CGImage> pic(ODCreateImageFromFile(dir.file("pic.tiff")));
  ASSERT_TRUE(pic);
  std::vector<std::uint32_t> r, g, b;
  ASSERT_TRUE(histogramRed(&r, &g, &b, pic.get()));
  const auto histBytes = test::readFileBytes(dir.file("hist.txt"));
  std::istringstream hist(std::string(histBytes.begin(), histBytes.end()));
  std::vector<std::uint32_t> expected(768);
  for (auto& v : expected) hist >> v;
  EXPECT_EQ(std::vector<std::uint32_t>(expected.begin(), expected.begin() + 256), r);
  EXPECT_EQ(std::vector<std::uint32_t>(expected.begin() + 256, expected.begin() + 512), g);
  EXPECT_EQ(std::vector<std::uint32_t>(expected.begin() + 512, expected.end()), b);

  // The same picture at 16 bits per component counts the high bytes.
  CGPtr<CGContext> deep(ODQCreateRGB16BitmapContext(37, 23, true));
  // The target has the picture's own size, so no pixel is blended by scaling. An 8-bit value v
  // becomes 257 v at 16 bits, whose high byte is v again.
  ODQDrawImageInBands(deep.get(), pic.get(), CGRectMake(0, 0, 37, 23));
  CGPtr<CGImage> deepImage(CGBitmapContextCreateImage(deep.get()));
  std::vector<std::uint32_t> r16;
  ASSERT_TRUE(histogramRed(&r16, nullptr, nullptr, deepImage.get()));
  EXPECT_EQ(r16, r);

  const auto bboxBytes = test::readFileBytes(dir.file("bbox.txt"));
  std::istringstream bbox(std::string(bboxBytes.begin(), bboxBytes.end()));
  // Pillow's bottom lies one past the last row, so the height is bottom - top, 17 - 5 = 12,
  // without adding 1.
  int left, top, right, bottom;
  bbox >> left >> top >> right >> bottom;
  CGPtr<CGImage> crop(newCGImageByTruncatingTransparentSidesInImage(pic.get()));
  ASSERT_TRUE(crop);
  EXPECT_EQ(int(CGImageGetHeight(crop.get())), bottom - top);
  EXPECT_EQ(CGImageGetWidth(crop.get()), 37u);
  // Compares the crop's first row with row top of the picture, 37 pixels of 4 bytes. A crop of the
  // right height taken from the wrong place would fail here.
  EXPECT_EQ(std::memcmp(CGImageGetBytePtr(crop.get()), CGImageGetBytePtr(pic.get()) + top * CGImageGetBytesPerRow(pic.get()), 37 * 4), 0);
}

TEST(ODDerivedImages, TIFFComparisonIgnoresColoursUnderFullTransparency) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder dir;
  // Four variants of one picture: a and b differ in colour at one fully clear pixel, c differs by
  // a single step of red at an opaque pixel, and d holds the plain colours without alpha.
  const std::string script = R"(
import sys
from PIL import Image
a = Image.new('RGBA', (6, 4), (10, 20, 30, 255))
b = a.copy(); c = a.copy(); d = a.copy()
a.putpixel((2, 1), (200, 0, 0, 0)); b.putpixel((2, 1), (0, 200, 0, 0))
c.putpixel((3, 3), (11, 20, 30, 255))
a.save(sys.argv[1] + '/a.tiff'); b.save(sys.argv[1] + '/b.tiff'); c.save(sys.argv[1] + '/c.tiff')
d.convert('RGB').save(sys.argv[1] + '/d.tiff')
)";
  ASSERT_TRUE(test::runPython(dir.path(), script, dir.path()));
  const auto a = test::readFileBytes(dir.file("a.tiff")), b = test::readFileBytes(dir.file("b.tiff"));
  const auto c = test::readFileBytes(dir.file("c.tiff")), d = test::readFileBytes(dir.file("d.tiff"));
  EXPECT_TRUE(isEqualTIFFData(a, b));
  EXPECT_FALSE(isEqualTIFFData(a, c));
  EXPECT_FALSE(isEqualTIFFData(a, d));  // one with alpha, one without
  // Damaged and hostile data compares unequal rather than being trusted.
  std::vector<std::uint8_t> truncated(a.begin(), a.begin() + 40);
  // Both arguments are the same bytes, so false can only come from the decoding; a comparison of
  // raw bytes would answer true.
  EXPECT_FALSE(isEqualTIFFData(truncated, truncated));
  std::vector<std::uint8_t> huge{'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0, 0, 1, 4, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F,
                                 1, 1, 4, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
  EXPECT_FALSE(isEqualTIFFData(huge, huge));
}

TEST(ODDerivedImages, PNGDataPassesPngcheck) {
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck"), "pngcheck");
  CGPtr<CGContext> c(ODQCreateARGBBitmapContext(9, 5));
  // Half-transparent paint puts partial alpha through the encoders as well as clear and solid
  // values.
  CGContextSetRGBFillColor(c.get(), 1, 0.5, 0, 0.5);
  CGContextFillRect(c.get(), CGRectMake(1, 1, 5, 3));
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  const auto png = pngDataFromCGImage(image.get());
  ASSERT_TRUE(png);
  test::ScratchFolder dir;
  ASSERT_TRUE(test::writeFileBytes(dir.file("x.png"), *png));
  // The tool judges the file independently of this program's own PNG reader.
  EXPECT_TRUE(test::runCommand("pngcheck -q " + dir.file("x.png"), dir.file("pngcheck.log")));
  EXPECT_FALSE(pngDataFromCGImage(nullptr));
  const auto tiff = dumpDataFromODImage(image.get());
  ASSERT_TRUE(tiff);
  // Data that can't be decoded compares unequal even to itself, so this also proves that the TIFF
  // data can be read back.
  EXPECT_TRUE(isEqualTIFFData(*tiff, *tiff));
  EXPECT_TRUE(dumpODImage(image.get(), dir.file("x.tiff")));
}

TEST(ODDerivedImages, BMPDataIsWrittenByTheBitmapWriter) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  CGPtr<CGContext> c(ODQCreateARGBBitmapContext(5, 3));
  CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
  // With y pointing up, y = 2 is the highest of three rows.
  CGContextFillRect(c.get(), CGRectMake(0, 2, 5, 1));  // the top row red, the rest transparent
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  const auto bmp = BMPRepresentation(image.get());
  ASSERT_TRUE(bmp);
  test::ScratchFolder dir;
  ASSERT_TRUE(test::writeFileBytes(dir.file("x.bmp"), *bmp));
  // Red at (0, 0) shows that the rows weren't stored upside down, and white at (4, 2) shows that
  // clear pixels were laid over white.
  const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1] + '/x.bmp').convert('RGB')
assert im.size == (5, 3), im.size
assert im.getpixel((0, 0)) == (255, 0, 0), im.getpixel((0, 0))
assert im.getpixel((4, 2)) == (255, 255, 255), im.getpixel((4, 2))
)";
  EXPECT_TRUE(test::runPython(dir.path(), script, dir.path()));
  EXPECT_FALSE(BMPRepresentation(nullptr));
}

TEST(ODDerivedImages, PatternSwatchPaintsTheMaskInTheForeColourOverTheBackColour) {
  const ODColorRef red = ODColor::colorWithCalibratedRed(1, 0, 0, 1);
  const ODColorRef blue = ODColor::colorWithCalibratedRed(0, 0, 1, 1);
  // Index 0 is pattern number 1, the solid pattern: all fore colour.
  auto count = [](CGImageRef image, std::uint8_t r, std::uint8_t b) {
    // Counts exact matches of opaque pixels in alpha, red, green, blue order; a blended edge pixel
    // is not counted.
    int n = 0;
    for (std::size_t y = 0; y < CGImageGetHeight(image); ++y) {
      const std::uint8_t* row = CGImageGetBytePtr(image) + y * CGImageGetBytesPerRow(image);
      for (std::size_t x = 0; x < CGImageGetWidth(image); ++x)
        if (row[4 * x] == 255 && row[4 * x + 1] == r && row[4 * x + 2] == 0 && row[4 * x + 3] == b) ++n;
    }
    return n;
  };
  CGPtr<CGImage> solid(newImageForPatternAtIndex(0, *red, *blue));
  ASSERT_TRUE(solid);
  // Used again for the second swatch, so the test also relies on both patterns having the same
  // size.
  const int pixels = int(CGImageGetWidth(solid.get()) * CGImageGetHeight(solid.get()));
  EXPECT_EQ(count(solid.get(), 255, 0), pixels);
  CGPtr<CGImage> mixed(newImageForPatternAtIndex(1, *red, *blue));
  ASSERT_TRUE(mixed);
  const int reds = count(mixed.get(), 255, 0), blues = count(mixed.get(), 0, 255);
  EXPECT_GT(reds, 0);
  EXPECT_GT(blues, 0);
  // The two counts must cover the whole swatch: a pixel that is blended or left unpainted would
  // make the sum fall short.
  EXPECT_EQ(reds + blues, pixels);
}

TEST(ODDerivedImages, LayerImagesAreKeptAndShaded) {
  // Held as a plain reference because the process keeps this image; a scoped pointer would release
  // it under later callers.
  CGImageRef shade = shadowLayerImage();
  ASSERT_TRUE(shade);
  EXPECT_EQ(shadowLayerImage(), shade);
  EXPECT_EQ(CGImageGetWidth(shade), 320u);
  CGPtr<CGImage> square(nullptr);
  {
    CGPtr<CGContext> c(ODQCreateARGBBitmapContext(10, 10));
    CGContextSetRGBFillColor(c.get(), 1, 1, 1, 1);
    // The lower half in Quartz's axes, which is rows 5 to 9 in memory; rows 0 to 4 stay clear.
    CGContextFillRect(c.get(), CGRectMake(0, 0, 10, 5));
    // The image has to remain usable after its context is gone at the end of this block.
    square = CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
  }
  CGPtr<CGImage> reflection(newReflectionImageFromImage(square.get()));
  ASSERT_TRUE(reflection);
  // Visible pixels are darkened; transparent ones stay transparent.
  const std::uint8_t* px = CGImageGetBytePtr(reflection.get());
  const std::size_t rb = CGImageGetBytesPerRow(reflection.get());
  EXPECT_EQ(px[0], 0);  // top row, alpha
  // The last row was white and opaque; shading must leave its alpha at 255.
  EXPECT_EQ(px[9 * rb], 255);
  // Near the bottom the shade has an alpha of about 0.5, which takes white down to roughly half,
  // well below 200.
  EXPECT_LT(px[9 * rb + 1], 200);
  EXPECT_EQ(newReflectionImageFromImage(nullptr), nullptr);

  // The resources' default layer picture fits 512 x 512 and keeps its aspect.
  CGImageRef layer = defaultLayerImage();
  ASSERT_TRUE(layer);
  EXPECT_EQ(CGImageGetWidth(layer), 512u);
  // 512 by 384 is 4 to 3, so the width reached the limit and the height followed in proportion.
  EXPECT_EQ(CGImageGetHeight(layer), 384u);
  CGImageRef layerReflection = defaultLayerReflectionImage();
  ASSERT_TRUE(layerReflection);
  // A second call must answer the same object, not an equal copy.
  EXPECT_EQ(defaultLayerReflectionImage(), layerReflection);
  EXPECT_EQ(CGImageGetWidth(layerReflection), 512u);
}

}  // namespace
}  // namespace od
