/*
 * Lays out and paints sliders from named pictures and turns pointer positions back into slider
 * values. For a paint or a tracked pointer move, the widget gathers its settings into a fresh
 * ODSliderState and hands it to its cell, which has no data members of its own. The cell's draw
 * turns the value into a place, and its fractionAt turns a place into a fraction that trackTo
 * scales to the integer range. Both directions rest on the same knob width or dial centre, so a
 * change to one needs the same change in the other, or the knob parts from the pointer. The arrow
 * and gray widgets add delegate calls around this path.
 */
#include "Views/Kit/Drawn/ODDrawnSliders.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace od {

namespace {
// Narrows to float before flooring, so a value a hair under a whole number can first round up to
// it: 2.9999999999 gives 3 here, where a floor in double gives 2.
double floorF(double v) { return std::floor(float(v)); }
}  // namespace

double ODSliderState::fraction() const {
  // Written as a negation so that an empty range, a reversed one and a NaN limit all end here,
  // before the division.
  if (!(maximum > minimum)) return 0;
  return std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
}

// Inverse of frameworkKnobRect: it measures to the knob's centre, which travels the width less one
// knob. With bounds from 0 to 100 and a knob 10 wide, x = 5 gives 0, x = 50 gives 0.5 and x = 95
// gives 1; points further out are clamped.
double ODSliderCell::fractionAt(QPointF p, const QRectF& b, const ODSliderState& state) const {
  const double kt = knobThickness(state);
  const double span = b.width() - kt;
  // Bounds no wider than the knob leave it no room to travel, and the division below would have a
  // zero or negative divisor.
  if (span <= 0) return 0;
  return std::clamp((p.x() - b.x() - kt / 2) / span, 0.0, 1.0);
}

QRectF ODSliderCell::frameworkKnobRect(const QRectF& b, const ODSliderState& state) const {
  const double kt = knobThickness(state);
  // The lower limit of 0 keeps the knob at the left edge when the bounds are narrower than it; a
  // negative travel would push it out to the left as the value grows.
  return QRectF(b.x() + state.fraction() * std::max(0.0, b.width() - kt), b.y(), kt, b.height());
}

// ---- The adjustments look -------------------------------------------------------------

const ODKitImage& ODCustomSliderCell::barImage() const { return noDrawnImage(); }
const ODKitImage& ODCustomSliderCell::barBorderImage() const { return noDrawnImage(); }
const ODKitImage& ODCustomSliderCell::barBorderAdjustImage() { return drawnImage("colorbar_mask"); }
const ODKitImage& ODCustomSliderCell::bigTickMark() { return drawnImage("plainbar_div_tall"); }
const ODKitImage& ODCustomSliderCell::smallTickMark() { return drawnImage("plainbar_div_short"); }
const ODKitImage& ODCustomSliderCell::currentKnobImage(const ODSliderState&) const { return noDrawnImage(); }

const ODKitImage& ODCustomSliderCell::normalCircleKnobImage() { return drawnImage("hndl_crcl"); }
const ODKitImage& ODCustomSliderCell::pressedCircleKnobImage() { return drawnImage("hndl_crcl_pressed"); }
const ODKitImage& ODCustomSliderCell::inactiveCircleKnobImage() { return drawnImage("hndl_crcl_inact"); }
// The copy is made on the first call and lives for the rest of the run, so the returned reference
// stays valid.
const ODKitImage& ODCustomSliderCell::normalDropKnobImage() {
  // A private copy of the named picture.
  static const ODKitImage copy = drawnImage("hndl_drop");
  return copy;
}
const ODKitImage& ODCustomSliderCell::pressedDropKnobImage() { return drawnImage("hndl_drop_pressed"); }
const ODKitImage& ODCustomSliderCell::inactiveDropKnobImage() { return drawnImage("hndl_drop_inact"); }
const ODKitImage& ODCustomSliderCell::normalBlackDropKnobImage() { return drawnImage("hndl_drop_black"); }
const ODKitImage& ODCustomSliderCell::pressedBlackDropKnobImage() { return drawnImage("hndl_drop_black_pressed"); }
const ODKitImage& ODCustomSliderCell::inactiveBlackDropKnobImage() { return drawnImage("hndl_drop_black_inact"); }
const ODKitImage& ODCustomSliderCell::normalGrayDropKnobImage() { return drawnImage("hndl_drop_grey"); }
const ODKitImage& ODCustomSliderCell::pressedGrayDropKnobImage() { return drawnImage("hndl_drop_grey_pressed"); }
const ODKitImage& ODCustomSliderCell::inactiveGrayDropKnobImage() { return drawnImage("hndl_drop_grey_inact"); }

