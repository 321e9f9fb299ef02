// The platform image reader for the TIFF images our own decoders leave alone (CIELab,
// 32-bit samples, compressed samples deeper than 8 bits): a thin layer over libtiff that
// decodes one page held in memory into a new bitmap context.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// What the reader was asked for and what it found.
struct ImageIOReadResult {
  CGContextRef context = nullptr;  // the caller's reference
  std::int64_t bitsPerPixel = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  double xResolution = 72;
  double yResolution = 72;
  std::string formatName;
};

/// Reads page imageIndex of the TIFF in bytes. keepAlpha keeps an alpha channel in the
/// context (premultiplied first); sixteenBit asks for 16 bits per component where the
/// samples have more than 8. The Lab flag and the profile bytes are accepted for the
/// callers' sake; libtiff converts CIELab to RGB itself. Images larger than maxPixels
/// pixels are refused. 0 on success, -11 when the bytes cannot be opened as an image,
/// -108 when memory is short.
int readImageWithImageIO(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, bool keepAlpha,
                         bool lab, const std::uint8_t* iccProfile, std::int64_t iccLength, std::int32_t imageIndex,
                         bool sixteenBit, std::int64_t maxPixels);

}  // namespace od
