// The slices the view shows (the document's, in its order), the grid of slices, fitting
// them after a resize, the pin and the recorded clicks.
#include <algorithm>
#include <cmath>

#include "Backend/Shared/Entries/SliceEntries.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

// ---- Slice observation and undo links ------------------------------------------------

void ODImageView::adoptSlice(const std::shared_ptr<ODSlice>& slice) {
  if (!slice) return;
  auto data = imageData();
  // With no document the slice gets a null undo manager, the same state detachSlice leaves it in.
  slice->setUndoManagerInterface(data ? data->undoManagerRef() : nullptr);
  // The observer captures a raw view pointer, so it checks this weak flag first; once the flag has
  // expired the callback does nothing.
  std::weak_ptr<bool> alive = alive_;
  const ODKeyValueObservable::Token token = slice->addObserver("rect", [this, alive](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange && !alive.expired()) setNeedsDisplay();
  });
  // The token is filed under the slice's address, which is how detachSlice finds it again. Each
  // adoptSlice needs a matching detachSlice, or the observer stays registered.
  sliceTokens_.push_back({slice.get(), token});
}

void ODImageView::detachSlice(const std::shared_ptr<ODSlice>& slice) {
  if (!slice) return;
  slice->setUndoManagerInterface(nullptr);
  // Goes through the whole list, so a slice adopted twice loses both observers. erase already
  // returns the next entry, hence the step forward only in the other branch.
  for (auto it = sliceTokens_.begin(); it != sliceTokens_.end();) {
    if (it->first == slice.get()) {
      slice->removeObserver(it->second);
      it = sliceTokens_.erase(it);
    } else {
      ++it;
    }
  }
}

void ODImageView::sendSetHasSlice() {
  if (ODImageViewDelegate* d = delegateFor(ODImageViewAbility::setHasSlice)) d->setHasSlice();
}

// Compares by identity, not by rectangle. Callers use the result as an index into the document's
// list too, so both lists must keep the same order. A slice that a gesture has taken out gives -1.
std::int64_t ODImageView::dataSliceIndex(const ODSlice* slice) const {
  for (std::size_t i = 0; i < sliceArray_.size(); ++i)
    if (sliceArray_[i].get() == slice) return std::int64_t(i);
  return -1;
}

// ---- Slices ---------------------------------------------------------------------------

std::int64_t ODImageView::sliceHitTestAtImagePoint(CGPoint p) const {
  // The first slice in list order wins. The rectangle is grown by a pixel and its far edges are
  // exclusive: a slice at x 50, 40 wide, is hit from 49 up to but not including 91.
  for (std::size_t i = 0; i < sliceArray_.size(); ++i)
    if (sliceArray_[i] && CGRectContainsPoint(CGRectInset(sliceArray_[i]->rect(), -1, -1), p)) return std::int64_t(i);
  return -1;
}

ODKnob ODImageView::sliceKnobAtViewPointForRect(CGPoint p, CGRect r) {
  // Corner zones are 8 by 8 and edge bands 4 thick, running between the corners. The top and right
  // bands start 3 inside and reach 1 beyond the rectangle, while the left and bottom ones lie
  // wholly inside.
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  // Where zones overlap, the first in this order wins.
  const std::pair<ODKnob, CGRect> zones[] = {
      {kODKnobTopEdge, CGRectMake(x + 8, y + h - 3, w - 16, 4)},   {kODKnobRightEdge, CGRectMake(x + w - 3, y + 8, 4, h - 16)},
      {kODKnobLeftEdge, CGRectMake(x, y + 8, 4, h - 16)},          {kODKnobBottomEdge, CGRectMake(x + 8, y, w - 16, 4)},
      {kODKnobTopRight, CGRectMake(x + w - 8, y + h - 8, 8, 8)},   {kODKnobTopLeft, CGRectMake(x, y + h - 8, 8, 8)},
      {kODKnobBottomRight, CGRectMake(x + w - 8, y, 8, 8)},        {kODKnobBottomLeft, CGRectMake(x, y, 8, 8)},
  };
  // A side of 16 or less leaves its edge bands with no length (10 - 16 = -6), so they are skipped
  // and just the corners can be grabbed along it.
  for (const auto& [knob, zone] : zones)
    if (zone.size.width > 0 && zone.size.height > 0 && CGRectContainsPoint(zone, p)) return knob;
  return kODKnobNone;
}

