/*
 * Checks brush strokes at three levels: the bare spacing walk, whole strokes on a document, and
 * the filters the filter brushes rely on. The document tests write user defaults, put the tool
 * number in the document record, then call prepareBrushPainting, doBrushPainting and
 * finishBrushPainting in that order, looking at the current layer's overlay and bytes in between.
 * The distance returned by one segment is fed to the next when a stroke has several. Pixel results
 * are judged on byte copies taken before the stroke, after the merge and after Undo, while the
 * filter tests need no document and run on small ARGB images.
 */
#include "Backend/Shared/Editing/BrushPainting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/BrushFilters.h"
#include "Backend/Shared/Editing/BrushOverlays.h"
#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

// Returns a copy, so a snapshot keeps its values while later calls paint into the same context. It
// takes bytes per row times height, which means that row padding, if the context has some, takes
// part in the comparisons too.
std::vector<std::uint8_t> contextBytes(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  return {p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c)};
}

// Runs the walk without a document. In the first case 1 of the 2.5 step is already used up, so the
// first dab falls at 2.5 - 1 = 1.5 and the last at 9, leaving 10 - 9 = 1. The third case shows
// that a dab landing exactly on the segment's end is stamped and leaves 0.
TEST(BrushPaintingTest, DabsKeepAnEvenSpacingAcrossSegments) {
  struct Case {
    double length, leftOver, step;
    std::vector<double> dabs;
    double left;
  };
  const Case cases[] = {
      {10, 1, 2.5, {1.5, 4, 6.5, 9}, 1},  // the leftover shortens the first step
      {2, 0, 2.5, {}, 2},                 // shorter than the step: counted on
      {5, 0, 2.5, {2.5, 5}, 0},
  };
  for (const Case& c : cases) {
    std::vector<double> dabs;
    // Starts as true so that the case without dabs proves the walk writes false itself instead of
    // leaving the flag alone.
    bool drawn = true;
    // The segment starts away from the origin, at (3, 7), so the checks in the callback hold only
    // if it receives positions in layer coordinates; subtracting 3 turns them back into distances
    // along the segment.
    const double left = walkBrushSegment(3, 7, 3 + c.length, 7, c.leftOver, c.step, &drawn, [&](double x, double y) {
      dabs.push_back(x - 3);
      EXPECT_EQ(y, 7);
    });
    // Compared as float because the walk calculates in single precision; a comparison of doubles
    // would trip over the rounding.
    EXPECT_FLOAT_EQ(float(left), float(c.left)) << c.length;
    EXPECT_EQ(drawn, !c.dabs.empty());
    // Has to stop the test on a mismatch, since the loop below indexes both vectors with the same
    // i.
    ASSERT_EQ(dabs.size(), c.dabs.size()) << c.length;
    for (std::size_t i = 0; i < dabs.size(); ++i) EXPECT_NEAR(dabs[i], c.dabs[i], 1e-5);
  }
}

// Supplies a small RGB document with the given tool selected and a pure red colour, and access to
// the overlay that prepareBrushPainting attaches to the current layer.
class BrushPaintingDocTest : public CoreFixture {
 protected:
  Doc rgbDocument(SInt16 tool) {
    ContextPtr image = filledContext(60, 40, 32, false, 3);
    Doc d = newDocument(image);
    d.rec()->Werkzeug = tool;
    d.rec()->VFarbe = RGBColor{65535, 0, 0};
    d.rec()->FuellMuster = 1;
    return d;
  }
  // Gives null when the layer has no overlay or one of another type, so callers test the result
  // first. The shared pointer keeps the overlay alive even after finishBrushPainting has taken it
  // off the layer.
  std::shared_ptr<ODBrushOverlay> overlayOf(Doc& d) {
    return std::dynamic_pointer_cast<ODBrushOverlay>(getCurrentLayer(d.get())->overlay());
  }
};

// The leftover reveals the step that was used: a step of 0.1 could leave no more than about 0.1 of
// the 0.7 pixels, and an untruncated 1.9 x 0.1 = 0.19 would leave 0.13, so 0.2 fits only the floor
// of 0.5.
TEST_F(BrushPaintingDocTest, SpacingStepHasAFloorOfHalfAPixel) {
  Doc d = rgbDocument(28);
  defaults->setDouble(1.9, "ODToolBrushDiameter");
  defaults->setDouble(0.1, "ODToolBrushSpacing");
  defaults->setDouble(1, "ODToolBrushFlow");
  prepareBrushPainting(context, d.get(), 10, 10, 1);
  bool drawn = false;
  // D truncates to 1, so 1 x 0.1 gives way to 0.5: 0.7 leaves 0.2 after one dab.
  EXPECT_NEAR(doBrushPainting(context, d.get(), &drawn, 10, 10, 10.7, 10, 0, 1), 0.2, 1e-5);
  EXPECT_TRUE(drawn);
  finishBrushPainting(context, d.get());
}

