// The split of a row loop over the cores: bands of whole rows, each written by one
// thread only, so that a kernel gives the same pixels on one thread as on many.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace od {

/// The most threads a band plan uses: 0 (the default) for one per core. Benchmarks and
/// tests set 1 to compare with a single thread.
inline std::atomic<unsigned> rowBandThreadLimit{0};

/// The bands [first, end) that forRowBands runs: one band when the work (rows x
/// workPerRow) is too small to pay for threads, else up to one per core (16 at most).
inline std::vector<std::pair<std::size_t, std::size_t>> rowBandPlan(std::size_t rows, std::size_t workPerRow) {
  constexpr std::size_t kMinimumWork = std::size_t(1) << 20;
  std::size_t threads = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  if (const unsigned limit = rowBandThreadLimit.load(std::memory_order_relaxed))
    threads = std::min<std::size_t>(threads, limit);
  threads = std::min({threads, rows, std::size_t(16)});
  std::vector<std::pair<std::size_t, std::size_t>> bands;
  if (threads <= 1 || rows * workPerRow < kMinimumWork) {
    bands.emplace_back(std::size_t(0), rows);
    return bands;
  }
  const std::size_t band = (rows + threads - 1) / threads;
  for (std::size_t first = 0; first < rows; first += band) bands.emplace_back(first, std::min(rows, first + band));
  return bands;
}

/// Runs body(firstRow, endRow) for every band of the plan, the first on this thread
/// and the others on their own threads when they can be had.
template <class Body>
void runRowBands(const std::vector<std::pair<std::size_t, std::size_t>>& bands, Body body) {
  if (bands.empty()) return;
  std::vector<std::jthread> workers;
  std::size_t next = 1;
  try {
    for (; next < bands.size(); ++next) workers.emplace_back(body, bands[next].first, bands[next].second);
  } catch (const std::system_error&) {
    // No more threads to be had: the bands not started run here.
    for (; next < bands.size(); ++next) body(bands[next].first, bands[next].second);
  }
  body(bands[0].first, bands[0].second);
}

/// Runs body(firstRow, endRow) over bands of rows, on several threads when the work
/// (rows x workPerRow) is large enough to pay for them.
template <class Body>
void forRowBands(std::size_t rows, std::size_t workPerRow, Body body) {
  runRowBands(rowBandPlan(rows, workPerRow), body);
}

}  // namespace od
