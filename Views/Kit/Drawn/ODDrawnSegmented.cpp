/*
 * Draws segmented controls from pictures and turns clicks into a single selected segment. The
 * widget owns the segments and a drawing cell: it passes the segments to the cell for each paint
 * and press, and the cell keeps just the state needed to draw, such as which segment is held down.
 * Two families of cells exist, one that builds each segment from separate left, middle and right
 * pictures, and one that slices a single picture per segment. Both leave one point between
 * neighbors for a separator, and the widget's sizes and hit tests count that point too. The
 * selection itself is decided in the widget's press and release handlers, not in the cell.
 */
#include "Views/Kit/Drawn/ODDrawnSegmented.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"

namespace od {

namespace {
// Half-open containment, as the segment tests are written.
bool pointInSegmentRect(QPointF p, const QRectF& r) {
  // QRectF::contains would accept the right and bottom edges as well, and a point on a shared edge
  // would then fall into two rectangles.
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}
}  // namespace

// Adds up the widths before the index plus one point each for the separators: with widths 30 and
// 40 in a frame at 0, segment 1 starts at 31. The index must name an existing segment, as nothing
// checks it here.
QRectF ODDrawnSegmentedCell::segmentFrame(int index, const QRectF& frame, const std::vector<ODSegment>& segments) {
  double x = frame.x();
  for (int i = 0; i < index; ++i) x += segments[std::size_t(i)].width + 1;
  return QRectF(x, frame.y(), segments[std::size_t(index)].width, frame.height());
}

// ---- The gray and black looks ---------------------------------------------------------

const ODKitImage& ODBaseCustomSegmentedControlCell::leftSideDisabledlImage() const { return noDrawnImage(); }
// The base answers with the empty picture for each piece and state. A look that lacks one need not
// override its getter: the piece draws nothing and, as a cap, takes no width.
const ODKitImage& ODBaseCustomSegmentedControlCell::leftSideNormalImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::leftSidePressedImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::leftSideActiveImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::middleSideDisabledlImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::middleSideNormalImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::middleSidePressedImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::middleSideActiveImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::rightSideDisabledlImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::rightSideNormalImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::rightSidePressedImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::rightSideActiveImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::separatorDisabledImage() const { return noDrawnImage(); }
const ODKitImage& ODBaseCustomSegmentedControlCell::separatorNormalImage() const { return noDrawnImage(); }

// Picks one picture by position and state. The references handed out refer to pictures kept for
// the life of the process, so callers can hold them while drawing.
const ODKitImage& ODBaseCustomSegmentedControlCell::pieceImage(Piece piece, int s,
                                                               const std::vector<ODSegment>& segments) const {
  const ODSegment& segment = segments[std::size_t(s)];
  // The first match wins: disabled, then pressed, then selected, then normal. A selected segment
  // therefore shows the pressed picture while held, and a disabled one shows neither press nor
  // selection. The arrays below are indexed by this number and must keep the same order.
  const int state = !segment.enabled ? 0 : s == pressedSegment_ ? 1 : segment.selected ? 2 : 3;
  switch (piece) {
    case Piece::left: {
      // Filling the array calls all four getters, so drawing one state also looks up the pictures
      // of the other three.
      const ODKitImage* images[] = {&leftSideDisabledlImage(), &leftSidePressedImage(), &leftSideActiveImage(),
                                    &leftSideNormalImage()};
      return *images[state];
    }
    case Piece::right: {
      const ODKitImage* images[] = {&rightSideDisabledlImage(), &rightSidePressedImage(), &rightSideActiveImage(),
                                    &rightSideNormalImage()};
      return *images[state];
    }
    case Piece::middle:
      break;
  }
  // Reached for the middle piece, which the switch leaves to the code after it.
  const ODKitImage* images[] = {&middleSideDisabledlImage(), &middleSidePressedImage(), &middleSideActiveImage(),
                                &middleSideNormalImage()};
  return *images[state];
}

const ODKitImage& ODBaseCustomSegmentedControlCell::leftImageForSegment(int s,
                                                                        const std::vector<ODSegment>& segments) const {
  // Only the first segment has an outer left edge. The others use their middle picture as the left
  // cap, which keeps inner edges flat.
  return pieceImage(s == 0 ? Piece::left : Piece::middle, s, segments);
}
const ODKitImage& ODBaseCustomSegmentedControlCell::fillImageForSegment(int s,
                                                                        const std::vector<ODSegment>& segments) const {
  return pieceImage(Piece::middle, s, segments);
}
const ODKitImage& ODBaseCustomSegmentedControlCell::rightImageForSegment(int s,
                                                                         const std::vector<ODSegment>& segments) const {
  // The mirror case: the last segment gets the outer right edge. A lone segment is first and last
  // at once, so it has both outer caps.
  return pieceImage(s + 1 == int(segments.size()) ? Piece::right : Piece::middle, s, segments);
}
const ODKitImage& ODBaseCustomSegmentedControlCell::separatorImage(bool enabled) const {
  // Chosen by the state of the whole control, not by the segments on either side.
  return enabled ? separatorNormalImage() : separatorDisabledImage();
}

// Draws the three pieces first and the title over them. The state is read from the segment and
// from the cell's pressed segment, so a repaint is all it takes to show a change.
void ODBaseCustomSegmentedControlCell::drawSegment(QPainter& painter, int s, const QRectF& f,
                                                   const std::vector<ODSegment>& segments) const {
  const ODKitImage& left = leftImageForSegment(s, segments);
  const ODKitImage& fill = fillImageForSegment(s, segments);
  const ODKitImage& right = rightImageForSegment(s, segments);
  // The pictures stop one point above the bottom of the frame, as do the separators in draw().
  drawThreePart(painter, left, fill, right, QRectF(f.x(), f.y(), f.width(), f.height() - 1));
  // The label's rectangle is moved down by a point. A custom label receives this moved rectangle
  // and must not shift it again.
  const QRectF label = f.translated(0, 1);
  if (drawsCustomLabel()) {
    drawLabelForSegment(painter, s, label, segments);
    return;
  }
  const ODSegment& segment = segments[std::size_t(s)];
  QColor color(Qt::white);
  // A disabled title stays white but is drawn at 60 percent opacity.
  if (!segment.enabled) color.setAlphaF(0.6f);
  drawStyledTitle(painter, segment.label, label, ODTitleStyle{QFont(), color, std::nullopt, QPointF()});
}

void ODBaseCustomSegmentedControlCell::draw(QPainter& painter, const QRectF& f, const std::vector<ODSegment>& segments,
                                            bool enabled) const {
  // Segments come first and separators after them, so a separator wider than its one-point gap
  // lies over the neighboring segment instead of under it.
  for (int s = 0; s < int(segments.size()); ++s) drawSegment(painter, s, segmentFrame(s, f, segments), segments);
  // The width comes from the normal picture even when the disabled one is drawn, so the layout
  // does not depend on the control's state.
  const double separatorWidth = separatorNormalImage().size.width();
  double widths = 0;
  for (int i = 0; i + 1 < int(segments.size()); ++i) {
    widths += segments[std::size_t(i)].width;
    // Adding i accounts for the separators already passed. With widths 30, 40 and 50 from x 0, the
    // separators start at 30 and 71, just where segments 0 and 1 end.
    drawDrawnImage(painter, separatorImage(enabled), QRectF(f.x() + widths + i, f.y(), separatorWidth, f.height() - 1));
  }
}

void ODBaseCustomSegmentedControlCell::startTracking(QPointF p, const QRectF& b,
                                                     const std::vector<ODSegment>& segments) {
  // A fixed test of three regions, each as wide as the first segment: a press on the
  // border between two segments, or beyond the second, gives 2.
  const double w0 = segments.empty() ? 0 : segments[0].width;
  // With a first width of 30 and bounds at 0, x from 1 up to 30 gives 0 and x from 31 up to 61
  // gives 1. The result affects only which pressed picture is drawn; the widget finds the clicked
  // segment by its own test.
  if (pointInSegmentRect(p, QRectF(b.x() + 1, b.y() + 1, w0 - 1, b.height() - 1)))
    pressedSegment_ = 0;
  else if (pointInSegmentRect(p, QRectF(b.x() + w0 + 1, b.y(), w0, b.height())))
    pressedSegment_ = 1;
  else
    pressedSegment_ = 2;
}

// The getters of this look each name one stored picture. The name is looked up on each call but
// the picture is loaded only the first time, and a missing one comes back empty, so that piece is
// left out while the rest still draws.
const ODKitImage& ODGraySegmentedControlCell::leftSideDisabledlImage() const {
  return drawnImage("GraySegmentedControl_Left_Disable");
}
const ODKitImage& ODGraySegmentedControlCell::leftSideNormalImage() const {
  return drawnImage("GraySegmentedControl_Left_Normal");
}
const ODKitImage& ODGraySegmentedControlCell::leftSidePressedImage() const {
  return drawnImage("GraySegmentedControl_Left_Pressed");
}
const ODKitImage& ODGraySegmentedControlCell::leftSideActiveImage() const {
  return drawnImage("GraySegmentedControl_Left_Active");
}
const ODKitImage& ODGraySegmentedControlCell::middleSideDisabledlImage() const {
  return drawnImage("GraySegmentedControl_Middle_Disable");
}
const ODKitImage& ODGraySegmentedControlCell::middleSideNormalImage() const {
  return drawnImage("GraySegmentedControl_Middle_Normal");
}
const ODKitImage& ODGraySegmentedControlCell::middleSidePressedImage() const {
  return drawnImage("GraySegmentedControl_Middle_Pressed");
}
const ODKitImage& ODGraySegmentedControlCell::middleSideActiveImage() const {
  return drawnImage("GraySegmentedControl_Middle_Active");
}
const ODKitImage& ODGraySegmentedControlCell::rightSideDisabledlImage() const {
  return drawnImage("GraySegmentedControl_Right_Disable");
}
const ODKitImage& ODGraySegmentedControlCell::rightSideNormalImage() const {
  return drawnImage("GraySegmentedControl_Right_Normal");
}
const ODKitImage& ODGraySegmentedControlCell::rightSidePressedImage() const {
  return drawnImage("GraySegmentedControl_Right_Pressed");
}
const ODKitImage& ODGraySegmentedControlCell::rightSideActiveImage() const {
  return drawnImage("GraySegmentedControl_Right_Active");
}
// Used when the whole control is disabled; its own width is not consulted when the separators are
// laid out.
const ODKitImage& ODGraySegmentedControlCell::separatorDisabledImage() const {
  return drawnImage("GraySegmentedControl_Separator_Disable");
}
const ODKitImage& ODGraySegmentedControlCell::separatorNormalImage() const {
  return drawnImage("GraySegmentedControl_Separator");
}

void ODBlackSlideShowSegmentedControlCell::drawLabelForSegment(QPainter& painter, int s, const QRectF& rect,
                                                               const std::vector<ODSegment>& segments) const {
  const ODSegment& segment = segments[std::size_t(s)];
  // A disabled title turns dark gray at full opacity, where the base look fades white instead.
  const QColor color = segment.enabled ? QColor(Qt::white) : QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f);
  drawStyledTitle(painter, segment.label, rect, ODTitleStyle{QFont(), color, std::nullopt, QPointF()});
}

