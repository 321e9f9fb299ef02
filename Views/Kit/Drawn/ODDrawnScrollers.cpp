/*
 * Paints scroll bars from named pictures and lays out a resize grip and a corner picture around
 * them in a scroll area. A scroller asks Qt's style for the groove and knob rectangles, derives
 * the arrow placement from the room the groove leaves, and turns each picture slot into a name
 * through the virtual imageName, which the gray and silver looks answer from tables. The scroll
 * view lets QScrollArea lay out first and then has tile() cut the grip's share from the vertical
 * bar. That cut is repeated after each layout, because the standard layout gives the bar its full
 * height back.
 */
#include "Views/Kit/Drawn/ODDrawnScrollers.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <cmath>

#include "Views/Kit/ODSplitViews.h"

namespace od {

using Slot = ODBaseCustomScroller::Slot;

// ---- The scroller -----------------------------------------------------------------------------

ODBaseCustomScroller::ODBaseCustomScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

// The flag is set for a null window too. From then on a scroller without a parent answers with
// what was given, even if that is nothing, and no longer with window().
void ODBaseCustomScroller::setWindow(QWidget* window) {
  givenWindow_ = window;
  windowGiven_ = true;
}

// A parent takes precedence over a given window. With neither, window() of a parentless widget is
// the widget itself, so the result is null only after setWindow was given null or its window was
// destroyed.
const QWidget* ODBaseCustomScroller::lookWindow() const {
  if (parentWidget() || !windowGiven_) return window();
  return givenWindow_.data();
}

// An unnamed slot is answered before the lookup, so from here an empty name is neither logged as
// missing nor counted among the loaded pictures.
QSizeF ODBaseCustomScroller::slotSize(Slot slot) const {
  const std::string name = imageName(slot);
  return name.empty() ? QSizeF() : drawnImage(name).size;
}

// The room tests run before the edge tests, so they win where both fit: a bar of 100 with its
// track from 2 to 74 leaves 28 and gives atBothEnds, although the track starts below 5. Room is
// matched within one point, and an edge counts as touched when it is less than 5 points away.
ODBaseCustomScroller::Placement ODBaseCustomScroller::arrowPlacement(double length, double slotStart, double slotEnd) {
  const double room = length - (slotEnd - slotStart);
  if (std::abs(60 - room) < 1) return Placement::togetherAtBothEnds;
  if (std::abs(28 - room) < 1) return Placement::atBothEnds;
  if (slotStart < 5) return Placement::togetherAtEnd;
  if (length - slotEnd < 5) return Placement::togetherAtStart;
  return Placement::none;
}

// Returns pictures in drawing order with corners along the bar's long axis; the other coordinate
// stays 0. Nothing is painted, so the result can be checked without a visible bar. A slot the look
// leaves unnamed is dropped, but the remaining pictures keep the places computed for them.
std::vector<std::pair<Slot, QPointF>> ODBaseCustomScroller::arrowPictures(Placement placement, int which, int p,
                                                                          QSizeF size) const {
  std::vector<std::pair<Slot, QPointF>> out;
  auto at = [&](Slot slot, double along) {
    if (imageName(slot).empty()) return;  // an empty slot draws nothing
    out.emplace_back(slot, isVerticalScroller() ? QPointF(0, along) : QPointF(along, 0));
  };
  const bool vertical = isVerticalScroller();
  const double length = vertical ? size.height() : size.width();
  auto extent = [&](Slot slot) { return vertical ? slotSize(slot).height() : slotSize(slot).width(); };
  // The increment pair at the far end, the inverted pair at the near end.
  const Slot inc = vertical ? (p == 0 ? arrowDownSelected : arrowDown) : (p == 0 ? arrowRightSelected : arrowRight);
  // p names the pressed arrow, not a position: 0 switches both the normal and the inverted
  // increment arrow to their selected slots, and 1 does the same for the decrement arrows.
  const Slot dec = vertical ? (p == 1 ? arrowUpSelected : arrowUp) : (p == 1 ? arrowLeftSelected : arrowLeft);
  const Slot incInverted = vertical ? (p == 1 ? arrowDownInvertedSelected : arrowDownInverted)
                                    : (p == 1 ? arrowRightInvertedSelected : arrowRightInverted);
  const Slot decInverted = vertical ? (p == 0 ? arrowUpInvertedSelected : arrowUpInverted)
                                    : (p == 0 ? arrowLeftInvertedSelected : arrowLeftInverted);
  // Measured back from the far end: with a length of 100, an increment arrow of 14 and a decrement
  // arrow of 14, they start at 86 and 72. The extents are those of the slots chosen above, so a
  // selected picture is measured by its own size.
  const double incAt = length - extent(inc), decAt = incAt - extent(dec);
  switch (placement) {
    // Here and in togetherAtStart the parameter which is not consulted: a call for either arrow
    // returns the complete set.
    case Placement::togetherAtBothEnds:
      at(inc, incAt);
      at(dec, decAt);
      at(incInverted, 0);
      at(decInverted, extent(incInverted));
      break;
    case Placement::atBothEnds:
      // Each call gives one end: the decrement arrow at the start, or the increment arrow flush
      // with the far edge. A full bar needs both calls.
      if (which != 0) {
        const Slot first = vertical ? (p == 1 ? topVSelected : topV) : (p == 1 ? leftHSelected : leftH);
        at(first, 0);
      } else {
        const Slot last = vertical ? (p == 0 ? bottomVSelected : bottomV) : (p == 0 ? rightHSelected : rightH);
        at(last, length - extent(last));
      }
      break;
    case Placement::togetherAtEnd:
      // The call for the decrement arrow supplies the arrowless cap at the near end, and the call
      // for the increment arrow supplies the whole pair at the far end.
      if (which == 1) {
        at(vertical ? noArrowV : noArrowH, 0);
      } else if (which == 0) {
        at(inc, incAt);
        at(dec, decAt);
      }
      break;
    case Placement::togetherAtStart: {
      at(incInverted, 0);
      at(decInverted, extent(incInverted));
      const Slot cap = vertical ? noArrowVInverted : noArrowHInverted;
      // The cap closes the end without arrows, so it is placed by its own extent: 14 long in a bar
      // of 100 puts it at 86.
      at(cap, length - extent(cap));
      break;
    }
    case Placement::none: break;
  }
  return out;
}

// Works from the back to the front: custom track, then whatever the style still draws, then the
// custom knob, then the arrows. The style runs after the track so that its knob lands on top of
// it.
void ODBaseCustomScroller::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  // Converting to QRectF makes bottom() and right() the true far edges. QRect would report one
  // less, and the room passed to arrowPlacement would be a point too large.
  const QRectF groove = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, this);
  const QRectF knob = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
  const bool vertical = isVerticalScroller();
  // The parts the look leaves to the style.
  QStyleOptionSlider system = opt;
  // Starting from nothing and adding parts keeps the style's own arrow buttons out of the request,
  // whichever parts the look takes over.
  system.subControls = QStyle::SC_None;
  if (!shouldUseCustomKnobSlot())
    system.subControls |= QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarAddPage | QStyle::SC_ScrollBarSubPage;
  if (!shouldUseCustomKnob()) system.subControls |= QStyle::SC_ScrollBarSlider;
  if (shouldUseCustomKnobSlot()) {
    // The window color goes under the track picture, so it shows through wherever that picture is
    // translucent or missing.
    painter.fillRect(groove, palette().window());
    drawDrawnImage(painter, drawnImage(imageName(vertical ? scrollerTrackVertImage : scrollerTrackHorImage)), groove);
  }
  if (system.subControls != QStyle::SC_None) style()->drawComplexControl(QStyle::CC_ScrollBar, &system, &painter, this);
  if (shouldUseCustomKnob() && !knob.isEmpty()) {
    if (vertical) {
      const ODKitImage &top = drawnImage(imageName(knobTopImage)), &mid = drawnImage(imageName(knobMidImage)),
                       &bottom = drawnImage(imageName(knobBottomImage));
      // Centers the knob at the middle picture's own width: a knob 16 wide and a picture 12 wide
      // give an inset of 2 on each side. A wider picture gives a negative inset, which widens the
      // rectangle instead.
      const double inset = (knob.width() - mid.size.width()) * 0.5;
      const QRectF r = knob.adjusted(inset, 0, -inset, 0);
      const double th = top.size.height(), bh = bottom.size.height();
      drawDrawnImage(painter, top, QRectF(r.x(), r.y(), r.width(), th));
      // The middle takes what the two caps leave: a knob 60 high with caps of 6 and 8 leaves 46.
      drawDrawnImage(painter, mid, QRectF(r.x(), r.y() + th, r.width(), r.height() - th - bh));
      drawDrawnImage(painter, bottom, QRectF(r.x(), r.bottom() - bh, r.width(), bh));
    } else {
      const ODKitImage& mid = drawnImage(imageName(knobMidHorImage));
      // The same centering across the bar, by height this time; drawThreePart then handles the
      // caps along it.
      const double inset = (knob.height() - mid.size.height()) * 0.5;
      drawThreePart(painter, drawnImage(imageName(knobLeftImage)), mid, drawnImage(imageName(knobRightImage)),
                    knob.adjusted(0, inset, 0, -inset));
    }
  }
  const bool sunken = opt.state & QStyle::State_Sunken;
  // The active sub-control counts only while the bar is held down. Dragging the knob or pressing
  // the track gives -1, so neither arrow is drawn pressed.
  const int pressed = !sunken                                               ? -1
                      : (opt.activeSubControls & QStyle::SC_ScrollBarAddLine) ? 0
                      : (opt.activeSubControls & QStyle::SC_ScrollBarSubLine) ? 1
                                                                              : -1;
  // The groove rectangle comes from the style even when the track is drawn from a picture, so the
  // style's layout decides where this look's arrows go.
  const Placement placement = vertical ? arrowPlacement(height(), groove.top(), groove.bottom())
                                       : arrowPlacement(width(), groove.left(), groove.right());
  // Both arrows are asked for in turn, since several placements return one end per call.
  for (int which : {1, 0})
    for (const auto& [slot, origin] : arrowPictures(placement, which, pressed, QSizeF(size())))
      drawDrawnImageAt(painter, drawnImage(imageName(slot)), origin);
}

