// Whole-image pixel operations shared by the load pipeline and the image commands:
// quarter turns, depth and profile conversions, histograms and document scaling.
//
// The context operations work on any of the core's bitmap kinds (ODQContexts.h) by
// their bytes per pixel; a null context does nothing or yields null.
#pragma once

#include <cstdint>
#include <string>

#include "Backend/Utils/LongRectangleS.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

// ---- Kernels over one context -------------------------------------------------------

/// A new context of the same kind, turned a quarter (height x width); null when it
/// cannot be made.
CGContextRef createQuarterTurnedContext(CGContextRef context, bool clockwise);
/// A 16-bit (5-5-5) RGB context as a new xRGB context with the same picture.
CGContextRef convert16BitContextTo32Bit(CGContextRef context);
/// The ColorSync intent of a Quartz rendering intent (the default is perceptual).
ColorSyncRenderingIntent colorSyncIntentForRenderingIntent(SInt32 quartzIntent);
/// Colour-matches the pixels in place from the profile file's colour space into the
/// context's own; false when the profile cannot be used for the context (grey contexts
/// are left alone and answer false).
/// renderingIntent is a Quartz rendering intent.
bool convertContextFromProfile(CGContextRef context, const std::string& profileURL, SInt32 renderingIntent);

/// 256-bin counts of the context's pixels inside rect (left, top, right, bottom from the
/// top left; all zero for the whole image), each array optional: luminance (grey
/// contexts: the grey value; colour (30 R + 59 G + 11 B) / 100), red, green, blue.
/// 16-bit samples count by their high byte. Arrays are cleared first.
void computeHistogramsOfContext(std::int32_t* luminance, std::int32_t* red, std::int32_t* green,
                                std::int32_t* blue, CGContextRef context, LongRectangleS rect);

// ---- Document operations ---------------------------------------------------------------

/// Turns every layer's image and alpha a quarter turn counter-clockwise, moves the
/// layers with the picture and exchanges the document's width and height. Without undo.
/// False (nothing changed) when a context cannot be made.
bool rotateImage90Counterclockwise(ODBContextManager* context, ODDocumentData* document, SInt32 flags);

}  // namespace od
