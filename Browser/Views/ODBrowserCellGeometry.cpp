/*
 * Computes where the parts of a browser cell lie in its frame, how large a cell and its image are
 * for one another, and which part a point hits. The functions keep no state and work only from the
 * measures passed in. layout builds the rectangles from the top down: a square background, the
 * image inside it, then title, stars and info, each placed from the bottom of the one before. The
 * indicator icons lie on the fitted image; fitIndicators first drops those without room, then
 * indicatorRects places the rest. hitTest runs the same steps, so its answer follows the same
 * geometry.
 */
#include "Browser/Views/ODBrowserCellGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace od::ODBrowserCellGeometry {
namespace {

// The largest signed 64-bit value, which is what NSNotFound holds on 64-bit platforms;
// indexBadgeSlot treats it as no number.
constexpr std::uint64_t kNotFound = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// A hidden icon takes no room. Widths are truncated as in iconAt, so the sums in fitIndicators
// agree with the places given out later.
double width(bool shown, QSizeF size) { return shown ? std::trunc(size.width()) : 0.0; }

// An icon keeps its image size (truncated) with its top on the image's top.
QRectF iconAt(double x, const QRectF& r, QSizeF size) {
  return {std::ceil(x), std::ceil(r.y()), std::trunc(size.width()), std::trunc(size.height())};
}

double centredX(const QRectF& frame, double w) { return std::ceil(frame.x() + (frame.width() - w) / 2); }

}  // namespace

// The right and bottom edges are outside, unlike with QRectF::contains, so a point on the border
// of two touching rectangles hits just one, and an empty rectangle is never hit.
bool pointInRect(QPointF p, const QRectF& r) {
  return p.x() >= r.left() && p.x() < r.x() + r.width() && p.y() >= r.top() && p.y() < r.y() + r.height();
}

QRectF backgroundRect(const QRectF& frame) {
  // The 4 points taken from the height are the gap above the title. A frame of 100 by 120 gives a
  // side of 100, one of 100 by 80 gives 76; a tiny frame gives 0 rather than a negative side.
  const double side = std::max(0.0, std::min(std::trunc(frame.width()), std::trunc(frame.height() - 4)));
  return {std::ceil(frame.x()), std::ceil(frame.y()), side, side};
}

QRectF imageRect(const QRectF& frame) { return backgroundRect(frame).adjusted(4, 4, -4, -4); }

QRectF fittedImageRect(const QRectF& frame, QSizeF px, bool scaleUpSmallPreviews) {
  return fittedImageRectInImageRect(imageRect(frame), px, scaleUpSmallPreviews);
}

QRectF fittedImageRectInImageRect(const QRectF& i, QSizeF px, bool scaleUpSmallPreviews) {
  const double w = px.width(), h = px.height();
  QRectF r;
  // A picture smaller than the area on both sides keeps its own size and is centred, unless
  // scaling up is asked for.
  if (w > 0 && h > 0 && w < i.width() && h < i.height() && !scaleUpSmallPreviews) {
    r = QRectF(i.x() + (i.width() - w) / 2, i.y() + (i.height() - h) / 2, w, h);
  } else {
    // A missing size counts as square, so it fills a square image area.
    const double ratio = (w > 0 && h > 0) ? w / h : 1.0;
    // The picture is wider than the area, so the width limits it. In a 92 by 92 area, 300 by 200
    // has ratio 1.5 and becomes 92 by 61, starting 16 below the area's top.
    if (ratio * i.height() > i.width()) {
      r = QRectF(i.x(), i.y() + std::ceil((i.height() - i.width() / ratio) / 2), i.width(),
                 std::trunc(i.width() / ratio));
    } else {
      r = QRectF(i.x() + std::ceil((i.width() - ratio * i.height()) / 2), i.y(), std::trunc(ratio * i.height()),
                 i.height());
    }
  }
  return {std::ceil(r.x()), std::ceil(r.y()), std::trunc(r.width()), r.height()};
}

QRectF titleRect(const QRectF& frame, QSizeF s) {
  const QRectF b = backgroundRect(frame);
  // Allows 4 points of padding on each side of the text and keeps 4 free at each edge of the
  // frame: in a frame 100 wide, a text of 120 gets 92.
  const double w = std::min(s.width() + 8, frame.width() - 8);
  const double h = std::min(s.height(), frame.height());
  return {centredX(frame, w), std::ceil(b.y() + b.height() + 4), std::trunc(w), std::trunc(h)};
}

