/*
 * Creates bitmap contexts and draws images, other contexts and movie frames into them at a
 * computed size. The image functions share one path: work out the fitted size, create a context of
 * a suitable depth, then let drawFitted draw, take the snapshot and release the context. Movie
 * stills decode a frame first and then use the same path, or place four frames in one context for
 * the preview. Unusable input or a context that cannot be made generally ends in a null result,
 * which the callers pass on. No state is kept between calls.
 */
#include "Extensions/GraphicsCore/ODImageExtensions.h"

#include <cmath>

#include "Backend/Formats/Intake/MovieFiles.h"
#include "Backend/Shared/ImageOps/OutputContexts.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/ODQContexts.h"
#include "Extensions/GraphicsCore/ODInterfaceAssertions.h"
#include "Platform/AVFoundation/MovieAccess.h"

namespace od {
namespace {

constexpr const char* kExtensionsSourceName = "Extensions/ODImageExtensions";

double roundHalfAway(double v) { return std::round(v); }

// Drops the fraction, so 7.9 gives 7. Zero, negative and NaN values give 0, because converting
// them straight to an unsigned type could be undefined.
std::size_t whole(double v) { return v > 0 ? std::size_t(v) : 0; }

// Turns the context upside down for what is drawn next.
void flipContext(CGContextRef c, double height) {
  // The scale reaches a point first and the translation second: with height 100, y = 10 becomes
  // -10 and then 90. Without the translation everything would land below the context.
  CGContextTranslateCTM(c, 0, height);
  CGContextScaleCTM(c, 1, -1);
}

// Draws the image into the context's (0, 0, w, h) with the quality, optionally flipped,
// and answers an image of the context. Releases the context.
CGImageRef drawFitted(CGContextRef context, CGImageRef image, CGSize size, CGInterpolationQuality quality,
                      bool flipped) {
  // Ownership is taken before the null test, so callers can pass the result of a context creation
  // unchecked and must not use or release the context afterwards.
  CGPtr<CGContext> owner(context);
  if (!context) return nullptr;
  if (flipped) flipContext(context, size.height);
  CGContextSetInterpolationQuality(context, quality);
  ODQDrawImageInBands(context, image, CGRectMake(0, 0, size.width, size.height));
  return CGBitmapContextCreateImage(context);
}

// The depth of a bits-per-pixel request: 8 bits per component up to 32, 16 for 64,
// 0 for anything else.
int componentBitsForPixelBits(std::uint64_t bitsPerPixel) {
  // A request of 0 also counts as 8 bits per component, while 48 falls through to the unsupported
  // answer 0.
  if (bitsPerPixel <= 32) return 8;
  if (bitsPerPixel == 64) return 16;
  return 0;
}

}  // namespace

// The source height must not be 0, and callers rule out empty sources first. The side taken from
// the target is not rounded, so a fractional target gives a fractional size that callers truncate.
CGSize fittedSize(CGSize source, CGSize target) {
  const double r = source.width / source.height;
  const double w = target.width, h = target.height;
  // For 400 x 300 into 100 x 100, r is 1.333 and w / r is 75, which is below 100, so the result is
  // 100 x 75. For 300 x 400, w / r is 133, so the height rules and the result is 75 x 100. The
  // minimum of 1 keeps very flat or narrow sources visible: 1000 x 2 into 100 x 100 gives 100 x 1,
  // not 100 x 0.
  if (h > w / r) return CGSize{w, std::max(1.0, roundHalfAway(w / r))};
  return CGSize{std::max(1.0, roundHalfAway(r * h)), h};
}

CGContextRef newBitmapContextWithWidth(std::int64_t width, std::int64_t height, std::int64_t bitsPerComponent) {
  // Tested while still signed: a negative size cast to std::size_t would become an enormous one.
  if (width <= 0 || height <= 0) return nullptr;
  if (bitsPerComponent <= 8) return ODQCreateARGBBitmapContext(std::size_t(width), std::size_t(height));
  if (bitsPerComponent == 16) return ODQCreateRGB16BitmapContext(std::size_t(width), std::size_t(height), true);
  return nullptr;
}

CGContextRef newGrayBitmapContextWithWidth(std::int64_t width, std::int64_t height, std::int64_t bitsPerComponent) {
  if (width <= 0 || height <= 0 || (bitsPerComponent != 8 && bitsPerComponent != 16)) return nullptr;
  return ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), std::size_t(bitsPerComponent));
}

