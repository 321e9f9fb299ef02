// The texts the caliper tool writes into the image's comment and shows while it is
// dragged: a length, an area or a radius in the image's measuring unit, with the
// measurement's label unless the user asked for numbers only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentWindowController;

/// What a measurement text is made from: the caliper's mode (1 calibrate, 2 line length,
/// 3 rectangle area, 4 circle radius, 5 rectangle statistics), its unit code, its scale
/// (units per pixel) and "ODMeasureOnlyNumbers".
struct ODMeasurementSettings {
  std::int32_t mode = 0;
  std::int32_t unit = 0;
  double unitsPerPixel = 1;
  bool onlyNumbers = false;
};

/// The pixels' minimum, maximum and mean inside a measured rectangle.
struct ODMeasuredPixels {
  std::uint64_t minimum = 0, maximum = 0;
  double mean = 0;
};

/// The unit's name: "pixel", "mm", "cm", "inch", "point", "pica", "µm", "m", "nm" for the
/// codes 1 to 9, a single blank for any other.
std::string currentUnitForComment(std::int32_t unit);
/// The measurement of a size in pixels ("%.2f pixel = %.2f cm\n" when calibrating, the
/// length, the area or the radius otherwise); none for a mode without a measurement.
std::optional<std::string> commentForSize(const ODMeasurementSettings& settings, CGSize size);
/// The labelled measurement of a rectangle in pixels; the statistics mode asks
/// pixelsInRect for the pixels' values. None for a mode without a measurement.
std::optional<std::string> commentForRect(const ODMeasurementSettings& settings, CGRect rect,
                                          const std::function<ODMeasuredPixels(CGRect)>& pixelsInRect);

/// The window's image measuring settings (none without an image).
std::optional<ODMeasurementSettings> measurementSettingsOf(ODImageDocumentWindowController& window);
/// A finished caliper measurement of the rectangle: its text goes on a line of its own at
/// the end of the image's comment, the information palette shows it, and a calibration
/// leaves the caliper measuring line lengths.
void addMeasurementComment(ODImageDocumentWindowController& window, CGRect rect);
/// A finished angle measurement goes at the end of the image's comment.
void addAngleComment(ODImageDocumentWindowController& window, double degrees);

}  // namespace od
