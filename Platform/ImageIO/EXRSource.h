// OpenEXR pictures held in memory, as the platform image reader gives them: half and
// float RGBA through OpenEXR, linear light through the sRGB curve into 16-bit RGB.
#pragma once

#include <cstdint>

#include "Platform/ImageIO/ImageIOReading.h"

namespace od {

/// Whether the bytes begin with OpenEXR's magic number.
bool isEXRData(const std::uint8_t* bytes, std::int64_t length);

/// Decodes the picture of an OpenEXR file (its data window; alpha is not kept) into a
/// new RGBx 16 context (64 bits a pixel, little-endian components). 0 on success, -11
/// when the bytes are no readable OpenEXR picture (damage included), -108 when the
/// picture is larger than maxPixels pixels or memory is short.
int readEXRData(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, std::int64_t maxPixels);

}  // namespace od