// The enabled test comes first, so a slider disabled while its knob is held shows the inactive
// picture, not the pressed one. The result is one of the references passed in, so the arguments
// must outlive its use.
const ODKitImage& ODCustomSliderCell::knobOfSet(const ODSliderState& state, const ODKitImage& normal,
                                                const ODKitImage& pressed, const ODKitImage& inactive) {
  if (!state.enabled) return inactive;
  return state.highlighted ? pressed : normal;
}

// The width follows the picture for the current state. The bar's inset, the knob's travel and the
// pointer mapping all derive from it, so pictures of one set with different widths would shift the
// layout on a press.
double ODCustomSliderCell::knobThickness(const ODSliderState& state) const {
  return currentKnobImage(state).size.width();
}

// The three slices are in the picture's own coordinates and together cover its width. For a
// picture 100 wide with sides of 2 they span 0 to 2, 2 to 98 and 98 to 100; with sides of 0 the
// centre slice is the whole picture.
QRectF ODCustomSliderCell::leftBarRect() const {
  const QSizeF size = barImage().size;
  return QRectF(0, 0, sideWidth(), size.height());
}
QRectF ODCustomSliderCell::centerBarRect() const {
  const QSizeF size = barImage().size;
  return QRectF(sideWidth(), 0, size.width() - 2 * sideWidth(), size.height());
}
QRectF ODCustomSliderCell::rightBarRect() const {
  const QSizeF size = barImage().size;
  return QRectF(size.width() - sideWidth(), 0, sideWidth(), size.height());
}

QRectF ODCustomSliderCell::barRect(const QRectF& b, const ODSliderState& state) const {
  const double h = barImage().size.height();
  const double half = knobThickness(state) / 2;
  // The inset of half a knob puts the bar's ends under the knob's centre at its two extremes.
  // Bounds of 100 by 20, a knob 10 wide and a bar 5 high give x = 5, y = floor(10 - 2.5) = 7,
  // width 90 and height 5.
  const QRectF bar(b.x() + half, b.y() + std::floor(b.height() / 2 - h / 2), b.width() - 2 * half, h);
  return drawnIntegralRect(bar);
}

QRectF ODCustomSliderCell::knobRect(const QRectF& b, const ODSliderState& state) const {
  QRectF knob = frameworkKnobRect(b, state);
  if (state.numberOfTickMarks > 0) {
    // Repeats the vertical formula of barRect without its rounding to whole points; the two must
    // change together or the knob leaves the bar.
    const double barY = b.y() + std::floor(b.height() / 2 - barImage().size.height() / 2);
    // Towards the marks, which stand above the bar.
    knob.setRect(knob.x(), barY - 2, knob.width(), knobThickness(state));
  }
  return knob;
}

