// The concurrent queues of the browser's background work (folder listings, subfolder
// scans): a few threads started on first use, taking default-priority work before
// low-priority work. Results go back to the main thread through the main queue.
#pragma once

#include <functional>

namespace od {

enum class ODBackgroundPriority { normal, low };

/// Runs the work on a background thread and returns at once.
void dispatchBackground(ODBackgroundPriority priority, std::function<void()> work);

/// At quit, before the core goes: queued work is dropped, the running work ends, and
/// later work is refused (it would read the core's records after they are freed).
void stopBackgroundWork();

/// Takes work again after a stop (tests, where the process goes on past a quit).
void resumeBackgroundWork();

/// Waits until the queued and running work has ended (tests, before what the work reads
/// goes away).
void waitForBackgroundWork();

}  // namespace od
