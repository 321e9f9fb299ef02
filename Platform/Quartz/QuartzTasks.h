// Large image drawings split their destination rows into bands and draw the bands side
// by side on the host's worker threads. The host hands its runner over at start; without
// one every drawing runs on the calling thread. Each band writes only its own rows and
// computes them exactly as a single drawing would, so the pixels do not depend on it.
#pragma once

#include <cstddef>

namespace od {

struct QuartzTaskRunner {
  /// The bands a drawing may use at most (1: the calling thread only).
  unsigned (*bands)() = nullptr;
  /// Runs task(context, i) for every i in [0, count) and returns when all have ended.
  void (*run)(std::size_t count, void (*task)(void* context, std::size_t index), void* context) = nullptr;
};

/// Installs the runner (both members null: none).
void setQuartzTaskRunner(QuartzTaskRunner runner);

/// The bands the installed runner allows (1 without one): for the other platform layers
/// whose row loops split the same way (colour conversion).
unsigned quartzTaskBands();
/// Runs task(context, i) for every i in [0, count) on the installed runner, or in order
/// on this thread without one; returns when all have ended.
void runQuartzTasks(std::size_t count, void (*task)(void* context, std::size_t index), void* context);

/// For tests: the integer resampling runs its narrowest vector kernels even where the
/// processor has wider ones (both give the same pixels).
inline bool quartzNarrowFixedKernels = false;

}  // namespace od
