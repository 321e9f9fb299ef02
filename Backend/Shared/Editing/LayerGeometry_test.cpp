/*
 * Checks growing, baking and exporting of layers against real bitmap contexts, with the undo stack
 * as the second witness. Most cases start from one small offset layer, run a single operation,
 * then compare the layer's geometry, pixels and undo state. Alpha contexts here are inverted, so 0
 * is opaque and 255 transparent, and y counts upwards. The baked and the exported pixels are also
 * judged by Python scripts, which count rows from the top.
 */
#include "Backend/Shared/Editing/LayerGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODQAlpha.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

// Skips byte 0 of the four-byte pixel, so comparisons cover the colours alone.
std::array<int, 3> rgbAt(CGContextRef c, std::size_t x, std::size_t y) {
  const std::uint8_t* p = pixelAt(c, x, y);
  return {p[1], p[2], p[3]};
}

class LayerGeometryTest : public CoreFixture {
 protected:
  void TearDown() override {
    // A test may install a callback that captures its own local variables; resetting here, even
    // after a failed ASSERT, keeps a later test from calling into them once they are gone.
    resetFileServices();
    CoreFixture::TearDown();
  }
  /// A 4 x 3 layer at (2, 1) of an 8 x 6 image.
  Doc smallLayer(bool withAlpha) {
    Doc d = newDocument(patterned(8, 6, 1));
    ODBitmapLayer* layer = getCurrentLayer(d.get());
    // The temporary context pointers end with their statements, so these lines rely on the layer
    // keeping hold of what it is given.
    layer->setImageContext(patterned(4, 3, 1).get());
    layer->setImageAlphaContext(withAlpha ? grayFilled(4, 3, 0).get() : nullptr);
    layer->setPosition(CGPoint{2, 1});
    // Full 16-bit red, which the growing test expects to find as 255, 0, 0 in the added area.
    d.rec()->HFarbe = RGBColor{65535, 0, 0};
    return d;
  }
};

TEST_F(LayerGeometryTest, GrowingToTheCanvasKeepsPixelsAndFillsTheNewArea) {
  for (bool withAlpha : {true, false}) {
    // Both passes share the same assertions; the trace tells which variant failed.
    SCOPED_TRACE(withAlpha);
    Doc d = smallLayer(withAlpha);
    EXPECT_TRUE(expandCurrentLayerToImage(context, d.get()));
    ODBitmapLayer* layer = getCurrentLayer(d.get());
    EXPECT_EQ(layer->position(), (CGPoint{0, 0}));
    ASSERT_EQ(CGBitmapContextGetWidth(layer->imageContext()), 8u);
    EXPECT_EQ(CGBitmapContextGetHeight(layer->imageContext()), 6u);
    // The layer sat at (2, 1), so image pixel (3, 2) is its old pixel (3 - 2, 2 - 1) = (1, 1).
    EXPECT_EQ(rgbAt(layer->imageContext(), 3, 2), (std::array<int, 3>{10, 10, 78}));  // old (1, 1)
    EXPECT_EQ(rgbAt(layer->imageContext(), 0, 0), (std::array<int, 3>{255, 0, 0}));   // background
    if (withAlpha) {
      ASSERT_TRUE(layer->imageAlphaContext());
      EXPECT_EQ(*pixelAt(layer->imageAlphaContext(), 0, 0), 255);  // new area transparent
      EXPECT_EQ(*pixelAt(layer->imageAlphaContext(), 3, 2), 0);
    } else {
      EXPECT_FALSE(layer->imageAlphaContext());  // no alpha channel is made up
    }
    EXPECT_EQ(d.bridge->undo.undoActionName(), "Expand Layer");
    EXPECT_FALSE(expandCurrentLayerToImage(context, d.get()));  // covers the canvas now
  }
}

TEST_F(LayerGeometryTest, GrowingWithoutMemoryReportsAndLeavesTheLayer) {
  std::vector<std::string> reports;
  FileServices services;
  services.reportMessage = [&](ODBContextManager*, const std::string& message, int) { reports.push_back(message); };
  installFileServices(services);
  Doc d = smallLayer(true);
  ODBitmapLayer* layer = getCurrentLayer(d.get());
  CGContextRef before = layer->imageContext();
  // 200,000 x 100,000 pixels of four bytes: more than any context may hold.
  EXPECT_FALSE(expandCurrentLayerToRect(context, d.get(), CGRectMake(0, 0, 200000, 100000)));
  // The same pointer, not merely equal pixels: a failed growth must not swap the context.
  EXPECT_EQ(layer->imageContext(), before);
  EXPECT_EQ(layer->position(), (CGPoint{2, 1}));
  EXPECT_FALSE(d.bridge->undo.canUndo());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], fileErrorMessage(-108, ""));
}

TEST_F(LayerGeometryTest, UntransformedLayerRecordsOnlyAMove) {
  Doc d = smallLayer(false);
  ODBitmapLayer* layer = getCurrentLayer(d.get());
  // The position names where the anchor lies, so half of 4 x 3 puts the origin 2 left of and 1.5
  // below (2, 1), at (0, -0.5).
  layer->setAnchorPoint(CGPoint{0.5, 0.5});  // origin (2 - 2, 1 - 1.5)
  EXPECT_FALSE(applyCurrentLayerGeometry(context, d.get(), 0, -0.5));
  EXPECT_FALSE(d.bridge->undo.canUndo());  // not moved: nothing to record
  EXPECT_EQ(layer->anchorPoint(), (CGPoint{0, 0}));
  EXPECT_EQ(layer->position(), (CGPoint{0, -0.5}));

  // The same layer with another original position now counts as moved. That position only feeds
  // the undo step; the layer itself stays put.
  EXPECT_FALSE(applyCurrentLayerGeometry(context, d.get(), 3, 3));
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Transform Layer");
  EXPECT_EQ(layer->position(), (CGPoint{0, -0.5}));
}

