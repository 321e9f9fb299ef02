// Tone corrections: levels (input and output black and white points and a gamma) through
// tables in tenths of a level, the automatic black and white points of a histogram, the
// Auto Color stretch and the automatic white balance in five modes. The callers of Auto
// Color and of the white balance record their own undo steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

inline constexpr SInt16 kUndoLevels = 23;

/// Levels on the floating selection when there is one, else on the current image (8, 16,
/// 32 or 64 bits per pixel; others change nothing); records undo "Levels" unless noUndo.
void applyLevelsToCurrentImage(ODBContextManager* context, ODDocumentData* document, int inputLow, int inputHigh,
                               int outputLow, int outputHigh, double gamma, bool noUndo);
/// The 8-bit kernel: 8 (grey) or 32 bits per pixel; other depths stay untouched. Colour
/// pixels are scaled by the ratio of new to old luminance, keeping their hue. Equal input
/// points make a step at that level.
void applyLevelsGammaTable8(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t bitsPerPixel,
                            std::size_t width, std::size_t height, int inputLow, double gamma, int inputHigh,
                            int outputLow, int outputHigh);
/// The 16-bit kernel: 16 (grey) or 64 bits per pixel, the 8-bit levels widened x 257.
void applyLevelsGammaTable16(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t bitsPerPixel,
                             std::size_t width, std::size_t height, int inputLow, double gamma, int inputHigh,
                             int outputLow, int outputHigh);
// The context forms the effects reach.
void applyLevelsToGrayContext8(CGContextRef context, int inputLow, int inputHigh, int outputLow, int outputHigh,
                               double gamma);
void applyLevelsToGrayContext16(CGContextRef context, int inputLow, int inputHigh, int outputLow, int outputHigh,
                                double gamma);
void applyLevelsToRGBContext8(CGContextRef context, int inputLow, int inputHigh, int outputLow, int outputHigh,
                              double gamma);
void applyLevelsToRGBContext16(CGContextRef context, int inputLow, int inputHigh, int outputLow, int outputHigh,
                               double gamma);

/// The first bin (from 0) at which the running count reaches "levelTolerance" percent of
/// the pixels (253 when it never does); the white point is kept at least 2 above it.
void findAutoLevelBlackPoint(ODBContextManager* context, const std::int32_t histogram[256], int* blackPoint,
                             int* whitePoint, std::int64_t pixelCount);
/// The same from bin 255 down (2 when never reached); the black point is kept 2 below.
void findAutoLevelWhitePoint(ODBContextManager* context, const std::int32_t histogram[256], int* blackPoint,
                             int* whitePoint, std::int64_t pixelCount);

/// Auto Color: each channel stretched from mean − 1.1 σ … mean + 1.3 σ to the full range.
/// 32-bit (bytes 1 to 3) and 64-bit (components 0 to 2) pixels; other depths stay.
void applyAutoColorStretch(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                           std::size_t bitsPerPixel = 32);
/// White balance: 0 grey world in Lab, 1 component stretching, 2 normalise, 3 grey world,
/// 4 weighted grey world; bitsPerPixel 32 means 8-bit components, anything else 16-bit.
/// A channel without spread (or with a mean of 0) stays as it is.
void applyAutoWhiteBalance(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                           std::size_t bitsPerPixel, int mode);

}  // namespace od
