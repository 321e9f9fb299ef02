#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/Quartz/CoreText.h"
#include "tests/FontconfigLeakSuppression.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct RGBPicture {
  int width = 0, height = 0;
  Bytes rgb;  // rows top-down, three bytes a pixel
  const std::uint8_t* at(int x, int y) const {
    return rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
  }
};

// A binary PPM (P6, maximum 255) as pdftoppm writes it.
RGBPicture readPPM(const std::string& path) {
  RGBPicture p;
  const Bytes b = test::readFileBytes(path);
  std::size_t i = 0;
  auto token = [&] {
    while (i < b.size() && std::isspace(b[i])) ++i;
    std::string t;
    while (i < b.size() && !std::isspace(b[i])) t += char(b[i++]);
    return t;
  };
  if (token() != "P6") return p;
  const int w = std::atoi(token().c_str()), h = std::atoi(token().c_str());
  token();
  ++i;
  if (w <= 0 || h <= 0 || b.size() < i + std::size_t(w) * std::size_t(h) * 3) return p;
  p.width = w, p.height = h;
  p.rgb.assign(b.begin() + std::ptrdiff_t(i), b.begin() + std::ptrdiff_t(i + std::size_t(w) * std::size_t(h) * 3));
  return p;
}

CGPtr<CGImage> fourColourImage() {
  // 2 x 2, rows top-down: red, green / blue, white.
  static const std::uint8_t px[16] = {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255};
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, px, sizeof px, nullptr));
  CGPtr<CGColorSpace> s(CGColorSpaceCreateDeviceRGB());
  return CGPtr<CGImage>(CGImageCreate(2, 2, 8, 32, 8, s.get(), kCGImageAlphaNoneSkipFirst, p.get(), nullptr, false,
                                      kCGRenderingIntentDefault));
}

// The same drawing for a bitmap and a page: a filled rectangle, a thick stroked line, a
// clipped ellipse, a picture and a line of text.
void drawScene(CGContextRef c) {
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(10, 10, 50, 30));
  CGContextSetRGBStrokeColor(c, 0, 0, 1, 1);
  CGContextSetLineWidth(c, 4);
  CGContextBeginPath(c);
  CGContextMoveToPoint(c, 10, 90);
  CGContextAddLineToPoint(c, 190, 90);
  CGContextStrokePath(c);
  CGContextSaveGState(c);
  CGContextClipToRect(c, CGRectMake(70, 10, 20, 40));
  CGContextSetRGBFillColor(c, 0, 0.5, 0, 1);
  CGContextFillEllipseInRect(c, CGRectMake(70, 10, 40, 40));
  CGContextRestoreGState(c);
  CGContextSetInterpolationQuality(c, kCGInterpolationNone);
  CGPtr<CGImage> image = fourColourImage();
  CGContextDrawImage(c, CGRectMake(120, 20, 40, 40), image.get());
  CGContextSelectFont(c, "DejaVu Sans", 14, kCGEncodingMacRoman);
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  CGContextShowTextAtPoint(c, 20, 60, "Ordalith", 8);
}

