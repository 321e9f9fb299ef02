#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Utils/Drawing/ODQColorConversions.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

// ---- Golden images ----------------------------------------------------------------------
// Scenes are drawn into xRGB and grey 16 contexts and compared with PNGs in testdata/drawing
// (grey 16 through its high bytes). Tolerance: every 8-bit sample within 3 of the golden
// one (antialiasing may differ in the last bits between cairo builds). Set
// OD_WRITE_GOLDEN=1 to write missing goldens.
constexpr int kTolerance = 3;
constexpr int kSide = 64;

struct Image {
  int w = 0, h = 0, channels = 0;
  std::vector<std::uint8_t> px;
};

bool readPNG(const std::string& path, Image& out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  out.channels = (img.format & PNG_FORMAT_FLAG_COLOR) ? 3 : 1;
  img.format = out.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  out.w = int(img.width), out.h = int(img.height);
  out.px.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out.px.data(), 0, nullptr) != 0;
}

void writePNG(const std::string& path, const Image& in) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(in.w), img.height = png_uint_32(in.h);
  img.format = in.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  png_image_write_to_file(&img, path.c_str(), 0, in.px.data(), 0, nullptr);
}

// 8-bit samples of a context, rows from the top: RGB of xRGB, high bytes of grey 16.
Image samplesOf(CGContextRef c) {
  Image im;
  im.w = int(CGBitmapContextGetWidth(c)), im.h = int(CGBitmapContextGetHeight(c));
  const auto* d = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(c);
  const bool grey = CGBitmapContextGetBitsPerPixel(c) == 16;
  im.channels = grey ? 1 : 3;
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) {
      const std::uint8_t* p = d + std::size_t(y) * rb + std::size_t(x) * (grey ? 2 : 4);
      if (grey)
        im.px.push_back(p[1]);
      else
        im.px.insert(im.px.end(), {p[1], p[2], p[3]});
    }
  return im;
}

void expectGolden(CGContextRef c, const std::string& name) {
  const std::string path = std::string(OD_SOURCE_DIR) + "/testdata/drawing/" + name + ".png";
  const Image got = samplesOf(c);
  Image want;
  if (!readPNG(path, want)) {
    if (std::getenv("OD_WRITE_GOLDEN")) {
      writePNG(path, got);
      GTEST_SKIP() << "wrote " << path;
    }
    FAIL() << "missing golden image " << path;
  }
  ASSERT_EQ(want.w, got.w);
  ASSERT_EQ(want.h, got.h);
  ASSERT_EQ(want.channels, got.channels);
  int worst = 0;
  for (std::size_t i = 0; i < got.px.size(); ++i) worst = std::max(worst, std::abs(int(got.px[i]) - int(want.px[i])));
  EXPECT_LE(worst, kTolerance) << name;
}

using Scene = std::function<void(CGContextRef)>;

// The scenes' shapes, drawn by our code and, for the independent check below, by
// ImageMagick.
const CGRect kRingEllipse = CGRectMake(4, 4, 40, 28);
constexpr double kEllipseRingWidth = 6;
const CGRect kRingRoundedRect = CGRectMake(20, 30, 40, 30);
constexpr double kRingRadiusX = 10, kRingRadiusY = 6, kRoundedRingWidth = 4;
struct RoundedRect {
  CGRect r;
  double rx, ry;
  RGBColor colour;
};
const RoundedRect kRoundedRects[] = {
    {CGRectMake(4, 36, 56, 24), 12, 6, RGBColor{0, 0x8000, 0}},
    {CGRectMake(8, 4, 28, 28), 30, 30, RGBColor{0x4000, 0x4000, 0x4000}},  // radii above half the sides: a circle
};
CGPoint starPoint(int i) {
  const double a = M_PI / 2 + i * 4 * M_PI / 5;
  return CGPointMake(32 + 28 * std::cos(a), 32 + 28 * std::sin(a));
}

