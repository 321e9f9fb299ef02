// The main thread of the document model and its queue of deferred work. The model's
// objects are used on the main thread; work that must reach it later, or from another
// thread, is queued here and runs when the host drains the queue (the interface from
// its event loop, tests by hand). Nothing queued ever runs inside the call that
// queued it.
#pragma once

#include <functional>

namespace od {

/// True on the thread that started the process (the thread of main()).
bool isMainThread();

/// Queues work for the main thread and returns at once.
void performOnMainThread(std::function<void()> work);
/// Runs the work queued so far, in order, on the calling thread (the host calls this
/// on the main thread); work queued meanwhile waits for the next pass. Answers how
/// many ran.
int drainMainQueue();
/// The host's wake-up: called (on the queuing thread) whenever work is queued, so
/// that the event loop schedules a drain. Null clears it.
void setMainQueueWakeUp(std::function<void()> wakeUp);

}  // namespace od
