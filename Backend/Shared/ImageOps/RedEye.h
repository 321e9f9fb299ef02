// Red-eye removal: the red pixels inside the selection of a colour document repainted
// with the eye colour, their brightness following each pixel's own luminance.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Undo action "Red Eye".
inline constexpr SInt16 kUndoRedEye = 35;

/// Repaints the red pixels of the selection (floated first when it does not float yet)
/// with the "redEyeColor" preference, darkened by "redEyeDarkenLeve" percent; a pixel is
/// red when R > (30 R + 59 G + 11 B) / (100 − "redEyeRedDetectionLevel"). The level is
/// first clamped to 1 … 90 and stored back. foundRect is united with every red pixel and
/// comes back in image coordinates. True when a pixel changed; a selection without red
/// pixels gives message 147 and drops the undo history. Documents below 32 bits per pixel
/// or without a selection give false and nothing else.
bool removeRedEyeInSelection(ODBContextManager* context, ODDocumentData* document, CGRect* foundRect);

}  // namespace od