void drawRings(CGContextRef c) {
  ODQFillEllipseRing(c, RGBColor{0xFFFF, 0, 0}, true, kEllipseRingWidth, kRingEllipse);
  ODQFillRoundedRectRing(c, RGBColor{0, 0, 0xFFFF}, true, kRingRadiusX, kRingRadiusY, kRoundedRingWidth,
                         kRingRoundedRect);
}
void drawRoundedRects(CGContextRef c) {
  for (const RoundedRect& r : kRoundedRects) {
    ODQSetFillRGBColor(c, r.colour);
    ODQFillRoundedRect(c, r.rx, r.ry, r.r);
  }
}
void drawStar(CGContextRef c) {
  CGContextSetRGBFillColor(c, 0.2, 0.2, 0.8, 1);
  CGContextBeginPath(c);
  for (int i = 0; i < 5; ++i) {
    const CGPoint p = starPoint(i);
    i == 0 ? CGContextMoveToPoint(c, p.x, p.y) : CGContextAddLineToPoint(c, p.x, p.y);
  }
  CGContextClosePath(c);
  CGContextEOFillPath(c);
}
void drawPattern(CGContextRef c) {
  CGPtr<CGColor> fg(CGColorCreateGenericRGB(0.6, 0, 0.3, 1)), bg(CGColorCreateGenericRGB(1, 1, 0.8, 1));
  ODQSetContextFillPattern(c, 6, fg.get(), bg.get());
  CGContextFillEllipseInRect(c, CGRectMake(2, 2, 60, 60));
}

TEST(DrawingGolden, ScenesMatchOnXRGBAndGrey16) {
  struct Case {
    const char* name;
    Scene scene;
  };
  const Case scenes[] = {{"rings", drawRings}, {"roundrects", drawRoundedRects}, {"star", drawStar}, {"pattern", drawPattern}};
  for (const Case& s : scenes) {
    for (bool grey : {false, true}) {
      CGPtr<CGContext> c(grey ? ODQCreateGrayBitmapContext(kSide, kSide, 16) : ODQCreateXRGBBitmapContext(kSide, kSide));
      ASSERT_TRUE(c);
      CGContextSetGrayFillColor(c.get(), 1, 1);
      CGContextFillRect(c.get(), CGRectMake(0, 0, kSide, kSide));
      s.scene(c.get());
      expectGolden(c.get(), std::string(s.name) + (grey ? "_grey16" : "_xrgb"));
    }
  }
}

// ---- The goldens against an independent renderer ----------------------------------------
// ImageMagick draws three of the scenes again from their shapes: 16 times larger in each
// direction without antialiasing, then averaged down in 16 x 16 boxes, so that each pixel
// gets the share of its area that the shape covers, to within about 1/16 of a pixel along
// each edge (ImageMagick's own antialiasing widens fills by half a pixel). Its coordinates
// run top-down with pixel centres on whole numbers. Tolerance: every 8-bit sample within
// 40 of ImageMagick's, and the mean difference below 1; an edge moved by half a pixel, a
// flipped picture, another fill rule or a wrong colour exceeds it many times over.
constexpr int kSuper = 16;

std::string magickPoint(double x, double y) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f,%.3f", x * kSuper - 0.5, (kSide - y) * kSuper - 0.5);
  return text;
}
std::string magickRadii(double rx, double ry) {
  char text[48];
  std::snprintf(text, sizeof text, " A %.3f,%.3f 0 ", rx * kSuper, ry * kSuper);
  return text;
}
std::string magickColour(RGBColor c) {
  return "rgb(" + std::to_string(c.red >> 8) + "," + std::to_string(c.green >> 8) + "," + std::to_string(c.blue >> 8) +
         ")";
}
std::string ellipsePath(CGRect r) {
  const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
  const double rx = r.size.width / 2, ry = r.size.height / 2;
  return "M " + magickPoint(cx + rx, cy) + magickRadii(rx, ry) + "1,0 " + magickPoint(cx - rx, cy) +
         magickRadii(rx, ry) + "1,0 " + magickPoint(cx + rx, cy) + " Z ";
}
std::string roundedRectPath(CGRect r, double rx, double ry) {
  rx = std::min(rx, r.size.width / 2), ry = std::min(ry, r.size.height / 2);
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  const std::string corner = magickRadii(rx, ry) + "0,0 ";
  return "M " + magickPoint(x0 + rx, y0) + " L " + magickPoint(x1 - rx, y0) + corner + magickPoint(x1, y0 + ry) +
         " L " + magickPoint(x1, y1 - ry) + corner + magickPoint(x1 - rx, y1) + " L " + magickPoint(x0 + rx, y1) +
         corner + magickPoint(x0, y1 - ry) + " L " + magickPoint(x0, y0 + ry) + corner + magickPoint(x0 + rx, y0) +
         " Z ";
}

