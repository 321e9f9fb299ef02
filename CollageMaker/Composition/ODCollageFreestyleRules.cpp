/*
 * Works out how a freestyle element turns, moves and resizes under the mouse, and reorders the
 * element stack with undo. Bounds are stored unturned, the angle in degrees turns them
 * counter-clockwise about their own centre, and y grows upwards. A resize takes its start from
 * collageResizeTrackStart and then works from the original location, not from the previous result.
 * An arranging step asks collageArrangeEnabling first; then a method that takes order indexes
 * registers its own inverse and stores a whole new stack, and the step names the undo action.
 */
#include "CollageMaker/Composition/ODCollageFreestyleRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace {

constexpr CGSize kMinimumSlideSize{10, 10};

CGPoint centreOf(CGRect r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

}  // namespace

// A knob moves the two edges that meet in it and leaves the other two where they are; an unknown
// number names no edge.
unsigned collageKnobSide(std::int64_t knob) {
  switch (knob) {
    case 1: return kODResizeSideLeft | kODResizeSideTop;
    case 2: return kODResizeSideRight | kODResizeSideTop;
    case 3: return kODResizeSideLeft | kODResizeSideBottom;
    case 4: return kODResizeSideRight | kODResizeSideBottom;
    default: return 0;
  }
}

// Positive degrees turn counter-clockwise: (100, 50) about (50, 50) by 90 gives (50, 100).
CGPoint collageTurnPoint(CGPoint point, CGPoint centre, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  const double s = std::sin(a), c = std::cos(a);
  const double x = point.x - centre.x, y = point.y - centre.y;
  return {centre.x + x * c - y * s, centre.y + x * s + y * c};
}

double collageRotationAngleForPoint(const ODElementLocation& location, CGPoint point, bool snapTo45) {
  const CGPoint c = centreOf(location.bounds);
  const double dx = point.x - c.x, dy = point.y - c.y;
  // On the centre there is no direction, and 0 / 0 below would give NaN.
  if (dx == 0 && dy == 0) return location.angle;
  // dx over dy measures clockwise from straight up. Level with the centre the division gives an
  // infinity, which atan turns into a quarter turn.
  double t = std::atan(dx / dy);
  // atan covers only the upper half, so points below get half a turn more; straight down becomes
  // 180.
  if (dy < 0) t += std::numbers::pi;
  if (snapTo45) {
    const double step = std::numbers::pi / 4;
    // The half step makes floor round to the nearest 45 degrees: 30 gives 45 and 20 gives 0.
    t = std::floor((t + step / 2) / step) * step;
  }
  // t runs clockwise but element angles run the other way. Results lie between -270 and 90.
  return -t * 180 / std::numbers::pi;
}

ODElementLocation collageMovedLocation(const ODElementLocation& original, CGPoint start, CGPoint point) {
  ODElementLocation moved = original;
  // The whole travel since the start is added to the original. The centre shifts along with the
  // origin, so the angle needs no part in it.
  moved.bounds.origin.x += point.x - start.x;
  moved.bounds.origin.y += point.y - start.y;
  return moved;
}

CGPoint collageResizeTrackStart(const ODElementLocation& original, CGPoint point) {
  // Turning back by the angle lets the point be compared with the unturned edges.
  return collageTurnPoint(point, centreOf(original.bounds), -original.angle);
}

