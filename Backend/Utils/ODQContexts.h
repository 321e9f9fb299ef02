// The core's bitmap contexts: constructors for every kind of context the system uses,
// property tests, images of contexts, duplicates and crops, banded drawing and copies.
//
// Kinds (bitmap info in brackets; rows tightly packed, width x bytes per pixel):
//   grey 8 [0]; grey 16 [4096, little-endian]; xRGB [6: unused, R, G, B];
//   ARGB [2: A, R·A, G·A, B·A]; RGBx 16 [4101] and RGBA 16 [4097: premultiplied], each
//   component 16-bit little-endian; RGB 555 [6: one big-endian word, unused bit first];
//   CMYK 8 [0]; CMYK 16 [4096, little-endian].
// Rectangles are CGRect in Quartz coordinates (origin bottom left) unless said otherwise.
// Every function that makes a context or image returns a reference the caller releases;
// a null context argument yields null or does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Utils/LongRectangleS.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

// ---- Constructors ---------------------------------------------------------------------

/// Colour models of the constructors below.
enum ODQColorModel : int { kODQModelGray = 0, kODQModelRGB = 1, kODQModelCMYK = 2 };

CGContextRef ODQCreateGrayBitmapContext(std::size_t width, std::size_t height, std::size_t bitsPerComponent);
CGContextRef ODQCreateGrayBitmapContextWithInfo(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                                CGBitmapInfo info);
CGContextRef ODQCreateRGBBitmapContext(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                       CGBitmapInfo info);
CGContextRef ODQCreateCMYKBitmapContext(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                        CGBitmapInfo info);
CGContextRef ODQCreateBitmapContextOfModel(std::size_t width, std::size_t height, int model,
                                           std::size_t bitsPerComponent, CGBitmapInfo info);
CGContextRef ODQCreateXRGBBitmapContext(std::size_t width, std::size_t height);
CGContextRef ODQCreateRGB555BitmapContext(std::size_t width, std::size_t height);
CGContextRef ODQCreateRGB16BitmapContext(std::size_t width, std::size_t height, bool alpha);
CGContextRef ODQCreateARGBBitmapContext(std::size_t width, std::size_t height);
/// New size, the source's bits per component, colour space, bitmap info and bytes per
/// pixel (its row bytes / its width).
CGContextRef ODQCreateBitmapContextLike(CGContextRef context, std::size_t width, std::size_t height);
/// By model and bits per pixel: grey up to 8 -> grey 8, exactly 16 -> grey 16; RGB up to
/// 32 -> xRGB or ARGB, up to 64 -> RGBx 16 or RGBA 16; CMYK up to 32 -> CMYK 8, up to
/// 64 -> CMYK 16; grey or CMYK with alpha and everything else -> null. A context without
/// alpha starts opaque white; one with alpha starts transparent.
CGContextRef ODQCreateBitmapContextForColorModel(std::size_t width, std::size_t height, std::size_t bitsPerPixel,
                                                 int model, bool withAlpha);
/// The layout ODQCreateBitmapContextForColorModel gives a context (rows of width x
/// bitsPerPixel / 8 bytes).
struct ODQBitmapKind {
  std::size_t bitsPerComponent;
  std::size_t bitsPerPixel;
  CGBitmapInfo info;
};
/// The layout ODQCreateBitmapContextForColorModel gives these arguments; false when it
/// gives none.
bool ODQGetBitmapKindForColorModel(std::size_t bitsPerPixel, int model, bool withAlpha, ODQBitmapKind* kind);
/// A context of the layout and generic colour space ODQCreateBitmapContextForColorModel
/// gives, left as it comes instead of filled: for a caller that writes every pixel. Over
/// data (height rows of the layout's row bytes), which the context frees with
/// releaseCallback(releaseInfo, data) when it goes; with data null over cleared memory
/// of its own. Null when the arguments give no context; data then stays the caller's.
CGContextRef ODQCreateBitmapContextForColorModelWithData(void* data, std::size_t width, std::size_t height,
                                                         std::size_t bitsPerPixel, int model, bool withAlpha,
                                                         CGBitmapContextReleaseDataCallback releaseCallback,
                                                         void* releaseInfo);
CGContextRef ODQCreateDeviceBitmapContextForColorModel(std::size_t width, std::size_t height,
                                                       std::size_t bitsPerPixel, int model, bool withAlpha);
CGContextRef ODQCreateBitmapContextForColorSpace(std::size_t width, std::size_t height, std::size_t bitsPerPixel,
                                                 CGColorSpaceRef space, bool withAlpha);
/// A context for the image's size, model and depth (alpha when the image has it), with
/// the image drawn into it.
CGContextRef ODQCreateBitmapContextFromImage(CGImageRef image);

/// Makes a grey context of that size and depth filled black and stores it in *context.
void createBlackGrayBitmapContext(CGContextRef* context, std::size_t width, std::size_t height,
                                  std::size_t bitsPerComponent);

/// Bytes per row of a buffer of the image record: depths 1, 2, 4, 8 and 16 are padded to
/// whole 32-bit words, 24 counts as 32, other depths are width x depth / 8.
std::int32_t computeAlignedRowBytes(std::int32_t bitsPerPixel, std::int32_t width);

// ---- Properties -----------------------------------------------------------------------

CGRect ODQGetBitmapContextBounds(CGContextRef context);
std::size_t ODQGetBitmapContextDataSize(CGContextRef context);
bool ODQHasBitmapContextAlpha(CGContextRef context);
bool ODQHasImageAlpha(CGImageRef image);
bool ODQIsBitmapContextAlphaFirst(CGContextRef context);
bool ODQIsImageAlphaFirst(CGImageRef image);
bool ODQIsBitmapContextGray(CGContextRef context);
bool ODQIsImageGray(CGImageRef image);

