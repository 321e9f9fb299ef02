/*
 * Builds handles on the C heap from two allocations, a master record and a data block, so a resize
 * can move the data while the handle's own value stays the same. A per-thread error value carries
 * the outcome of the calls that set it; HIsLocked, DisposePtr and the block moves leave it alone.
 * Functions built on others, such as TempNewHandle and PtrAndHand, read that value straight after
 * the inner call, so no other Memory Manager call may come between.
 */
#include "Platform/CarbonCore/MacMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

// The handle is the address of `data`, the first member, so a Handle converts
// back to its master pointer record without a lookup.
struct MasterPointer {
  char* data;
  // The size asked for; it can be 0 although the data block then has one byte.
  Size size;
  // A plain flag, not a count: one HUnlock undoes any number of HLock calls.
  bool locked;
};
static_assert(offsetof(MasterPointer, data) == 0);

thread_local OSErr tMemError = noErr;

// Handles and pointers are capped well below what size arithmetic could overflow.
constexpr Size kMaxBlock = Size(1) << 46;

MasterPointer* masterOf(Handle h) { return reinterpret_cast<MasterPointer*>(h); }

}  // namespace

OSErr MemError() { return tMemError; }

Handle NewHandle(Size byteCount) {
  if (byteCount < 0 || byteCount > kMaxBlock) {
    tMemError = byteCount < 0 ? paramErr : memFullErr;
    return nullptr;
  }
  auto* mp = static_cast<MasterPointer*>(std::malloc(sizeof(MasterPointer)));
  // At least one byte is requested, since calloc(0) may answer null and would be taken for a lack
  // of memory below.
  char* data = static_cast<char*>(std::calloc(size_t(byteCount ? byteCount : 1), 1));
  if (!mp || !data) {
    // Either allocation may have succeeded alone; free ignores the null one.
    std::free(mp);
    std::free(data);
    tMemError = memFullErr;
    return nullptr;
  }
  mp->data = data;
  mp->size = byteCount;
  mp->locked = false;
  tMemError = noErr;
  return &mp->data;
}

Handle NewHandleClear(Size byteCount) { return NewHandle(byteCount); }

Handle TempNewHandle(Size byteCount, OSErr* resultCode) {
  Handle h = NewHandle(byteCount);
  if (resultCode) *resultCode = tMemError;
  return h;
}

void DisposeHandle(Handle h) {
  if (!h) {
    tMemError = nilHandleErr;
    return;
  }
  MasterPointer* mp = masterOf(h);
  std::free(mp->data);
  std::free(mp);
  tMemError = noErr;
}

Size GetHandleSize(Handle h) {
  if (!h) {
    tMemError = nilHandleErr;
    return 0;
  }
  tMemError = noErr;
  return masterOf(h)->size;
}

void SetHandleSize(Handle h, Size newSize) {
  if (!h) {
    tMemError = nilHandleErr;
    return;
  }
  if (newSize < 0 || newSize > kMaxBlock) {
    tMemError = newSize < 0 ? paramErr : memFullErr;
    return;
  }
  MasterPointer* mp = masterOf(h);
  // The result goes into a local first: when realloc fails, the old block and size remain valid. A
  // size of 0 becomes 1 because realloc to 0 may free the block and answer null.
  char* data = static_cast<char*>(std::realloc(mp->data, size_t(newSize ? newSize : 1)));
  if (!data) {
    tMemError = memFullErr;
    return;
  }
  // realloc leaves added bytes undefined, so growing from 4 to 8 clears bytes 4 to 7.
  if (newSize > mp->size) std::memset(data + mp->size, 0, size_t(newSize - mp->size));
  mp->data = data;
  mp->size = newSize;
  tMemError = noErr;
}

void HLock(Handle h) {
  if (h) masterOf(h)->locked = true;
  tMemError = h ? noErr : nilHandleErr;
}

void HUnlock(Handle h) {
  if (h) masterOf(h)->locked = false;
  tMemError = h ? noErr : nilHandleErr;
}

bool HIsLocked(Handle h) { return h && masterOf(h)->locked; }

// Replaces *h only once the copy exists. The original is not disposed, so the caller must keep its
// own copy of the old handle to free it later.
OSErr HandToHand(Handle* h) {
  if (!h || !*h) return tMemError = nilHandleErr;
  Size n = GetHandleSize(*h);
  Handle copy = NewHandle(n);
  if (!copy) return tMemError;
  std::memcpy(*copy, **h, size_t(n));
  *h = copy;
  return tMemError = noErr;
}

OSErr PtrAndHand(const void* ptr, Handle h, Size size) {
  if (!h) return tMemError = nilHandleErr;
  if (size < 0) return tMemError = paramErr;
  // The old size is the offset for the appended bytes and must be read before the resize. ptr must
  // not point into this handle's data, which the resize may move.
  Size old = GetHandleSize(h);
  SetHandleSize(h, old + size);
  if (tMemError != noErr) return tMemError;
  if (size) std::memcpy(*h + old, ptr, size_t(size));
  return noErr;
}

Ptr NewPtr(Size byteCount) { return NewPtrClear(byteCount); }

Ptr NewPtrClear(Size byteCount) {
  if (byteCount < 0 || byteCount > kMaxBlock) {
    tMemError = byteCount < 0 ? paramErr : memFullErr;
    return nullptr;
  }
  Ptr p = static_cast<Ptr>(std::calloc(size_t(byteCount ? byteCount : 1), 1));
  tMemError = p ? noErr : memFullErr;
  return p;
}

void DisposePtr(Ptr p) { std::free(p); }

void BlockMove(const void* src, void* dst, Size byteCount) {
  if (byteCount > 0) std::memmove(dst, src, size_t(byteCount));
}

void BlockMoveData(const void* src, void* dst, Size byteCount) { BlockMove(src, dst, byteCount); }

}  // namespace od
