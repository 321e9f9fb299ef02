/*
 * The tests paint brush strokes on small synthetic layers and compare raw bytes, through the
 * merge, through direct drawing and through the compositor. The helpers make a layer whose every
 * pixel follows from its coordinates, an opaque dab and a ready blue overlay, so expected values
 * can be worked out by hand. A typical test sets opacity, colour or filter, stamps dabs, which
 * fill the mask and widen the dirty rectangle, and then merges or draws. Overlays hold their layer
 * weakly, so a test keeps the layer alive for as long as it paints. Where two drawing routes are
 * compared, a further check shows that the stroke painted at all, since two routes that did
 * nothing would also agree.
 */
#include "Backend/Shared/Editing/BrushOverlays.h"

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

/// An xRGB layer whose red is 2 x, green 5 y (Quartz coordinates) and blue 40.
std::shared_ptr<ODBitmapLayer> gradientLayer(std::size_t w, std::size_t h) {
  // Values are cut to 8 bits, so red repeats from x = 128 and green wraps after y = 51. Tests that
  // work out colours by hand stay below both limits.
  ContextPtr c(ODQCreateXRGBBitmapContext(w, h));
  auto* data = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(c.get());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      // Bitmap memory starts with the top row while Quartz counts y from the bottom, so y = 0 goes
      // to row h - 1.
      std::uint8_t* p = data + (h - 1 - y) * rb + 4 * x;
      p[0] = 255, p[1] = std::uint8_t(2 * x), p[2] = std::uint8_t(5 * y), p[3] = 40;
    }
  auto layer = std::make_shared<ODBitmapLayer>();
  // The layer has to hold its own reference, because c gives up its one when the function returns.
  layer->setImageContext(c.get());
  return layer;
}

std::array<int, 3> rgb(CGContextRef c, std::size_t x, std::size_t y) {
  const auto* data = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  const std::uint8_t* p =
      data + (CGBitmapContextGetHeight(c) - 1 - y) * CGBitmapContextGetBytesPerRow(c) + 4 * x;
  // Widening to int lets callers subtract without wrapping and makes a failed comparison print
  // numbers instead of characters.
  return {p[1], p[2], p[3]};
}

// Copies whole rows, including any padding at their ends, so comparing two results compares the
// padding too.
std::vector<std::uint8_t> bytesOf(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  return std::vector<std::uint8_t>(p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c));
}

/// A full-strength dab: opaque black.
CGPtr<CGImage> solidDab(std::size_t side) {
  ContextPtr c(ODQCreateARGBBitmapContext(side, side));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  for (std::size_t i = 0; i < side * side; ++i) p[4 * i] = 255, p[4 * i + 1] = p[4 * i + 2] = p[4 * i + 3] = 0;
  return CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
}

std::shared_ptr<ODBrushOverlay> blueBrush(const std::shared_ptr<ODBitmapLayer>& layer, double opacity) {
  auto overlay = ODBrushOverlay::initWithLayer(layer);
  // A new overlay has opacity 0 and would paint nothing until this is set. The blend mode stays 0,
  // the normal one.
  overlay->setOpacity(opacity);
  CGPtr<CGColor> blue(CGColorCreateGenericRGB(0, 0, 1, 1));
  overlay->setColor(blue.get());
  // With a side of 20 a dab reaches 10 pixels each way, so a whole-number centre puts its edges on
  // pixel borders and no pixel is partly covered.
  overlay->setBrushMask(solidDab(20).get());
  return overlay;
}

