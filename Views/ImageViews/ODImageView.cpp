/*
 * Connects an image view with its document data, its host and its delegate, and converts between
 * view and image coordinates. Setting new data clears what was drawn for the old, sizes the view,
 * adopts slices and texts, and then registers observers; their notices lead back to the sizing,
 * selection and tool updates. The sizing derives the frame from the image size and the zoom
 * factors, and the conversions use the same factors and margin, so they must change together. Data
 * and delegate are held weakly, and a missing host is allowed for too.
 */
#include "Views/ImageViews/ODImageView.h"

#include <algorithm>
#include <cmath>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Views/ImageViews/ODImageViewSupport.h"
#include "Views/ImageViews/ODToolIdentifiers.h"

namespace od {

// ---- Shared helpers -------------------------------------------------------------------

bool imageViewDefaultBool(const std::string& key, bool fallback) {
  ODUserDefaultsStore* defaults = ODImageDocumentDataBridge::sharedContext()->stdUserDefaults();
  // A key that was never stored takes the fallback, while a stored false is returned as false.
  if (!defaults || defaults->objectForKey(key).isNull()) return fallback;
  return defaults->boolForKey(key);
}

double imageViewDefaultDouble(const std::string& key) {
  ODUserDefaultsStore* defaults = ODImageDocumentDataBridge::sharedContext()->stdUserDefaults();
  return defaults ? defaults->doubleForKey(key) : 0.0;
}

// The corners may come in any order: (5, 1) and (2, 4) give origin (2, 1) and size 3 by 3.
CGRect imageViewSpannedRect(CGPoint a, CGPoint b) {
  return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

bool imageViewRectIsZero(CGRect r) {
  return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}

namespace {

// The rounding conversions round the quotient in single precision.
double floorInFloat(double v) { return double(std::floor(float(v))); }
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Both helpers narrow to float first, so
// a quotient of 2.99999999 is already 3 when it is floored.
double roundInFloat(double v) { return double(std::round(float(v))); }

// Upper bound first, lower bound second: a value that is not a number ends at 0, and an
// image of no pixels gives 0, never -1.
double clampToImage(double v, double upper) {
  const double r = v < upper ? v : upper;
  return r > 0 ? r : 0;
}

// A coordinate that has no value (no document data, no factors) is 0, as the clamped
// conversions answer: infinite or not-a-number points must not reach the integer
// conversions of clicks and slices.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

// ---- Life cycle -----------------------------------------------------------------------

ODImageView::ODImageView(std::weak_ptr<ODImageViewHost> host) : host_(std::move(host)) {
  willChangeValueForKey("selectedText");
  selectedTextIndex_ = -1;
  lastSelectedTextIndex = -1;
  didChangeValueForKey("selectedText");
  recordMouseClicksArr.reserve(10);
}

ODImageView::~ODImageView() {
  *alive_ = false;
  releaseBrushUpdateSlot();
  // The observer callbacks hold a plain pointer to this view and the document data may outlive it,
  // so they are taken off while the members they use still exist.
  unregisterObservers();
  clearCachedImage();
  for (const auto& slice : sliceArray_) detachSlice(slice);
  if (currentSlice_) detachSlice(currentSlice_);
}

void ODImageView::setImageData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  // A null argument also equals a weak pointer whose document has died. hasData_ tells the two
  // cases apart: if data had been set, the cleanup still runs, otherwise there is nothing to do.
  if (data == imageData_.lock() && (data || !hasData_)) return;
  // The tokens belong to the old data, so they go back before imageData_ is replaced.
  if (hasData_) unregisterObservers();
  cleanup();
  imageData_ = data;
  hasData_ = data != nullptr;
  reloadImage();
  if (!data) return;
  // The argument is the tool before the change. New data counts as coming from tool 0, so data
  // already on tool 0 needs no switch.
  if (data->currentTool() != 0) documentDataCurrentToolDidChange(0);
  documentDataSelectionDidChange();
  // The loop runs over a copy, so it stays valid even if adopting a slice changes the data's own
  // array.
  const std::vector<std::shared_ptr<ODSlice>> slices = data.get()->sliceArray();
  if (!slices.empty()) {
    for (const auto& slice : slices) {
      adoptSlice(slice);
      sliceArray_.push_back(slice);
    }
  }
  sendSetHasSlice();
  adoptTextsOfImageData();
  // Comes last, so that notices arrive only once the view has taken over the state of the data.
  registerObservers();
}

void ODImageView::reloadImage() {
  invalidateCachedImage();
  invalidateSize();
}

// Drops what the view holds for its present data: selection outline, slices, texts and pointer
// path. setImageData() calls it before the new data is stored.
void ODImageView::cleanup() {
  if (selectionPath_) removeTemporarySelection();
  if (selectionShape_) {
    selectionShape_ = {};
    selectionShapeBounds_ = CGRectZero;
    setNeedsDisplay();
  }
  updateSelectionToolTip();
  for (const auto& slice : sliceArray_) detachSlice(slice);
  sliceArray_.clear();
  if (currentSlice_) {
    // The delegate lets go of the current slice before the view detaches and releases it.
    if (ODImageViewDelegate* d = delegateFor(ODImageViewAbility::setCurrentSlice)) d->setCurrentSlice(nullptr);
    detachSlice(currentSlice_);
    currentSlice_ = nullptr;
    slicePath = {};
  }
  sendSetHasSlice();
  cleanupTextsAndRemoveTextObjects(false);
  removePointerPath();
}

// ---- Observers of the document data ---------------------------------------------------

void ODImageView::registerObservers() {
  // Without data nothing is subscribed, the two notifications at the end included.
  auto data = imageData();
  if (!data) return;
  // The callbacks capture a weak reference to the flag. A strong one would keep the flag alive
  // through the callbacks themselves, and expired() would never turn true.
  std::weak_ptr<bool> alive = alive_;
  auto sized = [this, alive](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange && !alive.expired()) invalidateSize();
  };
  dataTokens_.push_back(data->addObserver("displayXFactor", sized));
  dataTokens_.push_back(data->addObserver("displayYFactor", sized));
  dataTokens_.push_back(data->addObserver("selectionShape", [this, alive](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange && !alive.expired()) documentDataSelectionDidChange();
  }));
  dataTokens_.push_back(data->addObserver("redEyeSize", [this, alive](const std::string&, KeyValueChange change) {
    if (change != KeyValueChange::didChange || alive.expired()) return;
    // The cursor is worked out again at the present mouse position, so it changes without waiting
    // for a mouse move.
    if (auto h = host()) setupCurrentCursorForViewPoint(viewPointFromWindowPoint(h->mouseLocationOutsideOfEventStream()));
  }));
  // The tool before the change is read at its will-change.
  dataTokens_.push_back(data->addObserver("currentTool", [this, alive](const std::string&, KeyValueChange change) {
    if (alive.expired()) return;
    auto d = imageData();
    if (!d) return;
    if (change == KeyValueChange::willChange)
      toolBeforeChange_ = d->currentTool();
    else
      documentDataCurrentToolDidChange(toolBeforeChange_);
  }));
  // Another caliper mode brings its angle legs in.
  dataTokens_.push_back(data->addObserver("caliperRuleMode", [this, alive](const std::string&, KeyValueChange change) {
    if (change != KeyValueChange::didChange || alive.expired()) return;
    updateCaliperRuleAngleLines();
    setNeedsDisplay();
  }));
  // The stamp crosshair: on the new source, and following a stroke in another window.
  ODNotificationCenter& center = ODNotificationCenter::defaultCenter();
  notificationTokens_.push_back(center.addObserver(
      "ODStampSourcePointDidChangeNotification",
      [this, alive](const std::string&, ODNotificationCenter::Sender) {
        if (!alive.expired()) updatePointerPath();
      }));
  notificationTokens_.push_back(center.addObserver(
      "ODStampSourcePointTemporaryMoveNotification", [this, alive](const ODNotificationCenter::Notification& n) {
        // A notice this view sent itself is skipped.
        if (alive.expired() || n.sender == this) return;
        if (const CGPoint* delta = userInfoValue<CGPoint>(n.userInfo, "pointerPointDelta")) stampSourceTemporarilyMoved(*delta);
      }));
}

