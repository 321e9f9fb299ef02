// Thumbnails of JPEG data by libjpeg-turbo's DCT scaling: the decoder makes the reduced
// picture itself (scale M/8), so a camera-size picture never exists at full size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The smallest numerator M (1 to 8) whose scale M/8 gives a picture of width x height a
/// larger side of at least maxPixelSize (libjpeg rounds scaled sides up); 8 when none does.
int ODJPEGThumbnailScale(std::uint32_t width, std::uint32_t height, std::uint32_t maxPixelSize);

/// The JPEG in data decoded at the scale ODJPEGThumbnailScale chooses for maxPixelSize
/// (the library's default DCT and fancy upsampling, as djpeg -scale M/8 decodes), then
/// turned by the EXIF orientation (1 to 8; other values leave it as stored). Grey JPEGs
/// give 8-bit grey, colour ones 8-bit RGB of 24 bits per pixel; CMYK gives null.
/// Null too for data that is no JPEG, is damaged or truncated, or whose frame claims more
/// pixels than its bytes can hold (every 8 x 8 block of a scan costs at least one bit), a
/// check made before anything is decoded.
CGImageRef ODCreateJPEGThumbnail(const std::uint8_t* data, std::size_t length, std::uint32_t maxPixelSize,
                                 int orientation);

/// What a JPEG's header says: the stored pixel size, the colour model ("RGB", "Gray" or
/// "CMYK") and the JFIF density in pixels per inch (none when the header gives no unit).
struct ODJPEGProperties {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const char* colorModel = "";
  double xDpi = 0;
  double yDpi = 0;
};

/// Reads the header of the JPEG in data (the bytes up to its first scan suffice); false
/// for data that is no JPEG or ends before its frame header.
bool ODReadJPEGProperties(const std::uint8_t* data, std::size_t length, ODJPEGProperties* properties);

}  // namespace od
