// Edges and frames: a mask picture (white shows the image, black hides it) loaded for an
// image of a given size, and laid onto a document's alpha at a placed rectangle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionAddEdge = 74;

/// The mask file as an 8-bit grey context (the caller releases it); none when the file
/// does not open. With "ODAdjustEdgesAndFramesDependingAspectRatio" on, a mask whose name
/// (before the extension) ends in 'r' or 'r' and one more letter is turned by 90 degrees
/// when its orientation differs from the target's, and with an 's' among those two
/// letters it is stretched to the target's aspect ratio by repeating its middle column or
/// row. With invert the grey values are inverted (the form of an alpha context).
CGContextRef loadEdgeFrameMask(ODBContextManager* context, SInt64 width, SInt64 height, bool invert,
                               const FSRef& file);

/// A new context like the source, just large enough for the source turned by the angle
/// (degrees, counter-clockwise) about its centre, antialiased at low interpolation
/// quality; the caller releases it. None when it cannot be made.
CGContextRef rotateContextByAngle(CGContextRef source, double degrees);

/// The mask file as an 8-bit grey context (the caller releases it), scaled down into
/// maxWidth x maxHeight keeping its aspect ratio when it is larger in either direction;
/// inverted when asked. None when the file does not open.
CGContextRef loadMaskImageFitted(ODBContextManager* context, SInt64 maxWidth, SInt64 maxHeight, bool invert,
                                 const FSRef& file);

/// The turn and stretch rules on a grey mask (rows from the top, tight rows): answers the
/// new context, or the same one retained when nothing applies. name is the file's stem.
CGContextRef adjustEdgeFrameMaskToAspect(CGContextRef mask, const char* name, SInt64 width, SInt64 height);

/// One band of the edge kernel: for the alpha rows [row0, row1) (rows from the top of an
/// alpha context of width x height, inverted alpha, 8 or 16 bits), the inverted mask
/// sampled bilinearly into the placed rectangle (pixels, rows from the top); outside the
/// rectangle fully transparent. keepOwn keeps the more transparent of both inside.
void applyEdgeMaskRows(const std::uint8_t* mask, std::size_t maskWidth, std::size_t maskHeight,
                       std::size_t maskRowBytes, void* alpha, std::size_t width, std::size_t height,
                       std::size_t alphaRowBytes, std::size_t alphaBits, double placeX, double placeTop,
                       double placeWidth, double placeHeight, bool keepOwn, std::size_t row0, std::size_t row1);

/// Puts the edge on the document: the mask (inverted) at maskRect relative to imageRect
/// (both in one unflipped space, such as a preview's) on the current layer's alpha,
/// undo step "Add Edge"; the image comes to 32 or 64 bits first. With
/// fillInvisibleWithWhite on, every pixel not fully opaque is blended onto white and the
/// picture loses its alpha. False, with the document unchanged, when the mask does not
/// load or the rectangles are empty.
bool applyEdgeFromFile(ODBContextManager* context, ODDocumentData* document, const FSRef& file, CGRect imageRect,
                         CGRect maskRect);

}  // namespace od