void ODImageView::unregisterObservers() {
  // If the data is already gone there is nothing to remove from, and the tokens are simply
  // forgotten.
  if (auto data = imageData())
    for (auto token : dataTokens_) data->removeObserver(token);
  dataTokens_.clear();
  for (auto token : notificationTokens_) ODNotificationCenter::defaultCenter().removeObserver(token);
  notificationTokens_.clear();
}

void ODImageView::documentDataSelectionDidChange() {
  // Read before the old outlines are dropped below, because it decides at the end between a full
  // redraw and one of the outline alone.
  const bool nothingVisible =
      !selectionShape_ && (!selectionPath_ || CGRectIsEmpty(CGPathGetBoundingBox(selectionPath_.get())));
  if (selectionPath_) removeTemporarySelection();
  if (selectionShape_) {
    // Has to run while selectionShape_ still holds the old outline; afterwards its area is no
    // longer known.
    redrawSelectionShape();
    selectionShape_ = {};
    selectionShapeBounds_ = CGRectZero;
  }
  // The outline of the selected region in image coordinates.
  auto data = imageData();
  // No selection, or a region of another class, gives null and leaves the view without an outline.
  auto region = data ? std::dynamic_pointer_cast<ODSelectionRegion>(data->selectedRegion()) : nullptr;
  if (region) selectionShape_ = imageViewAdoptedPath(region->sharedCGPath());
  if (nothingVisible || !selectionShape_)
    setNeedsDisplay();
  else
    redrawSelectionShape();
  updateSelectionToolTip();
}

