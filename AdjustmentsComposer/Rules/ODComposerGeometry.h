// The composer's view arithmetic without a toolkit: the preview view's size, zoom point,
// pointer and key handling, the adjustment list's layout and drop positions, and the
// window's split-view limits. The Qt views forward to these and keep no rules of their own.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

// ---- Preview view (coordinates grow right and upwards from the image's bottom-left) ----

namespace ODPreviewViewRules {

/// The point meaning "keep the visible centre" rather than a chosen zoom point.
inline constexpr CGPoint kNoZoomPoint{-1, -1};

/// View points per image pixel: the zoom over the screen's scale factor (1 without one).
double displayZoom(double zoom, double scaleFactor);
/// floor(w × displayZoom) by floor(h × displayZoom), each product in single precision;
/// 0 × 0 without an image.
CGSize frameSizeForImage(double imageWidth, double imageHeight, double displayZoom);

/// The point to centre after the frame went from oldFrame to newFrame: the visible centre
/// scaled with the frame, or, with a zoom point, that point scaled by the frames' centres
/// (the scaled point is stored back). Zero sizes count as 1 in the ratios.
CGPoint scrollTarget(const CGRect& oldFrame, const CGRect& newFrame, const CGRect& clipBounds, CGPoint& zoomPoint);
/// The visible origin that puts the target in the middle of a content area of that size.
CGPoint scrollOriginCentring(CGPoint target, CGSize contentSize);

/// A view point as an image point (view ÷ displayZoom).
CGPoint imagePointForViewPoint(CGPoint viewPoint, double displayZoom);

enum class WheelAction { scroll, zoomIn, zoomOut, none };
/// A plain mouse wheel without Option scrolls; any other wheel zooms when the vertical
/// delta is beyond ±1, and does nothing during a hand drag.
WheelAction wheelAction(bool plainMouseWheel, bool optionKey, bool handDragging, double deltaY);
/// The pinch's zoom factor: 1.1 for a positive magnification, else 0.9.
double pinchFactor(double magnification);

/// The visible origin after one arrow step (0 up, 1 down, 2 left, 3 right): one eighth of
/// the content size, up and down reversed with natural scrolling.
CGPoint arrowStepOrigin(CGPoint visibleOrigin, CGSize contentSize, int direction, bool naturalScrolling);

}  // namespace ODPreviewViewRules

// ---- Adjustment list (flipped: y grows downwards) ---------------------------------------

namespace ODAdjustmentListRules {

inline constexpr double kHeaderHeight = 28;
inline constexpr double kBottomSpace = 10;
inline constexpr double kDropSlop = 10;
inline constexpr std::size_t kNoInsertion = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

struct Item {
  bool hasView = true;
  double viewHeight = 0;
  bool collapsed = false;
};

/// The header alone when collapsed or without a view, else the header and the view.
double designedHeight(const Item& item);
/// The revert button's and the switch's x at the right edge of an item of width w.
double revertButtonX(double width);
double switchX(double width);
/// The disclosure button's frame in the header.
CGRect disclosureFrame();

struct Layout {
  std::vector<CGRect> frames;
  double listHeight = 0;
};
/// The items stacked from the origin, an empty band of one header before the item at the
/// insertion index (or after the last); the list is T + 10 tall when that exceeds the
/// scroll view, else as tall as the scroll view (just T without one).
Layout layout(const std::vector<Item>& items, CGPoint origin, double width, std::size_t insertionIndex,
              std::optional<double> scrollViewHeight);
/// The drop position of a point: the first item whose frame grown by 10 above and below
/// (and by the open band above it) holds the point decides by its halves; past every item
/// the count.
std::size_t insertionIndexForPoint(const std::vector<CGRect>& frames, std::size_t insertionIndex, CGPoint point);
/// Where a dropped item goes: the insertion index less the dragged indexes below it.
std::size_t dropTargetIndex(std::size_t insertionIndex, const std::vector<std::size_t>& draggedIndexes);

}  // namespace ODAdjustmentListRules

// ---- Split views -------------------------------------------------------------------------

namespace ODComposerSplitRules {
inline constexpr double kLeftPaneMinimum = 330;
inline constexpr double kLeftPaneMaximum = 400;
/// The strip under the preview, while open: the horizontal split view's divider keeps
/// it between these heights.
inline constexpr double kStripMaximumHeight = 330;
inline constexpr double kStripMinimumHeight = 100;
/// The divider's lower limit: 330 in the vertical split view, the height less 330 in the
/// horizontal one.
double minimumCoordinate(bool verticalSplit, double boundsHeight, double proposed);
/// The divider's upper limit: 400 in the vertical split view, the proposed less 100 in
/// the horizontal one.
double maximumCoordinate(bool verticalSplit, double proposed);
/// Whether the left pane takes part in a window resize: only strictly between the limits.
bool leftPaneResizes(double width);
}  // namespace ODComposerSplitRules

}  // namespace od