// ---- The adjustments look -------------------------------------------------------------

const ODKitImage& ODCustomSegmentedCell::normalImageForSegment(int, const std::vector<ODSegment>&) const {
  // The base has no pictures. A look overrides the states it can show, and the rest draw nothing.
  return noDrawnImage();
}
const ODKitImage& ODCustomSegmentedCell::hoverImageForSegment(int, const std::vector<ODSegment>&) const {
  return noDrawnImage();
}
const ODKitImage& ODCustomSegmentedCell::pressedImageForSegment(int, const std::vector<ODSegment>&) const {
  return noDrawnImage();
}
const ODKitImage& ODCustomSegmentedCell::pressedInactiveImageForSegment(int, const std::vector<ODSegment>&) const {
  return noDrawnImage();
}
const ODKitImage& ODCustomSegmentedCell::inactiveImageForSegment(int, const std::vector<ODSegment>&) const {
  return noDrawnImage();
}

// Selection is tested before the press, so a selected segment keeps its picture while held and the
// hover picture appears only on an unselected segment being pressed. A disabled segment ignores
// the press but still shows whether it is selected.
const ODKitImage& ODCustomSegmentedCell::currentImageForSegment(int i, const std::vector<ODSegment>& segments) const {
  const ODSegment& segment = segments[std::size_t(i)];
  if (segment.enabled) {
    if (segment.selected) return pressedImageForSegment(i, segments);
    return pressedSegment_ == i ? hoverImageForSegment(i, segments) : normalImageForSegment(i, segments);
  }
  return segment.selected ? pressedInactiveImageForSegment(i, segments) : inactiveImageForSegment(i, segments);
}

