// The layout rules of one row of the browser's list, apart from any painting: the row's
// background, the square image box at its left, the title, stars and information columns
// beside it, and how the seventeen information lines are spread over columns that fit
// the row. The rectangles are in a flipped system (y grows downwards), as in the views.
#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <vector>

namespace od::ODListCellGeometry {

/// The distance between two information columns, and the room between a column's text
/// and the next column when that text is wider than the distance allows.
inline constexpr double kColumnPitch = 264;
inline constexpr double kColumnGap = 8;

/// The whole row: origin rounded up, size truncated.
QRectF backgroundRect(const QRectF& frame);
/// The square of the row's height at its left, inset by 8.
QRectF imageRect(const QRectF& frame);
/// The title beside the image; title, stars and the first column's lines are centred
/// together on the image's height.
QRectF titleRect(const QRectF& frame, QSizeF titleSize, double infoHeight, double starsHeight);
QRectF starsRect(const QRectF& frame, const QRectF& title, std::int64_t rating, double starsHeight);
/// Where each information column starts, from the widths of the columns' texts: the
/// first under the stars, each next one kColumnPitch further, or further still when the
/// column before needs that room (a long date is shown whole, not cut at the pitch).
std::vector<double> columnLefts(const QRectF& stars, const std::vector<double>& textWidths);
/// The information column starting at left under the stars, as wide as its text and
/// ending at the latest 8 points before the row's end; the zero rectangle when it would
/// be 8 points wide or less (beyond the row's right edge).
QRectF infoRect(const QRectF& frame, const QRectF& stars, double left, QSizeF columnInfoSize);
/// The picture of that pixel size fitted into the rectangle, kept in proportion; without
/// a picture the rectangle only rounded.
QRectF fittedImageRectFromRect(const QRectF& rect, QSizeF imagePixels);
QSizeF cellSizeForImageSize(QSizeF image, double titleHeight, double infoHeight, double starsHeight);

/// How many columns the width beside the image holds (at least one).
std::size_t columnCount(const QRectF& frame);
/// The height the lines of a column may take.
double columnHeightLimit(const QRectF& frame, double titleHeight, double starsHeight);

/// The lines (0 to lineCount − 1) in columns for the row: the lines are dealt in order,
/// at most ceil(lineCount ÷ columns) per column; a line that makes a column higher than
/// the limit goes back, and from then on no column takes more lines than that one held.
/// Balancing stops at the first column that holds nothing; lines left over are not shown.
/// heightOfLines measures a candidate column.
using ListColumns = std::vector<std::vector<int>>;
ListColumns balanceLines(const QRectF& frame, int lineCount, double titleHeight, double starsHeight,
                         const std::function<double(const std::vector<int>&)>& heightOfLines);

}  // namespace od::ODListCellGeometry
