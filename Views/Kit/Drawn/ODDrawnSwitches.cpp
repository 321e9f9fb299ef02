/*
 * Ties a colour well to the shared colour panel and draws two kinds of switch from a set of
 * pictures. A click on the well's swatch connects the panel to the well; colours the panel then
 * reports go through setColor to the well and its swatch, and closing the panel cuts the
 * connections. In the animated switch a click ends in nextCheckState, which starts an animation
 * instead of turning the state. The animation's clock moves the shown picture mark by mark, and
 * the checked state turns when it finishes.
 */
#include "Views/Kit/Drawn/ODDrawnSwitches.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Extensions/Foundation/ODColorPanel.h"

namespace od {

// ---- The colour well ----------------------------------------------------------------------

ODColorWellButton::ODColorWellButton(QWidget* parent) : QAbstractButton(parent) {}

void ODColorWellButton::setColor(const QColor& color) {
  color_ = color;
  update();
}

// Half a point in on each side keeps the full width of the ring inside the widget: at 22 by 22 the
// oval is 21 by 21 from (0.5, 0.5), and its ring reaches from 0 to 22.
QRectF ODColorWellButton::ovalRect() const { return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5); }

void ODColorWellButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath oval;
  oval.addEllipse(ovalRect());
  painter.fillPath(oval, color_);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawPath(oval);
}

ODColorWell::ODColorWell(QWidget* parent) : QWidget(parent) {
  auto* button = new ODColorWellButton(this);
  button->setGeometry(rect());
  button->setColor(color_);
  setColorButton(button);
}

ODColorWell::~ODColorWell() {
  deactivate();
  setColorButton(nullptr);
}

void ODColorWell::setColorButton(ODColorWellButton* button) {
  if (button == colorButton_) return;
  disconnect(buttonConnection_);
  // The replaced button is only disconnected; it is not deleted here.
  colorButton_ = button;
  if (button) buttonConnection_ = connect(button, &QAbstractButton::clicked, this, &ODColorWell::activateColorWell);
}

void ODColorWell::setColor(const QColor& color) {
  color_ = color;
  if (colorButton_) colorButton_->setColor(color);
}

void ODColorWell::activateColorWell() {
  QColorDialog* panel = sharedColorPanel();
  // Showing the well's colour first keeps that change from coming back to the well.
  deactivate();
  // Wells still bound from earlier clicks hear this change and take the colour too.
  panel->setCurrentColor(color_);
  panelConnection_ = connect(panel, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
    if (c == color_) return;
    setColor(c);
    emit colorChanged(c);
  });
  panelClosed_ = connect(panel, &QDialog::finished, this, &ODColorWell::deactivate);
  panel->show();
  panel->raise();
  panel->activateWindow();
}

// May be called with nothing bound, as disconnecting an empty connection does nothing. The panel
// itself stays open.
void ODColorWell::deactivate() {
  disconnect(panelConnection_);
  disconnect(panelClosed_);
  panelConnection_ = panelClosed_ = QMetaObject::Connection();
}

void ODColorWell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A button with another parent keeps the place it was given there.
  if (colorButton_ && colorButton_->parentWidget() == this) colorButton_->setGeometry(rect());
}

// ---- The switches -------------------------------------------------------------------------

std::string ODSwitchButtonCell::boxImageName(const ODButtonState& s) const {
  return s.state == 1 ? "switch_pos1" : "switch_pos5";
}

QRectF ODSwitchButtonCell::boxRect(const QRectF& frame, const ODButtonState& s) const {
  const QRectF p = proposedImageFrame(frame);
  const QSizeF size = drawnImage(boxImageName(s)).size;
  // With the middle line at y 9, a picture 16 high starts at y 1.
  return QRectF(p.x(), p.center().y() - size.height() / 2, size.width(), size.height());
}

ODSwitch::ODSwitch(QWidget* parent) : ODDrawnButton(std::make_unique<ODSwitchButtonCell>(), parent) {
  setCheckable(true);
}

QSize ODSwitch::sizeHint() const {
  const QSizeF size = drawnImage("switch_pos1").size;
  // At least 18 high: a picture of 30 by 16 gives a hint of 30 by 18.
  return QSize(int(size.width()), std::max(18, int(size.height())));
}

namespace {
constexpr int kSwitchAnimationMs = 300;
}

