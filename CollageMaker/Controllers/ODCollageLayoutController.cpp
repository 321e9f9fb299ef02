/*
 * Runs a collage layout's mouse handling, element deletion, highlight outline and crop-define
 * mode, moving between canvas coordinates, where elements lie, and surface coordinates, where
 * outlines and knobs are hit. A double click on a slide with a picture enters crop-define mode.
 * Mouse down then stores the starting crop and the knob, every drag step computes the crop anew
 * from that start, and mouse up reports the change to the collage. A crop is kept as fractions of
 * the picture, so the geometry first finds where the whole picture would lie around the slide and
 * later divides by that rectangle to get fractions again.
 */
#include "CollageMaker/Controllers/ODCollageLayoutController.h"

#include <algorithm>
#include <cmath>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Undo/ODUndoManager.h"

namespace od {

namespace {

// Turns about the origin, so callers pass offsets, not positions: (1, 0) by 90 degrees gives (0,
// 1).
CGPoint turned(CGPoint p, double degrees) {
  const double a = degrees * M_PI / 180;
  return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
}

// NaN fails the comparisons and infinity the isfinite tests, so a size that passes can be divided
// by.
bool usableSize(CGSize size) {
  return size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height);
}

}  // namespace

ODCollageLayoutController::ODCollageLayoutController(ODCollageControlSurface* surface, std::weak_ptr<ODCollage> collage)
    : surface_(surface), collage_(std::move(collage)) {}

ODCollageLayoutController::~ODCollageLayoutController() {
  // The slide can outlive the controller and its observers capture this, so they have to be
  // removed here.
  setCropDefineSlide(nullptr);
  if (surface_) surface_->setDelegate(nullptr);
}

void ODCollageLayoutController::activate() {
  if (surface_) surface_->setDelegate(this);
}

void ODCollageLayoutController::removeVisualization() {
  if (cropDefineMode_) stopCropDefineMode();
}

// Moves the outlines that exist to where their elements now lie; it neither creates nor drops one,
// and does not itself notify the surface.
void ODCollageLayoutController::updateLayout() {
  updateVisualSelection();
  if (cropDefineSelection_) updateCropDefineSelection();
}

void ODCollageLayoutController::selectionsChanged() const {
  if (surface_) surface_->selectionsChanged();
}

std::vector<ODCollageSelectionPtr> ODCollageLayoutController::selections() const {
  std::vector<ODCollageSelectionPtr> list;
  if (visualSelection_) list.push_back(visualSelection_);
  if (cropDefineSelection_) list.push_back(cropDefineSelection_);
  return list;
}

ODElementLocation ODCollageLayoutController::surfaceLocationFromCanvasLocation(const ODElementLocation& location) const {
  if (!surface_) return location;
  const CGRect& r = location.bounds;
  // Two opposite corners are mapped and the rectangle is rebuilt from them, which holds even where
  // the mapping flips an axis: corners at (10, 90) and (60, 40) give origin (10, 40) and size 50 x
  // 50.
  const CGPoint a = surface_->surfacePointFromCanvasPoint(r.origin);
  const CGPoint b = surface_->surfacePointFromCanvasPoint({r.origin.x + r.size.width, r.origin.y + r.size.height});
  return {{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}}, location.angle};
}

// ---- Mouse ------------------------------------------------------------------------------

void ODCollageLayoutController::handleMouseDown(const ODCollageMouseEvent& event) {
  if (cropDefineMode_) {
    handleMouseDownInCropMode(event);
    return;
  }
  // Outside crop-define mode a single click does nothing here.
  if (event.clickCount < 2 || !delegate_) return;
  auto slide = std::dynamic_pointer_cast<ODCollageSlide>(delegate_->elementAtLocation(event.location));
  if (!slide || !slide->imageRL()) return;
  removeVisualization();
  startCropDefineModeForSlide(slide);
}

void ODCollageLayoutController::handleMouseDragged(const ODCollageMouseEvent& event) {
  // cropTracking_ is raised by a press inside the crop outline, so drags that began elsewhere are
  // ignored.
  if (cropTracking_) handleCropDefineModeMouseDragged(event);
}

void ODCollageLayoutController::handleMouseUp(const ODCollageMouseEvent& event) {
  if (cropTracking_) handleCropDefineModeMouseUp(event);
}

void ODCollageLayoutController::handleMouseMoved(const ODCollageMouseEvent&) {}

bool ODCollageLayoutController::handleRightMouseDown(const ODCollageMouseEvent&) { return false; }

// ---- Elements ---------------------------------------------------------------------------

