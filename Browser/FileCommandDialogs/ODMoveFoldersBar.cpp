/*
 * Paints a bar's background from one stretched picture, found at the first request and then kept
 * by pointer, with a second picture and finally a flat dark gray as fallbacks.
 */
#include "Browser/FileCommandDialogs/ODMoveFoldersBar.h"

#include <QPainter>

namespace od {

ODMoveFoldersBar::ODMoveFoldersBar(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background beforehand, so both branches of paintEvent have to cover
  // the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

const ODKitImage& ODMoveFoldersBar::barImage() {
  if (!barImage_) {
    barImage_ = &kitImageNamed("BottomToolbar");
    if (barImage_->isNull()) barImage_ = &kitImageNamed("GraySegmentedControl_Middle_Normal");
  }
  return *barImage_;
}

void ODMoveFoldersBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ODKitImage& image = barImage();
  if (image.isNull()) {
    painter.fillRect(rect(), QColor(60, 60, 60));
    return;
  }
  // The whole picture over the whole bar, replacing what was there.
  drawKitImage(painter, image, QRectF(rect()), QRectF(QPointF(0, 0), image.size), 1.0,
               QPainter::CompositionMode_Source);
}

}  // namespace od
