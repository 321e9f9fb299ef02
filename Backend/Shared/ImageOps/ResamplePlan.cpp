#include "Backend/Shared/ImageOps/ResamplePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <new>

namespace od {

bool makeFixedTaps(const ResampleContributions& lists, int shift, FixedTaps* taps) {
  try {
    const std::size_t m = lists.counts.size();
    taps->start.assign(m + 1, 0);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < m; ++i) total += lists.counts[i];
    taps->pixel.resize(std::size_t(total));
    taps->weight.resize(std::size_t(total));
    std::int64_t at = 0;
    const double one = double(std::int64_t(1) << shift);
    for (std::size_t i = 0; i < m; ++i) {
      taps->start[i] = at;
      const ResampleContribution* list = lists.list(i);
      std::int64_t sum = 0, largest = at;
      for (std::int64_t k = 0; k < lists.counts[i]; ++k, ++at) {
        taps->pixel[std::size_t(at)] = list[k].pixel;
        taps->weight[std::size_t(at)] = std::int32_t(std::lround(list[k].weight * one));
        sum += taps->weight[std::size_t(at)];
        if (std::abs(list[k].weight) > std::abs(list[largest - taps->start[i]].weight)) largest = at;
      }
      if (lists.counts[i] > 0) taps->weight[std::size_t(largest)] += std::int32_t((std::int64_t(1) << shift) - sum);
    }
    taps->start[m] = at;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

SourceRowSpan sourceRowsOf(const FixedTaps& taps, std::int64_t y0, std::int64_t y1) {
  SourceRowSpan span{std::numeric_limits<std::int64_t>::max(), -1};
  for (std::int64_t k = taps.start[std::size_t(y0)]; k < taps.start[std::size_t(y1)]; ++k) {
    span.first = std::min(span.first, taps.pixel[std::size_t(k)]);
    span.last = std::max(span.last, taps.pixel[std::size_t(k)]);
  }
  return span;
}

PassPlan planPasses(const FixedTaps& vertical, std::int64_t sourceHeight, std::int64_t destinationHeight,
                    std::int64_t workBytesPerRow, unsigned threads) {
  PassPlan plan;
  // Chunks of about 2 MB of work rows each: cache-sized, and the rows a chunk shares
  // with the next one (the filter's reach) are a small part of it.
  constexpr std::int64_t kChunkBytes = std::int64_t(2) << 20;
  const std::int64_t targetRows = std::max<std::int64_t>(16, kChunkBytes / std::max<std::int64_t>(1, workBytesPerRow));
  const std::int64_t rowsPerDestination =
      std::max<std::int64_t>(1, (sourceHeight + destinationHeight - 1) / destinationHeight);
  plan.chunkRows = std::clamp<std::int64_t>(targetRows / rowsPerDestination, 1, destinationHeight);
  // The most source rows any run of chunkRows destination rows reads (with mirrored
  // edges the lists need not move steadily down, so every start is tried: a sliding
  // window of the rows' own first and last source rows).
  std::vector<SourceRowSpan> rows(static_cast<std::size_t>(destinationHeight));
  for (std::int64_t y = 0; y < destinationHeight; ++y) rows[std::size_t(y)] = sourceRowsOf(vertical, y, y + 1);
  std::int64_t widest = 1;
  std::deque<std::int64_t> lows, highs;  // rows of the window by rising first, falling last
  for (std::int64_t y = 0; y < destinationHeight; ++y) {
    const SourceRowSpan& r = rows[std::size_t(y)];
    while (!lows.empty() && rows[std::size_t(lows.back())].first >= r.first) lows.pop_back();
    lows.push_back(y);
    while (!highs.empty() && rows[std::size_t(highs.back())].last <= r.last) highs.pop_back();
    highs.push_back(y);
    while (lows.front() <= y - plan.chunkRows) lows.pop_front();
    while (highs.front() <= y - plan.chunkRows) highs.pop_front();
    const std::int64_t first = rows[std::size_t(lows.front())].first, last = rows[std::size_t(highs.front())].last;
    if (last >= first) widest = std::max(widest, last - first + 1);
  }
  plan.rowsPerThread = widest;
  const unsigned wanted = std::min<unsigned>(threads,
                                             unsigned(std::min<std::int64_t>(
                                                 (destinationHeight + plan.chunkRows - 1) / plan.chunkRows, 1024)));
  // Chunks only where they take fewer rows than the whole work image.
  if (std::int64_t(wanted) * widest < sourceHeight) {
    plan.whole = false;
    plan.threads = wanted;
  }
  return plan;
}

}  // namespace od
