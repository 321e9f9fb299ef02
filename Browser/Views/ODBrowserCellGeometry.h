// The layout rules of a browser cell, apart from any painting: where the background, the
// fitted preview, the title, the rating stars, the info lines, the alias mark, the index
// badge and the indicator icons sit inside an item's frame, how the indicator row is
// thinned out when it does not fit, which part a point hits, and the sizes a cell needs.
//
// Host views are flipped (y grows downwards); every rectangle here is in that system.
// "Rounded up" is ceil, "truncated" rounds toward zero. Points on a rectangle's far edges
// are outside it, as the views' own hit tests count them.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace od {

/// Which indicators a cell may show.
enum ODBrowserCellIndicatorMask : std::int64_t {
  kODIndicatorGPS = 1,
  kODIndicatorFlash = 2,
  kODIndicatorUnappliedChanges = 4,
  kODIndicatorIPTC = 8,
  kODIndicatorRotation = 16,
  kODIndicatorLocked = 32,
  kODIndicatorEXIF = 64,
  kODIndicatorAll = 127,
};

/// The part of a cell a point hits, or a tooltip names (the last two name tooltips only).
enum class ODBrowserCellPart : int {
  none = 0,
  image = 1,
  title = 2,
  info = 3,
  flash = 4,
  gps = 5,
  rotation = 6,
  iptc = 7,
  exif = 8,
  unappliedChanges = 9,
  locked = 10,
  verifier = 11,  // the verifier's mark: its tooltip is the file's own text
};

/// Which indicator icons are shown; `points` is the mark that stands for hidden ones.
struct ODBrowserCellIndicators {
  bool gps = false, flash = false, unappliedChanges = false, iptc = false, rotation = false, locked = false,
       exif = false, points = false;
  bool any() const { return gps || flash || unappliedChanges || iptc || rotation || locked || exif; }
};

/// The indicator images' sizes; an image that is not available (its preference off) has
/// the empty size, so it takes no width and draws nothing.
struct ODBrowserCellIndicatorSizes {
  QSizeF gps, flash, unappliedChanges, rotation, exif, iptc, lock, points;
};

/// The rectangles of the shown indicator icons inside a fitted image rectangle (empty for
/// icons not shown).
struct ODBrowserCellIndicatorRects {
  QRectF gps, flash, unappliedChanges, rotation, exif, iptc, lock, points;
};

/// What the layout needs of a cell beyond its frame.
struct ODBrowserCellLayoutInput {
  QSizeF imagePixels;  ///< the browser image's size; empty without one
  QSizeF titleSize;    ///< measured title; empty without a title
  QSizeF infoSize;     ///< measured info block; empty without info
  std::int64_t rating = 0;
  double starsHeight = 0;
  bool scaleUpSmallPreviews = true;
};

/// Every rectangle of one cell frame.
struct ODBrowserCellLayout {
  QRectF background, image, fittedImage, title, stars, info;
};

namespace ODBrowserCellGeometry {

inline constexpr double kAliasMarkSide = 512;
inline constexpr double kStarSide = 12;
inline constexpr double kStarStep = 14;

/// NSPointInRect in a flipped view: the far edges are outside.
bool pointInRect(QPointF p, const QRectF& r);

QRectF backgroundRect(const QRectF& frame);
QRectF imageRect(const QRectF& frame);
QRectF fittedImageRect(const QRectF& frame, QSizeF imagePixels, bool scaleUpSmallPreviews);
/// The same placement inside a given image rectangle.
QRectF fittedImageRectInImageRect(const QRectF& imageRect, QSizeF imagePixels, bool scaleUpSmallPreviews);
QRectF titleRect(const QRectF& frame, QSizeF titleSize);
QRectF starsRect(const QRectF& frame, const QRectF& titleRect, std::int64_t rating, double starsHeight);
QRectF infoRect(const QRectF& frame, const QRectF& starsRect, QSizeF infoSize);
QRectF aliasMarkRect(const QRectF& background);
ODBrowserCellLayout layout(const QRectF& frame, const ODBrowserCellLayoutInput& in);

/// 16 with the rating shown; else 0 with minimal bounds, 4 without.
double starsHeight(bool showRating, bool minimalBounds);
/// The cell for an image of this size, from the title, info and stars heights.
QSizeF cellSizeForImageSize(QSizeF image, double titleHeight, double infoHeight, double starsHeight,
                            bool minimalBounds);
QSizeF imageSizeForCellSize(QSizeF cell, double titleHeight, double infoHeight, double starsHeight,
                            bool minimalBounds);

/// Title and info font sizes for the browser text-size index 0 to 4; nothing for others.
struct TextSizes {
  std::uint64_t title, info;
};
std::optional<TextSizes> textSizes(std::int64_t index, double systemFontSize, double smallSystemFontSize);

/// The index-badge slot 1 to 5 for a badge number, 0 for no badge (0, NSNotFound, and
/// 100000 or more).
int indexBadgeSlot(std::uint64_t n);
/// The badge's size at the rectangle's bottom-right corner; empty without a badge.
QRectF indexRect(const QRectF& fittedImage, QSizeF badgeSize);
/// The verifier badge: bottom on the image's bottom, right edge at the image's right edge
/// or, with an index badge, at that badge's left edge.
QRectF checkRect(const QRectF& fittedImage, QSizeF errorBadgeSize, const QRectF& indexRect);

/// Thins the row out to the image's width: may hide icons and sets the points mark.
void fitIndicators(const QRectF& fittedImage, const ODBrowserCellIndicatorSizes& sizes,
                   ODBrowserCellIndicators& shown, QRectF& pointsRect);
/// The shown icons' rectangles (points included when shown, from fitIndicators).
ODBrowserCellIndicatorRects indicatorRects(const QRectF& fittedImage, const ODBrowserCellIndicatorSizes& sizes,
                                           const ODBrowserCellIndicators& shown, const QRectF& pointsRect);

/// Which part of the cell a point hits; `shown` holds the indicator flags as drawn
/// (all off when the cell shows no indicators) before the row is fitted.
ODBrowserCellPart hitTest(QPointF p, const QRectF& frame, const ODBrowserCellLayoutInput& in,
                          const ODBrowserCellIndicatorSizes& sizes, ODBrowserCellIndicators shown);

}  // namespace ODBrowserCellGeometry
}  // namespace od
