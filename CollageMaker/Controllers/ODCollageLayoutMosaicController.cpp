/*
 * Finds the mosaic divider near the mouse, shows it as a bar and lets a drag move it. A hover or a
 * press runs trackDividerAt(), which stores the zone, its bounds and the bar; drag events then set
 * the position through the editor, and the release passes the start and end values on as one step.
 * trackingZone_ is a plain pointer into the collage's zone tree and owns nothing. Presses in
 * crop-define mode and double clicks go to the base class, as do drags and releases that hold no
 * divider.
 */
#include "CollageMaker/Controllers/ODCollageLayoutMosaicController.h"

#include <algorithm>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

// host_ has to stay declared before editor_, which is built from it. A collage that is already
// gone gives the editor a null mosaic.
ODCollageLayoutMosaicController::ODCollageLayoutMosaicController(ODCollageControlSurface* surface,
                                                                 std::weak_ptr<ODCollage> collage)
    : ODCollageLayoutController(surface, collage),
      host_(collage),
      editor_(host_, collage.lock() ? collage.lock()->layoutMosaic() : nullptr) {}

void ODCollageLayoutMosaicController::removeVisualization() {
  ODCollageLayoutController::removeVisualization();
  // A drag under way keeps its zone, so later drag events and the release can still finish the
  // step.
  if (!dragging_) trackingZone_ = nullptr;
  selectionsChanged();
}

std::vector<ODCollageSelectionPtr> ODCollageLayoutMosaicController::selections() const {
  std::vector<ODCollageSelectionPtr> list = ODCollageLayoutController::selections();
  if (trackingZone_) {
    auto bar = std::make_shared<ODCollageVisualSelectionShape>();
    // The bar is kept in page units and converted on each call, so it follows the surface's
    // current scale. Its angle is 0, as dividers are not rotated.
    bar->updateWithLocation(surfaceLocationFromCanvasLocation({trackingBar_, 0}));
    list.push_back(bar);
  }
  return list;
}

void ODCollageLayoutMosaicController::trackDividerAt(CGPoint point) {
  auto collage = this->collage();
  ODMosaicSplitZone* before = trackingZone_;
  // Cleared first, so a point with no divider near it leaves no zone tracked.
  trackingZone_ = nullptr;
  if (collage && collage->layoutMosaic()) {
    // The reach is in page units; on a page shown small it would shrink below a pixel, so
    // the mouse also catches a divider up to 6 view points away.
    const double scale = controlView() ? controlView()->surfaceScale() : 1;
    // At scale 0.1 the 6 view points are 60 page units; at 0.005 they would be 1200, so the cap of
    // 600 applies. A scale of 0 avoids the division and leaves just the test at the exact point.
    const double reach = scale > 0 ? std::min(6 / scale, 600.0) : 0;
    // The exact point goes first, so a divider right under the mouse wins over one close by. The
    // loop then widens in four directions and stops at the first ring with a hit: at scale 1 it
    // tries 5 units once, at 0.1 it goes from 5 to 60.
    std::optional<ODMosaicDividerHit> hit = mosaicDividerAtPoint(*collage->layoutMosaic(), collage->pageSize(), point);
    // Steps of 5 page units: each within the rule's own 6-unit band of the last.
    for (double d = 5; !hit && d <= reach; d += 5)
      for (const CGPoint offset : {CGPoint{d, 0}, CGPoint{-d, 0}, CGPoint{0, d}, CGPoint{0, -d}}) {
        hit = mosaicDividerAtPoint(*collage->layoutMosaic(), collage->pageSize(), {point.x + offset.x, point.y + offset.y});
        if (hit) break;
      }
    if (hit) {
      trackingZone_ = hit->zone;
      trackingZoneBounds_ = hit->zoneBounds;
      trackingBar_ = hit->bar;
    }
  }
  // Refreshes when a bar appears, moves or disappears, but not while the mouse crosses an area
  // without dividers.
  if (before || trackingZone_) selectionsChanged();
}

