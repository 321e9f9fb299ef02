// Images saved as HP-GL/2 plots: each row painted by filled rectangles, one per run of
// equal pixels, in plotter units of 0.025 mm at the image's resolution.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct FSRef;
struct ProgressReporter;

/// The plot text of the bitmap (its bits per pixel: 1, 2, 4, 8, 16 or 32), "PG" last.
/// A resolution of 0 counts as 72 pixels per inch. Cancelling ends the rows early.
std::string formatHPGLPlot(ODDocumentData* document, CGContextRef bitmap, SInt64 width, SInt64 height,
                           ProgressReporter* progress = nullptr, bool* cancelled = nullptr);

/// Writes the plot as name in folder (type 'HPGL') through a temporary file that replaces
/// the target only when whole; true when the whole file was written.
bool writeHPGLImage(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmap, SInt64 width,
                    SInt64 height, const std::string& name, const FSRef* folder, int reportMode,
                    ProgressReporter* progress, FSRef* written);

}  // namespace od
