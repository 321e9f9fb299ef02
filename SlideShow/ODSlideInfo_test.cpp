/*
 * Renders slides through ODSlideInfo and checks the resulting pixels, placements and caption
 * texts. A shared fixture sets up an 800 × 600 gradient on a 1920 × 1080 slide with caption and
 * metadata off; each test changes the settings it needs, renders, and reads the picture back as
 * tightly packed RGBA. The gradient's constant blue of 128 tells picture from black background,
 * while its red and green tell which source column and row a pixel came from. Expected numbers
 * follow from the fixture's sizes, so a change to those sizes moves them all.
 */
#include "SlideShow/ODSlideInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ODQImageIO.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/SlideShowTestSupport.h"
#include "tests/FontconfigLeakSuppression.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

/// The pixels of an image as RGBA rows from the top.
struct SlidePixels {
  std::size_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  // The rows are packed, so pixel (1, 2) of an 800-wide image starts at byte (2 × 800 + 1) × 4 =
  // 6404. The coordinates must lie inside the image.
  const std::uint8_t* at(std::size_t x, std::size_t y) const { return &rgba[(y * width + x) * 4]; }
};

// Draws the image into a fresh 8-bit RGBA context, so images of different internal layouts become
// comparable byte by byte.
SlidePixels pixelsOf(CGImageRef image) {
  SlidePixels p;
  p.width = CGImageGetWidth(image);
  p.height = CGImageGetHeight(image);
  CGPtr<CGContext> c(ODQCreateRGBBitmapContext(p.width, p.height, 8, kCGImageAlphaPremultipliedLast));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, double(p.width), double(p.height)), image);
  const auto* data = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t stride = CGBitmapContextGetBytesPerRow(c.get());
  // The context may pad its rows. Copying just width × 4 bytes of each row drops the padding,
  // which at() relies on.
  for (std::size_t y = 0; y < p.height; ++y) p.rgba.insert(p.rgba.end(), data + y * stride, data + y * stride + p.width * 4);
  return p;
}

/// A gradient: red along x, green along y, blue 128, opaque.
CGPtr<CGImage> gradient(std::size_t width, std::size_t height) {
  CGPtr<CGContext> c(ODQCreateRGBBitmapContext(width, height, 8, kCGImageAlphaPremultipliedLast));
  auto* data = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t stride = CGBitmapContextGetBytesPerRow(c.get());
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* px = data + y * stride + x * 4;
      // The last column reaches exactly 255: at width 800, x 799 gives 255 and x 400 gives 127.
      // The division needs a width and a height of at least 2.
      px[0] = std::uint8_t(x * 255 / (width - 1));
      px[1] = std::uint8_t(y * 255 / (height - 1));
      px[2] = 128;
      px[3] = 255;
    }
  return CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
}

// Common ground of the tests: scratch folders, the standard defaults, the gradient and a slide
// that draws it unscaled until a test picks another screen mode.
class SlideRendering : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  CGPtr<CGImage> source = gradient(800, 600);
  ODSlideGenerationInfo info;
  ODSlideInfo slide;

  void SetUp() override {
    testsupport::CoreFixture::SetUp();
    // With caption and metadata off, a rendered slide holds just the picture and the background,
    // so pixel comparisons need no mask.
    info.showsFileName = false;
    info.showsMetadataOnSlide = false;
    info.screenMode = 0;
    // The unscaled 800 × 600 picture leaves margins of (1920 - 800) / 2 = 560 and (1080 - 600) / 2
    // = 240, the offsets used throughout the tests.
    slide.slideWidth = 1920;
    slide.slideHeight = 1080;
    slide.setImage(source.get());
  }
  void TearDown() override {
    // The key lives in the standard defaults, outside the fixture's members, so it is removed here
    // before another test could read it.
    defaults.removeObjectForKey("ODSlideshowJustify");
    testsupport::CoreFixture::TearDown();
  }
  /// The top-left corner of the placed picture, rows counted from the top.
  std::pair<double, double> topLeft() const {
    const ODSlidePlacement p = slide.placement(info);
    // The placement's y axis points up, so the top edge is origin plus height. Centred: 1080 -
    // (240 + 600) = 240. The 1080 is fixed, so this helper fits slides of that height.
    return {p.drawn.origin.x, 1080 - (p.drawn.origin.y + p.drawn.size.height)};
  }
};

