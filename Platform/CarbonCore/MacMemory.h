// Memory Manager handles: a handle is the address of a master pointer that holds
// the address of the data. The data may move when the handle is resized; a holder
// locks the handle (HLock) around direct access and unlocks it afterwards.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// New handle of byteCount bytes (zero-filled); null when the memory cannot be had.
Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
/// The temporary-memory variant; here the same heap. resultCode receives 0 or -108.
Handle TempNewHandle(Size byteCount, OSErr* resultCode);
void DisposeHandle(Handle h);
/// Size of the handle's data; 0 for null (and MemError() -109).
Size GetHandleSize(Handle h);
/// Resizes the data, keeping min(old, new) bytes; new bytes are zero.
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);
bool HIsLocked(Handle h);
/// Copies the handle and its data into a new handle stored in *h.
OSErr HandToHand(Handle* h);
/// Appends bytes to a handle.
OSErr PtrAndHand(const void* ptr, Handle h, Size size);
/// Result of the calling thread's last Memory Manager call.
OSErr MemError();

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);

/// Classic block move: source first; overlapping regions are allowed.
void BlockMove(const void* src, void* dst, Size byteCount);
void BlockMoveData(const void* src, void* dst, Size byteCount);

}  // namespace od