std::string ringsInMagick() {
  // The inner corners shrink with the ring, as our ring draws them: radii times (R - w) / R.
  const double big = std::max(kRingRadiusX, kRingRadiusY), k = (big - kRoundedRingWidth) / big;
  return "fill-rule evenodd fill rgb(255,0,0) path '" + ellipsePath(kRingEllipse) +
         ellipsePath(CGRectInset(kRingEllipse, kEllipseRingWidth, kEllipseRingWidth)) +
         "' fill rgb(0,0,255) path '" + roundedRectPath(kRingRoundedRect, kRingRadiusX, kRingRadiusY) +
         roundedRectPath(CGRectInset(kRingRoundedRect, kRoundedRingWidth, kRoundedRingWidth), kRingRadiusX * k,
                         kRingRadiusY * k) +
         "'";
}
std::string roundedRectsInMagick() {
  std::string mvg;
  for (const RoundedRect& r : kRoundedRects)
    mvg += "fill " + magickColour(r.colour) + " path '" + roundedRectPath(r.r, r.rx, r.ry) + "' ";
  return mvg;
}
std::string starInMagick() {
  std::string mvg = "fill rgb(51,51,204) fill-rule evenodd polygon";
  for (int i = 0; i < 5; ++i) {
    mvg += ' ';
    mvg += magickPoint(starPoint(i).x, starPoint(i).y);
  }
  return mvg;
}

TEST(DrawingGolden, AgreesWithImageMagickWithinTheStatedTolerance) {
  OD_REQUIRE_INSTALLED(std::system("command -v convert >/dev/null 2>&1") == 0, "ImageMagick (convert)");
  struct Case {
    const char* golden;
    std::string mvg;
  };
  const Case cases[] = {{"star", starInMagick()}, {"roundrects", roundedRectsInMagick()}, {"rings", ringsInMagick()}};
  test::TestFolder folder;
  for (const Case& c : cases) {
    const std::string out = folder.at(std::string(c.golden) + ".png");
    const std::string side = std::to_string(kSide * kSuper);
    const std::string command = "convert -size " + side + "x" + side + " xc:white +antialias -draw \"stroke none " +
                                c.mvg + "\" -scale " + std::to_string(kSide) + "x" + std::to_string(kSide) +
                                " -depth 8 PNG24:" + out + " 2>" + folder.at("convert.log");
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << folder.read("convert.log");
    Image magick, golden;
    ASSERT_TRUE(readPNG(out, magick)) << c.golden;
    ASSERT_TRUE(readPNG(std::string(OD_SOURCE_DIR) + "/testdata/drawing/" + c.golden + "_xrgb.png", golden));
    ASSERT_EQ(magick.px.size(), golden.px.size()) << c.golden;
    int worst = 0;
    double sum = 0;
    for (std::size_t i = 0; i < golden.px.size(); ++i) {
      const int d = std::abs(int(golden.px[i]) - int(magick.px[i]));
      worst = std::max(worst, d);
      sum += d;
    }
    EXPECT_LE(worst, 40) << c.golden;
    EXPECT_LT(sum / double(golden.px.size()), 1.0) << c.golden;
  }
}

// ---- Photoshop path masks ---------------------------------------------------------------

void putFixed(std::vector<std::uint8_t>& d, double v) {
  const std::int32_t f = std::int32_t(std::lround(v * 16777216.0));
  for (int s = 24; s >= 0; s -= 8) d.push_back(std::uint8_t(std::uint32_t(f) >> s));
}
// A closed subpath of knots (each: preceding, anchor, leaving as (x, y) fractions).
std::vector<std::uint8_t> closedPath(const std::vector<std::array<CGPoint, 3>>& knots) {
  std::vector<std::uint8_t> d;
  auto record = [&](int selector) { d.push_back(0), d.push_back(std::uint8_t(selector)); };
  record(0);
  d.push_back(0), d.push_back(std::uint8_t(knots.size()));
  d.resize(26, 0);
  for (const auto& k : knots) {
    record(1);
    for (const CGPoint& p : k) putFixed(d, p.y), putFixed(d, p.x);
  }
  return d;
}

int blackPixels(CGContextRef c, int x0, int y0, int x1, int y1) {  // memory rows from the top
  const auto* d = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += d[std::size_t(y) * CGBitmapContextGetBytesPerRow(c) + std::size_t(x)] < 128;
  return n;
}

