// Small routines the core keeps beside the metadata readers: two compact signatures of a
// 200 x 200 bitmap context for comparing images (a colour histogram and a pixel sample),
// the in-place byte swap and inversion of 16-bit sample arrays, and the icon-family
// reference the icon renderer draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The side of the contexts the signatures are made from.
inline constexpr std::size_t kSignatureContextSide = 200;
inline constexpr std::size_t kColorHistogramSignatureBytes = 512;

/// 512 bins over the top three bits of each colour byte (bytes 1 to 3 of a 32-bit pixel)
/// of the first 200 x 200 pixels, scaled so that the fullest bin is 255. Answers the
/// largest bin count; a context that is not 32 bits per pixel or smaller than 200 x 200
/// is refused (0, output untouched).
long buildColorHistogramSignature(CGContextRef context, UInt8* output);

/// The layout signature's grids: lightness in 16 x 16 cells, colour in 4 x 4.
inline constexpr std::size_t kLayoutLightnessSide = 16;
inline constexpr std::size_t kLayoutColourSide = 4;
inline constexpr std::size_t kLayoutSignatureBytes =
    kLayoutLightnessSide * kLayoutLightnessSide + 2 * kLayoutColourSide * kLayoutColourSide;
/// Where things lie in the first 200 x 200 pixels (bytes 1 to 3 of a 32-bit pixel), made
/// to survive scaling, recompression and a small change of brightness or contrast: the
/// mean lightness of each of 16 x 16 cells as its distance from the picture's mean, 32
/// levels to the cells' spread (128 the mean; a spread under 8 levels counts as 8, so a
/// flat picture stays flat), then the red and the blue minus green of each of 4 x 4
/// cells halved around 128. Answers the bytes written (kLayoutSignatureBytes); the same
/// contexts as the histogram are refused (0, output untouched).
std::size_t buildLayoutSignature(CGContextRef context, UInt8* output);
/// 32 bits per pixel: bytes 1 to 3 of every fourth pixel whose start lies within the
/// first *length bytes of the pixel data (nothing when *length is below 2); any other
/// depth: the first *length bytes. *length becomes the bytes written; never more than
/// the context holds.
void samplePixelSignature(CGContextRef context, UInt8* output, std::size_t* length);

/// Swaps the two bytes of each of count 16-bit values in place.
void swapShortBytesInArray(void* bytes, std::size_t count);
/// Replaces each of count 16-bit values by its bitwise complement in place.
void invertShortValues(UInt16* values, std::size_t count);

/// An icon family checked and held for drawing: its element types in file order.
struct IconFamilyRef {
  std::vector<UInt8> data;
  std::vector<OSType> elementTypes;
};
using IconRef = std::shared_ptr<IconFamilyRef>;

/// Makes the reference of icon family data ("icns", its length, then elements that each
/// lie inside it). noErr, or paramErr (-50) for data that is no icon family.
OSErr getIconRefFromIconFamily(const UInt8* data, std::size_t size, IconRef* icon);

}  // namespace od
