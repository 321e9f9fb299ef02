#include "Backend/Utils/MappedFileGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace od {
namespace {

// The guarded ranges, read by the signal handler: no lock, no allocation there. They
// stand in blocks of slots, chained; a block is added (under a lock, outside the
// handler) when every slot is in use and never freed, so the handler may walk the chain
// at any time and a process holds as many guards as it has mappings. A slot is claimed
// through `used`; its range is visible to the handler once `begin` is set and until it
// is cleared.
struct Guard {
  std::atomic<bool> used{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<int> prot{0};
  std::atomic<std::size_t> zeroed{0};  // pages of this range replaced with zeros
};
constexpr std::size_t kGuardsPerBlock = 1024;
struct GuardBlock {
  std::array<Guard, kGuardsPerBlock> guards;
  std::atomic<GuardBlock*> next{nullptr};
};
GuardBlock firstBlock;
std::mutex growing;

template <class Visit>
bool eachGuard(Visit visit) {
  for (GuardBlock* b = &firstBlock; b; b = b->next.load(std::memory_order_acquire))
    for (Guard& g : b->guards)
      if (visit(g)) return true;
  return false;
}

std::atomic<std::size_t> zeroedPages{0};
std::uintptr_t pageBytes = 4096;
struct sigaction previous {};

// On a fault inside a guarded range, the page that vanished becomes a zero page at the
// same address and the read is retried; any other SIGBUS goes where it went before.
void onBusError(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (info->si_code == BUS_ADRERR) {
    bool mended = false;
    eachGuard([&](Guard& g) {
      const std::uintptr_t begin = g.begin.load(std::memory_order_acquire);
      if (!begin || at < begin || at >= g.end.load(std::memory_order_acquire)) return false;
      void* page = reinterpret_cast<void*>(at & ~(pageBytes - 1));
      mended = mmap(page, pageBytes, g.prot.load(std::memory_order_relaxed), MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                    -1, 0) != MAP_FAILED;
      if (mended) g.zeroed.fetch_add(1, std::memory_order_relaxed);
      return true;
    });
    if (mended) {
      zeroedPages.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) return previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    return previous.sa_handler(signal);
  }
  // The default action: the faulting read runs again and ends the process as it would have.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) pageBytes = std::uintptr_t(page);
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous);
  });
}

}  // namespace

bool guardMappedFile(const void* address, std::size_t length, int prot) {
  if (!address || !length) return false;
  installHandler();
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  const auto claim = [&](Guard& g) {
    bool expected = false;
    if (!g.used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return false;
    g.prot.store(prot, std::memory_order_relaxed);
    g.zeroed.store(0, std::memory_order_relaxed);
    g.end.store(begin + length, std::memory_order_release);
    g.begin.store(begin, std::memory_order_release);
    return true;
  };
  for (;;) {
    if (eachGuard(claim)) return true;
    // Every slot is in use: one more block at the end of the chain (another thread may
    // have added one meanwhile, whose slots the next pass tries first).
    const std::lock_guard<std::mutex> lock(growing);
    GuardBlock* last = &firstBlock;
    while (GuardBlock* next = last->next.load(std::memory_order_acquire)) last = next;
    auto* block = new (std::nothrow) GuardBlock;
    if (!block) return false;
    last->next.store(block, std::memory_order_release);
  }
}

void unguardMappedFile(const void* address) {
  if (!address) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  eachGuard([&](Guard& g) {
    if (g.begin.load(std::memory_order_acquire) != begin || !g.used.load(std::memory_order_acquire)) return false;
    g.begin.store(0, std::memory_order_release);
    g.end.store(0, std::memory_order_release);
    g.used.store(false, std::memory_order_release);
    return true;
  });
}

std::size_t mappedFilePagesZeroed() { return zeroedPages.load(std::memory_order_relaxed); }

std::size_t mappedFilePagesZeroedIn(const void* address) {
  if (!address) return 0;
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  std::size_t zeroed = 0;
  eachGuard([&](const Guard& g) {
    if (g.begin.load(std::memory_order_acquire) != begin || !g.used.load(std::memory_order_acquire)) return false;
    zeroed = g.zeroed.load(std::memory_order_relaxed);
    return true;
  });
  return zeroed;
}

}  // namespace od
