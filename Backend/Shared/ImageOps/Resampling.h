// Resizing one bitmap context into another: the separable filter resampler for 32- and
// 64-bit colour bitmaps (eight reconstruction filters, two passes over precomputed
// contribution lists, rows shared out over all cores) and scaling in linear light
// (gamma 2.2) for the drawing path of the document scaler.
//
// Pixel layouts: 32 bits per pixel are four 8-bit components, 64 bits four 16-bit
// little-endian components. The resampler treats the four components alike and keeps
// their order; the linear-light workers change only the three colour components.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Filter indices: 2 Hermite, 3 box, 4 triangle, 5 bell, 6 cubic B-spline, 7 sinc,
/// 8 Lanczos 3, 9 Mitchell (B = C = 1/3).
enum : SInt32 { kFirstResampleFilter = 2, kLastResampleFilter = 9 };
/// Result of resampleSeparable for a filter index outside 2..9.
inline constexpr SInt16 kResampleBadFilter = -1;

/// The filter's kernel at distance t (source pixels); 0 for an unknown index.
double resampleFilterKernel(SInt32 filterIndex, double t);
/// The filter's support radius; 0 for an unknown index.
double resampleFilterSupport(SInt32 filterIndex);

/// One source pixel's share of a destination position.
struct ResampleContribution {
  std::int64_t pixel;
  double weight;
};

/// What lies beyond the first and the last source pixel.
enum class ResampleEdge {
  mirror,  // reflected about the image's border: -1 reads 0, n reads n - 1
  clamp,   // the edge pixel repeated
};

/// The contribution lists of one pass: one per destination position, each with room for
/// capacity entries (2 x radius + 1, radius the support, divided by the scale when
/// reducing).
struct ResampleContributions {
  std::int64_t capacity = 0;
  std::vector<std::int64_t> counts;
  std::vector<ResampleContribution> entries;  // counts.size() x capacity
  const ResampleContribution* list(std::size_t i) const { return entries.data() + i * std::size_t(capacity); }
};

/// Builds the lists for sourceLength -> destinationLength. Destination position i is
/// centred on (i + 0.5) / scale - 0.5 in source pixels, and every list's weights are
/// divided by their sum: pixel centres line up with the source's, and a flat picture
/// stays flat whatever the filter. Answers 0, kResampleBadFilter, -50 for lengths below
/// 1, or -108 when the lists cannot be had.
SInt16 computeResampleContributions(std::int64_t sourceLength, std::int64_t destinationLength, SInt32 filterIndex,
                                    ResampleEdge edge, ResampleContributions* out);

/// Resamples a 32-bit (or, with bitsPerPixel 64, 64-bit) bitmap: a horizontal pass into
/// the work image (destinationWidth x sourceHeight pixels of the source's format), then
/// a vertical pass into the destination, each sum clamped and truncated. Tall pictures
/// go through both passes a band of rows at a time and use only part of the work image;
/// the pixels are the same. 0 on success;
/// kResampleBadFilter with nothing touched; -50 for sizes below 1 or rows too short for
/// their width; -108 when the contribution lists cannot be allocated.
SInt16 resampleSeparable(const void* sourcePixels, void* workPixels, void* destinationPixels,
                         std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t sourceBytesPerRow,
                         SInt32 bitsPerPixel, std::int64_t destinationWidth, std::int64_t destinationHeight,
                         std::int64_t workBytesPerRow, std::int64_t destinationBytesPerRow, SInt32 filterIndex);

/// A new context of width x height like the source (bits per component, colour space,
/// bitmap info, rows of width x bytes per pixel) holding the resampled picture; the
/// caller releases it. The work memory is a few rows per thread where the passes run in
/// bands (see resampleSeparable). Null when it cannot be made, when the work memory
/// cannot be had (the memory alert is shown by reportMode), or when the resampler fails
/// (its code is reported through reportFileError).
CGContextRef createResampledContext(ODBContextManager* context, CGContextRef source, std::int64_t width,
                                    std::int64_t height, SInt32 filterIndex, bool lockWork, SInt32 reportMode);

/// Draws the source into destinationRect of the destination. With gammaAware an exact
/// halving (the rectangle's size is the source's halved, rounded down) averages 2 x 2
/// blocks in linear light, any other size resamples in linear light; otherwise, or when
/// the linear-light scaler fails, the source is drawn under the destination's own
/// interpolation quality.
void drawContextScaledLinear(CGContextRef source, CGContextRef destination, bool gammaAware, SInt32 algorithm,
                             bool antialias, CGRect destinationRect);
/// The 2 x 2 average in linear light of an RGB source of 32 or 64 bits per pixel into a
/// destination of the same component size, for the source's halved size; the unused
/// component is never written. False (nothing written) for other contexts.
bool reduceHalfLinearLight(CGContextRef source, CGContextRef destination);
/// Resamples the colour components in linear light into the whole destination (same
/// component size): algorithm 1 nearest pixel, 2 the triangle filter, others Lanczos 3,
/// widened when reducing, edges clamped. False when the float buffers cannot be had
/// or the contexts do not fit.
bool resampleLinearLight(CGContextRef source, CGContextRef destination, SInt32 algorithm, bool antialias);

}  // namespace od