void ODImageView::setCurrentSlice(const std::shared_ptr<ODSlice>& slice) {
  if (slice == currentSlice_) return;
  currentSlice_ = slice;
  if (ODImageViewDelegate* d = delegateFor(ODImageViewAbility::setCurrentSlice)) d->setCurrentSlice(slice.get());
}

bool ODImageView::hasSlice() const {
  auto data = imageData();
  return !sliceArray_.empty() && data && data->sliceCount() > 0;
}

void ODImageView::addSlice(std::shared_ptr<ODSlice> slice) {
  auto data = imageData();
  if (!slice || !data) return;
  // Tested before the undo step is registered, so a refused slice leaves nothing to undo.
  if (data->sliceCount() >= kODMaxSliceCount) {
    // Refused aloud: a silent refusal looks like a lost click.
    if (auto h = host()) h->refuseWithMessage("An image holds at most 400 slices.");
    return;
  }
  if (auto undo = data->undoManagerRef()) {
    std::weak_ptr<bool> alive = alive_;
    // The closure shares ownership, keeping the slice alive while it is in neither list.
    // removeSlice registers the opposite step when it runs, which is what makes redo work.
    undo->registerUndo([this, alive, slice] {
      if (!alive.expired()) removeSlice(slice);
    });
    undo->setActionName("Slice");
  }
  data->addSlice(slice.get());
  sliceArray_.push_back(slice);
  adoptSlice(slice);
  sendSetHasSlice();
  setNeedsDisplayInRect(CGRectInset(viewRectFromImageRect(slice->rect()), -1, -1));
}

// Taken by value on purpose: callers pass currentSlice_ or the front of sliceArray_, and both are
// cleared or erased below while the slice is still needed.
void ODImageView::removeSlice(std::shared_ptr<ODSlice> slice) {
  auto data = imageData();
  const std::int64_t index = dataSliceIndex(slice.get());
  if (!data || index < 0) return;
  if (auto undo = data->undoManagerRef()) {
    std::weak_ptr<bool> alive = alive_;
    // addSlice appends, so an undone removal comes back at the end of both lists, not at its old
    // index.
    undo->registerUndo([this, alive, slice] {
      if (!alive.expired()) addSlice(slice);
    });
    undo->setActionName("Slice");
  }
  if (slice == currentSlice_) setCurrentSlice(nullptr);
  detachSlice(slice);
  sliceArray_.erase(sliceArray_.begin() + index);
  data->removeSliceAtIndex(index);
  sendSetHasSlice();
  setNeedsDisplayInRect(CGRectInset(viewRectFromImageRect(slice->rect()), -1, -1));
}

void ODImageView::addSlices(const std::vector<std::shared_ptr<ODSlice>>& slices) {
  for (const auto& slice : slices) addSlice(slice);
}

void ODImageView::removeCurrentSlice() {
  if (currentSlice_) removeSlice(currentSlice_);
}

void ODImageView::removeAllSlice() {
  // The count is fixed beforehand because removeSlice returns without removing when there is no
  // document; looping until the list is empty would then never end.
  const std::size_t count = sliceArray_.size();
  for (std::size_t i = 0; i < count && !sliceArray_.empty(); ++i) removeSlice(sliceArray_.front());
}

