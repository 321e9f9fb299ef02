/*
 * Chooses and places the picture pieces of a push button, a segmented control, a pop-up button and
 * a zoom slider. The button and the segmented control build their piece names through
 * hoButtonPiece and so share one set of pictures, while the pop-up names its own and the slider
 * asks overridable methods. Sizes are read from the pictures, so replacing a picture also changes
 * the layout. The only state a cell here keeps is drawingDisabled_, which ODSegmentedCell::draw
 * sets for the length of one pass.
 */
#include "Views/Kit/Drawn/ODDrawnThreePart.h"

#include <cmath>

namespace od {

namespace {

// The piece's spelling goes into the name unchanged, and "left" is lower case while "Center",
// "Right" and "Separ" are capitalised: "Normal" with "left" asks for Ho_Button_Normal_left.
const ODKitImage& hoButtonPiece(const char* state, const char* piece) {
  return drawnImage(std::string("Ho_Button_") + state + "_" + piece);
}

// A button in a row is pressed while the mouse is down on it or while it is the chosen
// one; alone, only while the mouse is down.
const char* threePartStateWord(const ODButtonState& s) {
  // The window is tested first, so even a held or chosen button looks inactive outside the active
  // window. Only a state of exactly 1 counts as chosen.
  if (!s.windowKey) return "Inactive";
  const bool pressed = s.highlighted || (ODStripButtonCell::inRow(s) && s.state == 1);
  return pressed ? "Pressed" : "Normal";
}

}  // namespace

// ---- The button ---------------------------------------------------------------------------

const ODKitImage& ODButtonCell::leftRoundedBorder(const ODButtonState& s) const {
  return hoButtonPiece(threePartStateWord(s), "left");
}
const ODKitImage& ODButtonCell::fillImage(const ODButtonState& s) const {
  return hoButtonPiece(threePartStateWord(s), "Center");
}
const ODKitImage& ODButtonCell::rightRoundedBorder(const ODButtonState& s) const {
  return hoButtonPiece(threePartStateWord(s), "Right");
}
const ODKitImage& ODButtonCell::separatorImage(const ODButtonState& s) const {
  // Makes the same choices in the same order as threePartStateWord; the two have to change
  // together or separators stop matching the caps beside them.
  if (!s.windowKey) return hoButtonPiece("Inactive", "Separ");
  if (s.highlighted || (ODStripButtonCell::inRow(s) && s.state == 1)) return hoButtonPiece("Pressed", "Separ");
  return hoButtonPiece("Normal", "Separ");
}

ODButton::ODButton(QWidget* parent) : ODDrawnButton(std::make_unique<ODButtonCell>(), parent) {}

// ---- The segmented control ------------------------------------------------------------------

const ODKitImage& ODSegmentedCell::endImage(const char* side, int index, const std::vector<ODSegment>& segments) const {
  // Serves the centre piece as well as the ends. The index is not checked, so it must lie within
  // segments. Being disabled outranks being selected, and windowKey() is read here too, so the
  // answer also holds for calls made outside draw.
  const ODSegment& segment = segments[std::size_t(index)];
  if (!segment.enabled || drawingDisabled_ || !windowKey()) return hoButtonPiece("Inactive", side);
  return hoButtonPiece(segment.selected ? "Pressed" : "Normal", side);
}

const ODKitImage& ODSegmentedCell::leftImageForSegment(int index, const std::vector<ODSegment>& segments) const {
  // Inner segments get the empty picture in place of a cap. In a control with a single segment,
  // index 0 passes both this test and the one for the right end, so it gets both caps.
  return index == 0 ? endImage("left", index, segments) : noDrawnImage();
}
const ODKitImage& ODSegmentedCell::rightImageForSegment(int index, const std::vector<ODSegment>& segments) const {
  return index + 1 == int(segments.size()) ? endImage("Right", index, segments) : noDrawnImage();
}
const ODKitImage& ODSegmentedCell::fillImageForSegment(int index, const std::vector<ODSegment>& segments) const {
  return endImage("Center", index, segments);
}
const ODKitImage& ODSegmentedCell::separatorImageBetweenSegments(int a, int b,
                                                                 const std::vector<ODSegment>& segments) const {
  // One enabled neighbour is enough for the normal separator. Selection plays no part, so unlike a
  // button's separator this one has no pressed look.
  const bool either = segments[std::size_t(a)].enabled || segments[std::size_t(b)].enabled;
  return hoButtonPiece(either && windowKey() ? "Normal" : "Inactive", "Separ");
}

void ODSegmentedCell::drawSegment(QPainter& painter, int index, const QRectF& f,
                                  const std::vector<ODSegment>& segments) const {
  drawThreePart(painter, leftImageForSegment(index, segments), fillImageForSegment(index, segments),
                rightImageForSegment(index, segments), f);
  const ODSegment& segment = segments[std::size_t(index)];
  QColor title(Qt::white);
  if (!segment.enabled || drawingDisabled_) title.setAlphaF(0.6f);
  drawStyledTitle(painter, segment.label, f.translated(0, 1), ODTitleStyle{QFont(), title, std::nullopt, QPointF()});
}

void ODSegmentedCell::draw(QPainter& painter, const QRectF& f, const std::vector<ODSegment>& segments,
                           bool enabled) const {
  // Outside the active window every segment draws its inactive look.
  drawingDisabled_ = !enabled || !windowKey();
  // All segments are painted before any separator, so the separators lie on top where they meet.
  for (int i = 0; i < int(segments.size()); ++i) drawSegment(painter, i, segmentFrame(i, f, segments), segments);
  const double separatorWidth = hoButtonPiece("Normal", "Separ").size.width();
  double edge = f.x();
  for (int i = 0; i + 1 < int(segments.size()); ++i) {
    // Each separator starts where its left segment ends, and one further point is stepped over
    // after it. Widths 30, 40 and 50 from x = 0 put separators at 30 and 71; one segment or none
    // gets no separator.
    edge += segments[std::size_t(i)].width;
    drawDrawnImage(painter, separatorImageBetweenSegments(i, i + 1, segments),
                   QRectF(edge, f.y(), separatorWidth, f.height()));
    edge += 1;
  }
  // Cleared so that a later call to the picture methods from outside draw depends on the segment
  // and the window alone.
  drawingDisabled_ = false;
}

// ---- The pop-up button ----------------------------------------------------------------------

std::array<std::string, 3> ODPopUpButtonCell::pieceNames(const ODPopUpState& s) const {
  // Disabled outranks highlighted. Its centre belongs to a differently named set, so these names
  // can't be built from a state word like the others. drawBezel relies on the order left, centre,
  // right.
  if (!s.enabled) return {"R_Popup_Inactive_Separ", "H_SC_Inactive_Center", "R_Popup_Inactive_Right"};
  const std::string word = s.highlighted ? "Pressed" : "Normal";
  return {"R_Popup_" + word + "_Separ", "R_Popup_" + word + "_Center", "R_Popup_" + word + "_Right"};
}

void ODPopUpButtonCell::drawBezel(QPainter& painter, const QRectF& f, const ODPopUpState& s) const {
  const auto names = pieceNames(s);
  // Fixed end widths keep the bezel's joints still when the state changes. The centre takes what
  // is left, so the frame must be at least as wide as both ends: with ends of 2 and 20, a frame
  // 100 wide leaves 78.
  const double sw = drawnImage("R_Popup_Normal_Separ").size.width();
  const double rw = drawnImage("R_Popup_Normal_Right").size.width();
  drawDrawnImage(painter, drawnImage(names[0]), QRectF(f.x(), f.y(), sw, f.height()));
  drawDrawnImage(painter, drawnImage(names[1]), QRectF(f.x() + sw, f.y(), f.width() - sw - rw, f.height()));
  drawDrawnImage(painter, drawnImage(names[2]), QRectF(f.x() + f.width() - rw, f.y(), rw, f.height()));
}

ODPopUpButton::ODPopUpButton(QWidget* parent) : ODDrawnPopUpButton(std::make_unique<ODPopUpButtonCell>(), parent) {}

// ---- The zoom slider ------------------------------------------------------------------------

QRectF ODZoomSliderCell::barRect(const QRectF& t) const {
  const double sw = startCapImage().size.width(), ew = endCapImage().size.width();
  const double fh = centerFillImage().size.height();
  // Whole points keep the bar's edges sharp. With caps 4 wide and a fill 6 high, a 100 × 21 track
  // at the origin gives x = 4, y = 7 (from 7.5), width 92 and height 6.
  return QRectF(std::trunc(t.x() + sw), std::trunc(t.y() + (t.height() - fh) / 2), std::ceil(t.width() - sw - ew), fh);
}

QRectF ODZoomSliderCell::knobImageRect(const QRectF& k, const ODSliderState& s) const {
  // Uses the size of the picture about to be shown, so a pressed knob of another size stays
  // centred. A 14 × 16 picture in a knob rectangle (10, 0, 17, 21) lands at x = 12 (from 11.5) and
  // y = 2 (from 2.5).
  const QSizeF size = (s.highlighted ? highlightedKnobImage() : normalKnobImage()).size;
  return QRectF(std::ceil(k.x() + (k.width() - size.width()) / 2), std::trunc(k.y() + (k.height() - size.height()) / 2),
                size.width(), size.height());
}

// Taken from the normal picture even during a press, so the thickness stays the same when the
// knob's picture changes.
double ODZoomSliderCell::knobThickness(const ODSliderState&) const { return normalKnobImage().size.width(); }

void ODZoomSliderCell::draw(QPainter& painter, const QRectF& bounds, const ODSliderState& s) const {
  // The bar goes first so that the knob covers it.
  drawThreePart(painter, startCapImage(), centerFillImage(), endCapImage(), barRect(bounds));
  drawDrawnImage(painter, s.highlighted ? highlightedKnobImage() : normalKnobImage(),
                 knobImageRect(frameworkKnobRect(bounds, s), s));
}

ODZoomSlider::ODZoomSlider(QWidget* parent) : ODDrawnSlider(parent, std::make_unique<ODZoomSliderCell>()) {
  // The cell lays its bar out along x only, so the slider is made horizontal from the start.
  setOrientation(Qt::Horizontal);
}

}  // namespace od
