/*
 * Lays out the swatch grid as plain data and paints it, asking the data source for its count and
 * colours at each paint.
 */
#include "Views/Kit/ODChangeDepthDynamicView.h"

#include <QPainter>
#include <QPaintEvent>
#include <algorithm>

namespace od {

std::vector<ODSwatchSquare> swatchStripSquares(std::int64_t count) {
  // The clamp runs on 64 bits before the narrowing to int, so a huge count cannot wrap; a negative
  // one gives no squares.
  const int n = int(std::clamp<std::int64_t>(count, 0, kSwatchStripCapacity));
  std::vector<ODSwatchSquare> squares;
  squares.reserve(std::size_t(n));
  // Index 57, for example, is column 2 of row 1, at (20, 10).
  for (int j = 0; j < n; ++j) squares.push_back({j, 10.0 * (j % kSwatchStripColumns), 10.0 * (j / kSwatchStripColumns)});
  return squares;
}

ODChangeDepthDynamicView::ODChangeDepthDynamicView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(sizeHint());
}

void ODChangeDepthDynamicView::setDataSource(ODChangeDepthDynamicViewDataSource* source) {
  dataSource_ = source;
  update();
}

void ODChangeDepthDynamicView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  if (!dataSource_) return;
  // The grid stays anchored at the view's top-left corner whatever part is redrawn.
  for (const ODSwatchSquare& s : swatchStripSquares(dataSource_->numberOfElementsInView(*this)))
    p.fillRect(QRectF(s.x, s.y, 9, 9), dataSource_->viewObjectAtIndex(*this, s.index));
}

}  // namespace od