TEST(PhotoshopPathMask, RectangleAndCubicCurveCoverTheirPixels) {
  CGPtr<CGContext> mask(ODQCreateGrayBitmapContext(100, 100, 8));
  int t, l, b, r, minX, minY, maxX, maxY;
  // The rectangle (25, 25)-(50, 75) in top-down pixels, straight knots (fractions exact
  // in 8.24 fixed point, as anchors are truncated to whole pixels).
  auto rect = closedPath({{{{0.25, 0.25}, {0.25, 0.25}, {0.25, 0.25}}},
                          {{{0.5, 0.25}, {0.5, 0.25}, {0.5, 0.25}}},
                          {{{0.5, 0.75}, {0.5, 0.75}, {0.5, 0.75}}},
                          {{{0.25, 0.75}, {0.25, 0.75}, {0.25, 0.75}}}});
  Handle h = NewHandle(long(rect.size()));
  std::memcpy(*h, rect.data(), rect.size());
  renderPhotoshopPathMask(mask.get(), h, rect.size(), &t, &l, &b, &r, &minX, &minY, &maxX, &maxY);
  EXPECT_EQ(blackPixels(mask.get(), 0, 0, 100, 100), 25 * 50);
  EXPECT_EQ(blackPixels(mask.get(), 25, 25, 50, 75), 25 * 50);
  EXPECT_EQ((std::array<int, 8>{t, l, b, r, minX, minY, maxX, maxY}), (std::array<int, 8>{0, 0, 0, 0, 25, 25, 50, 75}));
  DisposeHandle(h);

  // A lens: two cubic curves between (10, 50) and (90, 50) with handles 40 px above and
  // below; each bulges 0.75 x 40 = 30 px, so the lens spans y 20..80 at x = 50. Quadratic
  // curves through the preceding handles alone would leave the lower half empty.
  auto lens = closedPath({{{{0.1, 0.9}, {0.1, 0.5}, {0.1, 0.1}}}, {{{0.9, 0.1}, {0.9, 0.5}, {0.9, 0.9}}}});
  h = NewHandle(long(lens.size()));
  std::memcpy(*h, lens.data(), lens.size());
  renderPhotoshopPathMask(mask.get(), h, lens.size(), &t, &l, &b, &r, &minX, &minY, &maxX, &maxY);
  DisposeHandle(h);
  EXPECT_EQ(blackPixels(mask.get(), 49, 21, 51, 79), 2 * 58);  // the column at x 50 is inside from 21 to 79
  EXPECT_EQ(blackPixels(mask.get(), 49, 0, 51, 19), 0);
  EXPECT_EQ(blackPixels(mask.get(), 49, 81, 51, 100), 0);
  EXPECT_EQ(blackPixels(mask.get(), 0, 0, 9, 100), 0);
}

TEST(PhotoshopPathMask, AnchorsAtTheCornerTouchTopAndLeft) {
  int t, l, b, r, minX, minY, maxX, maxY;
  t = l = b = r = 0;
  minX = minY = 100, maxX = maxY = 0;
  updatePathEdgeContacts(0, 100, 100, 100, &t, &l, &b, &r, &minX, &minY, &maxX, &maxY);
  EXPECT_EQ((std::array<int, 4>{t, l, b, r}), (std::array<int, 4>{1, 1, 0, 0}));
}

// ---- Geometry strings ---------------------------------------------------------------------