// A look may choose its pictures by the window's active state, and imageName reads that state only
// while painting, so a change has to trigger a repaint.
void ODBaseCustomScroller::changeEvent(QEvent* event) {
  QScrollBar::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) update();
}

std::string ODGrayScroller::imageName(Slot slot) const {
  // Indexed by the Slot value, so the entries must stay in the order of the enum. Adding or moving
  // a slot means changing this table and the silver one alike. An empty entry means the look has
  // no picture there.
  static const char* const names[] = {
      "GrayScrollerV_Knob_Top", "GrayScrollerV_Knob_Middle", "GrayScrollerV_Knob_Bottom", "GrayScrollerH_Knob_Left",
      "GrayScrollerH_Knob_Middle", "GrayScrollerH_Knob_Right", "GrayScrollerV_Middle", "GrayScrollerH_Middle",
      "GrayScrollerV_Bottom_UpB", "GrayScrollerV_Bottom_UpB_Pressed", "GrayScrollerV_Bottom_DownB",
      "GrayScrollerV_Bottom_DownB_Pressed", "GrayScrollerV_Bottom_UpBInverted", "GrayScrollerV_Bottom_UpB_PressedInverted",
      "GrayScrollerV_Bottom_DownBInverted", "GrayScrollerV_Bottom_DownB_PressedInverted", "GrayScrollerH_Right_LeftB",
      "GrayScrollerH_Right_LeftB_Pressed", "GrayScrollerH_Right_RightB", "GrayScrollerH_Right_RightB_Pressed",
      "", "", "", "",  // no inverted horizontal pair
      "GrayScrollerV_Top", "GrayScrollerV_Top_Pressed", "GrayScrollerV_Bottom", "GrayScrollerV_Bottom_Pressed",
      "GrayScrollerH_Left", "GrayScrollerH_Left_Pressed", "GrayScrollerH_Right", "GrayScrollerH_Right_Pressed",
      "GrayScrollerV_TopNoArrow", "GrayScrollerV_TopNoArrowInverted", "GrayScrollerH_LeftNoArrow", "",
  };
  return names[slot];
}

