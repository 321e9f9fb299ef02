// Scroll bars and scroll areas drawn from named pictures. A custom scroller draws its
// arrows from the look's pictures, placed by where the track leaves room for them, and
// the knob and the knob slot from pictures only when the look asks (else Qt's style
// draws them). A custom scroll view adds an optional resize grip below the vertical
// scroll bar and an optional picture in the corner where the two bars meet.
//
// - Gray: its own arrows and track, the style's knob.
// - Silver: only its own arrows; outside the active window their inactive pictures,
//   unless the window is a tool window that becomes active only when it must.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <string>
#include <utility>
#include <vector>

#include "Views/Kit/Drawn/ODDrawnPainter.h"

class QSizeGrip;

namespace od {

class ODBaseCustomScroller : public QScrollBar {
  Q_OBJECT
 public:
  /// The look's picture slots.
  enum Slot {
    knobTopImage, knobMidImage, knobBottomImage, knobLeftImage, knobMidHorImage, knobRightImage,
    scrollerTrackVertImage, scrollerTrackHorImage,
    arrowUp, arrowUpSelected, arrowDown, arrowDownSelected,
    arrowUpInverted, arrowUpInvertedSelected, arrowDownInverted, arrowDownInvertedSelected,
    arrowLeft, arrowLeftSelected, arrowRight, arrowRightSelected,
    arrowLeftInverted, arrowLeftInvertedSelected, arrowRightInverted, arrowRightInvertedSelected,
    topV, topVSelected, bottomV, bottomVSelected, leftH, leftHSelected, rightH, rightHSelected,
    noArrowV, noArrowVInverted, noArrowH, noArrowHInverted,
  };
  /// Where the arrows sit, from the room the track leaves along the bar.
  enum class Placement { togetherAtBothEnds, atBothEnds, togetherAtEnd, togetherAtStart, none };

  explicit ODBaseCustomScroller(Qt::Orientation orientation, QWidget* parent = nullptr);
  /// The picture's name for the slot (none in the base).
  virtual std::string imageName(Slot) const { return {}; }
  virtual bool shouldUseCustomKnob() const { return false; }
  virtual bool shouldUseCustomKnobSlot() const { return false; }
  bool isVerticalScroller() const { return orientation() == Qt::Vertical; }
  /// The window the look answers its active or inactive pictures by: the scroller's own
  /// window, or, while it lies in none, the window last given here (kept weakly; none
  /// when it went or none was given). A look that is never shown takes its owner's window.
  void setWindow(QWidget* window);
  const QWidget* lookWindow() const;

  /// The placement for a bar of the length whose track runs from start to end.
  static Placement arrowPlacement(double length, double slotStart, double slotEnd);
  /// What an arrow draws (which: 0 the increment arrow, 1 the decrement arrow; pressed:
  /// 0, 1 or -1 for none) in a bar of the size: pictures and their top-left corners.
  std::vector<std::pair<Slot, QPointF>> arrowPictures(Placement placement, int which, int pressed, QSizeF size) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QSizeF slotSize(Slot slot) const;

  QPointer<QWidget> givenWindow_;
  bool windowGiven_ = false;
};

class ODGrayScroller : public ODBaseCustomScroller {
 public:
  using ODBaseCustomScroller::ODBaseCustomScroller;
  std::string imageName(Slot slot) const override;
  bool shouldUseCustomKnobSlot() const override { return true; }
};

class ODSilverScroller : public ODBaseCustomScroller {
 public:
  using ODBaseCustomScroller::ODBaseCustomScroller;
  std::string imageName(Slot slot) const override;
  /// Whether the active pictures show: the window is active, or it is a tool window.
  bool showsActiveImages() const;
};

class ODBaseCustomScrollView : public QScrollArea {
  Q_OBJECT
 public:
  explicit ODBaseCustomScrollView(QWidget* parent = nullptr);
  ~ODBaseCustomScrollView() override;
  bool hasResizer() const { return hasResizer_; }
  void setHasResizer(bool hasResizer);
  QWidget* resizer() const { return resizer_; }
  virtual std::string scrollerCornerImage() const { return {}; }
  /// Makes the grip, or nothing when the look has none.
  virtual QWidget* makeResizer(QWidget* parent) const { return (void)parent, nullptr; }
  virtual bool shouldDrawCorner() const { return false; }
  bool isVerticalScrollerVisible() const;
  bool isHorizontalScrollerVisible() const;
  /// The grip takes the last points of the vertical bar's place.
  void tile();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Drawn over the frame after the standard drawing: the corner picture when asked.
  virtual void drawOverFrame(QPainter& painter);

 private:
  bool hasResizer_ = false;
  QPointer<QWidget> resizer_;
};

/// The gray corner; a one-point gray frame when it has a line border.
class ODGrayScrollView : public ODBaseCustomScrollView {
 public:
  explicit ODGrayScrollView(QWidget* parent = nullptr);
  std::string scrollerCornerImage() const override { return "GrayScroller_Corner"; }
  /// The frame lines for the bounds (none without a line border).
  std::vector<QRectF> frameLines() const;

 protected:
  void drawOverFrame(QPainter& painter) override;
};

/// The silver corner and the silver resize grip.
class ODSilverScrollView : public ODBaseCustomScrollView {
 public:
  explicit ODSilverScrollView(QWidget* parent = nullptr);
  std::string scrollerCornerImage() const override { return "SilverScroller_Corner"; }
  QWidget* makeResizer(QWidget* parent) const override;
};

}  // namespace od
