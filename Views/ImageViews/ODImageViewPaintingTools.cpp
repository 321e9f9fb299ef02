// The painting tools other than the pen: the clone stamp with its source crosshair, the
// smudge tool, the one-click tools and the pressure brushes. The view turns events into
// the document data's painting cycle and keeps the screen up to date; the pixels and the
// undo steps are the editing engine's. No Shift axis here; the stamp, smudge and
// one-click tools paint with pressure 1.
#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

constexpr const char* kStampTemporaryMove = "ODStampSourcePointTemporaryMoveNotification";

// Made with the program, not at a stroke's first step: the key is read at every step.
const std::string kStampDontMoveSourceKey = "ODStampDontMoveSource";

bool stampSourceStaysPut() { return imageViewDefaultBool(kStampDontMoveSourceKey, false); }

CGPoint pointMinus(CGPoint a, CGPoint b) { return CGPointMake(a.x - b.x, a.y - b.y); }

// The views a queued brush update may name. The block holds an entry's index and the
// generation it had when queued: two words, which the queue keeps without allocating (a
// brush queues one block per mouse step). A view's end empties its entry and moves it to
// the next generation, so a block queued before finds no view. Main thread only.
struct BrushUpdateSlot {
  ODImageView* view = nullptr;
  std::uint64_t generation = 0;
};
// Never destroyed: a view kept in a static object ends after every ordinary static.
std::vector<BrushUpdateSlot>& brushUpdateSlots() {
  static auto& slots = *new std::vector<BrushUpdateSlot>;
  return slots;
}
std::vector<std::size_t>& freeBrushUpdateSlots() {
  static auto& free = *new std::vector<std::size_t>;
  return free;
}

}  // namespace

void ODImageView::releaseBrushUpdateSlot() {
  if (brushUpdateSlot_ == SIZE_MAX) return;
  BrushUpdateSlot& slot = brushUpdateSlots()[brushUpdateSlot_];
  slot.view = nullptr;
  ++slot.generation;
  freeBrushUpdateSlots().push_back(brushUpdateSlot_);
  brushUpdateSlot_ = SIZE_MAX;
}

void ODImageView::takeBrushUpdateSlot() {
  if (brushUpdateSlot_ != SIZE_MAX) return;
  auto& free = freeBrushUpdateSlots();
  if (free.empty()) {
    brushUpdateSlot_ = brushUpdateSlots().size();
    brushUpdateSlots().emplace_back();
    // Room for the slot's return, which must not allocate in a view's destructor either.
    free.reserve(brushUpdateSlots().capacity());
  } else {
    brushUpdateSlot_ = free.back();
    free.pop_back();
  }
  brushUpdateSlots()[brushUpdateSlot_].view = this;
}

void ODImageView::serveBrushUpdate() {
  const CGRect pending = imageUpdateRect;
  imageUpdateRect = CGRectZero;
  if (imageViewRectIsZero(pending)) return;
  updateCachedImageForImageRect(pending);
  setNeedsDisplayInRect(viewUpdateRectFromImageUpdateRect(pending));
}

// ---- Stamp crosshair ------------------------------------------------------------------

void ODImageView::movePointerToPoint(CGPoint p) {
  // The crosshair follows every step of a stamp stroke: its path is emptied and refilled.
  CGMutablePathRef path = pointerPath ? pointerPath.get() : CGPathCreateMutable();
  if (pointerPath)
    ODCGPathRemoveAllPoints(path);
  else
    pointerPath = imageViewAdoptedPath(path);
  CGPathMoveToPoint(path, nullptr, p.x - 10.5, p.y + 0.5);
  CGPathAddLineToPoint(path, nullptr, p.x + 10.5, p.y + 0.5);
  CGPathMoveToPoint(path, nullptr, p.x + 0.5, p.y - 10.5);
  CGPathAddLineToPoint(path, nullptr, p.x + 0.5, p.y + 10.5);
}

void ODImageView::temporaryMovePointerToPoint(CGPoint p) {
  // Nothing visible while no crosshair is shown.
  if (!pointerPath) return;
  if (!CGPathIsEmpty(pointerPath.get())) setNeedsDisplayInRect(CGRectInset(CGPathGetBoundingBox(pointerPath.get()), -1, -1));
  movePointerToPoint(p);
  setNeedsDisplayInRect(CGRectInset(CGPathGetBoundingBox(pointerPath.get()), -1, -1));
}