// This and the next two give source rectangles in the picture's own coordinates, not places in the
// control. They measure the current picture, so the slices follow the segment's state.
QRectF ODCustomSegmentedCell::leftImageRectForSegment(int i, const std::vector<ODSegment>& segments) const {
  const QSizeF size = currentImageForSegment(i, segments).size;
  return QRectF(0, 0, leftSideWidthForSegment(i, segments), size.height());
}
QRectF ODCustomSegmentedCell::centerImageRectForSegment(int i, const std::vector<ODSegment>& segments) const {
  const QSizeF size = currentImageForSegment(i, segments).size;
  const double lw = leftSideWidthForSegment(i, segments), rw = rightSideWidthForSegment(i, segments);
  // A picture 20 wide with sides of 3 and 2 leaves a center from 3 to 18, which is 15 wide.
  return QRectF(lw, 0, size.width() - lw - rw, size.height());
}
QRectF ODCustomSegmentedCell::rightImageRectForSegment(int i, const std::vector<ODSegment>& segments) const {
  const QSizeF size = currentImageForSegment(i, segments).size;
  const double rw = rightSideWidthForSegment(i, segments);
  return QRectF(size.width() - rw, 0, rw, size.height());
}

// Gives the gap before segment i, for i from 1 up, and needs at least one segment. With widths 30,
// 40 and 50 from 0, separator 1 is at 30 and separator 2 at 71, each one point before the start
// segmentFrame gives.
double ODCustomSegmentedCell::separatorX(int i, const QRectF& f, const std::vector<ODSegment>& segments) {
  double x = f.x() + segments[0].width;
  for (int k = 2; k <= i; ++k) x += segments[std::size_t(k - 1)].width + 1;
  return x;
}

