/*
 * Draws the steppers and turns presses into value changes. On a left press the widget first has
 * its cell decide which arrow was hit; the cell keeps the answer, step() reads it for the
 * direction, and drawing reads it for the pressed picture. Hit tests flip the press into upward
 * coordinates and compare it with upward rectangles, so both sides must be converted before they
 * meet. A held press repeats through one timer, whose interval is set by the press and by the
 * timeout handler.
 */
#include "Views/Kit/Drawn/ODDrawnSteppers.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace od {

namespace {

// The rectangle mirrored top to bottom within the bounds: a rectangle measured upward
// from the bottom edge becomes one in Qt's downward coordinates, and back.
QRectF mirroredIn(const QRectF& r, const QRectF& bounds) {
  // In bounds 22 high, a rectangle from 2 to 21 upward gets y = 0 + 22 - 21 = 1 and so spans 1 to
  // 20 downward.
  return QRectF(r.x(), bounds.top() + bounds.bottom() - r.bottom(), r.width(), r.height());
}

// Whether the point (measured upward) lies in the rectangle (measured upward), the
// rectangle's maximum edges left out.
bool insideUpward(QPointF p, const QRectF& r) {
  // With the maximum edges left out, a point on the line shared by two stacked rectangles belongs
  // to the upper one alone.
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// The press in upward coordinates of the bounds.
QPointF upwardPoint(QPointF p, const QRectF& bounds) {
  return QPointF(p.x(), bounds.top() + bounds.bottom() - p.y());
}

bool smallOrMini(ODControlSize size) { return size == ODControlSize::small || size == ODControlSize::mini; }

// Any size but mini reads as "Small", so callers check smallOrMini first.
const char* sizeWord(ODControlSize size) { return size == ODControlSize::mini ? "Mini" : "Small"; }

const ODKitImage& grayStepperImage(ODControlSize size, const char* half, const char* state) {
  return drawnImage(std::string("GrayStepper_") + sizeWord(size) + "_" + half + "_" + state);
}

}  // namespace

QRectF ODStepperCell::drawingRect(const QRectF& frame, ODControlSize) const { return frame; }

// ---- ODGrayStepperCell --------------------------------------------------------------------
// Its rectangles are worked out upward from the frame's bottom edge and mirrored at the end.

QRectF ODGrayStepperCell::drawingRect(const QRectF& f, ODControlSize size) const {
  // For small, 2 points stay free at the left, right and bottom and 1 at the top: a 15 x 22 frame
  // gives (2, 1, 11, 19) once mirrored.
  QRectF upward;
  if (size == ODControlSize::small)
    upward = QRectF(f.x() + 2, f.y() + 2, f.width() - 4, f.height() - 3);
  else if (size == ODControlSize::mini)
    upward = QRectF(f.x() - 2, f.y(), f.width() - 2, f.height());
  else
    return QRectF();
  return mirroredIn(upward, f);
}

QRectF ODGrayStepperCell::topButtonRect(const QRectF& frame, ODControlSize size) const {
  // drawingRect answers in Qt's coordinates; mirroring again brings it back to upward ones, where
  // the bottom picture comes first and the top one is stacked on it.
  const QRectF d = mirroredIn(drawingRect(frame, size), frame);
  if (!smallOrMini(size)) return mirroredIn(d, frame);
  // The normal pictures give the sizes for every state, so the arrows' areas do not move when a
  // press changes the picture.
  const QSizeF bottom = grayStepperImage(size, "Bottom", "Normal").size;
  const QSizeF top = grayStepperImage(size, "Top", "Normal").size;
  // Small in a 15 x 22 frame: the drawing starts 2 up and the bottom picture is 10 high, so the
  // 9-point top picture spans 12 to 21 upward, which is 1 to 10 downward.
  return mirroredIn(QRectF(d.x(), d.y() + bottom.height(), d.width(), top.height()), frame);
}

QRectF ODGrayStepperCell::bottomButtonRect(const QRectF& frame, ODControlSize size) const {
  const QRectF d = mirroredIn(drawingRect(frame, size), frame);
  if (!smallOrMini(size)) return mirroredIn(d, frame);
  const QSizeF bottom = grayStepperImage(size, "Bottom", "Normal").size;
  // Uses the picture's own width, where the top button takes the width of the drawing rectangle.
  return mirroredIn(QRectF(d.x(), d.y(), bottom.width(), bottom.height()), frame);
}

std::pair<std::string, std::string> ODGrayStepperCell::imageNames(const ODStepperState& s) const {
  if (!smallOrMini(s.size)) return {};
  const char *top = "Normal", *bottom = "Normal";
  // Disabled is tested first and greys both halves; a press changes only the half it is on.
  if (!s.enabled)
    top = bottom = "Disable";
  else if (s.highlighted)
    (topArrowPressed() ? top : bottom) = "Pressed";
  const std::string prefix = std::string("GrayStepper_") + sizeWord(s.size) + "_";
  return {prefix + "Bottom_" + bottom, prefix + "Top_" + top};
}

void ODGrayStepperCell::draw(QPainter& painter, const QRectF& frame, const ODStepperState& s) const {
  const auto [bottom, top] = imageNames(s);
  // An empty name means the size has no pictures.
  if (bottom.empty()) return;
  drawDrawnImage(painter, drawnImage(bottom), bottomButtonRect(frame, s.size));
  drawDrawnImage(painter, drawnImage(top), topButtonRect(frame, s.size));
}

void ODGrayStepperCell::startTracking(QPointF point, const QRectF& bounds, ODControlSize size) {
  const QPointF p = upwardPoint(point, bounds);
  // The top edge, y 0, becomes the full height in upward coordinates, which insideUpward leaves
  // out, so it is tested separately and counts as the top arrow at any x. This holds for bounds
  // that start at y 0, as the widget's rect() does. Whatever is not on the top arrow counts as the
  // bottom one.
  setTopArrowPressed(insideUpward(p, mirroredIn(topButtonRect(bounds, size), bounds)) || p.y() == bounds.height());
}

// ---- ODBrightGrayStepperCell --------------------------------------------------------------

QRectF ODBrightGrayStepperCell::drawingRect(const QRectF& f, ODControlSize) const {
  // The inset is the same above and below, so no mirroring is needed.
  return f.adjusted(2, 2, -2, -2);
}

std::string ODBrightGrayStepperCell::imageName(const ODStepperState& s) const {
  if (s.enabled && s.highlighted) return topArrowPressed() ? "Stepper_Top" : "Stepper_Bottom";
  return "Stepper_Normal";
}

void ODBrightGrayStepperCell::draw(QPainter& painter, const QRectF& frame, const ODStepperState& s) const {
  drawDrawnImage(painter, drawnImage(imageName(s)), drawingRect(frame, s.size));
}

void ODBrightGrayStepperCell::startTracking(QPointF point, const QRectF& bounds, ODControlSize size) {
  const QRectF d = mirroredIn(drawingRect(bounds, size), bounds);
  const double half = drawnImage("Stepper_Normal").size.height() / 2;
  const QPointF p = upwardPoint(point, bounds);
  // The rectangle starts at the split and keeps the full drawing height, so it reaches past the
  // top and only its lower edge and sides decide. In bounds 23 high the split is at 2 + 9.5 = 11.5
  // upward: a press at y 11 becomes 12 and is on the top arrow, one at y 12 becomes 11 and is not.
  setTopArrowPressed(insideUpward(p, QRectF(d.x(), d.y() + half, d.width(), d.height())) ||
                     p.y() == bounds.height());
}

// ---- ODGrayStepperCCell ---------------------------------------------------------------------

std::string ODGrayStepperCCell::imageName(const ODStepperState& s) const {
  if (!s.enabled) return "Clicker-dsbl";
  if (!s.highlighted) return "Clicker-nrml";
  return topArrowPressed() ? "Clicker-nrml-up" : "Clicker-nrml-down";
}

void ODGrayStepperCCell::draw(QPainter& painter, const QRectF& frame, const ODStepperState& s) const {
  drawDrawnImage(painter, drawnImage(imageName(s)), frame);
}

void ODGrayStepperCCell::startTracking(QPointF point, const QRectF& bounds, ODControlSize) {
  // The split comes from the picture's height, not the frame's, though the picture is stretched
  // over the frame; the two halves match when both are 24 high.
  const double half = drawnImage("Clicker-nrml").size.height() / 2;
  const QPointF p = upwardPoint(point, bounds);
  setTopArrowPressed(insideUpward(p, QRectF(bounds.x(), bounds.y() + half, bounds.width(), bounds.height())) ||
                     p.y() == bounds.height());
}

// ---- The widget -----------------------------------------------------------------------------

ODStepper::ODStepper(std::unique_ptr<ODStepperCell> cell, QWidget* parent) : QWidget(parent), cell_(std::move(cell)) {
  // The first repeat after half a second, then ten a second while the press stays inside.
  repeat_.setInterval(500);
  // The interval is shortened on the first timeout and stays so until the next press. Outside the
  // widget the timer keeps running without stepping, so coming back in resumes the repeat.
  connect(&repeat_, &QTimer::timeout, this, [this] {
    repeat_.setInterval(100);
    if (inside_) step();
  });
}

ODStepper::~ODStepper() = default;

void ODStepper::setValue(double value) {
  // std::clamp is undefined when the upper limit is below the lower one, hence the inner max.
  // Setting a value from code emits no signal.
  value_ = std::clamp(value, minimum_, std::max(minimum_, maximum_));
  update();
}

void ODStepper::setRange(double minimum, double maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
  // Brings the current value into the new range, also without a signal.
  setValue(value_);
}

void ODStepper::setControlSize(ODControlSize size) {
  size_ = size;
  update();
}

// Highlighted needs both flags, so dragging out of the widget shows the stepper at rest though the
// button is still down.
ODStepperState ODStepper::stepperState() const { return ODStepperState{isEnabled(), pressed_ && inside_, size_}; }

QSize ODStepper::sizeHint() const { return size_ == ODControlSize::mini ? QSize(11, 15) : QSize(15, 22); }

void ODStepper::step() {
  const double delta = cell_->topArrowPressed() ? increment_ : -increment_;
  double next = value_ + delta;
  // Wrapping lands on the other end and drops the excess: in 0 to 59, 58 plus 5 gives 0, not 3.
  // Without wrapping it stops at 59.
  if (next > maximum_) next = wraps_ ? minimum_ : maximum_;
  if (next < minimum_) next = wraps_ ? maximum_ : minimum_;
  // Already at the end: no repaint and no signal, even while the repeat goes on.
  if (next == value_) return;
  value_ = next;
  update();
  emit valueChanged(value_);
}

void ODStepper::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  cell_->draw(painter, QRectF(rect()), stepperState());
}

void ODStepper::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Must come before step(), which takes its direction from the arrow recorded here.
  cell_->startTracking(event->position(), QRectF(rect()), size_);
  pressed_ = inside_ = true;
  step();
  // The timeout handler leaves the interval at 100, so each press has to restore the longer first
  // wait.
  repeat_.setInterval(500);
  repeat_.start();
  update();
}

void ODStepper::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const bool inside = rect().contains(event->position().toPoint());
  // Only crossing the edge needs a repaint. The arrow is not decided again during a drag: it stays
  // the one the press began on.
  if (inside == inside_) return;
  inside_ = inside;
  update();
}

void ODStepper::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  // The value was already stepped at the press, so the release only ends the highlight and the
  // repeat.
  pressed_ = inside_ = false;
  repeat_.stop();
  update();
}

ODGrayStepperC::ODGrayStepperC(QWidget* parent) : ODStepper(std::make_unique<ODGrayStepperCCell>(), parent) {
  setFixedSize(13, 24);
}

}  // namespace od
