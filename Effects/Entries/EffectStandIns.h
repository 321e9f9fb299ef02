// The WebP and JPEG 2000 writers the encoding previews call, which have not joined yet:
// they decline, so the previews answer their undecoded copy.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The WebP and JPEG 2000 writers: they decline (false) and write nothing.
bool writeWebPImageStandIn(ODBContextManager* backend, ODDocumentData* document, CGContextRef context,
                           const std::string& name, const FSRef& folder, FSRef* written);
bool writeJPEG2000ImageStandIn(ODBContextManager* backend, ODDocumentData* document, CGContextRef context,
                               const std::string& name, const FSRef& folder, FSRef* written);

}  // namespace od