// Slices one picture into fixed sides and a stretched center, and puts the label on top if the
// look draws its own.
void ODCustomSegmentedCell::drawSegment(QPainter& painter, int i, const QRectF& f,
                                        const std::vector<ODSegment>& segments) const {
  const ODKitImage& image = currentImageForSegment(i, segments);
  const double lw = leftSideWidthForSegment(i, segments), rw = rightSideWidthForSegment(i, segments);
  // The side is skipped at width 0 because drawDrawnImage takes an empty source rectangle to mean
  // the whole picture, not nothing.
  if (lw > 0) drawDrawnImage(painter, image, QRectF(f.x(), f.y(), lw, f.height()), leftImageRectForSegment(i, segments));
  drawDrawnImage(painter, image, QRectF(f.x() + lw, f.y(), f.width() - lw - rw, f.height()),
                 centerImageRectForSegment(i, segments));
  // The same guard as on the left. The right side is placed from f.right(), so it stays flush with
  // the segment's edge whatever the center's width.
  if (rw > 0)
    drawDrawnImage(painter, image, QRectF(f.right() - rw, f.y(), rw, f.height()),
                   rightImageRectForSegment(i, segments));
  if (useCustomLabel()) drawCustomLabelForSegment(painter, i, f, segments);
}

void ODCustomSegmentedCell::draw(QPainter& painter, const QRectF& f, const std::vector<ODSegment>& segments,
                                 bool) const {
  // The separators are taken from segment 0, so an empty control has to leave before it is read.
  if (segments.empty()) return;
  // Separators: the first segment's picture's rightmost column, one point wide.
  const ODKitImage& first = currentImageForSegment(0, segments);
  // For a picture 20 wide this is the column from 19 to 20. It comes from the picture segment 0
  // shows now, so all the separators change with that segment's state.
  const QRectF column(first.size.width() - 1, 0, 1, first.size.height());
  for (int i = 1; i < int(segments.size()); ++i)
    drawDrawnImage(painter, first, QRectF(separatorX(i, f, segments), f.y(), 1, f.height()), column);
  for (int i = 0; i < int(segments.size()); ++i) drawSegment(painter, i, segmentFrame(i, f, segments), segments);
}