TEST(CGPDFContext, PagesHoldTheDrawingAsVectorsTextAndPictures) {
  OD_REQUIRE_INSTALLED(test::haveTool("qpdf") && test::haveTool("pdfinfo") && test::haveTool("pdftoppm") &&
                           test::haveTool("pdftotext"),
                       "Debian's poppler-utils and qpdf");
  test::ScratchFolder folder;
  const std::string path = folder.file("scene.pdf");
  CGPtr<CGContext> pdf(CGPDFContextCreateWithPath(path.c_str()));
  ASSERT_TRUE(pdf);
  EXPECT_TRUE(CGContextIsPDFContext(pdf.get()));
  drawScene(pdf.get());  // outside a page: nothing
  CGPDFContextBeginPage(pdf.get(), CGRectMake(0, 0, 200, 100));
  EXPECT_EQ(CGBitmapContextGetData(pdf.get()), nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(pdf.get()), 200u);
  CGContextSaveGState(pdf.get());
  CGContextClipToRect(pdf.get(), CGRectMake(70, 10, 20, 40));
  EXPECT_EQ(CGContextGetClipBoundingBox(pdf.get()), CGRectMake(70, 10, 20, 40));
  CGContextRestoreGState(pdf.get());
  EXPECT_EQ(CGContextGetClipBoundingBox(pdf.get()), CGRectMake(0, 0, 200, 100));
  drawScene(pdf.get());
  CGPDFContextEndPage(pdf.get());
  // A page whose height is no whole number of points: its bottom stays the page's bottom.
  CGPDFContextBeginPage(pdf.get(), CGRectMake(0, 0, 50, 50.5));
  CGContextSetRGBFillColor(pdf.get(), 0, 1, 0, 1);
  CGContextFillRect(pdf.get(), CGRectMake(0, 0, 50, 10));
  EXPECT_TRUE(CGPDFContextClose(pdf.get()));
  EXPECT_EQ(CGPDFContextGetPageCount(pdf.get()), 2u);

  EXPECT_TRUE(test::runCommand("qpdf --check '" + path + "'"));
  const std::string info = test::captureCommand("pdfinfo -f 1 -l 2 '" + path + "' | tr -s ' '");
  EXPECT_NE(info.find("Page 1 size: 200 x 100 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page 2 size: 50 x 50.5 pts"), std::string::npos) << info;
  EXPECT_NE(test::captureCommand("pdftotext -f 1 -l 1 '" + path + "' -").find("Ordalith"), std::string::npos);
  // The page's paths are no pictures: the only picture is the one drawn.
  EXPECT_EQ(test::captureCommand("pdfimages -list '" + path + "' | tail -n +3 | wc -l"), "1\n");
  // A picture shown as hard pixels keeps its exact pixels (no JPEG form).
  const std::string pictures = test::captureCommand("pdfimages -list '" + path + "'");
  EXPECT_EQ(pictures.find(" jpeg "), std::string::npos) << pictures;

  ASSERT_TRUE(test::runCommand("pdftoppm -r 72 -f 1 -l 1 -singlefile '" + path + "' '" + folder.file("one") + "'"));
  ASSERT_TRUE(test::runCommand("pdftoppm -r 72 -f 2 -l 2 -singlefile '" + path + "' '" + folder.file("two") + "'"));
  const RGBPicture one = readPPM(folder.file("one.ppm")), two = readPPM(folder.file("two.ppm"));
  ASSERT_EQ(one.width, 200);
  ASSERT_EQ(one.height, 100);
  ASSERT_GT(two.height, 40);

  // The bitmap context's drawing of the same scene over white.
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> bitmap(CGBitmapContextCreate(nullptr, 200, 100, 8, 0, rgb.get(), kCGImageAlphaNoneSkipFirst));
  CGContextSetRGBFillColor(bitmap.get(), 1, 1, 1, 1);
  CGContextFillRect(bitmap.get(), CGRectMake(0, 0, 200, 100));
  drawScene(bitmap.get());
  const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(bitmap.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(bitmap.get());
  double sum = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      for (int k = 0; k < 3; ++k)
        sum += std::abs(int(px[std::size_t(y) * rowBytes + std::size_t(x) * 4 + 1 + std::size_t(k)]) -
                        int(one.at(x, y)[k]));
  EXPECT_LT(sum / (200.0 * 100 * 3), 4.0);

  struct Case {
    int x, y;  // top-down pixel of page 1
    std::uint8_t r, g, b;
  };
  const Case cases[] = {
      {35, 75, 255, 0, 0},     // the rectangle
      {100, 10, 0, 0, 255},    // the line
      {80, 70, 0, 128, 0},     // the ellipse inside its clip
      {100, 70, 255, 255, 255},  // the ellipse outside its clip
      {130, 50, 255, 0, 0},    // the picture's four pixels, top left red
      {150, 50, 0, 255, 0},
      {130, 70, 0, 0, 255},
      {150, 70, 255, 255, 255},
  };
  for (const Case& c : cases) {
    const std::uint8_t* p = one.at(c.x, c.y);
    EXPECT_NEAR(p[0], c.r, 2) << c.x << "," << c.y;
    EXPECT_NEAR(p[1], c.g, 2) << c.x << "," << c.y;
    EXPECT_NEAR(p[2], c.b, 2) << c.x << "," << c.y;
  }
  EXPECT_EQ(two.at(25, two.height - 2)[1], 255);  // green at the bottom
  EXPECT_EQ(two.at(25, 2)[0], 255);               // white at the top
}

TEST(CGPDFContext, RefusesPathsItCannotWriteAndEmptyPages) {
  test::ScratchFolder folder;
  EXPECT_FALSE(CGPtr<CGContext>(CGPDFContextCreateWithPath(folder.file("missing/a.pdf").c_str())));
  CGPtr<CGContext> pdf(CGPDFContextCreateWithPath(folder.file("a.pdf").c_str()));
  ASSERT_TRUE(pdf);
  CGPDFContextBeginPage(pdf.get(), CGRectMake(0, 0, 0, 10));
  CGPDFContextEndPage(pdf.get());
  EXPECT_EQ(CGPDFContextGetPageCount(pdf.get()), 0u);
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> bitmap(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb.get(), kCGImageAlphaNoneSkipFirst));
  EXPECT_FALSE(CGContextIsPDFContext(bitmap.get()));
}

