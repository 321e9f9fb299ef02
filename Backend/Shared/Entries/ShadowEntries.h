// The two edge effects of the image commands: a drop shadow, which enlarges the canvas to
// the right and downwards and paints a soft black shadow of the picture there, and
// feathering, which lets the edge of the selection (or of the whole picture) fade out
// over a number of pixels into transparency or into a colour.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

inline constexpr SInt16 kUndoActionShadow = 61;
inline constexpr SInt16 kUndoActionFeathering = 75;
/// The fade width of feathering is kept within these pixels.
inline constexpr SInt32 kFeatheringPixelsMin = 5;
inline constexpr SInt32 kFeatheringPixelsMax = 300;

/// Grows a picture of 32 bits per pixel or more by the shadow width to the right and
/// downwards (its top-left corner stays) and paints the shadow, fading outwards, in the
/// new margins; the rest of the new canvas is transparent when the layer has an alpha
/// context, else the colour. Nothing, and no step, for a shallower picture, a width of 0
/// or less, or a canvas beyond the size limit or the memory.
void addDropShadow(ODBContextManager* context, ODDocumentData* document, bool recordUndo, const SInt32* shadowWidth,
                   const RGBColor* colour);
/// Stores kind and pixel count as the feathering settings (the count kept within 5 to
/// 300) and the colour as the background colour; then the selection's edge (or the
/// picture's) fades over that many pixels: into transparency with kind 0, else into the
/// colour. The selection is dropped. The step "Feathering" is recorded for undo modes 0
/// and 5; shallower pictures become 32 or 64 bits per pixel first.
void featherSelectionEdge(ODBContextManager* context, ODDocumentData* document, SInt32 undoMode, SInt32 kind,
                          SInt32 pixelCount, RGBColor colour);

}  // namespace od