// Redraws twice, once for the area the old shape leaves and once for the area of the new one. The
// view keeps its own copy of the path, and the bounds are reset because they belonged to the old
// shape. Null removes the shape.
void ODImageView::setSelectionShape(CGPathRef shape) {
  redrawSelectionShape();
  selectionShape_ = shape ? CGPtr<CGPath>(CGPathCreateMutableCopy(shape)) : CGPtr<CGPath>();
  selectionShapeBounds_ = CGRectZero;
  redrawSelectionShape();
}

// ---- Delegate -------------------------------------------------------------------------

// The flag of each ability, in the order of ODImageViewAbility.
bool ODImageView::*ODImageView::responseFlag(int ability) {
  // The ability's number is the index. A missing entry still compiles and leaves a null member
  // pointer at the end, and two swapped entries make one ability answer for the other, so a new
  // ability needs its flag at the matching place.
  static bool ODImageView::* const kFlags[kODImageViewAbilityCount] = {
      &ODImageView::delegateRespondsToZoomIn,
      &ODImageView::delegateRespondsToZoomOut,
      &ODImageView::delegateRespondsToCanZoomIn,
      &ODImageView::delegateRespondsToCanZoomOut,
      &ODImageView::delegateRespondsToZoomWithValue,
      &ODImageView::delegateRespondsToZoomFactorImageView,
      &ODImageView::delegateRespondsToUpdatePositionWithPoint,
      &ODImageView::delegateRespondsToClearPosition,
      &ODImageView::delegateRespondsToUpdateSelectionWithSize,
      &ODImageView::delegateRespondsToUpdateColorWithColor,
      &ODImageView::delegateRespondsToUpdateCommentWithSize,
      &ODImageView::delegateRespondsToUpdateCommentWithAngle,
      &ODImageView::delegateRespondsToSetSelectionModeActiveWithValue,
      &ODImageView::delegateRespondsToSetRectangleSelectionWithValue,
      &ODImageView::delegateRespondsToAddCommentWithRect,
      &ODImageView::delegateRespondsToAddCommentWithAngle,
      &ODImageView::delegateRespondsToSetCurrentSlice,
      &ODImageView::delegateRespondsToSetHasSlice,
      &ODImageView::delegateRespondsToPrepareForMouseDown,
      &ODImageView::delegateRespondsToProceedWithMouseDown,
      &ODImageView::delegateRespondsToBeginTextEditing,
      &ODImageView::delegateRespondsToEndTextEditing,
      &ODImageView::delegateRespondsToSelectText,
      &ODImageView::delegateRespondsToRemoveAllTexts,
      &ODImageView::delegateRespondsToShowDefineUnitDialog,
      &ODImageView::delegateRespondsToApplyRotation,
      &ODImageView::delegateRespondsToApplyRemoveRedEyePro,
      &ODImageView::delegateRespondsToCoreImageFilterVectorDidChange,
      &ODImageView::delegateRespondsToApplyWhitePoint,
      &ODImageView::delegateRespondsToContextMenu,
      &ODImageView::delegateRespondsToNextImage,
      &ODImageView::delegateRespondsToPreviousImage,
      &ODImageView::delegateRespondsToNextPage,
      &ODImageView::delegateRespondsToPreviousPage,
  };

  // The index is not checked here; delegateResponds() tests the range first, and setDelegate()
  // loops within it.
  return kFlags[ability];
}

