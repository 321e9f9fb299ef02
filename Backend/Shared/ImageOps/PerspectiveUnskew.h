// Perspective unskew: the four special points P0..P3 of the document mark a skewed
// quadrilateral (P0-P1 becomes the bottom edge, P2 lies opposite P0, P3 opposite P1),
// and the current layer is resampled so that it becomes an upright W x H rectangle,
// optionally with the image parts around it kept as margins. Each result pixel is
// mapped back through the fitted projective transform and read, nearest pixel, from a
// source supersampled up to 4 x 4. Runs with a progress reporter that may cancel.
#pragma once

#include <cstdint>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionUnskew = 49;
/// The supersampled source (image and alpha) may take at most this many bytes by
/// default; a factor that would need more is skipped.
inline constexpr std::uint64_t kMaxUnskewSupersampleBytes = std::uint64_t(1) << 30;
/// Sets that budget for the process (0 restores the default).
void setUnskewSupersampleByteLimit(std::uint64_t bytes);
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

/// Fills destination (k times the source's size, same layout: grey 8 or 16, or four
/// components of 8 or 16 bits) with the source interpolated bilinearly at the
/// positions (i / k, j / k), so that pixel (k x, k y) is exactly source pixel (x, y).
/// False for other layouts or sizes.
bool upsampleContextByFactor(CGContextRef source, CGContextRef destination, std::size_t factor);

}  // namespace od
