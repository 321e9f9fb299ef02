// The cover flow's scroller, free of widgets: an integer range whose current value is
// the selected item, a knob that shrinks as the range grows, paging beside the knob and
// optional step arrows, with the metrics and picture names of its two looks. The widget
// (ODLayerScroller) draws the named pictures into the rectangles answered here and runs
// the trackers from its mouse events and a timer.
#pragma once

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <string>

namespace od {

/// A look of the scroller: the pictures by name (empty where the look has none) and the
/// metrics.
class ODFlowScrollerAppearance {
 public:
  virtual ~ODFlowScrollerAppearance() = default;
  virtual std::string leftNormalArrow() const = 0;
  virtual std::string leftPressedArrow() const = 0;
  virtual std::string rightNormalArrow() const = 0;
  virtual std::string rightPressedArrow() const = 0;
  virtual std::string leftNormalKnob() const = 0;
  virtual std::string rightNormalKnob() const = 0;
  virtual std::string middleNormalKnob() const = 0;
  virtual std::string backgroundNormal() const = 0;
  virtual std::string backgroundPressed() const = 0;
  virtual double arrowWidth() const = 0;
  virtual double roundedKnobRegion() const = 0;
  virtual double slotEdgeWidth() const = 0;
  virtual double knobIndent() const = 0;
  virtual double knobHeight() const = 0;
  virtual double knobSlotHeight() const = 0;
  virtual bool hasArrows() const = 0;
};

/// The slim slot without arrows: its ends page like the track.
class ODLionFlowScrollerAppearance : public ODFlowScrollerAppearance {
 public:
  std::string leftNormalArrow() const override { return "CF_Scroller_Left_Lion"; }
  std::string leftPressedArrow() const override { return {}; }
  std::string rightNormalArrow() const override { return "CF_Scroller_Right_Lion"; }
  std::string rightPressedArrow() const override { return {}; }
  std::string leftNormalKnob() const override { return "CF_Scroller_Knoob_Left_Lion"; }
  std::string rightNormalKnob() const override { return "CF_Scroller_Knoob_Right_Lion"; }
  std::string middleNormalKnob() const override { return "CF_Scroller_Knoob_Middle_Lion"; }
  std::string backgroundNormal() const override { return "CF_Scroller_Middle_Lion"; }
  std::string backgroundPressed() const override { return {}; }
  double arrowWidth() const override { return 0; }
  double roundedKnobRegion() const override { return 8; }
  double slotEdgeWidth() const override { return 10; }
  double knobIndent() const override { return 2; }
  double knobHeight() const override { return 16; }
  double knobSlotHeight() const override { return 20; }
  bool hasArrows() const override { return false; }
};

/// The slot with step arrows and pressed pictures. The knob's names are cut off as the
/// stored pictures are named.
class ODLegacyFlowScrollerAppearance : public ODFlowScrollerAppearance {
 public:
  std::string leftNormalArrow() const override { return "CF_Scroller_Left_normal"; }
  std::string leftPressedArrow() const override { return "CF_Scroller_Left_Pressed"; }
  std::string rightNormalArrow() const override { return "CF_Scroller_Right_normal"; }
  std::string rightPressedArrow() const override { return "CF_Scroller_Right_Pressed"; }
  std::string leftNormalKnob() const override { return "CF_Scroller_Knoob_Left_norma"; }
  std::string rightNormalKnob() const override { return "CF_Scroller_Knoob_Right_norm"; }
  std::string middleNormalKnob() const override { return "CF_Scroller_Knoob_Middle_nor"; }
  std::string backgroundNormal() const override { return "CF_Scroller_Middle_normal"; }
  std::string backgroundPressed() const override { return "CF_Scroller_Middle_Pressed"; }
  double arrowWidth() const override { return 20; }
  double roundedKnobRegion() const override { return 8; }
  double slotEdgeWidth() const override { return 8; }
  double knobIndent() const override { return 0; }
  double knobHeight() const override { return 16; }
  double knobSlotHeight() const override { return 16; }
  bool hasArrows() const override { return true; }
};

/// The scroller's parts by code.
enum ODScrollerPart : int {
  kODScrollerTrack = 0,
  kODScrollerLeftArrow = 1,
  kODScrollerRightArrow = 2,
  kODScrollerPageLeft = 3,
  kODScrollerPageRight = 4,
  kODScrollerKnob = 5,
  kODScrollerKnobSlot = 6,
};

class ODLayerScrollerModel {
 public:
  ODLayerScrollerModel();

  const ODFlowScrollerAppearance& appearance() const { return *appearance_; }
  /// A different look; answers whether it changed (the widget's height follows).
  bool setAppearance(std::shared_ptr<const ODFlowScrollerAppearance> appearance);

  std::int64_t minValue() const { return minValue_; }
  std::int64_t maxValue() const { return maxValue_; }
  std::int64_t currentValue() const { return currentValue_; }
  std::int64_t pageSize() const { return pageSize_; }
  /// The bounds are stored as given; the current value is not clamped again.
  void setMinValue(std::int64_t v) { minValue_ = v; }
  void setMaxValue(std::int64_t v) { maxValue_ = v; }
  void setPageSize(std::int64_t v) { pageSize_ = v; }
  /// Clamps to [min, max]; answers whether the stored value changed.
  bool setCurrentValue(std::int64_t value);

  double knobProportion() const { return 1 - 0.025 * double(maxValue_ - minValue_); }
  bool isVisible() const { return minValue_ < maxValue_; }
  bool leftArrowPressed = false, rightArrowPressed = false;
  bool isHighlighted() const { return appearance_->hasArrows() && (leftArrowPressed || rightArrowPressed); }

  /// The part's rectangle in a scroller of the given bounds; zero for unknown codes.
  QRectF rectForPart(int part, const QRectF& bounds) const;
  int testPart(QPointF p, const QRectF& bounds) const;

  /// The value that centres the knob under x.
  std::int64_t pagingTarget(double x, const QRectF& bounds) const;
  /// One paging step towards the target: at once with the jumping behaviour (1) or
  /// within a page, else one page towards it.
  std::int64_t pagingStep(std::int64_t target, std::int64_t behaviour) const;
  /// The value the knob dragged with its grab offset at x gives (before clamping).
  std::int64_t knobValue(double x, double grab, const QRectF& bounds) const;

 private:
  std::shared_ptr<const ODFlowScrollerAppearance> appearance_;
  std::int64_t minValue_ = 0, maxValue_ = 0, currentValue_ = 0, pageSize_ = 0;
};

/// Repeats a held click: once at the press, then after 0.5 seconds every 0.1 seconds,
/// on the clock the caller passes (seconds).
class ODScrollerRepeat {
 public:
  static constexpr double kDelay = 0.5, kPeriod = 0.1;
  void start(double now) { next_ = now + kDelay; }
  /// How many periodic events fell due up to now.
  int eventsDue(double now);

 private:
  double next_ = 0;
};

}  // namespace od
