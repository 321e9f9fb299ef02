// Calamus vector graphics: a big-endian stream of tagged records whose path objects are
// drawn in 16384-unit boxes. A first pass gathers the colours and the extent, a second
// draws every object into a white bitmap of the picture's size (held to the metafile size
// limit); fills and strokes take the built-in pattern lists of the GEM reader.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

/// Reads the drawing into the document; only data that starts with "CALAMUSCVG".
bool readCalamusVectorGraphic(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                              int reportMode, ProgressReporter* progress);

/// The context's fill (stroke) colour for the colour value under the header's colour
/// model (1000: grey and pattern values).
void setCVGFillColor(CGContextRef context, UInt32 value, SInt16 colourModel);
void setCVGStrokeColor(CGContextRef context, UInt32 value, SInt16 colourModel);

bool readCalamusCVGRequest(DetectionRequest& request);

}  // namespace od