// Walks the right edges from the left and stops at the first one beyond the point. With widths 30
// and 40 from 0 the edges are 31 and 72, so x 30, on the separator, belongs to segment 0 and x 31
// to segment 1. The height is not tested.
void ODCustomSegmentedCell::startTracking(QPointF p, const QRectF& b, const std::vector<ODSegment>& segments) {
  // Cleared first, so a press to the right of the last segment leaves no segment pressed instead
  // of the previous one.
  pressedSegment_.reset();
  double edge = b.x();
  for (int i = 0; i < int(segments.size()); ++i) {
    edge += segments[std::size_t(i)].width + 1;
    if (edge > p.x()) {
      pressedSegment_ = i;
      return;
    }
  }
}

namespace {
const ODKitImage& commonSegmentImage(int i, const std::vector<ODSegment>& segments, const char* suffix) {
  // Everything but the last segment uses the left picture, including inner ones. A lone segment
  // counts as last and gets the right picture.
  const bool last = i + 1 == int(segments.size());
  return drawnImage(std::string(last ? "dbl_rght" : "dbl_left") + suffix);
}
}  // namespace

const ODKitImage& ODCommonSegmentedCell::normalImageForSegment(int i, const std::vector<ODSegment>& segments) const {
  return commonSegmentImage(i, segments, "");
}
// Despite the suffix, this is shown for an unselected segment while the mouse button holds it;
// currentImageForSegment does not follow a pointer that merely moves over it.
const ODKitImage& ODCommonSegmentedCell::hoverImageForSegment(int i, const std::vector<ODSegment>& segments) const {
  return commonSegmentImage(i, segments, "_hover");
}
// Shown for the selected segment, held or not.
const ODKitImage& ODCommonSegmentedCell::pressedImageForSegment(int i, const std::vector<ODSegment>& segments) const {
  return commonSegmentImage(i, segments, "_pressed");
}
const ODKitImage& ODCommonSegmentedCell::pressedInactiveImageForSegment(int i,
                                                                        const std::vector<ODSegment>& segments) const {
  return commonSegmentImage(i, segments, "_pressed_inact");
}
const ODKitImage& ODCommonSegmentedCell::inactiveImageForSegment(int, const std::vector<ODSegment>&) const {
  // One picture serves every position, so a disabled, unselected segment looks the same at the end
  // as elsewhere.
  return drawnImage("dbl_inact");
}

// The last segment gives up only its right side, and its center starts at the picture's left edge.
QRectF ODCommonSegmentedCell::centerImageRectForSegment(int i, const std::vector<ODSegment>& segments) const {
  if (i + 1 == int(segments.size())) {
    const QSizeF size = currentImageForSegment(i, segments).size;
    return QRectF(0, 0, size.width() - rightSideWidthForSegment(i, segments), size.height());
  }
  const QSizeF first = currentImageForSegment(0, segments).size;
  // The others leave out two points at each end, measured on the picture segment 0 shows: 20 wide
  // gives a center from 2 to 18.
  return QRectF(2, 0, first.width() - 4, first.height());
}

