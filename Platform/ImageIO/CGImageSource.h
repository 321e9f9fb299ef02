// Reading images of the system-handled formats the core loads as data (the bundle's
// fill-pattern tiles are TIFF): the first image of a file as a CGImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The first image of a TIFF file: 8-bit grey when the file is grey or bilevel, else
/// 8-bit RGB with alpha (premultiplied last). Null when the file is missing, not TIFF,
/// damaged, larger than 16384 x 16384 pixels, or not a regular file (a named pipe is
/// refused at once, never waited on).
CGImageRef ODCreateImageFromFile(const std::string& path);

/// The image of PNG data, in the layout of the core's contexts: grey 8 (grey of up to
/// 8 bits), grey 16 little-endian, xRGB (colour or palette without alpha), ARGB
/// premultiplied (8-bit colour, grey or palette with alpha), RGBx 16 or RGBA 16
/// premultiplied, little-endian (16-bit colour). Null for data that is no PNG, is
/// damaged or truncated, is wider or higher than 65535 pixels, or claims more pixels
/// than its compressed bytes could hold, or, with a maxPixels other than 0, claims more
/// pixels than that (refused from its header, before any row is allocated).
CGImageRef ODCreateImageFromPNGData(const std::uint8_t* data, std::size_t length, std::uint64_t maxPixels = 0);

}  // namespace od
