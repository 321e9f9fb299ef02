// The geometry of the selection tools as plain functions: the rectangle two points span
// for the rectangle and ellipse tools (Shift, drawing from the centre, an aspect ratio,
// the 16-pixel grid of lossless cropping), what dragging a knob does to a rectangle,
// and the clamps of outline moves, content moves, arrow-key steps and border steps.
// Everything is in image pixels with y growing upward; W and H are the image's size.
// The image view applies these with the settings it reads from the user defaults, the
// parameter record and the document.
#pragma once

#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"
#include "Views/ImageViews/ODKnob.h"

namespace od {

/// What shapes a selection rectangle besides its two points.
struct ODSelectionRectOptions {
  /// The first point is the centre ("ODDrawFromCenter").
  bool drawFromCenter = false;
  /// The width : height the rectangle keeps; a side not positive means none.
  CGSize aspectRatio{};
  /// The 16-pixel grid applies: the caller asked for it, "ODUseLosslessCroppingIfPossible"
  /// is on and the document keeps its lossless save option.
  bool snapLossless = false;
};

/// The nearest multiple of 16 of the integer part of v, halves upward.
std::int64_t losslessGridValue(double v);

/// The rectangle touches the path: their bounding boxes meet and the rectangle's centre
/// or one of its corners lies inside the path (even-odd). False for a null path.
bool ODQPathTouchesRect(CGPathRef path, CGRect r);

/// Both points moved to pixel corners so that the rectangle between them covers every
/// pixel either touches: per axis the smaller coordinate is floored, the larger becomes
/// the floor + 1 (the first wins a tie).
void snapPointsToPixelCorners(CGPoint* a, CGPoint* b);

/// The ellipse's bounding rectangle from the first point p to the current point q (not
/// rounded). Shift makes a circle that grows to the larger extent.
CGRect selectionRectForEllipse(CGPoint p, CGPoint q, bool shift, bool drawFromCenter);

/// The rectangle from the first point p to the current point q, in whole pixels. Shift
/// swaps the aspect ratio, or asks for a square when there is none.
CGRect selectionRectForRectangle(CGPoint p, CGPoint q, bool shift, const ODSelectionRectOptions& options);

/// The rectangle after the knob was dragged from start to finish: the knob's edges follow
/// the pointer, the rectangle flips where it crosses itself and stays on the image, and
/// a corner knob keeps the aspect ratio about the opposite corner. The knob is renumbered
/// after a flip so that the pointer keeps its knob. A knob outside 1 to 12 moves nothing.
CGRect selectionRectResizedByKnob(CGRect rect, ODKnob* knob, CGPoint start, CGPoint finish, bool shift,
                                  const ODSelectionRectOptions& options, double imageWidth, double imageHeight);

/// With the constraint, the point keeps the constrain point's y when it moved further in
/// x, else its x.
CGPoint constrainedSelectionPoint(CGPoint finish, bool constrain, CGPoint constrainPoint);

/// The origin of an outline of the size at the origin, kept on the image (a selection
/// larger than the image keeps its left and bottom edges at 0).
CGPoint clampedOutlineOrigin(CGPoint origin, CGSize size, double imageWidth, double imageHeight);

/// The origin the content of the size moves to, so that at least one pixel of it stays
/// over the image.
CGPoint clampedContentOrigin(CGPoint origin, CGSize size, double imageWidth, double imageHeight);

/// The origin moved one arrow-key step: 0 left, 1 right, 2 up, 3 down.
CGPoint arrowStepOrigin(CGPoint origin, std::int32_t direction, double step);

/// The rectangle with one border moved by the signed step (0 minX, 1 maxX, 2 minY,
/// 3 maxY): never under one pixel wide or high, never beyond the image's edges.
CGRect selectionRectWithBorderStep(CGRect rect, std::int32_t border, double step, double imageWidth,
                                   double imageHeight);

}  // namespace od
