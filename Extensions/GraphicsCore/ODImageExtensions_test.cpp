/*
 * Checks the scaling, context copying and movie preview functions against small solid images built
 * in memory, against a picture reduced by Pillow and against stills taken by ffmpeg. Scaled copies
 * are expected to keep their aspect ratio by the fit rule that the first test pins down with plain
 * numbers. Where pixels are compared, the tests take a mean absolute difference per colour
 * channel, because two resamplers do not round alike. Tests that depend on an outside tool state
 * that requirement before they make their files.
 */
#include "Extensions/GraphicsCore/ODImageExtensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Backend/Utils/ODQContexts.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The caller owns the returned image and holds it in a CGPtr. Any depth other than 8 takes the
// 16-bit RGB context.
CGImageRef newSolidImage(std::size_t w, std::size_t h, std::size_t bitsPerComponent = 8) {
  CGPtr<CGContext> c(bitsPerComponent == 8 ? ODQCreateARGBBitmapContext(w, h) : ODQCreateRGB16BitmapContext(w, h, true));
  CGContextSetRGBFillColor(c.get(), 0.2, 0.4, 0.6, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, double(w), double(h)));
  return CGBitmapContextCreateImage(c.get());
}

TEST(ODImageExtensions, FitRuleKeepsAspectAndAtLeastOnePixel) {
  struct Case {
    CGSize source, target, expected;
  };
  // The smaller of the two side ratios scales both sides: 4000x3000 into 400x100 has ratios 0.1
  // and 0.0333, so the width 133.3 becomes 133. For 1x10000 into 100x100 the factor 0.01 would
  // leave no width, so it is held at 1. The last case shows that the rule itself also enlarges,
  // here by 4.
  const Case cases[] = {
      {{4000, 3000}, {400, 400}, {400, 300}},
      {{4000, 3000}, {400, 100}, {133, 100}},
      {{1, 10000}, {100, 100}, {1, 100}},
      {{10000, 1}, {100, 100}, {100, 1}},
      {{100, 50}, {400, 400}, {400, 200}},
  };
  for (const Case& c : cases) {
    const CGSize s = fittedSize(c.source, c.target);
    EXPECT_EQ(s, c.expected) << c.source.width << "x" << c.source.height;
  }
}

TEST(ODImageExtensions, ColourCopiesOnlyShrinkGreyCopiesAlsoGrow) {
  // The fit rule gives 400x200 for this source. The colour copy stays at 100x50 because it would
  // have to grow, while the grey copy takes the larger size.
  CGPtr<CGImage> small(newSolidImage(100, 50));
  CGPtr<CGImage> colour(newCGImageFromCGImage(small.get(), CGSize{400, 400}, kCGInterpolationDefault, false));
  ASSERT_TRUE(colour);
  EXPECT_EQ(CGImageGetWidth(colour.get()), 100u);
  EXPECT_EQ(CGImageGetHeight(colour.get()), 50u);
  CGPtr<CGImage> grey(newGrayCGImageFromCGImage(small.get(), CGSize{400, 400}, kCGInterpolationDefault, false));
  ASSERT_TRUE(grey);
  EXPECT_EQ(CGImageGetWidth(grey.get()), 400u);
  EXPECT_EQ(CGImageGetHeight(grey.get()), 200u);

  CGPtr<CGImage> tall(newSolidImage(1, 10000));
  CGPtr<CGImage> fitted(newCGImageFromCGImage(tall.get(), CGSize{100, 100}, kCGInterpolationDefault, false));
  ASSERT_TRUE(fitted);
  EXPECT_EQ(CGImageGetWidth(fitted.get()), 1u);
  EXPECT_EQ(CGImageGetHeight(fitted.get()), 100u);

  // The depth 32 is refused here although newScreenContextFromCGImage() accepts it as its last
  // argument, so the two depth arguments are not on one scale.
  EXPECT_EQ(newBitmapContextWithWidth(10, 10, 32), nullptr);
  EXPECT_EQ(newCGImageFromCGImage(nullptr, CGSize{10, 10}, kCGInterpolationDefault, false), nullptr);
  // A zero target size still gives a copy, and the copy keeps the 16-bit depth of its source.
  CGPtr<CGImage> deep(newSolidImage(20, 10, 16));
  CGPtr<CGImage> deepCopy(newCGImageFromCGImage(deep.get(), CGSize{}, kCGInterpolationDefault, true));
  ASSERT_TRUE(deepCopy);
  EXPECT_EQ(CGImageGetBitsPerComponent(deepCopy.get()), 16u);
}

