/*
 * Checks reading and rendering against independent tools: fixtures are made in a scratch folder,
 * opened through PdfRenderDocument and drawn into premultiplied alpha-first pixels. The results
 * are compared with pdftoppm's output, with another rendering or with single pixels whose value
 * follows from the page's content. Comparisons with whole images allow small differences, because
 * edges may be smoothed slightly differently. Page documents, content parsing and metafiles are
 * not exercised here.
 */
#include "Platform/PdfEngine/PdfEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Platform/PdfEngine/PdfTestFixtures.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

bool havePdfTools() { return test::haveTool("ps2pdf") && test::haveTool("pdftoppm") && test::haveTool("qpdf"); }

// Sizes the bitmap from the unrotated media box, rounding down: 288 x 216 points at 150 dpi give
// 600 x 450 pixels. The checks are EXPECT because gtest's ASSERT macros return without a value and
// do not compile in a function that returns one.
std::vector<std::uint8_t> renderRGBA(const PdfRenderDocument& doc, int index, double resolution, int* w, int* h) {
  PdfPageGeometry g;
  EXPECT_TRUE(doc.pageGeometry(index, &g));
  *w = int(std::floor(g.mediaBox.width * resolution / 72));
  *h = int(std::floor(g.mediaBox.height * resolution / 72));
  std::vector<std::uint8_t> pixels(std::size_t(*w) * *h * 4);
  EXPECT_TRUE(doc.render(index, false, *w, *h, PdfPixelFormat::argb32, true, pixels.data(), std::size_t(*w) * 4));
  return pixels;
}

TEST(PdfEngine, RendersLikePdftoppmAtEachResolution) {
  OD_REQUIRE_INSTALLED(havePdfTools(), "ps2pdf, pdftoppm and qpdf");
  ScratchFolder folder;
  const std::string pdf = folder.file("page.pdf");
  ASSERT_TRUE(test::makeVectorPDF(pdf, 288, 216));
  PdfOpenResult result;
  auto doc = PdfRenderDocument::open(pdf, &result);
  ASSERT_TRUE(doc);
  EXPECT_EQ(result, PdfOpenResult::opened);
  EXPECT_EQ(doc->pageCount(), 1);
  for (int resolution : {72, 150}) {
    int w = 0, h = 0;
    const auto pixels = renderRGBA(*doc, 0, resolution, &w, &h);
    const std::string ref = folder.file("ref" + std::to_string(resolution));
    ASSERT_TRUE(test::runCommand("pdftoppm -r " + std::to_string(resolution) + " -singlefile " + pdf + " " + ref));
    const auto expected = test::readPNM(ref + ".ppm");
    // Sizes must agree before the loop, which uses one index for both images.
    ASSERT_EQ(expected.width, w) << resolution;
    ASSERT_EQ(expected.height, h) << resolution;
    // The page is drawn on nothing: onto white it must look like pdftoppm's paper.
    double total = 0;
    std::size_t close = 0;
    // Byte 0 of a pixel is its alpha, so this asks whether the top left corner was left unpainted.
    bool transparentCorner = pixels[0] == 0;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        // Lays the premultiplied colour over white: alpha 128 with red 64 gives 64 + (255 - 128) =
        // 191. The + 1 skips the alpha byte; the reference has three bytes a pixel and no alpha.
        const int composed = pixels[4 * i + 1 + c] + (255 - pixels[4 * i]);
        const int d = std::abs(composed - expected.samples[3 * i + c]);
        total += d;
        worst = std::max(worst, d);
      }
      // Counts a pixel as close when its worst channel is off by 8 levels at most.
      close += worst <= 8;
    }
    EXPECT_TRUE(transparentCorner);
    // Two limits work together: the mean error catches a slight shift over the whole page, and the
    // 99 percent share catches a small area that is badly wrong.
    EXPECT_LE(total / (double(w) * h * 3), 1.0) << resolution;
    EXPECT_GE(double(close) / (double(w) * h), 0.99) << resolution;
  }
}

