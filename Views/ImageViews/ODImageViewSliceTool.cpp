// The slice tool: drawing a new slice, moving and resizing one, and the key moves. A
// slice never overlaps another: a moved slice is pushed clear of its neighbours with a
// pixel's gap, a drawn or resized one is cut back from the sides away from its anchor.
// While a gesture moves the current slice it stands outside both lists, so the overlap
// tests see only the others, and goes back at the end of both.
#include <algorithm>
#include <cmath>

#include "Backend/Shared/Entries/SliceEntries.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

bool rectsEqual(CGRect a, CGRect b) { return a == b; }

// Whether two rectangles share area (touching edges do not).
bool meets(CGRect a, CGRect b) {
  return CGRectGetMinX(a) < CGRectGetMaxX(b) && CGRectGetMinX(b) < CGRectGetMaxX(a) &&
         CGRectGetMinY(a) < CGRectGetMaxY(b) && CGRectGetMinY(b) < CGRectGetMaxY(a) && a.size.width > 0 &&
         a.size.height > 0 && b.size.width > 0 && b.size.height > 0;
}

// The smallest of the non-zero candidates: x and y displacements (each 0 when not
// allowed). Both axes apply when an x and a y candidate share the smallest value.
struct Choice {
  double dx = 0, dy = 0;
};
Choice smallest(const double (&candidates)[4], const double (&signs)[4], const bool (&horizontal)[4]) {
  double best = 0;
  for (double c : candidates)
    if (c > 0 && (best == 0 || c < best)) best = c;
  Choice choice;
  if (best == 0) return choice;
  bool tookX = false, tookY = false;
  for (int k = 0; k < 4; ++k) {
    if (candidates[k] != best) continue;
    if (horizontal[k] && !tookX) {
      choice.dx = signs[k] * best;
      tookX = true;
    } else if (!horizontal[k] && !tookY) {
      choice.dy = signs[k] * best;
      tookY = true;
    }
  }
  return choice;
}

constexpr bool kHorizontal[4] = {true, false, true, false};

// The intersection with the first slice (in list order) that r meets; false for none.
// One pass, no allocation: the push and cut searches run on every drag step.
bool firstIntersection(const std::vector<std::shared_ptr<ODSlice>>& slices, CGRect r, CGRect* hit) {
  for (const auto& slice : slices)
    if (slice && meets(r, slice->rect())) {
      *hit = CGRectIntersection(r, slice->rect());
      return true;
    }
  return false;
}

}  // namespace

CGRect ODImageView::slicePathBounds() const {
  CGPathRef path = slicePath.get();
  if (!path || CGPathIsEmpty(path)) return CGRectZero;
  return CGPathGetBoundingBox(path);
}

std::vector<CGRect> ODImageView::intersectionSliceRectForImageRect(CGRect r) const {
  std::vector<CGRect> pieces;
  for (const auto& slice : sliceArray_)
    if (slice && meets(r, slice->rect())) pieces.push_back(CGRectIntersection(r, slice->rect()));
  return pieces;
}

void ODImageView::synchronizeCurrentSlice() {
  auto data = imageData();
  const std::int64_t index = dataSliceIndex(currentSlice_.get());
  if (!data || index < 0) return;
  if (auto stored = data->sliceAtIndex(index)) {
    stored->setName(currentSlice_->name());
    stored->setURL(currentSlice_->URL());
  }
}

void ODImageView::setupCurrentSliceForManagingWithIndex(std::int64_t index) {
  auto data = imageData();
  if (!data || index < 0 || index >= std::int64_t(sliceArray_.size())) return;
  setCurrentSlice(nullptr);
  const std::shared_ptr<ODSlice> slice = sliceArray_[std::size_t(index)];
  currentSlice_ = slice;
  data->removeSliceAtIndex(index);
  sliceArray_.erase(sliceArray_.begin() + index);
  if (ODImageViewDelegate* d = delegateFor(ODImageViewAbility::setCurrentSlice)) d->setCurrentSlice(slice.get());
}

void ODImageView::synchronizeManagingSliceWithImageRect(CGRect r) {
  auto data = imageData();
  if (!currentSlice_ || !data) return;
  currentSlice_->setRect(r);
  sliceArray_.push_back(currentSlice_);
  data->addSlice(currentSlice_.get());
  if (ODImageViewDelegate* d = delegateFor(ODImageViewAbility::setCurrentSlice)) d->setCurrentSlice(currentSlice_.get());
  sendSetHasSlice();
}

