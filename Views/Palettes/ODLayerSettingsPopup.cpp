/*
 * Builds the balloon window that opens under a layer's icon and the opacity editor shown in it. A
 * single global slot holds the open pop-over: the constructor fills it, and closing, hiding or
 * destruction empties it, so the factory calls hide() before it makes a new one. Slider and spin
 * box mirror each other with their signals blocked, and both write through setOpacityWithUndo,
 * except during a drag, which sets the layer directly and registers its step on release. An
 * observer on the layer brings changes made elsewhere, such as an undo, back into the controls.
 */
#include "Views/Palettes/ODLayerSettingsPopup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Views/Kit/ODKitSupport.h"
#include "Views/Kit/ODPanels.h"

namespace od {

namespace {

// The one open pop-over of the family, and whether it is being hidden.
QPointer<ODLayerSettingsPopup> gCurrentLayerPopup;
bool gHidingLayerPopup = false;

// paintEvent picks the pieces by position, so the order left, right, centre, arrow must stay.
const char* const kBalloonImageNames[] = {"Transparency-slider-left", "Transparency-slider-right",
                                          "Transparency-slider-center", "Transparency-slider-arrow"};

}  // namespace

// ---- Balloon ------------------------------------------------------------------------------

ODLayerBaloonView::ODLayerBaloonView(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

// The images are looked up once, on the first call, and the answer is kept for the life of the
// process.
bool ODLayerBaloonView::hasBalloonImages() {
  static const bool all = [] {
    for (const char* name : kBalloonImageNames)
      if (kitImageNamed(name).isNull()) return false;
    return true;
  }();
  return all;
}

void ODLayerBaloonView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF bounds = rect();
  if (!hasBalloonImages()) {
    painter.fillRect(bounds, palette().color(QPalette::Window));
    return;
  }
  const ODKitImage& left = kitImageNamed(kBalloonImageNames[0]);
  const ODKitImage& right = kitImageNamed(kBalloonImageNames[1]);
  const ODKitImage& centre = kitImageNamed(kBalloonImageNames[2]);
  const ODKitImage& arrow = kitImageNamed(kBalloonImageNames[3]);
  // Each piece at its own size, standing on the bottom edge; the centre stretched over
  // the gaps on either side of the arrow.
  auto at = [&](const ODKitImage& image, double x, double width) {
    const QRectF destination(x, bounds.bottom() - image.size.height(), width, image.size.height());
    drawKitImage(painter, image, destination, QRectF(QPointF(), image.size));
  };
  const double W = bounds.width();
  // Rounded down so the arrow starts on a whole unit; the two centre pieces absorb the odd
  // remainder. With W 201, an arrow of 20 and caps of 10, arrowX is 90 and the centre pieces are
  // 80 and 81 wide, which ends exactly at the right cap.
  const double arrowX = std::floor((W - arrow.size.width()) / 2);
  at(left, 0, left.size.width());
  at(right, W - right.size.width(), right.size.width());
  at(arrow, arrowX, arrow.size.width());
  at(centre, left.size.width(), arrowX - left.size.width());
  at(centre, arrowX + arrow.size.width(), W - right.size.width() - arrowX - arrow.size.width());
}

// The position is tested because a popup window also receives presses made outside its own area.
void ODLayerBaloonView::mousePressEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) {
    event->ignore();  // on to the next responder
    return;
  }
  ODLayerSettingsPopup::hide();
}

// ---- The pop-over family --------------------------------------------------------------------

ODLayerSettingsPopup::ODLayerSettingsPopup(const char* windowName)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QString::fromLatin1(windowName));
  // The window has no parent and deletes itself once closed, so a caller that keeps a pointer to
  // it needs a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  baloon_ = new ODLayerBaloonView(this);
  gCurrentLayerPopup = this;
  // A tool panel coming forward, closing or hiding closes the pop-over.
  qApp->installEventFilter(this);
}

ODLayerSettingsPopup::~ODLayerSettingsPopup() {
  qApp->removeEventFilter(this);
  // Deletion can come after a newer pop-over has taken the slot, so the slot is cleared only if it
  // still points here.
  if (gCurrentLayerPopup == this) gCurrentLayerPopup = nullptr;
}

ODLayerSettingsPopup* ODLayerSettingsPopup::currentLayerSettingsPopup() {
  return gHidingLayerPopup ? nullptr : gCurrentLayerPopup.data();
}

// The flag makes a nested call return at once, since close() runs the close and hide handlers
// before it comes back. The slot is emptied first, so those handlers find nothing left to clear.
void ODLayerSettingsPopup::hide() {
  if (gHidingLayerPopup) return;
  gHidingLayerPopup = true;
  if (ODLayerSettingsPopup* open = gCurrentLayerPopup) {
    gCurrentLayerPopup = nullptr;
    open->close();
  }
  gHidingLayerPopup = false;
}