// Text with an outline and a shadow keeps both on a page, as in a bitmap: an outline-only
// run is its stroked outline (no fill), a filled run under a sharp shadow shows the shadow
// beside its glyphs, and the filled run stays text.
TEST(CGPDFContext, TextKeepsItsOutlineAndShadowOnAPage) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdftoppm") && test::haveTool("pdftotext"), "Debian's poppler-utils");
  ODTextAttributes outlined;
  outlined.font = ODFontDescription{"DejaVu Sans", 40, kODFontBoldTrait};
  outlined.strokeWidth = 8.0;  // outline only, a pen of 8 % of the size
  outlined.strokeColor = ODRGBAColor{1, 0, 0, 1};
  ODTextAttributes shadowed;
  shadowed.font = outlined.font;
  shadowed.foregroundColor = ODRGBAColor{0, 0, 0, 1};
  shadowed.shadow = ODTextShadow{6, -6, 0, ODRGBAColor{0, 0, 1, 1}};
  AttributedString text("OO", std::make_shared<ODTextAttributes>(outlined));
  text.appendString("HH", std::make_shared<ODTextAttributes>(shadowed));
  const auto draw = [&](CGContextRef c) {
    CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(text));
    CGPtr<CTFrame> frame(CTFramesetterCreateFrame(setter.get(), CGRectMake(10, 10, 280, 80)));
    CTFrameDraw(frame.get(), c);
  };
  test::ScratchFolder folder;
  const std::string path = folder.file("text.pdf");
  CGPtr<CGContext> pdf(CGPDFContextCreateWithPath(path.c_str()));
  ASSERT_TRUE(pdf);
  CGPDFContextBeginPage(pdf.get(), CGRectMake(0, 0, 300, 100));
  draw(pdf.get());
  ASSERT_TRUE(CGPDFContextClose(pdf.get()));
  EXPECT_NE(test::captureCommand("pdftotext '" + path + "' -").find("HH"), std::string::npos);
  ASSERT_TRUE(test::runCommand("pdftoppm -r 72 -singlefile '" + path + "' '" + folder.file("page") + "'"));
  const RGBPicture page = readPPM(folder.file("page.ppm"));
  ASSERT_EQ(page.width, 300);

  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> bitmap(CGBitmapContextCreate(nullptr, 300, 100, 8, 0, rgb.get(), kCGImageAlphaNoneSkipFirst));
  CGContextSetRGBFillColor(bitmap.get(), 1, 1, 1, 1);
  CGContextFillRect(bitmap.get(), CGRectMake(0, 0, 300, 100));
  draw(bitmap.get());
  const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(bitmap.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(bitmap.get());
  // Pixels of a colour in each picture: red outline, blue shadow, black text.
  const auto count = [](auto colourAt, auto near) {
    std::size_t n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 300; ++x) n += near(colourAt(x, y));
    return n;
  };
  const auto pageAt = [&](int x, int y) { const std::uint8_t* p = page.at(x, y); return std::array<int, 3>{p[0], p[1], p[2]}; };
  const auto bitmapAt = [&](int x, int y) {
    const std::uint8_t* p = px + std::size_t(y) * rowBytes + std::size_t(x) * 4 + 1;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto red = [](std::array<int, 3> c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; };
  const auto blue = [](std::array<int, 3> c) { return c[2] > 200 && c[0] < 60 && c[1] < 60; };
  const auto black = [](std::array<int, 3> c) { return c[0] < 60 && c[1] < 60 && c[2] < 60; };
  for (auto [name, kind] : {std::pair{"outline", +red}, std::pair{"shadow", +blue}, std::pair{"text", +black}}) {
    const std::size_t onPage = count(pageAt, kind), inBitmap = count(bitmapAt, kind);
    EXPECT_GT(inBitmap, 100u) << name;
    EXPECT_NEAR(double(onPage), double(inBitmap), 0.25 * double(inBitmap)) << name;
  }
}

