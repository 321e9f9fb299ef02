// The process's one pool of worker threads. Banded kernels, readers and writers hand it
// a number of tasks; the workers are started once, on first use, and then stay, so a
// call costs a wake-up rather than a thread start.
#pragma once

#include <cstddef>
#include <type_traits>

namespace od {

/// The number of cores the process may run on, read once for the whole process (at
/// least 1).
unsigned coreCount();

/// Runs run(context, i) for every i in [0, count) and returns when all have finished.
/// Task 0 runs on the calling thread, which then helps with the others; so a task may
/// itself call runPoolTasks without waiting on a worker that is waiting on it. The
/// first exception a task throws is rethrown here once every task has ended.
void runPoolTasks(std::size_t count, void (*run)(void* context, std::size_t index), void* context);

/// runPoolTasks for a callable task(index).
template <class Task>
void forPoolTasks(std::size_t count, Task&& task) {
  if (count == 0) return;
  if (count == 1) {
    task(std::size_t(0));
    return;
  }
  using Plain = std::remove_reference_t<Task>;
  runPoolTasks(
      count, [](void* context, std::size_t index) { (*static_cast<Plain*>(context))(index); },
      const_cast<void*>(static_cast<const void*>(&task)));
}

/// Starts the workers now, where the first call would start them; later calls do nothing.
void startPoolWorkers();

/// The worker threads the pool has started so far (coreCount() - 1 once used).
unsigned poolThreadsStarted();

}  // namespace od