// Without a window to ask, the inactive pictures are used.
bool ODSilverScroller::showsActiveImages() const {
  const QWidget* w = lookWindow();
  if (!w) return false;
  // The type is masked out and compared whole. Qt::Tool shares bits with plain windows and
  // dialogs, so testing for a single common bit would let those through as well.
  return w->isActiveWindow() || (w->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
}

std::string ODSilverScroller::imageName(Slot slot) const {
  // The active picture and, where one exists, the inactive one.
  static const std::pair<const char*, const char*> names[] = {
      {"SilverScrollerV_Knob_Top", "SilverScrollerV_Knob_Top_Inactive"},
      {"SilverScrollerV_Knob_Middle", "SilverScrollerV_Knob_Middle_Inactive"},
      {"SilverScrollerV_Knob_Bottom", "SilverScrollerV_Knob_Bottom_Inactive"},
      {"SilverScrollerH_Knob_Left", "SilverScrollerH_Knob_Left_Inactive"},
      {"SilverScrollerH_Knob_Middle", "SilverScrollerH_Knob_Middle_Inactive"},
      {"SilverScrollerH_Knob_Right", "SilverScrollerH_Knob_Right_Inactive"},
      {"SilverScrollerV_Middle", nullptr},
      {"SilverScrollerH_Middle", nullptr},
      {"SilverScrollerV_Bottom_UpB", "SilverScrollerV_Bottom_UpB_Inactive"},
      {"SilverScrollerV_Bottom_UpB_Pressed", nullptr},
      {"SilverScrollerV_Bottom_DownB", "SilverScrollerV_Bottom_DownB_Inactive"},
      {"SilverScrollerV_Bottom_DownB_Pressed", nullptr},
      {"SilverScrollerV_Bottom_UpBInverted", "SilverScrollerV_Bottom_UpB_InactiveInverted"},
      {"SilverScrollerV_Bottom_UpB_PressedInverted", nullptr},
      {"SilverScrollerV_Bottom_DownBInverted", "SilverScrollerV_Bottom_DownB_InactiveInverted"},
      {"SilverScrollerV_Bottom_DownB_PressedInverted", nullptr},
      {"SilverScrollerH_Right_LeftB", "SilverScrollerH_Right_LeftB_Inactive"},
      {"SilverScrollerH_Right_LeftB_Pressed", nullptr},
      {"SilverScrollerH_Right_RightB", "SilverScrollerH_Right_RightB_Inactive"},
      {"SilverScrollerH_Right_RightB_Pressed", nullptr},
      {"SilverScrollerH_Right_LeftBInverted", "SilverScrollerH_Right_LeftB_InactiveInverted"},
      {"SilverScrollerH_Right_LeftB_PressedInverted", nullptr},
      {"SilverScrollerH_Right_RightBInverted", "SilverScrollerH_Right_RightB_InactiveInverted"},
      {"SilverScrollerH_Right_RightB_PressedInverted", nullptr},
      {"SilverScrollerV_Top", "SilverScrollerV_Top_Inactive"},
      {"SilverScrollerV_Top_Pressed", nullptr},
      {"SilverScrollerV_Bottom", "SilverScrollerV_Bottom_Inactive"},
      {"SilverScrollerV_Bottom_Pressed", nullptr},
      {"SilverScrollerH_Left", "SilverScrollerH_Left_Inactive"},
      {"SilverScrollerH_Left_Pressed", nullptr},
      {"SilverScrollerH_Right", "SilverScrollerH_Right_Inactive"},
      {"SilverScrollerH_Right_Pressed", nullptr},
      {"SilverScrollerV_TopNoArrow", nullptr},
      {"SilverScrollerV_TopNoArrowInverted", nullptr},
      {"SilverScrollerH_LeftNoArrow", nullptr},
      {"SilverScrollerH_LeftNoArrowInverted", nullptr},
  };
  const auto& [active, inactive] = names[slot];
  // The window is asked only if an inactive picture exists; a slot without one keeps its active
  // picture everywhere.
  return inactive && !showsActiveImages() ? inactive : active;
}

// ---- The scroll view --------------------------------------------------------------------------

ODBaseCustomScrollView::ODBaseCustomScrollView(QWidget* parent) : QScrollArea(parent) {}

// The QPointer reads null if the grip has already been destroyed, and deleting null does nothing.
ODBaseCustomScrollView::~ODBaseCustomScrollView() { delete resizer_; }

// isVisibleTo the view asks whether the bar would show if the view did, so the answer is useful
// before the view itself is on screen.
bool ODBaseCustomScrollView::isVerticalScrollerVisible() const { return verticalScrollBar()->isVisibleTo(this); }
bool ODBaseCustomScrollView::isHorizontalScrollerVisible() const { return horizontalScrollBar()->isVisibleTo(this); }

// Creates or destroys the grip, then forces a layout at once, so the geometry is up to date when
// the call returns. Setting the same value again changes nothing, which prevents a second grip.
void ODBaseCustomScrollView::setHasResizer(bool hasResizer) {
  if (hasResizer == hasResizer_) return;
  hasResizer_ = hasResizer;
  if (!hasResizer) {
    // Deleting the grip also clears the QPointer, so the layout sent below finds no grip in tile()
    // and leaves the bar at full height.
    delete resizer_;
  } else if (!resizer_) {
    resizer_ = makeResizer(this);
    // A look may make no grip. hasResizer() then still answers true while resizer() is null, and
    // tile() does nothing.
    if (resizer_) {
      const int side = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
      resizer_->setGeometry(0, 0, side, side + 1);
      resizer_->show();
      // Every layout that moves or sizes the bar gives the grip its share again.
      if (QWidget* bar = verticalScrollBar()->parentWidget(); bar && bar != this) bar->installEventFilter(this);
    }
  }
  // The standard layout first (the bar at its full height), then the grip's share.
  QEvent relayout(QEvent::LayoutRequest);
  // Sent rather than posted, so event() runs the base layout and then tile() before this returns.
  QCoreApplication::sendEvent(this, &relayout);
}

// Moves the grip to the foot of the bar's place and shortens the bar by the same amount. What gets
// measured is the container Qt puts around the scroll bar, or the bar itself if it sits directly
// in the view.
void ODBaseCustomScrollView::tile() {
  if (!resizer_) return;
  QWidget* bar = verticalScrollBar()->parentWidget();
  if (!bar || bar == this) bar = verticalScrollBar();
  const int side = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
  // With a bar at y 0, 150 high, and side = 17, the grip goes to 133 and the bar becomes 133 high.
  // The next call then finds the grip at bottom() + 1, as QRect's bottom() is 132, and returns
  // without cutting again.
  const QRect g = bar->geometry();
  // Tiled already: the grip sits right below the bar.
  if (resizer_->geometry().topLeft() == QPoint(g.x(), g.bottom() + 1)) return;
  // The grip has to move before the bar is resized. Resizing the bar can call tile() again through
  // the event filter, and that nested call stops only because the grip already sits below the
  // shortened bar.
  resizer_->move(g.x(), g.y() + g.height() - side);
  resizer_->raise();
  bar->setGeometry(g.x(), g.y(), g.width(), g.height() - side);
}

// Catches layouts that move or size the bar's container without a layout event reaching the view.
// The event still goes on to the base class.
bool ODBaseCustomScrollView::eventFilter(QObject* watched, QEvent* event) {
  if (resizer_ && watched == verticalScrollBar()->parentWidget() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move))
    tile();
  return QScrollArea::eventFilter(watched, event);
}

