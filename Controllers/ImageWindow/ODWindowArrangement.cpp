/*
 * Computes window frames from plain rectangles and counts, without touching a window. Tiling and
 * strips share one scheme: each screen in turn takes the windows left divided by the screens left,
 * rounded up, and the loop ends when every window has a frame. Frames come out in window order, so
 * a caller can pair them by index.
 */
#include "Controllers/ImageWindow/ODWindowArrangement.h"

#include <algorithm>
#include <cmath>

namespace od {

std::vector<CGRect> cascadeWindowFrames(const std::vector<CGRect>& windows, const CGRect& screen) {
  const CGFloat maxWidth = screen.size.width * 0.7, maxHeight = screen.size.height * 0.7;
  std::vector<CGRect> frames;
  frames.reserve(windows.size());
  CGPoint next = screen.origin;
  for (const CGRect& window : windows) {
    const CGSize size{std::min(window.size.width, maxWidth), std::min(window.size.height, maxHeight)};
    // Tested with this window's own capped size, so a large window can go back to the corner where
    // a smaller one would still have fitted.
    if (next.x + size.width > screen.origin.x + screen.size.width ||
        next.y + size.height > screen.origin.y + screen.size.height)
      next = screen.origin;
    frames.push_back({next, size});
    next = {next.x + kCascadeStep, next.y + kCascadeStep};
  }
  return frames;
}

ODTileGrid tileGridForWindows(std::size_t windows) {
  if (windows == 0) return {};
  const float x = static_cast<float>(windows);
  const int columns = static_cast<int>(std::ceil(std::sqrt(x)));
  // One row fewer is enough when the windows fit in it: 5 windows give 3 columns and, as 5 <= 3 *
  // 2, 2 rows; 7 need all 3 rows.
  const int rows = x <= static_cast<float>(columns * (columns - 1)) ? columns - 1 : columns;
  return {columns, rows};
}

namespace {

// The windows of the first of the screens: n shared out, rounded up, in single precision
// as the arrangement always counted.
std::size_t arrangementShare(std::size_t n, std::size_t screens) {
  return static_cast<std::size_t>(std::ceil(static_cast<float>(n) / static_cast<float>(screens)));
}

}  // namespace

std::vector<CGRect> tileWindowFrames(std::size_t n, const std::vector<CGRect>& screens) {
  std::vector<CGRect> frames;
  for (std::size_t s = 0; s < screens.size() && frames.size() < n; ++s) {
    const std::size_t left = n - frames.size();
    const ODTileGrid grid = tileGridForWindows(arrangementShare(left, screens.size() - s));
    const CGRect& v = screens[s];
    const CGFloat w = v.size.width / grid.columns, h = v.size.height / grid.rows;
    const std::size_t cells = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
    // The grid's cells are filled, not just the share: 5 windows on 2 screens give a share of 3
    // and a 2 x 2 grid, which takes 4 and leaves 1. The last screen's share is all that is left,
    // so its grid has room for the rest.
    for (std::size_t i = 0; i < cells && i < left; ++i) {
      const auto row = static_cast<CGFloat>(i / static_cast<std::size_t>(grid.columns));
      const auto column = static_cast<CGFloat>(i % static_cast<std::size_t>(grid.columns));
      frames.push_back(CGRectMake(v.origin.x + column * w, v.origin.y + row * h, w, h));
    }
  }
  return frames;
}

std::vector<CGRect> stripWindowFrames(std::size_t n, const std::vector<CGRect>& screens, ODStripLayout layout) {
  std::vector<CGRect> frames;
  for (std::size_t s = 0; s < screens.size() && frames.size() < n; ++s) {
    const std::size_t left = n - frames.size();
    // Unlike a grid, strips take exactly the share, so 3 windows on 2 screens split into 2 and 1.
    const std::size_t k = std::min(arrangementShare(left, screens.size() - s), left);
    const CGRect& v = screens[s];
    for (std::size_t i = 0; i < k; ++i) {
      const auto at = static_cast<CGFloat>(i);
      const auto parts = static_cast<CGFloat>(k);
      if (layout == ODStripLayout::horizontal)
        frames.push_back(CGRectMake(v.origin.x, v.origin.y + at * (v.size.height / parts), v.size.width,
                                    v.size.height / parts));
      else
        frames.push_back(CGRectMake(v.origin.x + at * (v.size.width / parts), v.origin.y, v.size.width / parts,
                                    v.size.height));
    }
  }
  return frames;
}

}  // namespace od
