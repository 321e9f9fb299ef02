// The concurrent queues of the browser's background work (folder listings, subfolder
// scans): a few threads started on first use, taking default-priority work before
// low-priority work. Results go back to the main thread through the main queue.
#pragma once

#include <functional>

namespace od {

enum class ODBackgroundPriority { normal, low };

/// Runs the work on a background thread and returns at once.
void dispatchBackground(ODBackgroundPriority priority, std::function<void()> work);

}  // namespace od