void ODImageView::setDelegate(const std::shared_ptr<ODImageViewDelegate>& delegate) {
  // As with the image data, null is still processed when a delegate was set and has since died, so
  // that its flags are cleared.
  if (delegate == delegate_.lock() && (delegate || !hasDelegate_)) return;
  delegate_ = delegate;
  hasDelegate_ = delegate != nullptr;
  // The answers are asked for once and stored. A delegate whose abilities change later is not
  // asked again, and setting the same one returns early above.
  for (int i = 0; i < kODImageViewAbilityCount; ++i)
    this->*responseFlag(i) = delegate && delegate->respondsTo(ODImageViewAbility(i));
}

bool ODImageView::delegateResponds(ODImageViewAbility ability) const {
  const int i = int(ability);
  return i >= 0 && i < kODImageViewAbilityCount && this->*responseFlag(i);
}

ODImageViewDelegate* ODImageView::delegateFor(ODImageViewAbility ability) const {
  if (!delegateResponds(ability)) return nullptr;
  // Zooming in counts as available only if the delegate can also be asked whether zooming in is
  // possible; the next line does the same for zooming out.
  if (ability == ODImageViewAbility::zoomIn && !delegateResponds(ODImageViewAbility::canZoomIn)) return nullptr;
  if (ability == ODImageViewAbility::zoomOut && !delegateResponds(ODImageViewAbility::canZoomOut)) return nullptr;
  // The stored flags can outlast the delegate, in which case this gives null, so callers test the
  // result even for an ability that was answered with yes.
  return delegate_.lock().get();
}

// ---- Geometry -------------------------------------------------------------------------

double ODImageView::scaleFactor() const {
  auto h = host();
  return h ? h->backingScaleFactor() : 1.0;
}

double ODImageView::displayXFactor() const {
  auto data = imageData();
  // The data's factor counts screen pixels, the view works in points. A factor of 1 on a backing
  // scale of 2 gives 0.5, so 100 image pixels cover 50 points. Without data the result is 0, and a
  // conversion that divides by it gets infinity or not-a-number.
  return data ? data->displayXFactor() / scaleFactor() : 0.0;
}

double ODImageView::displayYFactor() const {
  auto data = imageData();
  return data ? data->displayYFactor() / scaleFactor() : 0.0;
}

double ODImageView::imageWidth() const {
  auto data = imageData();
  return data ? double(data->imageWidth()) : 0.0;
}

double ODImageView::imageHeight() const {
  auto data = imageData();
  return data ? double(data->imageHeight()) : 0.0;
}

// Margins are on unless the setting says otherwise. They add one point on each side, which is the
// 1 in the conversions and the 2 in invalidateSize().
bool ODImageView::hasMargins() { return imageViewDefaultBool("ODGradientFrame", true); }

CGRect ODImageView::bounds() const { return CGRectMake(0, 0, frame_.size.width, frame_.size.height); }

CGRect ODImageView::imageViewBounds() const {
  return hasMargins() ? CGRectInset(bounds(), 1, 1) : bounds();
}

CGRect ODImageView::visibleRect() const {
  auto h = host();
  return h ? h->visibleRect() : bounds();
}

void ODImageView::scrollToPoint(CGPoint p) {
  if (auto h = host()) h->scrollPoint(p);
}

bool ODImageView::hasVerticalScroll() const {
  auto h = host();
  return h && h->hasScrollView() && h->hasVerticalScroller();
}

bool ODImageView::hasHorizontalScroll() const {
  auto h = host();
  return h && h->hasScrollView() && h->hasHorizontalScroller();
}