ODAnimatedSwitch::ODAnimatedSwitch(QWidget* parent) : QAbstractButton(parent) { setCheckable(true); }

ODAnimatedSwitch::~ODAnimatedSwitch() {
  if (animation_) {
    // Cut off first, so that no signal sent while the animation is being deleted reaches a switch
    // that is itself half destroyed.
    animation_->disconnect(this);
    delete animation_;
  }
}

const ODKitImage& ODAnimatedSwitch::imageForCurrentState() const {
  return isChecked() ? imageForOnState() : imageForOffState();
}

const std::vector<const ODKitImage*>& ODAnimatedSwitch::animationImages() {
  // Built once and kept for the rest of the program, so the references drawnImage returns must
  // stay valid that long.
  static const std::vector<const ODKitImage*> images = {&drawnImage("switch_pos1"), &drawnImage("switch_pos2"),
                                                        &drawnImage("switch_pos3"), &drawnImage("switch_pos4"),
                                                        &drawnImage("switch_pos5")};
  return images;
}

const ODKitImage& ODAnimatedSwitch::currentImage() const {
  return currentImage_ ? *currentImage_ : imageForCurrentState();
}

void ODAnimatedSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawDrawnImage(painter, currentImage(), QRectF(rect()));
}

void ODAnimatedSwitch::mousePressEvent(QMouseEvent* event) {
  if (animation_) return event->ignore();  // refused while it slides
  // The old position stays in sight while the mouse is down.
  currentImage_ = &imageForCurrentState();
  QAbstractButton::mousePressEvent(event);
}

void ODAnimatedSwitch::mouseReleaseEvent(QMouseEvent* event) {
  // An animation started from code while the mouse is held finds the button down. That release
  // must still reach the base class to bring the button up; nextCheckState then starts nothing
  // more.
  if (animation_ && !isDown()) return event->ignore();
  QAbstractButton::mouseReleaseEvent(event);
}

void ODAnimatedSwitch::keyPressEvent(QKeyEvent* event) {
  if (animation_) return event->ignore();
  currentImage_ = &imageForCurrentState();
  QAbstractButton::keyPressEvent(event);
}

// A completed click: instead of turning now, the state turns when the animation ends.
void ODAnimatedSwitch::nextCheckState() {
  // The clicked signal therefore comes while isChecked() still gives the old state; toggled
  // follows at the end.
  if (!animation_) performStateChangeAnimation();
}

void ODAnimatedSwitch::performStateChangeAnimation() {
  if (animation_) return;
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kSwitchAnimationMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setEasingCurve(QEasingCurve::OutQuad);
  // Both members are set before start(), since the handler below counts in marksReached_ and
  // animation_ is what refuses further clicks.
  animation_ = animation;
  marksReached_ = 0;
  // One mark per picture at i / n of the time; every mark passed is reached in order.
  connect(animation, &QVariantAnimation::valueChanged, this, [this, animation] {
    // Marks go by elapsed time, not by the eased value. With five pictures and 300 ms they fall at
    // 0, 60, 120, 180 and 240 ms: at 100 ms, 100 * 5 = 500 passes mark 1 (300) but not mark 2
    // (600). The loop catches up when one tick passes several marks.
    const int n = int(animationImages().size());
    while (marksReached_ < n && qint64(animation->currentTime()) * n >= qint64(marksReached_) * kSwitchAnimationMs)
      reachProgressMark(marksReached_++);
  });
  connect(animation, &QAbstractAnimation::finished, this, &ODAnimatedSwitch::animationDidEnd);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Mark 0 stands for the position the slide starts from, so it changes nothing. Of five pictures,
// mark 1 shows index 1 when coming from on and index 3 when coming from off; mark 4 shows index 4
// or 0, the far end.
void ODAnimatedSwitch::reachProgressMark(int mark) {
  if (mark == 0) return;
  const int n = int(animationImages().size());
  // Still the old state: from on the pictures step toward off, from off toward on.
  const int k = isChecked() ? mark : n - 1 - mark;
  currentImage_ = animationImages()[std::size_t(k)];
  update();
}

void ODAnimatedSwitch::animationDidEnd() {
  // Cleared before the state turns, so code that hears toggled finds the switch idle and can start
  // it again. DeleteWhenStopped deletes the object only later, so the pointer would not be null
  // yet by itself.
  animation_ = nullptr;
  setChecked(!isChecked());
  update();
}

}  // namespace od
