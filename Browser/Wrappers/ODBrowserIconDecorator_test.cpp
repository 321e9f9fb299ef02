/*
 * Checks the film strip decorator by reading single pixels of pictures painted in plain colours. A
 * sampled pixel is compared with the same colour sent through the same drawing path. One test
 * covers the decorated size and the way the strips face, the other the cases that hand back the
 * given picture.
 */
#include "Browser/Wrappers/ODBrowserIconDecorator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using Pixel = std::array<unsigned char, 4>;

/// A picture of one colour, or (bottomRow) with its lowest row in another.
CGImageRef picture(int w, int h, const double (&rgb)[3], const double* bottomRow = nullptr) {
  CGContextRef c = ODQCreateARGBBitmapContext(std::size_t(w), std::size_t(h));
  CGContextSetRGBFillColor(c, rgb[0], rgb[1], rgb[2], 1);
  CGContextFillRect(c, CGRectMake(0, 0, w, h));
  // The context counts y from the bottom, so this fill covers the lowest row only.
  if (bottomRow) {
    CGContextSetRGBFillColor(c, bottomRow[0], bottomRow[1], bottomRow[2], 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, 1));
  }
  CGImageRef image = CGBitmapContextCreateImage(c);
  CGContextRelease(c);
  return image;
}

/// The pixel at (x, y), y counted from the bottom as Core Graphics draws.
Pixel pixelAt(CGImageRef image, int x, int y) {
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  CGContextRef c = ODQCreateARGBBitmapContext(w, h);
  CGContextDrawImage(c, CGRectMake(0, 0, double(w), double(h)), image);
  const auto* data = static_cast<const unsigned char*>(CGBitmapContextGetData(c));
  Pixel p;
  // Memory holds the top row first, so y is turned round: in a picture 180 high, y = 0 reads row
  // 179. Rows may be padded, hence the step by bytes per row.
  std::memcpy(p.data(), data + (h - 1 - std::size_t(y)) * CGBitmapContextGetBytesPerRow(c) + std::size_t(x) * 4, 4);
  CGContextRelease(c);
  return p;
}

constexpr double kGreen[3] = {0, 1, 0}, kBlue[3] = {0, 0, 1}, kRed[3] = {1, 0, 0};

// Draws the colour and reads it back like the tested pictures, so the comparisons do not depend on
// the bitmap's channel order.
Pixel colour(const double (&rgb)[3]) {
  CGImageRef one = picture(1, 1, rgb);
  const Pixel p = pixelAt(one, 0, 0);
  CGImageRelease(one);
  return p;
}

TEST(FilmStrip, FramesAMovieAlongItsLongerSide) {
  // A 100 x 20 strip, blue with a red lower edge (the edge that faces the frame).
  CGImageRef strip = picture(100, 20, kBlue, kRed);
  struct Case {
    int w, h, decoratedW, decoratedH;
  };
  // The strip is a fifth as thick as it is long: a longer side of 200 gives 40, so 100 grows to
  // 180. The square takes the upright branch, with 20 on the left and right.
  for (const Case& c : {Case{200, 100, 200, 180}, Case{100, 200, 180, 200}, Case{100, 100, 140, 100}}) {
    CGImageRef frame = picture(c.w, c.h, kGreen);
    CGImageRef decorated = ODBrowserIconDecorator::newDecoratedImage(frame, 4, strip, true);
    ASSERT_NE(decorated, frame);
    EXPECT_EQ(int(CGImageGetWidth(decorated)), c.decoratedW) << c.w << " x " << c.h;
    EXPECT_EQ(int(CGImageGetHeight(decorated)), c.decoratedH) << c.w << " x " << c.h;
    const int d = c.h < c.w ? (c.decoratedH - c.h) / 2 : (c.decoratedW - c.w) / 2;
    if (c.h < c.w) {
      // Both strips' red edges touch the frame; their blue sides face outwards.
      EXPECT_EQ(pixelAt(decorated, 50, d - 1), colour(kRed));
      EXPECT_EQ(pixelAt(decorated, 50, 1), colour(kBlue));
      EXPECT_EQ(pixelAt(decorated, 50, d + c.h), colour(kRed));
      EXPECT_EQ(pixelAt(decorated, 50, c.decoratedH - 2), colour(kBlue));
      EXPECT_EQ(pixelAt(decorated, 50, d + c.h / 2), colour(kGreen));
    } else {
      EXPECT_EQ(pixelAt(decorated, d - 1, c.h / 2), colour(kRed)) << c.w << " x " << c.h;
      EXPECT_EQ(pixelAt(decorated, 1, c.h / 2), colour(kBlue)) << c.w << " x " << c.h;
      EXPECT_EQ(pixelAt(decorated, d + c.w, c.h / 2), colour(kRed)) << c.w << " x " << c.h;
      EXPECT_EQ(pixelAt(decorated, c.decoratedW - 2, c.h / 2), colour(kBlue)) << c.w << " x " << c.h;
      EXPECT_EQ(pixelAt(decorated, d + c.w / 2, c.h / 2), colour(kGreen)) << c.w << " x " << c.h;
    }
    CGImageRelease(decorated);
    CGImageRelease(frame);
  }
  CGImageRelease(strip);
}

TEST(FilmStrip, StillsAndTheSwitchedOffPreferenceKeepThePicture) {
  CGImageRef strip = picture(100, 20, kBlue);
  CGImageRef frame = picture(200, 100, kGreen);
  // Type 8 lacks the movie bit 4; the second pair has it with the preference off. The same pointer
  // comes back with one more reference, released here.
  for (const auto& [type, enabled] : {std::pair<std::uint32_t, bool>{8, true}, {4, false}}) {
    CGImageRef same = ODBrowserIconDecorator::newDecoratedImage(frame, type, strip, enabled);
    EXPECT_EQ(same, frame);
    CGImageRelease(same);
  }
  CGImageRef same = ODBrowserIconDecorator::newDecoratedImage(frame, 4, nullptr, true);
  EXPECT_EQ(same, frame);
  CGImageRelease(same);
  // The shared strip is kept for the process, so it is not released.
  EXPECT_NE(ODBrowserIconDecorator::filmstipImage(), nullptr);
  CGImageRelease(frame);
  CGImageRelease(strip);
}

}  // namespace
}  // namespace od
