#include "Effects/Entries/EffectStandIns.h"

#include "Platform/CarbonCore/MacErrors.h"

namespace od {

bool writeWebPImageStandIn(ODBContextManager*, ODDocumentData*, CGContextRef, const std::string&, const FSRef&,
                           FSRef*) {
  return false;
}
bool writeJPEG2000ImageStandIn(ODBContextManager*, ODDocumentData*, CGContextRef, const std::string&, const FSRef&,
                               FSRef*) {
  return false;
}
OSErr developRAWImage(ODBContextManager*, ODDocumentData*, const void*, SInt32, SInt32, void*) { return unimpErr; }

}  // namespace od
