// The rules of the overview and detail palettes, without their widgets. Coordinates are
// those of the views, y upward, with the origin at the lower-left corner.
//
// Overview: the whole image fitted and centred in the view (half a point inside), the
// part the image window shows framed over it, and the scroll points that a drag of the
// frame or a click beside it asks for.
//
// Detail: zoom steps 1 to 7 (1 to 64 device pixels per image pixel), the image pixel
// under the pointer placed in the middle cell, both worked out in backing pixels so one
// image pixel covers whole device pixels, and the marker around the middle cell.
#pragma once

#include <array>
#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Where the whole image of that size goes in the view's bounds.
CGRect overviewImageRect(CGSize imageSize, CGRect bounds);
/// Where the visible part lies: the clip rectangle (the visible part of the document's
/// bounds) scaled into the image rectangle; a direction that cannot scroll shows its
/// whole extent.
CGRect overviewVisibleImageRect(CGRect imageRect, CGRect clip, CGRect document, bool hasHorizontalScroll,
                                bool hasVerticalScroll);
/// The grab point of a drag that starts at p inside the visible rectangle.
CGPoint overviewGrabPoint(CGPoint p, CGRect visible, CGRect imageRect);
/// The scroll point for the drag at q.
CGPoint overviewDragScrollPoint(CGPoint q, CGPoint grab, CGRect imageRect, CGRect document);
/// The scroll point that centres the visible part on a click at p beside the frame.
CGPoint overviewClickScrollPoint(CGPoint p, CGRect visible, CGRect imageRect, CGRect document);

class ODDetailViewState {
 public:
  /// The zoom step: 0 until the first base view, then 1 to 7.
  std::int32_t scale() const { return scale_; }
  /// 2^(scale - 1).
  double scaleFactor() const;
  /// The image point under the pointer (origin lower-left); (-1, -1) for none.
  CGPoint cursorPosition() const { return cursor_; }
  void setPosition(CGPoint p) { cursor_ = p; }
  bool hasPosition() const { return !(cursor_.x == -1 && cursor_.y == -1); }
  /// A new base view: no position; the first one starts the zoom at step 2, later ones
  /// keep the user's.
  void baseViewDidChange();
  /// Whether the step changed (the view is redrawn only then).
  bool zoomIn();
  bool zoomOut();

  /// The middle cell, in view points, for bounds in points and the backing scale.
  CGRect centralPointRect(CGRect bounds, double backingScale) const;
  /// Where the whole picture of that size is drawn, in view points.
  CGRect rectForDraw(CGRect bounds, double backingScale, CGSize imageSize) const;
  /// The marker's four 16-point bars along the top, bottom, right and left edges,
  /// aligned with the middle cell.
  static std::array<CGRect, 4> markerBars(CGRect bounds, CGRect cell);

 private:
  CGPoint cellOrigin(CGRect bounds, double backingScale) const;
  std::int32_t scale_ = 0;
  CGPoint cursor_{0, 0};
};

}  // namespace od