// ---- Images of contexts ---------------------------------------------------------------

/// The rectangle's part of the context. With clipOnly, or when the rectangle lies inside
/// the context, just the part inside; otherwise an ARGB image of the full rectangle whose
/// area outside the context is transparent. Null when nothing of the context is inside.
CGImageRef ODQCreateImageFromContextRect(CGContextRef context, bool clipOnly, CGRect rect);
/// An image over the context's own pixels, no copy: the image keeps the context alive.
/// Only for drawing while the context's pixels do not change; null for a context without
/// pixels of its own.
CGImageRef ODQCreateSharedImageOfContext(CGContextRef context);
/// An image over a copy of the pixels (freed with the image), with the given colour
/// space or the context's; interpolation on.
CGImageRef ODQCreateImageCopyOfContext(CGContextRef context, CGColorSpaceRef space, CGColorRenderingIntent intent);
/// An image over the context's own pixels: later drawing into the context shows in it.
CGImageRef ODQCreateImageSharingContextPixels(CGContextRef context, CGColorSpaceRef space,
                                              CGColorRenderingIntent intent);
CGImageRef ODQCreateImageCopyOfImage(CGImageRef image, CGColorSpaceRef space);

// ---- Duplicates and crops -------------------------------------------------------------

CGContextRef ODQDuplicateBitmapContext(CGContextRef context);
/// The same bytes under premultiplied-first bitmap info (xRGB becomes ARGB).
CGContextRef ODQDuplicateBitmapContextAsARGB(CGContextRef context);
CGContextRef ODQCreateCroppedBitmapContext(CGContextRef context, CGRect rect);
/// Where a width x height grid spread over rect (Quartz coordinates, origin lower left,
/// of a source of sourceWidth x sourceHeight pixels) takes its samples: the source pixel
/// nearest to each cell's centre (clamped to the source), a source column for each grid
/// column and a source memory row (from the top) for each grid row, top row first.
/// Empty for an empty grid or source or a rectangle that is not finite.
struct ODQNearestSampleGrid {
  std::vector<std::size_t> columns, rows;
  ODQNearestSampleGrid(CGRect rect, std::size_t width, std::size_t height, std::size_t sourceWidth,
                       std::size_t sourceHeight);
  bool empty() const { return columns.empty() || rows.empty(); }
};
/// A width x height context of the source's layout holding the source's samples at the
/// grid's places (ODQNearestSampleGrid): the source's own samples as a reduced or
/// enlarged view shows them, at a cost in proportion to the new size. Null for an empty
/// grid or source.
CGContextRef ODQCreateNearestSampleCopy(CGContextRef context, CGRect rect, std::size_t width, std::size_t height);
/// The source's samples at some cells of the grid only (each cell numbered row x the
/// grid's width + column), packed in their order into a context of the source's layout
/// `width` pixels wide, row after row; the last row's remainder repeats the last cell.
/// Null without cells, for a cell outside the grid or a source the grid was not made for.
CGContextRef ODQCreateNearestSampleStrip(CGContextRef context, const ODQNearestSampleGrid& grid,
                                         const std::vector<std::uint32_t>& cells, std::size_t width);
CGContextRef ODQCreateExtendedCanvasContext(CGContextRef context, CGRect rect);

// ---- Drawing and copies ---------------------------------------------------------------

/// Images above this many pixels are drawn in horizontal bands.
inline constexpr std::uint64_t kODQBandPixelLimit = 100'000'000;

struct ODQImageBand {
  std::size_t firstRow;  // first image row (from the top)
  std::size_t rows;
  CGRect destination;
  friend bool operator==(const ODQImageBand&, const ODQImageBand&) = default;
};
/// How ODQDrawImageInBands cuts an image of width x height drawn into rect.
std::vector<ODQImageBand> ODQComputeImageBands(std::size_t width, std::size_t height, CGRect rect);

/// Draws the image scaled into rect, band by band when it is large; returns 0.
int ODQDrawImageInBands(CGContextRef context, CGImageRef image, CGRect rect);
/// Draws in bands; with a path, inside a saved state clipped to it by the even-odd rule.
void ODQDrawImageClipped(CGImageRef image, CGContextRef context, CGPathRef path, CGRect rect);
void ODQClipToPathEvenOdd(CGContextRef context, CGPathRef path);
/// The source rectangle's part (clipped to the source) stretched over the destination
/// rectangle; returns 0.
int ODQCopyContextRect(CGContextRef source, CGContextRef destination, CGPathRef path, CGRect sourceRect,
                       CGRect destinationRect);
/// The same with left, top, right, bottom rectangles (origin left, top).
int ODQCopyContextLongRect(CGContextRef source, CGContextRef destination, LongRectangleS sourceRect,
                           LongRectangleS destinationRect, CGPathRef path);
/// As ODQCopyContextRect, with the crop relabelled (not converted) to the colour space of
/// the ICC profile file when one can be read from it.
void ODQCopyContextRectAssigningProfile(CGContextRef source, CGContextRef destination, CGPathRef path,
                                        const std::string& profilePath, CGColorRenderingIntent intent,
                                        CGRect sourceRect, CGRect destinationRect);
/// Resamples the whole source into the whole destination with the high-quality filter
/// (Lanczos-3); only 8-bit grey, 32-bit and 64-bit layouts; false for others.
bool ODQScaleBitmapContext(CGContextRef source, CGContextRef destination);

}  // namespace od
