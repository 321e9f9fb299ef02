// Turned copies of bitmap contexts, straightening, and the quarter and half turns of
// documents.
//
// Angles are degrees; in Quartz space (y up) a positive angle turns the picture
// counter-clockwise on screen, so a quarter turn clockwise is -90. Turns by a multiple
// of 90 degrees move pixels exactly; other angles sample bilinearly, the uncovered
// corners taking the fill colour. Every context kind of the core (grey 8/16, xRGB,
// ARGB, RGB 16, RGB 555, CMYK 8/16) is handled by its own layout.
//
// The document turns are all or nothing: every turned context is made before the
// first is installed, so a failure leaves the document as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Undo action of the turns.
inline constexpr SInt16 kUndoActionRotate = 11;
/// The user default that lets a turn of a frame animation turn its frames too.
inline constexpr const char* kRotateAllFramesOfAnimationsKey = "ODRotateAllFramesOfAnimations";
inline constexpr const char* kSelectionExceedsPictureMessage =
    "The selection exceeds the picture size after rotation. Do you want to add some margins?";

// ---- Kernels -------------------------------------------------------------------------

/// x' = x cos - y sin, y' = y cos + x sin (the sine before the cosine).
void rotateVectorByCosSin(double* outX, double* outY, double x, double y, double sine, double cosine);

/// Copies a width x height picture of pixelBytes-byte pixels (1, 2, 4 or 8) turned a
/// quarter turn into destination (height x width): clockwise on screen, or
/// counter-clockwise. Rows from the top; large pictures are split over the cores.
void turnPixelsQuarter(const std::uint8_t* source, std::size_t sourceRowBytes, std::size_t width, std::size_t height,
                       std::uint8_t* destination, std::size_t destinationRowBytes, std::size_t pixelBytes,
                       bool clockwise);
/// The same for a half turn (width x height into width x height).
void turnPixelsHalf(const std::uint8_t* source, std::size_t sourceRowBytes, std::size_t width, std::size_t height,
                    std::uint8_t* destination, std::size_t destinationRowBytes, std::size_t pixelBytes);

/// Draws source into destination (a context of the same layout) through transform
/// (source Quartz space to destination Quartz space), sampling bilinearly: destination
/// pixels the picture does not reach keep their value, its edges blend into them.
/// False when the layouts differ, a context is not a bitmap or the transform is singular.
bool drawContextTransformed(CGContextRef source, CGContextRef destination, CGAffineTransform transform);
/// The same for a source of any layout (converted unscaled to the destination's first).
bool drawContextOfAnyLayoutTransformed(CGContextRef source, CGContextRef destination, CGAffineTransform transform);

/// The source turned by degrees, on a canvas the size of the turned rectangle (halves
/// rounded away from zero), the corners filled with fill; null when it cannot be made.
CGContextRef createRotatedContext(CGContextRef source, RGBColor fill, double degrees);
/// Turns the context's contents about its centre in place; false (untouched) when the
/// turned copy cannot be made.
bool rotateContextKeepingSize(CGContextRef context, RGBColor fill, double degrees);

// ---- Straightening ---------------------------------------------------------------------

/// Turns the current image in place with the background colour and, when asked and the
/// turn succeeded, cuts the blank corners.
void straightenContext(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                       bool cropCorners, bool keepProportions, double degrees);
/// Cuts the blank margins that straightening by degrees leaves (W |sin a| top and
/// bottom, H |sin a| left and right), then, when asked, back to the former proportions.
/// Display factors are kept.
void cropRotationCorners(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                         bool keepProportions, double degrees);

// ---- Document turns ------------------------------------------------------------------------

/// Turns the selection, or the current layer's image and alpha, a quarter turn
/// counter-clockwise; without a selection the slices turn and the size and resolutions
/// swap. With askAboutMargins the user may widen the canvas to a selection that sticks
/// out. False when a turned context cannot be made (nothing changed).
bool rotateImage90Counterclockwise(ODBContextManager* context, ODDocumentData* document, bool askAboutMargins,
                                   SInt32 alertMode = 0);
/// Turns the selection, or every layer, the slices and (with the user default) the
/// frames of a frame animation, a quarter turn clockwise or counter-clockwise.
bool rotateDocumentQuarterTurn(ODBContextManager* context, ODDocumentData* document, bool askAboutMargins,
                               SInt32 alertMode, bool clockwise);
/// Turns every frame of a frame animation upside down and left to right, when the user
/// default asks for it.
void turnAnimationFramesHalfTurn(ODBContextManager* context, ODDocumentData* document);

}  // namespace od
