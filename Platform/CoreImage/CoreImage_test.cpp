/*
 * Checks cropping, drawing and rendering with an image whose columns differ in red, so that a
 * shifted or missing column shows up as a wrong number. One helper builds the picture, the other
 * reads a result back as a list of red levels.
 */
#include <gtest/gtest.h>

#include "Platform/CoreImage/CoreImage.h"

namespace od {
namespace {

/// A 4 x 2 image whose columns have the red levels 10, 20, 30, 40.
CGPtr<CGImage> columnsImage() {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 4, 2, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t x = 0; x < 4; ++x) {
      std::uint8_t* q = p + y * CGBitmapContextGetBytesPerRow(c.get()) + 4 * x;
      q[0] = std::uint8_t(10 * (x + 1));
      // Full alpha keeps the premultiplied red levels equal to the ones read back.
      q[3] = 255;
    }
  return CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
}

// Redraws the image into a bitmap one row high at its own width, so columns are not rescaled; the
// rows of the test picture are alike, so squeezing them loses nothing.
std::vector<int> reds(CGImageRef image) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const std::size_t w = CGImageGetWidth(image);
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, 1, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, double(w), 1), image);
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
  std::vector<int> out;
  for (std::size_t x = 0; x < w; ++x) out.push_back(p[4 * x]);
  return out;
}

// A crop keeps the pixels where they are in the image's space; drawing maps the part
// asked for onto the rectangle given, and rendering cuts it out.
TEST(CoreImage, CroppedPartsKeepTheirPlace) {
  CGPtr<CGImage> columns = columnsImage();
  CIImageRef placed = CIImage::imageWithCGImageAtOrigin(columns.get(), CGPointMake(10, 0));
  EXPECT_EQ(placed->extent(), CGRectMake(10, 0, 4, 2));
  // The crop reaches past the image above and below, so only its x range cuts: y from -5 to 15
  // comes back as 0 to 2.
  CIImageRef middle = placed->imageByCroppingToRect(CGRectMake(11, -5, 2, 20));
  EXPECT_EQ(middle->extent(), CGRectMake(11, 0, 2, 2));
  EXPECT_TRUE(CGRectIsEmpty(placed->imageByCroppingToRect(CGRectMake(0, 0, 5, 5))->extent()));

  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> target(CGBitmapContextCreate(nullptr, 4, 2, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  std::shared_ptr<CIContext> ci = CIContext::contextWithCGContext(target.get());
  // The whole placed range drawn at (0, 0): only the cropped columns appear.
  ci->drawImage(middle.get(), CGRectMake(0, 0, 4, 2), CGRectMake(10, 0, 4, 2));
  CGPtr<CGImage> drawn(CGBitmapContextCreateImage(target.get()));
  // Columns 10 and 13 lie outside the crop and stay 0; columns 11 and 12 land at x 1 and 2 with
  // levels 20 and 30.
  EXPECT_EQ(reds(drawn.get()), (std::vector<int>{0, 20, 30, 0}));

  for (CIFormat format : {kCIFormatARGB8, kCIFormatRGBA16}) {
    CGPtr<CGImage> rendered(ci->createCGImage(placed.get(), CGRectMake(12, 0, 2, 2), format, nullptr));
    ASSERT_TRUE(rendered);
    EXPECT_EQ(CGImageGetBitsPerComponent(rendered.get()), format == kCIFormatRGBA16 ? 16u : 8u);
    // x 12 is the third column of an image placed at 10, hence 30 and 40. The helper redraws at 8
    // bits, so both formats give the same levels.
    EXPECT_EQ(reds(rendered.get()), (std::vector<int>{30, 40}));
  }
  EXPECT_EQ(ci->createCGImage(nullptr, CGRectMake(0, 0, 2, 2)), nullptr);
  EXPECT_EQ(CIContext::contextWithCGContext(nullptr), nullptr);
}

}  // namespace
}  // namespace od