TEST(ODImageExtensions, ReductionMatchesPillowBilinear) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder dir;
  // Red rises along x, green along y and blue along the diagonal, so swapped axes or channels
  // change the values compared below.
  const std::string script = R"(
import sys
from PIL import Image
w, h = 240, 160
img = Image.new('RGB', (w, h))
img.putdata([(x * 255 // (w - 1), y * 255 // (h - 1), (x + y) * 255 // (w + h - 2)) for y in range(h) for x in range(w)])
img.save(sys.argv[1] + '/src.tiff')
img.resize((60, 40), Image.BILINEAR).save(sys.argv[1] + '/ref.tiff')
)";
  ASSERT_TRUE(test::runPython(dir.path(), script, dir.path()));
  CGPtr<CGImage> src(ODCreateImageFromFile(dir.file("src.tiff")));
  CGPtr<CGImage> ref(ODCreateImageFromFile(dir.file("ref.tiff")));
  ASSERT_TRUE(src && ref);
  // The square box gives min(60/240, 60/160) = 0.25 and so 60x40, the very size Pillow was asked
  // for; the pixel loop relies on both images having it.
  CGPtr<CGImage> ours(newCGImageFromCGImage(src.get(), CGSize{60, 60}, kCGInterpolationDefault, false));
  ASSERT_TRUE(ours);
  ASSERT_EQ(CGImageGetWidth(ours.get()), 60u);
  ASSERT_EQ(CGImageGetHeight(ours.get()), 40u);
  // Ours is ARGB (alpha first), Pillow's RGBA (alpha last); both opaque.
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t y = 0; y < 40; ++y) {
    // Each row is found by the image's own bytes per row, since the two may be padded differently.
    const std::uint8_t* a = CGImageGetBytePtr(ours.get()) + y * CGImageGetBytesPerRow(ours.get());
    const std::uint8_t* b = CGImageGetBytePtr(ref.get()) + y * CGImageGetBytesPerRow(ref.get());
    for (std::size_t x = 0; x < 60; ++x)
      for (int k = 0; k < 3; ++k, ++n) sum += std::abs(int(a[4 * x + 1 + k]) - int(b[4 * x + k]));
  }
  // n has counted 60 * 40 * 3 = 7200 channel samples, so the mean may differ by less than two of
  // 255 levels.
  EXPECT_LT(sum / double(n), 2.0);
}

TEST(ODImageExtensions, ScreenContextCoversOnlyTheOverlap) {
  CGPtr<CGImage> image(newSolidImage(50, 50));
  // The image's span of 80 to 120 meets the screen's 0 to 100 in 80 to 100 on both axes, which
  // leaves 20x20.
  CGPtr<CGContext> c(newScreenContextFromCGImage(image.get(), CGRectMake(80, 80, 40, 40), CGRectMake(0, 0, 100, 100),
                                                 kCGInterpolationNone, 32));
  ASSERT_TRUE(c);
  EXPECT_EQ(CGBitmapContextGetWidth(c.get()), 20u);
  EXPECT_EQ(CGBitmapContextGetHeight(c.get()), 20u);
  // This depth counts a whole pixel: 64 bits over four components make 16 each.
  CGPtr<CGContext> deep(newScreenContextFromCGImage(image.get(), CGRectMake(0, 0, 10, 10),
                                                    CGRectMake(0, 0, 100, 100), kCGInterpolationNone, 64));
  ASSERT_TRUE(deep);
  EXPECT_EQ(CGBitmapContextGetBitsPerComponent(deep.get()), 16u);
  // An unsupported depth and rectangles that do not meet give no context.
  EXPECT_EQ(newScreenContextFromCGImage(image.get(), CGRectMake(0, 0, 10, 10), CGRectMake(0, 0, 100, 100),
                                        kCGInterpolationNone, 48),
            nullptr);
  EXPECT_EQ(newScreenContextFromCGImage(image.get(), CGRectMake(200, 200, 10, 10), CGRectMake(0, 0, 100, 100),
                                        kCGInterpolationNone, 32),
            nullptr);
}

TEST(ODImageExtensions, ContextCopiesMakeTheirDestination) {
  CGPtr<CGContext> src(ODQCreateARGBBitmapContext(8, 4));
  // The function hands the context back through the pointer, so it is released by hand. It must
  // then be null again, or the old pointer would fail the check after the refused depth 48.
  CGContextRef made = nullptr;
  copyContext(src.get(), &made, 64);
  ASSERT_TRUE(made);
  EXPECT_EQ(CGBitmapContextGetBitsPerComponent(made), 16u);
  CGContextRelease(made);
  made = nullptr;
  copyContext(src.get(), &made, 48);
  EXPECT_EQ(made, nullptr);
  // The new context takes its size from the second rectangle, 2x3, and not from the 4x4 of the
  // first.
  CGPtr<CGContext> part(newContextFromContext(src.get(), CGRectMake(0, 0, 4, 4), CGRectMake(0, 0, 2, 3), 32,
                                              nullptr, false));
  ASSERT_TRUE(part);
  EXPECT_EQ(CGBitmapContextGetWidth(part.get()), 2u);
  EXPECT_EQ(CGBitmapContextGetHeight(part.get()), 3u);
}