TEST(BrushOverlay, StampsWidenTheDirtyRectangle) {
  auto layer = gradientLayer(100, 40);
  auto overlay = blueBrush(layer, 1);
  const auto before = bytesOf(layer->imageContext());
  // Without a dab the dirty rectangle is empty, which leaves the merge no area to paint.
  overlay->mergeIntoLayer();
  EXPECT_EQ(bytesOf(layer->imageContext()), before) << "a new overlay changes nothing";
  EXPECT_EQ(overlay->dirtyRect(), CGRectZero);

  overlay->stampBrushAtPoint(CGPointMake(10, 10));
  EXPECT_EQ(overlay->dirtyRect(), CGRectMake(0, 0, 20, 20));
  overlay->stampBrushAtPoint(CGPointMake(50, 10));
  // The rectangle is the union of the dabs: 0 to 20 and 40 to 60 give 0 to 60, taking in the gap
  // nobody painted.
  EXPECT_EQ(overlay->dirtyRect(), CGRectMake(0, 0, 60, 20));
  overlay->stampBrushAtPoint(CGPointMake(95, 35));
  EXPECT_EQ(overlay->dirtyRect(), CGRectMake(0, 0, 105, 45)) << "a dab past the edge reaches beyond the layer";
  overlay->mergeIntoLayer();  // clipped to the layer's bounds
  CGContextRef image = layer->imageContext();
  EXPECT_EQ(rgb(image, 99, 39), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(rgb(image, 5, 5), (std::array<int, 3>{0, 0, 255}));
  // x = 30 lies inside the dirty rectangle but under no dab, so the mask is still white there and
  // the merge must leave the pixel as it was.
  EXPECT_EQ(rgb(image, 30, 5), rgb(gradientLayer(100, 40)->imageContext(), 30, 5)) << "between the dabs";
}

TEST(BrushOverlay, TheNextOverlayOfASizeGetsAWhiteMask) {
  // A stroke's mask is kept for the next stroke of its size: white again under the dabs,
  // including those past the layer's edge, and never shared by two live overlays. A mask
  // is made white by bands as dabs reach them: what a dab anywhere meets is white.
  auto layer = gradientLayer(300, 200);
  // Whitening comes before reading, since bands that no dab has reached may hold anything. Asking
  // for the full rectangle makes every byte comparable.
  const auto asADabMeetsIt = [](ODBrushOverlay& o) {
    o.whitenMaskUnder(CGRectMake(0, 0, 300, 200));
    return bytesOf(o.maskContext());
  };
  std::vector<std::uint8_t> white;
  CGContextRef first = nullptr;
  {
    // The inner block ends this overlay before the next is made; its destructor is what hands the
    // mask on.
    auto overlay = blueBrush(layer, 1);
    first = overlay->maskContext();
    // The three dabs cover a whole-pixel position, a fractional one that spreads over partly
    // covered edge pixels, and one that runs past the layer, to 305 of 300 columns and 208 of 200
    // rows.
    for (CGPoint p : {CGPointMake(10, 10), CGPointMake(150.5, 99.25), CGPointMake(295, 198)})
      overlay->stampBrushAtPoint(p);
    white.assign(bytesOf(first).size(), 0xFF);
    ASSERT_NE(asADabMeetsIt(*overlay), white) << "the dabs are in the mask";
  }
  auto next = blueBrush(layer, 1);
  // Only the address is compared here; the overlay that first used the mask is already gone.
  EXPECT_EQ(next->maskContext(), first) << "the mask is kept";
  EXPECT_EQ(asADabMeetsIt(*next), white);
  // Here next is still alive and holds the kept mask, so this overlay needs one of its own.
  auto beside = blueBrush(layer, 1);
  EXPECT_NE(beside->maskContext(), next->maskContext());
  EXPECT_EQ(asADabMeetsIt(*beside), white);
  // The layer is a temporary that dies with this statement. That does no harm, as only the mask,
  // which the overlay owns, is read afterwards.
  auto other = blueBrush(gradientLayer(300, 201), 1);
  EXPECT_EQ(CGBitmapContextGetHeight(other->maskContext()), 201u) << "a mask of another size is made";
}

TEST(BrushOverlay, OpacityPatternAndAlpha) {
  {
    auto layer = gradientLayer(60, 30);
    auto overlay = blueBrush(layer, 0.5);
    overlay->stampBrushAtPoint(CGPointMake(20, 15));
    overlay->mergeIntoLayer();
    const auto got = rgb(layer->imageContext(), 20, 15);
    // The pixel at (20, 15) starts as 40, 75, 40, so half blue gives 20, 37.5 and 147.5. The
    // tolerance of 1 covers the rounding to whole bytes.
    const std::array<double, 3> halfway{(40 + 0) / 2.0, (75 + 0) / 2.0, (40 + 255) / 2.0};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[std::size_t(k)], halfway[std::size_t(k)], 1.0) << k;
  }
  {
    // The pattern wins over the colour.
    auto layer = gradientLayer(60, 30);
    auto overlay = blueBrush(layer, 1);
    CGPatternCallbacks callbacks{0, [](void*, CGContextRef c) {
                                   CGContextSetRGBFillColor(c, 0, 1, 0, 1);
                                   CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
                                 }, nullptr};
    // The argument true makes this a coloured pattern, which brings its own green; blue in the
    // result would mean the overlay's colour had been used.
    CGPtr<CGPattern> green(CGPatternCreate(nullptr, CGRectMake(0, 0, 8, 8), CGAffineTransformIdentity, 8, 8,
                                           kCGPatternTilingConstantSpacing, true, &callbacks));
    ASSERT_TRUE(green);
    overlay->setPattern(green.get());
    overlay->stampBrushAtPoint(CGPointMake(20, 15));
    overlay->mergeIntoLayer();
    EXPECT_EQ(rgb(layer->imageContext(), 20, 15), (std::array<int, 3>{0, 255, 0}));
  }
  {
    // On a transparent layer painting makes the painted pixels opaque.
    auto layer = gradientLayer(60, 30);
    ContextPtr alpha(ODQCreateGrayBitmapContext(60, 30, 8));
    // The layer's alpha is stored inverted: 255 is fully transparent and 0 opaque.
    std::memset(CGBitmapContextGetData(alpha.get()), 0xFF, CGBitmapContextGetBytesPerRow(alpha.get()) * 30);
    layer->setImageAlphaContext(alpha.get());
    auto overlay = blueBrush(layer, 1);
    overlay->stampBrushAtPoint(CGPointMake(20, 15));
    overlay->mergeIntoLayer();
    const auto* a = static_cast<const std::uint8_t*>(CGBitmapContextGetData(alpha.get()));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(alpha.get());
    // Row 29 - 15 = 14 from the top is y = 15. The dab spans x from 10 to 30, so column 20 is
    // painted and column 50 is not.
    EXPECT_EQ(a[(29 - 15) * rb + 20], 0) << "painted: opaque";
    EXPECT_EQ(a[(29 - 15) * rb + 50], 255) << "untouched: still transparent";
    // The colour is pure blue because a fully transparent pixel contributes nothing of its old
    // colour to the mix.
    EXPECT_EQ(rgb(layer->imageContext(), 20, 15), (std::array<int, 3>{0, 0, 255}));
  }
}

