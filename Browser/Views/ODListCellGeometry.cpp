/*
 * Works out where everything in a list row goes, as functions that keep no state and depend only
 * on the row's frame and the measured sizes passed in. The background rectangle gives the image
 * box, and the title is placed to the right of that box. The stars are placed from the title, and
 * the information columns from the stars. The title's position needs the information height, so a
 * caller that takes this height from the first column has to balance the lines first.
 */
#include "Browser/Views/ODListCellGeometry.h"

#include <algorithm>
#include <cmath>

namespace od::ODListCellGeometry {

QRectF backgroundRect(const QRectF& f) {
  return {std::ceil(f.x()), std::ceil(f.y()), std::trunc(f.width()), std::trunc(f.height())};
}

QRectF imageRect(const QRectF& f) {
  const QRectF b = backgroundRect(f);
  // The side comes from the height alone: a row 129 high gives a box of 113 ending at x = 121,
  // even when the row is only 60 wide.
  return QRectF(b.x(), b.y(), b.height(), b.height()).adjusted(8, 8, -8, -8);
}

QRectF titleRect(const QRectF& f, QSizeF title, double infoHeight, double starsHeight) {
  const QRectF b = backgroundRect(f);
  const QRectF i = imageRect(f);
  const double x = std::ceil(i.x() + i.width() + 20);
  // With an image box 113 high and parts of 16, 30 and 16, 51 points are left over, so the title
  // starts at 8 + ceil(25.5) = 34.
  const double y = std::ceil(i.y() + (i.height() - title.height() - infoHeight - starsHeight) / 2);
  const double w = std::max(0.0, std::min(title.width(), b.x() + b.width() - x - 4));
  const double h = std::max(0.0, std::min(title.height(), b.height()));
  return {x, y, w, h};
}

QRectF starsRect(const QRectF& f, const QRectF& title, std::int64_t n, double starsHeight) {
  // Twelve points per star and two between neighbours: three stars take 36 + 4 = 40. The absolute
  // value keeps the width at 2 for a rating of 0.
  const double stars = 12.0 * double(n) + 2.0 * std::abs(double(n - 1));
  const double w = std::min(stars, f.width());
  const double h = n <= 0 ? 4.0 : std::min(starsHeight, f.height());
  return {std::ceil(title.x()), std::ceil(title.y() + title.height()), std::trunc(w), std::trunc(h)};
}

std::vector<double> columnLefts(const QRectF& stars, const std::vector<double>& widths) {
  std::vector<double> lefts;
  double x = std::ceil(stars.x());
  for (const double w : widths) {
    lefts.push_back(x);
    // A text 263.2 wide needs 264 + 8 = 272, which is more than the pitch, so the next column
    // moves on by 272.
    x += std::max(kColumnPitch, std::ceil(w) + kColumnGap);
  }
  return lefts;
}

QRectF infoRect(const QRectF& f, const QRectF& stars, double x, QSizeF info) {
  const QRectF b = backgroundRect(f);
  // Whole points at least as wide as the text: a width cut down to its whole points
  // would cut the text's last letters.
  const double w = std::min(std::ceil(info.width()), b.x() + b.width() - x - 8);
  // This also catches the negative widths of columns that start past the row's end.
  if (w <= 8) return {};
  const double h = std::min(info.height(), b.height() - stars.height());
  return {x, std::ceil(stars.y() + stars.height()), w, h};
}

QRectF fittedImageRectFromRect(const QRectF& rect, QSizeF px) {
  QRectF r = rect;
  if (px.width() > 0 && px.height() > 0) {
    const double ratio = px.width() / px.height();
    // A 200 × 100 picture in a 112 square has ratio 2; 112 is less than 224, so the width limits
    // it and the height becomes 56.
    if (rect.width() < rect.height() * ratio) {
      r.setHeight(std::trunc(rect.width() / ratio));
      r.moveTop(rect.y() + std::ceil((rect.height() - std::round(rect.width() / ratio)) / 2));
    } else {
      r.setWidth(std::trunc(rect.height() * ratio));
      r.moveLeft(rect.x() + std::ceil((rect.width() - std::round(rect.height() * ratio)) / 2));
    }
  }
  return {std::ceil(r.x()), std::ceil(r.y()), std::trunc(r.width()), r.height()};
}

QSizeF cellSizeForImageSize(QSizeF image, double titleHeight, double infoHeight, double starsHeight) {
  return {std::trunc(image.width() + 8), std::trunc(image.height() + infoHeight + titleHeight + starsHeight + 8)};
}

std::size_t columnCount(const QRectF& f) {
  const QRectF b = backgroundRect(f);
  const QRectF i = imageRect(f);
  const double free = (b.x() + b.width()) - (i.x() + i.width());
  const double columns = std::round(free / kColumnPitch);
  return columns >= 1 ? std::size_t(columns) : 1;
}

double columnHeightLimit(const QRectF& f, double titleHeight, double starsHeight) {
  return backgroundRect(f).height() - titleHeight - starsHeight - 8;
}

ListColumns balanceLines(const QRectF& f, int lineCount, double titleHeight, double starsHeight,
                         const std::function<double(const std::vector<int>&)>& heightOfLines) {
  ListColumns columns;
  if (lineCount <= 0) return columns;
  const std::size_t count = columnCount(f);
  const double limit = columnHeightLimit(f, titleHeight, starsHeight);
  int perColumn = int((std::size_t(lineCount) + count - 1) / count);
  // Lines are dealt one after another, so no line lands in two columns even when a later
  // column holds fewer lines than the first.
  int next = 0;
  for (std::size_t k = 0; k < count; ++k) {
    std::vector<int> column;
    for (int i = 0; i < perColumn && next < lineCount; ++i) {
      column.push_back(next);
      if (heightOfLines(column) > limit) {
        column.pop_back();
        perColumn = i;
        break;
      }
      ++next;
    }
    if (column.empty()) break;
    columns.push_back(std::move(column));
  }
  return columns;
}

}  // namespace od::ODListCellGeometry
