// The raw camera developer the raw preview calls, which has not joined yet: it declines,
// so the raw preview answers none.
#pragma once

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Develops raw camera data into the document with the two options of the raw import:
/// no developer here, so nothing is developed and the answer is unimpErr.
OSErr developRAWImage(ODBContextManager* backend, ODDocumentData* document, const void* rawData, SInt32 firstOption,
                      SInt32 secondOption, void* reserved);

}  // namespace od