void ODCollageLayoutController::deleteSelectedElement() {
  ODCollageElementPtr element = selectedElement();
  auto collage = this->collage();
  if (!element || !collage) return;
  const auto& stack = collage->elementStack();
  auto found = std::find(stack.begin(), stack.end(), element);
  // An element no longer on the stack ends here, before an undo step is registered or named.
  if (found == stack.end()) return;
  slideAtIndex(std::size_t(found - stack.begin()), element, true);
  // Named here and not in applySlideAtIndex, because that function also runs when the step is
  // undone or redone.
  if (ODUndoManager* undo = collage->undoManager()) undo->setActionName(getLocalizedString("Remove"));
}

void ODCollageLayoutController::slideAtIndex(std::size_t index, const ODCollageElementPtr& element, bool remove) {
  applySlideAtIndex(collage(), liveness_, index, element, remove);
}

void ODCollageLayoutController::applySlideAtIndex(const std::shared_ptr<ODCollage>& collage,
                                                  const std::weak_ptr<ODCollageLayoutController*>& controller,
                                                  std::size_t index, const ODCollageElementPtr& element, bool remove) {
  // Does the change and registers its own inverse. The undo step calls this function again with
  // remove flipped, which registers the opposite step in turn, and so redo works. It gets the
  // collage and the controller as arguments because the step may run after the controller is gone.
  if (!collage || !element) return;
  ODCollageElementStack stack = collage->elementStack();
  // Insertion may also name the place just past the end: with three elements, index 3 is accepted
  // for inserting and refused for removing.
  if (remove ? index >= stack.size() : index > stack.size()) return;
  if (ODUndoManager* undo = collage->undoManager()) {
    // The step belongs to the collage; the controller (which comes and goes with the
    // window) only selects, while it lives.
    std::weak_ptr<ODCollage> weak = collage;
    // The closure owns the element, so a removed one stays alive until it is put back. The collage
    // is held weakly.
    undo->registerUndoWithTarget(collage.get(), [weak, controller, index, element, remove] {
      if (auto alive = weak.lock()) applySlideAtIndex(alive, controller, index, element, !remove);
    });
  }
  if (remove) {
    stack.erase(stack.begin() + std::ptrdiff_t(index));
  } else {
    stack.insert(stack.begin() + std::ptrdiff_t(index), element);
  }
  const std::size_t count = stack.size();
  // A new array each time, so that the stack's observers hear of it.
  collage->setElementStack(stack);
  // The layout holds a count of its own, which has to follow the stack after each insertion or
  // removal.
  if (ODCollageLayoutPtr layout = collage->layout()) layout->setCount(count);
  auto live = controller.lock();
  if (!live) return;
  ODCollageLayoutController* self = *live;
  // After a removal the element that moved into the gap is selected, or the new last one: removing
  // index 2 of three leaves two, and min(2, 1) picks index 1.
  if (remove)
    self->setSelectedElement(stack.empty() ? nullptr : stack[std::min(index, stack.size() - 1)]);
  else
    self->setSelectedElement(element);
}

void ODCollageLayoutController::setHighlightedElement(const ODCollageElementPtr& element) {
  if (element == highlightedElement_) return;
  highlightedElement_ = element;
  // The shape exists just while an element is highlighted; a change of element gets a fresh shape,
  // and null clears it.
  visualSelection_ = element ? std::make_shared<ODCollageVisualSelectionShape>() : nullptr;
  updateVisualSelection();
  selectionsChanged();
}

void ODCollageLayoutController::updateVisualSelection() {
  if (visualSelection_ && highlightedElement_)
    visualSelection_->updateWithLocation(surfaceLocationFromCanvasLocation(highlightedElement_->location()));
}

// ---- Crop-define mode -------------------------------------------------------------------

bool ODCollageLayoutController::startCropDefineModeForSlide(const ODCollageSlidePtr& slide) {
  // The geometry divides by the picture's size: without one the mode cannot be shown.
  if (!slide || !slide->imageRL() || !usableSize(slideImageSize(slide))) return false;
  // Set before the slide, because setCropDefineSlide notifies the surface and the mode should be
  // on by then.
  cropDefineMode_ = true;
  setCropDefineSlide(slide);
  return true;
}

void ODCollageLayoutController::stopCropDefineMode() {
  cropDefineMode_ = false;
  // Without tracking, the remaining drag and mouse-up events of a running drag do nothing.
  cropTracking_ = false;
  trackingKnobID_ = 0;
  setCropDefineSlide(nullptr);
}

