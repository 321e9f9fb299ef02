// Reading colours from the image: the colour under the pointer, the eyedropper, the
// two-slot colour measurement and its differences, pixel counts of a colour, the
// palette entries in use, and the transparent-colour tool (which toggles the
// document's transparent colour, or that of GIF animation frames, to the colour
// clicked). Colours are read from the ready-to-draw image, so they are what the user
// sees; only the transparent-colour tool reads the document's own pixels. Points are
// image points, y from the bottom row, truncated to whole pixels and clamped to the
// image.
#pragma once

#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

/// The question the transparent-colour tool asks about a GIF animation.
inline constexpr const char* kTransparentFramesQuestion =
    "Should the transparent color be changed for all frames of the gif animation?";

/// One pixel of the ready-to-draw image: bits per component, the components (16-bit
/// values at 16 bits per component, else 0 to 255) and, for 8-bit pixels, the pixel
/// value. With useCached and a ready context that context is read as it is. Without a
/// ready context the outputs stay untouched.
void getColorAtImagePoint(ODBContextManager* context, ODDocumentData* document, SInt32* bitsPerComponent,
                          SInt32* red, SInt32* green, SInt32* blue, double x, double y, SInt32* paletteIndex,
                          bool useCached);
/// One pixel of the current layer's alpha context (inverted alpha: 0 opaque); the high
/// byte below 16 bits. Untouched without an alpha context.
void getAlphaAtPoint(ODDocumentData* document, SInt32* bitsPerComponent, SInt32* value, double x, double y);
/// The eyedropper: the averaged colour becomes the foreground colour, or the background
/// colour while the Command key is held.
void pickToolColor(ODBContextManager* context, ODDocumentData* document, double x, double y);
/// Fills measurement slot 0, then 1, then 0 again; *slot tells which.
void pickMeasurementColor(ODBContextManager* context, ODDocumentData* document, SInt64* slot, RGBColor* color,
                          double x, double y);
/// |luma(1) - luma(0)| with luma = (299 R + 587 G + 114 B) / 1000 of the high bytes, and
/// the sum of the component differences.
void measureColorDifference(ODDocumentData* document, double* luminanceDifference, double* componentDifference);
SInt64 countColorUsageAtPoint(ODDocumentData* document, SInt32 red, SInt32 green, SInt32 blue);
void getUsedColors(ODDocumentData* document, UInt8 table[256]);
/// Whether the colour picked at (x, y) comes from the floating selection rather than
/// the layer.
bool clickReadsFloatingSelection(ODDocumentData* document, double x, double y);
/// Whether the transparent-colour tool at (x, y) would make the pixels of a colour
/// transparent (the colour made alpha), and which; nothing is changed.
bool colorAClickMakesTransparent(ODBContextManager* context, ODDocumentData* document, double x, double y,
                                 RGBColor* color);
/// The transparent-colour tool at (x, y) (undo step 73).
void setTransparentColorAtPoint(ODBContextManager* context, ODDocumentData* document, double x, double y);

}  // namespace od
