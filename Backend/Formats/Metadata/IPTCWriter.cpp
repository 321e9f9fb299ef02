#include "Backend/Formats/Metadata/IPTCWriter.h"

namespace od {

// Placeholder until the IIM writer lands: no block is built.
void* buildIPTCDataFromRecord(ODBContextManager*, const T_IPTCRecS*) { return nullptr; }

}  // namespace od
