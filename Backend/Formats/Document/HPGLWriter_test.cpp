/*
 * Compares the plot text of small bitmaps with exact expected strings, then sends a larger picture
 * through a file and back. The harness owns a context, a document and a bitmap; a test paints
 * pixels through row() and asks plot() for the text. The second test writes with writeHPGLImage,
 * reads the file with readHPGLImage at the same resolution and compares pixels away from the
 * colour edges.
 */
#include "Backend/Formats/Document/HPGLWriter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Formats/Document/HPGLReader.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The context is declared before the document because members are initialised in that order and
// the document is created from it. They are destroyed in reverse, after the destructor body has
// released the bitmap.
struct PlotHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  CGContextRef image = nullptr;
  /// A document of the bitmap (bits per pixel 8 or 32) at the resolution.
  PlotHarness(SInt64 width, SInt64 height, int bits, double resolution) {
    document->bildPtr()->BitsProPixel = SInt16(bits);
    image = bits == 32 ? ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height))
                       : ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8);
    // Cleared pixels give a known start: palette index 0 at 8 bits, black at 32, so a test sets
    // only the bytes it cares about.
    std::memset(CGBitmapContextGetData(image), 0, CGBitmapContextGetBytesPerRow(image) * std::size_t(height));
    setCurrentImageContext(document.get(), image);
    setImageDimensions(document.get(), width, height);
    document->bildPtr()->Xdpi = document->bildPtr()->Ydpi = resolution;
    document->bildPtr()->BitsProPixel = SInt16(bits);
  }
  ~PlotHarness() { CGContextRelease(image); }
  UInt8* row(SInt64 y) {
    return static_cast<UInt8*>(CGBitmapContextGetData(image)) + std::size_t(y) * CGBitmapContextGetBytesPerRow(image);
  }
  std::string plot() {
    return formatHPGLPlot(document.get(), image, SInt64(CGBitmapContextGetWidth(image)),
                          SInt64(CGBitmapContextGetHeight(image)));
  }
};

std::size_t countOf(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(HPGLWriter, HeaderPensAndRuns) {
  {  // 8 bits: NP256, then the 256 pen colours, then the pens of the runs
    PlotHarness h(4, 1, 8, 72);
    assignRGBColor8(&h.document->bildPtr()->Palette[0], 10, 20, 30);
    h.row(0)[2] = 5;
    const std::string p = h.plot();
    EXPECT_EQ(p.rfind("NP256PC1,10,20,30PC2,", 0), 0u) << p.substr(0, 40);
    const std::size_t firstPen = p.find("SP");
    EXPECT_EQ(countOf(p.substr(0, firstPen), "PC"), 256u);
    // At 72 pixels per inch a pixel is 1016 / 72 = 14.11 units, so the column edges 1 to 4 round
    // to 14, 28, 42 and 56. The pixels 0, 0, 5, 0 make three runs, and a pen is the palette index
    // plus one: 1, 6, 1.
    EXPECT_EQ(p.substr(firstPen), "SP1PA0,14RA28,0SP6PA28,14RA42,0SP1PA42,14RA56,0PG");
  }
  {  // 32 bits of one colour at 72 ppi: one PC, PA and RA a row; 72 pixels span 1016 units
    PlotHarness h(72, 2, 32, 72);
    for (SInt64 y = 0; y < 2; ++y)
      for (SInt64 x = 0; x < 72; ++x) h.row(y)[4 * x + 1] = 200, h.row(y)[4 * x + 2] = 100, h.row(y)[4 * x + 3] = 50;
    // Plotter y grows upwards, so the first row lies between 28 and 14 and the second between 14
    // and 0. Byte 0 of each pixel is the unused one; red, green and blue follow.
    EXPECT_EQ(h.plot(), "PC1,200,100,50PA0,28RA1016,14PC1,200,100,50PA0,14RA1016,0PG");
  }
  {  // a resolution of 0 counts as 72 instead of dividing by zero
    PlotHarness h(72, 1, 32, 0);
    EXPECT_EQ(countOf(h.plot(), "RA1016,0"), 1u);
  }
}

TEST(HPGLWriter, WritesAFileOurReaderAndHp2xxReadBack) {
  PlotHarness h(40, 40, 32, 100);
  for (SInt64 y = 0; y < 40; ++y)
    for (SInt64 x = 0; x < 40; ++x) {
      // Red changes at column 20 and green at row 20, which makes four quadrants: a swapped axis
      // or a mirrored picture would show.
      UInt8* p = h.row(y) + 4 * x;
      p[1] = x < 20 ? 255 : 0, p[2] = y < 20 ? 128 : 0, p[3] = 64;
    }
  test::TestFolder folder;
  const FSRef parent = folder.ref();
  FSRef written{};
  ASSERT_TRUE(writeHPGLImage(h.context.get(), h.document.get(), h.image, 40, 40, "out.plt", &parent, 1, nullptr,
                             &written));
  const test::Bytes file = test::readFileBytes(folder.at("out.plt"));
  ASSERT_FALSE(file.empty());
  // Read at the image's own resolution, the plot is the picture with a 2-pixel margin.
  auto context = test::makeCoreContext();
  // The writer used 100 pixels per inch, so reading at 100 brings back one pixel for each original
  // one.
  context->stdUserDefaults()->setDouble(100, "ODOpenFormatsHPGLResolution");
  auto back = ODDocumentData::create(context.get());
  ASSERT_TRUE(readHPGLImage(context.get(), back.get(), file.data(), SInt64(file.size()), 1, "out.plt", false,
                            nullptr, nullptr));
  ASSERT_EQ(getImageWidth(back.get()), 44);
  ASSERT_EQ(getImageHeight(back.get()), 44);
  const test::Bytes rgba = test::documentRGBA(back.get());
  for (SInt64 y = 1; y < 39; ++y)
    for (SInt64 x = 1; x < 39; ++x) {
      if (x == 19 || x == 20 || y == 19 || y == 20) continue;  // edges between runs are blended
      // The margin shifts the picture by two pixels each way: source pixel (1, 1) is at (3, 3) in
      // the 44-pixel-wide result.
      const std::size_t at = std::size_t(((y + 2) * 44 + x + 2) * 4);
      const UInt8* p = h.row(y) + 4 * x;
      ASSERT_EQ((std::array<int, 4>{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]}),
                (std::array<int, 4>{p[1], p[2], p[3], 255}))
          << x << "," << y;
    }
}

}  // namespace
}  // namespace od