void ODCollageLayoutController::setCropDefineSlide(const ODCollageSlidePtr& slide) {
  // Setting the same slide again would otherwise rebuild the observers and the outline for
  // nothing.
  if (slide == cropDefineSlide_) return;
  // The tokens belong to the slide held so far, so they are given back before cropDefineSlide_ is
  // overwritten.
  if (cropDefineSlide_)
    for (const auto& [token, key] : cropObservations_) cropDefineSlide_->removeObserver(token);
  cropObservations_.clear();
  cropDefineSelection_ = nullptr;
  cropDefineSlide_ = slide;
  if (slide) {
    for (const char* key : {"location", "slideImageChanged"})
      cropObservations_.emplace_back(slide->addObserver(key,
                                                        [this](const std::string&, KeyValueChange change) {
                                                          // The handler reads the slide's new values, so it
                                                          // waits for the notice that follows the change.
                                                          if (change == KeyValueChange::didChange) {
                                                            updateCropDefineSelection();
                                                            selectionsChanged();
                                                          }
                                                        }),
                                     key);
    cropDefineSelection_ = std::make_shared<ODCollageResizeSelection>();
    cropDefineSelection_->setBlackKnobs(true);
    updateCropDefineSelection();
  }
  selectionsChanged();
}

void ODCollageLayoutController::updateCropDefineSelection() {
  if (!cropDefineSelection_ || !cropDefineSlide_) return;
  // The outline encloses the whole picture, including what the crop hides: first placed on the
  // canvas with the slide's rotation, then mapped to the surface.
  cropDefineSelection_->updateWithLocation(
      surfaceLocationFromCanvasLocation(fullImageLocationInCanvasWithCropLocation(cropDefineSlide_->cropLocation())));
}

void ODCollageLayoutController::handleMouseDownInCropMode(const ODCollageMouseEvent& event) {
  // The hit tests need surface coordinates, where the outline was placed, while the drag is
  // measured in canvas coordinates.
  const CGPoint surfacePoint = surface_ ? surface_->surfacePointFromCanvasPoint(event.location) : event.location;
  if (!cropDefineSelection_ || !cropDefineSelection_->containsPoint(surfacePoint)) {
    stopCropDefineMode();
    return;
  }
  mouseDownLocation_ = event.location;
  slideCropLocationChangedFlag_ = false;
  originalSlideCropLocation_ = cropDefineSlide_->cropLocation();
  // 0 means that no knob was hit, and the drag then moves the picture instead of resizing it.
  trackingKnobID_ = cropDefineSelection_->knobIDUnderPoint(surfacePoint);
  cropTracking_ = true;
}

void ODCollageLayoutController::handleCropDefineModeMouseDragged(const ODCollageMouseEvent& event) {
  if (!cropDefineSlide_) return;
  // Every drag from the mouse-down state: no rounding accumulates.
  const CGPoint d = turned({event.location.x - mouseDownLocation_.x, event.location.y - mouseDownLocation_.y},
                           -cropDefineSlide_->rotationAngle());
  // s is the area the slide shows and f the whole picture for the crop at mouse down. Both are
  // unrotated, which is why d was turned back by the slide's angle: at 90 degrees a drag of (0,
  // 10) becomes (10, 0).
  const CGRect s = slideImageLocation().bounds;
  const CGRect f = fullImageLocationWithCropLocation(originalSlideCropLocation_).bounds;
  // A picture whose size cannot be had gives an empty f, which must not be divided by.
  if (f.size.width <= 0 || f.size.height <= 0) return;
  if (trackingKnobID_ == 5) return;  // the crop outline has no rotate knob
  if (trackingKnobID_ == 0) {
    // The window moves against the drag, so that the picture follows the mouse, and
    // stays inside the picture.
    double x = s.origin.x - d.x, y = s.origin.y - d.y;
    // With s at 0 and 100 wide and f at -50 and 200 wide, dragging right by 80 gives x = -80, held
    // at -50; the crop then starts at 0 and is 100 / 200 = 0.5 wide.
    if (x + s.size.width > f.origin.x + f.size.width) x = f.origin.x + f.size.width - s.size.width;
    else if (x < f.origin.x) x = f.origin.x;
    if (y + s.size.height > f.origin.y + f.size.height) y = f.origin.y + f.size.height - s.size.height;
    else if (y < f.origin.y) y = f.origin.y;
    cropDefineSlide_->setCropLocation({{{(x - f.origin.x) / f.size.width, (y - f.origin.y) / f.size.height},
                                        {s.size.width / f.size.width, s.size.height / f.size.height}},
                                       0});
  } else {
    // With a knob the window stands still and the picture changes size behind it, so a larger g
    // means a smaller crop: s at 0 and 100 wide in g at -100 and 400 wide gives origin 0.25 and
    // width 0.25.
    const CGRect g = adjustFullImageBounds(f, d, ODCollageSelectionKnob::knobSideForKnob(trackingKnobID_), s);
    if (g.size.width <= 0 || g.size.height <= 0) return;
    cropDefineSlide_->setCropLocation({{{(s.origin.x - g.origin.x) / g.size.width, (s.origin.y - g.origin.y) / g.size.height},
                                        {s.size.width / g.size.width, s.size.height / g.size.height}},
                                       0});
  }
  // Reached only when a crop was set, so a press and release without a drag reports nothing to the
  // collage.
  slideCropLocationChangedFlag_ = true;
}