// A soft dab at 0.7 in difference mode lays the same pixels whether the overlay paints a
// copy of the pixels under it (an unclipped context) or the context itself under the
// mask (a clipped one).
TEST(BrushOverlay, PaintingACopyOfThePartMatchesPaintingUnderTheMask) {
  ContextPtr soft(ODQCreateARGBBitmapContext(21, 21));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(soft.get()));
  // The dab is opaque, and its softness comes from grey values that run through 0 to 250, so many
  // degrees of coverage are compared at once.
  for (std::size_t i = 0; i < 21 * 21; ++i) p[4 * i] = 255, p[4 * i + 1] = p[4 * i + 2] = p[4 * i + 3] = std::uint8_t(i % 251);
  CGPtr<CGImage> dab(CGBitmapContextCreateImage(soft.get()));
  std::vector<std::vector<std::uint8_t>> results;
  for (const bool clipped : {false, true}) {
    auto layer = gradientLayer(60, 30);
    auto overlay = blueBrush(layer, 0.7);
    overlay->setBrushMask(dab.get());
    // Difference depends on the pixels underneath, so a route that read the wrong backdrop would
    // show in the bytes.
    overlay->setBlendMode(kCGBlendModeDifference);
    // An odd side of 21 centred on a half puts the dab on whole pixels, 10 to 31 across and 5 to
    // 26 up.
    overlay->stampBrushAtPoint(CGPointMake(20.5, 15.5));
    ContextPtr target(ODQCreateXRGBBitmapContext(60, 30));
    CGContextDrawImage(target.get(), CGRectMake(0, 0, 60, 30), CGPtr<CGImage>(CGBitmapContextCreateImage(layer->imageContext())).get());
    // The clip removes only column 59, far from the dab's end at 31. It changes the route taken
    // without cutting off any painted pixel.
    if (clipped) CGContextClipToRect(target.get(), CGRectMake(0, 0, 59, 30));
    overlay->drawIntoContext(target.get(), CGPointMake(0, 0), CGRectMake(0, 0, 60, 30), false);
    results.push_back(bytesOf(target.get()));
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (std::size_t i = 0; i < results[0].size(); ++i) ASSERT_NEAR(int(results[0][i]), int(results[1][i]), 1) << i;
  EXPECT_NE(results[0], bytesOf(gradientLayer(60, 30)->imageContext()));
}

