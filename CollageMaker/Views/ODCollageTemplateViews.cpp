/*
 * Paints layout data as small previews and turns a left press into a call of the stored action.
 * Both paint methods clear to white, stop there without data, and otherwise let the data enumerate
 * its cells for the view's current size. Cells come with y upward, so each passes through qtRect.
 */
#include "CollageMaker/Views/ODCollageTemplateViews.h"

#include <QMouseEvent>
#include <QPainter>

namespace od {

namespace {
const QColor kTemplateCellGrey = QColor::fromRgbF(0.7, 0.7, 0.7, 1);
}  // namespace

ODCollageTemplateView::ODCollageTemplateView(QWidget* parent) : QWidget(parent) {}

void ODCollageTemplateView::mousePressEvent(QMouseEvent* event) {
  // Calling an empty std::function throws, hence the test.
  if (action_ && event->button() == Qt::LeftButton) action_(this);
}

QRectF ODCollageTemplateView::qtRect(CGRect rect) const {
  // Qt wants the top edge: in a view 90 high, a cell at y 18 and 36 high gets 90 - 18 - 36 = 36.
  return {rect.origin.x, height() - rect.origin.y - rect.size.height, rect.size.width, rect.size.height};
}

void ODCollageFreestyleTemplateView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::white);
  if (!data_) return;
  painter.setRenderHint(QPainter::Antialiasing);
  data_->enumerateSlideCellsForPageSize({double(width()), double(height())},
                                        [&](CGSize size, CGPoint origin, double angle, std::size_t, bool&) {
                                          const QRectF cell = qtRect({origin, size});
                                          // Saved and restored per cell, or each turn would add to
                                          // those before it.
                                          painter.save();
                                          // Counter-clockwise upward is clockwise in Qt's downward y.
                                          painter.translate(cell.center());
                                          painter.rotate(-angle);
                                          painter.translate(-cell.center());
                                          painter.fillRect(cell, kTemplateCellGrey);
                                          painter.setPen(QPen(Qt::white, 2));
                                          painter.drawRect(cell);
                                          painter.restore();
                                        });
}

void ODCollageMosaicTemplateView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::white);
  if (!data_) return;
  // A 100 x 80 view leaves 96 x 76, so two cells side by side with the space of 2 are 47 wide
  // each.
  const CGRect inset{{2, 2}, {double(width()) - 4, double(height()) - 4}};
  data_->enumerateSlideCellsForPageBounds(inset, 2, [&](CGSize size, CGPoint origin, double, std::size_t, bool&) {
    painter.fillRect(qtRect({origin, size}), kTemplateCellGrey);
  });
}

}  // namespace od