// Pressure scales the diameter: 20 at pressure 0.5 gives a mask 10 pixels wide, and at 1 the full
// 20. The mask belongs to one pressure, which the overlay remembers, so a segment with a different
// pressure has to replace it in the middle of the stroke.
TEST_F(BrushPaintingDocTest, SoftBrushMaskFollowsThePressure) {
  Doc d = rgbDocument(28);
  defaults->setDouble(20, "ODToolBrushDiameter");
  defaults->setDouble(0.25, "ODToolBrushSpacing");
  defaults->setDouble(1, "ODToolBrushFlow");
  defaults->setDouble(1, "ODToolBrushHardness");
  prepareBrushPainting(context, d.get(), 20, 20, 0.5);
  auto overlay = overlayOf(d);
  ASSERT_TRUE(overlay && overlay->brushMask());
  EXPECT_EQ(CGImageGetWidth(overlay->brushMask()), 10u);  // radius 5
  bool drawn = false;
  doBrushPainting(context, d.get(), &drawn, 20, 20, 30, 20, 0, 1);
  EXPECT_EQ(CGImageGetWidth(overlay->brushMask()), 20u);  // radius 10
  EXPECT_EQ(overlay->brushMaskPressure(), 1);
  finishBrushPainting(context, d.get());
}

// A diameter of 1e9 yields no mask image, yet the overlay is still attached. The stroke must then
// end normally and merge nothing.
TEST_F(BrushPaintingDocTest, OversizedBrushLeavesTheOverlayWithoutAMask) {
  Doc d = rgbDocument(28);
  defaults->setDouble(1e9, "ODToolBrushDiameter");
  defaults->setDouble(1, "ODToolBrushFlow");
  prepareBrushPainting(context, d.get(), 20, 20, 1);
  auto overlay = overlayOf(d);
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->brushMask(), nullptr);
  // Taken after the press, so the comparison below is about what finishBrushPainting alone does to
  // the layer.
  const auto before = contextBytes(getCurrentImageContext(d.get()));
  finishBrushPainting(context, d.get());
  EXPECT_EQ(contextBytes(getCurrentImageContext(d.get())), before);
}

// Reads back the filter each tool and range puts on its overlay. The expected numbers go with
// exposure 0.3 and strength 0.5 set in the loop: for example 1.3 is 1 + 0.3 for dodge, 0.9 is 1 -
// 0.3 / 3 for burn, and the sponge's saturation is 1 + 0.5.
TEST_F(BrushPaintingDocTest, FilterBrushesSetTheirFiltersFromTheSettings) {
  struct Case {
    SInt16 tool;
    long range;
    const char* filter;
    const char* key;
    double value;
  };
  const Case cases[] = {
      {30, 1, "CIGammaAdjust", "inputPower", 1 / 0.9},
      {29, 1, "CIGammaAdjust", "inputPower", 1 / 1.3},
      {29, 2, "CIHighlightShadowAdjust", "inputShadowAmount", 0.3},
      {30, 0, "CIColorMatrix", "inputRVector", 0.9},
      {31, 0, "CIGaussianBlur", "inputRadius", 5},
      {32, 0, "CISharpenLuminance", "inputSharpness", 1},
      {33, 0, "CIColorControls", "inputSaturation", 1.5},
      {29, 7, nullptr, nullptr, 0},  // no such range: no filter
  };
  for (const Case& c : cases) {
    Doc d = rgbDocument(c.tool);
    // Both kinds get the same range and exposure, so the table needs no column for the kind; the
    // tool number decides which pair is read.
    for (const char* kind : {"Dodge", "Burn"}) {
      defaults->setInteger(c.range, std::string("ODTool") + kind + "BrushRange");
      defaults->setDouble(0.3, std::string("ODTool") + kind + "BrushExposure");
    }
    for (const char* kind : {"Blur", "Sharpen", "Sponge"})
      defaults->setDouble(0.5, std::string("ODTool") + kind + "BrushStrength");
    defaults->setDouble(10, std::string("ODTool") + (c.tool == 29 ? "Dodge" : "Burn") + "BrushDiameter");
    prepareBrushPainting(context, d.get(), 20, 20, 1);
    auto overlay = std::dynamic_pointer_cast<ODFilterBrushOverlay>(getCurrentLayer(d.get())->overlay());
    ASSERT_TRUE(overlay) << c.tool;
    auto filter = std::dynamic_pointer_cast<ODBrushFilter>(overlay->filter());
    // A range outside the known ones still gives an overlay, only without a filter, and the stroke
    // must finish and detach it like the others.
    if (!c.filter) {
      EXPECT_FALSE(filter);
    } else {
      ASSERT_TRUE(filter) << c.tool;
      EXPECT_EQ(filter->name(), c.filter);
      // Parameters are lists of numbers. Only the first is compared, which for inputRVector is the
      // factor applied to red.
      EXPECT_NEAR(filter->value(c.key).front(), c.value, 1e-9) << c.tool << " " << c.range;
      if (c.tool == 31) {
        // The blur needs source pixels from beyond the dab, so its overlay asks for a margin of 40
        // pixels around it.
        EXPECT_EQ(overlay->filterInset(), 40);
      }
    }
    finishBrushPainting(context, d.get());
    EXPECT_FALSE(getCurrentLayer(d.get())->overlay());
  }
}