// Recomputes the frame from the image size and zoom factors, scrolls so that the same part of the
// picture stays in the middle, and refreshes what depends on the scale: tracking area, cursor,
// tool tip, pointer path and scaled cache. The whole change lies between the will and did notices
// for "size".
void ODImageView::invalidateSize() {
  auto h = host();
  const CGRect fallback = CGRectMake(0, 0, 2, 2);
  CGRect oldFrame = frame_;
  // Taken before the host gets the new frame, as the old visible part is needed to find the old
  // centre.
  CGRect oldVisible = visibleRect();
  // An all-zero frame becomes 2 by 2, which puts its centre at (1, 1) and keeps the divisions
  // below from dividing by zero.
  if (imageViewRectIsZero(oldFrame)) oldFrame = fallback;
  if (imageViewRectIsZero(oldVisible)) oldVisible = fallback;

  // The size in single precision, as the view's frame keeps it.
  const float margin = hasMargins() ? 2.0f : 0.0f;
  // An image 101 wide at factor 0.5 gives 50.5, floored to 50, plus 2 for the margins: 52.
  const float width = std::floor(float(imageWidth() * displayXFactor())) + margin;
  const float height = std::floor(float(imageHeight() * displayYFactor())) + margin;

  willChangeValueForKey("size");
  frame_ = CGRectMake(oldFrame.origin.x, oldFrame.origin.y, double(width), double(height));
  if (h) h->setFrame(frame_);

  auto centre = [](CGRect r) {
    return CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
  };
  const CGPoint newCentre = centre(frame_), oldCentre = centre(oldFrame);
  CGPoint c;
  // (-1, -1) means no zoom point is set; the centre of the visible part is then kept in place.
  if (zoomPoint_.x == -1 && zoomPoint_.y == -1) {
    const CGPoint visibleCentre = centre(oldVisible);
    // If the old frame is 100 wide and the visible centre lies at 25, the ratio is 25 / 50 = 0.5.
    // A new width of 200 has its centre at 100, so the view is centred on 50.
    c = CGPointMake(newCentre.x * (visibleCentre.x / oldCentre.x), newCentre.y * (visibleCentre.y / oldCentre.y));
  } else {
    // The zoom point moves with the scale: 30 in a frame 100 wide becomes 60 in one 200 wide. It
    // is stored back so that the next change starts from the current size.
    c = CGPointMake(zoomPoint_.x * (newCentre.x / oldCentre.x), zoomPoint_.y * (newCentre.y / oldCentre.y));
    zoomPoint_ = c;
  }
  if (h && h->hasScrollView()) {
    const CGSize content = h->contentSize();
    // Scrolling takes the origin of the visible part, so half the content size is subtracted to
    // bring c to the middle.
    h->scrollPoint(CGPointMake(c.x - content.width / 2, c.y - content.height / 2));
    h->tile();
  }

  // Converted after the scrolling, because the same window position now lies over another point of
  // the view.
  const CGPoint pointer = h ? viewPointFromWindowPoint(h->mouseLocationOutsideOfEventStream()) : CGPoint{};
  setupTrackingArea();
  std::weak_ptr<bool> alive = alive_;
  // The block may run after the view is gone, hence the weak flag. Its value is tested as well,
  // since the destructor sets it to false before the flag itself goes away.
  performOnMainThread([this, alive, pointer] {
    if (!alive.expired() && *alive.lock()) setupCurrentCursorForViewPoint(pointer);
  });

  updateSelectionToolTip();
  updatePointerPath();
  // Must come before the clearing, which would otherwise take the old scaled picture with it.
  keepScaledCacheAsStandIn();
  clearCachedScaledImage();
  didChangeValueForKey("size");
}

// ---- Conversions ----------------------------------------------------------------------

CGPoint ODImageView::roundedViewPoint(CGPoint p) { return CGPointMake(std::floor(p.x), std::ceil(p.y) - 1); }

// The rounding floors x, while y goes to the whole number strictly below it: (10.7, 20.3) becomes
// (10, 20), but a y of exactly 20 becomes 19. Without a host the point is taken as a view point
// already.
CGPoint ODImageView::viewPointFromWindowPoint(CGPoint p) const {
  auto h = host();
  return roundedViewPoint(h ? h->convertPointFromWindow(p) : p);
}

// Takes off the margin that viewPointFromImagePoint() adds.
CGPoint ODImageView::correctViewPoint(CGPoint p) {
  return hasMargins() ? CGPointMake(p.x - 1, p.y - 1) : p;
}

