/*
 * Answers each raw development request with unimpErr, ignoring its arguments.
 */
#include "Effects/Entries/EffectStandIns.h"

#include "Platform/CarbonCore/MacErrors.h"

namespace od {

OSErr developRAWImage(ODBContextManager*, ODDocumentData*, const void*, SInt32, SInt32, void*) { return unimpErr; }

}  // namespace od