TEST_F(BrushPaintingDocTest, UndoAfterASoftBrushStrokeRestoresTheLayerExactly) {
  // 8-bit layers take the brush's own row kernels, 16-bit ones the general drawing.
  for (std::size_t bits : {32u, 64u}) {
    ContextPtr image = filledContext(60, 40, bits, false, 3);
    // The alpha plane has one sample per pixel at the image's sample depth: 32 / 4 = 8 bits or 64
    // / 4 = 16 bits.
    ContextPtr alpha = filledContext(60, 40, bits / 4, true, 9);
    Doc d = newDocument(image, alpha);
    d.rec()->Werkzeug = 28;
    d.rec()->VFarbe = RGBColor{0, 65535, 0};
    d.rec()->FuellMuster = 1;
    defaults->setDouble(12, "ODToolBrushDiameter");
    defaults->setDouble(0.25, "ODToolBrushSpacing");
    defaults->setDouble(1, "ODToolBrushFlow");
    defaults->setDouble(0.5, "ODToolBrushHardness");
    defaults->setDouble(1, "ODToolBrushAlpha");
    const auto imageBefore = contextBytes(getCurrentImageContext(d.get()));
    const auto alphaBefore = contextBytes(getCurrentAlphaContext(d.get()));
    prepareBrushPainting(context, d.get(), 10, 10, 1);
    double left = 0;
    bool drawn = false;
    // The leftover goes into the second segment so that the spacing runs on around the corner.
    // With a step of 12 x 0.25 = 3, the first segment of about 33.54 pixels takes 11 dabs and
    // hands on about 0.54.
    left = doBrushPainting(context, d.get(), &drawn, 10, 10, 40, 25, left, 1);
    doBrushPainting(context, d.get(), &drawn, 40, 25, 50, 10, left, 1);
    EXPECT_EQ(contextBytes(getCurrentImageContext(d.get())), imageBefore);  // nothing merged yet
    finishBrushPainting(context, d.get());
    EXPECT_EQ(d.bridge->undo.undoActionName(), "Soft Brush");
    EXPECT_NE(contextBytes(getCurrentImageContext(d.get())), imageBefore);
    // The middle of the stroke is green and opaque.
    const std::uint8_t* p = pixelAt(getCurrentImageContext(d.get()), 40, 25);
    // The pixel tested is the corner where the two segments meet; the last dab before it lies
    // about half a pixel away, well inside the 6 pixel radius, so nearly full colour is expected.
    const std::size_t green = bits == 32 ? 2 : 3;  // xRGB bytes, or the high byte of RGBx 16's green
    EXPECT_LT(p[1], 40) << bits;                   // red: the byte, or red's high byte
    EXPECT_GT(p[green], 200) << bits;
    // Low values mean opaque in this plane, hence the upper bound. With 16-bit samples the high
    // byte comes second, so index 1 is read.
    EXPECT_LT(pixelAt(getCurrentAlphaContext(d.get()), 40, 25)[bits == 32 ? 0 : 1], 10) << bits;
    ASSERT_TRUE(d.bridge->undo.undo());
    EXPECT_EQ(contextBytes(getCurrentImageContext(d.get())), imageBefore) << bits;
    EXPECT_EQ(contextBytes(getCurrentAlphaContext(d.get())), alphaBefore) << bits;
  }
}