void ODCollageLayoutMosaicController::handleMouseMoved(const ODCollageMouseEvent& event) {
  // A hover during a drag would replace the zone being dragged.
  if (cropDefineMode() || dragging_) return;
  trackDividerAt(event.location);
}

void ODCollageLayoutMosaicController::handleMouseDown(const ODCollageMouseEvent& event) {
  if (!cropDefineMode() && event.clickCount < 2) {
    // The bar follows the mouse only while it moves; a press finds it again, so a drag
    // that starts without a hover (a quick press) still takes the divider.
    trackDividerAt(event.location);
    if (trackingZone_) {
      dragging_ = true;
      cursorStartLocation_ = event.location;
      // Serves both as the base for each drag position and as the old value of the undo step.
      dividerStartValue_ = trackingZone_->dividerPosition;
      dividerMovedFlag_ = false;
    }
    // A single press ends here whether or not it found a divider; it does not reach the base
    // class.
    return;
  }
  ODCollageLayoutController::handleMouseDown(event);
}

void ODCollageLayoutMosaicController::handleMouseDragged(const ODCollageMouseEvent& event) {
  if (!dragging_ || !trackingZone_) {
    ODCollageLayoutController::handleMouseDragged(event);
    return;
  }
  // Worked out from the position and cursor at the press, so the divider follows the mouse without
  // adding up steps.
  const double position = mosaicDraggedDividerPosition(trackingZone_->verticalLayout, trackingZoneBounds_,
                                                       dividerStartValue_, cursorStartLocation_, event.location);
  editor_.setDividerPosition(*trackingZone_, position);
  // Comes after the position is set, so the bar matches the zone as it now stands. The bounds from
  // the press still hold, since moving a zone's own divider leaves its outer bounds alone.
  trackingBar_ = mosaicDividerBands(trackingZone_->dividerBoundsForZoneBounds(trackingZoneBounds_),
                                    trackingZone_->verticalLayout).bar;
  dividerMovedFlag_ = true;
  selectionsChanged();
}

void ODCollageLayoutMosaicController::handleMouseUp(const ODCollageMouseEvent& event) {
  if (!dragging_) {
    ODCollageLayoutController::handleMouseUp(event);
    return;
  }
  dragging_ = false;
  cursorStartLocation_ = {};
  // The new value is read back from the zone, so the step records what the editor actually left
  // there. A press without a drag records none.
  if (trackingZone_ && dividerMovedFlag_)
    editor_.moveDividerOfZone(*trackingZone_, dividerStartValue_, trackingZone_->dividerPosition);
  dividerMovedFlag_ = false;
}

// The actions capture this and the cell index, so the entries must be used before the cells change
// and while the controller lives.
std::vector<ODCollageMenuEntry> ODCollageLayoutMosaicController::cellMenuForIndex(std::size_t index) {
  return {
      {getLocalizedString("Divide Vertically"), true, [this, index] { editor_.splitSlideHorizontally(index); }, {}},
      {getLocalizedString("Divide Horizontally"), true, [this, index] { editor_.splitSlideVertically(index); }, {}},
      {getLocalizedString("Remove"), true, [this, index] { editor_.removeSlide(index); }, {}},
  };
}

bool ODCollageLayoutMosaicController::handleRightMouseDown(const ODCollageMouseEvent& event) {
  auto collage = this->collage();
  if (!collage || !collage->layoutMosaic() || !delegate()) return true;
  ODCollageElementPtr element = delegate()->elementAtLocation(event.location);
  if (!element) return true;
  const std::optional<std::size_t> index =
      mosaicCellIndexAtPoint(*collage->layoutMosaic(), collage->pageSize(), event.location);
  // Cells and stack elements are paired by index, so a cell with no matching element gets no menu.
  if (!index || *index >= collage->elementStack().size()) return true;
  setHighlightedElement(collage->elementStack()[*index]);
  delegate()->popUpContextMenu(cellMenuForIndex(*index));
  setHighlightedElement(nullptr);
  return true;
}

}  // namespace od
