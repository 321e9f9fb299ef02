// Contrast-limited adaptive histogram equalisation (CLAHE): the image is divided into a
// grid of contextual regions, each region gets a clipped, equalised mapping, and every
// sample is mapped by bilinear interpolation between the mappings of the four nearest
// region centres.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od {

/// Result codes of equalizeAdaptiveClipped (checked in this order).
enum : int {
  kAdaptiveTooManyRegionsAcross = -1,  // more than 16
  kAdaptiveTooManyRegionsDown = -2,    // more than 16
  kAdaptiveWidthNotMultiple = -3,      // width not a multiple of the regions across
  kAdaptiveHeightNotMultiple = -4,     // height not a multiple of the regions down
  kAdaptiveRangeEmpty = -6,            // minimum not below maximum
  kAdaptiveTooFewRegions = -7,         // fewer than 2 regions in either direction
  kAdaptiveNoMemory = -8,
};

/// Equalises width x height 16-bit samples (rows one after another) in place. A clip
/// limit of exactly 1.0 changes nothing; 0 or below does not clip; bins 0 means 128.
/// 0, or a negative code above with no sample changed.
int equalizeAdaptiveClipped(std::uint16_t* samples, std::size_t width, std::size_t height, std::uint16_t minimum,
                            std::uint16_t maximum, unsigned regionsAcross, float clipLimit, unsigned regionsDown,
                            unsigned bins);

/// Checks whether the channel drivers can equalise a picture of this size (4 x 4
/// regions): 0, or the code equalizeAdaptiveClipped would refuse it with. Callers check
/// before they record an undo step, so that a refused picture records nothing.
int checkAdaptiveEqualizationSize(std::size_t width, std::size_t height);
/// Equalises the red, green and blue of 32-bit pixels (bytes 1, 2, 3) channel by channel
/// with 4 x 4 regions, clip limit 1.1 and 256 bins; 0, or the refusal code (nothing
/// changed).
int equalizeAdaptiveRGB8(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height);
/// The same for 64-bit pixels (16-bit components 0, 1, 2) with 4,096 bins.
int equalizeAdaptiveRGB16(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height);

}  // namespace od