// The filter brushes read the layer as it was at the press from the tiles the stroke
// reached, kept before the stroke first changed them: a press on a picture of several
// tiles keeps the one under the dab, a stroke shown by inking the layer as it goes paints
// what the same stroke paints unseen, and Undo gives back every byte, on every layout a
// reader gives (8 and 16-bit RGB, grey, CMYK, with and without alpha).
TEST_F(BrushPaintingDocTest, FilterBrushesKeepTheTilesTheyReachAndUndoExactly) {
  struct Layout {
    const char* name;
    std::size_t bitsPerPixel;
    ODQColorModel model;
    bool alpha;
  };
  const Layout layouts[] = {
      {"RGB", 32, kODQModelRGB, false},   {"RGB with alpha", 32, kODQModelRGB, true},
      {"RGB 16", 64, kODQModelRGB, false}, {"RGB 16 with alpha", 64, kODQModelRGB, true},
      {"grey", 8, kODQModelGray, false},  {"grey 16", 16, kODQModelGray, false},
      {"grey with alpha", 8, kODQModelGray, true}, {"CMYK", 32, kODQModelCMYK, false},
  };
  // Builds the same bytes at each call, so the two passes compared later start from identical
  // layers. Colour bytes stay within 20 to 219 and alpha bytes within 128 to 224, which leaves the
  // filters room to move values both up and down.
  const auto made = [](const Layout& l, bool alpha) {
    // Depth follows from bits per pixel: 64-bit RGB and 16-bit grey have 16-bit samples and get a
    // 16-bit alpha plane, while 8 and 32 bits per pixel get an 8-bit one.
    const std::size_t w = 700, h = 600;
    ContextPtr c(alpha ? ODQCreateGrayBitmapContext(w, h, l.bitsPerPixel > 32 || l.bitsPerPixel == 16 ? 16 : 8)
                       : ODQCreateBitmapContextForColorModel(w, h, l.bitsPerPixel, l.model, false));
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
    for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c.get()); ++i)
      p[i] = std::uint8_t(alpha ? 128 + i % 97 : (i * 7 + i / 2900) % 200 + 20);
    return c;
  };
  // Range 1 makes dodge and burn use the gamma filter, as the settings test above shows.
  for (const char* kind : {"Dodge", "Burn"}) {
    defaults->setInteger(1, std::string("ODTool") + kind + "BrushRange");
    defaults->setDouble(0.5, std::string("ODTool") + kind + "BrushExposure");
  }
  for (const char* kind : {"Blur", "Sharpen", "Sponge"})
    defaults->setDouble(0.5, std::string("ODTool") + kind + "BrushStrength");
  for (const Layout& l : layouts)
    for (SInt16 tool : {SInt16(29), SInt16(30), SInt16(31), SInt16(32), SInt16(33)}) {
      SCOPED_TRACE(testing::Message() << l.name << ", tool " << tool);
      for (const char* kind : {"Dodge", "Burn", "Blur", "Sharpen", "Sponge"}) {
        defaults->setDouble(20, std::string("ODTool") + kind + "BrushDiameter");
        defaults->setDouble(1, std::string("ODTool") + kind + "BrushFlow");
        defaults->setDouble(1, std::string("ODTool") + kind + "BrushHardness");
      }
      std::vector<std::uint8_t> painted[2];
      // Paints the stroke twice on fresh documents, first with the view's updates and then
      // without. If a dab read pixels that were already inked, the filter would act on its own
      // result and the two pictures would differ.
      for (const bool inked : {true, false}) {
        Doc d = newDocument(made(l, false), l.alpha ? made(l, true) : ContextPtr());
        d.rec()->Werkzeug = tool;
        const auto imageBefore = contextBytes(getCurrentImageContext(d.get()));
        const auto alphaBefore = l.alpha ? contextBytes(getCurrentAlphaContext(d.get())) : std::vector<std::uint8_t>();
        prepareBrushPainting(context, d.get(), 20, 20, 1);
        auto overlay = std::dynamic_pointer_cast<ODFilterBrushOverlay>(getCurrentLayer(d.get())->overlay());
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->keptTiles(), 0u) << "the press copies nothing before the stroke reaches a tile";
        double left = 0;
        bool drawn = false;
        const double path[][2] = {{20, 20}, {45, 28}, {60, 30}};
        for (std::size_t i = 1; i < std::size(path); ++i) {
          left = doBrushPainting(context, d.get(), &drawn, path[i - 1][0], path[i - 1][1], path[i][0], path[i][1], left, 1);
          // As the view shows each step: the ink of the segment's rectangle, grown by the
          // dab's radius (the blur reads 40 pixels around it, over the earlier ink).
          const CGRect segment = CGRectMake(std::min(path[i - 1][0], path[i][0]), std::min(path[i - 1][1], path[i][1]),
                                            std::abs(path[i][0] - path[i - 1][0]), std::abs(path[i][1] - path[i - 1][1]));
          // The negative inset enlarges the rectangle by 11 on each side: the radius of 10 for
          // diameter 20, plus one pixel for partly covered edges. It also gives a perfectly flat
          // segment some height.
          if (inked) updateReadyToDrawContextInRect(context, d.get(), CGRectInset(segment, -11, -11));
        }
        finishBrushPainting(context, d.get());
        // The dabs and the filter's reach (up to 40 pixels for the blur) lie in the
        // bottom-left tile.
        EXPECT_EQ(overlay->keptTiles(), 1u);
        // Copied after the merge and before Undo, because Undo takes the stroke out of the layer
        // again.
        painted[inked ? 0 : 1] = contextBytes(getCurrentImageContext(d.get()));
        // The sponge's saturation leaves grey as it is.
        EXPECT_TRUE(painted[inked ? 0 : 1] != imageBefore || (l.model == kODQModelGray && tool == 33))
            << "the stroke changed the picture";
        ASSERT_TRUE(d.bridge->undo.undo());
        EXPECT_TRUE(contextBytes(getCurrentImageContext(d.get())) == imageBefore) << "Undo gives the picture back";
        if (l.alpha) {
          EXPECT_TRUE(contextBytes(getCurrentAlphaContext(d.get())) == alphaBefore) << "Undo gives the alpha back";
        }
      }
      EXPECT_TRUE(painted[0] == painted[1]) << "the stroke shown as it went paints what it paints unseen";
    }
}

