// OpenEXR pictures held in memory, as the platform image reader gives them: half and
// float RGBA through OpenEXR, linear light through the sRGB curve into 16-bit RGB.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/ImageIO/ImageIOReading.h"

namespace od {

/// Whether the bytes begin with OpenEXR's magic number.
bool isEXRData(const std::uint8_t* bytes, std::int64_t length);

/// Decodes the picture of an OpenEXR file (its data window) into a new RGBx 16 context
/// (64 bits a pixel, little-endian components, the colours as stored); with alphaContext, the
/// file's alpha, when some pixel is not opaque, as an 8-bit grey context of its inverse
/// (the caller releases it). 0 on success, -11
/// when the bytes are no readable OpenEXR picture (damage included), -108 when the
/// picture is larger than maxPixels pixels or memory is short.
int readEXRData(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, std::int64_t maxPixels,
                CGContextRef* alphaContext = nullptr);

/// Writes a 16-bit context (64 bits a pixel, its values linear light) as a scanline
/// OpenEXR file of half floats at path: RGB, or RGBA when the context has alpha (kept
/// as it is, premultiplied or not), ZIP-compressed. The file is written beside path
/// under a temporary name and put in place only when complete, so an existing file is
/// never left damaged. 0, -50 for a context of another depth, else the errno of the
/// failing step (EIO when the library could not write).
int writeEXRFile(const std::string& path, CGContextRef context);

}  // namespace od
