/*
 * Passes madvise hints to the kernel about large buffers: huge-page backing, mapping pages ahead
 * of a filling thread, and giving pages back. Addresses are rounded first, because madvise refuses
 * a start that is not page-aligned, and a refusal is not reported to the caller. One process-wide
 * flag decides whether advice for fresh pictures is passed on to the general huge-page call or
 * dropped.
 */
#include "Platform/CarbonCore/HugePages.h"

#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace od {

void adviseHugePages(void* data, std::size_t length) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
  // Rounds inward to 2 MiB blocks: a 5 MiB buffer at address 1 MiB is advised from 2 to 6 MiB.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + length) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)length;
#endif
}

namespace {
std::atomic<bool> freshPicturesUseHugePages{false};
}  // namespace

void setFreshPicturesUseHugePages(bool use) { freshPicturesUseHugePages.store(use, std::memory_order_relaxed); }

void adviseFreshPictureHugePages(void* data, std::size_t length) {
  if (freshPicturesUseHugePages.load(std::memory_order_relaxed)) adviseHugePages(data, length);
}

void mapBufferPagesAhead(void* data, std::size_t length, const std::atomic<bool>& stop) {
#ifdef MADV_POPULATE_WRITE
  if (!data || length == 0) return;
  static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  constexpr std::uintptr_t kStep = std::uintptr_t(4) << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = start + length;
  // Rounding down is harmless here because populating keeps a page's bytes. The flag is read
  // between steps, so one 4 MiB step may still finish after stop is set.
  for (std::uintptr_t at = start / page * page; at < end && !stop.load(std::memory_order_relaxed); at += kStep) {
    // A kernel without the advice answers EINVAL at once: no use asking again.
    if (madvise(reinterpret_cast<void*>(at), std::min(kStep, end - at), MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
      return;
  }
#else
  (void)data;
  (void)length;
  (void)stop;
#endif
}

void releaseBufferPages(void* data, std::size_t length) {
  if (!data || length == 0) return;
  static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // Rounds inward because the dropped pages lose their bytes: with 4096-byte pages, start 100 and
  // length 10000 release only 4096 to 8192.
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + length) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace od
