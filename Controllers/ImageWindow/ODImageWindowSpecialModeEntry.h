// How the image window enters its special modes: starting and cancelling a mode, and
// what the unskew (kind 5), white point (kind 8) and layer transform (kind 11) commands
// prepare: the four corner points the unskew tracker drags, and the saved state that
// lets a layer transform be cancelled.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentWindowController;

/// Does nothing and answers NO while a mode runs; else sets the kind, stops the film
/// and shows the mode's title bar.
bool startSpecialModeWithKind(ODImageDocumentWindowController& window, std::int32_t kind);
/// Leaves the running mode without applying (a layer transform is put back).
void cancelSpecialMode(ODImageDocumentWindowController& window);

/// Point i (0 to 3) of the inner third of a w x h image: w / 3 and 2 x (w / 3) across,
/// h / 3 and 2 x (h / 3) down, in integer division.
CGPoint innerThirdUnskewPoint(std::int64_t w, std::int64_t h, int i);
/// The four starting points: a stored point strictly inside the image is kept unless
/// alwaysReset; any other becomes its inner-third default.
std::vector<CGPoint> unskewStartPoints(const std::vector<CGPoint>& stored, std::int64_t w, std::int64_t h,
                                       bool alwaysReset);

bool unskew(ODImageDocumentWindowController& window);
bool whiteCorrection(ODImageDocumentWindowController& window);
bool transformLayer(ODImageDocumentWindowController& window);
/// The image's corners (YES) or the inner-third defaults, handed to the image view.
void resetUnskewPoints(ODImageDocumentWindowController& window, bool corners);
/// A fresh undo manager for the mode, the layer's position saved and moved to its centre.
void transformLayerModePrepare(ODImageDocumentWindowController& window);

}  // namespace od
