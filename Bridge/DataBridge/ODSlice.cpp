/*
 * Flips slice rectangles between bottom-up and top-down coordinates about the image height, and
 * carries out the slice's observed changes. Name and URL share one setter that skips equal values
 * and registers undo, while setting the rectangle notifies even when nothing changed.
 */
#include "Bridge/DataBridge/ODSlice.h"

#include <algorithm>
#include <cmath>

#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

namespace {

// NaN becomes 0; clamping precedes the cast because converting an out-of-range double is
// undefined. 40000.7 gives 32767.
SInt16 sliceCoordinate(double v) {
  if (!(v == v)) return 0;
  return static_cast<SInt16>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

}  // namespace

// With height 100, y 10 and rectangle height 30, top is 60 and bottom 90.
Rect sliceFrameOfRect(CGRect r, double height) {
  Rect q{};
  q.top = sliceCoordinate(height - (r.origin.y + r.size.height));
  q.left = sliceCoordinate(r.origin.x);
  q.bottom = sliceCoordinate(height - r.origin.y);
  q.right = sliceCoordinate(r.origin.x + r.size.width);
  return q;
}

// Swapped edges still give a non-negative size.
CGRect rectOfSliceFrame(const Rect& q, double height) {
  return CGRectMake(std::min(q.left, q.right), height - std::max(q.top, q.bottom), std::abs(q.right - q.left),
                    std::abs(q.bottom - q.top));
}

std::shared_ptr<ODSlice> ODSlice::sliceWithRect(CGRect rect) {
  auto s = slice();
  s->rect_ = rect;
  return s;
}

void ODSlice::setRect(CGRect rect) {
  ODNotificationCenter& centre = ODNotificationCenter::defaultCenter();
  centre.postNotificationName("ODSliceWillChangeNotification", this);
  willChangeValueForKey("rect");
  rect_ = rect;
  didChangeValueForKey("rect");
  centre.postNotificationName("ODSliceDidChangeNotification", this);
}

void ODSlice::setText(std::string ODSlice::*member, const char* key, const std::string& value) {
  if (this->*member == value) return;
  if (auto undo = undo_.lock()) {
    // The undo step restores the old text through the same setter, so that a redo is
    // registered in turn.
    std::weak_ptr<ODSlice> self = weak_from_this();
    // Copies the old text before the assignment below; key is kept as a bare pointer, so it must
    // outlive the undo step, as string literals do.
    undo->registerUndo([self, member, key, old = this->*member] {
      if (auto s = self.lock()) s->setText(member, key, old);
    });
  }
  willChangeValueForKey(key);
  this->*member = value;
  didChangeValueForKey(key);
}

void ODSlice::setName(const std::string& name) { setText(&ODSlice::name_, "name", name); }
void ODSlice::setURL(const std::string& url) { setText(&ODSlice::url_, "URL", url); }

}  // namespace od