TEST_F(SlideRendering, UnscaledPictureIsCopiedExactlyOntoTheBackground) {
  const ODSlidePicture out = slide.slideImageWithGenerationInfo(info);
  ASSERT_TRUE(out);
  const SlidePixels s = pixelsOf(out.image.get()), src = pixelsOf(source.get());
  ASSERT_EQ(s.width, 1920u);
  ASSERT_EQ(s.height, 1080u);
  // Mismatches are counted and checked once, so a failure gives one number instead of up to
  // 480,000 messages.
  std::size_t differing = 0;
  for (std::size_t y = 0; y < 600; ++y)
    for (std::size_t x = 0; x < 800; ++x)
      if (std::memcmp(s.at(560 + x, 240 + y), src.at(x, y), 4) != 0) ++differing;
  EXPECT_EQ(differing, 0u);
  // Apart from the corner, each point lies one pixel outside an edge: 559 left, 1360 (560 + 800)
  // right, 239 above and 840 (240 + 600) below. A picture one pixel too large or shifted would
  // show there.
  for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {559, 500}, {1360, 500}, {900, 239}, {900, 840}})
    EXPECT_EQ((std::vector<int>{s.at(x, y)[0], s.at(x, y)[1], s.at(x, y)[2], s.at(x, y)[3]}),
              (std::vector<int>{0, 0, 0, 255}))
        << x << "," << y;

  // An empty slide gives nothing.
  slide.slideWidth = 0;
  EXPECT_FALSE(slide.slideImageWithGenerationInfo(info));
}

TEST_F(SlideRendering, JustificationPlacesThePictureInTheArea) {
  // The far positions are 1920 - 800 = 1120 and 1080 - 600 = 480. The values 9 and -1 lie outside
  // the settings placed at corners and must centre the picture, as 4 does.
  struct Case {
    int justify;
    double x, y;
  } cases[] = {{0, 0, 0}, {2, 1120, 0}, {4, 560, 240}, {6, 0, 480}, {8, 1120, 480}, {9, 560, 240}, {-1, 560, 240}};
  for (const Case& c : cases) {
    defaults.setInteger(c.justify, "ODSlideshowJustify");
    EXPECT_EQ(topLeft(), (std::pair<double, double>{c.x, c.y})) << c.justify;
  }
  // Drawn at the top-left corner: the first pixel is the picture's.
  defaults.setInteger(0, "ODSlideshowJustify");
  const SlidePixels s = pixelsOf(slide.slideImageWithGenerationInfo(info).image.get());
  EXPECT_EQ(s.at(0, 0)[2], 128);
  // The picture ends at column 799 and row 599, so the opposite corner still shows the
  // background's blue of 0.
  EXPECT_EQ(s.at(1919, 1079)[2], 0);
}

TEST_F(SlideRendering, TilingFillsTheWholeArea) {
  info.displayTiled = true;
  const SlidePixels s = pixelsOf(slide.slideImageWithGenerationInfo(info).image.get());
  // Each seventh pixel both ways is sampled, 275 × 155 points. Blue is 128 in every copy of the
  // gradient, so another value means background.
  std::size_t background = 0;
  for (std::size_t y = 0; y < s.height; y += 7)
    for (std::size_t x = 0; x < s.width; x += 7)
      if (s.at(x, y)[2] != 128) ++background;
  EXPECT_EQ(background, 0u);
  // The copy to the right of the placed one starts over at the picture's left column.
  EXPECT_EQ(s.at(1360, 300)[0], 0);
}