CGRect ODImageView::invalidateSliceForMovingIntersectionRect(CGRect r, CGRect i, CGRect s) {
  const double candidates[4] = {
      s.origin.x + 1 > CGRectGetMaxX(i) ? CGRectGetMaxX(i) - r.origin.x + 1 : 0,
      s.origin.y + 1 > CGRectGetMaxY(i) ? CGRectGetMaxY(i) - r.origin.y + 1 : 0,
      i.origin.x > CGRectGetMaxX(s) - 1 ? CGRectGetMaxX(r) - i.origin.x + 1 : 0,
      i.origin.y > CGRectGetMaxY(s) - 1 ? CGRectGetMaxY(r) - i.origin.y + 1 : 0,
  };
  const double signs[4] = {1, 1, -1, -1};
  const Choice c = smallest(candidates, signs, kHorizontal);
  return CGRectOffset(r, c.dx, c.dy);
}

CGRect ODImageView::invalidateSliceForMoving(CGRect r) const { return invalidateSliceForMovingAttempts(r, 0); }

CGRect ODImageView::invalidateSliceForMovingAttempts(CGRect r, int attempts) const {
  for (;; ++attempts) {
    if (attempts >= 4) return CGRectZero;
    const double W = imageWidth(), H = imageHeight();
    if (r.origin.x < 0) r.origin.x = 0;
    if (r.origin.y < 0) r.origin.y = 0;
    if (r.origin.y + r.size.height > H) r.origin.y = H - r.size.height;
    if (r.origin.x + r.size.width > W) r.origin.x = W - r.size.width;
    CGRect hit;
    if (!firstIntersection(sliceArray_, r, &hit)) return r;
    const CGRect pushed = invalidateSliceForMovingIntersectionRect(r, hit, slicePathBounds());
    if (rectsEqual(pushed, r)) return CGRectZero;
    r = pushed;
  }
}

CGRect ODImageView::invalidateSliceIntersectionRect(CGRect r, CGRect i, CGPoint p, ODKnob knob) {
  double candidates[4] = {
      p.x > CGRectGetMaxX(i) ? CGRectGetMaxX(i) - r.origin.x + 1 : 0,  // from the min x side
      p.y > CGRectGetMaxY(i) ? CGRectGetMaxY(i) - r.origin.y + 1 : 0,  // from the min y side
      p.x < i.origin.x ? CGRectGetMaxX(r) - i.origin.x + 1 : 0,        // from the max x side
      p.y < i.origin.y ? CGRectGetMaxY(r) - i.origin.y + 1 : 0,        // from the max y side
  };
  // An edge knob moves its own side only, so only that side may be cut.
  int only = -1;
  switch (knob) {
    case kODKnobTopEdge: only = 3; break;
    case kODKnobLeftEdge: only = 0; break;
    case kODKnobRightEdge: only = 2; break;
    case kODKnobBottomEdge: only = 1; break;
    default: break;
  }
  if (only >= 0)
    for (int k = 0; k < 4; ++k)
      if (k != only) candidates[k] = 0;
  const double signs[4] = {1, 1, -1, -1};
  const Choice c = smallest(candidates, signs, kHorizontal);
  // A cut from the min side moves the origin and narrows; from the max side it narrows.
  if (c.dx > 0) r.origin.x += c.dx;
  r.size.width -= std::abs(c.dx);
  if (c.dy > 0) r.origin.y += c.dy;
  r.size.height -= std::abs(c.dy);
  return r;
}

CGRect ODImageView::invalidateSlice(CGRect r, CGPoint anchor, ODKnob knob) const {
  // Each cut shrinks the rectangle by at least a pixel; the bound only guards against
  // coordinates that are not finite.
  for (int guard = 0; guard < 100000; ++guard) {
    CGRect hit;
    if (!firstIntersection(sliceArray_, r, &hit)) return r;
    const CGRect cut = invalidateSliceIntersectionRect(r, hit, anchor, knob);
    if (rectsEqual(cut, r)) return r;
    r = cut;
  }
  return r;
}

