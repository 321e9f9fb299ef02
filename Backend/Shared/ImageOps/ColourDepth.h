// Gamma correction, the conversion of the current image or of all layers to another
// colour depth (32- or 64-bit colour, or grey of a given depth), and the row converters
// that turn a row of any supported depth into 8- or 16-bit grey.
//
// Depths are bits per pixel: 1, 8 (grey or palette index), 16 (16-bit grey), 32 (colour in
// bytes 1 to 3) and 64 (colour in 16-bit components 0 to 2). Grey rows weigh red, green
// and blue 30, 59 and 11 hundredths, never through colour management.
#pragma once

#include <cstddef>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

inline constexpr SInt16 kUndoDepthChange = 20;
inline constexpr SInt16 kUndoGamma = 21;

/// Maps every colour sample through (v / max)^(1 / gamma) in place (gamma 0 or below is
/// taken as 0.01); 1-bit and other depths stay unchanged. Always 1.
int applyGammaToContext(CGContextRef context, double gamma);
/// The undoable gamma command on one of the document's bitmaps (undo "Gamma").
void applyGammaToDocumentContext(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmap,
                                 double gamma);

/// Makes the context the current image and brings the record in line with it (depth,
/// colour mode; the source's format description and length are cleared).
void installImageContextWithDepth(ODDocumentData* document, CGContextRef context);
/// Foreground black, background white.
void resetDrawingColors(ODDocumentData* document);

/// The current image (and its alpha, when its component size changes) converted to a
/// colour depth; true when done or nothing to do, false when a context cannot be made.
bool convertCurrentImageDepth(ODBContextManager* context, ODDocumentData* document, SInt64 bitsPerPixel,
                              bool recordChange, bool recordUndo, SInt16 undoAction);
bool convertCurrentImageTo32Bit(ODBContextManager* context, ODDocumentData* document, bool recordChange,
                                bool recordUndo, SInt16 undoAction);
/// The current image converted to grey of the depth (palette a grey ramp). Always 1.
int convertCurrentImageToGray(ODBContextManager* context, ODDocumentData* document, SInt64 bitsPerPixel,
                              bool recordChange, bool recordUndo);
/// Every layer converted to the colour depth (a layer whose contexts cannot be made keeps
/// its own). Always 1.
int convertAllLayersDepth(ODBContextManager* context, ODDocumentData* document, SInt64 bitsPerPixel,
                          bool recordChange, bool recordUndo, SInt16 undoAction);
/// Every layer converted to grey of the depth. Always 1.
int convertAllLayersToGray(ODBContextManager* context, ODDocumentData* document, SInt64 bitsPerPixel,
                           bool recordChange, bool recordUndo);
/// The depth command: 32 or 64 converts the colour depth; any other depth converts to
/// grey when allowGray, else sets the script result "invalid bit depth" and gives false.
bool changeCurrentImageDepth(ODBContextManager* context, ODDocumentData* document, SInt64 depth, bool allowGray,
                             bool recordChange, bool recordUndo);
bool changeAllLayersDepth(ODBContextManager* context, ODDocumentData* document, SInt64 depth, bool allowGray,
                          bool recordChange, bool recordUndo);

/// A row of `count` pixels of the depth as 8-bit grey (16: value / 257; 32 and 64: the
/// weighted sum, truncated); other depths write nothing.
void convertRowToGray8(const void* source, std::size_t count, SInt64 bitsPerPixel, UInt8* destination);
/// The same as 16-bit grey (8: value x 256; 32: the 8-bit grey x 256).
void convertRowToGray16(const void* source, std::size_t count, SInt64 bitsPerPixel, UInt16* destination);

}  // namespace od
