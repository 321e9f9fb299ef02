// Perspective unskew: the four special points P0..P3 of the document mark a skewed
// quadrilateral (P0-P1 becomes the bottom edge, P2 lies opposite P0, P3 opposite P1),
// and the current layer is resampled so that it becomes an upright W x H rectangle,
// optionally with the image parts around it kept as margins. Each result pixel's centre
// is mapped back through the fitted projective transform and the source is read there
// through an elliptical weighted average: a radial cubic filter (B 0.3782, C 0.3109,
// support 2) over the ellipse the map's local derivatives draw, never narrower than one
// pixel, so that magnified parts interpolate and compressed parts average without
// aliasing. A map that is a whole-pixel translation (an upright rectangle) copies the
// pixels unchanged. Runs with a progress reporter that may cancel.
#pragma once

#include <cstdint>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionUnskew = 49;
/// Results of more pixels than this are refused.
inline constexpr std::uint64_t kMaxUnskewResultPixels = std::uint64_t(1) << 28;

/// kind 0 measures the target size from the points, any other kind takes width and
/// height. True when the document was changed; false (the document unchanged, no undo
/// step) when cancelled, when fewer than four points are set, or when the result
/// cannot be made.
bool unskewDocumentWithSettings(ODBContextManager* context, ODDocumentData* document, bool withUndo,
                                ProgressReporter* progress, SInt32 kind, SInt64 width, SInt64 height,
                                bool completeImage);
/// With the settings of the context's preferences.
bool unskewDocument(ODBContextManager* context, ODDocumentData* document, bool withUndo, ProgressReporter* progress);
bool unskewDocumentWithoutUndo(ODBContextManager* context, ODDocumentData* document);

}  // namespace od