TEST_F(SlideRendering, FittedPictureMatchesPillowsBicubicResize) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // The smaller ratio wins: 1080 / 600 = 1.8 against 1920 / 800 = 2.4.
  info.screenMode = 1;  // 1.8 × : 1440 × 1080 from x 240
  const SlidePixels s = pixelsOf(slide.slideImageWithGenerationInfo(info).image.get());
  ODQWriteImageAsPNG(source.get(), dir.file("source.png"));
  ASSERT_TRUE(test::runPython(dir.path(),
                              "import sys\nfrom PIL import Image\n"
                              "im = Image.open(sys.argv[1]).convert('RGB').resize((1440, 1080), Image.BICUBIC)\n"
                              "open(sys.argv[2], 'wb').write(im.tobytes())\n",
                              dir.file("source.png") + " " + dir.file("pillow.rgb")));
  const std::vector<std::uint8_t> pillow = test::readFileBytes(dir.file("pillow.rgb"));
  // The size must match before the bytes are compared: 1440 × 1080 × 3 = 4,665,600, three channels
  // without alpha.
  ASSERT_EQ(pillow.size(), std::size_t(1440 * 1080 * 3));
  std::vector<std::uint8_t> ours;
  ours.reserve(pillow.size());
  // Takes the picture's area out of the slide and drops the alpha byte, giving the same RGB order
  // as the file from Pillow.
  for (std::size_t y = 0; y < 1080; ++y)
    for (std::size_t x = 0; x < 1440; ++x) ours.insert(ours.end(), s.at(240 + x, y), s.at(240 + x, y) + 3);
  // The two resamplers may round differently, so the mean difference is bounded instead of asking
  // for equal bytes.
  EXPECT_LT(test::meanDifference(ours, pillow), 2.0);
}

TEST_F(SlideRendering, OnlyEnlargementsAboveTwiceAreResampledWithTheSpline) {
  // A reference drawn as the context draws (high interpolation) at the same place.
  CGPtr<CGImage> small = gradient(100, 100);
  slide.setImage(small.get());
  slide.slideWidth = 1000;
  slide.slideHeight = 800;
  // In this mode customScaleFactor sets the size in percent: 300 draws the 100-pixel picture 300
  // pixels wide.
  info.screenMode = 7;
  // Reads the placement at the time of the call, so it must be called after customScaleFactor is
  // set for the case.
  const auto drawnDirectly = [&] {
    const ODSlidePlacement p = slide.placement(info);
    CGPtr<CGContext> c(ODQCreateRGBBitmapContext(1000, 800, 8, kCGImageAlphaPremultipliedLast));
    CGContextSetRGBFillColor(c.get(), 0, 0, 0, 1);
    CGContextFillRect(c.get(), CGRectMake(0, 0, 1000, 800));
    CGContextSetInterpolationQuality(c.get(), kCGInterpolationHigh);
    CGContextDrawImage(c.get(), p.drawn, small.get());
    CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
    return pixelsOf(image.get()).rgba;
  };
  // Exactly 200 % is still drawn by the context and must equal the reference; 300 % must differ
  // from it.
  struct Case {
    double percent;
    bool spline;
  } cases[] = {{200, false}, {300, true}};
  for (const Case& c : cases) {
    info.customScaleFactor = c.percent;
    const std::vector<std::uint8_t> ours = pixelsOf(slide.slideImageWithGenerationInfo(info).image.get()).rgba;
    EXPECT_EQ(ours != drawnDirectly(), c.spline) << c.percent;
  }
  // The factor is still 300 % from the last case. With the spline off, even that enlargement must
  // equal the context's own drawing.
  info.splineInterpolation = false;
  EXPECT_EQ(pixelsOf(slide.slideImageWithGenerationInfo(info).image.get()).rgba, drawnDirectly());
}

TEST_F(SlideRendering, LargeEnlargementsAreResampledOnlyWhereTheyShow) {
  // 100 × 100 at 10,000 %: a 10,000² picture of which the slide shows a 1920 × 1080 part.
  CGPtr<CGImage> small = gradient(100, 100);
  slide.setImage(small.get());
  info.screenMode = 7;
  info.customScaleFactor = 10000;
  const ODSlidePicture out = slide.slideImageWithGenerationInfo(info);
  ASSERT_TRUE(out);
  const SlidePixels s = pixelsOf(out.image.get());
  // The centre of the picture (columns 40 to 60 of the source) fills the slide; red
  // grows from left to right across it.
  EXPECT_LT(s.at(0, 540)[0], s.at(1919, 540)[0]);
  // The slide shows columns 4040 to 5960 of the enlarged picture, about 40.4 to 59.6 of the
  // source. Red there runs from about 103 to 151, so the bounds 80 and 175 leave room for the
  // resampling.
  EXPECT_GT(s.at(0, 540)[0], 80);
  EXPECT_LT(s.at(1919, 540)[0], 175);
  EXPECT_EQ(s.at(960, 540)[2], 128);
}

