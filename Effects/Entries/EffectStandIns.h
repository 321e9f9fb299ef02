// The WebP and JPEG 2000 writers the encoding previews call and the raw camera developer
// the raw preview calls, which have not joined yet: they decline, so the encoding
// previews answer their undecoded copy and the raw preview none.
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
/// Develops raw camera data into the document with the two options of the raw import:
/// no developer here, so nothing is developed and the answer is unimpErr.
OSErr developRAWImage(ODBContextManager* backend, ODDocumentData* document, const void* rawData, SInt32 firstOption,
                      SInt32 secondOption, void* reserved);

}  // namespace od
