// The kept state of an image window, as the next launch reads it back: the picture's
// path, its zoom ("UIPreservationDisplayXFactor", "UIPreservationDisplayYFactor") and its
// slices ("UIPreservationSliceObjects"). No toolkit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// One slice as kept: its rectangle (image pixels, origin bottom left), name and link.
struct ODRestorableSlice {
  CGRect rect{};
  std::string name, url;
  friend bool operator==(const ODRestorableSlice&, const ODRestorableSlice&) = default;
};

struct ODImageWindowRestorableState {
  std::string path;
  /// The zoom; zero when none was kept (or the kept one is no zoom the window takes).
  double displayXFactor = 0, displayYFactor = 0;
  std::vector<ODRestorableSlice> slices;
  friend bool operator==(const ODImageWindowRestorableState&, const ODImageWindowRestorableState&) = default;
};

/// At most this many slices are taken back from a kept state, each name and link at most
/// this long; a zoom is taken back only within the window's own range.
inline constexpr std::size_t kMaximumRestoredSlices = 10000;
inline constexpr std::size_t kMaximumRestoredSliceText = 4096;
inline constexpr double kMinimumRestoredZoom = 0.001, kMaximumRestoredZoom = 50;

PropertyValue encodeImageWindowRestorableState(const ODImageWindowRestorableState& state);
/// The kept state as far as it holds sound values: no path without a string, no zoom
/// outside the range or not a number, no slice without four finite numbers of a
/// rectangle inside a 2^31 square.
ODImageWindowRestorableState decodeImageWindowRestorableState(const PropertyValue& value);

}  // namespace od
