#include "Backend/Utils/SizedBlock.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "Backend/Utils/MappedFileGuard.h"
#include "Backend/Utils/MappedSizedBlock.h"

#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr std::uint64_t kHeader = 8;
// A request above this cannot be met and must not wrap the header arithmetic.
constexpr std::uint64_t kMaxBlockSize = std::uint64_t(1) << 46;

// The header's top bit marks a block over a mapped file (sizes stay far below it).
constexpr std::uint64_t kMappedFlag = std::uint64_t(1) << 63;

std::uint64_t* headerOf(const void* block) {
  return reinterpret_cast<std::uint64_t*>(const_cast<char*>(static_cast<const char*>(block)) - kHeader);
}

std::uint64_t pageSize() {
  static const std::uint64_t size = std::uint64_t(std::max(sysconf(_SC_PAGESIZE), 4096L));
  return size;
}

std::uint64_t roundUpToPage(std::uint64_t n) { return (n + pageSize() - 1) / pageSize() * pageSize(); }

// A mapped block: one page whose last 8 bytes hold the header, then the file's pages
// and zero pages up to the size.
std::uint64_t mappedSpan(std::uint64_t size) { return pageSize() + roundUpToPage(size); }

// The file bytes [start, end) of the live mapped blocks, by start (the zero padding after
// them is never handed back): a release finds its block here, never by reading memory
// in front of a pointer it was handed.
std::mutex& mappedBlocksLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::uintptr_t, std::uintptr_t>& mappedBlocks() {
  static std::map<std::uintptr_t, std::uintptr_t> blocks;
  return blocks;
}

}  // namespace

void* allocateSizedBlock(std::uint64_t size) {
  if (size > kMaxBlockSize) return nullptr;
  auto* base = static_cast<std::uint64_t*>(std::calloc(1, size + kHeader));
  if (!base) return nullptr;
  *base = size;
  return base + 1;
}

std::uint64_t getSizedBlockSize(const void* block) { return block ? *headerOf(block) & ~kMappedFlag : 0; }

void freeSizedBlockRaw(void** holder) {
  if (!holder || !*holder) return;
  const std::uint64_t header = *headerOf(*holder);
  if (header & kMappedFlag) {
    {
      std::lock_guard<std::mutex> guard(mappedBlocksLock());
      mappedBlocks().erase(reinterpret_cast<std::uintptr_t>(*holder));
    }
    unguardMappedFile(*holder);
    ::munmap(static_cast<char*>(*holder) - pageSize(), std::size_t(mappedSpan(header & ~kMappedFlag)));
  } else
    std::free(headerOf(*holder));
  *holder = nullptr;
}

void* mapFileIntoSizedBlock(int fd, std::uint64_t length, std::uint64_t padding) {
  struct stat info {};
  if (fd < 0 || length == 0 || length > kMaxBlockSize || padding > kMaxBlockSize || ::fstat(fd, &info) != 0 ||
      !S_ISREG(info.st_mode) || info.st_size < 0 || std::uint64_t(info.st_size) < length)
    return nullptr;
  const std::uint64_t size = length + padding;
  auto* base = static_cast<char*>(
      ::mmap(nullptr, std::size_t(mappedSpan(size)), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (base == MAP_FAILED) return nullptr;
  char* data = base + pageSize();
  if (::mmap(data, std::size_t(length), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
    ::munmap(base, std::size_t(mappedSpan(size)));
    return nullptr;
  }
  // The rest of the file's last page is the first padding: zero in a private copy of
  // the page, whatever the file gains later.
  // Another program may shorten the file while its bytes are read.
  guardMappedFile(data, std::size_t(length), PROT_READ | PROT_WRITE);
  const std::uint64_t tail = std::min(roundUpToPage(length) - length, padding);
  if (tail) std::memset(data + length, 0, std::size_t(tail));
  *headerOf(data) = size | kMappedFlag;
  std::lock_guard<std::mutex> guard(mappedBlocksLock());
  mappedBlocks()[reinterpret_cast<std::uintptr_t>(data)] = reinterpret_cast<std::uintptr_t>(data) + length;
  return data;
}

void releaseMappedFileBytes(const void* from, std::uint64_t bytes) {
  if (!from || bytes == 0) return;
  const auto start = reinterpret_cast<std::uintptr_t>(from);
  std::lock_guard<std::mutex> guard(mappedBlocksLock());
  auto at = mappedBlocks().upper_bound(start);
  if (at == mappedBlocks().begin()) return;
  --at;
  const std::uintptr_t end = at->second;
  if (start >= end) return;
  const std::uintptr_t stop = bytes > end - start ? end : start + std::uintptr_t(bytes);
  const std::uintptr_t first = (start + pageSize() - 1) / pageSize() * pageSize();
  const std::uintptr_t last = stop / pageSize() * pageSize();
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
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