TEST(GeometryString, ParsesSizesAndSignedOffsets) {
  struct Case {
    const char* text;
    bool ok;
    GeometryRecord want;
  };
  const Case cases[] = {
      {"640x480+10-20", true, {1, 640, 1, 480, 1, 10, 1, 20, 2}},
      {"x480", true, {1, 0, 0, 480, 1, 0, 0, 0, 0}},
      {"640", true, {1, 640, 1, 0, 0, 0, 0, 0, 0}},
      {"640x", false, {}},
      {"640y", false, {}},
      {"640x480+", false, {}},
  };
  for (const Case& c : cases) {
    GeometryRecord g;
    EXPECT_EQ(parseGeometryString(&g, c.text), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ((std::array<SInt32, 9>{g.valid, g.width, g.widthPresent, g.height, g.heightPresent, g.x, g.xSign, g.y, g.ySign}),
              (std::array<SInt32, 9>{c.want.valid, c.want.width, c.want.widthPresent, c.want.height, c.want.heightPresent,
                                     c.want.x, c.want.xSign, c.want.y, c.want.ySign}))
        << c.text;
  }
}

// ---- Colours ------------------------------------------------------------------------------

TEST(ColourConversions, HSVKernelsWidenBy257AndTakeTheComponents) {
  struct Case {
    HSVColor hsv;
    RGBColor rgb;
  };
  const Case toRGB[] = {
      {{0, 0, 65535}, {65535, 65535, 65535}},  // 255 widens to 65535, not 65281
      {{0, 65535, 65535}, {65535, 0, 0}},
      {{21845, 65535, 32896}, {0, 128 * 257, 0}},
  };
  for (const Case& c : toRGB) {
    RGBColor out;
    ODQConvertHSVColorToRGB8Kernel(c.hsv, &out);
    EXPECT_EQ(out, c.rgb);
  }
  // A dark red is not the black of a "component is full" flag.
  HSVColor hsv;
  ODQConvertRGBFlagsToHSV(RGBColor{0x8000, 0, 0}, &hsv);
  EXPECT_EQ(hsv, (HSVColor{0, 65535, 128 * 257}));
  ODQConvertRGBFlagsToHSV(RGBColor{0x8000, 0x8000, 0x8000}, &hsv);
  EXPECT_EQ(hsv, (HSVColor{0, 0, 128 * 257}));
}

TEST(ColourConversions, LabOfWhiteAndRoundTrip) {
  float L, a, b;
  ODQConvertRGBToLab(&L, &a, &b, 255, 255, 255);
  EXPECT_NEAR(L, 100, 0.01);
  EXPECT_NEAR(a, 0, 0.05);
  EXPECT_NEAR(b, 0, 0.05);
  float r, g, bl;
  ODQConvertRGBToLab(&L, &a, &b, 200, 40, 90);
  ODQConvertLabToRGB(&r, &g, &bl, L, a, b);
  EXPECT_NEAR(r, 200, 0.1);
  EXPECT_NEAR(g, 40, 0.1);
  EXPECT_NEAR(bl, 90, 0.1);
}

// ---- Rectangles and paths -------------------------------------------------------------------

TEST(Rectangles, ConversionsIntersectionsAndMapping) {
  CGRect r;
  Rect q;
  q.top = 10, q.left = 20, q.bottom = 5, q.right = 8;
  ODQMakeCGRectFromQuickDrawRect(&r, q);
  EXPECT_EQ(r, CGRectMake(8, 5, 12, 5));

  LongRectangleS out{1, 1, 1, 1};
  EXPECT_FALSE(intersectLongRectangles({0, 0, 10, 10}, {10, 0, 20, 10}, &out));  // touching edges
  EXPECT_TRUE(isLongRectangleZero(out));

  // An empty source frame maps onto the destination's edge instead of dividing by zero.
  LongRectangleS m{5, 5, 7, 9};
  mapLongRectangle(&m, {5, 0, 5, 10}, {100, 100, 200, 300});
  EXPECT_EQ(m, (LongRectangleS{100, 200, 100, 280}));
  m = {0, 0, 50, 50};
  mapLongRectangle(&m, {0, 0, 100, 100}, {0, 0, 300, 200});
  EXPECT_EQ(m, (LongRectangleS{0, 0, 150, 100}));

  CGRect fit;
  EXPECT_EQ(fitSizeCentered(&fit, 400, 400, 4000, 3000), 133);
  EXPECT_EQ(fit, CGRectMake(0, 50, 400, 300));

  RGBColor c;
  setRGBColorFrom8Bit(&c, 255, 1, 0);
  EXPECT_EQ(c, (RGBColor{65535, 257, 0}));
}

TEST(PathTests, AxisAlignedRectangles) {
  struct Case {
    std::vector<CGPoint> points;
    bool curve;
    bool rectangle;
  };
  const Case cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false, true},
      {{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, false, true},
      {{{0, 0}, {10, 0}, {10, 10}}, false, false},
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, false},
  };
  for (const Case& c : cases) {
    CGPtr<CGPath> p(CGPathCreateMutable());
    CGPathMoveToPoint(p.get(), nullptr, c.points[0].x, c.points[0].y);
    for (std::size_t i = 1; i < c.points.size(); ++i) CGPathAddLineToPoint(p.get(), nullptr, c.points[i].x, c.points[i].y);
    if (c.curve) CGPathAddQuadCurveToPoint(p.get(), nullptr, -2, 5, 0, 0);
    CGPathCloseSubpath(p.get());
    EXPECT_EQ(ODQIsPathAxisAlignedRectangle(p.get()), c.rectangle);
  }
  CGPtr<CGPath> ring(CGPathCreateMutable());
  CGPathAddRect(ring.get(), nullptr, CGRectMake(0, 0, 10, 10));
  CGPathAddRect(ring.get(), nullptr, CGRectMake(2, 2, 6, 6));
  EXPECT_FALSE(ODQDoesPathHitRect(ring.get(), CGRectMake(4, 4, 2, 2)));  // inside the hole
  EXPECT_TRUE(ODQDoesPathHitRect(ring.get(), CGRectMake(0.5, 0.5, 1, 1)));
  EXPECT_TRUE(ODQDoesPathCoverAnyPixelOfRect(ring.get(), CGRectMake(3, 3, 6, 6)));
}

