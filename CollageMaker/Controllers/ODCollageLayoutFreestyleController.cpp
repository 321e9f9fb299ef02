/*
 * Turns mouse events into selecting, moving, resizing and rotating one element of the stack. A
 * press picks the element and stores its location as the start of the drag, drag events write new
 * locations worked out from that start, and the release hands both ends to the collage as one
 * change. select() is the one place that swaps the element, its outline and its location observer,
 * so the three stay in step. While crop-define mode runs, left-button events go to the base class
 * and the selected element waits in selectedBackup_.
 */
#include "CollageMaker/Controllers/ODCollageLayoutFreestyleController.h"

#include <algorithm>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

// Members are built in declaration order, so host_ has to stay declared ahead of arranger_, which
// receives it here.
ODCollageLayoutFreestyleController::ODCollageLayoutFreestyleController(ODCollageControlSurface* surface,
                                                                       std::weak_ptr<ODCollage> collage)
    : ODCollageLayoutController(surface, collage), host_(collage), arranger_(host_) {}

// The observer's lambda captures this and the element is shared, so it can outlive the controller;
// deselecting takes the observer off first.
ODCollageLayoutFreestyleController::~ODCollageLayoutFreestyleController() { select(nullptr); }

// Matches by pointer identity, not by content. Index 0 is a valid answer, so callers test the
// optional itself and not its value.
std::optional<std::size_t> ODCollageLayoutFreestyleController::indexOfElement(const ODCollageElementPtr& element) const {
  auto collage = this->collage();
  if (!collage || !element) return std::nullopt;
  const auto& stack = collage->elementStack();
  auto found = std::find(stack.begin(), stack.end(), element);
  if (found == stack.end()) return std::nullopt;
  return std::size_t(found - stack.begin());
}

void ODCollageLayoutFreestyleController::select(const ODCollageElementPtr& element) {
  // Selecting the same element again keeps its outline and observer and triggers no redraw.
  if (element == selected_) return;
  // The token belongs to the old element, so it has to be removed before selected_ is overwritten.
  if (selected_ && locationObservation_) selected_->removeObserver(locationObservation_);
  locationObservation_ = 0;
  selection_.reset();
  selected_ = element;
  if (selected_) {
    // The new outline has no location yet; selections() and selectionContainsPoint() place it
    // before they use it.
    selection_ = std::make_shared<ODCollageResizeRotateSelection>();
    // The outline follows the element through drags, undo and redo alike.
    locationObservation_ = selected_->addObserver("location", [this](const std::string&, KeyValueChange change) {
      if (change == KeyValueChange::didChange) selectionsChanged();
    });
  }
  selectionsChanged();
}

void ODCollageLayoutFreestyleController::setSelectedElement(const ODCollageElementPtr& element) {
  // Null skips the stack check and goes on to deselect.
  if (element && !indexOfElement(element)) return;
  select(element);
}

void ODCollageLayoutFreestyleController::removeVisualization() {
  ODCollageLayoutController::removeVisualization();
  select(nullptr);
}

void ODCollageLayoutFreestyleController::stopCropDefineMode() {
  ODCollageLayoutController::stopCropDefineMode();
  // The backup is taken out of the member before select() runs. An element that left the stack
  // during cropping is not selected again, and without a backup the current selection stays as it
  // is.
  ODCollageElementPtr backup = std::move(selectedBackup_);
  selectedBackup_.reset();
  if (backup && indexOfElement(backup)) select(backup);
}

std::vector<ODCollageSelectionPtr> ODCollageLayoutFreestyleController::selections() const {
  std::vector<ODCollageSelectionPtr> list = ODCollageLayoutController::selections();
  if (selection_ && selected_) {
    // Placed from the model each time: the surface's scale may have changed meanwhile.
    selection_->updateWithLocation(surfaceLocationFromCanvasLocation(selected_->location()));
    list.push_back(selection_);
  }
  return list;
}

bool ODCollageLayoutFreestyleController::selectionContainsPoint(CGPoint canvasPoint) const {
  if (!selection_ || !selected_) return false;
  // The test runs in surface coordinates because the knobs have a fixed size there. Without a
  // control view the canvas point is used unchanged.
  selection_->updateWithLocation(surfaceLocationFromCanvasLocation(selected_->location()));
  const CGPoint p = controlView() ? controlView()->surfacePointFromCanvasPoint(canvasPoint) : canvasPoint;
  return selection_->containsPoint(p);
}

