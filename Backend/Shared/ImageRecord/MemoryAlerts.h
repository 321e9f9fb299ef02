// Allocation that tells the user, or the running script, when memory runs out. The
// alert goes through the host (on the main thread); during a script none is shown,
// and the script gets error -108 with the result "out of memory" either way.
#pragma once

#include <cstdint>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Alert kinds: a batch conversion and a slide show ask whether to go on; any
/// other kind only tells.
enum : SInt32 { kAlertKindBatch = 1, kAlertKindSlideShow = 2 };

/// *block = null, then a zero-filled sized block of size + extra bytes; on failure
/// the out-of-memory alert for size bytes and the script error. Answers whether the
/// block exists. A null context only skips the script error.
bool allocateBlockWithAlert(ODBContextManager* context, void** block, std::uint64_t size, std::uint64_t extra,
                            SInt32 alertKind);
/// The same with a zero-filled Handle.
bool allocateHandleWithAlert(ODBContextManager* context, Handle* handle, std::uint64_t size, std::uint64_t extra,
                             SInt32 alertKind);
/// An uncleared Handle of size bytes; on failure no alert, only the script error.
bool allocateHandleOrScriptError(ODBContextManager* context, Handle* handle, std::uint64_t size);
/// The out-of-memory alert naming the size; nothing while a script runs. "Stop" in a
/// batch or slide show sets the context's abortValue.
void showOutOfMemoryAlert(ODBContextManager* context, std::uint64_t size, SInt32 alertKind);

/// Disposes the Handle when set and clears the reference.
void dropHandleRef(Handle* ref);
void zeroBytes(void* pointer, std::uint64_t length);
/// Sets count bytes to value when count is above 0.
void fillBytes(void* buffer, SInt64 count, UInt8 value);

}  // namespace od
