/*
 * Turns key, wheel and mouse input on an image widget into zoom and pan changes and paints the
 * zoom percentage over the image. Each calculation works on an ODImageZoomRules snapshot taken by
 * rules(); results return to the widget only through setZoom and setLocation, which schedule a
 * repaint. A left press stores the pointer and the overflow that later moves depend on, and the
 * release ends that state.
 */
#include "Browser/Views/ODImageZoomPreviewView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QWheelEvent>
#include <cmath>

namespace od {

ODImageZoomPreviewView::ODImageZoomPreviewView(QWidget* parent) : ODImagePreviewView(parent) {
  // Key events reach a widget only while it has the focus; this policy lets it take the focus by
  // click as well as by Tab.
  setFocusPolicy(Qt::StrongFocus);
  updateCursor();
}

// Returns a copy, so changing it does not touch the widget. Size and pixel ratio are read afresh
// on each call, so a resize or a change of screen needs no extra bookkeeping.
ODImageZoomRules ODImageZoomPreviewView::rules() const {
  ODImageZoomRules r;
  r.bounds = CGRectMake(0, 0, width(), height());
  r.imageWidth = imageWidth();
  r.imageHeight = imageHeight();
  r.devicePixelRatio = devicePixelRatioF();
  r.zoom = zoom_;
  r.minZoom = minZoom_;
  r.location = location_;
  return r;
}

void ODImageZoomPreviewView::applyRules(const ODImageZoomRules& r) {
  setLocation(r.location);
  setZoom(r.zoom);
}

// The value is not limited to minZoom_, which lets the minus key go below it.
void ODImageZoomPreviewView::setZoom(double zoom) {
  if (zoom == zoom_ && !std::isnan(zoom)) return;
  zoom_ = zoom;
  update();
}

void ODImageZoomPreviewView::setLocation(CGPoint location) {
  ODImageZoomRules r;
  r.setLocation(location);
  // Compares the clamped value, so pushing further against an edge causes no repaint: 0.8 becomes
  // 0.5, which equals a stored 0.5.
  if (r.location.x == location_.x && r.location.y == location_.y) return;
  location_ = r.location;
  update();
}

void ODImageZoomPreviewView::setShouldDisplayZoomInPercent(bool on) {
  if (on == showPercent_) return;
  showPercent_ = on;
  update();
}

void ODImageZoomPreviewView::setShowsZoomCursor(bool on) {
  if (on == showsZoomCursor_) return;
  showsZoomCursor_ = on;
  updateCursor();
}

void ODImageZoomPreviewView::updateCursor() {
  // During a press the cursor chosen by mousePressEvent stays; the release clears pressed_ first
  // and then calls this.
  if (!pressed_) setCursor(showsZoomCursor_ ? Qt::CrossCursor : Qt::ArrowCursor);
}

CGRect ODImageZoomPreviewView::imageRect() const { return rules().imageRect(); }

QString ODImageZoomPreviewView::stringRepresentationForZoom() const {
  return QStringLiteral("%1 %").arg(zoomInPercent());
}

void ODImageZoomPreviewView::activateView() {
  if (delegate_) delegate_->imageZoomPreviewViewWillStartZooming(*this);
}

void ODImageZoomPreviewView::zoomIn() {
  // The delegate is told before the snapshot is taken, so whatever it changes on the view goes
  // into the step.
  activateView();
  ODImageZoomRules r = rules();
  if (r.stepZoom(true)) applyRules(r);
}

void ODImageZoomPreviewView::zoomOut() {
  activateView();
  ODImageZoomRules r = rules();
  if (r.stepZoom(false)) applyRules(r);
}

void ODImageZoomPreviewView::showImageWithOriginalSize() { setZoom(rules().originalSizeZoom()); }

bool ODImageZoomPreviewView::performKeyEquivalent(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Plus:
      zoomIn();
      return true;
    case Qt::Key_Minus:
      zoomOut();
      return true;
    case Qt::Key_0:
      // Ctrl+0 and Alt+0 belong to the menus.
      if (modifiers & (Qt::AltModifier | Qt::ControlModifier)) return false;
      showImageWithOriginalSize();
      return true;
    case Qt::Key_Equal:
      showImageFitToView();
      return true;
    default:
      return false;
  }
}