// Gives the pixel under the point, at most the last index. With margins and factor 2, x = 21 gives
// 20 / 2 = 10; in an image 100 wide, x = 250 gives 124 and is limited to 99.
CGPoint ODImageView::imagePointFromViewPoint(CGPoint p) const {
  const CGPoint q = correctViewPoint(p);
  return CGPointMake(clampToImage(floorInFloat(q.x / displayXFactor()), imageWidth() - 1),
                     clampToImage(floorInFloat(q.y / displayYFactor()), imageHeight() - 1));
}

// The limit is the full width and height, so a shape can reach the far edge: x = 250 in an image
// 100 wide gives 100 here, not 99.
CGPoint ODImageView::imagePointFromViewPointForShapes(CGPoint p) const {
  const CGPoint q = correctViewPoint(p);
  return CGPointMake(clampToImage(floorInFloat(q.x / displayXFactor()), imageWidth()),
                     clampToImage(floorInFloat(q.y / displayYFactor()), imageHeight()));
}

// Goes to the nearest pixel edge instead of down: at factor 2 with margins, x = 22 gives 10.5 and
// so 11, where flooring gives 10.
CGPoint ODImageView::imagePointRoundedFromViewPoint(CGPoint p) const {
  const CGPoint q = correctViewPoint(p);
  return CGPointMake(clampToImage(roundInFloat(q.x / displayXFactor()), imageWidth()),
                     clampToImage(roundInFloat(q.y / displayYFactor()), imageHeight()));
}

// Keeps the fraction but still limits the point to the image.
CGPoint ODImageView::imagePointFromViewPointWithoutRound(CGPoint p) const {
  const CGPoint q = correctViewPoint(p);
  return CGPointMake(clampToImage(q.x / displayXFactor(), imageWidth()),
                     clampToImage(q.y / displayYFactor(), imageHeight()));
}

// Points outside the image stay outside: at factor 2 with margins, x = -4 gives -2.5 and so -3.
CGPoint ODImageView::imagePointWithoutLimitFromViewPoint(CGPoint p) const {
  const CGPoint q = correctViewPoint(p);
  return CGPointMake(finiteOrZero(floorInFloat(q.x / displayXFactor())),
                     finiteOrZero(floorInFloat(q.y / displayYFactor())));
}

CGPoint ODImageView::imagePointRoundedWithoutLimitFromViewPoint(CGPoint p) const {
  const CGPoint q = correctViewPoint(p);
  return CGPointMake(finiteOrZero(roundInFloat(q.x / displayXFactor())),
                     finiteOrZero(roundInFloat(q.y / displayYFactor())));
}

CGPoint ODImageView::imagePointWithoutLimitFromViewPointNotRounded(CGPoint p) const {
  const CGPoint q = correctViewPoint(p);
  return CGPointMake(finiteOrZero(q.x / displayXFactor()), finiteOrZero(q.y / displayYFactor()));
}

// Gives the pixel's lower edge in each direction, without rounding: 10 at factor 2 with margins
// gives 21.
CGPoint ODImageView::viewPointFromImagePoint(CGPoint p) const {
  const double m = hasMargins() ? 1 : 0;
  return CGPointMake(p.x * displayXFactor() + m, p.y * displayYFactor() + m);
}

// The result is limited to the image, so a pointer outside it gives the nearest edge pixel.
CGPoint ODImageView::imagePointUnderMouse() const {
  auto h = host();
  return imagePointFromViewPoint(viewPointFromWindowPoint(h ? h->mouseLocationOutsideOfEventStream() : CGPoint{}));
}

// Both corners are converted and then spanned, so a rectangle of negative size comes out with a
// positive one.
CGRect ODImageView::viewRectFromImageRect(CGRect r) const {
  return imageViewSpannedRect(
      viewPointFromImagePoint(r.origin),
      viewPointFromImagePoint(CGPointMake(r.origin.x + r.size.width, r.origin.y + r.size.height)));
}

// The corners are rounded, not the size, so rectangles that touch in the view still touch in the
// image. At factor 2 with margins, x = 2 and width 5 give corners 0.5 and 3, rounded to 1 and 3:
// width 2, although 5 / 2 would round to 3.
CGRect ODImageView::imageRectRoundedWithoutLimitFromViewRect(CGRect r) const {
  return imageViewSpannedRect(imagePointRoundedWithoutLimitFromViewPoint(r.origin),
                              imagePointRoundedWithoutLimitFromViewPoint(
                                  CGPointMake(r.origin.x + r.size.width, r.origin.y + r.size.height)));
}