// Built on the first call and shared by measuring and drawing. Preset changes after that call do
// not reach it.
const ODTitleStyle& ODCommonSegmentedCell::customeLabelStyle() {
  static const ODTitleStyle style = [] {
    ODTitleStyle s{QFont(), toQColor(*adjustComposerLabelColor()), std::nullopt, QPointF()};
    // The shadow is optional, and one without a color of its own falls back to black.
    if (const ODShadowRef shadow = adjustComposerLabelShadow()) {
      s.shadowColor = shadow->shadowColor ? toQColor(*shadow->shadowColor) : QColor(Qt::black);
      // The vertical offset changes sign: a height of -1 becomes 1, which points down in Qt's
      // coordinates.
      s.shadowOffset = QPointF(shadow->shadowOffset.width, -shadow->shadowOffset.height);
    }
    return s;
  }();
  return style;
}

// Measures with the same style that drawCustomLabelForSegment uses, so a width derived from it
// fits the title as drawn.
double ODCommonSegmentedCell::customeLabelWidth(const QString& label) {
  return styledTitleSize(label, customeLabelStyle()).width();
}

void ODCommonSegmentedCell::drawCustomLabelForSegment(QPainter& painter, int i, const QRectF& f,
                                                      const std::vector<ODSegment>& segments) const {
  const QString& label = segments[std::size_t(i)].label;
  const QSizeF size = styledTitleSize(label, customeLabelStyle());
  // Centered across the segment but fixed 4 points below its top: a title 40 wide in a segment of
  // 60 starts 10 points in. The rectangle is exactly the measured size, so a title wider than its
  // segment reaches out equally on both sides.
  drawStyledTitle(painter, label, QRectF(QPointF(f.x() + (f.width() - size.width()) / 2, f.y() + 4), size),
                  customeLabelStyle());
}

double fixedSegmentWidth(const std::vector<double>& labelWidths) {
  double widest = 0;
  // Each label gets 20 points of padding and is rounded up before comparing: 33.2 becomes 54. No
  // labels give 0.
  for (double w : labelWidths) widest = std::max(widest, std::ceil(w + 20));
  return widest;
}

// ---- The widgets ----------------------------------------------------------------------

ODSegmentedControl::ODSegmentedControl(std::unique_ptr<ODDrawnSegmentedCell> cell, QWidget* parent)
    : QWidget(parent), cell_(std::move(cell)) {}

ODSegmentedControl::~ODSegmentedControl() = default;

void ODSegmentedControl::setSegmentCount(int count) {
  // A negative count is treated as 0. Shrinking drops segments from the end with their labels and
  // selection; growing appends default ones and leaves the existing ones alone.
  segments_.resize(std::size_t(std::max(0, count)));
  update();
}

void ODSegmentedControl::setLabel(int i, const QString& label) {
  // An index outside the segments is ignored, here and in the other setters that take one segment.
  if (i < 0 || i >= segmentCount()) return;
  segments_[std::size_t(i)].label = label;
  update();
}

void ODSegmentedControl::setWidth(int i, double width) {
  if (i < 0 || i >= segmentCount()) return;
  segments_[std::size_t(i)].width = width;
  // The size hint is the sum of the widths, so the surrounding layout has to be told as well as
  // the painting.
  updateGeometry();
  update();
}

double ODSegmentedControl::widthForSegment(int i) const {
  return i < 0 || i >= segmentCount() ? 0 : segments_[std::size_t(i)].width;
}

void ODSegmentedControl::setEnabledForSegment(int i, bool enabled) {
  if (i < 0 || i >= segmentCount()) return;
  segments_[std::size_t(i)].enabled = enabled;
  update();
}

// Selects one segment and clears the others. An index that matches none, such as -1, clears the
// selection. No signal is sent from here; selectedSegmentChanged comes from a click.
void ODSegmentedControl::setSelectedSegment(int index) {
  for (int i = 0; i < segmentCount(); ++i) segments_[std::size_t(i)].selected = i == index;
  update();
}

