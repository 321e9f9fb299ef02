// JPEG XR (HD Photo, Windows Media Photo) through jxrlib: grey and RGB pixel formats of
// 1, 8 and 16 bits a sample into 4-byte pixels (colour in bytes 1 to 3).
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct DetectionRequest;

/// Decodes the file: *pixels a new block of width × height × 4 bytes (free with
/// std::free), bits 32, row bytes width × 4, the resolution × 100. False, every out value
/// 0 or null, when the decoder fails or the pixel format is not grey or RGB.
bool decodeJXRFile(const std::string& path, UInt8** pixels, SInt64* width, SInt64* height, SInt64* bitsPerPixel,
                   SInt64* rowBytes, SInt64* xResolution100, SInt64* yResolution100);

/// Files named .wdp, .hdp or .jxr (any case); Format '.wdp'.
bool readJPEGXRImageRequest(DetectionRequest& request);

}  // namespace od