CGContextRef newContextFromContext(CGContextRef context, CGRect fromRect, CGRect toRect, std::int64_t bitsPerPixel,
                                   const RGBColor* colorPalette, bool useDitherCopy) {
  // The two rectangles move to the end of the argument list, source before destination. They share
  // a type, so swapping them would compile unnoticed.
  return createContextFromContextRect(context, bitsPerPixel, colorPalette, useDitherCopy, fromRect, toRect);
}

void copyContext(CGContextRef source, CGContextRef* destination, std::uint64_t newBitsPerPixel) {
  if (!source || !destination) return;
  // The depth matters only when a context has to be made; an existing destination keeps its own
  // depth and size. A new one is left in *destination for the caller.
  if (!*destination) {
    const std::size_t w = CGBitmapContextGetWidth(source), h = CGBitmapContextGetHeight(source);
    const int bits = componentBitsForPixelBits(newBitsPerPixel);
    if (bits == 8) *destination = ODQCreateARGBBitmapContext(w, h);
    else if (bits == 16) *destination = ODQCreateRGB16BitmapContext(w, h, true);
    // Reached with null for an unsupported depth as well as for a failed creation.
    if (!*destination) return;
  }
  ODQCopyContextRect(source, *destination, nullptr, ODQGetBitmapContextBounds(source),
                     ODQGetBitmapContextBounds(*destination));
}

void copyContext(CGContextRef source, CGContextRef* destination, CGRect sourceRect, CGRect destinationRect) {
  if (!source || !destination) return;
  if (!*destination) {
    *destination = ODQCreateRGBBitmapContext(whole(destinationRect.size.width), whole(destinationRect.size.height),
                                             8, kCGImageAlphaNoneSkipLast);
    if (!*destination) return;
  }
  ODQCopyContextRect(source, *destination, nullptr, sourceRect, destinationRect);
}

void matchContext(ODBContextManager* manager, CGContextRef context, const std::string& profileURL,
                  bool isProfileValid) {
  matchContextFromProfile(manager, context, isProfileValid, profileURL);
}

CGContextRef newScreenContextFromCGImage(CGImageRef image, CGRect viewRect, CGRect viewBounds,
                                         CGInterpolationQuality quality, std::uint64_t newBitsPerPixel) {
  const int bits = componentBitsForPixelBits(newBitsPerPixel);
  if (bits == 0) {
    reportInterfaceAssertion(kExtensionsSourceName, "Unsupported bits/pixel: %ld", long(newBitsPerPixel));
    return nullptr;
  }
  // Only the visible overlap gets pixels, so the context never exceeds the bounds, however large
  // viewRect is.
  const CGRect v = CGRectIntersection(viewRect, viewBounds);
  // Rectangles that do not meet leave nothing to show (and the scale below would divide
  // by zero): no context rather than a context of garbage size.
  if (CGRectIsEmpty(v)) return nullptr;
  const std::size_t w = whole(v.size.width), h = whole(v.size.height);
  // An overlap narrower or lower than one pixel truncates to 0 and is treated like no overlap.
  if (w == 0 || h == 0) return nullptr;
  CGContextRef c = bits == 8 ? ODQCreateRGBBitmapContext(w, h, 8, kCGImageAlphaNoneSkipLast)
                             : ODQCreateRGB16BitmapContext(w, h, false);
  if (!c) return nullptr;
  CGContextSetInterpolationQuality(c, quality);
  CGContextSetFillColorWithColor(c, CGColorGetConstantColor(kCGColorWhite));
  // Filled before the transforms below, while one unit is still one pixel, so the white covers the
  // whole context. With a null image this white context is the result.
  CGContextFillRect(c, CGRectMake(0, 0, double(w), double(h)));
  // With bounds (0, 0, 800, 600) and overlap (200, 150, 400, 300), the scale is 2, so the 400 x
  // 300 rectangle drawn below covers 800 x 600 pixels, shifted by -200 and -150. The context then
  // shows the image from x = 200 to 600. The translation must come before the scale, or the shift
  // would be doubled too.
  CGContextTranslateCTM(c, -v.origin.x, -v.origin.y);
  CGContextScaleCTM(c, viewBounds.size.width / v.size.width, viewBounds.size.height / v.size.height);
  if (image) ODQDrawImageInBands(c, image, CGRectMake(0, 0, v.size.width, v.size.height));
  return c;
}

