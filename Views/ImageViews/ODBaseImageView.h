// What the overview and detail palettes read of the image view they follow: the
// picture it draws, whether its scroll view can scroll each way, the visible part of
// its bounds (the scroll position is its origin), its bounds, scrolling to a point, and
// where it announces "contentImage" (a new ready-to-draw picture) and "size" (a new
// frame for another zoom). View coordinates with y upward.
#pragma once

#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBaseImageView {
 public:
  virtual ~ODBaseImageView() = default;
  /// The picture the view draws, one pixel per image pixel; not retained for the caller.
  virtual CGImageRef contentImage() = 0;
  /// Whether the image is wider (taller) than the visible area.
  virtual bool hasHorizontalScroll() const = 0;
  virtual bool hasVerticalScroll() const = 0;
  /// The visible part of the bounds; its origin is the scroll position.
  virtual CGRect visibleRect() const = 0;
  virtual CGRect bounds() const = 0;
  /// Scrolls so that the point becomes the visible part's origin, kept inside the view.
  virtual void scrollToPoint(CGPoint p) = 0;
  /// The object whose "contentImage" and "size" notices the palettes observe.
  virtual ODKeyValueObservable& baseViewObservable() = 0;
};

}  // namespace od
