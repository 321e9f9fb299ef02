// Sized blocks: the core's variable-sized memory. A block is one allocation with an
// 8-byte size header in front of zero-filled data; holders keep the data address.
// A null pointer is the absent block (size 0, frees to nothing, duplicates to null).
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// New zero-filled block of size bytes (0 gives a valid empty block); null when the
/// memory cannot be had.
void* allocateSizedBlock(std::uint64_t size);
inline void* newSizedBlock(std::uint64_t size) { return allocateSizedBlock(size); }

/// The data size stored in the block's header; 0 for null.
std::uint64_t getSizedBlockSize(const void* block);

/// Frees *holder (when not null) and sets it to null.
void freeSizedBlockRaw(void** holder);
template <class T>
void freeSizedBlock(T** holder) {
  void* p = *holder;
  freeSizedBlockRaw(&p);
  *holder = nullptr;
}
template <class T>
void disposeSizedBlock(T** holder) {
  freeSizedBlock(holder);
}

/// New block with a copy of the contents; null for null or when memory is short.
void* duplicateSizedBlock(const void* block);

/// Replaces *holder by a new zero-filled block of newSize holding the first
/// min(old, new) bytes; a null holder counts as empty. When the new block cannot
/// be had the old block is freed and the holder left null.
void resizeSizedBlockRaw(void** holder, std::uint64_t newSize);
template <class T>
void resizeSizedBlock(T** holder, std::uint64_t newSize) {
  void* p = *holder;
  resizeSizedBlockRaw(&p, newSize);
  *holder = static_cast<T*>(p);
}

/// New handle holding a copy of the block's data; an empty handle (size 0) for null.
Handle newHandleFromSizedBlock(const void* block);

/// Copies count bytes from source to destination (source first, no overlap).
void moveBlockBytes(const void* source, void* destination, std::int64_t count);

/// Disposes of the handle when not null and clears the reference.
void freeHandleAndClearRef(Handle* ref);

/// TempNewHandle first, NewHandle when that fails; 0 with *ref set, or the Memory
/// Manager's error with *ref null.
OSErr newHandlePreferringTemporary(Handle* ref, Size size);

}  // namespace od