namespace {

bool isOpaqueRGB8Image(CGImageRef image) {
  const CGImageAlphaInfo a = CGImageGetAlphaInfo(image);
  // The mask test comes before the colour space is read, since an image mask has none. Indexed
  // pictures fail the model test even when their palette is RGB.
  return CGImageGetBitsPerComponent(image) == 8 && !CGImageIsMask(image) &&
         (a == kCGImageAlphaNone || a == kCGImageAlphaNoneSkipFirst || a == kCGImageAlphaNoneSkipLast) &&
         CGColorSpaceGetModel(CGImageGetColorSpace(image)) == kCGColorSpaceModelRGB;
}

// The shared body of the colour copies. Callers differ only in keepOpacity, which lets opaque
// 8-bit RGB pictures use a context without alpha.
CGImageRef newFittedCopy(CGImageRef image, CGSize fitInSize, CGInterpolationQuality quality, bool flipped,
                         bool keepOpacity) {
  if (!image || CGImageGetWidth(image) == 0 || CGImageGetHeight(image) == 0) return nullptr;
  CGSize size{double(CGImageGetWidth(image)), double(CGImageGetHeight(image))};
  const bool zero = fitInSize.width == 0 && fitInSize.height == 0;
  // Shrinks when either side is too large: 800 x 600 into 400 x 400 becomes 400 x 300, while 100 x
  // 80 stays as it is.
  if (!zero && (size.width > fitInSize.width || size.height > fitInSize.height)) size = fittedSize(size, fitInSize);
  CGContextRef c = keepOpacity && isOpaqueRGB8Image(image)
                       ? ODQCreateRGBBitmapContext(std::size_t(size.width), std::size_t(size.height), 8,
                                                   kCGImageAlphaNoneSkipLast)
                       : newBitmapContextWithWidth(std::int64_t(size.width), std::int64_t(size.height),
                                                   std::int64_t(CGImageGetBitsPerComponent(image)));
  // The context was made with whole pixels, so the drawing size is truncated to match; otherwise a
  // fractional fit would draw past the edge.
  return drawFitted(c, image, {std::trunc(size.width), std::trunc(size.height)}, quality, flipped);
}

}  // namespace

CGImageRef newCGImageFromCGImage(CGImageRef image, CGSize fitInSize, CGInterpolationQuality quality, bool flipped) {
  return newFittedCopy(image, fitInSize, quality, flipped, false);
}

CGImageRef newOpaqueKeepingCGImageFromCGImage(CGImageRef image, CGSize fitInSize, CGInterpolationQuality quality) {
  return newFittedCopy(image, fitInSize, quality, false, true);
}

CGImageRef newGrayCGImageFromCGImage(CGImageRef image, CGSize fitInSize, CGInterpolationQuality quality,
                                     bool flipped) {
  if (!image || CGImageGetWidth(image) == 0 || CGImageGetHeight(image) == 0) return nullptr;
  CGSize size{double(CGImageGetWidth(image)), double(CGImageGetHeight(image))};
  // Unlike the colour copies there is no size comparison here, so small images are enlarged to the
  // fit.
  if (!(fitInSize.width == 0 && fitInSize.height == 0)) size = fittedSize(size, fitInSize);
  CGContextRef c = newGrayBitmapContextWithWidth(std::int64_t(size.width), std::int64_t(size.height),
                                                 std::int64_t(CGImageGetBitsPerComponent(image)));
  return drawFitted(c, image, {std::trunc(size.width), std::trunc(size.height)}, quality, flipped);
}

CGImageRef newCGImageFromCGImage(CGImageRef first, CGImageRef second) {
  if (!first || !second) return nullptr;
  const std::size_t w = CGImageGetWidth(first), h = CGImageGetHeight(first);
  // The deeper image decides, so 8 and 16 bits give a 16-bit composite and neither image loses
  // precision. A depth above 16 in either one gives null.
  const std::size_t bits = std::max(CGImageGetBitsPerComponent(first), CGImageGetBitsPerComponent(second));
  CGPtr<CGContext> c(newBitmapContextWithWidth(std::int64_t(w), std::int64_t(h), std::int64_t(bits)));
  if (!c) return nullptr;
  const CGRect all = CGRectMake(0, 0, double(w), double(h));
  ODQDrawImageInBands(c.get(), first, all);
  // Drawn last so that it lies on top, and stretched to the first image's size whatever its own
  // proportions.
  ODQDrawImageInBands(c.get(), second, all);
  return CGBitmapContextCreateImage(c.get());
}

// ---- Movies ------------------------------------------------------------------------------

