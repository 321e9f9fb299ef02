// Image conversions for the interface: bitmap contexts of a chosen depth, images fitted
// into a size (colour or grey), the composite of two images, context copies, colour
// matching, the screen-sized context for a view's rectangle, and still images of movies
// with the four-frame preview. Everything works on the Quartz layer's contexts and
// images, so it needs no interface toolkit.
//
// Functions whose names begin with new answer an object the caller releases.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class QTMovie;

// ---- The fit rule ----------------------------------------------------------------------

/// The size of a W x H source fitted into the target (w, h), keeping its aspect ratio:
/// width w and height max(1, round(w H / W)) when that height fits, else height h and
/// width max(1, round(h W / H)). Rounds halves away from zero. Used whatever the target.
CGSize fittedSize(CGSize source, CGSize target);

// ---- Bitmap contexts -------------------------------------------------------------------

/// 8 or fewer bits: an 8-bit ARGB context; 16: a 16-bit RGBA context; else null.
CGContextRef newBitmapContextWithWidth(std::int64_t width, std::int64_t height, std::int64_t bitsPerComponent);
/// A grey context of 8 or 16 bits; null for other depths.
CGContextRef newGrayBitmapContextWithWidth(std::int64_t width, std::int64_t height, std::int64_t bitsPerComponent);
/// A new context of the destination rectangle's size holding the source rectangle of
/// the context: up to 32 bits per pixel 8-bit ARGB, 64 16-bit RGBA, others null.
/// useDitherCopy turns anti-aliasing of the copy on. The palette takes no part.
CGContextRef newContextFromContext(CGContextRef context, CGRect fromRect, CGRect toRect, std::int64_t bitsPerPixel,
                                   const RGBColor* colorPalette, bool useDitherCopy);
/// Copies the whole source into the whole of *destination, scaling when the sizes
/// differ. A null *destination is first made of the source's size (up to 32 bits per
/// pixel ARGB, 64 RGBA 16); for other depths nothing is made or copied.
void copyContext(CGContextRef source, CGContextRef* destination, std::uint64_t newBitsPerPixel);
/// Copies the source rectangle into the destination rectangle; a null *destination is
/// first made as an 8-bit xRGB-like context (fourth component skipped, last) of the
/// destination rectangle's size.
void copyContext(CGContextRef source, CGContextRef* destination, CGRect sourceRect, CGRect destinationRect);
/// Colour-matches the context in place from the profile when the profile is valid, the
/// context is not grey and matching is on in the preferences ("useColorSyncMatching").
void matchContext(ODBContextManager* manager, CGContextRef context, const std::string& profileURL,
                  bool isProfileValid);

/// The pixels of the part of viewBounds that viewRect shows, when the image fills the
/// bounds: a context of the overlap's size, white behind the image; up to 32 bits per
/// pixel 8-bit RGB without alpha, 64 16-bit RGB without alpha. Null for any other depth
/// and when the rectangle and the bounds do not overlap.
CGContextRef newScreenContextFromCGImage(CGImageRef image, CGRect viewRect, CGRect viewBounds,
                                         CGInterpolationQuality quality, std::uint64_t newBitsPerPixel);

// ---- Fitted images ---------------------------------------------------------------------

/// A copy reduced to fit the size (never enlarged; a zero size keeps the size), in a
/// context of the source's bits per component; flipped turns it upside down. Null for a
/// null or empty image and for depths the contexts do not have (32-bit float).
CGImageRef newCGImageFromCGImage(CGImageRef image, CGSize fitInSize, CGInterpolationQuality quality, bool flipped);
/// The same fitted copy, except that an opaque 8-bit RGB picture gives an opaque 8-bit
/// copy (no alpha to carry, and the quicker opaque resampling).
CGImageRef newOpaqueKeepingCGImageFromCGImage(CGImageRef image, CGSize fitInSize, CGInterpolationQuality quality);
/// A grey copy fitted to the size, enlarged or reduced (a zero size keeps the size).
CGImageRef newGrayCGImageFromCGImage(CGImageRef image, CGSize fitInSize, CGInterpolationQuality quality,
                                     bool flipped);
/// The second image drawn over the first, at the first image's size.
CGImageRef newCGImageFromCGImage(CGImageRef first, CGImageRef second);

// ---- Movies ----------------------------------------------------------------------------

/// True when the movie has a video size and more than 7 frames.
bool canCreateCGImageFromQTMovie(const QTMovie* movie);
/// The movie's poster frame fitted into the size (enlarging too), or with
/// multiframePreview four frames, at 1/6 to 4/6 of the duration, in four cells: frames 1
/// and 2 in the upper half left to right, 3 and 4 in the lower half. Null for a movie the
/// preview cannot be made of.
CGImageRef newCGImageFromQTMovie(const QTMovie* movie, CGSize fitInSize, CGInterpolationQuality quality,
                                 bool flipped, bool multiframePreview);

}  // namespace od
