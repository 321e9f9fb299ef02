// Alpha of a layer, masks and 1-bit packing.
//
// A layer keeps its colours in an opaque context (xRGB or RGBx 16) and its transparency
// in a separate grey context of inverted alpha: 255 (65535) fully transparent, 0 fully
// opaque. As an image mask such a grey context lets painting through where it is 0, so
// it clips drawing directly. Working contexts carry both: ARGB (alpha byte 0) or RGBA 16
// (alpha the fourth little-endian component), colours premultiplied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

// ---- Joining and splitting the pair -----------------------------------------------------

/// A working context (ARGB or RGBA 16) holding the image, clipped by the alpha context
/// when one is given; transparent where the alpha context blocks.
CGContextRef ODQCreateMaskedAlphaCopyOfContext(CGContextRef image, CGContextRef alpha);
/// A context of the working layout (ARGB or RGBA 16) holding the image's colours as they
/// are, not premultiplied (as ODQUnpremultiplyBitmapContext leaves a working context), and
/// the alpha of the alpha context of the same size: what a writer of unassociated alpha
/// stores, exactly (a premultiplied copy divided again at 8 bits moves the colours of
/// little alpha by tens of levels). Null when the contexts do not fit that.
CGContextRef ODQCreateStraightAlphaCopyOfContext(CGContextRef image, CGContextRef alpha);
/// The same at a new size (rounded down), the image scaled and the alpha stretched.
CGContextRef ODQCreateScaledMaskedAlphaCopy(CGContextRef image, CGContextRef alpha, double width, double height);
/// Splits a context with alpha into an opaque colour context with straight colours and,
/// when wanted (and, with onlyWhenAlphaMatters, only when the alpha varies), an inverted
/// alpha context. A context without alpha is its own colour output (retained). False when
/// a context cannot be made.
bool ODQSplitAlphaContext(CGContextRef context, CGContextRef* colorOut, CGContextRef* alphaOut, bool wantAlpha,
                          bool onlyWhenAlphaMatters);
/// Writes a working context back into a colour and an alpha context (either may be null).
/// The working context is left unpremultiplied; false when it is null or has no alpha.
bool ODQStoreAlphaContextInColorAndMask(CGContextRef working, CGContextRef color, CGContextRef alpha);
CGContextRef ODQCreateInvertedAlphaContext(CGContextRef context);
void ODQWriteInvertedAlphaIntoMask(CGContextRef context, CGContextRef gray);
void ODQWriteInvertedMaskIntoAlpha(CGContextRef context, CGContextRef gray);
void ODQWriteInvertedMaskIntoAlphaFirst(CGContextRef gray, CGContextRef context);
/// 255 - byte 0 of each 4-byte source pixel into the grey context, the source's top left
/// at the destination rectangle's top left (Quartz coordinates); sourceRect is not used.
void ODQFillMaskFromInvertedAlpha(CGContextRef source, CGContextRef gray, CGRect sourceRect, CGRect destinationRect);

// ---- Premultiplication and alpha components -----------------------------------------------

void ODQUnpremultiplyBitmapContext(CGContextRef context, bool clearAlpha);
void ODQPremultiplyBitmapContext(CGContextRef context);
void ODQSetUnusedComponent(CGContextRef context, double fraction);

// ---- Tests --------------------------------------------------------------------------------

bool ODQHasVaryingAlpha(CGContextRef context);
bool ODQIsMaskInUse(CGContextRef context);
bool ODQIsGrayContextAllZero(CGContextRef context);

// ---- Masks and drawing through them ---------------------------------------------------------

CGImageRef ODQCreateImageMask(CGImageRef image);
void ODQDrawImageThroughMask(CGImageRef image, CGContextRef mask, CGContextRef destination, CGPathRef path,
                             CGRect rect);
void ODQDrawContextThroughMask(CGContextRef source, CGContextRef mask, CGContextRef destination, CGPathRef path,
                               CGRect rect);