QRectF starsRect(const QRectF& frame, const QRectF& title, std::int64_t n, double starsHeight) {
  // Stars are 12 wide with 2 between them, so three take 36 + 4 = 40.
  const double stars = 12.0 * static_cast<double>(n) + 2.0 * std::abs(static_cast<double>(n - 1));
  const double w = std::min(stars, frame.width());
  // Without a rating the strip is still 4 high, which keeps the info text apart from the title.
  const double h = n <= 0 ? 4.0 : std::min(starsHeight, frame.height());
  return {centredX(frame, w), std::ceil(title.y() + title.height()), std::trunc(w), std::trunc(h)};
}

QRectF infoRect(const QRectF& frame, const QRectF& stars, QSizeF s) {
  // Whole points at least as wide as the text ("0 items" would lose letters to an
  // ellipsis when its fraction of a point was cut off).
  const double w = std::min(std::ceil(s.width()), std::trunc(frame.width()));
  const double h = std::min(s.height(), frame.height());
  return {centredX(frame, w), std::ceil(stars.y() + stars.height()), std::trunc(w), std::trunc(h)};
}

QRectF aliasMarkRect(const QRectF& b) {
  const double e = std::min(b.width(), b.height());
  // The mark sits in the lower left corner, inset by 2% of the shorter side, and shrinks to that
  // side when the rectangle is smaller than the mark.
  const double side = (kAliasMarkSide < e) ? kAliasMarkSide : e;
  return {b.x() + 0.02 * e, b.y() + b.height() - side - 0.02 * e, side, side};
}

ODBrowserCellLayout layout(const QRectF& frame, const ODBrowserCellLayoutInput& in) {
  ODBrowserCellLayout l;
  l.background = backgroundRect(frame);
  l.image = imageRect(frame);
  l.fittedImage = fittedImageRect(frame, in.imagePixels, in.scaleUpSmallPreviews);
  l.title = titleRect(frame, in.titleSize);
  l.stars = starsRect(frame, l.title, in.rating, in.starsHeight);
  l.info = infoRect(frame, l.stars, in.infoSize);
  return l;
}

double starsHeight(bool showRating, bool minimalBounds) {
  if (showRating) return 16;
  return minimalBounds ? 0 : 4;
}

QSizeF cellSizeForImageSize(QSizeF image, double titleHeight, double infoHeight, double stars, bool minimalBounds) {
  const double texts = titleHeight + infoHeight + stars;
  if (minimalBounds) return {std::trunc(image.width() + 1), std::trunc(image.height() + texts + 1)};
  // The 8 is the image's margin of 4 on both sides; the 12 adds the gap of 4 above the title. A 92
  // by 92 image with 20 points of texts needs a cell of 100 by 124. These numbers must stay in
  // step with backgroundRect, imageRect and imageSizeForCellSize.
  return {std::trunc(image.width() + 8), std::trunc(image.height() + texts + 12)};
}

// Undoes cellSizeForImageSize, apart from the fractions truncated there. Nothing is clamped, so a
// cell too low for its texts gives a negative height.
QSizeF imageSizeForCellSize(QSizeF cell, double titleHeight, double infoHeight, double stars, bool minimalBounds) {
  const double texts = titleHeight + infoHeight + stars;
  if (minimalBounds) return {cell.width() - 1, cell.height() - texts - 1};
  return {cell.width() - 8, cell.height() - texts - 12};
}

std::optional<TextSizes> textSizes(std::int64_t index, double systemFontSize, double smallSystemFontSize) {
  static constexpr double kDelta[] = {-5, -2, 0, 2, 4};
  if (index < 0 || index > 4) return std::nullopt;
  const double d = kDelta[index];
  // The clamp comes before the cast because converting a negative double to an unsigned integer is
  // undefined. With system sizes 13 and 11, index 0 gives 8 and 6.
  auto whole = [](double v) { return static_cast<std::uint64_t>(std::max(0.0, std::trunc(v))); };
  return TextSizes{whole(systemFontSize + d), whole(smallSystemFontSize + d)};
}

// The slot is the number of digits, so 42 takes slot 2; 0 stands for no badge and is also the
// answer from 100000 up.
int indexBadgeSlot(std::uint64_t n) {
  if (n == 0 || n == kNotFound) return 0;
  if (n < 10) return 1;
  if (n < 100) return 2;
  if (n < 1000) return 3;
  if (n < 10000) return 4;
  if (n < 100000) return 5;
  return 0;
}

QRectF indexRect(const QRectF& r, QSizeF badge) {
  if (badge.isEmpty()) return {};
  return {r.x() + r.width() - badge.width(), r.y() + r.height() - badge.height(), badge.width(), badge.height()};
}

QRectF checkRect(const QRectF& r, QSizeF badge, const QRectF& index) {
  // The check mark stands directly left of the number badge, or in the lower right corner when
  // there is none.
  const double right = index.isEmpty() ? r.x() + r.width() : index.x();
  return {right - badge.width(), r.y() + r.height() - badge.height(), badge.width(), badge.height()};
}

