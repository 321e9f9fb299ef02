// The rules of the save dialogs' before/after preview square without a toolkit: where
// the square starts, how a drag moves it, how it follows a change of the backing scale,
// and where it lies in the bottom-up rows of the bitmap the pixels come from. Rectangles
// are in the picture's pixels with the origin top left.
#pragma once

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The side of the square in points; the pixels shown are this times the backing scale.
inline constexpr double kJPEGPreviewSide = 190;

/// The side in pixels: 190 times the scale (190 for a scale that is no factor).
double jpegPreviewSideForScale(double backingScale);
/// The first square: min(width, side) by min(height, side), centred in the picture, in
/// whole pixels.
CGRect jpegPreviewInitialRect(double pictureWidth, double pictureHeight, double side);
/// Held inside the picture on whole pixels: the origin at least 0 and not so far that the square leaves
/// the far edges (a square larger than the picture stays at 0).
CGRect jpegPreviewClampedRect(CGRect rect, double pictureWidth, double pictureHeight);
/// A drag step in backing pixels of a view whose y grows downwards: the picture follows
/// the hand, so the square moves against the pointer; then held inside.
CGRect jpegPreviewDraggedRect(CGRect rect, CGPoint previous, CGPoint now, double pictureWidth, double pictureHeight);
/// The square after the backing scale went from oldScale to newScale: its size scaled by
/// new / old but never beyond the picture's (origin kept), moved back inside at the
/// right and the bottom. Unchanged when the scales agree or either is no factor.
CGRect jpegPreviewRectForScaleChange(CGRect rect, double newScale, double oldScale, double pictureWidth,
                                     double pictureHeight);
/// The square in the bitmap's bottom-up rows: (x, bitmapHeight - maxY, width, height).
CGRect jpegPreviewBitmapRect(CGRect rect, double bitmapHeight);

}  // namespace od
