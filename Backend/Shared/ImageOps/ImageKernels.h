// Whole-image pixel operations shared by the load pipeline and the image commands:
// quarter turns, depth and profile conversions and document scaling.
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

// ---- Document operations ---------------------------------------------------------------

/// Turns every layer's image and alpha a quarter turn counter-clockwise, moves the
/// layers with the picture and exchanges the document's width and height. Without undo.
/// False (nothing changed) when a context cannot be made.
bool rotateImage90Counterclockwise(ODBContextManager* context, ODDocumentData* document, SInt32 flags);
/// Scales every layer's image and alpha by the factors (or to width x height when
/// sizeFlag is set), positions scaled alike; false (nothing changed) on failure.
bool scaleDocument(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                   bool sizeFlag, SInt32 reportMode, double xFactor, double yFactor);

}  // namespace od
