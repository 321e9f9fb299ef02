/*
 * Lays out and draws two grids of colour boxes and a small figure of two margins. The layout rules
 * are plain functions of counts and sizes, and each grid uses the same box size for painting as
 * for finding the entry under the pointer. Counts and colours come from a data source; a press
 * sends it the index found, and a move turns that index into a cursor. The first grid keeps its
 * counts until reloadData(), while the second asks for them each time.
 */
#include "Views/Kit/ODPaletteGridViews.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/Graphics/ODCursorExtensions.h"

namespace od {

// ---- Rules --------------------------------------------------------------------------------

ODSwapGridGeometry swapGridGeometry(int elements, int rows, double width, double height) {
  ODSwapGridGeometry g;
  if (elements <= 0 || rows <= 0) return g;
  g.rows = rows;
  g.columns = elements / rows;
  // Fewer elements than rows divide to no column at all; returning here also avoids a division by
  // zero below.
  if (g.columns <= 0) return g;
  // The side is the smaller of the whole-pixel column width and the height less 2. For 16 elements
  // in one row at 200 by 20 that is min(floor(12.5), 18) = 12. A height under 2 would make it
  // negative, hence the clamp that follows.
  const double side = std::min(std::floor(width / g.columns), height - 2);
  g.side = side > 0 ? static_cast<int>(side) : 0;
  return g;
}

std::optional<int> swapGridIndexAt(const ODSwapGridGeometry& geometry, int elements, double x, double y) {
  if (geometry.empty() || x < 0 || y < 0) return std::nullopt;
  // The values stay doubles until the range checks have passed, so a far-off coordinate can't
  // overflow an int.
  const double column = std::floor(x / geometry.side), row = std::floor(y / geometry.side);
  if (column >= geometry.columns || row >= geometry.rows) return std::nullopt;
  // Entries run row by row: with 16 columns of side 12, the point 30, 5 is column 2 of row 0,
  // index 2.
  const double index = geometry.columns * row + column;
  if (index >= elements) return std::nullopt;
  return static_cast<int>(index);
}

// The fraction is dropped, so 16 boxes in a width of 200 get a side of 12 and leave 8 points free
// at the right. A width smaller than the number of boxes gives 0, which callers take as no grid.
int editGridBoxSide(double width, int boxesPerRow) {
  if (boxesPerRow <= 0 || width <= 0) return 0;
  return static_cast<int>(width / boxesPerRow);
}

std::optional<int> editGridIndexAt(int boxesPerRow, int elements, double width, double x, double y) {
  const int side = editGridBoxSide(width, boxesPerRow);
  if (side <= 0 || x < 0 || y < 0) return std::nullopt;
  const double column = std::floor(x / side), row = std::floor(y / side);
  // Without this check a point in the free strip at the right would count as the first box of the
  // next row. There is no such limit on rows: the number of elements bounds them.
  if (column >= boxesPerRow) return std::nullopt;
  const double index = boxesPerRow * row + column;
  if (index >= elements) return std::nullopt;
  return static_cast<int>(index);
}

// Text with no leading number, the empty text included, reads as 0 and so counts as removed, while
// "12 pt" reads as 12 and does not.
bool marginTextIsRemoved(const std::string& text) {
  // The leading number of the text, as a string's double value reads it.
  return std::strtod(text.c_str(), nullptr) <= 0;
}

namespace {

QFont gridLabelFont(const QWidget& widget) {
  QFont font = widget.font();
  font.setPointSizeF(9);
  return font;
}

void setPaletteCursor(QWidget& widget, std::optional<int> index) {
  if (index) {
    // An index for which no cursor is found falls through to the arrow, just as no index does.
    if (const ODCursorRef cursor = paletteCursorWithIndex(*index)) {
      widget.setCursor(cursor->cursor);
      return;
    }
  }
  widget.setCursor(Qt::ArrowCursor);
}

}  // namespace

// ---- The swap-colour grid --------------------------------------------------------------------

ODSwapColorView::ODSwapColorView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

// Reloading drops the counts kept from the previous source.
void ODSwapColorView::setDataSource(ODSwapColorViewDataSource* source) {
  dataSource_ = source;
  reloadData();
}

// Asked on first need and then kept. 0 doubles as "not asked yet", so a source that answers 0 or
// less is asked again at each call; after any other answer a changed count is noticed only through
// reloadData().
int ODSwapColorView::numberOfElements() {
  if (numberOfElements_ == 0 && dataSource_) numberOfElements_ = std::max(0, dataSource_->numberOfElementsInView(*this));
  return numberOfElements_;
}

int ODSwapColorView::numberOfRows() {
  if (numberOfRows_ == 0 && dataSource_) numberOfRows_ = std::max(0, dataSource_->numberOfRowsInView(*this));
  return numberOfRows_;
}

void ODSwapColorView::reloadData() {
  numberOfElements_ = numberOfRows_ = 0;
  update();
}

// Computed afresh from the current size, so a resize needs no reload.
ODSwapGridGeometry ODSwapColorView::geometry() {
  return swapGridGeometry(numberOfElements(), numberOfRows(), width(), height());
}

void ODSwapColorView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Works without a source too: the counts are then 0 and the geometry has no columns.
  const ODSwapGridGeometry g = geometry();
  if (!dataSource_ || !dataSource_->isPaletteDisplay(*this) || g.empty()) {
    // No colour table to show, or none that lays out a column.
    painter.setFont(gridLabelFont(*this));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(rect()).adjusted(5, 5, -5, -5), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(getLocalizedString(kSwapGridEmptyText)));
    return;
  }
  const int elements = numberOfElements();
  const QColor shadow = palette().color(QPalette::Dark);
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.columns; ++c) {
      const int index = r * g.columns + c;
      if (index >= elements) break;
      const QRect square(c * g.side, r * g.side, g.side, g.side);
      painter.fillRect(square, dataSource_->viewObjectAtIndex(*this, index));
      painter.setPen(shadow);
      // The outline is one pixel larger than the square, so neighbours share a line: with a side
      // of 12 the first square is outlined at pixels 0 and 12, and the second starts at 12. The
      // half-pixel shifts put the pen on pixel centres.
      painter.drawRect(QRectF(square.x(), square.y(), g.side + 1, g.side + 1).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void ODSwapColorView::mousePressEvent(QMouseEvent* event) {
  if (!dataSource_ || !dataSource_->isPaletteDisplay(*this)) return;
  // Only a drawn entry is reported: a click past the table hands the dialogs nothing.
  if (const std::optional<int> index =
          swapGridIndexAt(geometry(), numberOfElements(), event->position().x(), event->position().y()))
    dataSource_->setSelectedIndexInView(*this, *index);
}

void ODSwapColorView::updateCursor(QPointF at) {
  // The cursor is left as it is, not reset, when any of these conditions fails.
  if (!dataSource_ || !dataSource_->isPaletteDisplay(*this) || !isCursorNeeded_) return;
  setPaletteCursor(*this, swapGridIndexAt(geometry(), numberOfElements(), at.x(), at.y()));
}

// Moves without a pressed button arrive only because the constructor turned mouse tracking on.
void ODSwapColorView::mouseMoveEvent(QMouseEvent* event) { updateCursor(event->position()); }
void ODSwapColorView::enterEvent(QEnterEvent* event) { updateCursor(event->position()); }
void ODSwapColorView::leaveEvent(QEvent*) { setCursor(Qt::ArrowCursor); }

// updateCursor() does nothing while this flag is false.
void ODSwapColorView::showEvent(QShowEvent* event) {
  isCursorNeeded_ = true;
  QWidget::showEvent(event);
}

// ---- The edit grid ---------------------------------------------------------------------------

ODEditColorTableView::ODEditColorTableView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // A click gives the grid the keyboard focus, which keyPressEvent() needs to receive keys.
  setFocusPolicy(Qt::ClickFocus);
}

void ODEditColorTableView::setDataSource(ODEditColorTableViewDataSource* source) {
  dataSource_ = source;
  update();
}

// Having no source gives no index, so callers that got one may use dataSource_ without a check of
// their own.
std::optional<int> ODEditColorTableView::indexAt(QPointF at) {
  if (!dataSource_) return std::nullopt;
  return editGridIndexAt(dataSource_->boxesInRowInView(*this), dataSource_->numberOfElementsInView(*this), width(),
                         at.x(), at.y());
}

void ODEditColorTableView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.eraseRect(event->rect());
  if (!dataSource_) return;
  const int boxes = dataSource_->boxesInRowInView(*this);
  const int elements = dataSource_->numberOfElementsInView(*this);
  // Laid out from the full width, whatever part is redrawn, as hit testing does.
  const int side = editGridBoxSide(width(), boxes);
  // A side of 0 also covers a box count of 0 or less, by which the loop would otherwise divide.
  if (side <= 0) return;
  for (int i = 0; i < elements; ++i) {
    // With 16 boxes in a row and a side of 12, entry 18 lies in column 2 of row 1, at 24, 12.
    const QRectF box((i % boxes) * side, (i / boxes) * side, side, side);
    const ODEditColorTableEntry entry = dataSource_->viewObjectAtIndex(*this, i);
    painter.setPen(Qt::black);
    // From the edge inward: pixel 0 is the black outline, pixel 1 a ring that is black for a
    // selected entry and white otherwise, and the colour fills the rest. An unused entry gets a
    // red square of 3 by 3 near its upper-left corner.
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF inset = box.adjusted(2, 2, -2, -2);
    painter.fillRect(inset, entry.color);
    painter.setPen(entry.selected ? Qt::black : Qt::white);
    painter.drawRect(box.adjusted(1.5, 1.5, -1.5, -1.5));
    if (!entry.used) painter.fillRect(QRectF(inset.x() + 1, inset.y() + 1, 3, 3), Qt::red);
  }
}