void ODImageView::updatePointerPath() {
  auto data = imageData();
  const CGPoint source = data ? data->stampSourcePoint() : CGPointMake(-1, -1);
  const CGPoint sv = viewPointFromImagePoint(source);
  if (!data || sv.x <= 0 || sv.y <= 0 || currentTool() != 22) return removePointerPath();
  if (pointerPath && !CGPathIsEmpty(pointerPath.get()))
    setNeedsDisplayInRect(CGRectInset(CGPathGetBoundingBox(pointerPath.get()), -1, -1));
  movePointerToPoint(sv);
  setNeedsDisplayInRect(CGRectInset(CGPathGetBoundingBox(pointerPath.get()), -1, -1));
}

void ODImageView::removePointerPath() {
  if (!pointerPath) return;
  setNeedsDisplayInRect(CGRectInset(CGPathGetBoundingBox(pointerPath.get()), -1, -1));
  pointerPath = {};
}

void ODImageView::stampSourceTemporarilyMoved(CGPoint delta) {
  auto data = imageData();
  if (!data || !pointerPath) return;
  const CGPoint source = data->stampSourcePoint();
  if (source.x == -1 && source.y == -1) return;
  temporaryMovePointerToPoint(viewPointFromImagePoint(CGPointMake(source.x + delta.x, source.y + delta.y)));
}

// ---- Stamp and smudge -------------------------------------------------------------------

void ODImageView::trackMouseForStampToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                  CGPoint viewPoint) {
  trackCloneOrSmudgeStroke(phase, event, viewPoint, true);
}

void ODImageView::trackMouseForSmudgeToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                   CGPoint viewPoint) {
  trackCloneOrSmudgeStroke(phase, event, viewPoint, false);
}

// The stamp and the smudge share their stroke: the click is a zero-length segment, each
// drag paints from the previous to its own point, and the release is not painted. Only
// the stamp needs a source and moves its crosshair.
void ODImageView::trackCloneOrSmudgeStroke(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                           CGPoint viewPoint, bool stamp) {
  auto data = imageData();
  if (!data) return endTracking();
  StampStroke& s = stampStroke_;
  if (phase == ODImageViewTrackingPhase::flagsChanged) return;
  if (phase == ODImageViewTrackingPhase::down) {
    const CGPoint p0 = imagePointFromViewPoint(viewPoint);
    // Ctrl+click sets the source; Alt+click too, where the window manager lets it
    // through (many take Alt+drag to move the window).
    if (stamp && (event.command || event.option)) {
      data->setStampSourcePoint(p0);
      return endTracking();
    }
    if (stamp && !data->canStamp()) {
      HostAlert alert;
      alert.message =
          getLocalizedString("Please define first the source for the stamp: hold down Ctrl and click where it is.");
      hostServices().alert(alert);
      return endTracking();
    }
    data->preparePaintingForPoint(p0, ODUserDefaults::antialias(), 1.0);
    s = StampStroke{};
    s.start = p0;
    if (stamp) {
      const CGPoint source = data->stampSourcePoint();
      s.remoteSource = source.x == -1 && source.y == -1;
      s.offset = pointMinus(viewPoint, viewPointFromImagePoint(source));
    }
    s.previous = s.current = p0;
  } else {
    const CGPoint v = followPointer(phase, event);
    const bool follow = stamp && !stampSourceStaysPut();
    if (follow) {
      if (s.remoteSource)
        ODNotificationCenter::defaultCenter().postNotificationName(
            kStampTemporaryMove, this, {{"pointerPointDelta", pointMinus(imagePointFromViewPoint(v), s.start)}});
      else
        temporaryMovePointerToPoint(pointMinus(v, s.offset));
    }
    if (phase == ODImageViewTrackingPhase::up) {
      data->finishPainting();
      invalidateCachedImage();
      if (follow) {
        if (s.remoteSource)
          ODNotificationCenter::defaultCenter().postNotificationName(kStampTemporaryMove, this,
                                                                     {{"pointerPointDelta", CGPointMake(0, 0)}});
        else
          updatePointerPath();
      }
      return;
    }
    s.previous = s.current;
    s.current = imagePointFromViewPoint(v);
  }
  data->doPaintingForPoint(s.previous, s.current, ODUserDefaults::antialias(), 1.0);
  invalidateImageForImagePoints(s.previous, s.current);
}

