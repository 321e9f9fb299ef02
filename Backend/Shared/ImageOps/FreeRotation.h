// Turning documents by any angle, and lining one document up with another.
//
// Two ways of turning pixels: drawing (createRotatedContext, bilinear) and the inverse
// pixel mapping here, which handles every depth from 1 to 64 bits per pixel in 16.16
// fixed point and, at 32 and 64 bits per pixel of RGB, can sample bilinearly and give
// the uncovered corners an alpha of their own. The angle of createRotatedContextByMapping
// counts clockwise on screen; every other angle here counter-clockwise.
//
// Pixel layouts the mapping writes: 32 bits as alpha (or unused), red, green, blue
// bytes; 64 bits as red, green, blue, alpha (or unused) 16-bit little-endian components.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Backend/Shared/ImageOps/PixelComponents.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionAlign = 142;

/// Widens the box by the point, each coordinate rounded (halves away from zero).
void extendRoundedBounds(SInt32* minX, SInt32* maxX, SInt32* minY, SInt32* maxY, double x, double y);

/// The canvas of a width x height picture turned counter-clockwise on screen by degrees:
/// the box of its four turned corners, and where the turned origin lies in it.
struct TurnedCanvas {
  SInt64 width = 0, height = 0, offsetX = 0, offsetY = 0;
};
TurnedCanvas computeTurnedCanvas(SInt64 width, SInt64 height, double degrees);

/// One destination pixel (index dstIndex of dstRow) sampled bilinearly at the source
/// point (x, y); neighbours outside the source give the fill colour and alpha 0.
void sampleBilinearARGB8(const std::uint8_t* source, std::size_t width, std::size_t height, std::size_t rowBytes,
                         std::uint8_t* dstRow, std::size_t dstIndex, double x, double y, std::uint8_t fillRed,
                         std::uint8_t fillGreen, std::uint8_t fillBlue, bool sourceHasAlpha, bool addAlpha);
void sampleBilinearRGBA16(const std::uint8_t* source, std::size_t width, std::size_t height, std::size_t rowBytes,
                          std::uint8_t* dstRow, std::size_t dstIndex, double x, double y, std::uint16_t fillRed,
                          std::uint16_t fillGreen, std::uint16_t fillBlue, bool sourceHasAlpha, bool addAlpha);

/// The inverse mapping over rows: destination pixel (x, y) takes the source pixel at
/// the point turned back by degrees (clockwise on screen) from (x - offsetX,
/// y - offsetY); pixels with no source keep their value. Depths 1, 2, 4 (leftmost
/// pixel in the high bits), 8, 16, 32 and 64 bits; interpolation only at 32 and 64.
struct RotationMapping {
  int bitsPerPixel = 0;
  double degrees = 0;
  SInt64 offsetX = 0, offsetY = 0;
  bool interpolate = false, sourceHasAlpha = false, addAlpha = false;
  RGBColor fill{};
};
void mapRotatedPixels(const std::uint8_t* source, std::size_t sourceRowBytes, std::size_t sourceWidth,
                      std::size_t sourceHeight, std::uint8_t* destination, std::size_t destinationRowBytes,
                      std::size_t destinationWidth, std::size_t destinationHeight, const RotationMapping& mapping);

/// The source turned through the pixel mapping onto its turned canvas filled with fill
/// (degrees clockwise on screen). With an alpha context (inverted alpha) its values go
/// into the source's alpha component first; *resultHasAlpha tells whether the result's
/// fourth component is alpha for the caller to split off. Null when it cannot be made.
CGContextRef createRotatedContextByMapping(CGContextRef source, CGContextRef alpha, SInt32 algorithm, RGBColor fill,
                                           bool interpolate, bool addAlpha, double degrees, bool* resultHasAlpha);

/// Draws the image into rect of the context turned by degrees, moved so that the
/// turned rectangle starts at the origin.
void drawRotatedImage(CGImageRef image, CGContextRef context, double degrees, CGRect rect);

/// The interactive free rotation of every layer (undo step "Rotate" unless noUndo),
/// with the rotate settings' algorithm, corner cut and proportions. False, with the
/// document unchanged, when a turned context cannot be made.
bool rotateLayersByAngle(ODBContextManager* context, ODDocumentData* document, bool noUndo, Fixed degrees,
                         bool interpolate, bool addAlpha);
/// The free rotation of the current image (the batch's). False, with the document
/// unchanged, when the turned picture cannot be made.
bool rotateCurrentImageByAngle(ODBContextManager* context, ODDocumentData* document, bool noUndo, Fixed degrees,
                               bool interpolate, bool addAlpha);
/// Puts both pictures on one black canvas so that point 2 of the second (scaled by
/// scale and turned clockwise by degrees) lies on point 1 of the first; points in Quartz
/// space of each picture. Each document whose canvas can be made gets undo step
/// "Align", loses its alpha and takes the canvas as its picture; true when both did.
bool alignDocumentPair(ODBContextManager* context, ODDocumentData* first, ODDocumentData* second, double degrees,
                       double scale, double point1X, double point1Y, double point2X, double point2Y);
/// The same with the points as points (the image window's data bridge calls it so).
inline bool alignDocWithDegree(ODBContextManager* context, ODDocumentData* first, ODDocumentData* second,
                               double degrees, double scale, CGPoint point1, CGPoint point2) {
  return alignDocumentPair(context, first, second, degrees, scale, point1.x, point1.y, point2.x, point2.y);
}

}  // namespace od