// Even indices take the tall mark and odd ones the short mark, so the first is tall. The spread
// leaves out one mark's width, which keeps the last mark within the bar's right end: five marks 1
// wide on a bar 101 wide stand at offsets 0, 25, 50, 75 and 100.
QPointF ODCustomSliderCell::tickMarkOrigin(int i, const QRectF& bar, const ODSliderState& state) const {
  const int n = state.numberOfTickMarks;
  const ODKitImage& mark = i % 2 == 0 ? bigTickMark() : smallTickMark();
  const double tw = mark.size.width(), th = mark.size.height();
  // A single mark stands in the middle of the bar (the spacing divides by n - 1).
  const double step = n > 1 ? i * (bar.width() - tw) / (n - 1) : (bar.width() - tw) / 2;
  // The bar's edge and the offset are rounded up separately, so the mark lands on whole points: an
  // offset of 12.5 becomes 13. Subtracting the mark's height makes its foot meet the bar's top
  // edge.
  return QPointF(std::ceil(bar.x()) + std::ceil(step), std::ceil(bar.y() - th));
}

// The knob goes last so that it covers the bar, the frame and the tick marks.
void ODCustomSliderCell::draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const {
  drawBarInside(painter, bounds, state);
  drawKnob(painter, knobRect(bounds, state), state);
}