TEST(PdfEngine, RotatedPagesReportTheirRotationAndRenderAsStored) {
  OD_REQUIRE_INSTALLED(havePdfTools(), "ps2pdf, pdftoppm and qpdf");
  ScratchFolder folder;
  const std::string pdf = folder.file("page.pdf");
  ASSERT_TRUE(test::makeVectorPDF(pdf, 200, 120));
  auto plain = PdfRenderDocument::open(pdf, nullptr);
  ASSERT_TRUE(plain);
  int w = 0, h = 0;
  const auto expected = renderRGBA(*plain, 0, 72, &w, &h);
  for (int rotation : {90, 180, 270}) {
    const std::string turned = folder.file("turned" + std::to_string(rotation) + ".pdf");
    ASSERT_TRUE(test::runCommand("qpdf --rotate=+" + std::to_string(rotation) + " " + pdf + " " + turned));
    auto doc = PdfRenderDocument::open(turned, nullptr);
    ASSERT_TRUE(doc);
    PdfPageGeometry g;
    ASSERT_TRUE(doc->pageGeometry(0, &g));
    EXPECT_EQ(g.rotation, rotation);
    int tw = 0, th = 0;
    const auto pixels = renderRGBA(*doc, 0, 72, &tw, &th);
    // The media box is stored unrotated, so even at 90 and 270 the bitmap keeps the plain page's
    // 200 x 120 and can be compared byte by byte.
    ASSERT_EQ(tw, w);
    ASSERT_EQ(th, h);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) differing += std::abs(int(pixels[i]) - int(expected[i])) > 8;
    // Of the 200 x 120 x 4 = 96000 bytes, fewer than 960 may differ by more than 8.
    EXPECT_LT(differing, pixels.size() / 100) << rotation;
    // Turned as shown, it is what pdftoppm shows.
    const bool sideways = rotation != 180;
    // A quarter turn swaps the sides, 200 x 120 becoming 120 x 200; a half turn keeps them.
    const int sw = sideways ? h : w, sh = sideways ? w : h;
    std::vector<std::uint8_t> shown(std::size_t(sw) * sh * 4);
    ASSERT_TRUE(doc->render(0, false, sw, sh, PdfPixelFormat::argb32, true, shown.data(), std::size_t(sw) * 4, true));
    const std::string ref = folder.file("shown" + std::to_string(rotation));
    ASSERT_TRUE(test::runCommand("pdftoppm -r 72 -singlefile " + turned + " " + ref));
    const auto expected = test::readPNM(ref + ".ppm");
    ASSERT_EQ(expected.width, sw);
    ASSERT_EQ(expected.height, sh);
    double total = 0;
    for (std::size_t i = 0; i < std::size_t(sw) * sh; ++i)
      for (int c = 0; c < 3; ++c) total += std::abs(shown[4 * i + 1 + c] + (255 - shown[4 * i]) - expected.samples[3 * i + c]);
    EXPECT_LE(total / (double(sw) * sh * 3), 1.0) << rotation;
  }
}

TEST(PdfEngine, PasswordProtectedFilesAreLockedUntilTheirPasswordIsGiven) {
  OD_REQUIRE_INSTALLED(havePdfTools(), "ps2pdf, pdftoppm and qpdf");
  ScratchFolder folder;
  const std::string pdf = folder.file("page.pdf");
  const std::string locked = folder.file("locked.pdf");
  ASSERT_TRUE(test::makeVectorPDF(pdf, 100, 100));
  ASSERT_TRUE(test::runCommand("qpdf --encrypt user owner 256 -- " + pdf + " " + locked));
  // Starts as opened, so the check for locked fails if open leaves the result untouched.
  PdfOpenResult result = PdfOpenResult::opened;
  EXPECT_FALSE(PdfRenderDocument::open(locked, &result));
  EXPECT_EQ(result, PdfOpenResult::locked);
  EXPECT_TRUE(PdfRenderDocument::open(locked, &result, "user"));
  EXPECT_EQ(result, PdfOpenResult::opened);
  // Has a PDF header but no objects, so it must answer failed and not locked. The string is named
  // because openBytes needs its bytes to outlive the document.
  const std::string junk = "%PDF-1.4 nothing else";
  EXPECT_FALSE(PdfRenderDocument::openBytes(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size(), &result));
  EXPECT_EQ(result, PdfOpenResult::failed);
}

TEST(PdfEngine, RendersTheMediaBoxOrTheCropBox) {
  OD_REQUIRE_INSTALLED(havePdfTools(), "ps2pdf, pdftoppm and qpdf");
  ScratchFolder folder;
  // A 100 x 80 media box, a 50 x 40 crop box at (50, 40), the lower left quarter black.
  const std::string content = "0 g 0 0 50 40 re f";
  test::writeFileBytes(folder.file("box.pdf"),
                       [&] {
                         // Objects are numbered by their place in the list, which is what the
                         // references 2 0 R, 3 0 R and 4 0 R count on.
                         const std::string s = test::assemblePDF(
                             {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 80] /CropBox [50 40 100 80] "
                              "/Contents 4 0 R >>",
                              test::streamObject("", content)});
                         return std::vector<std::uint8_t>(s.begin(), s.end());
                       }());
  auto doc = PdfRenderDocument::open(folder.file("box.pdf"), nullptr);
  ASSERT_TRUE(doc);
  PdfPageGeometry g;
  ASSERT_TRUE(doc->pageGeometry(0, &g));
  EXPECT_DOUBLE_EQ(g.mediaBox.width, 100);
  EXPECT_DOUBLE_EQ(g.cropBox.width, 50);
  std::vector<std::uint8_t> media(100 * 80 * 4), crop(50 * 40 * 4);
  ASSERT_TRUE(doc->render(0, false, 100, 80, PdfPixelFormat::argb32, true, media.data(), 400));
  ASSERT_TRUE(doc->render(0, true, 50, 40, PdfPixelFormat::argb32, true, crop.data(), 200));
  // No channel offset is added, because alpha is the first of the four bytes.
  auto alphaAt = [](const std::vector<std::uint8_t>& p, int w, int x, int y) { return p[std::size_t(y * w + x) * 4]; };
  // PDF coordinates rise from the bottom while rows run from the top: row 70 of 80 lies about 10
  // points up, inside the 40-point-high rectangle.
  EXPECT_EQ(alphaAt(media, 100, 10, 70), 255);  // the black quarter, bottom left
  EXPECT_EQ(alphaAt(media, 100, 90, 10), 0);
  // The middle of the crop box is point (75, 60) of the page, beyond the rectangle that ends at
  // (50, 40).
  EXPECT_EQ(alphaAt(crop, 50, 25, 20), 0);  // the crop box shows none of it
}

}  // namespace
}  // namespace od
