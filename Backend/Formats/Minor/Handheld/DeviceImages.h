// Pictures of handheld devices: the image files of iPod photo and firmware resources (a
// 16-byte little-endian header of width, height, kind and tag, then RGB565 pixels, an
// 8-bit alpha mask or a 256-colour palette image, masks and palette images bottom-up), and
// the 480 × 800 RGB565 boot splash of HTC phones, which is also written.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

inline constexpr SInt64 kHTCSplashWidth = 480, kHTCSplashHeight = 800;
inline constexpr SInt64 kHTCSplashPixelBytes = kHTCSplashWidth * kHTCSplashHeight * 2;  // 768,000
/// The text behind the pixels, then 4 zero bytes.
inline constexpr char kHTCSplashSignature[] = "This is HTC splash signature";

/// Reads an iPod image file: true when it was one and was read.
bool readIPodImage(const CodecReadArgs& args);
/// Reads an HTC splash screen (768,032 bytes with the signature, or 768,000 named
/// ".rgb565"): true when it was one and was read.
bool readHTCSplash(const CodecReadArgs& args);
/// Writes the image fitted onto a white 480 × 800 canvas as a splash screen with its
/// signature; true when written.
bool writeHTCSplash(const CodecWriteArgs& args);

}  // namespace od