void ODCollageLayoutController::handleCropDefineModeMouseUp(const ODCollageMouseEvent&) {
  cropTracking_ = false;
  // Read before it is cleared, as it decides below between a move and a resize.
  const std::int64_t knob = trackingKnobID_;
  trackingKnobID_ = 0;
  if (!slideCropLocationChangedFlag_ || !cropDefineSlide_ || knob == 5) return;
  slideCropLocationChangedFlag_ = false;
  // The drags have already put the new crop on the slide; the collage gets the crops from before
  // and after, once for the whole drag.
  if (auto collage = this->collage())
    collage->moveCropOfSlide(cropDefineSlide_, originalSlideCropLocation_, cropDefineSlide_->cropLocation(),
                             knob == 0 ? kODCollageMove : kODCollageResize, false);
}

// ---- Crop geometry ----------------------------------------------------------------------

ODElementLocation ODCollageLayoutController::slideImageLocation() const {
  if (!cropDefineSlide_) return {};
  auto collage = this->collage();
  ODCollageSlideBorderPtr border = collage ? collage->activeBorder() : nullptr;
  const CGRect bounds = cropDefineSlide_->bounds();
  // The angle is 0 on purpose: callers that need the slide's rotation add it themselves.
  return {border ? border->imageRectForSlideRect(bounds) : bounds, 0};
}

CGSize ODCollageLayoutController::slideImageSize(const ODCollageElementPtr& element) const {
  auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element);
  if (!slide || !slide->imageRL() || slide->imageRL()->url().empty() || !delegate_) return {0, 0};
  // The image is created just to read its pixel size, and that happens for each call, so for each
  // drag step too. Any failure gives 0 x 0, which usableSize turns away.
  CGPtr<CGImage> image = delegate_->createCGImageForSlideImageURL(slide->imageRL()->url(), nullptr);
  if (!image) return {0, 0};
  return {double(CGImageGetWidth(image.get())), double(CGImageGetHeight(image.get()))};
}

ODElementLocation ODCollageLayoutController::fullImageLocationWithCropLocation(const ODElementLocation& crop) const {
  ODElementLocation s = slideImageLocation();
  if (cropDefineSlide_) s.angle = cropDefineSlide_->rotationAngle();
  // The result is in the slide's unrotated axes: the function called returns angle 0 whatever
  // angle s carries.
  return imageLocationForSlideImageLocation(s, crop, slideImageSize(cropDefineSlide_));
}

ODElementLocation ODCollageLayoutController::fullImageLocationInCanvasWithCropLocation(
    const ODElementLocation& crop) const {
  ODElementLocation s = slideImageLocation();
  if (cropDefineSlide_) s.angle = cropDefineSlide_->rotationAngle();
  return imageLocationForSlideImageLocationInCanvasCoordinates(s, crop, slideImageSize(cropDefineSlide_));
}

