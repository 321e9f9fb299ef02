/*
 * Drives the navigator and preview geometry with plain rectangles, then checks real bitmaps pixel
 * by pixel. The test picture carries its own column and row in its colour bytes, so a wrong offset
 * or a flipped row shows up as a wrong number. The switch test starts the core first to get the
 * shared defaults, and follows one stored flag across two switch objects. The reduction test
 * compares with means that a Python script computes over the same random samples, handed over in
 * raw files.
 */
#include "Effects/Dialogs/States/ODEffectPreviewState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {
namespace {

// Owns the context it is given and releases it at the end of the scope, so two Ctx must not hold
// the same one. The accessor expects 4 bytes a pixel, with row 0 at the top and the unused byte
// first.
struct Ctx {
  CGContextRef c;
  explicit Ctx(CGContextRef context) : c(context) {}
  ~Ctx() { CGContextRelease(c); }
  const std::uint8_t* at(std::size_t x, std::size_t row) const {
    return static_cast<const std::uint8_t*>(CGBitmapContextGetData(c)) + row * CGBitmapContextGetBytesPerRow(c) + 4 * x;
  }
};

// A picture whose pixel at column x, row y (from the top) reads x, y, x ^ y.
CGContextRef patterned(std::size_t w, std::size_t h) {
  CGContextRef c = ODQCreateXRGBBitmapContext(w, h);
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = base + y * CGBitmapContextGetBytesPerRow(c) + 4 * x;
      p[0] = 255;
      // Wraps at 256, so in a picture 300 wide column 256 reads 0 again; the squares compared by
      // column stay below that.
      p[1] = std::uint8_t(x);
      p[2] = std::uint8_t(y);
      p[3] = std::uint8_t(x ^ y);
    }
  return c;
}

TEST(ODImageNavigatorMapping, OnePixelAtEitherBackingAndTheFrameStopsShortOfTheEdge) {
  // A 200 × 100 image drawn in 100 × 50 points.
  for (double scale : {1.0, 2.0}) {
    ODImageNavigatorMapping m{{{10, 20}, {100, 50}}, scale, 200, 100};
    // 25.2 points are 50.4 image pixels at both scales, since the scale cancels out, and 20 rows
    // up from the last one is row 79.
    const CGPoint p = m.imagePointFromViewPoint({10 + 25.2, 20 + 10.1});
    EXPECT_EQ(p.x, 50) << scale;
    EXPECT_EQ(p.y, 99 - 20) << scale;
    const CGRect v = m.visibleViewRect({{0, 0}, {200, 100}});
    EXPECT_DOUBLE_EQ(v.size.width, 100 * scale);
  }
  ODImageNavigatorMapping m{{{0, 0}, {200, 100}}, 1, 200, 100};
  // 190 + 30 passes 200, so x falls back to 169, while y rises from -4 to 0.
  EXPECT_EQ(m.clampVisibleRect({{190, -4}, {30, 30}}).origin.x, 200 - 30 - 1);
  EXPECT_EQ(m.clampVisibleRect({{190, -4}, {30, 30}}).origin.y, 0);
  // As high as the image: at 0, never -1.
  EXPECT_EQ(m.clampVisibleRect({{20, 0}, {100, 100}}).origin.y, 0);
  // -3 + 200 stays below 200, so only the lower limit acts.
  EXPECT_EQ(m.clampVisibleRect({{-3, 0}, {200, 100}}).origin.x, 0);
  EXPECT_TRUE(ODImageNavigatorMapping::drawsCross({{0, 0}, {5.9, 40}}));
  EXPECT_FALSE(ODImageNavigatorMapping::drawsCross({{0, 0}, {6, 6}}));
}

TEST(ODImageNavigatorPreviewState, ClickCentresTheFrameAndDragsMoveItWithoutAJump) {
  ODImageNavigatorPreviewState n;
  n.mapping = {{{0, 0}, {200, 100}}, 1, 200, 100};
  n.setVisibleImageRect({{0, 0}, {20, 20}});
  std::vector<CGRect> told;
  n.didChangeVisibleImageRect = [&](CGRect r) { told.push_back(r); };
  // Row 50 comes from 99 - 49, and half of the 20 x 20 frame is taken off to reach (90, 40).
  ASSERT_TRUE(n.mouseDown({100, 49}));  // image point (100, 50)
  EXPECT_EQ(n.visibleImageRect().origin.x, 90);
  EXPECT_EQ(n.visibleImageRect().origin.y, 40);
  n.mouseDragged({105, 49});
  EXPECT_EQ(n.visibleImageRect().origin.x, 95);
  n.mouseDragged({400, 49});  // past the edge: held one short of it
  EXPECT_EQ(n.visibleImageRect().origin.x, 179);
  EXPECT_EQ(n.visibleImageRect().origin.x + 20, 199);
  // Still far outside, but one step back, so the frame goes from 179 to 178 and the callback runs
  // a fourth time.
  n.mouseDragged({399, 49});
  n.mouseUp();
  EXPECT_EQ(told.size(), 4u);
  EXPECT_FALSE(n.mouseDown({250, 10}));
}