void fitIndicators(const QRectF& r, const ODBrowserCellIndicatorSizes& s, ODBrowserCellIndicators& f,
                   QRectF& pointsRect) {
  auto left = [&] {
    return width(f.flash, s.flash) + width(f.unappliedChanges, s.unappliedChanges) + width(f.rotation, s.rotation) +
           width(f.iptc, s.iptc);
  };
  auto total = [&] { return width(f.locked, s.lock) + left() + width(f.gps, s.gps); };
  // When the icons fit, the flags and pointsRect stay as the caller passed them.
  if (total() <= r.width()) return;
  if (f.any()) f.points = true;
  const double p = std::trunc(s.points.width());
  // Each pass clears one flag or leaves the loop, so it ends. The width of the points marker is
  // reserved throughout.
  while (total() + p > r.width()) {
    const int u = int(f.gps) + int(f.locked);
    const int v = int(f.flash) + int(f.unappliedChanges) + int(f.rotation) + int(f.iptc) + int(f.exif);
    if (u == 0 && v == 0) {
      if (p > r.width()) f.points = false;
      break;
    }
    if (v == 0) {
      (f.gps ? f.gps : f.locked) = false;
    } else if (u == 2 && v == 1) {
      // With both right icons and a single left one remaining, the lock goes first, so the last
      // left icon outlasts it.
      f.locked = false;
    } else {
      for (bool* b : {&f.iptc, &f.exif, &f.rotation, &f.unappliedChanges, &f.flash}) {
        if (*b) {
          *b = false;
          break;
        }
      }
    }
  }
  // Worked out after the loop, since the marker follows the left icons that survived it.
  pointsRect = QRectF(std::ceil(r.x()) + left() + width(f.exif, s.exif), std::ceil(r.y()), std::trunc(s.points.width()),
                      std::trunc(s.points.height()));
}

ODBrowserCellIndicatorRects indicatorRects(const QRectF& r, const ODBrowserCellIndicatorSizes& s,
                                           const ODBrowserCellIndicators& f, const QRectF& pointsRect) {
  ODBrowserCellIndicatorRects out;
  const QRectF gpsPlace = iconAt(r.x() + r.width() - std::trunc(s.gps.width()), r, s.gps);
  if (f.gps) out.gps = gpsPlace;
  if (f.locked) out.lock = f.gps ? iconAt(gpsPlace.x() - std::trunc(s.lock.width()), r, s.lock) : gpsPlace;
  double x = r.x();
  // Only shown icons advance x, so hidden ones leave no gap; the order of the calls below is the
  // order from left to right.
  auto place = [&](bool shown, QSizeF size, QRectF& dst) {
    if (!shown) return;
    dst = iconAt(x, r, size);
    x += std::trunc(size.width());
  };
  place(f.flash, s.flash, out.flash);
  place(f.unappliedChanges, s.unappliedChanges, out.unappliedChanges);
  place(f.rotation, s.rotation, out.rotation);
  place(f.exif, s.exif, out.exif);
  place(f.iptc, s.iptc, out.iptc);
  if (f.points) out.points = pointsRect;
  return out;
}

ODBrowserCellPart hitTest(QPointF p, const QRectF& frame, const ODBrowserCellLayoutInput& in,
                          const ODBrowserCellIndicatorSizes& sizes, ODBrowserCellIndicators shown) {
  const ODBrowserCellLayout l = layout(frame, in);
  if (pointInRect(p, l.fittedImage)) {
    QRectF pointsRect;
    // shown is a copy, so icons dropped here for lack of room cannot be hit and the caller's flags
    // do not change.
    if (shown.any()) fitIndicators(l.fittedImage, sizes, shown, pointsRect);
    const ODBrowserCellIndicatorRects r = indicatorRects(l.fittedImage, sizes, shown, pointsRect);
    if (shown.gps && pointInRect(p, r.gps)) return ODBrowserCellPart::gps;
    if (shown.rotation && pointInRect(p, r.rotation)) return ODBrowserCellPart::rotation;
    if (shown.iptc && pointInRect(p, r.iptc)) return ODBrowserCellPart::iptc;
    if (shown.flash && pointInRect(p, r.flash)) return ODBrowserCellPart::flash;
    if (shown.exif && pointInRect(p, r.exif)) return ODBrowserCellPart::exif;
    // The lock, the unapplied changes icon and the points marker have no part of their own here
    // and count as the image.
    return ODBrowserCellPart::image;
  }
  if (pointInRect(p, l.title)) return ODBrowserCellPart::title;
  if (pointInRect(p, l.info)) return ODBrowserCellPart::info;
  return ODBrowserCellPart::none;
}

}  // namespace od::ODBrowserCellGeometry