// Frames of a movie made by ffmpeg's test source; each frame differs.
bool makeMovie(const test::ScratchFolder& dir, const std::string& name, int frames) {
  // At ten frames a second, twelve frames last 1.2 s. Motion JPEG codes each frame by itself, so a
  // still can be decoded without the frames before it.
  return test::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v " +
                              std::to_string(frames) + " -c:v mjpeg -q:v 2 " + dir.file(name),
                          dir.file("ffmpeg.log"));
}

TEST(ODImageExtensions, MoviePreviewNeedsEightFramesAndShowsFourStills) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  test::ScratchFolder dir;
  ASSERT_TRUE(makeMovie(dir, "seven.avi", 7));
  ASSERT_TRUE(makeMovie(dir, "twelve.avi", 12));
  QTMovie seven(Movie::open(dir.file("seven.avi")));
  QTMovie twelve(Movie::open(dir.file("twelve.avi")));
  ASSERT_TRUE(seven.movie() && twelve.movie());
  // Seven frames are too few for the four-still preview, asked for by the last argument, but still
  // give a single poster. Its 64x48 fitted into 32x32 is halved to 32x24.
  EXPECT_FALSE(canCreateCGImageFromQTMovie(&seven));
  EXPECT_EQ(newCGImageFromQTMovie(&seven, CGSize{64, 48}, kCGInterpolationDefault, false, true), nullptr);
  CGPtr<CGImage> poster(newCGImageFromQTMovie(&seven, CGSize{32, 32}, kCGInterpolationDefault, false, false));
  ASSERT_TRUE(poster);
  EXPECT_EQ(CGImageGetWidth(poster.get()), 32u);
  EXPECT_EQ(CGImageGetHeight(poster.get()), 24u);

  ASSERT_TRUE(canCreateCGImageFromQTMovie(&twelve));
  CGPtr<CGImage> preview(newCGImageFromQTMovie(&twelve, CGSize{64, 48}, kCGInterpolationHigh, false, true));
  ASSERT_TRUE(preview);
  ASSERT_EQ(CGImageGetWidth(preview.get()), 64u);
  ASSERT_EQ(CGImageGetHeight(preview.get()), 48u);
  const MovieTime d = twelve.movie()->duration();
  // The stills lie at one to four sixths of the duration, so at 0.2, 0.4, 0.6 and 0.8 s of a 1.2 s
  // movie.
  for (int k = 1; k <= 4; ++k) {
    // The still ffmpeg gives at the cell's time, reduced to the cell's size.
    const double seconds = double(d.timeValue * k / 6) / d.timeScale;
    const std::string still = dir.file("still" + std::to_string(k) + ".tiff");
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.4f", seconds);
    ASSERT_TRUE(test::runCommand("ffmpeg -v error -y -ss " + std::string(seek) + " -i " + dir.file("twelve.avi") +
                                     " -frames:v 1 -vf scale=32:24:flags=area -pix_fmt rgb24 " + still,
                                 dir.file("ffmpeg.log")));
    CGPtr<CGImage> ref(ODCreateImageFromFile(still));
    ASSERT_TRUE(ref);
    // Cells run from left to right, then down: k = 3 gives cx = 0 and cy = 24, the lower left one.
    const std::size_t cx = ((k - 1) % 2) * 32, cy = ((k - 1) / 2) * 24;  // memory rows run from the top
    double sum = 0;
    for (std::size_t y = 0; y < 24; ++y) {
      const std::uint8_t* a = CGImageGetBytePtr(preview.get()) + (cy + y) * CGImageGetBytesPerRow(preview.get());
      const std::uint8_t* b = CGImageGetBytePtr(ref.get()) + y * CGImageGetBytesPerRow(ref.get());
      for (std::size_t x = 0; x < 32; ++x)
        for (int c = 0; c < 3; ++c) sum += std::abs(int(a[4 * (cx + x) + 1 + c]) - int(b[4 * x + c]));
    }
    // Each cell is judged alone over its 2304 samples, so one wrong still cannot hide behind three
    // right ones.
    EXPECT_LT(sum / (32 * 24 * 3), 12.0) << "cell " << k;
  }
}

}  // namespace
}  // namespace od
