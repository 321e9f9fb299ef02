// How the separable resampler plans its work: the contribution lists as integer taps,
// and the choice between one work image of every source row and bands of destination
// rows that each run both passes chunk by chunk through a few work rows of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Shared/ImageOps/Resampling.h"

namespace od {

/// Lists as integer weights of 2^shift that sum to exactly 2^shift, so that a flat
/// area stays flat to the last bit; taps of list i are [start[i], start[i + 1]).
struct FixedTaps {
  std::vector<std::int64_t> start;
  std::vector<std::int64_t> pixel;
  std::vector<std::int32_t> weight;
};

/// The taps of the lists, weights in units of 2^shift; false without memory.
bool makeFixedTaps(const ResampleContributions& lists, int shift, FixedTaps* taps);

/// The source rows [first, last] that destination rows [y0, y1) read in the vertical pass.
struct SourceRowSpan {
  std::int64_t first, last;
};
SourceRowSpan sourceRowsOf(const FixedTaps& taps, std::int64_t y0, std::int64_t y1);

/// How the picture goes through the two passes. Whole: the horizontal pass fills a work
/// image of every source row, then the vertical pass reads it. Otherwise each thread
/// takes a band of destination rows and runs both passes chunk by chunk (chunkRows
/// destination rows at a time) through its own work rows (rowsPerThread), so the work
/// memory stays a few rows per thread whatever the picture's height. The sums are the
/// same either way, and so are the pixels.
struct PassPlan {
  bool whole = true;
  unsigned threads = 1;
  std::int64_t chunkRows = 0, rowsPerThread = 0;
};
/// The plan for a vertical pass of these taps with workBytesPerRow bytes per work row,
/// run on up to `threads` bands. May throw std::bad_alloc.
PassPlan planPasses(const FixedTaps& vertical, std::int64_t sourceHeight, std::int64_t destinationHeight,
                    std::int64_t workBytesPerRow, unsigned threads);

}  // namespace od
