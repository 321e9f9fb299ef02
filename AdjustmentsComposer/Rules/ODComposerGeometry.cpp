/*
 * Computes view geometry from plain numbers and keeps no state; the one argument written back is
 * scrollTarget's zoom point. For the preview, displayZoom gives the factor for frameSizeForImage,
 * the frames before and after go to scrollTarget, and its point to scrollOriginCentring. For the
 * list, designedHeight feeds layout, whose frames insertionIndexForPoint searches, and
 * dropTargetIndex corrects the index found for the items being moved.
 */
#include "AdjustmentsComposer/Rules/ODComposerGeometry.h"

#include <cmath>

namespace od {

namespace ODPreviewViewRules {

double displayZoom(double zoom, double scaleFactor) { return zoom / (scaleFactor > 0 ? scaleFactor : 1.0); }

CGSize frameSizeForImage(double imageWidth, double imageHeight, double zoom) {
  if (imageWidth <= 0 || imageHeight <= 0) return {0, 0};
  // The cast rounds away tiny shortfalls before the floor: 100 × 0.29 is 28.999999999999996 in
  // double but 29 as a float, so no point is lost.
  const float w = static_cast<float>(imageWidth * zoom);
  const float h = static_cast<float>(imageHeight * zoom);
  return {std::floor(static_cast<double>(w)), std::floor(static_cast<double>(h))};
}

namespace {
// A size of 0 counts as 1, so an empty frame at the origin has its centre at 0.5 and can serve as
// a divisor.
double centreOf(double origin, double size) { return origin + (size == 0 ? 1.0 : size) / 2; }
}  // namespace

CGPoint scrollTarget(const CGRect& oldFrame, const CGRect& newFrame, const CGRect& clipBounds, CGPoint& zoomPoint) {
  const double oldX = centreOf(oldFrame.origin.x, oldFrame.size.width);
  const double oldY = centreOf(oldFrame.origin.y, oldFrame.size.height);
  const double newX = newFrame.origin.x + newFrame.size.width / 2;
  const double newY = newFrame.origin.y + newFrame.size.height / 2;
  if (zoomPoint == kNoZoomPoint) {
    const double clipX = centreOf(clipBounds.origin.x, clipBounds.size.width);
    const double clipY = centreOf(clipBounds.origin.y, clipBounds.size.height);
    // With a frame growing from 200 to 400 wide and the visible part spanning 50 to 150, this
    // gives 200 × (100 / 100) = 200, the new centre.
    return {newX * (clipX / oldX), newY * (clipY / oldY)};
  }
  // Stored back so that the next zoom step starts from the point in the new frame's coordinates:
  // 30 becomes 60 when the frame doubles.
  zoomPoint = {zoomPoint.x * (newX / oldX), zoomPoint.y * (newY / oldY)};
  return zoomPoint;
}

CGPoint scrollOriginCentring(CGPoint target, CGSize contentSize) {
  // Not limited to the frame: a target at 10 in an area 50 wide gives −15.
  return {target.x - contentSize.width / 2, target.y - contentSize.height / 2};
}

CGPoint imagePointForViewPoint(CGPoint viewPoint, double zoom) {
  if (zoom == 0) return {0, 0};
  return {viewPoint.x / zoom, viewPoint.y / zoom};
}

WheelAction wheelAction(bool plainMouseWheel, bool optionKey, bool handDragging, double deltaY) {
  // Tested before the drag, so a plain wheel scrolls even while the hand is dragging.
  if (plainMouseWheel && !optionKey) return WheelAction::scroll;
  if (handDragging) return WheelAction::none;
  if (deltaY > 1) return WheelAction::zoomIn;
  if (deltaY < -1) return WheelAction::zoomOut;
  return WheelAction::none;
}

double pinchFactor(double magnification) { return magnification > 0 ? 1.1 : 0.9; }

CGPoint arrowStepOrigin(CGPoint origin, CGSize content, int direction, bool natural) {
  // y grows upwards here, so "up" adds dy. Natural scrolling swaps only the vertical pair, and an
  // unknown direction leaves the origin as it is.
  const double dy = content.height / 8, dx = content.width / 8;
  switch (direction) {
    case 0: return {origin.x, natural ? origin.y - dy : origin.y + dy};
    case 1: return {origin.x, natural ? origin.y + dy : origin.y - dy};
    case 2: return {origin.x - dx, origin.y};
    case 3: return {origin.x + dx, origin.y};
    default: return origin;
  }
}

}  // namespace ODPreviewViewRules

namespace ODAdjustmentListRules {

double designedHeight(const Item& item) {
  if (!item.hasView || item.collapsed) return kHeaderHeight;
  return kHeaderHeight + item.viewHeight;
}

double revertButtonX(double width) { return width - 13 - 50; }
double switchX(double width) { return width - 21 - 15; }
// (28 − 11) / 2 = 8.5 centres the 11-point button in the header.
CGRect disclosureFrame() { return {{9, (kHeaderHeight - 11) / 2}, {9, 11}}; }

Layout layout(const std::vector<Item>& items, CGPoint origin, double width, std::size_t insertionIndex,
              std::optional<double> scrollViewHeight) {
  Layout result;
  double y = origin.y;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Added before the frame is made, so this item and those after it move down by 28.
    // kNoInsertion matches no index and opens no band.
    if (i == insertionIndex) y += kHeaderHeight;
    const double h = designedHeight(items[i]);
    result.frames.push_back({{origin.x, y}, {width, h}});
    y += h;
  }
  if (insertionIndex == items.size()) y += kHeaderHeight;
  const double total = y;
  if (scrollViewHeight)
    result.listHeight = total + kBottomSpace > *scrollViewHeight ? total + kBottomSpace : *scrollViewHeight;
  else
    result.listHeight = total;
  return result;
}

// Expects frames laid out with the same insertion index. Grown frames overlap their neighbours,
// and the first match wins.
std::size_t insertionIndexForPoint(const std::vector<CGRect>& frames, std::size_t insertionIndex, CGPoint point) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    double top = frames[i].origin.y - kDropSlop;
    double height = frames[i].size.height + 2 * kDropSlop;
    if (i == insertionIndex) {
      top -= kHeaderHeight;
      height += kHeaderHeight;
    }
    const double left = frames[i].origin.x, right = left + frames[i].size.width;
    if (point.x < left || point.x >= right || point.y < top || point.y >= top + height) continue;
    // Halves of the grown range: a frame from 0 to 100 covers −10 to 110, so the middle is 50, and
    // a point exactly there still counts as above.
    return point.y <= top + height / 2 ? i : i + 1;
  }
  return frames.size();
}

// Dragged items leave the list first, and each one below the gap shifts it down by one: gap 3 with
// items 0 and 1 dragged becomes 1.
std::size_t dropTargetIndex(std::size_t insertionIndex, const std::vector<std::size_t>& dragged) {
  std::size_t below = 0;
  for (std::size_t index : dragged)
    if (index < insertionIndex) ++below;
  return insertionIndex - below;
}

}  // namespace ODAdjustmentListRules

namespace ODComposerSplitRules {
double minimumCoordinate(bool verticalSplit, double boundsHeight, double) {
  // In a height of 700 the divider stops at 370, leaving the strip 330.
  return verticalSplit ? kLeftPaneMinimum : boundsHeight - kStripMaximumHeight;
}
double maximumCoordinate(bool verticalSplit, double proposed) {
  return verticalSplit ? kLeftPaneMaximum : proposed - kStripMinimumHeight;
}
bool leftPaneResizes(double width) { return width > kLeftPaneMinimum && width < kLeftPaneMaximum; }
}  // namespace ODComposerSplitRules

}  // namespace od
