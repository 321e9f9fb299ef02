// A path filled straight into a one-byte mask that the caller holds: the pixels an 8-bit
// grey bitmap context with antialiasing off would paint, without the context, its
// coverage buffer or its compositing. Selections are masks of this kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The mask pixels a fill covered: columns [x0, x1), rows [y0, y1) (rows as the mask counts
/// them); all zero when none.
struct PathMaskExtent {
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

/// The pixels a fill covered in each mask row, as runs of columns [first, end) from left
/// to right: row i's runs are runs[rowStart[i]] up to runs[rowStart[i + 1]].
struct PathMaskRuns {
  std::vector<std::size_t> rowStart;  // one more than the mask's rows
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
};

/// What a fill does to the mask's bytes it does not cover.
enum class PathMaskWrite {
  add,      // they keep their values
  replace,  // they become 0 (the mask's bytes need not be set beforehand)
};

/// Fills the path by the even-odd or the non-zero rule into width x height bytes of a mask:
/// every pixel the fill covers becomes 255, exactly the pixels that filling the path in
/// opaque white paints in a grey bitmap context of that size with antialiasing off whose
/// CTM is translated by -origin (a pixel is covered when its centre lies inside). Row i of
/// the mask starts at rows + i * rowBytes and holds the pixels between y = origin.y + i and
/// origin.y + i + 1 of the path's space: the rows go upwards, as y does.
///
/// Large masks are filled in a few bands of rows side by side on the drawing task runner,
/// each band through a buffer of its own. Answers whether any pixel was covered, the
/// extent of those pixels and, when asked, their runs. Without cairo nothing is covered.
bool fillPathIntoMask(CGPathRef path, bool evenOdd, CGPoint origin, std::uint8_t* rows, std::size_t rowBytes,
                      std::size_t width, std::size_t height, PathMaskWrite write, PathMaskExtent* covered,
                      PathMaskRuns* runs = nullptr);

}  // namespace od