// Each corner is limited to the image, so parts of the rectangle outside it are cut off.
CGRect ODImageView::imageRectFromViewRectWithoutRounding(CGRect r) const {
  return imageViewSpannedRect(
      imagePointFromViewPointWithoutRound(r.origin),
      imagePointFromViewPointWithoutRound(CGPointMake(r.origin.x + r.size.width, r.origin.y + r.size.height)));
}

// The matrix form of viewPointFromImagePoint(), used for whole paths; the two have to agree or
// outlines drift away from converted points.
CGAffineTransform ODImageView::viewTransform() const {
  const double m = hasMargins() ? 1 : 0;
  // Translation first, then the scale: image points are scaled, then moved.
  return CGAffineTransformMake(displayXFactor(), 0, 0, displayYFactor(), m, m);
}

// The caller owns the returned path and must release it. A null or empty image path gives null.
CGPathRef ODImageView::copyViewPathWithoutLimitForImagePath(CGPathRef imagePath) const {
  if (!imagePath || CGPathIsEmpty(imagePath)) return nullptr;
  const CGAffineTransform t = viewTransform();
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddPath(path, &t, imagePath);
  return path;
}

namespace {
struct IntegralPathBuilder {
  CGMutablePathRef path;
};
// Every point rounded down, as a path made integral keeps them.
CGPoint integralPoint(CGPoint p) { return CGPointMake(std::floor(p.x), std::floor(p.y)); }
void addIntegralElement(void* info, const CGPathElement* e) {
  auto* b = static_cast<IntegralPathBuilder*>(info);
  // The element type fixes how many points may be read: one for a move or line, two for a
  // quadratic curve, three for a cubic one, with the end point last, and none for a close.
  switch (e->type) {
    case kCGPathElementMoveToPoint: {
      const CGPoint p = integralPoint(e->points[0]);
      CGPathMoveToPoint(b->path, nullptr, p.x, p.y);
      break;
    }
    case kCGPathElementAddLineToPoint: {
      const CGPoint p = integralPoint(e->points[0]);
      CGPathAddLineToPoint(b->path, nullptr, p.x, p.y);
      break;
    }
    case kCGPathElementAddQuadCurveToPoint: {
      const CGPoint c = integralPoint(e->points[0]), p = integralPoint(e->points[1]);
      CGPathAddQuadCurveToPoint(b->path, nullptr, c.x, c.y, p.x, p.y);
      break;
    }
    case kCGPathElementAddCurveToPoint: {
      const CGPoint c1 = integralPoint(e->points[0]), c2 = integralPoint(e->points[1]),
                    p = integralPoint(e->points[2]);
      CGPathAddCurveToPoint(b->path, nullptr, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
      break;
    }
    case kCGPathElementCloseSubpath:
      CGPathCloseSubpath(b->path);
      break;
  }
}
}  // namespace

// The scaled path is only an intermediate and is released on return; the rounded one passes to the
// caller, who releases it. A view point (21.5, 8.9) becomes (21, 8). Control points are floored as
// well, so curves can change shape slightly.
CGPathRef ODImageView::copyIntegralViewPathWithoutLimitForImagePath(CGPathRef imagePath) const {
  CGPtr<CGPath> view = imageViewAdoptedPath(copyViewPathWithoutLimitForImagePath(imagePath));
  if (!view) return nullptr;
  IntegralPathBuilder b{CGPathCreateMutable()};
  CGPathApply(view.get(), &b, addIntegralElement);
  return b.path;
}

// ---- Tools ----------------------------------------------------------------------------

std::int32_t ODImageView::currentTool() const {
  auto data = imageData();
  // Without data the answer is -1, which stays distinct from tool 0.
  return data ? data->currentTool() : -1;
}

std::int32_t ODImageView::effectiveTool() const {
  // The hand and eyedropper flags take part only in this answer; the tool stored in the data is
  // left unchanged.
  return effectiveToolNumber(currentTool(), isHandTool_, isEyedropperTool_);
}

}  // namespace od