TEST(BrushOverlay, ComposingAStrokedLayerByRowsMatchesTheDrawingThroughMasks) {
  // A clip that leaves the composed part whole sends the second target through the
  // drawing with image masks; the first takes the rows.
  ContextPtr soft(ODQCreateARGBBitmapContext(21, 21));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(soft.get()));
  for (std::size_t i = 0; i < 21 * 21; ++i) p[4 * i] = 255, p[4 * i + 1] = p[4 * i + 2] = p[4 * i + 3] = std::uint8_t(i % 251);
  CGPtr<CGImage> dab(CGBitmapContextCreateImage(soft.get()));
  for (const bool targetAlpha : {false, true})
    for (const double opacity : {1.0, 0.6}) {
      SCOPED_TRACE(testing::Message() << "alpha " << targetAlpha << " opacity " << opacity);
      auto layer = gradientLayer(60, 30);
      ContextPtr alpha(ODQCreateGrayBitmapContext(60, 30, 8));
      auto* a = static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha.get()));
      // As 7 shares no factor with 256, each run of 256 bytes takes every alpha value once, from
      // opaque to fully transparent.
      for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(alpha.get()); ++i) a[i] = std::uint8_t(i * 7 % 256);
      layer->setImageAlphaContext(alpha.get());
      auto overlay = blueBrush(layer, opacity);
      overlay->setBrushMask(dab.get());
      overlay->stampBrushAtPoint(CGPointMake(20.5, 15.5));
      // This dab spans 42 to 63 across and -6 to 15 up, so it crosses the layer's right and bottom
      // edges.
      overlay->stampBrushAtPoint(CGPointMake(52.5, 4.5));
      layer->setOverlay(overlay);
      std::vector<std::vector<std::uint8_t>> results;
      for (const bool clipped : {false, true}) {
        ContextPtr target(targetAlpha ? ODQCreateARGBBitmapContext(80, 40) : ODQCreateXRGBBitmapContext(80, 40));
        auto* t = static_cast<std::uint8_t*>(CGBitmapContextGetData(target.get()));
        // Both targets start with the same bytes, so any difference at the end comes from the
        // composing.
        for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(target.get()); ++i) t[i] = std::uint8_t(i * 13 % 256);
        if (clipped) CGContextClipToRect(target.get(), CGRectMake(0, 0, 79, 40));
        compositeLayersIntoContext(nullptr, target.get(), nullptr, {layer}, true, 0, CGRectMake(5, 3, 50, 20), nullptr);
        results.push_back(bytesOf(target.get()));
      }
      // Equality is exact, with no tolerance for rounding, and also covers the bytes outside the
      // composed part.
      EXPECT_EQ(results[0], results[1]);
      // Detaching the overlay discards the stroke without merging it, so the same layer now gives
      // the picture without paint.
      layer->setOverlay(nullptr);
      ContextPtr plain(targetAlpha ? ODQCreateARGBBitmapContext(80, 40) : ODQCreateXRGBBitmapContext(80, 40));
      auto* t = static_cast<std::uint8_t*>(CGBitmapContextGetData(plain.get()));
      for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(plain.get()); ++i) t[i] = std::uint8_t(i * 13 % 256);
      compositeLayersIntoContext(nullptr, plain.get(), nullptr, {layer}, true, 0, CGRectMake(5, 3, 50, 20), nullptr);
      EXPECT_NE(results[0], bytesOf(plain.get())) << "the stroke shows";
    }
}

