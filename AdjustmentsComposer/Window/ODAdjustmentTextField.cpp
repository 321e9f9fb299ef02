#include "AdjustmentsComposer/Window/ODAdjustmentTextField.h"

#include <QFontMetrics>
#include <QMouseEvent>

namespace od {

ODAdjustmentTextField::ODAdjustmentTextField(QWidget* parent)
    : ODDrawnTextField(std::make_unique<ODCommonTextFieldCell>(), parent) {
  setFixedHeight(kHeight);
}

QSize ODAdjustmentTextField::sizeHint() const { return {ODDrawnTextField::sizeHint().width(), kHeight}; }

QSize ODAdjustmentTextField::minimumSizeHint() const {
  return {ODDrawnTextField::minimumSizeHint().width(), kHeight};
}

int ODAdjustmentTextField::baselineOffsetFromBottom() const {
  // The line edit centres one line of its font: the descent and half the spare height.
  const QFontMetrics metrics(font());
  const int spare = std::max(0, height() - metrics.height());
  return metrics.descent() + spare / 2 + 3;
}

// The clicks are swallowed before the line edit sees them.
void ODAdjustmentTextField::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ODAdjustmentTextField::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void ODAdjustmentTextField::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void ODAdjustmentTextField::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

}  // namespace od
