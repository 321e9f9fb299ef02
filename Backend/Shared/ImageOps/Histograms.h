// Measuring kernels: the 256-bin histograms of a bitmap context and the distinct colours
// it uses. Neither changes pixels or records undo.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Adds the pixels of the rectangle (left, top, right, bottom in pixels from the first row
/// in memory, right and bottom exclusive; all four 0 for the whole context; cut to the
/// context) to the 256-bin counters; the caller clears them. Each histogram may be null.
/// By bits per pixel: 8 counts each byte into luminance and then, when all three colour
/// histograms are given, copies luminance into each; 16 (grey) counts the high
/// byte into every histogram given; 32 (A, R, G, B) and 64 (16-bit R, G, B, A) count the
/// luminance (30 R + 59 G + 11 B) / 100, rounded half up, and each component. Other
/// depths count nothing.
void computeHistogramsOfContext(std::int32_t* luminance, std::int32_t* red, std::int32_t* green,
                                std::int32_t* blue, CGContextRef context, std::int32_t left, std::int32_t top,
                                std::int32_t right, std::int32_t bottom);

/// The distinct colours of the whole context in ascending order of value: at most 256 of
/// them into colours (from index *count when accumulating, else from 0), *count grows by
/// every colour found, stored or not. Indexed depths (8 bits and less) list the document's
/// palette entries, 16 bits its 15-bit colours, deeper contexts their 24-bit colours
/// widened to 16 bits per component. 0, or -108 when the 2 MiB colour set cannot be
/// allocated (after the memory alert of alertKind); showProgress has no visible effect.
SInt16 collectUsedColors(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmapContext,
                         RGBColor* colours, SInt32* count, bool showProgress, bool accumulate, SInt32 alertKind);
/// The colours of a whole context, counted anew (collectUsedColors without accumulating
/// or an alert kind), as the image information asks for them.
inline SInt16 countUsedColors(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmapContext,
                              RGBColor* colours, SInt32* count, bool showProgress) {
  return collectUsedColors(context, document, bitmapContext, colours, count, showProgress, false, 0);
}

}  // namespace od