void ODCustomSliderCell::drawBarInside(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const {
  const ODKitImage& image = barImage();
  // Without a bar picture the frame and the tick marks are left out too, since both are placed
  // from the bar; draw still goes on to the knob.
  if (image.isNull()) return;
  const double opacity = state.enabled ? 1.0 : 0.5;
  const QRectF bar = barRect(bounds, state);
  const double s = sideWidth();
  // The ends keep their width while the centre slice below stretches to fill the rest. With a side
  // width of 0 there are no ends, and the centre covers the whole bar.
  if (s > 0) {
    drawDrawnImage(painter, image, QRectF(bar.x(), bar.y(), s, bar.height()), leftBarRect(), opacity);
    drawDrawnImage(painter, image, QRectF(bar.right() - s, bar.y(), s, bar.height()), rightBarRect(), opacity);
  }
  drawDrawnImage(painter, image, QRectF(bar.x() + s, bar.y(), bar.width() - 2 * s, bar.height()), centerBarRect(),
                 opacity);
  // The frame has to follow the bar because it overlaps it, and the tick marks follow the frame.
  if (isDrawBarBorder()) drawBorderInside(painter, rectForBorderImageFromBarBounds(bar), opacity);
  if (state.numberOfTickMarks > 0) drawTickMarksUnderBarFrame(painter, bar, state);
}

// Slices the frame picture as the bar is sliced, but by its own side width, so the corners are not
// stretched sideways. A target 92 wide with sides of 3 is filled by pieces of 3, 86 and 3.
void ODCustomSliderCell::drawBorderInside(QPainter& painter, const QRectF& f, double opacity) const {
  const ODKitImage& frame = barBorderImage();
  if (frame.isNull()) return;
  const double b = barBorderImageSideWidth(), w = frame.size.width(), h = frame.size.height();
  drawDrawnImage(painter, frame, QRectF(f.x(), f.y(), b, f.height()), QRectF(0, 0, b, h), opacity);
  drawDrawnImage(painter, frame, QRectF(f.x() + b, f.y(), f.width() - 2 * b, f.height()), QRectF(b, 0, w - 2 * b, h),
                 opacity);
  drawDrawnImage(painter, frame, QRectF(f.right() - b, f.y(), b, f.height()), QRectF(w - b, 0, b, h), opacity);
}

void ODCustomSliderCell::drawTickMarksUnderBarFrame(QPainter& painter, const QRectF& bar,
                                                    const ODSliderState& state) const {
  const double opacity = state.enabled ? 1.0 : 0.5;
  for (int i = 0; i < state.numberOfTickMarks; ++i) {
    const ODKitImage& mark = i % 2 == 0 ? bigTickMark() : smallTickMark();
    // Saving and restoring around the mark confines the changed render hints to it, so the knob
    // drawn later gets the painter's earlier settings.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // At full opacity, Source composition replaces the pixels beneath, even where the mark is
    // transparent, instead of blending over them.
    drawDrawnImage(painter, mark, QRectF(tickMarkOrigin(i, bar, state), mark.size), QRectF(), opacity,
                   QPainter::CompositionMode_Source);
    painter.restore();
  }
}

void ODCustomSliderCell::drawKnob(QPainter& painter, const QRectF& k, const ODSliderState& state) const {
  const ODKitImage& knob = currentKnobImage(state);
  if (knob.isNull()) return;
  // Centres the picture in the rectangle, rounding the offset down: a picture 13 high in a
  // rectangle 20 high starts floor(3.5) = 3 below its top. Unlike the bar, no opacity is passed
  // for a disabled slider; the choice of knob picture carries that state.
  const QPointF at(k.x() + std::floor(k.width() / 2 - knob.size.width() / 2),
                   k.y() + std::floor(k.height() / 2 - knob.size.height() / 2));
  drawDrawnImageAt(painter, knob, at);
}

// A bar at (5, 7) measuring 90 by 5 gets a frame at (4, 6) measuring 92 by 8.
QRectF ODFramedRampSliderCell::rectForBorderImageFromBarBounds(const QRectF& bar) const {
  // One point beyond the bar to the left, the right and above, two below.
  return QRectF(bar.x() - 1, bar.y() - 1, bar.width() + 2, bar.height() + 3);
}

const ODKitImage& ODFramedRampSliderCell::currentKnobImage(const ODSliderState& state) const {
  return knobOfSet(state, normalCircleKnobImage(), pressedCircleKnobImage(), inactiveCircleKnobImage());
}

// From here to the gray ramp the cells differ in the bar picture alone; frame, knob set and layout
// come from ODFramedRampSliderCell.
const ODKitImage& ODHueSliderCell::barImage() const { return drawnImage("clrline_hue"); }
const ODKitImage& ODBrightnessSliderCell::barImage() const { return drawnImage("clrline_bright"); }
const ODKitImage& ODSaturationSliderCell::barImage() const { return drawnImage("clrline_sat"); }
const ODKitImage& ODCyanRedSliderCell::barImage() const { return drawnImage("clrline_blnc_2"); }
const ODKitImage& ODMagentaGreenSliderCell::barImage() const { return drawnImage("clrline_blnc_1"); }
const ODKitImage& ODYellowBlueSliderCell::barImage() const { return drawnImage("clrline_blnc_3"); }
const ODKitImage& ODGraySliderCCell::barImage() const { return drawnImage("clrline_gray"); }
// This cell derives straight from ODCustomSliderCell, so it has no frame; instead the bar picture
// is sliced with sides of 2, and the knob comes from the drop set.
const ODKitImage& ODGrayAdjustSliderCell::barImage() const { return drawnImage("plainbar"); }
const ODKitImage& ODGrayAdjustSliderCell::currentKnobImage(const ODSliderState& state) const {
  return knobOfSet(state, normalDropKnobImage(), pressedDropKnobImage(), inactiveDropKnobImage());
}

// ---- The gray look --------------------------------------------------------------------

namespace {
// Holds addresses, not copies, so it relies on the picture functions returning references that
// stay valid for the rest of the run.
struct GraySliderImages {
  const ODKitImage *left, *middle, *right, *knob, *knobDisabled, *ticksKnob, *ticksKnobDisabled;
};
// Both tables are filled on the first call, whichever size is asked for. Other sizes get a null
// pointer, which callers must test before use. The mini table has the empty picture in place of a
// tick-mark knob, and its two ends share one picture.
const GraySliderImages* graySliderImages(ODControlSize size) {
  static const GraySliderImages small{&drawnImage("GraySliderSmallLeft"),
                                      &drawnImage("GraySliderSmallMiddle"),
                                      &drawnImage("GraySliderSmallRight"),
                                      &drawnImage("GraySliderSmallKnoobNormal"),
                                      &drawnImage("GraySliderSmallKnoobDisable"),
                                      &drawnImage("GraySliderSmallKnoobDeterminedNormal"),
                                      &drawnImage("GraySliderSmallKnoobDeterminedDisable")};
  static const GraySliderImages mini{&drawnImage("GraySliderMiniLeftRight"), &drawnImage("GraySliderMiniMiddle"),
                                     &drawnImage("GraySliderMiniLeftRight"), &drawnImage("GraySliderMiniKnoobNormal"),
                                     &drawnImage("GraySliderMiniKnoobDisable"), &noDrawnImage(),
                                     &noDrawnImage()};
  if (size == ODControlSize::small) return &small;
  if (size == ODControlSize::mini) return &mini;
  return nullptr;
}
}  // namespace

QRectF ODGraySliderCell::barRect(const QRectF& b, const ODSliderState& state) const {
  const GraySliderImages* images = graySliderImages(state.size);
  // The empty rectangle is the signal by which draw skips the bar, so it need not test the table
  // again before using the three pictures.
  if (!images || images->left->isNull() || images->middle->isNull() || images->right->isNull()) return QRectF();
  const double h = images->right->size.height();
  // For bounds 20 high and a bar 5 high this gives floor(7.5) = 7 below the top, and 3 once tick
  // marks are set.
  double y = b.y() + std::floor(b.height() / 2 - h / 2);
  // With tick marks the bar sits nearer the top edge.
  if (state.numberOfTickMarks > 0) y -= 4;
  return QRectF(b.x(), y, b.width(), h);
}

// Besides the look, this choice sets the knob's travel through knobThickness, so turning tick
// marks on can change how a pointer position maps to a value.
const ODKitImage& ODGraySliderCell::knobImage(const ODSliderState& state) const {
  const GraySliderImages* images = graySliderImages(state.size);
  if (!images) return noDrawnImage();
  if (state.numberOfTickMarks > 0) return *(state.enabled ? images->ticksKnob : images->ticksKnobDisabled);
  return *(state.enabled ? images->knob : images->knobDisabled);
}

double ODGraySliderCell::knobThickness(const ODSliderState& state) const { return knobImage(state).size.width(); }

QRectF ODGraySliderCell::knobRect(const QRectF& b, const ODSliderState& state) const {
  QRectF knob = frameworkKnobRect(b, state);
  if (state.numberOfTickMarks > 0) knob.setRect(knob.x(), b.y(), knob.width(), b.height());
  return knob;
}

// Centres the picture in the knob rectangle, rounding down in single precision, then lifts it 2
// points when there are tick marks. A picture 12 high in a rectangle 21 high starts at floor(4.5)
// = 4, or at 2 with marks.
QPointF ODGraySliderCell::knobImageOrigin(const QRectF& k, const ODSliderState& state) const {
  const QSizeF size = knobImage(state).size;
  double y = k.y() + floorF(k.height() / 2 - size.height() / 2);
  if (state.numberOfTickMarks > 0) y -= 2;
  return QPointF(k.x() + floorF(k.width() / 2 - size.width() / 2), y);
}

void ODGraySliderCell::draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const {
  const QRectF bar = barRect(bounds, state);
  if (!bar.isEmpty()) {
    const GraySliderImages* images = graySliderImages(state.size);
    drawThreePart(painter, *images->left, *images->middle, *images->right, bar);
  }
  // The knob does not depend on the bar: it is drawn even when the bar was skipped. Tick marks
  // themselves are not drawn by this cell; their count only selects the knob and shifts the
  // layout.
  const ODKitImage& knob = knobImage(state);
  if (!knob.isNull()) drawDrawnImageAt(painter, knob, knobImageOrigin(knobRect(bounds, state), state));
}

// With y growing downwards, a rising angle runs clockwise from the top. In a range of 0 to 100,
// the value 25 gives 0, pointing right, and 50 gives π/2, pointing down. An empty range gives the
// top, and values outside the range are not clamped but run on round the circle.
double circularSliderAngle(double value, double minimum, double maximum) {
  const double span = maximum - minimum;
  const double t = span != 0 ? (float(value) - minimum) / span : 0;
  return 2 * std::numbers::pi * t - std::numbers::pi / 2;
}

namespace {
// The fraction of the range at the pointer round the centre: the top is the minimum and
// the value grows clockwise.
double fractionRound(QPointF p, QPointF centre) {
  // The added quarter turn undoes the one subtracted in circularSliderAngle: a pointer straight
  // right of the centre has atan2 = 0, which becomes π/2 and so a quarter of the range.
  const double angle = std::atan2(p.y() - centre.y(), p.x() - centre.x()) + std::numbers::pi / 2;
  double t = angle / (2 * std::numbers::pi);
  // Wraps the upper-left quarter, where the angle is still negative: a pointer diagonally up and
  // left has -π/4, so t = -0.125, and subtracting its floor of -1 gives 0.875.
  t -= std::floor(t);
  return t;
}
}  // namespace

// Places the indicator's centre on a circle inside the dial, then steps back by its half size in
// whole points. A dial 24 across and an indicator 5 across give a centre of 11.5, a radius of 12 -
// 5 - 3.5 = 3.5 and a half size of 2, so at the minimum the corner is at (9.5, 6) from the origin.
QPointF ODGrayCircularSliderCCell::indicatorOrigin(QPointF o, const ODSliderState& state) const {
  const ODKitImage& dial = drawnImage(state.enabled ? "Angle-control" : "Angle-control-dsbl");
  const ODKitImage& indicator = drawnImage(state.enabled ? "Angle-control-indicator" : "Angle-control-indicator-dsbl");
  const QPointF c = o + QPointF(dial.size.width() / 2 - 0.5, dial.size.height() / 2 - 0.5);
  const int w = int(indicator.size.width());
  const int h = w / 2;
  const double theta = circularSliderAngle(state.value, state.minimum, state.maximum);
  const double r = dial.size.height() / 2 - w - 3.5;
  return c + QPointF(r * std::cos(theta) - h, r * std::sin(theta) - h);
}

void ODGrayCircularSliderCCell::draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const {
  drawDrawnImageAt(painter, drawnImage(state.enabled ? "Angle-control" : "Angle-control-dsbl"), bounds.topLeft());
  drawDrawnImageAt(painter, drawnImage(state.enabled ? "Angle-control-indicator" : "Angle-control-indicator-dsbl"),
                   indicatorOrigin(bounds.topLeft(), state));
}

double ODGrayCircularSliderCCell::fractionAt(QPointF p, const QRectF& bounds, const ODSliderState&) const {
  // Measures the enabled dial whatever the state, and takes the same centre, half a point up and
  // left, as indicatorOrigin, so that the indicator follows the pointer's direction.
  const QSizeF dial = drawnImage("Angle-control").size;
  return fractionRound(p, bounds.topLeft() + QPointF(dial.width() / 2 - 0.5, dial.height() / 2 - 0.5));
}

// As w is an integer, w / 2 drops the remainder. A circle 40 across with a dot 5 across gives a
// radius of 15, and at the minimum the dot's corner is at (18, 3) from the origin.
QPointF ODGrayCircularSliderCell::dotOrigin(QPointF o, const ODSliderState& state) const {
  const QSizeF dial = drawnImage("Rotate_Circle").size;
  const int w = int(drawnImage("Rotate_Dot").size.width());
  const QPointF c = o + QPointF(dial.width() / 2, dial.height() / 2);
  const double theta = circularSliderAngle(state.value, state.minimum, state.maximum);
  const double r = dial.height() / 2 - w;
  return c + QPointF(r * std::cos(theta) - w / 2, r * std::sin(theta) - w / 2);
}

void ODGrayCircularSliderCell::draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const {
  drawDrawnImageAt(painter, drawnImage("Rotate_Circle"), bounds.topLeft());
  drawDrawnImageAt(painter, drawnImage("Rotate_Dot"), dotOrigin(bounds.topLeft(), state));
}

// Uses the plain centre of the circle, as dotOrigin does, without the half-point shift of the
// other dial.
double ODGrayCircularSliderCell::fractionAt(QPointF p, const QRectF& bounds, const ODSliderState&) const {
  const QSizeF dial = drawnImage("Rotate_Circle").size;
  return fractionRound(p, bounds.topLeft() + QPointF(dial.width() / 2, dial.height() / 2));
}

// ---- The widgets ----------------------------------------------------------------------

ODDrawnSlider::ODDrawnSlider(QWidget* parent, std::unique_ptr<ODSliderCell> cell)
    : QSlider(Qt::Horizontal, parent), cell_(std::move(cell)) {
  setTickPosition(QSlider::NoTicks);
}

ODDrawnSlider::~ODDrawnSlider() = default;

// Takes ownership and destroys the previous cell, so a pointer got earlier from cell() must not be
// used after this. Passing null brings back Qt's own painting and mouse handling.
void ODDrawnSlider::setCell(std::unique_ptr<ODSliderCell> cell) {
  cell_ = std::move(cell);
  update();
}

void ODDrawnSlider::setNumberOfTickMarks(int count) {
  tickMarks_ = std::max(0, count);
  update();
}

void ODDrawnSlider::setControlSize(ODControlSize size) {
  size_ = size;
  update();
}

// Built anew on each call, so a paint and a pointer mapping see the current settings with nothing
// to invalidate. The held state comes from isSliderDown, which the mouse handlers set.
ODSliderState ODDrawnSlider::sliderState() const {
  ODSliderState state;
  state.enabled = isEnabled();
  state.highlighted = isSliderDown();
  state.numberOfTickMarks = tickMarks_;
  state.size = size_;
  state.value = value();
  state.minimum = minimum();
  state.maximum = maximum();
  return state;
}

void ODDrawnSlider::paintEvent(QPaintEvent* event) {
  if (!cell_) {
    QSlider::paintEvent(event);
    return;
  }
  QPainter painter(this);
  cell_->draw(painter, QRectF(rect()), sliderState());
}

// Needs a cell; the mouse handlers return early without one. The fraction is rounded to the
// nearest step: in a range of -100 to 100, t = 0.3 gives -100 + 60 = -40.
void ODDrawnSlider::trackTo(QPointF point) {
  const double t = cell_->fractionAt(point, QRectF(rect()), sliderState());
  setSliderPosition(minimum() + int(std::lround(t * (maximum() - minimum()))));
}

void ODDrawnSlider::mousePressEvent(QMouseEvent* event) {
  if (!cell_) {
    QSlider::mousePressEvent(event);
    return;
  }
  if (event->button() != Qt::LeftButton) {
    // Ignoring the event lets Qt offer the press to the parent widget.
    event->ignore();
    return;
  }
  // The slider must be down before the first move, because QSlider emits sliderMoved only while it
  // is held; this order also puts sliderPressed ahead of it.
  setSliderDown(true);
  trackTo(event->position());
  event->accept();
}

void ODDrawnSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!cell_) {
    QSlider::mouseMoveEvent(event);
    return;
  }
  if (isSliderDown()) trackTo(event->position());
  event->accept();
}

void ODDrawnSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!cell_) {
    QSlider::mouseReleaseEvent(event);
    return;
  }
  if (isSliderDown()) {
    // The last point is applied while the slider is still down, so it counts as part of the drag
    // and the position is final when sliderReleased goes out.
    trackTo(event->position());
    setSliderDown(false);
  }
  event->accept();
}

ODArrowManagedSlider::ODArrowManagedSlider(QWidget* parent, std::unique_ptr<ODSliderCell> cell)
    : ODDrawnSlider(parent, std::move(cell)) {}

// A delegate with the current owner is dropped even if its functions differ; to swap functions for
// one owner, set a delegate with another or no owner first. The flags are read from the member
// because the parameter has been moved from.
void ODArrowManagedSlider::setArrowDelegate(ODArrowManagedSliderDelegate delegate) {
  if (delegate.owner == delegate_.owner) return;
  delegate_ = std::move(delegate);
  delegateRespondsToEncrease_ = bool(delegate_.sliderAskEncreaseValue);
  delegateRespondsToDecrease_ = bool(delegate_.sliderAskDecreaseValue);
}

void ODArrowManagedSlider::enterEvent(QEnterEvent* event) {
  ODDrawnSlider::enterEvent(event);
  // Only in the active window, as the pointer's hover is tracked there alone.
  if (window()->isActiveWindow()) setFocus(Qt::MouseFocusReason);
}

