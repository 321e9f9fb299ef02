/*
 * Checks the cell layout as plain arithmetic: measured sizes and rectangles go in, and the results
 * are compared with literal numbers, so no painter, font or application object is needed. Most
 * tests start from the shared constant frame and feed one result into the next, as the title's
 * rectangle places the stars and the stars' rectangle places the info. The indicator row is tested
 * in the same two steps it is laid out in, first thinning the flags to a width and then placing
 * the icons. Hit testing comes last because it depends on all of those rectangles.
 */
#include "Browser/Views/ODBrowserCellGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace od {
namespace {

namespace G = ODBrowserCellGeometry;

// A frame whose image rectangle is 200 x 200 at (4, 4).
const QRectF kFrame(0, 0, 208, 212);

TEST(BrowserCellGeometry, BadgeSlotsByCount) {
  // The largest signed 64-bit value, passed unsigned, must give no badge like other numbers from
  // 100000 up. Below that the slot is the count of decimal digits, so 99 gives 2 and 100 gives 3.
  const std::uint64_t notFound = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const struct {
    std::uint64_t n;
    int slot;
  } cases[] = {{0, 0}, {1, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {9999, 4}, {99999, 5}, {100000, 0}, {notFound, 0}};
  for (const auto& c : cases) EXPECT_EQ(G::indexBadgeSlot(c.n), c.slot) << c.n;
}

TEST(BrowserCellGeometry, TextSizesFollowTheIndex) {
  // Index 2 is the neutral one and returns the system sizes; index 0 takes 5 points off each, 13
  // to 8 and 11 to 6.
  const auto normal = G::textSizes(2, 13, 11);
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->title, 13u);
  EXPECT_EQ(normal->info, 11u);
  const auto smallest = G::textSizes(0, 13, 11);
  ASSERT_TRUE(smallest);
  EXPECT_EQ(smallest->title, 8u);
  EXPECT_EQ(smallest->info, 6u);
  // Fractions of the system sizes are dropped; indexes outside 0 to 4 change nothing.
  EXPECT_EQ(G::textSizes(4, 13.5, 11.9)->info, 15u);
  EXPECT_FALSE(G::textSizes(7, 13, 11));
  EXPECT_FALSE(G::textSizes(-1, 13, 11));
}

// A small preview keeps its natural size, centred, unless small previews are scaled up;
// a wide one scaled up sits lower by half the free height.
TEST(BrowserCellGeometry, FittedImage) {
  EXPECT_EQ(G::imageRect(kFrame), QRectF(4, 4, 200, 200));
  // Unscaled, the free space is halved on both axes: 4 + (200 - 100) / 2 = 54 and 4 + (200 - 50) /
  // 2 = 79. Scaled by 2, the width is filled and y becomes 4 + (200 - 100) / 2 = 54.
  EXPECT_EQ(G::fittedImageRect(kFrame, {100, 50}, false), QRectF(54, 79, 100, 50));
  EXPECT_EQ(G::fittedImageRect(kFrame, {100, 50}, true), QRectF(4, 54, 200, 100));
  EXPECT_EQ(G::fittedImageRect(kFrame, {50, 100}, true), QRectF(54, 4, 100, 200));
  // Larger than the image rectangle, or no picture at all (square): fitted either way.
  EXPECT_EQ(G::fittedImageRect(kFrame, {400, 100}, false), QRectF(4, 79, 200, 50));
  EXPECT_EQ(G::fittedImageRect(kFrame, {}, false), QRectF(4, 4, 200, 200));
  // A fractional frame: background origin rounded up, square side from the truncated sizes.
  EXPECT_EQ(G::backgroundRect(QRectF(0.5, 1.2, 100.7, 90.9)), QRectF(1, 2, 86, 86));
}

TEST(BrowserCellGeometry, TitleStarsAndInfoStackUnderTheImage) {
  // The box is 8 wider than the text and centred: 60 + 8 = 68, and (208 - 68) / 2 = 70. It starts
  // at 212, the bottom edge of this frame, so the title, stars and info all lie below the frame
  // here; the layout does not clip them.
  const QRectF title = G::titleRect(kFrame, {60, 15});
  EXPECT_EQ(title, QRectF(70, 212, 68, 15));
  const struct {
    std::int64_t rating;
    QRectF stars;
  } cases[] = {{0, QRectF(103, 227, 2, 4)}, {1, QRectF(98, 227, 12, 16)}, {3, QRectF(84, 227, 40, 16)}};
  // A row of n stars is 14n - 2 wide, as the last star has no gap after it: three give 40, centred
  // at (208 - 40) / 2 = 84. Rating 0 still yields a small 2 x 4 rectangle, which keeps a place for
  // the info to stack under.
  for (const auto& c : cases) EXPECT_EQ(G::starsRect(kFrame, title, c.rating, 16), c.stars) << c.rating;
  const QRectF stars = G::starsRect(kFrame, title, 3, 16);
  EXPECT_EQ(G::infoRect(kFrame, stars, {300, 26}), QRectF(0, 243, 208, 26));
  EXPECT_EQ(G::infoRect(kFrame, stars, {40.3, 13}).width(), 41);  // the text's fraction kept
  // Many stars never exceed the frame.
  EXPECT_EQ(G::starsRect(kFrame, title, 100, 16).width(), 208);
}

TEST(BrowserCellGeometry, CellSizesBothWays) {
  EXPECT_EQ(G::starsHeight(true, true), 16);
  EXPECT_EQ(G::starsHeight(false, false), 4);
  EXPECT_EQ(G::starsHeight(false, true), 0);
  for (bool minimal : {false, true}) {
    const QSizeF cell = G::cellSizeForImageSize({128, 96}, 16, 28, 4, minimal);
    // The heights add up to 96 + 16 + 28 + 4 = 144. Minimal bounds add 1 to each side, normal
    // bounds add 8 across and 12 down. The inverse must use the same margins, or a resized cell
    // would not give back its image size.
    EXPECT_EQ(cell, minimal ? QSizeF(129, 145) : QSizeF(136, 156));
    EXPECT_EQ(G::imageSizeForCellSize(cell, 16, 28, 4, minimal), QSizeF(128, 96));
  }
}

TEST(BrowserCellGeometry, AliasMarkAndBadges) {
  // The alias mark fills a background smaller than its image, at the bottom left, nudged.
  const QRectF alias = G::aliasMarkRect(QRectF(0, 0, 100, 100));
  EXPECT_EQ(alias, QRectF(2, -2, 100, 100));
  EXPECT_EQ(G::aliasMarkRect(QRectF(0, 0, 1000, 1000)).size(), QSizeF(512, 512));
  const QRectF r(10, 10, 100, 80);
  const QRectF index = G::indexRect(r, {20, 16});
  EXPECT_EQ(index, QRectF(90, 74, 20, 16));
  EXPECT_TRUE(G::indexRect(r, {}).isNull());
  // The verifier badge ends where the index badge begins, 90 - 12 = 78; with a null index
  // rectangle it ends at the image's right edge, 110 - 12 = 98.
  EXPECT_EQ(G::checkRect(r, {12, 12}, index), QRectF(78, 78, 12, 12));
  EXPECT_EQ(G::checkRect(r, {12, 12}, QRectF()), QRectF(98, 78, 12, 12));
}

ODBrowserCellIndicatorSizes iconSizes() {
  ODBrowserCellIndicatorSizes s;
  s.gps = s.flash = s.unappliedChanges = s.rotation = s.exif = s.iptc = s.lock = QSizeF(16, 16);
  // The points mark is narrower than the icons, so the widths below show whether its 12 or an
  // icon's 16 was counted.
  s.points = QSizeF(12, 16);
  return s;
}

TEST(BrowserCellGeometry, FittingTheIndicatorRow) {
  const auto s = iconSizes();
  struct Case {
    const char* what;
    double width;
    ODBrowserCellIndicators in, out;
  };
  ODBrowserCellIndicators exifOnly;
  exifOnly.exif = true;
  ODBrowserCellIndicators iptcExif;
  iptcExif.iptc = iptcExif.exif = true;
  ODBrowserCellIndicators lockGpsFlash;
  lockGpsFlash.locked = lockGpsFlash.gps = lockGpsFlash.flash = true;
  // Three icons need 48 of the 44 available. Without the lock, two icons and the mark take 16 + 16
  // + 12 = 44, so an exact fit counts as fitting.
  ODBrowserCellIndicators lockGpsFlashFitted = lockGpsFlash;
  lockGpsFlashFitted.locked = false;
  lockGpsFlashFitted.points = true;
  ODBrowserCellIndicators rightOnly;
  rightOnly.locked = rightOnly.gps = true;
  ODBrowserCellIndicators rightOnlyFitted;
  rightOnlyFitted.locked = rightOnlyFitted.points = true;
  ODBrowserCellIndicators left;
  left.flash = left.rotation = left.iptc = true;
  // At width 30, dropping IPTC leaves 32 + 12 = 44, still too wide; dropping rotation as well
  // leaves 16 + 12 = 28.
  ODBrowserCellIndicators leftFitted;
  leftFitted.flash = leftFitted.points = true;
  const Case cases[] = {
      {"EXIF alone is never fitted", 4, exifOnly, exifOnly},
      {"narrower than IPTC and the points: all hidden, mark cleared", 10, iptcExif, ODBrowserCellIndicators{}},
      {"lock, GPS and one left icon: the lock goes first", 44, lockGpsFlash, lockGpsFlashFitted},
      {"right-hand icons only: GPS before the lock", 30, rightOnly, rightOnlyFitted},
      {"left-hand icons: IPTC, then rotation", 30, left, leftFitted},
      {"everything fits", 200, lockGpsFlash, lockGpsFlash},
  };
  for (const auto& c : cases) {
    // Fitting changes the flags in place, so each case works on a copy.
    ODBrowserCellIndicators f = c.in;
    QRectF points;
    G::fitIndicators(QRectF(0, 0, c.width, 50), s, f, points);
    EXPECT_EQ(f.gps, c.out.gps) << c.what;
    EXPECT_EQ(f.locked, c.out.locked) << c.what;
    EXPECT_EQ(f.flash, c.out.flash) << c.what;
    EXPECT_EQ(f.rotation, c.out.rotation) << c.what;
    EXPECT_EQ(f.iptc, c.out.iptc) << c.what;
    EXPECT_EQ(f.exif, c.out.exif) << c.what;
    EXPECT_EQ(f.points, c.out.points) << c.what;
  }
  // The points mark follows the remaining left-hand icons.
  ODBrowserCellIndicators f = left;
  QRectF points;
  G::fitIndicators(QRectF(0.5, 3.2, 30, 50), s, f, points);
  // The mark starts after the flash icon, 0.5 + 16 rounded up to 17, and its top 3.2 is rounded up
  // to 4.
  EXPECT_EQ(points, QRectF(17, 4, 12, 16));
}

TEST(BrowserCellGeometry, IndicatorPlaces) {
  const auto s = iconSizes();
  const QRectF r(10, 20, 200, 100);
  ODBrowserCellIndicators f;
  f.gps = f.locked = f.flash = f.rotation = f.exif = f.iptc = true;
  const auto rects = G::indicatorRects(r, s, f, {});
  EXPECT_EQ(rects.gps, QRectF(194, 20, 16, 16));
  EXPECT_EQ(rects.lock, QRectF(178, 20, 16, 16));
  EXPECT_EQ(rects.flash, QRectF(10, 20, 16, 16));
  EXPECT_EQ(rects.rotation, QRectF(26, 20, 16, 16));
  EXPECT_EQ(rects.exif, QRectF(42, 20, 16, 16));
  EXPECT_EQ(rects.iptc, QRectF(58, 20, 16, 16));
  // The right-hand icons are placed inwards from the edge at 210, so without GPS the lock moves
  // from 178 to 194.
  f.gps = false;
  EXPECT_EQ(G::indicatorRects(r, s, f, {}).lock, QRectF(194, 20, 16, 16));
}

TEST(BrowserCellGeometry, HitTesting) {
  ODBrowserCellLayoutInput in;
  in.imagePixels = QSizeF(200, 200);
  in.titleSize = QSizeF(60, 15);
  in.infoSize = QSizeF(100, 14);
  in.rating = 3;
  in.starsHeight = 16;
  ODBrowserCellIndicators f;
  f.gps = f.locked = f.iptc = true;
  const auto s = iconSizes();
  // Image at (4, 4, 200, 200): GPS at its top right, the lock left of it, IPTC top left.
  const struct {
    QPointF p;
    ODBrowserCellPart part;
  } cases[] = {
      {{200, 10}, ODBrowserCellPart::gps},  {{180, 10}, ODBrowserCellPart::image},
      {{8, 10}, ODBrowserCellPart::iptc},   {{100, 100}, ODBrowserCellPart::image},
      {{100, 215}, ODBrowserCellPart::title}, {{100, 230}, ODBrowserCellPart::none},
      {{100, 245}, ODBrowserCellPart::info},  {{100, 300}, ODBrowserCellPart::none},
      {{204, 100}, ODBrowserCellPart::none},
  };
  // The lock covers x 188 down to 172, yet (180, 10) answers image, as the lock is no part of its
  // own here. The stars, at y 227 to 243, answer none, and x = 204 is the image's far edge,
  // already outside.
  for (const auto& c : cases)
    EXPECT_EQ(G::hitTest(c.p, kFrame, in, s, f), c.part) << c.p.x() << "," << c.p.y();
  // Without indicators the icons' places are plain image.
  EXPECT_EQ(G::hitTest({200, 10}, kFrame, in, s, ODBrowserCellIndicators{}), ODBrowserCellPart::image);
}

}  // namespace
}  // namespace od
