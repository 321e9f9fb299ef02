// Colour-space conversions and the tone and colour kernels that change an image in
// place: fixed-point hue, saturation and value (all 0..65535, hue 65536 a full turn), a
// double-precision pair of the same, brightness and contrast of grey images, and the
// combined brightness, contrast, saturation and hue adjustment of RGB images.
//
// Layouts: 8-bit grey, 16-bit grey (host order), 32-bit RGB (alpha or skipped byte
// first), 64-bit RGB (alpha or skipped component last, host order). Only red, green and
// blue change; every per-value computation is a table, so pixel loops only look up.
#pragma once

#include <cstdint>

#include "Backend/Utils/ProgressReporter.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The hue of a colour without one (black or grey) in the double conversion.
inline constexpr double kUndefinedHue = 2147483647.0;

void rgb16ToHSV16(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t* h, std::int32_t* s, std::int32_t* v);
void rgb8ToHSV16(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t* h, std::int32_t* s, std::int32_t* v);
/// A hue outside 0..65535 leaves the outputs untouched.
void hsv16ToRGB16(std::int32_t h, std::int32_t s, std::int32_t v, std::int32_t* r, std::int32_t* g, std::int32_t* b);
void hsv16ToRGB8(std::int32_t h, std::int32_t s, std::int32_t v, std::int32_t* r, std::int32_t* g, std::int32_t* b);
/// Red, green, blue, saturation and value 0..1, hue in degrees.
void rgbToHSVDouble(double r, double g, double b, double* h, double* s, double* v);
void hsvToRGBDouble(double h, double s, double v, double* r, double* g, double* b);

/// Brightness in 8-bit levels, contrast a factor (1 unchanged).
void applyBrightnessContrastToGrayContext8(CGContextRef context, std::int32_t brightness, double contrast);
void applyBrightnessContrastToGrayContext16(CGContextRef context, std::int32_t brightness, double contrast);

/// Per channel (red, green, blue): brightness in 8-bit levels, contrast factors, hue
/// shifts in 1/256 turns; saturation a fraction (1 unchanged). Progress after each row
/// when the flag is set.
struct ColorAdjustment {
  std::int32_t brightness[3] = {0, 0, 0};
  double contrast[3] = {1, 1, 1};
  double saturation = 1;
  std::int32_t hueShift[3] = {0, 0, 0};
};
void applyColorAdjustToRGBContext16(CGContextRef context, const ColorAdjustment& adjustment, bool progressFlag,
                                    ProgressReporter* progress);
void applyColorAdjustToRGBContext8(CGContextRef context, const ColorAdjustment& adjustment, bool progressFlag,
                                   ProgressReporter* progress);

}  // namespace od