void ODCollageLayoutFreestyleController::handleMouseDown(const ODCollageMouseEvent& event) {
  if (cropDefineMode()) {
    ODCollageLayoutController::handleMouseDown(event);
    return;
  }
  if (selected_ && event.clickCount >= 2 && selectionContainsPoint(event.location)) {
    // A double click in the outline on a slide with a picture: the picture's crop.
    auto slide = delegate() ? std::dynamic_pointer_cast<ODCollageSlide>(delegate()->elementAtLocation(event.location))
                            : nullptr;
    if (slide && slide->imageRL()) {
      // select(nullptr) clears selected_, so this copy keeps the element. It becomes the backup
      // only once crop-define mode has started; if the start fails, the element is selected again
      // at once.
      ODCollageElementPtr backup = selected_;
      select(nullptr);
      if (startCropDefineModeForSlide(slide)) selectedBackup_ = std::move(backup);
      else select(backup);
    }
    // A double click in the outline ends here even when there is no picture to crop, so it starts
    // no drag.
    return;
  }
  // A press inside the current outline, knobs included, keeps the selection even where another
  // element lies on top. A press outside drops it, and the next line picks whatever is under the
  // mouse.
  if (selected_ && !selectionContainsPoint(event.location)) select(nullptr);
  if (!selected_ && delegate()) select(delegate()->elementAtLocation(event.location));
  // Also covers the case of no selection, so selection_ and selected_ can be dereferenced below.
  if (!selectionContainsPoint(event.location)) return;

  const CGPoint surfacePoint = controlView() ? controlView()->surfacePointFromCanvasPoint(event.location) : event.location;
  knob_ = selection_->knobIDUnderPoint(surfacePoint);
  // Base for each drag event that follows and the old location for the undo step.
  originalLocation_ = selected_->location();
  changed_ = false;
  tracking_ = true;
  trackStart_ = (knob_ >= 1 && knob_ <= 4) ? collageResizeTrackStart(originalLocation_, event.location) : event.location;
}

void ODCollageLayoutFreestyleController::handleMouseDragged(const ODCollageMouseEvent& event) {
  if (cropDefineMode()) {
    ODCollageLayoutController::handleMouseDragged(event);
    return;
  }
  if (!tracking_ || !selected_) return;
  // Starts from the press location each time, not from the last drag event, so steps do not add
  // up. If the mouse goes 10 and then 30 units right, the second event works with the full 30 and
  // not with a further 20.
  ODElementLocation location = originalLocation_;
  if (knob_ == 5) location.angle = collageRotationAngleForPoint(originalLocation_, event.location, event.shift);
  else if (knob_ >= 1 && knob_ <= 4)
    location = collageResizedLocation(originalLocation_, knob_, trackStart_, event.location, event.shift);
  else location = collageMovedLocation(originalLocation_, trackStart_, event.location);
  // Changes the element directly; the location observer then refreshes the outline. The undo step
  // waits for the release.
  selected_->setLocation(location);
  changed_ = true;
}

void ODCollageLayoutFreestyleController::handleMouseUp(const ODCollageMouseEvent& event) {
  if (cropDefineMode()) {
    ODCollageLayoutController::handleMouseUp(event);
    return;
  }
  if (!tracking_) return;
  tracking_ = false;
  // Copied before the reset because the kind of step depends on it: 5 gives rotate, 1 to 4 resize,
  // and 0, a press inside the outline but off the knobs, gives move.
  const std::int64_t knob = knob_;
  knob_ = 0;
  auto collage = this->collage();
  // A press without a drag records nothing. The selection may also have been cleared between press
  // and release, for example by removeVisualization().
  if (!changed_ || !selected_ || !collage) return;
  changed_ = false;
  const std::int64_t type = knob == 5 ? kODCollageRotate : (knob >= 1 && knob <= 4) ? kODCollageResize : kODCollageMove;
  collage->moveElement(selected_, originalLocation_, selected_->location(), type);
}

// The actions hold this and the stack index, not the element, so the entries are good only while
// the controller lives and the stack keeps its order. With the collage gone the count is 0.
std::vector<ODCollageMenuEntry> ODCollageLayoutFreestyleController::arrangeMenuForIndex(std::size_t index) {
  auto collage = this->collage();
  const std::size_t count = collage ? collage->elementStack().size() : 0;
  const ODCollageArrangeEnabling enabled = collageArrangeEnabling(index, count);
  const std::string onTop = getLocalizedString("The picture is on top already: choose one below another");
  const std::string atBottom = getLocalizedString("The picture is at the bottom already: choose one above another");
  return {
      {getLocalizedString("Move Up"), enabled.moveUp, [this, index] { arranger_.moveSlideUp(index); }, onTop},
      {getLocalizedString("Move Down"), enabled.moveDown, [this, index] { arranger_.moveSlideDown(index); }, atBottom},
      {getLocalizedString("Bring To Top"), enabled.bringToTop, [this, index] { arranger_.bringSlideToTop(index); },
       onTop},
      {getLocalizedString("Bring To Bottom"), enabled.bringToBottom,
       [this, index] { arranger_.bringSlideToBottom(index); }, atBottom},
  };
}

bool ODCollageLayoutFreestyleController::handleRightMouseDown(const ODCollageMouseEvent& event) {
  ODCollageElementPtr element = delegate() ? delegate()->elementAtLocation(event.location) : nullptr;
  const std::optional<std::size_t> index = indexOfElement(element);
  // A missing delegate gives a null element and so no index, which makes the delegate calls below
  // this line valid.
  if (!index) return true;
  setHighlightedElement(element);
  delegate()->popUpContextMenu(arrangeMenuForIndex(*index));
  setHighlightedElement(nullptr);
  return true;
}

}  // namespace od