TEST_F(SlideRendering, CaptionCarriesRatingLabelPositionScaleAndTime) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "libimage-exiftool-perl");
  const std::string file = dir.file("Beach Walk.jpg");
  test::writeSlideJPEG(file, 32, 24);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=3 " + test::shellQuoted(file)));
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), noErr);
  ASSERT_EQ(setFinderLabel(6, &ref), noErr);

  // The slide keeps the fixture's 800 × 600 gradient as its picture, so the caption says 180 %;
  // the 32 × 24 file supplies just name, rating and label. The location counts from zero, so 2
  // reads as 3/12.
  slide.path = file;
  slide.filesLocation = 2;
  slide.filesCount = 12;
  info.screenMode = 1;
  info.showsDetails = true;
  EXPECT_EQ(slide.fileNameWithGenerationInfo(info), "Beach Walk *** " " (Red) 3/12 180%");

  // Each case switches on one part alone. Without details, neither position nor scale appears;
  // with details but no known location, the position drops out and the scale stays.
  struct Case {
    bool path, extension, details, elapsed;
    std::size_t location;
    std::string expected;
  } cases[] = {
      {false, true, false, false, 2, "Beach Walk.jpg *** " " (Red)"},
      {true, false, false, false, 2, dir.file("Beach Walk") + " *** " " (Red)"},
      {false, false, true, false, kODSlideInfoNotFound, "Beach Walk *** " " (Red) 180%"},
      {false, false, false, true, 2, "Beach Walk *** " " (Red) (0s)"},
  };
  for (const Case& c : cases) {
    info.showsPath = c.path;
    info.showsExtension = c.extension;
    info.showsDetails = c.details;
    info.showsElapsedTime = c.elapsed;
    // Restarts the clock just before the caption is made, so the elapsed time reads 0s.
    info.resetTime();
    slide.filesLocation = c.location;
    EXPECT_EQ(slide.fileNameWithGenerationInfo(info), c.expected);
  }

  // Drawn in the top-left corner, by difference over the background.
  info.showsFileName = true;
  info.showsElapsedTime = false;
  // Without a picture, the only bright pixels left are the caption's, which lets the loop below
  // treat red above 64 as text.
  slide.setImage(nullptr);
  const SlidePixels s = pixelsOf(slide.slideImageWithGenerationInfo(info).image.get());
  std::size_t inBox = 0, outside = 0;
  for (std::size_t y = 0; y < 1080; ++y)
    for (std::size_t x = 0; x < 1920; ++x)
      if (s.at(x, y)[0] > 64) (x >= 20 && x < 700 && y >= 20 && y < 60 ? inBox : outside)++;
  EXPECT_GT(inBox, 50u);
  EXPECT_EQ(outside, 0u);
}

TEST_F(SlideRendering, MetadataBandSitsCentredAtTheBottom) {
  auto attributes = std::make_shared<ODTextAttributes>();
  // White text passes the threshold of 128 in all three channels, while the gradient's blue of
  // exactly 128 does not.
  attributes->foregroundColor = ODRGBAColor::white();
  attributes->font = ODFontDescription::systemFont(24);
  slide.metaData = AttributedString("f/2.8 1/250 s ISO 200", attributes);
  EXPECT_EQ(topLeft().second, 240.0);  // the band is off
  info.showsMetadataOnSlide = true;
  const double band = slide.metadataBandHeight(info);
  ASSERT_GT(band, 20.0);
  // The picture is centred in the area above the band.
  EXPECT_NEAR(topLeft().second, 240 - band / 2, 1.0);
  const SlidePixels s = pixelsOf(slide.slideImageWithGenerationInfo(info).image.get());
  // The extremes start reversed. If no text pixel is found, left stays 1920 and right 0, and the
  // check after the loop fails.
  std::size_t left = 1920, right = 0, top = 1080;
  for (std::size_t y = 0; y < 1080; ++y)
    for (std::size_t x = 0; x < 1920; ++x)
      if (s.at(x, y)[0] > 128 && s.at(x, y)[2] > 128 && s.at(x, y)[1] > 128 && y > 900) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
      }
  ASSERT_LT(left, right);
  EXPECT_GE(double(top), 1080 - band - 1);
  // The outermost lit pixels need not match the text's measured width, hence 12 pixels of
  // tolerance around the slide's centre.
  EXPECT_NEAR((left + right) / 2.0, 960, 12);

  // Shown but empty: the picture uses the whole height again.
  slide.metaData = AttributedString();
  EXPECT_EQ(topLeft().second, 240.0);
}

}  // namespace
}  // namespace od
