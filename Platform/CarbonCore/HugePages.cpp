#include "Platform/CarbonCore/HugePages.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <unistd.h>

#include <cstdint>

namespace od {

namespace {

/// Whether the system's free memory gives huge pages without compacting for them: with the
/// kernel's defrag on advice, a huge-page fault waits for compaction once the page cache
/// has filled memory, which costs a fresh picture's first writes more than the small
/// pages' faults do. Free memory of four times the buffer (and 512 MiB) is taken as room.
bool freeMemoryHolds(std::size_t length) {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return false;
  const std::uint64_t free = std::uint64_t(info.freeram) * std::uint64_t(info.mem_unit ? info.mem_unit : 1);
  constexpr std::uint64_t kFloor = std::uint64_t(512) << 20;
  return free >= kFloor && free / 4 >= length;
}

}  // namespace

void adviseHugePages(void* data, std::size_t length) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
  if (length < 2 * kHugePage || !freeMemoryHolds(length)) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + length) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)length;
#endif
}

void releaseBufferPages(void* data, std::size_t length) {
  if (!data || length == 0) return;
  static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + length) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace od