// Compares the blur with an independent implementation. In 0x10 the 0 lets ImageMagick pick the
// kernel size and 10 is the sigma, so inputRadius is held to mean the standard deviation, not the
// kernel's width.
TEST(BrushFiltersTest, GaussianBlurMatchesImageMagick) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::size_t w = 96, h = 80;
  CGPtr<CGContext> source(ODQCreateARGBBitmapContext(w, h));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(source.get()));
  std::vector<std::uint8_t> ppm;
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  ppm.assign(header.begin(), header.end());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* q = p + y * w * 4 + x * 4;
      q[0] = 255;
      // The channels stress different things: red changes sharply between neighbours, green is a
      // checkerboard of 8 pixel squares, and blue is a ramp that reaches 190 + 79 = 269 and so
      // wraps to 13 in the last corner.
      q[1] = std::uint8_t((x * 37 + y * 11) % 256);
      q[2] = ((x / 8 + y / 8) % 2) ? 230 : 20;
      q[3] = std::uint8_t(x * 2 + y);
      // Leaves out the alpha byte at q[0], as a binary PPM holds just three bytes per pixel.
      ppm.insert(ppm.end(), q + 1, q + 4);
    }
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), ppm));
  ASSERT_TRUE(test::runCommand("convert " + folder.file("in.ppm") + " -gaussian-blur 0x10 " + folder.file("out.ppm")));
  const auto expected = test::readFileBytes(folder.file("out.ppm"));
  // Also guards the indexing below, which assumes that the output's header is as long as the one
  // written here.
  ASSERT_EQ(expected.size(), header.size() + w * h * 3);

  auto filter = ODBrushFilter::filterWithName("CIGaussianBlur");
  ASSERT_TRUE(filter);
  filter->setValue("inputRadius", {10});
  CGPtr<CGImage> input(CGBitmapContextCreateImage(source.get()));
  CGPtr<CGImage> output(filter->createOutputImage(input.get()));
  ASSERT_TRUE(output);
  const std::uint8_t* out = CGImageGetBytePtr(output.get());
  int worst = 0;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(int(out[y * CGImageGetBytesPerRow(output.get()) + x * 4 + 1 + std::size_t(k)]) -
                                         int(expected[header.size() + (y * w + x) * 3 + std::size_t(k)])));
  // The largest difference over the whole image, borders included, so the treatment of pixels
  // beyond the edge has to agree as well. Two levels are left for rounding.
  EXPECT_LE(worst, 2);
}

