// The freestyle controller's rules without a toolkit: the angle a rotate drag gives, the
// location a move or resize drag gives, the resize clamp, and the arrange actions on the
// element stack with their enabling and undo. The controller hands in points in canvas
// (page) coordinates; geometry is unflipped, angles in degrees counter-clockwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "CollageMaker/Composition/ODCollageEditingHost.h"
#include "CollageMaker/Model/ODCollageElement.h"

namespace od {

/// Side bits of a corner knob.
enum ODCollageResizeSide : unsigned {
  kODResizeSideLeft = 1,
  kODResizeSideRight = 2,
  kODResizeSideTop = 4,
  kODResizeSideBottom = 8,
};

/// Knob 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right; 0 for any other knob.
unsigned collageKnobSide(std::int64_t knob);

/// The point turned about the centre by the angle (degrees, counter-clockwise).
CGPoint collageTurnPoint(CGPoint point, CGPoint centre, double degrees);

/// The element's angle for a rotate drag to the point: the mouse's direction seen from the
/// element's centre (straight above 0, right -90, left 90, below -180); with snap, a
/// multiple of 45. On the centre itself there is no direction and the angle stays.
double collageRotationAngleForPoint(const ODElementLocation& location, CGPoint point, bool snapTo45);

/// A move drag: the mouse-down location's bounds shifted by the mouse's travel.
ODElementLocation collageMovedLocation(const ODElementLocation& original, CGPoint start, CGPoint point);

/// The mouse-down point of a resize drag in the element's unturned frame.
CGPoint collageResizeTrackStart(const ODElementLocation& original, CGPoint point);

/// The bounds a resize proposes, clamped: never below the minimum, the ratio of the
/// original kept when asked (the minimum raised to it), the opposite edge held.
CGRect collageValidateResizeSlideBounds(CGRect proposed, unsigned side, CGRect original, CGSize minSize,
                                        bool keepAspectRatio);

/// A resize drag on the knob to the point: the element keeps its angle, and the corner
/// opposite the knob stays where it is on the page. Minimum 10 x 10.
ODElementLocation collageResizedLocation(const ODElementLocation& original, std::int64_t knob, CGPoint trackStart,
                                         CGPoint point, bool keepAspectRatio);

/// Which arrange actions apply to the element at the index of a stack of count elements
/// (no index: none of them).
struct ODCollageArrangeEnabling {
  bool bringToTop = false;
  bool moveUp = false;
  bool moveDown = false;
  bool bringToBottom = false;
};
ODCollageArrangeEnabling collageArrangeEnabling(std::optional<std::size_t> index, std::size_t count);

/// The drawing order of an element's view: its index in the stack, or for an element not
/// in it the not-found index 2^63 - 1, which sorts after every real one.
std::int64_t collageZOrderIndex(const ODCollageElementStack& stack, const ODCollageElementPtr& element);

/// The arrange actions: each checks its bound (doing nothing outside it), registers its
/// exact inverse and names the step ("Move Up", "Move Down", "Bring to Top",
/// "Bring to Bottom"). The workers are the undoable steps themselves.
class ODCollageFreestyleArranger {
 public:
  explicit ODCollageFreestyleArranger(ODCollageEditingHost& host) : host_(host) {}
  /// Withdraws the steps it registered (they point at it).
  virtual ~ODCollageFreestyleArranger();

  bool moveSlideUp(std::size_t index);
  bool moveSlideDown(std::size_t index);
  bool bringSlideToTop(std::size_t index);
  bool bringSlideToBottom(std::size_t index);

  void moveSlideAtOrderIndex(std::size_t from, std::size_t to);
  void bringToTopSlideAtOrderIndex(std::size_t index, bool revert);
  void bringToBottomSlideAtOrderIndex(std::size_t index, bool revert);

 protected:
  /// After every stack change: the canvas puts its views in the new order.
  virtual void updateSubviewZOrder() {}

 private:
  void store(ODCollageElementStack stack);
  ODCollageEditingHost& host_;
};

}  // namespace od
