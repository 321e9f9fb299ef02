// Changing the pixel size of a whole document: a single-layer image, a layered image or
// a frame animation with its frames, to a size, by factors, to a pixel count or to the
// display zoom. Each bitmap is resized either by drawing (optionally in linear light)
// or by the separable filter resampler (Resampling.h), by the path rule below; the
// record, layers, alpha contexts, frames and display zoom follow the new size.
//
// Scaling algorithms (the preference scalingAlgorithm): 1 drawing without
// interpolation, 2 drawing with the default interpolation, 3 drawing with high
// interpolation, 4 to 11 the resampler with filter index algorithm - 2 (Hermite, box,
// triangle, bell, B-spline, sinc, Lanczos 3, Mitchell). Sizes computed from factors are
// rounded to the nearest integer, halves away from zero.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Undo action of every scaling step ("Scale").
inline constexpr SInt16 kUndoActionScale = 19;
/// The largest width or height a scaled or re-sized canvas may have: sides are kept in
/// 32-bit rectangles.
inline constexpr std::int64_t kMaxCanvasSide = INT32_MAX;

/// size x factor rounded, halves away from zero; a result that does not fit a side
/// (not finite, or beyond kMaxCanvasSide) answers kMaxCanvasSide + 1, which no context
/// can be made for.
std::int64_t scaledSide(double size, double factor);

/// Whether a bitmap of that depth, scaled to width x height with the algorithm, goes
/// through the separable resampler (algorithm 4 or more, 32 bits per pixel or more,
/// both sides at least 16) rather than through drawing.
bool usesResamplerPath(SInt32 algorithm, std::int64_t bitsPerPixel, std::int64_t width, std::int64_t height);
/// The bitmap scaled by that rule: createResampledContext with filter index algorithm - 2
/// or createScaledContext with the algorithm. Null when none could be made.
CGContextRef createContextScaledByPathRule(ODBContextManager* context, CGContextRef source, std::int64_t width,
                                           std::int64_t height, std::int64_t bitsPerPixel, SInt32 algorithm,
                                           bool gammaAware, SInt32 reportMode);

/// A new context of width x height like the source (bits per component, colour space,
/// bitmap info; rows of the source's bytes per pixel x width) with the source drawn
/// into it: copied plainly when bitsPerPixel is below 32, else with the algorithm's
/// interpolation (1 none, 2 default, others high), antialiasing by scaleWithDither, in
/// linear light with gammaAware. Null when it cannot be made.
CGContextRef createScaledContext(ODBContextManager* context, CGContextRef source, std::int64_t width,
                                 std::int64_t height, std::int64_t bitsPerPixel, SInt32 algorithm, bool gammaAware);
/// A new 8-bit xRGB context of the source's size holding the source drawn at full size;
/// null when it cannot be made.
CGContextRef createXRGBCopyOfContext(CGContextRef source);

/// The general entry: a frame animation through scaleFilmDocument, otherwise the
/// single-layer or layered scaler with the application-wide algorithm and gamma flag;
/// undo is recorded. With useSize the target is width x height, else the factors apply.
/// Marks the document changed. False when a bitmap could not be scaled (no memory, a
/// size no context can have, a resampler failure already reported) or the document is
/// a multi-image one that is not scaled.
bool scaleDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width, std::int64_t height,
                   bool useSize, SInt32 reportMode, double xFactor, double yFactor);
/// scaleDocument to width x height for a document that the caller alone holds and whose
/// picture before the scaling it no longer needs (the command line's run): the same
/// pixels, but a plain single-layer picture that is drawn to its new size gives the
/// memory of its old rows back as the new rows pass them, so that the two are never
/// held whole at once.
bool scaleOwnDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width, std::int64_t height,
                      SInt32 reportMode);
/// The rows such a scaling draws at a time: 0 (the default) for strips of about 8 MiB,
/// tall enough to give every core a band of 64 rows. Tests set a few rows to cut small
/// pictures into several strips.
inline std::atomic<std::size_t> givingBackStripRows{0};
/// Scales the current image and its alpha of a plain single-layer document; the
/// display factors become 1. Always 0; a bitmap that cannot be scaled leaves the
/// document as it was.
SInt16 scaleDocumentImage(ODBContextManager* context, ODDocumentData* document, std::int64_t width,
                          std::int64_t height, bool useSize, bool recordUndo, double xFactor, double yFactor,
                          SInt32 reportMode, SInt32 algorithm, bool gammaAware);
/// Scales every layer's image and alpha and moves the layers; always 0.
SInt16 scaleLayeredDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width,
                            std::int64_t height, bool useSize, bool recordUndo, double xFactor, double yFactor,
                            SInt32 reportMode, SInt32 algorithm, bool gammaAware);
/// A frame animation: the image with the job's algorithm, and every frame's bitmap and
/// rectangle by the picture's factors (also when a size is given); without allFrames
/// the frames are then composed again into full-canvas frames. The current frame stays
/// current. 0 for any other document.
SInt16 scaleFilmDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width,
                         std::int64_t height, bool useSize, bool recordUndo, double xFactor, double yFactor,
                         bool allFrames, SInt32 reportMode, bool layered);
/// Every frame's bitmap (drawn with algorithm 2) and rectangle.
void scaleFilmFrames(ODBContextManager* context, ODDocumentData* document, std::int64_t width, std::int64_t height,
                     bool useSize, double xFactor, double yFactor);
/// The factor that scales both sides of a width x height picture so that it holds about
/// pixelCount pixels; 0 when a count or a side is not positive.
double pixelCountScaleFactor(double width, double height, double pixelCount);
/// Both sides by the same factor so that the image holds about pixelCount pixels.
void scaleDocumentToPixelCount(ODBContextManager* context, ODDocumentData* document, double pixelCount,
                               bool recordUndo, SInt32 algorithm);
void scaleLayeredDocumentToPixelCount(ODBContextManager* context, ODDocumentData* document, double pixelCount,
                                      bool recordUndo, SInt32 algorithm);
/// Makes the display zoom the image's real size: every layer scaled by the display
/// factors (algorithm 3), which become 1.
void applyDisplayScaleToLayers(ODBContextManager* context, ODDocumentData* document, bool recordUndo);

}  // namespace od