void ODLayerSettingsPopup::leaveSlot() {
  if (gCurrentLayerPopup == this) gCurrentLayerPopup = nullptr;
}

void ODLayerSettingsPopup::closeEvent(QCloseEvent* event) {
  leaveSlot();
  QWidget::closeEvent(event);
}

void ODLayerSettingsPopup::hideEvent(QHideEvent* event) {
  // Qt closes a popup on a click elsewhere by hiding it: the slot empties as well.
  leaveSlot();
  QWidget::hideEvent(event);
  if (!testAttribute(Qt::WA_DeleteOnClose) || !isWindow()) return;
  // Hiding alone does not trigger WA_DeleteOnClose, so the deletion is requested here. It is
  // deferred because the widget is still inside its own event handler.
  deleteLater();
}

// Installed on the application, this sees the events of all its objects, so the cheap type test
// comes before the cast. The hide is queued to avoid closing a window in the middle of another
// widget's event, and the queued call is dropped if this pop-over is destroyed first.
bool ODLayerSettingsPopup::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::WindowActivate || type == QEvent::Close || type == QEvent::Hide) {
    auto* panel = qobject_cast<ODNotBecomeKeyPanel*>(watched);
    // The layers palette that opened the pop-over is no tool panel.
    if (panel && panel->isWindow() && panel->objectName() != QLatin1String("ODLayerObjectsPalette") && isVisible())
      QMetaObject::invokeMethod(this, [] { ODLayerSettingsPopup::hide(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

QRect ODLayerSettingsPopup::frameNearRect(const QRect& r) const {
  // Hanging under the rectangle, the arrow under its centre; at its full size.
  const QSize size = sizeHint();
  // For a rectangle at x 300, y 100, 18 wide and high, and a pop-over 200 wide, x is 300 + 9 - 100
  // = 209 and y is 118.
  const int x = int(std::lround(r.x() + r.width() / 2.0 - size.width() * arrowProportion()));
  return QRect(QPoint(x, r.y() + r.height()), size);
}

void ODLayerSettingsPopup::showNearRect(const QRect& r) {
  const QRect finalFrame = frameNearRect(r);
  const QSize size = finalFrame.size();
  baloon_->setGeometry(QRect(QPoint(), size));
  // Growing out of the arrow: the frame scales from the arrow's point while it fades in.
  const QPoint arrowPoint(finalFrame.x() + int(size.width() * arrowProportion()), finalFrame.y());
  setGeometry(QRect(arrowPoint, QSize(1, 1)));
  setWindowOpacity(0);
  show();
  raise();
  activateWindow();
  auto* group = new QParallelAnimationGroup(this);
  auto* fade = new QPropertyAnimation(this, "windowOpacity", group);
  fade->setDuration(250);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  auto* grow = new QPropertyAnimation(this, "geometry", group);
  grow->setDuration(150);
  grow->setStartValue(QRect(arrowPoint, QSize(1, 1)));
  grow->setEndValue(finalFrame);
  grow->setEasingCurve(QEasingCurve::OutCubic);
  group->addAnimation(fade);
  group->addAnimation(grow);
  // The group finishes with the longer fade, at 250 ms; the exact frame is then set once more and
  // repainted.
  connect(group, &QAbstractAnimation::finished, this, [this, finalFrame] {
    setGeometry(finalFrame);
    update();
  });
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Opacity ---------------------------------------------------------------------------------

ODLayerOpacitySettingsPopup::ODLayerOpacitySettingsPopup(std::weak_ptr<ODUndoManaging> undo)
    : ODLayerSettingsPopup(kWindowName), undo_(std::move(undo)) {
  setWindowTitle(tr("Opacity"));
  auto* row = new QHBoxLayout(baloon_);
  row->setContentsMargins(10, 8, 10, 8);
  row->addWidget(new QLabel(tr("Opacity:"), baloon_));
  slider_ = new QSlider(Qt::Horizontal, baloon_);
  slider_->setRange(0, 100);
  slider_->setPageStep(10);
  slider_->setMinimumWidth(140);
  slider_->setAccessibleName(tr("Opacity"));
  field_ = new QSpinBox(baloon_);
  field_->setRange(0, 100);
  field_->setSuffix(QStringLiteral(" %"));
  field_->setKeyboardTracking(false);  // a typed value counts once it is entered
  field_->setAccessibleName(tr("Opacity Value"));
  row->addWidget(slider_, 1);
  row->addWidget(field_);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Without this the layout would impose its minimum size on the window, and the opening animation
  // could not start at 1 by 1.
  outer->setSizeConstraint(QLayout::SetNoConstraint);
  outer->addWidget(baloon_);
  resize(baloon_->sizeHint());

  // Live edits overwrite the layer's opacity, so the value to undo to is saved before the first of
  // them. A negative dragStart_ means no drag is pending.
  connect(slider_, &QSlider::sliderPressed, this, [this] {
    if (layerObject_) dragStart_ = layerObject_->opacity();
  });
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    if (!layerObject_) return;
    {
      // Blocked so that the field's own handler does not set the opacity a second time.
      const QSignalBlocker quiet(field_);
      field_->setValue(value);
    }
    // A drag edits live and leaves its one undo step when the slider is let go.
    if (slider_->isSliderDown()) layerObject_->setOpacity(value / 100.0);
    else setOpacityWithUndo(layerObject_, value / 100.0, layerObject_->opacity(), undo_);
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    if (!layerObject_ || dragStart_ < 0) return;
    const double start = dragStart_, now = slider_->value() / 100.0;
    dragStart_ = -1;
    // The layer already holds the new value here, so the saved start is passed as the old one. A
    // drag from 50 through 40 and 30 to 25 leaves one step, from 0.25 back to 0.5.
    if (std::abs(start - now) > 1e-9) setOpacityWithUndo(layerObject_, now, start, undo_);
  });
  connect(field_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!layerObject_) return;
    {
      const QSignalBlocker quiet(slider_);
      slider_->setValue(value);
    }
    setOpacityWithUndo(layerObject_, value / 100.0, layerObject_->opacity(), undo_);
  });
}

ODLayerOpacitySettingsPopup* ODLayerOpacitySettingsPopup::layerOpacitySettingsPopup(std::weak_ptr<ODUndoManaging> undo) {
  ODLayerSettingsPopup::hide();
  return new ODLayerOpacitySettingsPopup(std::move(undo));
}

ODLayerOpacitySettingsPopup::~ODLayerOpacitySettingsPopup() {
  if (layerObject_) layerObject_->removeObserver(opacityToken_);
}

void ODLayerOpacitySettingsPopup::setLayerObject(const std::shared_ptr<ODBitmapLayer>& layer) {
  // The token belongs to the previous layer, so it must be removed before the base class replaces
  // layerObject_.
  if (layerObject_) layerObject_->removeObserver(opacityToken_);
  opacityToken_ = 0;
  ODLayerSettingsPopup::setLayerObject(layer);
  if (layer) {
    QPointer<ODLayerOpacitySettingsPopup> self = this;
    opacityToken_ = layer->addObserver("opacity", [self](const std::string&, KeyValueChange change) {
      // A drag shows its own values.
      if (self && change == KeyValueChange::didChange && !self->slider_->isSliderDown()) self->showOpacity();
    });
  }
  showOpacity();
  field_->setFocus();
  field_->selectAll();
}

void ODLayerOpacitySettingsPopup::showOpacity() {
  const int value = layerObject_ ? int(std::lround(layerObject_->opacity() * 100)) : 100;
  // Both controls are blocked because showing a value must not write it back: an opacity of 0.333
  // shows as 33 and stays 0.333 in the layer.
  const QSignalBlocker quietSlider(slider_), quietField(field_);
  slider_->setValue(value);
  field_->setValue(value);
  const QString chooseLayer = QObject::tr("Choose a layer in the Layers palette first");
  validateWithReason(slider_, bool(layerObject_), chooseLayer);
  validateWithReason(field_, bool(layerObject_), chooseLayer);
}

void ODLayerOpacitySettingsPopup::setOpacityWithUndo(const std::shared_ptr<ODBitmapLayer>& layer, double opacity,
                                                     double old, const std::weak_ptr<ODUndoManaging>& undo) {
  if (!layer) return;
  opacity = std::clamp(opacity, 0.0, 1.0);
  // With no undo manager, or no real change, the opacity is still set below but no step is
  // registered.
  if (auto manager = undo.lock(); manager && std::abs(old - opacity) > 1e-9) {
    std::weak_ptr<ODBitmapLayer> weak = layer;
    // The step calls this function with the two values swapped, so undoing 0.5 to 0.2 sets 0.5 and
    // registers the way back to 0.2, which serves as the redo. Layer and manager are held weakly:
    // a step neither keeps them alive nor does anything once the layer is gone.
    manager->registerUndo([weak, old, opacity, undo] {
      if (auto l = weak.lock()) setOpacityWithUndo(l, old, opacity, undo);
    });
    manager->setActionName(getLocalizedString("Layer Opacity"));
  }
  layer->setOpacity(opacity);
}

}  // namespace od
