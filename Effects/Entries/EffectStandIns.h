// Kernels the effect entry points call that other parts of the core provide and that
// have not joined yet: the white-point correction of the editing engine, and the WebP
// and JPEG 2000 writers. Until they join, the white point leaves its context unchanged
// and the writers decline, so the entries run end to end and their conversions can be
// tested.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

void applyWhitePointToContextStandIn(CGContextRef context, bool pick, int red, int green, int blue, CGPoint point,
                                     int kind);

/// The WebP and JPEG 2000 writers: they decline (false) and write nothing.
bool writeWebPImageStandIn(ODBContextManager* backend, ODDocumentData* document, CGContextRef context,
                           const std::string& name, const FSRef& folder, FSRef* written);
bool writeJPEG2000ImageStandIn(ODBContextManager* backend, ODDocumentData* document, CGContextRef context,
                               const std::string& name, const FSRef& folder, FSRef* written);

}  // namespace od