bool ODBaseCustomScrollView::event(QEvent* event) {
  // The base class goes first: its layout would undo an earlier cut, and its painting would cover
  // an earlier drawOverFrame.
  const bool handled = QScrollArea::event(event);
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) tile();
  if (event->type() == QEvent::Paint) {
    QPainter painter(this);
    drawOverFrame(painter);
  }
  return handled;
}

void ODBaseCustomScrollView::drawOverFrame(QPainter& painter) {
  if (!shouldDrawCorner() || !isVerticalScrollerVisible() || !isHorizontalScrollerVisible()) return;
  // The corner is as wide as the vertical bar and as high as the horizontal one, set in by one
  // point when there is a frame. In a view 200 by 150 with bars of 14 and a frame, it starts at
  // 185, 135.
  const double v = verticalScrollBar()->width(), hz = horizontalScrollBar()->height();
  const std::string corner = scrollerCornerImage();
  if (corner.empty()) return;  // a look without a corner picture
  const double b = frameShape() == QFrame::NoFrame ? 0 : 1;
  drawDrawnImage(painter, drawnImage(corner), QRectF(width() - v - b, height() - hz - b, v, hz));
}

ODGrayScrollView::ODGrayScrollView(QWidget* parent) : ODBaseCustomScrollView(parent) {
  // The view takes ownership of a scroll bar set this way and deletes the one it replaces.
  setVerticalScrollBar(new ODGrayScroller(Qt::Vertical, this));
  setHorizontalScrollBar(new ODGrayScroller(Qt::Horizontal, this));
}

