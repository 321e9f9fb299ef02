// An older family of drawn controls: a push button whose bezel is a left cap, a
// stretched centre and a right cap (separators where buttons sit side by side in a row),
// a segmented control drawn from the same pieces, a pop-up button with a separator at
// its left end, and a zoom slider with a three-part bar and a knob picture. The button
// and segmented control show their inactive pieces whenever their window is not the
// active one and redraw when it becomes active or stops being so.
#pragma once

#include "Views/Kit/Drawn/ODDrawnFields.h"
#include "Views/Kit/Drawn/ODDrawnSegmented.h"
#include "Views/Kit/Drawn/ODDrawnSliders.h"

namespace od {

/// The pieces by state: outside an active window the inactive ones; else pressed while
/// the mouse is down (or, in a row, while the button is the chosen one); the enabled
/// state changes only the title.
class ODButtonCell : public ODStripButtonCell {
 public:
  const ODKitImage& leftRoundedBorder(const ODButtonState& state) const override;
  const ODKitImage& fillImage(const ODButtonState& state) const override;
  const ODKitImage& rightRoundedBorder(const ODButtonState& state) const override;
  const ODKitImage& separatorImage(const ODButtonState& state) const override;
};

class ODButton : public ODDrawnButton {
 public:
  explicit ODButton(QWidget* parent = nullptr);
};

/// Rounded ends only at the outside of the first and last segments, a separator
/// between segments, the selected segments pressed; outside an active window every
/// segment is inactive. Labels sit one point lower than the segment's middle.
class ODSegmentedCell : public ODDrawnSegmentedCell {
 public:
  const ODKitImage& leftImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  const ODKitImage& fillImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  const ODKitImage& rightImageForSegment(int index, const std::vector<ODSegment>& segments) const;
  const ODKitImage& separatorImageBetweenSegments(int a, int b, const std::vector<ODSegment>& segments) const;
  void drawSegment(QPainter& painter, int index, const QRectF& frame, const std::vector<ODSegment>& segments) const;
  void draw(QPainter& painter, const QRectF& frame, const std::vector<ODSegment>& segments,
            bool enabled) const override;
  // The control chooses the segment; the cell keeps no press of its own.
  void startTracking(QPointF, const QRectF&, const std::vector<ODSegment>&) override {}
  void stopTracking() override {}

 private:
  const ODKitImage& endImage(const char* side, int index, const std::vector<ODSegment>& segments) const;
  mutable bool drawingDisabled_ = false;
};

/// The left end is a separator; the widths come from the normal pieces in every state.
class ODPopUpButtonCell : public ODPopUpCell {
 public:
  std::array<std::string, 3> pieceNames(const ODPopUpState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODPopUpState& state) const override;
};

class ODPopUpButton : public ODDrawnPopUpButton {
 public:
  explicit ODPopUpButton(QWidget* parent = nullptr);
};

/// Horizontal only. A subclass changes the look by answering other pictures.
class ODZoomSliderCell : public ODSliderCell {
 public:
  virtual const ODKitImage& startCapImage() const { return drawnImage("Zoom_slider_L"); }
  virtual const ODKitImage& endCapImage() const { return drawnImage("Zoom_slider_R"); }
  virtual const ODKitImage& centerFillImage() const { return drawnImage("Zoom_slider_center"); }
  virtual const ODKitImage& normalKnobImage() const { return drawnImage("Zoom_slider_toddler"); }
  virtual const ODKitImage& highlightedKnobImage() const { return drawnImage("Zoom_slider_toddler_pressed"); }
  /// The bar inside the track: one cap width in from each end, whole points.
  QRectF barRect(const QRectF& track) const;
  /// The knob picture's place in the knob rectangle: centred, x rounded up, y truncated.
  QRectF knobImageRect(const QRectF& knob, const ODSliderState& state) const;
  double knobThickness(const ODSliderState& state) const override;
  void draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const override;
};

class ODZoomSlider : public ODDrawnSlider {
 public:
  explicit ODZoomSlider(QWidget* parent = nullptr);
};

}  // namespace od
