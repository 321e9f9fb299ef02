// The outlines the collage canvas shows over its elements, as geometry without a
// toolkit: where an outline lies on the control view (the overlay over the canvas), its
// knobs and the hit tests the layout controllers ask. The control view draws them.
//
// Coordinates are the control view's, in points, unflipped (y upward); angles are
// degrees counter-clockwise. An outline is a rectangle turned about its centre; its
// knobs are placed in the unturned rectangle with the origin at its lower-left corner.
//
//   knob 1 top-left (0, h)   2 top-right (w, h)   3 bottom-left (0, 0)
//   knob 4 bottom-right (w, 0)   5 rotate knob (w / 2, h + 20), on a stem from the top
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CollageMaker/Model/ODCollageElement.h"
#include "CollageMaker/Composition/ODCollageFreestyleRules.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

inline constexpr double kODCollageKnobSize = 7;
/// How far the rotate knob sits above the outline's top edge.
inline constexpr double kODCollageRotateKnobDistance = 20;

class ODCollageSelectionKnob {
 public:
  enum class Shape { square, circle };
  ODCollageSelectionKnob(std::int64_t knobID, Shape shape) : knobID_(knobID), shape_(shape) {}
  /// Corner knobs 1 to 4 (7 by 7 squares).
  static ODCollageSelectionKnob resizeKnobWithID(std::int64_t knobID) { return {knobID, Shape::square}; }
  /// Knob 5 (an 8 by 8 circle).
  static ODCollageSelectionKnob rotateKnob() { return {5, Shape::circle}; }
  /// The sides a knob moves: 1 → left and top (5), 2 → right and top (6), 3 → left and
  /// bottom (9), 4 → right and bottom (10); 0 for every other identifier.
  static std::int64_t knobSideForKnob(std::int64_t knobID);

  std::int64_t knobID() const { return knobID_; }
  Shape shape() const { return shape_; }
  /// The knob's frame in outline coordinates, centred on its position.
  CGRect frame() const;
  CGPoint position() const { return position_; }
  void setPosition(CGPoint position) { position_ = position; }

 private:
  std::int64_t knobID_;
  Shape shape_;
  CGPoint position_{};
};

/// How an outline is drawn.
enum class ODCollageSelectionStyle {
  /// Black marching-ants dashes (with knobs as the kind gives).
  dashed,
  /// A blue line 2 points wide, no knobs: the element under a context menu.
  highlight,
};

class ODCollageSelection {
 public:
  enum class Kind { plain, resize, resizeRotate, highlight };
  explicit ODCollageSelection(Kind kind);

  Kind kind() const { return kind_; }
  ODCollageSelectionStyle style() const {
    return kind_ == Kind::highlight ? ODCollageSelectionStyle::highlight : ODCollageSelectionStyle::dashed;
  }
  /// In knob order: 1, 2, 3, 4 for a resize outline, then 5 for a rotate one.
  const std::vector<ODCollageSelectionKnob>& knobs() const { return knobs_; }
  /// The fill of the corner knobs: blue, or black in crop-define mode.
  bool blackKnobs() const { return blackKnobs_; }
  void setBlackKnobs(bool black) { blackKnobs_ = black; }

  /// Places the outline: the location's rectangle (unturned) in control-view points and
  /// its angle about the rectangle's centre.
  void updateWithLocation(const ODElementLocation& location);
  const ODElementLocation& location() const { return location_; }
  /// The point in outline coordinates (the turn undone, origin at the lower-left corner).
  CGPoint outlinePointFromViewPoint(CGPoint point) const;
  /// The outline coordinates turned and placed on the control view.
  CGPoint viewPointFromOutlinePoint(CGPoint point) const;

  /// Inside the turned rectangle, or on a knob.
  bool containsPoint(CGPoint viewPoint) const;
  /// The first knob (in knob order) whose frame meets the 2 by 2 probe around the
  /// outline point; none.
  const ODCollageSelectionKnob* knobAtLocation(CGPoint outlinePoint) const;
  const ODCollageSelectionKnob* knobUnderPoint(CGPoint viewPoint) const;
  /// The knob's identifier, 0 for none.
  std::int64_t knobIDUnderPoint(CGPoint viewPoint) const;

 private:
  void layoutKnobs();

  Kind kind_;
  ODElementLocation location_{};
  std::vector<ODCollageSelectionKnob> knobs_;
  bool blackKnobs_ = false;
};

using ODCollageSelectionPtr = std::shared_ptr<ODCollageSelection>;

/// A dashed outline without knobs.
class ODCollagePathSelection : public ODCollageSelection {
 public:
  ODCollagePathSelection() : ODCollageSelection(Kind::plain) {}
};
/// A dashed outline with the four corner knobs (1 to 4): the picture in crop-define mode.
class ODCollageResizeSelection : public ODCollageSelection {
 public:
  ODCollageResizeSelection() : ODCollageSelection(Kind::resize) {}
};
/// A dashed outline with the corner knobs and the rotate knob (5): the freestyle
/// layout's selected element.
class ODCollageResizeRotateSelection : public ODCollageSelection {
 public:
  ODCollageResizeRotateSelection() : ODCollageSelection(Kind::resizeRotate) {}
};
/// A blue line round one element, no knobs: the element under a context menu.
class ODCollageVisualSelectionShape : public ODCollageSelection {
 public:
  ODCollageVisualSelectionShape() : ODCollageSelection(Kind::highlight) {}
};

}  // namespace od
