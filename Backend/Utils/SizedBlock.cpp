#include "Backend/Utils/SizedBlock.h"

#include <cstdlib>
#include <cstring>

#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr std::uint64_t kHeader = 8;
// A request above this cannot be met and must not wrap the header arithmetic.
constexpr std::uint64_t kMaxBlockSize = std::uint64_t(1) << 46;

std::uint64_t* headerOf(const void* block) {
  return reinterpret_cast<std::uint64_t*>(const_cast<char*>(static_cast<const char*>(block)) - kHeader);
}

}  // namespace

void* allocateSizedBlock(std::uint64_t size) {
  if (size > kMaxBlockSize) return nullptr;
  auto* base = static_cast<std::uint64_t*>(std::calloc(1, size + kHeader));
  if (!base) return nullptr;
  *base = size;
  return base + 1;
}

std::uint64_t getSizedBlockSize(const void* block) { return block ? *headerOf(block) : 0; }

void freeSizedBlockRaw(void** holder) {
  if (!holder || !*holder) return;
  std::free(headerOf(*holder));
  *holder = nullptr;
}

void* duplicateSizedBlock(const void* block) {
  if (!block) return nullptr;
  std::uint64_t size = getSizedBlockSize(block);
  void* copy = allocateSizedBlock(size);
  if (copy && size) std::memcpy(copy, block, size);
  return copy;
}

void resizeSizedBlockRaw(void** holder, std::uint64_t newSize) {
  void* old = *holder;
  void* fresh = allocateSizedBlock(newSize);
  if (fresh && old) {
    std::uint64_t keep = getSizedBlockSize(old);
    if (keep > newSize) keep = newSize;
    if (keep) std::memcpy(fresh, old, keep);
  }
  freeSizedBlockRaw(&old);
  *holder = fresh;
}

Handle newHandleFromSizedBlock(const void* block) {
  std::uint64_t size = getSizedBlockSize(block);
  Handle h = NewHandle(Size(size));
  if (h && size) {
    HLock(h);
    std::memcpy(*h, block, size);
    HUnlock(h);
  }
  return h;
}

void moveBlockBytes(const void* source, void* destination, std::int64_t count) {
  if (count > 0) std::memcpy(destination, source, size_t(count));
}

void freeHandleAndClearRef(Handle* ref) {
  if (!ref || !*ref) return;
  DisposeHandle(*ref);
  *ref = nullptr;
}

OSErr newHandlePreferringTemporary(Handle* ref, Size size) {
  OSErr err = noErr;
  *ref = TempNewHandle(size, &err);
  if (!*ref) *ref = NewHandle(size);
  return *ref ? OSErr(noErr) : MemError();
}

}  // namespace od