// ---- One-click tools ------------------------------------------------------------------

void ODImageView::trackMouseForOneClickToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent&,
                                                     CGPoint viewPoint) {
  auto data = imageData();
  if (phase != ODImageViewTrackingPhase::down || !data) return endTracking();
  // A tool that changes every pixel shows its effect on the picture as shown first, then
  // changes the picture itself, in the same turn: nothing else can come between.
  presentWholePictureInk(viewPoint);
  data->preparePaintingForPoint(imagePointFromViewPoint(viewPoint), ODUserDefaults::antialias(), 1.0);
  data->finishPainting();
  // A fill or a red eye shows anew only the rectangle it changed (a few pixels of a
  // picture of millions); the other tools may have changed all of it.
  const CGRect changed = data->lastPaintingChangedImageRect();
  if (CGRectIsNull(changed)) {
    invalidateCachedImage();
  } else if (!CGRectIsEmpty(changed)) {
    updateCachedImageForImageRect(changed);
    setNeedsDisplayInRect(viewUpdateRectFromImageUpdateRect(CGRectInset(changed, -1, -1)));
  }
  // No events are taken: the release reaches the ordinary mouse-up.
  endTracking();
}

// ---- Pressure brushes ------------------------------------------------------------------

void ODImageView::trackMouseForBrushToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                  CGPoint viewPoint) {
  auto data = imageData();
  if (!data) return endTracking();
  BrushStroke& s = brushStroke_;
  auto h = host();
  if (phase == ODImageViewTrackingPhase::flagsChanged) return;
  if (phase == ODImageViewTrackingPhase::down) {
    // Every move of the stroke counts: coalesced moves would leave gaps between dabs.
    s = BrushStroke{};
    s.coalescingWas = h ? h->isMouseCoalescingEnabled() : true;
    if (h) h->setMouseCoalescingEnabled(false);
    const CGPoint p0 = imagePointFromViewPoint(viewPoint);
    const double pressure = brushPressure(event.pressure);
    // The slot of the stroke's screen updates is taken now, so that no mouse step
    // allocates.
    takeBrushUpdateSlot();
    CGContextRef shownBefore = data->cachedImageReadyToDrawContext();
    data->prepareBrushPaintingForPoint(p0, pressure);
    // The brush's dabs collect in an overlay that only a composed picture draws: a
    // picture shown straight from its layer is composed anew at the press, and the
    // view's caches of the old one go with it (a reduced view would otherwise keep
    // reducing from the layer alone, and the stroke would never show).
    dropCachesOfReplacedPicture(shownBefore);
    invalidateImageForImagePoints(p0, p0, pressure);
    // No update pending yet (the invalidation above was done at once).
    imageUpdateRect = CGRectZero;
    s.previous = p0;
    return;
  }
  const CGPoint v = followPointer(phase, event);
  if (phase == ODImageViewTrackingPhase::up) {
    if (h) h->setMouseCoalescingEnabled(s.coalescingWas);
    data->finishBrushPainting();
    return;
  }
  const CGPoint p = imagePointFromViewPoint(v);
  const double pressure = brushPressure(event.pressure);
  bool placed = false;
  s.leftOver = data->doBrushPaintingForPoint(s.previous, p, s.leftOver, &placed, pressure);
  const CGRect r = placed ? imageUpdateRectForImagePoints(s.previous, p, pressure) : CGRectZero;
  if (!imageViewRectIsZero(r)) {
    if (imageViewRectIsZero(imageUpdateRect)) {
      // One screen update at a time: what is painted until the main queue is next served
      // joins this rectangle and is shown by the same update.
      takeBrushUpdateSlot();
      const std::size_t index = brushUpdateSlot_;
      const std::uint64_t generation = brushUpdateSlots()[index].generation;
      performOnMainThread([index, generation] {
        const BrushUpdateSlot& slot = brushUpdateSlots()[index];
        if (slot.generation == generation && slot.view) slot.view->serveBrushUpdate();
      });
      imageUpdateRect = r;
    } else {
      imageUpdateRect = CGRectUnion(imageUpdateRect, r);
    }
  }
  s.previous = p;
}

}  // namespace od