/// Inverts colours and notes the size it was given.
struct InvertFilter : ODNamedFilter {
  std::vector<CGSize> inputs;
  std::string name() const override { return "invert"; }
  CGImageRef createOutputImage(CGImageRef input) override {
    const std::size_t w = CGImageGetWidth(input), h = CGImageGetHeight(input);
    inputs.push_back(CGSize{double(w), double(h)});
    ContextPtr c(ODQCreateARGBBitmapContext(w, h));
    // Drawing into a fresh ARGB context brings any input layout into a known byte order before the
    // bytes are changed.
    CGContextDrawImage(c.get(), CGRectMake(0, 0, double(w), double(h)), input);
    // The loop starts at byte 1 to leave alpha alone. Subtracting from 255 inverts premultiplied
    // colours correctly only where they are opaque, as in the layer used here.
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(c.get());
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (int k = 1; k < 4; ++k) p[y * rb + 4 * x + std::size_t(k)] = std::uint8_t(255 - p[y * rb + 4 * x + std::size_t(k)]);
    return CGBitmapContextCreateImage(c.get());
  }
};

TEST(FilterBrushOverlay, PaintsTheFilteredSnapshotUnderTheStroke) {
  auto layer = gradientLayer(100, 40);
  auto overlay = ODFilterBrushOverlay::initWithLayer(layer);
  ASSERT_TRUE(overlay);
  overlay->setOpacity(1);
  overlay->setBrushMask(solidDab(20).get());
  overlay->stampBrushAtPoint(CGPointMake(10, 10));
  const auto before = bytesOf(layer->imageContext());
  // The same stroke is merged again further down, so a merge must leave the mask and the dirty
  // rectangle in place.
  overlay->mergeIntoLayer();
  EXPECT_EQ(bytesOf(layer->imageContext()), before) << "no filter paints nothing";

  auto filter = std::make_shared<InvertFilter>();
  overlay->setFilter(filter);
  overlay->setFilterInset(40);
  // Painting over the layer changes it; the filter keeps working on the snapshot.
  overlay->mergeIntoLayer();
  // A count of one shows that the merge asks the filter once for the whole dirty rectangle, not
  // once per pixel or row.
  ASSERT_EQ(filter->inputs.size(), 1u);
  // The dab's 0 to 20 grown by 40 is -40 to 60 both ways; within the 100 by 40 layer that leaves
  // 60 by 40.
  EXPECT_EQ(filter->inputs[0], (CGSize{60, 40})) << "the grown area is clipped to the snapshot";
  // The merge has changed the layer, so expected colours come from a fresh gradient. At (5, 12),
  // for instance, 10, 60, 40 must become 245, 195, 215.
  auto original = gradientLayer(100, 40);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{5, 12}, std::pair{19, 19}}) {
    const auto o = rgb(original->imageContext(), std::size_t(x), std::size_t(y));
    EXPECT_EQ(rgb(layer->imageContext(), std::size_t(x), std::size_t(y)),
              (std::array<int, 3>{255 - o[0], 255 - o[1], 255 - o[2]}))
        << x << "," << y;
  }
  // (20, 20) is the first pixel beyond the dab's corner. It was part of the filter's grown input,
  // yet must not be painted.
  EXPECT_EQ(rgb(layer->imageContext(), 20, 20), rgb(original->imageContext(), 20, 20));
}

}  // namespace
}  // namespace od
