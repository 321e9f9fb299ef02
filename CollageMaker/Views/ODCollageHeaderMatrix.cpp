/*
 * Paints a tab in layers, fill first, then separator, then elided title, and its factory override
 * gives the matrix cells that paint this way. The highlighted state is read at each draw to choose
 * the fill. A missing picture is skipped and the rest is still drawn.
 */
#include "CollageMaker/Views/ODCollageHeaderMatrix.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Views/Kit/ODKitSupport.h"

namespace od {

const ODKitImage& ODCollageHeaderButtonCell::collageSeparatorImage() { return kitImageNamed("Tabs-separator"); }

const ODKitImage& ODCollageHeaderButtonCell::collageFillImage() const {
  return kitImageNamed(isHighlighted() ? "Tabs-prsd" : "Tabs-nrml");
}

void ODCollageHeaderButtonCell::drawWithFrame(QPainter& painter, const QRectF& f) const {
  // The separator as the start cap, the fill over the rest; no end cap.
  const ODKitImage& separator = collageSeparatorImage();
  const ODKitImage& fill = collageFillImage();
  // Without a separator the cap is 0 and the fill takes the whole frame; the minimum keeps the
  // fill's width from going negative in a narrow frame.
  const double cap = separator.isNull() ? 0 : std::min(separator.size.width(), f.width());
  if (!fill.isNull())
    drawKitImage(painter, fill, QRectF(f.x() + cap, f.top(), f.width() - cap, f.height()), QRectF(QPointF(0, 0), fill.size));
  if (!separator.isNull())
    drawKitImage(painter, separator, QRectF(f.x(), f.top(), cap, f.height()), QRectF(QPointF(0, 0), separator.size));
  // The white title, its line centred in the frame (moved by whole points).
  painter.setFont(font());
  painter.setPen(Qt::white);
  const double titleHeight = QFontMetricsF(font()).height();
  QRectF titleRect = f;
  // In a frame 24 high, a line of 15 moves down by floor(4.5) = 4; a frame no taller than the line
  // keeps its top.
  if (f.height() > titleHeight) {
    titleRect.moveTop(f.top() + std::floor((f.height() - titleHeight) * 0.5));
    titleRect.setHeight(titleHeight);
  }
  painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   QFontMetricsF(font()).elidedText(title(), Qt::ElideRight, titleRect.width()));
}

std::unique_ptr<ODHeaderButtonCell> ODCollageHeaderMatrix::headerItemCellClass(const QString& text) const {
  return std::make_unique<ODCollageHeaderButtonCell>(text);
}

}  // namespace od