int ODSegmentedControl::selectedSegment() const {
  for (int i = 0; i < segmentCount(); ++i)
    if (segments_[std::size_t(i)].selected) return i;
  // -1 stands for no selection, the same value that setSelectedSegment accepts to clear it.
  return -1;
}

QSize ODSegmentedControl::sizeHint() const {
  double width = 0;
  for (const ODSegment& s : segments_) width += s.width;
  // One point for each separator: widths 30, 40 and 50 make 122. Without segments the maximum
  // keeps this from becoming -1.
  width += std::max(0, segmentCount() - 1);
  return QSize(int(std::ceil(width)), 22);
}

// Tests x alone, so a point above or below the control still finds a segment. That matters on
// release, since Qt keeps sending mouse events to the pressed widget after the pointer has left
// it.
int ODSegmentedControl::segmentAt(QPointF p) const {
  for (int i = 0; i < segmentCount(); ++i) {
    const QRectF f = ODDrawnSegmentedCell::segmentFrame(i, QRectF(rect()), segments_);
    // The extra point gives the separator to the segment on its left, which leaves no gap between
    // segments where a click would be lost.
    if (p.x() >= f.left() && p.x() < f.right() + 1) return i;
  }
  return -1;
}

void ODSegmentedControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The cell has no window of its own to ask, so the active state is handed over before each
  // drawing.
  cell_->setWindowKey(isActiveWindow());
  cell_->draw(painter, QRectF(rect()), segments_, isEnabled());
}

void ODSegmentedControl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Looks that follow their window's active state redraw when it changes.
  if (event->type() == QEvent::ActivationChange) update();
}

// Records the press twice: the cell notes which segment to draw as pressed, and pressedAt_ notes
// which one may be selected on release. The two come from separate hit tests.
void ODSegmentedControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  cell_->startTracking(event->position(), QRectF(rect()), segments_);
  pressedAt_ = segmentAt(event->position());
  update();
}

// A click counts when press and release fall on the same enabled segment and that segment is not
// selected yet. Moving to another segment before letting go cancels it.
void ODSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Tracking ends whether or not the click counts, so the pressed picture goes away with the
  // repaint below.
  cell_->stopTracking();
  const int at = segmentAt(event->position());
  // The test for at >= 0 has to come first: press and release both outside the segments give -1
  // twice, which would match and then be used as an index.
  if (at >= 0 && at == pressedAt_ && segments_[std::size_t(at)].enabled && at != selectedSegment()) {
    // The selection changes before the signal goes out, so a receiver that asks for
    // selectedSegment() gets the new one.
    setSelectedSegment(at);
    emit selectedSegmentChanged(at);
  }
  pressedAt_ = -1;
  update();
}

ODGraySegmentedControlC::ODGraySegmentedControlC(QWidget* parent)
    : ODSegmentedControl(std::make_unique<ODCommonSegmentedCell>(), parent) {}

// Gives all segments the width that the widest label needs. setLabel does not call this, so it has
// to be called after the labels change.
void ODGraySegmentedControlC::updateFixedSegmentWidths() {
  std::vector<double> widths;
  for (const ODSegment& s : segments()) widths.push_back(ODCommonSegmentedCell::customeLabelWidth(s.label));
  const double width = fixedSegmentWidth(widths);
  for (int i = 0; i < segmentCount(); ++i) setWidth(i, width);
}

QSize ODGraySegmentedControlC::sizeHint() const {
  // The cast relies on the constructor above, which always installs this type of cell.
  const auto* common = static_cast<const ODCommonSegmentedCell*>(cell());
  // The height is that of segment 0's normal picture and replaces the base's fixed 22. Without
  // segments there is no picture to measure, so it is 0.
  const int height = segmentCount() > 0 ? int(common->normalImageForSegment(0, segments()).size.height()) : 0;
  return QSize(ODSegmentedControl::sizeHint().width(), height);
}

}  // namespace od
