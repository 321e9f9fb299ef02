/*
 * Draws a horizontal scroller from pictures and turns mouse input into value changes. The model
 * holds the values and the geometry, while the widget keeps the tracking mode, the picture cache
 * and the repeat timing. A press selects the mode; paging and arrow modes act at once and then
 * repeat from the timer until the release. Changes made by the mouse go through setCurrentValue,
 * which repaints and calls the observer.
 */
#include "Browser/Views/ODLayerScroller.h"

#include <QMouseEvent>
#include <QPainter>

#include "Platform/Foundation/UserDefaults.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

ODLayerScroller::ODLayerScroller(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODLayerScroller"));
  setFixedHeight(int(model_.appearance().knobSlotHeight()));
  // The timer ticks twice per repeat period, in milliseconds, and only polls: repeat_ decides from
  // the elapsed time how many steps are due. It runs only while an arrow or paging press is held.
  timer_.setInterval(int(ODScrollerRepeat::kPeriod * 1000 / 2));
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { repeatTick(); });
}

void ODLayerScroller::setAppearance(std::shared_ptr<const ODFlowScrollerAppearance> appearance) {
  if (!model_.setAppearance(std::move(appearance))) return;
  // The cache is keyed by name alone, so pictures loaded for the previous appearance are dropped
  // before the next paint.
  pictures_.clear();
  setFixedHeight(int(model_.appearance().knobSlotHeight()));
  update();
}

// Changing a limit repaints but does not call the observer; the same holds for setMaxValue.
void ODLayerScroller::setMinValue(std::int64_t v) {
  model_.setMinValue(v);
  update();
}

void ODLayerScroller::setMaxValue(std::int64_t v) {
  model_.setMaxValue(v);
  update();
}

void ODLayerScroller::setCurrentValue(std::int64_t value) {
  if (!model_.setCurrentValue(value)) return;
  update();
  // The observer gets the value the model now holds, not the argument. It is not called when the
  // model reports no change.
  if (observer_) observer_(model_.currentValue());
}

// A picture that cannot be found is cached as a null image, so the search is not repeated on each
// paint. The returned reference points into pictures_, which setAppearance clears.
const QImage& ODLayerScroller::picture(const std::string& name) {
  auto it = pictures_.find(name);
  if (it == pictures_.end()) {
    // The 2x picture where the screen has the pixels for it.
    QImage image = devicePixelRatioF() > 1 ? imageNamed(name + "@2x") : QImage();
    if (image.isNull() && !name.empty()) image = imageNamed(name);
    it = pictures_.emplace(name, std::move(image)).first;
  }
  return it->second;
}

void ODLayerScroller::paintEvent(QPaintEvent*) {
  if (!model_.isVisible()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  const ODFlowScrollerAppearance& look = model_.appearance();
  const QRectF b = boundsF();
  // Null pictures and empty rectangles are skipped, so an appearance may lack a part.
  const auto draw = [&](const std::string& name, const QRectF& r) {
    const QImage& image = picture(name);
    if (!image.isNull() && !r.isEmpty()) p.drawImage(r, image);
  };
  // The order of drawing matters: the track comes first and the knob last, so the knob lies on top
  // where they overlap.
  draw(model_.isHighlighted() ? look.backgroundPressed() : look.backgroundNormal(), model_.rectForPart(kODScrollerTrack, b));
  const bool arrows = look.hasArrows();
  draw(arrows && model_.leftArrowPressed ? look.leftPressedArrow() : look.leftNormalArrow(),
       model_.rectForPart(kODScrollerLeftArrow, b));
  draw(arrows && model_.rightArrowPressed ? look.rightPressedArrow() : look.rightNormalArrow(),
       model_.rectForPart(kODScrollerRightArrow, b));
  const QRectF k = model_.rectForPart(kODScrollerKnob, b);
  const double R = look.roundedKnobRegion(), H = look.knobHeight();
  draw(look.leftNormalKnob(), QRectF(k.x(), k.y(), R, H));
  // The caps keep their width R and the middle picture is stretched between them: a knob 60 wide
  // with R = 8 leaves 44. If the knob is narrower than both caps, this width is negative and the
  // middle is not drawn.
  draw(look.middleNormalKnob(), QRectF(k.x() + R, k.y(), k.width() - 2 * R, H));
  draw(look.rightNormalKnob(), QRectF(k.right() - R, k.y(), R, H));
}

void ODLayerScroller::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QRectF b = boundsF();
  const double x = event->position().x();
  const int part = model_.testPart(event->position(), b);
  // Restarted on each press, so the times given to repeat_ count from that press, matching its
  // start(0).
  clock_.start();
  switch (part) {
    case kODScrollerKnob:
      tracking_ = Tracking::knob;
      // The distance from the knob's left edge to the pointer, kept for knobValue: with the knob
      // at 100, a press at 112 gives 12.
      grab_ = x - model_.rectForPart(kODScrollerKnob, b).x();
      break;
    case kODScrollerPageLeft:
    case kODScrollerPageRight:
      tracking_ = Tracking::paging;
      // Set before pageOnce, which reads it for the first page.
      target_ = model_.pagingTarget(x, b);
      pageOnce();
      repeat_.start(0);
      timer_.start();
      break;
    case kODScrollerLeftArrow:
    case kODScrollerRightArrow:
      tracking_ = Tracking::arrows;
      model_.leftArrowPressed = part == kODScrollerLeftArrow && model_.appearance().hasArrows();
      model_.rightArrowPressed = part == kODScrollerRightArrow && model_.appearance().hasArrows();
      // Must be set before stepOnce, which adds it to the current value.
      step_ = model_.leftArrowPressed ? -1 : 1;
      stepOnce();
      repeat_.start(0);
      timer_.start();
      update();
      break;
    default: tracking_ = Tracking::none; break;
  }
}

// While paging, a move only shifts the target; the value changes with the next due repeat. In
// arrow mode moves have no effect, so stepping goes on even when the pointer leaves the arrow.
void ODLayerScroller::mouseMoveEvent(QMouseEvent* event) {
  if (tracking_ == Tracking::knob)
    setCurrentValue(model_.knobValue(event->position().x(), grab_, boundsF()));
  else if (tracking_ == Tracking::paging)
    target_ = model_.pagingTarget(event->position().x(), boundsF());
}

void ODLayerScroller::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The release's own position is not applied to the knob.
  tracking_ = Tracking::none;
  timer_.stop();
  model_.leftArrowPressed = model_.rightArrowPressed = false;
  update();
}

void ODLayerScroller::repeatTick() {
  // The clock gives milliseconds and repeat_ takes seconds. A late tick may find several steps
  // due, and each one is carried out, so the repeat rate does not depend on punctual ticks.
  const int due = repeat_.eventsDue(double(clock_.elapsed()) / 1000);
  for (int i = 0; i < due; ++i) {
    if (tracking_ == Tracking::paging) pageOnce();
    else if (tracking_ == Tracking::arrows) stepOnce();
  }
}

void ODLayerScroller::pageOnce() {
  // Read for each page, so a changed preference applies from the next page on, even during a
  // press.
  const std::int64_t behaviour = UserDefaults::standardUserDefaults().integerForKey("AppleScrollerPagingBehavior");
  setCurrentValue(model_.pagingStep(target_, behaviour));
}

void ODLayerScroller::stepOnce() { setCurrentValue(model_.currentValue() + step_); }

}  // namespace od