TEST(ODEffectPreviewGeometry, SquareCasesZoomAndBackingChanges) {
  ODEffectPreviewGeometry g;
  // At scale 2 the limit is 122 x 2 = 244, so the height of 60 decides, and the 20 columns left
  // over put 10 on either side.
  g.setUp(80, 60, 2);  // smaller than 244 both ways
  EXPECT_EQ(g.imageSourceRect().size.width, 60);
  EXPECT_EQ(g.imageSourceRect().origin.x, 10);
  EXPECT_EQ(g.imageSourceRect().origin.y, 0);

  g.setUp(1000, 100, 1);  // wide and 100 high
  // The zooms ask for 122, 244 and 488 pixels in turn, yet the height of 100 caps all three.
  for (double z : {1.0, 0.5, 0.25}) {
    g.setZoom(z);
    EXPECT_EQ(g.imageSourceRect().size.height, 100) << z;
    EXPECT_EQ(g.imageSourceRect().origin.y, 0) << z;
  }
  EXPECT_FALSE(g.setZoom(0.25));  // the same zoom twice: nothing
  // A refused zoom must leave the old one in place, hence the check after the loop.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) EXPECT_FALSE(g.setZoom(bad));
  EXPECT_EQ(g.zoom(), 0.25);

  g.setUp(1000, 800, 1);
  g.setImageSourceRect({{950, 700}, {50, 50}});
  // The centre is (975, 725), so the square would run from (853, 603) to (1097, 847), past both
  // far edges.
  g.setZoom(0.5);  // 244 about the centre, clamped at the far edges
  EXPECT_EQ(g.imageSourceRect().origin.x, 1000 - 244);
  EXPECT_EQ(g.imageSourceRect().origin.y, 800 - 244);
  // Twice 244 is 488, and 756 + 488 passes 1000, so the square moves back to x 512.
  EXPECT_TRUE(g.backingScaleChanged(2, 1));
  EXPECT_EQ(g.imageSourceRect().size.width, 488);
  EXPECT_EQ(g.imageSourceRect().origin.x + 488, 1000);
  EXPECT_EQ(g.imagePreviewRect().size.width, 488);
  EXPECT_FALSE(g.backingScaleChanged(1, std::nullopt));  // no old factor: ignored
  EXPECT_FALSE(g.backingScaleChanged(1, 0.0));
  EXPECT_EQ(g.imageSourceRect().size.width, 488);
}

TEST(ODEffectPreview, BeforeIsTheSquareAndAfterSeesItsMarginAtTheCorner) {
  Ctx image(patterned(300, 200));
  ODEffectPreviewGeometry g;
  g.setUp(300, 200, 1);
  // Different offsets in x and y, so swapped axes would show.
  g.setImageSourceRect({{40, 30}, {122, 122}});
  Ctx before(newBeforePreview(image.c, g));
  ASSERT_TRUE(before.c);
  ASSERT_EQ(CGBitmapContextGetWidth(before.c), 122u);
  for (std::size_t y : {0u, 61u, 121u})
    for (std::size_t x : {0u, 17u, 121u}) {
      EXPECT_EQ(before.at(x, y)[1], 40 + x) << x << "," << y;
      EXPECT_EQ(before.at(x, y)[2], 30 + y) << x << "," << y;
    }

  // A margin of 5 at the top-left corner: the copy is clipped at the image edge; each
  // pixel takes its left neighbour's red, which inside the square is real.
  g.setImageSourceRect({{0, 0}, {122, 122}});
  std::size_t copyWidth = 0;
  Ctx after(newAfterPreview(image.c, g, 5, [&](CGContextRef c) {
    copyWidth = CGBitmapContextGetWidth(c);
    auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    // Columns run from the right so that each pixel copies its neighbour's untouched value; from
    // the left, column 0 would smear over the whole row.
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
      for (std::size_t x = CGBitmapContextGetWidth(c) - 1; x > 0; --x)
        base[y * CGBitmapContextGetBytesPerRow(c) + 4 * x + 1] = base[y * CGBitmapContextGetBytesPerRow(c) + 4 * (x - 1) + 1];
  }));
  ASSERT_TRUE(after.c);
  EXPECT_EQ(copyWidth, 127u);  // 5 of margin on the right only
  // Column 0 has no left neighbour in the image, so its red stays 0, while column 121 takes 120.
  EXPECT_EQ(after.at(0, 0)[1], 0);
  EXPECT_EQ(after.at(121, 0)[1], 120);
  // The copy has 5 rows of margin below the square; a centre cut without that offset would read
  // 126 here.
  EXPECT_EQ(after.at(121, 121)[2], 121);  // rows in place
}