TEST_F(LayerGeometryTest, QuarterTurnBakesLikeRot90) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  Doc d = smallLayer(false);
  ODBitmapLayer* layer = getCurrentLayer(d.get());
  // With the anchor at (0, 0) the turn is about (2, 1): x runs from 2 - 3 to 2 and y from 1 to 1 +
  // 4, which gives the 3 x 4 frame at (-1, 1).
  layer->setAngle(std::numbers::pi / 2);
  EXPECT_TRUE(applyCurrentLayerGeometry(context, d.get(), 2, 1));
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Transform Layer");
  EXPECT_EQ(layer->angle(), 0);
  EXPECT_EQ(layer->position(), (CGPoint{-1, 1}));  // the frame of (x, y) -> (2 - y, 1 + x)
  CGContextRef baked = layer->imageContext();
  ASSERT_EQ(CGBitmapContextGetWidth(baked), 3u);
  ASSERT_EQ(CGBitmapContextGetHeight(baked), 4u);
  // The layer had no alpha before; baking makes one, and a quarter turn fills its frame
  // completely.
  ASSERT_TRUE(layer->imageAlphaContext());
  EXPECT_TRUE(ODQIsGrayContextAllZero(layer->imageAlphaContext()));  // opaque everywhere

  test::ScratchFolder folder;
  std::vector<std::uint8_t> source, result;
  // Baking replaced the layer's context, so the source pixels are generated afresh.
  ContextPtr original = patterned(4, 3, 1);
  // Rows go out top first, as numpy reads them. Source pixel (x, y) lands at (2 - y, x): the top
  // right (3, 2) becomes the top left (0, 3), as in rot90's counterclockwise turn.
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t x = 0; x < 4; ++x) {
      const std::uint8_t* p = pixelAt(original.get(), x, 2 - row);
      source.insert(source.end(), p + 1, p + 4);
    }
  for (std::size_t row = 0; row < 4; ++row)
    for (std::size_t x = 0; x < 3; ++x) {
      const std::uint8_t* p = pixelAt(baked, x, 3 - row);
      result.insert(result.end(), p + 1, p + 4);
    }
  ASSERT_TRUE(test::writeFileBytes(folder.file("source.raw"), source));
  ASSERT_TRUE(test::writeFileBytes(folder.file("result.raw"), result));
  EXPECT_TRUE(test::runPython(folder.path(),
                              "import sys, numpy\n"
                              "a = numpy.fromfile(sys.argv[1], numpy.uint8).reshape(3, 4, 3)\n"
                              "b = numpy.fromfile(sys.argv[2], numpy.uint8).reshape(4, 3, 3)\n"
                              "sys.exit(0 if numpy.array_equal(numpy.rot90(a), b) else 1)\n",
                              folder.file("source.raw") + " " + folder.file("result.raw")));
  // Undo brings back the turned layer at its original place.
  ASSERT_TRUE(d.bridge->undo.undo());
  // Width 4 instead of the baked 3 shows that the step restores pixels as well as geometry.
  EXPECT_EQ(CGBitmapContextGetWidth(getCurrentImageContext(d.get())), 4u);
}

TEST_F(LayerGeometryTest, ExportedLayersTakeFreeNamesAndKeepTheirAlpha) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  // Occupies the first candidate name, so layer index 0 has to fall back to "untitled layer 1 -
  // 1.png"; the three bytes must survive unchanged.
  ASSERT_TRUE(test::writeFileBytes(folder.file("untitled layer 1.png"), {1, 2, 3}));
  ContextPtr first = patterned(4, 3, 1), second = patterned(2, 2, 1);
  ContextPtr alpha = grayFilled(4, 3, 0);
  CGContextSetGrayFillColor(alpha.get(), 1, 1);
  // The bottom-left pixel in Quartz is (0, 2) to Pillow, since the image is 3 high.
  CGContextFillRect(alpha.get(), CGRectMake(0, 0, 1, 1));  // (0, 0) transparent
  EXPECT_TRUE(exportLayerAsPNG(first.get(), alpha.get(), 0, folder.path(), "untitled"));
  EXPECT_TRUE(exportLayerAsPNG(second.get(), nullptr, 1, folder.path(), "untitled"));
  EXPECT_FALSE(exportLayerAsPNG(nullptr, nullptr, 2, folder.path(), "untitled"));
  EXPECT_EQ(test::readFileBytes(folder.file("untitled layer 1.png")), (std::vector<std::uint8_t>{1, 2, 3}));
  // Pillow's (3, 0) is Quartz (3, 2), still opaque. The second layer was written without alpha and
  // must read as 255.
  EXPECT_TRUE(test::runPython(folder.path(),
                              "import sys\n"
                              "from PIL import Image\n"
                              "a = Image.open(sys.argv[1] + '/untitled layer 1 - 1.png').convert('RGBA')\n"
                              "b = Image.open(sys.argv[1] + '/untitled layer 2.png').convert('RGBA')\n"
                              "ok = a.size == (4, 3) and b.size == (2, 2)\n"
                              "ok = ok and a.getpixel((0, 2))[3] == 0 and a.getpixel((3, 0)) == (30, 20, 80, 255)\n"
                              "ok = ok and b.getpixel((1, 0)) == (10, 10, 78, 255)\n"
                              "sys.exit(0 if ok else 1)\n",
                              folder.path()));
}

}  // namespace
}  // namespace od
