// The split of a row loop over the cores: bands of whole rows, each written by one
// thread only, so that a kernel gives the same pixels on one thread as on many.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

#include "Backend/Utils/WorkerPool.h"

namespace od {

/// The bands a plan may use: 0 (the default) for one per core. Benchmarks and tests set
/// 1 to compare with a single thread, or more bands than cores to split finer.
inline std::atomic<unsigned> rowBandThreadLimit{0};

/// The bands a row loop is split into at most: the setting, or one per core.
inline std::size_t rowBandThreads() {
  const unsigned limit = rowBandThreadLimit.load(std::memory_order_relaxed);
  return limit ? limit : coreCount();
}

/// Whether rowBandPlan's plan is the one band of all rows.
inline bool rowBandPlanIsSingle(std::size_t rows, std::size_t workPerRow) {
  constexpr std::size_t kMinimumWork = std::size_t(1) << 20;
  return std::min({rowBandThreads(), rows, std::size_t(16)}) <= 1 || rows * workPerRow < kMinimumWork;
}

/// The bands [first, end) that forRowBands runs: one band when the work (rows x
/// workPerRow) is too small to pay for threads, else up to one per core (16 at most).
inline std::vector<std::pair<std::size_t, std::size_t>> rowBandPlan(std::size_t rows, std::size_t workPerRow) {
  const std::size_t threads = std::min({rowBandThreads(), rows, std::size_t(16)});
  std::vector<std::pair<std::size_t, std::size_t>> bands;
  if (rowBandPlanIsSingle(rows, workPerRow)) {
    bands.emplace_back(std::size_t(0), rows);
    return bands;
  }
  const std::size_t band = (rows + threads - 1) / threads;
  for (std::size_t first = 0; first < rows; first += band) bands.emplace_back(first, std::min(rows, first + band));
  return bands;
}

/// Runs body(band, firstRow, endRow) for every band of the plan on the process's pool,
/// the first band on this thread: for a loop that gathers a result of each band (into
/// slot `band`) and adds them up in band order afterwards.
template <class Body>
void runIndexedRowBands(const std::vector<std::pair<std::size_t, std::size_t>>& bands, Body&& body) {
  forPoolTasks(bands.size(), [&](std::size_t band) { body(band, bands[band].first, bands[band].second); });
}

/// Runs body(firstRow, endRow) for every band of the plan on the process's pool, the
/// first band on this thread. One body serves every band: it must not keep state of
/// its own between bands.
template <class Body>
void runRowBands(const std::vector<std::pair<std::size_t, std::size_t>>& bands, Body&& body) {
  runIndexedRowBands(bands, [&](std::size_t, std::size_t first, std::size_t end) { body(first, end); });
}

/// Runs body(firstRow, endRow) over bands of rows, on several threads when the work
/// (rows x workPerRow) is large enough to pay for them.
template <class Body>
void forRowBands(std::size_t rows, std::size_t workPerRow, Body&& body) {
  // Small work (a brush dab, a stroke's segment) runs here and now, without a plan.
  if (rowBandPlanIsSingle(rows, workPerRow)) {
    body(std::size_t(0), rows);
    return;
  }
  runRowBands(rowBandPlan(rows, workPerRow), body);
}

/// Runs body(i) for i in [0, count): in order with a single band, else on the pool in one
/// run of consecutive indices per band (one pool task each, however small the bodies).
template <class Body>
void forIndexRuns(std::size_t count, Body&& body) {
  const std::size_t bands = std::min<std::size_t>(count, rowBandThreads());
  if (bands <= 1) {
    for (std::size_t i = 0; i < count; ++i) body(i);
    return;
  }
  const std::size_t step = (count + bands - 1) / bands;
  forPoolTasks(bands, [&](std::size_t band) {
    for (std::size_t i = band * step; i < std::min(count, (band + 1) * step); ++i) body(i);
  });
}

}  // namespace od
