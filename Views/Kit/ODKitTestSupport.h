// For the kit's tests: the application object, mouse events sent straight to a widget,
// and a widget drawn into a transparent image.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od::kittest {

/// Sends a mouse event of the type to the widget at its local point (global = the widget's
/// mapping of it unless given).
inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF local, QPointF global,
                      Qt::MouseButtons buttons = Qt::LeftButton) {
  QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

/// The widget alone (no background, no children) drawn into a transparent image at the
/// device pixel ratio.
inline QImage renderWidget(QWidget* widget, double ratio = 1.0) {
  QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

}  // namespace od::kittest
