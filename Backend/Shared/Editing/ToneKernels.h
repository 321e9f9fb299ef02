// The colour model of the tone kernels (red, green, blue to hue, saturation, lightness
// and back) and the row kernels built on it: colour balance, highlights and shadows,
// the tone equalizer, the reduction to a number of colours and the automatic Velcron
// enhancement of a context.
//
// Rows: pixel data, bytes per row and a row count, as a bitmap context keeps them.
// Colour pixels are 32 bits (alpha or skip byte first, then red, green, blue) or 64 bits
// (16-bit red, green, blue, then alpha or skip); grey pixels are one 8- or 16-bit
// sample. Every pixel a row's bytes hold is processed, and the alpha or skip component
// is never touched. Components are normalised to 0...1 and written back as the value
// times the maximum, truncated toward zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Hue, saturation and lightness in 0...1 (hue -1 for a colour without hue) of red,
/// green and blue in 0...1: lightness (max + min) / 2; saturation (max - min) over
/// (max + min) up to lightness 0.5, over (2 - max - min) above it.
inline void rgbToHSL(double r, double g, double b, double* hue, double* saturation, double* lightness) {
  const double mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const double mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const double l = (mx + mn) / 2.0;
  *lightness = l;
  if (mx == mn) {
    *saturation = 0.0;
    *hue = -1.0;
    return;
  }
  const double d = mx - mn;
  *saturation = l <= 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
  double h;
  if (r == mx) h = (g - b) / d;
  else if (g == mx) h = 2.0 + (b - r) / d;
  else h = 4.0 + (r - g) / d;
  h /= 6.0;
  if (h < 0.0) h += 1.0;
  *hue = h;
}

namespace hsl_detail {
/// One component from an angle in sixths of a turn, wrapped once into 0...6.
inline double component(double m1, double m2, double a) {
  if (a > 6.0) a -= 6.0;
  else if (a < 0.0) a += 6.0;
  if (a < 1.0) return m1 + (m2 - m1) * a;
  if (a < 3.0) return m2;
  if (a < 4.0) return m1 + (m2 - m1) * (4.0 - a);
  return m1;
}
}  // namespace hsl_detail

/// Red, green and blue in 0...1 of a hue, saturation and lightness; saturation 0 gives
/// the grey of the lightness whatever the hue.
inline void hslToRGB(double hue, double saturation, double lightness, double* r, double* g, double* b) {
  if (saturation == 0.0) {
    *r = *g = *b = lightness;
    return;
  }
  const double m2 = lightness <= 0.5 ? lightness * (1.0 + saturation) : lightness + saturation - lightness * saturation;
  const double m1 = 2.0 * lightness - m2;
  const double a = 6.0 * hue;
  *r = hsl_detail::component(m1, m2, a + 2.0);
  *g = hsl_detail::component(m1, m2, a);
  *b = hsl_detail::component(m1, m2, a - 2.0);
}

/// The balanced value of one component (0...1) under the shadows, midtones and
/// highlights shifts of its channel.
double colorBalanceTransfer(double value, double shadows, double midtones, double highlights);

/// Colour balance of 32-bit (8) or 64-bit (16) colour rows. shifts: shadows cyan-red,
/// magenta-green, yellow-blue; midtones the same three; highlights the same three
/// (each -0.5...0.5 from the dialog). With preserveLightness the pixel keeps its
/// lightness and takes the hue and saturation of the balanced colour.
void applyColorBalanceToRows8(void* rows, std::size_t bytesPerRow, std::size_t rowCount, bool preserveLightness,
                              const double shifts[9]);
void applyColorBalanceToRows16(void* rows, std::size_t bytesPerRow, std::size_t rowCount, bool preserveLightness,
                               const double shifts[9]);

/// The five-point lightness curve (0, 0), (25, 25 + 70 shadows), (128, 128),
/// (210, 210 - 70 (1 - highlights)), (255, 255) on every pixel; shadows 0 and
/// highlights 1 keep the diagonal. Colour rows at 32 or 64 bits per pixel, grey rows of
/// 8- or 16-bit samples; other layouts are left alone.
void applyHighlightsShadowsToRows(void* rows, std::size_t bytesPerRow, std::size_t rowCount,
                                  std::size_t bitsPerComponent, std::size_t bitsPerPixel, double highlights,
                                  double shadows);

/// The nine-band lightness equalizer (bands -1...1, 0 the identity; a band of 1 moves
/// its point by 20 levels at 8 bits, 5,120 at 16). Layouts as for highlights and shadows.
void applyEqualizerToRows(void* rows, std::size_t bytesPerRow, std::size_t rowCount, std::size_t bitsPerComponent,
                          std::size_t bitsPerPixel, const double bands[9]);

/// Reduces a 32-bit picture (skip or alpha byte first) to at most count colours through
/// libimagequant; count is kept within 2...256. The first byte of each pixel stays.
/// False, with the pixels unchanged, when the buffers or the quantisation fail.
bool reduceColorsInContext(void* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height, int count);

/// The pixels a preview of the colour reduction quantises at most, and the quantiser's
/// speed for them (10 the fastest; the reduction itself runs at the library's default).
inline constexpr std::size_t kColourReductionSample = std::size_t(1) << 14;
inline constexpr int kColourReductionPreviewSpeed = 6;
/// The colour reduction's quick form for live previews: up to kColourReductionSample
/// pixels it is reduceColorsInContext; the pixels of a larger picture take the nearest
/// colour (undithered, as the reduction's) of the palette libimagequant makes of an even
/// sample of them, found by cells of 8 x 8 x 8 levels. False, with
/// the pixels unchanged, when the buffers or the quantisation fail.
bool reduceColorsForPreview(void* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height, int count);

/// The automatic Velcron enhancement (preset 1) of a 32- or 64-bit RGB context; other
/// layouts are left alone.
void applyVelcronToContext(CGContextRef context);

}  // namespace od