// Each case looks at one pixel of the row. Gamma 2 on grey 128 gives 0.502 x 0.502 x 255, about
// 64; contrast 2 on grey 40 gives about -0.19, which must clamp to 0 and not wrap. Pixels 6 and 7
// are the two sides of the step from 60 to 190, where sharpening overshoots in opposite
// directions.
TEST(BrushFiltersTest, FiltersMoveColoursTheWaysTheirSettingsSay) {
  // One opaque row: black, dark grey, mid grey, white, then a step from 60 to 190 grey.
  const std::uint8_t greys[] = {0, 40, 128, 255, 60, 60, 60, 190, 190, 190};
  const std::size_t n = sizeof greys;
  CGPtr<CGContext> source(ODQCreateARGBBitmapContext(n, 1));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(source.get()));
  for (std::size_t i = 0; i < n; ++i) p[4 * i] = 255, p[4 * i + 1] = p[4 * i + 2] = p[4 * i + 3] = greys[i];
  CGPtr<CGImage> input(CGBitmapContextCreateImage(source.get()));
  struct Case {
    const char* name;
    const char* key;
    double value;
    std::size_t pixel;
    int low, high;  // expected grey range after the filter
  };
  const Case cases[] = {
      {"CIGammaAdjust", "inputPower", 2, 2, 63, 65},               // 0.502^2
      {"CIHighlightShadowAdjust", "inputShadowAmount", 1, 1, 60, 110},  // shadows lifted
      {"CIHighlightShadowAdjust", "inputShadowAmount", 1, 0, 0, 0},     // black stays black
      {"CIHighlightShadowAdjust", "inputShadowAmount", 1, 3, 255, 255}, // white stays white
      {"CIColorControls", "inputContrast", 2, 1, 0, 0},            // (40/255 - 0.5) x 2 + 0.5 < 0
      {"CISharpenLuminance", "inputSharpness", 2, 6, 0, 55},       // the dark side of the step darkens
      {"CISharpenLuminance", "inputSharpness", 2, 7, 195, 255},    // the bright side brightens
  };
  for (const Case& c : cases) {
    auto filter = ODBrushFilter::filterWithName(c.name);
    filter->setValue(c.key, {c.value});
    CGPtr<CGImage> output(filter->createOutputImage(input.get()));
    ASSERT_TRUE(output);
    const std::uint8_t* q = CGImageGetBytePtr(output.get()) + 4 * c.pixel;
    EXPECT_EQ(q[0], 255) << c.name;
    EXPECT_GE(q[1], c.low) << c.name << " " << c.pixel;
    EXPECT_LE(q[1], c.high) << c.name << " " << c.pixel;
    EXPECT_EQ(q[1], q[3]) << c.name;  // greys stay grey
  }
}

// The filters get no setValue call, so this pins their default parameters as the ones that change
// nothing.
TEST(BrushFiltersTest, IdentityValuesLeaveThePixelsAlone) {
  CGPtr<CGContext> source(ODQCreateARGBBitmapContext(9, 7));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(source.get()));
  for (std::size_t i = 0; i < 9 * 7; ++i) {
    p[4 * i] = std::uint8_t(128 + i);  // alpha
    // The modulo keeps each colour below its pixel's alpha, as premultiplied pixels require; a
    // larger colour could be clamped by a filter and look like a change.
    for (int k = 1; k < 4; ++k) p[4 * i + std::size_t(k)] = std::uint8_t((i * 13 * std::size_t(k)) % (128 + i));
  }
  CGPtr<CGImage> input(CGBitmapContextCreateImage(source.get()));
  for (const char* name : {"CIHighlightShadowAdjust", "CIGammaAdjust", "CIColorMatrix", "CIColorControls"}) {
    auto filter = ODBrushFilter::filterWithName(name);
    ASSERT_TRUE(filter) << name;
    CGPtr<CGImage> output(filter->createOutputImage(input.get()));
    ASSERT_TRUE(output);
    int worst = 0;
    for (std::size_t i = 0; i < 9 * 7 * 4; ++i) worst = std::max(worst, std::abs(int(CGImageGetBytePtr(output.get())[i]) - int(p[i])));
    // Allows one level for rounding on the way through the filter; the alpha bytes are part of the
    // comparison.
    EXPECT_LE(worst, 1) << name;
  }
  // A name without an implementation gives a null filter, which callers have to check for.
  EXPECT_FALSE(ODBrushFilter::filterWithName("CIBloom"));
}

}  // namespace
}  // namespace od
