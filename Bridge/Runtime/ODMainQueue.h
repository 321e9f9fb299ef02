// The main thread of the document model and its queue of deferred work. The model's
// objects are used on the main thread; work that must reach it later, or from another
// thread, is queued here and runs when the host drains the queue (the interface from
// its event loop, tests by hand). Nothing queued ever runs inside the call that
// queued it.
//
// Work may also be queued to run after a delay, measured on the main queue's clock
// (the steady clock, or a clock a test steps), and be cancelled until it has run. The
// host arms a timer for each delayed call so that a drain comes when it is due.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace od {

/// True on the thread that started the process (the thread of main()).
bool isMainThread();

/// Queues work for the main thread and returns at once.
void performOnMainThread(std::function<void()> work);
/// Runs the work queued so far, in order, on the calling thread (the host calls this
/// on the main thread), then the delayed calls that are due by then, earliest first
/// (equal times in the order they were queued); work queued meanwhile waits for the
/// next pass. Answers how many ran.
int drainMainQueue();
/// The host's wake-up: called (on the queuing thread) whenever work is queued, so
/// that the event loop schedules a drain. Null clears it.
void setMainQueueWakeUp(std::function<void()> wakeUp);

using MainQueueClock = std::chrono::steady_clock;
using DelayedCallId = std::uint64_t;

/// Queues work to run on the main thread once the delay has passed; answers the call's
/// id (never 0), by which it can be cancelled. A negative delay counts as none.
DelayedCallId performOnMainThreadAfterDelay(std::chrono::milliseconds delay, std::function<void()> work);
/// Drops a delayed call that has not run yet; true when it was still pending.
bool cancelDelayedCall(DelayedCallId id);
/// The host's timer: called (on the queuing thread) with the delay of each delayed call
/// queued, so that the event loop drains once it has passed. Null clears it.
void setMainQueueTimer(std::function<void(std::chrono::milliseconds delay)> arm);
/// The time on the main queue's clock.
MainQueueClock::time_point mainQueueNow();
/// Replaces the clock of delayed calls (tests step one by hand); null restores the
/// steady clock.
void setMainQueueClock(std::function<MainQueueClock::time_point()> now);

}  // namespace od
