// Where the window-arrangement commands put the open image windows: cascaded from the
// top-left corner of the main screen, tiled in a grid, or stacked in strips, spread over
// the screens in the system's order. Frames are in screen coordinates with the origin at
// the top left (y grows downwards); each screen is given as its usable area. No toolkit.
#pragma once

#include <cstddef>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The strip layouts of arrangeWindowFrames.
enum class ODStripLayout { horizontal = 1, vertical = 2 };

/// The offset between successive cascaded windows, right and down.
inline constexpr CGFloat kCascadeStep = 22;

/// The frames of the windows cascaded on the screen: each window keeps its size up to
/// 70 % of the screen in each direction, the first has its top-left corner at the
/// screen's, each next one a step down and to the right (back at the corner when the
/// step would push the window past the screen's bottom or right edge).
std::vector<CGRect> cascadeWindowFrames(const std::vector<CGRect>& windows, const CGRect& screen);

/// The grid each screen's share is tiled in, columns by rows, for x windows.
struct ODTileGrid {
  int columns = 0, rows = 0;
};
ODTileGrid tileGridForWindows(std::size_t windows);

/// The frames of n windows tiled in a grid: the first screen takes ceil(n / screens)
/// windows in a grid of columns × rows (filled row by row from the top left), the rest go
/// to the remaining screens the same way. Empty without a screen.
std::vector<CGRect> tileWindowFrames(std::size_t n, const std::vector<CGRect>& screens);

/// The frames of n windows in strips, ceil(n / screens) on the first screen, the rest on
/// the remaining screens: horizontal strips from the top down, vertical strips from the
/// left.
std::vector<CGRect> stripWindowFrames(std::size_t n, const std::vector<CGRect>& screens, ODStripLayout layout);

}  // namespace od
