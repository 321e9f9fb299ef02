// Whole-image pixel operations shared by the load pipeline and the image commands:
// the 16-bit to 32-bit conversion and profile matching; quarter turns, scaling and
// histograms live in QuarterTurns.h, DocumentScaling.h and Histograms.h.
//
// The context operations work on any of the core's bitmap kinds (ODQContexts.h) by
// their bytes per pixel; a null context does nothing or yields null.
#pragma once

#include <cstdint>
#include <string>

#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Utils/LongRectangleS.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

// ---- Kernels over one context -------------------------------------------------------

/// A 16-bit (5-5-5) RGB context as a new xRGB context with the same picture.
CGContextRef convert16BitContextTo32Bit(CGContextRef context);
/// The ColorSync intent of a Quartz rendering intent (the default is perceptual).
ColorSyncRenderingIntent colorSyncIntentForRenderingIntent(SInt32 quartzIntent);

}  // namespace od