CGRect ODImageView::resizeSliceWithImagePoint(CGPoint q, ODKnob* knob) const {
  const CGRect s = slicePathBounds();
  double minX = CGRectGetMinX(s), minY = CGRectGetMinY(s), maxX = CGRectGetMaxX(s), maxY = CGRectGetMaxY(s);
  const double x = s.origin.x, y = s.origin.y, w = s.size.width, h = s.size.height;
  CGPoint anchor = CGPointMake(0, 0);
  ODKnob k = knob ? *knob : kODKnobNone;
  switch (k) {
    case kODKnobTopLeft: minX = q.x; maxY = q.y; anchor = CGPointMake(x + w, y); break;
    case kODKnobTopEdge: maxY = q.y; anchor = CGPointMake(x + w / 2, y); break;
    case kODKnobTopRight: maxX = q.x; maxY = q.y; anchor = CGPointMake(x, y); break;
    case kODKnobLeftEdge: minX = q.x; anchor = CGPointMake(x + w, y + h / 2); break;
    case kODKnobRightEdge: maxX = q.x; anchor = CGPointMake(x, y + h / 2); break;
    case kODKnobBottomLeft: minX = q.x; minY = q.y; anchor = CGPointMake(x + w, y + h); break;
    case kODKnobBottomEdge: minY = q.y; anchor = CGPointMake(x + w / 2, y + h); break;
    case kODKnobBottomRight: maxX = q.x; minY = q.y; anchor = CGPointMake(x, y + h); break;
    default: break;
  }
  CGRect r = CGRectMake(minX, minY, maxX - minX, maxY - minY);
  const bool flipX = r.size.width < 0, flipY = r.size.height < 0;
  if (flipX) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (flipY) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  const auto swap = [&k](ODKnob a, ODKnob b) {
    if (k == a) k = b;
    else if (k == b) k = a;
  };
  if (flipX && flipY) {
    swap(kODKnobTopLeft, kODKnobBottomRight);
    swap(kODKnobTopRight, kODKnobBottomLeft);
  } else if (flipY) {
    swap(kODKnobTopLeft, kODKnobBottomLeft);
    swap(kODKnobTopEdge, kODKnobBottomEdge);
    swap(kODKnobTopRight, kODKnobBottomRight);
  } else if (flipX) {
    swap(kODKnobTopLeft, kODKnobTopRight);
    swap(kODKnobLeftEdge, kODKnobRightEdge);
    swap(kODKnobBottomLeft, kODKnobBottomRight);
  }
  if (knob) *knob = k;
  return invalidateSlice(r, anchor, k);
}

void ODImageView::moveSliceForDirection(int direction) {
  if (!currentSlice_ || !slicePath) return;
  const std::int64_t index = dataSliceIndex(currentSlice_.get());
  if (index < 0) return;
  setupCurrentSliceForManagingWithIndex(index);
  const CGRect before = slicePathBounds();
  CGRect r = before;
  switch (direction) {
    case 0: r.origin.x -= 1; break;
    case 1: r.origin.x += 1; break;
    case 2: r.origin.y -= 1; break;
    case 3: r.origin.y += 1; break;
    default: break;
  }
  const CGRect moved = invalidateSliceForMoving(r);
  if (rectsEqual(moved, CGRectZero)) {
    synchronizeManagingSliceWithImageRect(before);
    return;
  }
  slicePath = imageViewAdoptedPath(CGPathCreateMutable());
  CGPathAddRect(const_cast<CGMutablePathRef>(slicePath.get()), nullptr, moved);
  synchronizeManagingSliceWithImageRect(moved);
  setNeedsDisplayInRect(CGRectInset(CGRectUnion(viewRectFromImageRect(before), viewRectFromImageRect(moved)), -1, -1));
}

bool ODImageView::moveSliceForArrowKey(int arrow) {
  auto data = imageData();
  if (!data || data->specialToolKind() != 0 || currentTool() != 25 || !currentSlice_) return false;
  // The slice's y grows upward, so the up arrow adds to it (code 3) and the down arrow
  // takes away (code 2): the slice moves the way the arrow points.
  static constexpr int kDirection[4] = {0, 1, 3, 2};
  if (arrow < 0 || arrow > 3) return false;
  moveSliceForDirection(kDirection[arrow]);
  return true;
}