namespace {

// The frame at the time, drawn at the size with high quality; null when it cannot be
// decoded.
CGImageRef newMovieFrame(const Movie& movie, const MovieTime& time, CGSize size) {
  CGPtr<CGImage> frame(movie.copyFrameImageAtTime(time));
  if (!frame) return nullptr;
  // A frame already at the wanted size is handed over without redrawing. This needs a whole-number
  // size, which the callers ensure by truncating.
  if (double(CGImageGetWidth(frame.get())) == size.width && double(CGImageGetHeight(frame.get())) == size.height)
    return frame.take();
  CGContextRef c = newBitmapContextWithWidth(std::int64_t(size.width), std::int64_t(size.height), 8);
  return drawFitted(c, frame.get(), size, kCGInterpolationHigh, false);
}

}  // namespace

bool canCreateCGImageFromQTMovie(const QTMovie* qtMovie) {
  const Movie* movie = qtMovie ? qtMovie->movie() : nullptr;
  if (!movie || movie->duration().timeValue <= 0) return false;
  if (movie->width() <= 0 || movie->height() <= 0) return false;
  // The sample count comes after the simpler checks. Eight samples are enough, seven are not.
  return countMovieVideoSamples(qtMovie) > 7;
}

CGImageRef newCGImageFromQTMovie(const QTMovie* qtMovie, CGSize fitInSize, CGInterpolationQuality quality,
                                 bool flipped, bool multiframePreview) {
  const Movie* movie = qtMovie ? qtMovie->movie() : nullptr;
  if (!movie || movie->width() <= 0 || movie->height() <= 0) return nullptr;
  // Our movies are never interactive, so a preview asked for is always a preview.
  if (multiframePreview && !canCreateCGImageFromQTMovie(qtMovie)) return nullptr;
  const CGSize fitted = fittedSize(CGSize{double(movie->width()), double(movie->height())}, fitInSize);
  const CGSize size{std::trunc(fitted.width), std::trunc(fitted.height)};
  // A zero fitInSize ends here with null, because the fit rule then leaves a side of 0; the image
  // copies instead take it to mean the original size.
  if (size.width < 1 || size.height < 1) return nullptr;

  if (!multiframePreview) {
    // No poster time is kept in our movies: the poster is the frame at time zero.
    CGPtr<CGImage> frame(newMovieFrame(*movie, MovieTime{0, kMovieTimeScale, 0}, size));
    if (!frame) return nullptr;
    // For whole-number limits the frame already fits, so this second pass only turns it over
    // without scaling again.
    if (flipped) return newCGImageFromCGImage(frame.get(), fitInSize, quality, true);
    return frame.take();
  }

  CGPtr<CGContext> c(newBitmapContextWithWidth(std::int64_t(size.width), std::int64_t(size.height), 8));
  if (!c) return nullptr;
  CGContextSetInterpolationQuality(c.get(), quality);
  // Set once for the whole context, so the flip also swaps the rows: frames 1 and 2 end up in the
  // lower half.
  if (flipped) flipContext(c.get(), size.height);
  // Odd sizes leave a strip: a width of 101 gives two cells of 50 and one column at the right that
  // no frame covers.
  const CGSize cell{std::trunc(size.width / 2), std::trunc(size.height / 2)};
  if (cell.width < 1 || cell.height < 1) return nullptr;
  const MovieTime duration = movie->duration();
  for (int k = 1; k <= 4; ++k) {
    // A duration of 600 gives the times 100, 200, 300 and 400, so neither the very start nor the
    // last third of the movie is sampled.
    const MovieTime at{duration.timeValue * k / 6, duration.timeScale, 0};
    CGPtr<CGImage> frame(newMovieFrame(*movie, at, cell));
    if (!frame) {
      logDebugMessage("QTMovie: frame at %lld/%d cannot be decoded", static_cast<long long>(at.timeValue),
                      int(at.timeScale));
      // The cell of a frame that fails stays undrawn; the others keep their places and the preview
      // is still returned.
      continue;
    }
    // Quartz counts y upwards, so the first row needs the larger y. Integer division gives row 0
    // for k = 1 and 2, hence y = cell.height, and row 1 for k = 3 and 4, hence y = 0; the
    // remainder picks the column.
    const double x = ((k - 1) % 2) * cell.width, y = (1 - (k - 1) / 2) * cell.height;
    ODQDrawImageInBands(c.get(), frame.get(), CGRectMake(x, y, cell.width, cell.height));
  }
  return CGBitmapContextCreateImage(c.get());
}

}  // namespace od