bool ODImageZoomPreviewView::event(QEvent* event) {
  // The zoom keys win over a menu shortcut of the same key while the view has the focus.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const bool zoomKey = k == Qt::Key_Plus || k == Qt::Key_Minus || k == Qt::Key_Equal ||
                         (k == Qt::Key_0 && !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)));
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press, which then
    // reaches performKeyEquivalent through keyPressEvent. Combinations with Ctrl are left to the
    // shortcuts.
    if (zoomKey && !(key->modifiers() & Qt::ControlModifier)) {
      event->accept();
      return true;
    }
  }
  return ODImagePreviewView::event(event);
}

void ODImageZoomPreviewView::keyPressEvent(QKeyEvent* event) {
  if (performKeyEquivalent(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  ODImagePreviewView::keyPressEvent(event);
}

// Qt's y grows downward while the rules' y grows upward: in a view 400 high, y = 0 becomes 400.
// Without the flip, vertical drags and zoom positions would be mirrored.
CGPoint ODImageZoomPreviewView::upward(QPointF p) const { return CGPointMake(p.x(), height() - p.y()); }

void ODImageZoomPreviewView::wheelEvent(QWheelEvent* event) {
  // A mouse wheel zooms only with Alt held (unless that is switched off); a touchpad's
  // scrolling always does.
  const bool mouse = event->source() == Qt::MouseEventNotSynthesized && event->pixelDelta().isNull();
  if (mouse && requireAlt_ && !(event->modifiers() & Qt::AltModifier)) {
    // An ignored wheel event goes on to the parent widget, so a surrounding scroll area can still
    // scroll.
    event->ignore();
    return;
  }
  activateView();
  // Alt turns a vertical wheel into a horizontal one on some platforms.
  const QPoint delta = event->angleDelta();
  const double dy = delta.y() != 0 ? delta.y() : delta.x();
  ODImageZoomRules r = rules();
  // Only the sign of dy counts, so one event moves at most one zoom step however large its delta
  // is.
  if (r.wheelZoom(dy, upward(event->position()))) applyRules(r);
  event->accept();
}

void ODImageZoomPreviewView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    ODImagePreviewView::mousePressEvent(event);
    return;
  }
  activateView();
  pressed_ = true;
  altAtPress_ = event->modifiers() & Qt::AltModifier;
  const CGPoint p = upward(event->position());
  if (altAtPress_) {
    setLocation(rules().locationFromPoint(p));
    showImageWithOriginalSize();
    setCursor(Qt::CrossCursor);
  } else {
    setCursor(Qt::ClosedHandCursor);
  }
  // Must follow the Alt branch, because the overflow depends on the zoom: a 2500 x 1000 image in a
  // 1000 x 400 view at ratio 1 overflows by 0 x 0 when fitted, but by 1500 x 600 at real size.
  overflowAtPress_ = rules().overflow();
  lastPointer_ = p;
  event->accept();
}

void ODImageZoomPreviewView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const CGPoint p = upward(event->position());
  // Alt is read on each move, so it can be pressed or let go during a drag: with it the location
  // follows the pointer's place in the view, without it the image is dragged.
  if (event->modifiers() & Qt::AltModifier) {
    setLocation(rules().locationFromPoint(p));
  } else {
    ODImageZoomRules r = rules();
    r.dragBy(CGPointMake(p.x - lastPointer_.x, p.y - lastPointer_.y), overflowAtPress_);
    setLocation(r.location);
  }
  // Stored in both modes, so a switch between them starts from the current pointer and the image
  // does not jump by the distance covered before.
  lastPointer_ = p;
}

void ODImageZoomPreviewView::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return;
  pressed_ = false;
  // Alt at the time of the press decides, not its state now. The zoom is reset before the call, so
  // the delegate already sees minZoom_; with no delegate set, the zoom stays as it is.
  if (altAtPress_ && delegate_) {
    setZoom(minZoom_);
    delegate_->imageZoomPreviewViewDidFinishZooming(*this);
  }
  altAtPress_ = false;
  updateCursor();
}

void ODImageZoomPreviewView::paintEvent(QPaintEvent* event) {
  ODImagePreviewView::paintEvent(event);
  if (!showPercent_ || !image()) return;
  QPainter painter(this);
  QFont font = painter.font();
  font.setPixelSize(18);
  painter.setFont(font);
  const QString text = stringRepresentationForZoom();
  // Only the size of this rectangle is used, since its origin is relative to the text's baseline.
  // The padding adds 8 to the width and 4 to the height.
  const QRect box = painter.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
  const QRect placed(10, 0, box.width(), box.height());
  painter.fillRect(placed, QColor::fromRgbF(0.33f, 0.33f, 0.33f, 0.5f));
  painter.setPen(Qt::white);
  painter.drawText(placed, Qt::AlignCenter, text);
}

}  // namespace od