// Settles the size first, then places it so that the edges not being dragged stay put. The
// proposed size may be negative, when an edge was pulled past its opposite.
CGRect collageValidateResizeSlideBounds(CGRect proposed, unsigned side, CGRect original, CGSize minSize,
                                        bool keepAspectRatio) {
  CGSize size{};
  // A height of zero gives 0, which switches the ratio off below instead of dividing by zero.
  const double g = original.size.height > 0 ? original.size.width / original.size.height : 0;
  if (keepAspectRatio && g > 0 && std::isfinite(g)) {
    CGSize least = minSize;
    // The smallest size of this ratio that still covers the minimum on both sides: at 2:1 and 10 x
    // 10 it is 20 x 10, at 1:2 it is 10 x 20.
    if (minSize.height > 0 && g > minSize.width / minSize.height) least = {g * minSize.height, minSize.height};
    else least = {minSize.width, minSize.width / g};
    // One side below the limit is enough to fall back to it. Otherwise the largest size of this
    // ratio inside the proposal is taken: 250 x 200 at 2:1 gives 250 x 125.
    if (proposed.size.width < least.width || proposed.size.height < least.height) size = least;
    else if (proposed.size.width >= proposed.size.height * g) size = {proposed.size.height * g, proposed.size.height};
    else size = {proposed.size.width, proposed.size.width / g};
  } else {
    size = {std::max(proposed.size.width, minSize.width), std::max(proposed.size.height, minSize.height)};
  }
  CGRect result = proposed;
  // An unchanged width means the proposed origin already fits; only a corrected one must be placed
  // again.
  if (size.width != proposed.size.width) {
    // With the left edge moving the right one is held: 100 + 200 - 10 = 290. With the right edge
    // moving the origin stays, and with neither the width is centred.
    if (side & kODResizeSideLeft) result.origin.x = original.origin.x + original.size.width - size.width;
    else if (!(side & kODResizeSideRight)) result.origin.x = original.origin.x + (original.size.width - size.width) / 2;
  }
  if (size.height != proposed.size.height) {
    // The same for the height, where a moving bottom edge holds the top one.
    if (side & kODResizeSideBottom) result.origin.y = original.origin.y + original.size.height - size.height;
    else if (!(side & kODResizeSideTop)) result.origin.y = original.origin.y + (original.size.height - size.height) / 2;
  }
  result.size = size;
  return result;
}

ODElementLocation collageResizedLocation(const ODElementLocation& original, std::int64_t knob, CGPoint trackStart,
                                         CGPoint point, bool keepAspectRatio) {
  const unsigned side = collageKnobSide(knob);
  const CGRect o = original.bounds;
  const CGPoint c = centreOf(o);
  // Turned about the original's centre, as the track start was; with another centre the difference
  // of the two would not be the travel.
  const CGPoint q = collageTurnPoint(point, c, -original.angle);
  const double dx = q.x - trackStart.x, dy = q.y - trackStart.y;
  CGRect r = o;
  // A left edge takes the origin along and gives up as much width, so the right edge stands still.
  // The bottom edge does the same with the height.
  if (side & kODResizeSideLeft) {
    r.origin.x += dx;
    r.size.width -= dx;
  } else {
    r.size.width += dx;
  }
  if (side & kODResizeSideBottom) {
    r.origin.y += dy;
    r.size.height -= dy;
  } else {
    r.size.height += dy;
  }
  const CGRect clamped = collageValidateResizeSlideBounds(r, side, o, kMinimumSlideSize, keepAspectRatio);
  // The resized element turns about its new centre, so that centre is itself turned about the old
  // one; otherwise the held corner would drift on the page. At 90 degrees, 120 x 80 at (200, 200)
  // widened by 40 to the right moves its centre from (260, 240) to (260, 260).
  const CGPoint turned = collageTurnPoint(centreOf(clamped), c, original.angle);
  ODElementLocation resized = original;
  resized.bounds = {{turned.x - clamped.size.width / 2, turned.y - clamped.size.height / 2}, clamped.size};
  return resized;
}

ODCollageArrangeEnabling collageArrangeEnabling(std::optional<std::size_t> index, std::size_t count) {
  ODCollageArrangeEnabling e;
  if (!index || *index >= count) return e;
  // The check above keeps count at 1 or more, and a lone element gets neither direction.
  e.bringToTop = e.moveUp = *index + 1 < count;
  e.moveDown = e.bringToBottom = *index != 0;
  return e;
}

std::int64_t collageZOrderIndex(const ODCollageElementStack& stack, const ODCollageElementPtr& element) {
  // Compares pointers, so an equal copy of an element is not found.
  const auto it = std::find(stack.begin(), stack.end(), element);
  return it == stack.end() ? std::numeric_limits<std::int64_t>::max() : std::int64_t(it - stack.begin());
}

// ---- Arranging ------------------------------------------------------------------------

ODCollageFreestyleArranger::~ODCollageFreestyleArranger() {
  // The registered actions hold this object's address; left in the manager, a later undo would
  // call a destroyed arranger. The host must still be alive here.
  if (ODUndoManager* undo = host_.undoManager()) undo->removeAllActionsWithTarget(this);
}

void ODCollageFreestyleArranger::store(ODCollageElementStack stack) {
  // The stack is stored before the views are reordered, so that they follow the new order.
  host_.setElementStack(stack);
  updateSubviewZOrder();
}