void ODArrowManagedSlider::leaveEvent(QEvent* event) {
  ODDrawnSlider::leaveEvent(event);
  if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
}

void ODArrowManagedSlider::keyPressEvent(QKeyEvent* event) {
  int steps = 0;
  bool increase = true;
  switch (event->key()) {
    case Qt::Key_Up:
      steps = 10;
      break;
    case Qt::Key_Right:
      steps = 1;
      break;
    case Qt::Key_Down:
      steps = 10, increase = false;
      break;
    case Qt::Key_Left:
      steps = 1, increase = false;
      break;
    default:
      ODDrawnSlider::keyPressEvent(event);
      return;
  }
  // The slider's own stepping is never used for the arrows.
  event->accept();
  // The QPointer turns null when the owner is destroyed, while the stored functions remain, so
  // this test must come before either call. The slider does not change its own value for an arrow
  // key; that is left to the delegate.
  if (!delegate_.owner) return;
  if (increase && delegateRespondsToEncrease_) delegate_.sliderAskEncreaseValue(this, steps);
  if (!increase && delegateRespondsToDecrease_) delegate_.sliderAskDecreaseValue(this, steps);
}

ODGraySlider::ODGraySlider(QWidget* parent) : ODArrowManagedSlider(parent, std::make_unique<ODGraySliderCell>()) {}

