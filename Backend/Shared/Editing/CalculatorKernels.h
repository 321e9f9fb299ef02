// Kernels that work on whole bitmap contexts component by component: the image
// calculator (two images of one size combined into a third), the channel commands
// (swap two colour channels, optimise blue, move the greys into red, paste a picture's
// greys into green) and the readers and writers of one pixel's colour components.
//
// Layouts: 8 bits per component in four bytes (alpha or skip first, then red, green,
// blue) and 16 bits per component in four 16-bit samples (red, green, blue, then alpha
// or skip). The first colour component of a pixel is at index 1 when the context puts
// alpha or skip first (ODQIsBitmapContextAlphaFirst), else at 0. Large contexts are
// processed in bands of rows on several cores, with the same result as on one.
#pragma once

#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct PixelRGB {
  std::int64_t red, green, blue;
};
struct PixelARGB {
  std::int64_t alpha, red, green, blue;
};

/// Reads red, green and blue from the components at firstIndex, firstIndex + 1 and + 2
/// of the pixel (8- or 16-bit components); any other depth reads nothing.
void readPixelRGB(PixelRGB* out, const void* pixel, int bitsPerComponent, int firstIndex);
/// Writes the low 8 or 16 bits of each value; any other depth writes nothing.
void writePixelRGB(const PixelRGB& in, void* pixel, int bitsPerComponent, int firstIndex);
/// Alpha first: components 0-3 are alpha, red, green, blue; otherwise 0-2 are red,
/// green, blue and 3 is alpha.
void readPixelARGB(PixelARGB* out, const void* pixel, int bitsPerComponent, bool alphaFirst);

/// Calculator operations: 1 sum, 2 difference (never below 0), 3 product, 4 quotient,
/// 5 AND, 6 OR, 7 XOR, 8 maximum, 9 minimum, 10 the second image alone.
enum CalculatorOperation : int {
  kCalculatorAdd = 1,
  kCalculatorSubtract = 2,
  kCalculatorMultiply = 3,
  kCalculatorDivide = 4,
  kCalculatorAnd = 5,
  kCalculatorOr = 6,
  kCalculatorXor = 7,
  kCalculatorMaximum = 8,
  kCalculatorMinimum = 9,
  kCalculatorSecond = 10
};

/// Writes result from first and second, every component of every pixel (alpha or skip
/// included): r = (offset + factor x v) / 1000 for the operation's value v, clamped to
/// 0 ... the component maximum; factor and offset are in thousandths. The three contexts
/// share first's layout and are at least its size. False, with result unchanged, for an
/// unknown operation, another layout or depth, or a missing context.
bool combineContextsByOperation(CGContextRef first, CGContextRef second, CGContextRef result, int operation,
                                std::int64_t factor, std::int64_t offset);

/// Kind 0 exchanges red and green, 1 red and blue, 2 green and blue; other kinds and
/// layouts change nothing.
void swapColorChannels(CGContextRef context, int kind);
/// Recomputes blue from red and green; red and green stay, greys stay grey.
void optimizeBlueChannel(CGContextRef context);
/// Red takes the grey level (30 R + 59 G + 11 B) / 100, green and blue become 0.
void moveGraysIntoRedChannel(CGContextRef context);
/// The green component of destination's top left source-sized area takes the grey level
/// of the source pixel at the same place (not rescaled between depths). False, changing
/// nothing, when either context is not 8- or 16-bit RGB.
bool copyLuminanceIntoGreenChannel(CGContextRef destination, CGContextRef source);

}  // namespace od
