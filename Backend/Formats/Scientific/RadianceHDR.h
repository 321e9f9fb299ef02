// Radiance RGBE pictures (.hdr): a shared exponent and three mantissas a pixel, mapped
// once through a display gamma of 1.8, without exposure, to 8-bit RGB.
#pragma once

#include <array>
#include <string_view>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The display table of one read: entry [j][k] is the integer part of
/// 256 × ((k + 0.5) / 2^(8 + j))^(1 / gamma).
using RGBEGammaTable = std::array<std::array<UInt8, 256>, 32>;
void setRGBEGamma(RGBEGammaTable* table, double gamma);

/// Orientation bits of a resolution line.
enum : int { kRGBEXDecreasing = 1, kRGBEYDecreasing = 2, kRGBEYMajor = 4 };

/// Parses a resolution line ("-Y 480 +X 640"): the last X and the last Y, both followed
/// by a size above 0. Gives the orientation bits and the scanline length and count.
bool parseResolutionString(std::string_view line, int* orientation, SInt64* scanlineLength, SInt64* scanlines);

/// Turns width RGBE pixels into display bytes in place (the exponent byte becomes 128).
void convertRGBEToGammaBytes(UInt8* pixels, SInt64 width, const RGBEGammaTable& table);

/// Reads a file named *.hdr from the bytes handed in; true when read.
bool readRadianceHDRImage(const CodecReadArgs& args);

}  // namespace od