void ODGraySlider::setDelegate(ODGraySliderDelegate delegate) {
  if (delegate.owner == delegate_.owner) return;
  delegate_ = std::move(delegate);
}

// The delegate is told before the base class moves the knob, so it can still read the value from
// before the drag. The tracking flag is set only if a start was reported, which keeps starts and
// finishes paired.
void ODGraySlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && delegate_.owner && delegate_.sliderWillStartTracking && !tracking_) {
    tracking_ = true;
    delegate_.sliderWillStartTracking(this);
  }
  ODArrowManagedSlider::mousePressEvent(event);
}

// The base class goes first, so the delegate finds the final position applied and the slider
// released.
void ODGraySlider::mouseReleaseEvent(QMouseEvent* event) {
  ODArrowManagedSlider::mouseReleaseEvent(event);
  if (tracking_ && event->button() == Qt::LeftButton) {
    // Cleared before the call so that the drag already counts as over while the delegate runs. The
    // owner is tested again because it may have been destroyed during the drag.
    tracking_ = false;
    if (delegate_.owner && delegate_.sliderDidFinishTracking) delegate_.sliderDidFinishTracking(this);
  }
}

ODGraySliderC::ODGraySliderC(QWidget* parent) : ODDrawnSlider(parent, std::make_unique<ODGraySliderCCell>()) {}

QSize ODGraySliderC::sizeHint() const { return QSize(ODDrawnSlider::sizeHint().width(), 14); }

ODGrayCircularSliderC::ODGrayCircularSliderC(QWidget* parent)
    : ODDrawnSlider(parent, std::make_unique<ODGrayCircularSliderCCell>()) {}

}  // namespace od
