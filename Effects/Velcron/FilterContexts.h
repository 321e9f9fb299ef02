// The engines over bitmap contexts, for the callers that hold contexts: the automatic
// Velcron enhancement and the Mordane steps. Each checks the context's layout first and
// leaves a context it cannot read exactly as it was.
#pragma once

#include "Effects/Velcron/Mordane.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The automatic enhancement of a whole RGB context: preset 1, analysis, correction. Takes
/// 8-bit samples in 32 bits per pixel (alpha or padding first) and 16-bit samples in 64
/// bits per pixel (alpha or padding last); false, with nothing changed, for any other.
bool applyVelcronAutoEnhancement(CGContextRef context);

/// initMordaneFromImage over an 8-bit RGB context of 32 bits per pixel; false, with the
/// record untouched, for any other context.
bool initMordaneFromContext(MordaneRec* rec, CGContextRef context);
/// The tone curve, the tint tables and the conversion of the whole context; the same
/// contexts only, others are left unchanged (false).
bool applyMordaneToContext(MordaneRec* rec, CGContextRef context);

}  // namespace od