ODElementLocation ODCollageLayoutController::imageLocationForSlideImageLocation(const ODElementLocation& slideImage,
                                                                               const ODElementLocation& crop,
                                                                               CGSize imageSize) {
  const CGRect& s = slideImage.bounds;
  const CGRect& c = crop.bounds;
  // Finds the rectangle the whole picture must fill so that its cropped part, trimmed to the
  // slide's aspect ratio, covers the slide image exactly. Unusable input gives an empty rectangle,
  // which the drag code checks for.
  if (!usableSize(imageSize) || s.size.height <= 0 || c.size.width <= 0 || c.size.height <= 0) return {};
  const double rs = s.size.width / s.size.height;
  // The crop's shape has to be taken in pixels, as fractions alone do not show it: the left half
  // of a 400 x 200 picture has ratio 200 / 200 = 1.
  const double ri = (imageSize.width * c.size.width) / (imageSize.height * c.size.height);
  const CGRect k = ODCollageSlide::centerCropWithAspectRatio(rs, ri).bounds;
  // k is relative to the crop and the crop to the picture, so the product gives picture fractions.
  // For a full crop with k = (0.25, 0, 0.5, 1) on a 100 x 100 slide image at the origin, wf is 200
  // and hf is 100, and matching the centres puts the picture at (-50, 0).
  const double xe = c.origin.x + k.origin.x * c.size.width, ye = c.origin.y + k.origin.y * c.size.height;
  const double we = k.size.width * c.size.width, he = k.size.height * c.size.height;
  if (we <= 0 || he <= 0) return {};
  const double wf = s.size.width / we, hf = s.size.height / he;
  return {{{s.origin.x + s.size.width / 2 - (xe + we / 2) * wf, s.origin.y + s.size.height / 2 - (ye + he / 2) * hf},
           {wf, hf}},
          0};
}

ODElementLocation ODCollageLayoutController::imageLocationForSlideImageLocationInCanvasCoordinates(
    const ODElementLocation& slideImage, const ODElementLocation& crop, CGSize imageSize) {
  ODElementLocation f = imageLocationForSlideImageLocation(slideImage, crop, imageSize);
  const CGRect& s = slideImage.bounds;
  const CGPoint centre{s.origin.x + s.size.width / 2, s.origin.y + s.size.height / 2};
  const CGPoint fc{f.bounds.origin.x + f.bounds.size.width / 2, f.bounds.origin.y + f.bounds.size.height / 2};
  // The picture's centre need not be the slide image's, so its offset is turned and the origin
  // rebuilt from it: a centre 20 to the right moves to 20 above, in increasing y, at 90 degrees.
  // The size stays as it was.
  const CGPoint t = turned({fc.x - centre.x, fc.y - centre.y}, slideImage.angle);
  f.bounds.origin = {centre.x + t.x - f.bounds.size.width / 2, centre.y + t.y - f.bounds.size.height / 2};
  f.angle += slideImage.angle;
  return f;
}

CGRect ODCollageLayoutController::adjustFullImageBounds(CGRect full, CGPoint delta, std::int64_t sides, CGRect cover) {
  double x = full.origin.x, y = full.origin.y, w = full.size.width, h = full.size.height;
  if (h <= 0) return full;
  const double ratio = w / h;
  // One axis: the low edge (left, bottom) or the high edge (right, top) follows the drag
  // but stops at the cover's edge; the new length.
  const auto dragEdge = [](double& origin, double length, double d, double coverOrigin, double coverLength,
                           bool low, bool high) {
    if (low) {
      // With the origin at -50, a length of 200 and the cover starting at 0, a drag of 80 is cut
      // to 50, giving origin 0 and length 150. The high edge is limited in the same way at the
      // cover's far end.
      if (origin + d > coverOrigin) d = coverOrigin - origin;
      origin += d;
      return length - d;
    }
    if (high) {
      if (coverOrigin + coverLength > origin + length + d) d = (coverOrigin + coverLength) - (origin + length);
      return length + d;
    }
    return length;
  };
  const double w2 = dragEdge(x, w, delta.x, cover.origin.x, cover.size.width, sides & kODResizeSideLeft,
                             sides & kODResizeSideRight);
  const double h2 = dragEdge(y, h, delta.y, cover.origin.y, cover.size.height, sides & kODResizeSideBottom,
                             sides & kODResizeSideTop);
  // The ratio is kept, the larger size winning.
  double nw = w2, nh = h2;
  // For ratio 2, 150 x 100 is widened to 200 x 100, while 250 x 100 becomes 250 x 125. Neither
  // side gets shorter, so the picture still covers the slide image.
  if (ratio * h2 > w2) nw = ratio * h2;
  else nh = w2 / ratio;
  // The added width goes to the dragged side so that the opposite edge stays put. When neither
  // left nor right is dragged it is split: x = 0 with width 100 growing to 120 gives x = -10.
  if (nw != w2) {
    if (sides & kODResizeSideLeft) x = x + w2 - nw;
    else if (!(sides & kODResizeSideRight)) x = x + w2 / 2 - nw / 2;
  }
  // The same for the height, with the bottom as the low edge.
  if (nh != h2) {
    if (sides & kODResizeSideBottom) y = y + h2 - nh;
    else if (!(sides & kODResizeSideTop)) y = y + h2 / 2 - nh / 2;
  }
  return {{x, y}, {nw, nh}};
}

}  // namespace od