// A blurred shadow stays soft on a page, as in a bitmap: its colour through a soft mask
// of the glyphs blurred, so that the page shows a band of blues between the shadow's
// full colour and the white paper where a sharp one shows none.
TEST(CGPDFContext, TextShadowKeepsItsBlurOnAPage) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdftoppm"), "Debian's poppler-utils");
  const auto softBlues = [](double blur) {
    ODTextAttributes shadowed;
    shadowed.font = ODFontDescription{"DejaVu Sans", 40, kODFontBoldTrait};
    shadowed.foregroundColor = ODRGBAColor{0, 0, 0, 1};
    shadowed.shadow = ODTextShadow{8, -8, blur, ODRGBAColor{0, 0, 1, 1}};
    AttributedString text("HH", std::make_shared<ODTextAttributes>(shadowed));
    test::ScratchFolder folder;
    const std::string path = folder.file("text.pdf");
    CGPtr<CGContext> pdf(CGPDFContextCreateWithPath(path.c_str()));
    CGPDFContextBeginPage(pdf.get(), CGRectMake(0, 0, 300, 100));
    CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(text));
    CGPtr<CTFrame> frame(CTFramesetterCreateFrame(setter.get(), CGRectMake(10, 10, 280, 80)));
    CTFrameDraw(frame.get(), pdf.get());
    EXPECT_TRUE(CGPDFContextClose(pdf.get()));
    EXPECT_TRUE(test::runCommand("pdftoppm -r 72 -singlefile '" + path + "' '" + folder.file("page") + "'"));
    const RGBPicture page = readPPM(folder.file("page.ppm"));
    std::size_t soft = 0, full = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        const std::uint8_t* p = page.at(x, y);
        // White mixed with blue: red and green alike, blue at the paper's.
        if (p[2] > 200 && std::abs(int(p[0]) - int(p[1])) < 12) {
          if (p[0] > 40 && p[0] < 215) ++soft;
          else if (p[0] <= 40) ++full;
        }
      }
    return std::pair{soft, full};
  };
  const auto [sharpSoft, sharpFull] = softBlues(0);
  const auto [blurredSoft, blurredFull] = softBlues(8);
  EXPECT_GT(sharpFull, 200u);
  EXPECT_GT(blurredSoft, 3 * sharpSoft + 200) << "the blurred shadow's edge is as sharp as the sharp one's";
  EXPECT_LT(blurredFull, sharpFull) << "a blur spreads the shadow's full colour";
}

}  // namespace
}  // namespace od
