// Reading images of the system-handled formats the core loads as data (the bundle's
// fill-pattern tiles are TIFF): the first image of a file as a CGImage.
#pragma once

#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The first image of a TIFF file: 8-bit grey when the file is grey or bilevel, else
/// 8-bit RGB with alpha (premultiplied last). Null when the file is missing, not TIFF,
/// damaged, or larger than 16384 x 16384 pixels.
CGImageRef ODCreateImageFromFile(const std::string& path);

}  // namespace od
