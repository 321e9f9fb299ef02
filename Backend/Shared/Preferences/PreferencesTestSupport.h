// Test support: a current parameter record for tests that need one.
#pragma once

#include <cstring>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/SizedBlock.h"

namespace od::test {

/// The current parameter record, allocated with its defaults when there is none yet.
inline T_ParameterRec* ensureCurrentParameterRecord() {
  T_ParameterRec* p = currentParameterRecord();
  if (p) return p;
  p = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  assignParameterRecordDefaultValues(p);
  return setCurrentParameterRecord(p) ? p : nullptr;
}

/// The current record filled with its defaults again, at its address, with the shared
/// bridge over it: every test starts from the same preferences. The URLs an earlier test
/// of the same process set are released, not dropped.
inline T_ParameterRec* resetCurrentParameterRecord() {
  T_ParameterRec* p = ensureCurrentParameterRecord();
  if (!p) return nullptr;
  auto* defaults = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  if (!defaults) return nullptr;
  assignParameterRecordDefaultValues(defaults);
  restoreParameterRecord(defaults);
  ODUserDefaultsBridge::sharedUserDefaults()->setParamPtr(p);
  return p;
}

/// Disposes of the current record, with the shared bridge no longer over it. The record
/// is process-wide: a suite that installs one releases it when it ends, so that a later
/// suite of the same process starts without one, as the program does.
inline void releaseCurrentParameterRecord() {
  ODUserDefaultsBridge::sharedUserDefaults()->setParamPtr(nullptr);
  T_ParameterRec* p = currentParameterRecord();
  disposeParameterRecord(&p);
}

}  // namespace od::test