TEST(ODEffectPreview, AfterSquareEqualsTheEffectOnTheWholeImage) {
  Ctx image(patterned(256, 256));
  Ctx whole(patterned(256, 256));
  ODEffectsBridge::applyLevelsForContext(whole.c, 30, 0.7, 220, 10, 240, nullptr);
  ODEffectPreviewGeometry g;
  g.setUp(256, 256, 1);
  // Margin 0 is enough for an effect that works on each pixel alone, so the square must equal the
  // same part of a run over the whole picture.
  Ctx after(newAfterPreview(image.c, g, 0, [](CGContextRef c) {
    ODEffectsBridge::applyLevelsForContext(c, 30, 0.7, 220, 10, 240, nullptr);
  }));
  ASSERT_TRUE(after.c);
  const std::size_t x0 = std::size_t(g.imageSourceRect().origin.x), y0 = std::size_t(g.imageSourceRect().origin.y);
  // Counted rather than expected one by one, so a failure gives one message, not up to 44,652.
  int wrong = 0;
  for (std::size_t y = 0; y < 122; ++y)
    for (std::size_t x = 0; x < 122; ++x)
      for (int k = 1; k < 4; ++k) wrong += after.at(x, y)[k] != whole.at(x0 + x, y0 + y)[k];
  EXPECT_EQ(wrong, 0);
  // An empty square builds nothing and never calls the effect.
  ODEffectPreviewGeometry none;
  bool called = false;
  // Without setUp both rectangles are zero, so the function returns before any copy is made.
  EXPECT_EQ(newAfterPreview(image.c, none, 0, [&](CGContextRef) { called = true; }), nullptr);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// Switching full screen on where the dialog cannot preview full screen: the flag is
// stored and announced, the dialog's own notice says it is not full screen.
TEST(ODEffectPreviewSwitches, FullScreenSwitchWithoutFullScreenPostsTheFlagOnly) {
  ASSERT_TRUE(test::startCoreAsInstalled());
  ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_TRUE(bridge);
  // Gives the stored flag a known start, so that reading it as on later proves the switch wrote
  // it.
  bridge->setValueForKey(PropertyValue(false), "isFullScreenPreview");
  int flags = 0, effectNotices = 0, reloads = 0;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      ODEffectPreviewSwitches::kFlagDidChange, ODNotificationCenter::Observer([&](const std::string&, auto) { ++flags; }));
  ODEffectPreviewSwitches s;
  s.canFullScreenPreview = [] { return false; };
  // Adds 1 only for a notice that says full screen. One that says otherwise adds 0, so a count of
  // 0 does not mean the hook was never called.
  s.postFullScreenPreviewNotificationIfNeed = [&](bool full) { effectNotices += full; };
  s.reloadAfterPreview = [&] { ++reloads; };
  s.setIsFullScreenPreview(true);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(effectNotices, 0);
  EXPECT_FALSE(s.isFullScreenPreview());
  ODEffectPreviewSwitches stored;  // one that can: it reads the stored flag
  EXPECT_TRUE(stored.isFullScreenPreview());
  s.parametersDidChange();
  EXPECT_EQ(effectNotices, 0);
  EXPECT_EQ(reloads, 1);

  // Where it can: every parameter change is announced.
  s.canFullScreenPreview = [] { return true; };
  s.parametersDidChange();
  EXPECT_EQ(effectNotices, 1);
  s.setIsFullScreenPreview(true);  // already on: nothing
  EXPECT_EQ(flags, 1);
  s.setIsFullScreenPreview(false);
  EXPECT_EQ(flags, 2);
  // The observer holds references to this test's counters, so it has to go before they do.
  ODNotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// The navigator's reduced copy: each pixel the mean of the block it covers, against
// numpy's block means of the same random picture at 8 and 16 bits (488 x 324 into the
// box of 122: blocks of 4 x 4); other sizes fit the box and are never enlarged.
TEST(ODNavigatorImage, BlockMeansMatchNumpyAndTheBoxIsFitted) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys
import numpy as np
d = sys.argv[1]
rng = np.random.default_rng(3)
for bits in (8, 16):
    top = 256 if bits == 8 else 65536
    px = rng.integers(0, top, size=(324, 488, 3)).astype(np.uint16 if bits == 16 else np.uint8)
    open(d + '/in%d.raw' % bits, 'wb').write(px.astype('<u2' if bits == 16 else np.uint8).tobytes())
    means = px.astype(np.float64).reshape(81, 4, 122, 4, 3).mean(axis=(1, 3))
    if bits == 16:
        means = means / 257
    open(d + '/out%d.raw' % bits, 'wb').write(np.floor(means + 0.5).astype(np.uint8).tobytes())
)", folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  for (int bits : {8, 16}) {
    const std::vector<std::uint8_t> in = test::readFileBytes(folder.file("in" + std::to_string(bits) + ".raw"));
    const std::vector<std::uint8_t> expected = test::readFileBytes(folder.file("out" + std::to_string(bits) + ".raw"));
    // 488 / 4 and 324 / 4 give 122 x 81 whole blocks of equal size.
    ASSERT_EQ(expected.size(), 122u * 81 * 3);
    const std::size_t sample = std::size_t(bits / 8);
    CGContextRef source = ODQCreateBitmapContextForColorModel(488, 324, bits == 8 ? 32 : 64, kODQModelRGB, false);
    for (std::size_t y = 0; y < 324; ++y) {
      auto* row =
          static_cast<std::uint8_t*>(CGBitmapContextGetData(source)) + y * CGBitmapContextGetBytesPerRow(source);
      for (std::size_t x = 0; x < 488; ++x) {
        const std::uint8_t* from = &in[(y * 488 + x) * 3 * sample];
        if (bits == 8) {
          row[4 * x] = 255;
          std::memcpy(row + 4 * x + 1, from, 3);
        } else {
          // Six bytes fill the three 16-bit samples; the last two bytes of each pixel are not
          // written, and the reduction does not read them.
          std::memcpy(row + 8 * x, from, 6);
        }
      }
    }
    CGImageRef image = newNavigatorImage(source, 122);
    ASSERT_TRUE(image);
    ASSERT_EQ(CGImageGetWidth(image), 122u);
    ASSERT_EQ(CGImageGetHeight(image), 81u);
    // Drawn at its own size into a context of known layout, so that the bytes can be compared
    // directly.
    CGContextRef drawn = ODQCreateXRGBBitmapContext(122, 81);
    CGContextDrawImage(drawn, CGRectMake(0, 0, 122, 81), image);
    int worst = 0;
    for (std::size_t y = 0; y < 81; ++y)
      for (std::size_t x = 0; x < 122; ++x)
        for (std::size_t c = 0; c < 3; ++c) {
          const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(drawn)) +
                           y * CGBitmapContextGetBytesPerRow(drawn) + 4 * x;
          worst = std::max(worst, std::abs(int(px[1 + c]) - int(expected[(y * 122 + x) * 3 + c])));
        }
    // Exact equality can be asked for: the script's floor(mean + 0.5) rounds halves up, just as
    // adding n / 2 does for the even divisors 16 and 16 x 257.
    EXPECT_EQ(worst, 0) << bits << " bits";
    CGContextRelease(drawn);
    CGImageRelease(image);
    CGContextRelease(source);
  }

  struct Case {
    std::size_t w, h;
    double box;
    std::size_t expectedW, expectedH;
  };
  // 10 x 244 / 1000 = 2.44 gives 2, and 300 x 122 / 900 = 40.67 gives 41; 50 x 30 already fits and
  // is kept.
  for (const Case& c : {Case{1000, 10, 244, 244, 2}, Case{50, 30, 244, 50, 30}, Case{300, 900, 122, 41, 122}}) {
    CGContextRef source = ODQCreateXRGBBitmapContext(c.w, c.h);
    CGImageRef image = newNavigatorImage(source, c.box);
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image), c.expectedW) << c.w << " x " << c.h;
    EXPECT_EQ(CGImageGetHeight(image), c.expectedH) << c.w << " x " << c.h;
    CGImageRelease(image);
    CGContextRelease(source);
  }
  EXPECT_EQ(newNavigatorImage(nullptr, 122), nullptr);
}

}  // namespace
}  // namespace od