std::vector<QRectF> ODGrayScrollView::frameLines() const {
  if (frameShape() != QFrame::Box) return {};
  const QRectF b(rect());
  // The top and bottom lines stop one point short at each end, because the side lines run the full
  // height and already cover the corners.
  return {QRectF(b.x() + 1, b.y(), b.width() - 2, 1), QRectF(b.x() + 1, b.y() + b.height() - 1, b.width() - 2, 1),
          QRectF(b.x(), b.y(), 1, b.height()), QRectF(b.x() + b.width() - 1, b.y(), 1, b.height())};
}

void ODGrayScrollView::drawOverFrame(QPainter& painter) {
  // The corner picture comes first, so the frame lines stay on top of it.
  ODBaseCustomScrollView::drawOverFrame(painter);
  for (const QRectF& line : frameLines()) painter.fillRect(line, QColor::fromRgbF(0.33f, 0.33f, 0.33f));
}

ODSilverScrollView::ODSilverScrollView(QWidget* parent) : ODBaseCustomScrollView(parent) {
  setVerticalScrollBar(new ODSilverScroller(Qt::Vertical, this));
  setHorizontalScrollBar(new ODSilverScroller(Qt::Horizontal, this));
}

// The grip is made as a child of the view, which destroys it if setHasResizer has not done so
// before.
QWidget* ODSilverScrollView::makeResizer(QWidget* parent) const { return new ODSilverResizer(parent); }

}  // namespace od
