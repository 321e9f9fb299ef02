// Small helpers the image view's sources share: the standard user defaults as the view
// reads them, and rectangle arithmetic of the conversions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The standard user default, or the fallback when the key has no value.
bool imageViewDefaultBool(const std::string& key, bool fallback);
double imageViewDefaultDouble(const std::string& key);
std::int64_t imageViewDefaultInteger(const std::string& key, std::int64_t fallback);
/// The parameter record's property as an integer (flags 0 or 1); 0 without a record.
std::int64_t imageViewParameter(const std::string& key);
/// The rectangle spanned by two corners: the smaller coordinates as origin, the absolute
/// differences as size.
CGRect imageViewSpannedRect(CGPoint a, CGPoint b);
bool imageViewRectIsZero(CGRect r);
inline bool imageViewSamePoint(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }
/// Owners of a path the view keeps: one adopts a Create result, the other retains.
/// The view never changes a path it holds, so holding a read-only path is safe.
inline CGPtr<CGPath> imageViewAdoptedPath(CGPathRef p) { return CGPtr<CGPath>(const_cast<CGPath*>(p)); }
inline CGPtr<CGPath> imageViewRetainedPath(CGPathRef p) { return CGPtr<CGPath>::retained(const_cast<CGPath*>(p)); }
/// The polygon's points (one per element, a close as the marker); empty for none.
std::vector<CGPoint> imageViewPolygonPoints(CGPathRef path);
/// An open polygon through the points (a marker closes it).
CGPtr<CGPath> imageViewPolygonPath(const std::vector<CGPoint>& points);

}  // namespace od