void ODImageView::trackMouseForSliceToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e, CGPoint v) {
  using P = ODImageViewTrackingPhase;
  SliceDrag& s = sliceDrag_;
  auto data = imageData();
  if (!data) return;
  const auto setPathRect = [this](CGRect r) {
    CGMutablePathRef path = CGPathCreateMutable();
    if (!CGRectIsEmpty(r)) CGPathAddRect(path, nullptr, r);
    slicePath = imageViewAdoptedPath(path);
  };
  const auto pathViewBounds = [this] {
    const CGRect b = slicePathBounds();
    return CGRectIsEmpty(b) ? CGRectZero : viewRectFromImageRect(b);
  };
  if (phase == P::down) {
    s = SliceDrag{};
    s.active = true;
    s.start = s.last = imagePointRoundedFromViewPoint(v);
    s.hit = sliceHitTestAtImagePoint(s.start);
    if (slicePath) setNeedsDisplayInRect(CGRectInset(pathViewBounds(), -1, -1));
    setPathRect(CGRectZero);
    if (s.hit < 0) {
      if (data->sliceCount() >= kODMaxSliceCount) {
        s.active = false;
        if (auto h = host()) h->refuseWithMessage("An image holds at most 400 slices.");
        return;
      }
      if (currentSlice_) setCurrentSlice(nullptr);
      sendSetHasSlice();
      return;
    }
    const CGRect rect = sliceArray_[std::size_t(s.hit)]->rect();
    setPathRect(rect);
    setupCurrentSliceForManagingWithIndex(s.hit);
    s.knob = sliceKnobAtViewPointForRect(v, pathViewBounds());
    s.grab = CGPointMake(s.start.x - rect.origin.x, s.start.y - rect.origin.y);
    s.rect = rect;
    setNeedsDisplayInRect(CGRectInset(viewRectFromImageRect(rect), -1, -1));
    return;
  }
  if (!s.active || phase == P::flagsChanged) return;
  followPointer(phase, e);  // autoscrolls a drag, reports the position
  const CGPoint q = imagePointRoundedFromViewPoint(v);
  if (phase == P::dragged && (q.x != s.last.x || q.y != s.last.y)) {
    s.last = q;
    const CGRect oldView = pathViewBounds();
    if (s.hit < 0) {
      CGRect r = CGRectMake(std::min(s.start.x, q.x), std::min(s.start.y, q.y), std::abs(s.start.x - q.x),
                            std::abs(s.start.y - q.y));
      r = invalidateSlice(r, s.start, kODKnobNone);
      s.rect = r;
      if (!CGRectIsEmpty(r)) setPathRect(r);
    } else {
      CGRect r;
      if (s.knob != kODKnobNone) {
        r = resizeSliceWithImagePoint(q, &s.knob);
        if (auto h = host()) h->setCursor(cursorForKnob(s.knob));
      } else {
        const CGRect b = slicePathBounds();
        r = invalidateSliceForMoving(CGRectMake(q.x - s.grab.x, q.y - s.grab.y, b.size.width, b.size.height));
      }
      if (!rectsEqual(r, CGRectZero)) {
        s.rect = r;
        setPathRect(r);
      }
    }
    setNeedsDisplayInRect(CGRectUnion(CGRectInset(oldView, -9, -9), CGRectInset(pathViewBounds(), -9, -9)));
    return;
  }
  if (phase != P::up) return;
  s.active = false;
  const CGRect area = CGRectInset(pathViewBounds(), -9, -9);
  const CGRect bounds = slicePathBounds();
  const bool big = !CGRectIsEmpty(bounds) && s.rect.size.width > 5 && s.rect.size.height > 5;
  if (s.hit < 0) {
    if (big) {
      std::shared_ptr<ODSlice> slice = ODSlice::sliceWithRect(bounds);
      addSlice(slice);
      if (dataSliceIndex(slice.get()) >= 0) {
        setCurrentSlice(slice);
        sendSetHasSlice();
      } else {
        slicePath = {};
      }
    } else {
      slicePath = {};
    }
  } else if (big) {
    synchronizeManagingSliceWithImageRect(bounds);
  } else {
    // Resized to 5 pixels or less on a side: the slice goes (it is in neither list).
    const std::shared_ptr<ODSlice> dropped = currentSlice_;
    setCurrentSlice(nullptr);
    if (dropped) dropped->setUndoManagerInterface(nullptr);
    detachSlice(dropped);
    slicePath = {};
    sendSetHasSlice();
  }
  setNeedsDisplayInRect(area);
}

}  // namespace od