bool ODCollageFreestyleArranger::moveSlideUp(std::size_t index) {
  if (!collageArrangeEnabling(index, host_.elementStack().size()).moveUp) return false;
  moveSlideAtOrderIndex(index, index + 1);
  // Named after the move has registered its action, so the name goes to that step.
  if (ODUndoManager* undo = host_.undoManager()) undo->setActionName(getLocalizedString("Move Up"));
  return true;
}

bool ODCollageFreestyleArranger::moveSlideDown(std::size_t index) {
  if (!collageArrangeEnabling(index, host_.elementStack().size()).moveDown) return false;
  // Index 0 was refused above, so index - 1 cannot wrap round.
  moveSlideAtOrderIndex(index, index - 1);
  if (ODUndoManager* undo = host_.undoManager()) undo->setActionName(getLocalizedString("Move Down"));
  return true;
}

bool ODCollageFreestyleArranger::bringSlideToTop(std::size_t index) {
  if (!collageArrangeEnabling(index, host_.elementStack().size()).bringToTop) return false;
  bringToTopSlideAtOrderIndex(index, false);
  if (ODUndoManager* undo = host_.undoManager()) undo->setActionName(getLocalizedString("Bring to Top"));
  return true;
}

bool ODCollageFreestyleArranger::bringSlideToBottom(std::size_t index) {
  if (!collageArrangeEnabling(index, host_.elementStack().size()).bringToBottom) return false;
  bringToBottomSlideAtOrderIndex(index, false);
  if (ODUndoManager* undo = host_.undoManager()) undo->setActionName(getLocalizedString("Bring to Bottom"));
  return true;
}

void ODCollageFreestyleArranger::moveSlideAtOrderIndex(std::size_t from, std::size_t to) {
  ODCollageElementStack stack = host_.elementStack();
  // Checked again because undo comes here directly, without the enabling test; out of range
  // nothing is changed or registered.
  if (from >= stack.size() || to >= stack.size()) return;
  // A swap is its own inverse. When undo runs it, this call registers again, and that becomes the
  // redo.
  if (ODUndoManager* undo = host_.undoManager())
    undo->registerUndoWithTarget(this, [this, from, to] { moveSlideAtOrderIndex(to, from); });
  std::swap(stack[from], stack[to]);
  store(std::move(stack));
}

// index is the element's place before it went to the top, in both directions; revert says whether
// to take it up or bring it back there.
void ODCollageFreestyleArranger::bringToTopSlideAtOrderIndex(std::size_t index, bool revert) {
  ODCollageElementStack stack = host_.elementStack();
  if (index >= stack.size()) return;
  if (ODUndoManager* undo = host_.undoManager())
    undo->registerUndoWithTarget(this, [this, index, revert] { bringToTopSlideAtOrderIndex(index, !revert); });
  // With index 1, {e0, e1, e2, e3} becomes {e0, e2, e3, e1}; reverting takes e1 off the end and
  // puts it back at 1.
  if (!revert) {
    // The pointer is copied before the erase, which would otherwise drop the stack's hold on the
    // element.
    ODCollageElementPtr element = stack[index];
    stack.erase(stack.begin() + std::ptrdiff_t(index));
    stack.push_back(std::move(element));
  } else {
    ODCollageElementPtr element = stack.back();
    stack.pop_back();
    // One element was just taken off, so index is at most the new size and the insert stays in
    // range.
    stack.insert(stack.begin() + std::ptrdiff_t(index), std::move(element));
  }
  store(std::move(stack));
}

void ODCollageFreestyleArranger::bringToBottomSlideAtOrderIndex(std::size_t index, bool revert) {
  ODCollageElementStack stack = host_.elementStack();
  if (index >= stack.size()) return;
  if (ODUndoManager* undo = host_.undoManager())
    undo->registerUndoWithTarget(this, [this, index, revert] { bringToBottomSlideAtOrderIndex(index, !revert); });
  // The mirror of bringing to the top: index 2 gives {e2, e0, e1, e3}, and reverting takes the
  // front element back to 2.
  if (!revert) {
    ODCollageElementPtr element = stack[index];
    stack.erase(stack.begin() + std::ptrdiff_t(index));
    stack.insert(stack.begin(), std::move(element));
  } else {
    ODCollageElementPtr element = stack.front();
    stack.erase(stack.begin());
    stack.insert(stack.begin() + std::ptrdiff_t(index), std::move(element));
  }
  store(std::move(stack));
}

}  // namespace od
