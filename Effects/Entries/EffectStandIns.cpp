#include "Effects/Entries/EffectStandIns.h"

namespace od {

bool writeWebPImageStandIn(ODBContextManager*, ODDocumentData*, CGContextRef, const std::string&, const FSRef&,
                           FSRef*) {
  return false;
}
bool writeJPEG2000ImageStandIn(ODBContextManager*, ODDocumentData*, CGContextRef, const std::string&, const FSRef&,
                               FSRef*) {
  return false;
}

}  // namespace od
