// Geometric lens kernels and the vignetting correction. Lens correction removes barrel
// or pincushion distortion with a radial polynomial; fish eye remaps through one of four
// projections. Both resample from a copy, mark the output pixels whose source lay inside
// the image, grow from that mark the rectangle of valid pixels about the middle (the
// auto-crop rectangle), and can draw it. Vignetting correction brightens by a gain read
// from a grey reference picture of an evenly lit surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Amount, edge and scale as the dialog gives them; centre in percent (-100..100, 0 the
/// middle). The rectangle addresses may be null.
void applyLensCorrectionToContext(CGContextRef context, bool interpolate, bool drawGrid, bool drawAutoCrop,
                                  double amount, double edge, double scale, double centerX, double centerY,
                                  std::int64_t* left, std::int64_t* top, std::int64_t* right, std::int64_t* bottom);
/// method 0 equisolid angle, 1 equidistant, 2 orthographic, 3 stereographic; any other
/// method leaves the image and the rectangle untouched.
void applyFishEyeToContext(CGContextRef context, int method, bool interpolate, bool drawAutoCrop, double amount,
                           double zoom, double centerX, double centerY, std::int64_t* left, std::int64_t* top,
                           std::int64_t* right, std::int64_t* bottom);
/// Grows the rectangle (in: the start, out: the grown one) over a width x height mask of
/// one byte per pixel, 0 marking invalid pixels.
void growAutoCropRectangle(const std::uint8_t* mask, std::int64_t width, std::int64_t height, std::int64_t* left,
                           std::int64_t* right, std::int64_t* top, std::int64_t* bottom);
/// Brightens by the reference named by the user default "ODVignettingCorrectionPath".
void applyVignettingCorrection(CGContextRef context);
/// The same with the reference given (a grey 8-bit context; null changes nothing).
void applyVignettingCorrectionWithReference(CGContextRef context, CGContextRef reference);
/// The first image of a PNG or TIFF file drawn into a new grey 8-bit context of its
/// size; null when there is no such file or image.
CGContextRef loadReferenceImageAsGray(const std::string& path);

}  // namespace od
