// Colour reduction to at most 256 colours: the exact palette when an image has few
// enough colours, else a median-cut palette over a 5-bit-per-channel histogram with
// Floyd-Steinberg diffusion through an inverse colour map of 6 bits per channel.
// Also the small RGBColor and palette helpers the format readers share.
//
// Source pixels are 32 bits: byte 0 ignored (alpha or filler), bytes 1, 2, 3 red,
// green, blue. Palettes out of the quantiser are byte triples (red, green, blue).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Alpha mode of quantizeARGBToIndexed whose mask (one byte a pixel) marks transparency.
inline constexpr SInt32 kQuantizeAlphaMask = 8;
/// Cells of the inverse colour map: 6 bits per channel.
inline constexpr std::size_t kInverseMapCells = std::size_t(1) << 18;

/// Reduces a 32-bit image to one index byte a pixel and a palette (palette out holds
/// room for maximumColors triples). Exactly when the image has at most n colours (n =
/// maximumColors, less one when transparency is asked): the palette then holds them in
/// increasing 24-bit value. Otherwise a median-cut palette of n colours with diffusion.
/// With alpha mode 8 pixels whose mask byte exceeds 128, else with transparentSwitch
/// pixels of transparentColor's high bytes, take one more entry, whose colour is the
/// smallest 24-bit value the palette does not already hold; *transparentIndex is that
/// entry (-1 without transparency). *indexBuffer is a new SizedBlock of width x height
/// bytes the caller frees; *indexBits is 8 and *indexRowBytes the width; *paletteDepth
/// the smallest depth (1 to 8) that holds the entries. False, with *indexBuffer null
/// and nothing else written, when the index buffer or a working table cannot be had.
bool quantizeARGBToIndexed(SInt64 width, SInt64 height, SInt32 sourceBitsPerPixel, const UInt8* pixels,
                           SInt64 bytesPerRow, SInt32 alphaMode, const UInt8* mask, SInt64 maskBytesPerRow,
                           SInt32* indexBits, UInt8** indexBuffer, SInt64* indexRowBytes, SInt32* transparentIndex,
                           UInt8* palette, SInt32 maximumColors, SInt32 unused, ProgressReporter* progress,
                           bool transparentSwitch, RGBColor transparentColor, SInt32* paletteDepth);

/// Maps a 32-bit image onto the given palette (count triples) through the inverse map,
/// with Floyd-Steinberg diffusion when asked; indices go to width x height bytes.
/// Nothing is written when the map cannot be had or the palette is empty.
void mapARGBToPalette(SInt64 width, SInt64 height, const UInt8* pixels, SInt64 bytesPerRow, const UInt8* palette,
                      SInt32 count, UInt8* indices, bool diffusion);

/// Adds the image's pixels to a histogram of 2^(3 x bits) 32-bit cells (bits 4 or 5);
/// clear zeroes it first, so several images accumulate. Depths 4 and 8 look up the
/// palette; 16 takes the 5-5-5 value (the whole value in 16-bit mode; values beyond the
/// table count nowhere); 32 bytes 1 to 3; 64 the first three 16-bit components.
void buildColorHistogram(UInt32* histogram, SInt32 bitsPerPixel, bool mode16, SInt64 width, SInt64 height,
                         const UInt8* pixels, const RGBColor* palette, bool clear, SInt64 bytesPerRow, SInt32 bits);

/// Median cut of the histogram into wanted (at most 256) boxes; palette out receives 256
/// entries, the box colours first (brightest packed centre first), the rest black.
/// 1, or 0 when the box table cannot be had.
SInt32 buildMedianCutPalette(const void* unusedImage, const UInt32* histogram, SInt32 unusedDepth, SInt32 wanted,
                             RGBColor* palette, SInt32 bits);

/// The inverse map of a palette of count triples: for every 6-bit cell the index
/// nearest by the sum of absolute differences (lowest index on ties).
void buildInverseColorMap(const UInt8* palette, SInt32 count, UInt8* map);

/// 1, 2, ... 8: the smallest depth whose 2^depth entries hold count entries.
SInt32 paletteDepthForCount(SInt32 count);

// ---- Small colour operations ----------------------------------------------------------

void setRGBColorComponents(RGBColor* color, UInt16 red, UInt16 green, UInt16 blue);
/// 1 when each of the 2^bits entries has equal high bytes of red, green and blue; 0
/// otherwise or for bits above 8.
SInt32 isGrayPalette(const RGBColor* palette, SInt32 bits);
SInt32 isEqualRGBColor(const RGBColor* a, const RGBColor* b);
SInt32 isRGBColorEqualTo(const RGBColor* color, UInt16 red, UInt16 green, UInt16 blue);
SInt32 isSameRGBColor8(const RGBColor* a, const RGBColor* b);
SInt32 isGrayRGBColor(const RGBColor* color);
void clampDoubleToRange(double* value, double minimum, double maximum);
/// Each source byte of four 2-bit pixels becomes two bytes of two 4-bit pixels.
void expand2BitTo4BitPixels(const UInt8* source, UInt8* destination, SInt64 sourceBytes);

namespace testing_hooks {
/// Working tables larger than this many bytes are refused (0: no limit).
void setQuantizerTableLimit(std::size_t bytes);
}  // namespace testing_hooks

}  // namespace od