void ODImageView::fullSlicedImage(std::int64_t w, std::int64_t h) {
  const std::int64_t W = std::int64_t(imageWidth()), H = std::int64_t(imageHeight());
  if (w < 1 || h < 1 || W < 1 || H < 1) return;
  auto full = [this] { return sliceArray_.size() >= std::size_t(kODMaxSliceCount); };
  std::int64_t rowHeight = h;
  for (std::int64_t y = 0; y < H && !full(); y += h) {
    if (y + rowHeight > H) rowHeight = H - y;
    // Reset for each row, since the last column may have narrowed it. A 250 by 100 image cut by
    // 100 by 30 gives columns of 100, 100, 50 and rows of 30, 30, 30, 10.
    std::int64_t columnWidth = w;
    for (std::int64_t x = 0; x < W && !full(); x += w) {
      if (x + columnWidth > W) columnWidth = W - x;
      const std::size_t before = sliceArray_.size();
      addSlice(ODSlice::sliceWithRect(CGRectMake(double(x), double(y), double(columnWidth), double(rowHeight))));
      // The document refused it (its table is full): no further slice will be taken.
      if (sliceArray_.size() == before) return;
    }
  }
}

void ODImageView::updateSliceForResizing() {
  auto data = imageData();
  if (!data) return;
  const double W = imageWidth(), H = imageHeight();
  bool changed = false;
  std::size_t i = 0;
  while (i < sliceArray_.size()) {
    // A copy of the pointer, so the slice outlives its erasure from the list below.
    const std::shared_ptr<ODSlice> slice = sliceArray_[i];
    CGRect r = slice->rect();
    // The origin stays and only the far side is cut. At a width of 100, a slice at x 80 and 40
    // wide keeps 20; one at x 120 gets -20 and falls to the size test below.
    if (r.origin.x + r.size.width > W) {
      r.size.width = W - r.origin.x;
      changed = true;
    }
    if (r.origin.y + r.size.height > H) {
      r.size.height = H - r.origin.y;
      changed = true;
    }
    if (r.size.width < 5 || r.size.height < 5) {
      // Too small to keep. The next slice moves into this place and is examined next.
      if (slice == currentSlice_) {
        removeCurrentSlice();
      } else {
        detachSlice(slice);
        sliceArray_.erase(sliceArray_.begin() + std::ptrdiff_t(i));
        data->removeSliceAtIndex(std::int64_t(i));
        sendSetHasSlice();
      }
      changed = true;
      continue;
    }
    slice->setRect(r);
    // The document's entry is written separately, at the same index, to keep both lists equal.
    data->setSliceRect(r, std::int64_t(i));
    ++i;
  }
  if (changed) setNeedsDisplay();
}

// ---- Pin and recorded clicks ----------------------------------------------------------

void ODImageView::takePinPoint(CGPoint imagePoint) {
  pinPoint_ = imagePoint;
  setNeedsDisplay();
  setPin = false;
}

void ODImageView::clearPinPoint() {
  pinPoint_ = CGPointMake(-1, -1);
  setNeedsDisplay();
}

void ODImageView::recordMouseClicksAddPoint(CGPoint p) {
  if (!recordMouseClicksEnabled_) return;
  auto whole = [](double v) {
    // Truncates towards zero, so 12.9 becomes 12. The clamp keeps the value within the 64-bit
    // range, outside which the cast is undefined; NaN and infinities become 0.
    return std::isfinite(v) ? std::int64_t(std::clamp(std::trunc(v), -9e15, 9e15)) : std::int64_t(0);
  };
  recordMouseClicksArr.push_back(whole(p.x));
  recordMouseClicksArr.push_back(whole(p.y));
}

void ODImageView::recordMouseClicksCopy() {
  std::string text;
  // x and y lie alternately in one flat list. Writing the bound as i + 1 avoids the unsigned wrap
  // that size() - 1 would give on an empty list.
  for (std::size_t i = 0; i + 1 < recordMouseClicksArr.size(); i += 2)
    text += std::to_string(recordMouseClicksArr[i]) + "\t" + std::to_string(recordMouseClicksArr[i + 1]) + "\n";
  if (auto h = host()) h->setPasteboardString(text);
}

}  // namespace od