void ODEditColorTableView::mousePressEvent(QMouseEvent* event) {
  if (const std::optional<int> index = indexAt(event->position())) dataSource_->setSelectedIndexInView(*this, *index);
}

void ODEditColorTableView::mouseMoveEvent(QMouseEvent* event) { setPaletteCursor(*this, indexAt(event->position())); }
void ODEditColorTableView::leaveEvent(QEvent*) { setCursor(Qt::ArrowCursor); }
// Accepting the event keeps keys from travelling on to the parent widget while the grid has the
// focus.
void ODEditColorTableView::keyPressEvent(QKeyEvent* event) { event->accept(); }

// ---- The margin preview ----------------------------------------------------------------------

ODBordertrimizeView::ODBordertrimizeView(QWidget* parent) : QWidget(parent) {}

// The text is kept as given; whether it reads as a removed margin is decided at each paint.
void ODBordertrimizeView::setHorizontalMargin(const QString& text) {
  horizontalMargin_ = text;
  update();
}

void ODBordertrimizeView::setVerticalMargin(const QString& text) {
  verticalMargin_ = text;
  update();
}

void ODBordertrimizeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.eraseRect(rect());
  painter.setPen(Qt::black);
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  // The figure is laid out from the bottom up: ty turns a height above the bottom edge
  // into the widget's top-down coordinate.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double h = height();
  auto ty = [h](double y) { return h - y; };
  const double rx = r.x(), ry = 1, rw = r.width(), rh = r.height();
  // The two lines cross 25 below and 25 to the right of the centre. In a view of 200 by 150 that
  // is y0 = 1 + 74 - 25 = 50 above the bottom and x0 = 1 + 99 + 25 = 125.
  const double y0 = ry + rh / 2 - 25, x0 = rx + rw / 2 + 25;
  QPainterPath path;
  const double left = rx + 2, right = rx + rw - 3;
  path.moveTo(left, ty(y0));
  path.lineTo(right, ty(y0));
  // dir points from each end toward the middle, so one body draws the arrowheads of both ends.
  for (const auto& [x, dir] : {std::pair{left, 1.0}, std::pair{right, -1.0}}) {
    path.moveTo(x, ty(y0));
    path.lineTo(x + dir * 3, ty(y0 + 3));
    path.moveTo(x, ty(y0));
    path.lineTo(x + dir * 3, ty(y0 - 3));
  }
  const double top = ry + rh - 2, bottom = ry + 3;
  path.moveTo(x0, ty(top));
  path.lineTo(x0, ty(bottom));
  // The same for the vertical line; y is a height above the bottom, so the top end's strokes go
  // down with -1.
  for (const auto& [y, dir] : {std::pair{top, -1.0}, std::pair{bottom, 1.0}}) {
    path.moveTo(x0, ty(y));
    path.lineTo(x0 - 3, ty(y + dir * 3));
    path.moveTo(x0, ty(y));
    path.lineTo(x0 + 3, ty(y + dir * 3));
  }
  painter.drawPath(path);

  const QFont font = gridLabelFont(*this);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  // y is the height of the text's lower edge; drawText() places the baseline, so it is raised by
  // the descent.
  auto draw = [&](const QString& text, double x, double y) {
    painter.setPen(marginTextIsRemoved(text.toStdString()) ? Qt::red : Qt::black);
    painter.drawText(QPointF(x, ty(y) - metrics.descent()), text);
  };
  draw(horizontalMargin_, rx + 8, y0 + 2);
  // Right-aligned by its own width, so a longer text grows leftward and still ends 3 points before
  // the vertical line.
  draw(verticalMargin_, x0 - metrics.horizontalAdvance(verticalMargin_) - 3, ry + rh - 20);
}

}  // namespace od