TEST(Patterns, MissingNumbersFallBackToTheSolidPattern) {
  CGImageRef solid = ODQGetPatternImage(1);
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(CGImageIsMask(solid));
  EXPECT_EQ(ODQGetPatternImage(1003), solid);  // no custom patterns
  EXPECT_EQ(ODQGetPatternImage(999), solid);
  EXPECT_NE(ODQGetPatternImage(2), solid);
}

// A plotted point is one pixel in the fill colour, nothing around it.
TEST(ODQDrawing, PlotPointFillsOnePixel) {
  struct Case {
    double x, y;
    int column, row;  // memory row from the top of a 10-row context
  };
  const Case cases[] = {{3, 4, 3, 5}, {3.7, 4.2, 3, 5}, {0, 0, 0, 9}, {9, 9, 9, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    CGPtr<CGContext> ctx(ODQCreateXRGBBitmapContext(10, 10));
    ASSERT_TRUE(ctx);
    CGContextSetGrayFillColor(ctx.get(), 1, 1);
    CGContextFillRect(ctx.get(), CGRectMake(0, 0, 10, 10));
    ODQPlotPoint(ctx.get(), RGBColor{0xFFFF, 0, 0x8080}, c.x, c.y);
    const Image im = samplesOf(ctx.get());
    int changed = 0;
    for (int row = 0; row < 10; ++row)
      for (int col = 0; col < 10; ++col) {
        const std::uint8_t* px = &im.px[std::size_t(row * 10 + col) * 3];
        if (px[0] == 255 && px[1] == 255 && px[2] == 255) continue;
        ++changed;
        EXPECT_EQ(col, c.column);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[1], 0);
        EXPECT_EQ(px[2], 0x80);
      }
    EXPECT_EQ(changed, 1);
  }
}

TEST(VectorDrawing, FlippedLineAndMacDrawRoundedRectColours) {
  CGPtr<CGContext> c(ODQCreateGrayBitmapContext(20, 100, 8));
  CGContextSetGrayStrokeColor(c.get(), 1, 1);
  CGContextSetLineWidth(c.get(), 1);
  strokeFlippedLine(c.get(), 0.5, 0, 0.5, 10, 100);  // top-down rows 0..9: memory rows 0..9
  const auto* d = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
  EXPECT_EQ(d[5 * 20], 255);
  EXPECT_EQ(d[20 * 20], 0);

  // A rounded rectangle object with fill byte 2 leaves the colours black.
  std::vector<std::uint8_t> obj(24 + 8, 0);
  obj[0] = 5, obj[4] = 2, obj[6] = 2, obj[7] = 1;
  obj[9] = 10, obj[11] = 10, obj[17] = 30, obj[19] = 30;  // big-endian top 10, left 10, bottom 30 ... (offsets 8, 12, 16, 20)
  obj[13] = 10, obj[21] = 18;
  CGPtr<CGContext> w(ODQCreateGrayBitmapContext(40, 40, 8));
  EXPECT_EQ(renderMacDrawObjects(w.get(), obj.data(), obj.size(), 0, 1, 40), 24u + 8u);
  CGContextFillRect(w.get(), CGRectMake(0, 0, 1, 1));
  EXPECT_EQ(static_cast<const std::uint8_t*>(CGBitmapContextGetData(w.get()))[39 * 40], 0);
  // Objects cut short by the end are not read.
  std::vector<std::uint8_t> cut{9, 0, 0, 0};
  EXPECT_EQ(renderMacDrawObjects(w.get(), cut.data(), cut.size(), 0, 1, 40), cut.size());
}

}  // namespace
}  // namespace od