/// The part sourceRect of source (a null source: zero samples) drawn through the grey
/// mask (stretched over rect) into destination at rect, as a copy of the part drawn with
/// ODQDrawImageThroughMask gives it, pixel for pixel, but by rows over the rectangle and
/// without making images. Taken only where that is exact: 8-bit xRGB (the unused byte
/// first) or grey contexts of one layout, a grey 8-bit mask of the rectangle's size,
/// whole-pixel rectangles of one size with the part inside the source, a destination
/// without transform or clip in its default drawing state. False, with nothing drawn,
/// otherwise. Source and destination may share their pixels.
bool ODQDrawContextRectThroughMaskByRows(CGContextRef source, CGRect sourceRect, CGContextRef mask,
                                         CGContextRef destination, CGRect rect);
/// The part rect (whole pixels) of an opaque layer image drawn at a whole-pixel offset
/// into destination through the layer's inverted alpha at the opacity, then a colour
/// filled at fillOpacity with the blend mode over the part fillRect of it, through the
/// inverted grey fillMask (of the layer's size) as well as the alpha: pixel for pixel what
/// clipping to image masks of the two parts, drawing the image part and filling gives,
/// but by rows and without making images or clip masks. Taken only where that is exact:
/// an 8-bit xRGB image (the unused byte first) with a grey 8-bit alpha and fill mask of
/// its size, both parts inside it, an 8-bit xRGB or premultiplied ARGB destination
/// without transform or clip in its default drawing state, an RGB colour and the normal
/// blend mode. An empty fillRect fills nothing. False, with nothing drawn, otherwise.
bool ODQDrawLayerRectWithFillThroughMasksByRows(CGContextRef destination, CGContextRef image, CGContextRef alpha,
                                                CGPoint offset, double opacity, CGRect rect, CGContextRef fillMask,
                                                CGRect fillRect, CGColorRef color, double fillOpacity,
                                                CGBlendMode mode);
void ODQMaskContextRectWithImage(CGContextRef context, CGImageRef mask, CGRect rect);
void ODQMaskContextRectWithContext(CGContextRef context, CGContextRef mask, CGRect rect);
CGImageRef ODQCreateMaskedImageOfContextRect(CGContextRef context, CGContextRef mask, bool clip, CGRect rect);
/// The image with the colour keyed out within tolerance (in sample units).
CGImageRef ODQCreateImageMaskingColor(CGImageRef image, CGColorRef color, double tolerance);
void ODQRepaintThroughOwnImage(CGContextRef context);
CGContextRef ODQCreateGrayXorCopy(CGContextRef context);
/// One byte per pixel, rows from the top: 1 for dark, 0 for light pixels
/// (rint(1 - (0.299 R + 0.587 G + 0.114 B)) of the picture over white). Empty for null.
std::vector<std::uint8_t> ODQCreateBlackAndWhiteBitmapOfContext(CGContextRef context);

// ---- 1-bit data and images ------------------------------------------------------------------

/// Packed 1-bit rows of a grey 8 context ((width + 7) / 8 bytes each, most significant bit
/// first, set for samples of 128 or more). Empty for a null context or another depth.
std::vector<std::uint8_t> ODQCreate1BitDataWith8BitsContext(CGContextRef context, std::size_t* rowBytes);
CGImageRef ODQCreate1BitImageWithColors(const std::uint8_t* rows, std::size_t width, std::size_t height,
                                        CGColorSpaceRef baseSpace, RGBColor colorOfOne, RGBColor colorOfZero);
/// PackBits: encodes count bytes from *source into *destination and advances both. The
/// destination needs room for count + (count + 127) / 128 bytes.
void ODQCompressPackBitsBytes(const std::uint8_t** source, std::uint8_t** destination, std::int16_t count);

/// Copies as ODQCopyContextRect with pixels exactly equal to the colour left out.
void ODQCopyContextRectMaskingColor(CGContextRef source, CGContextRef destination, CGPathRef path, CGColorRef color,
                                    CGRect sourceRect, CGRect destinationRect);

}  // namespace od
