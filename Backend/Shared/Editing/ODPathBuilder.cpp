#include "Backend/Shared/Editing/ODPathBuilder.h"

#include <algorithm>
#include <cstring>

namespace od {
namespace {

struct Lattice {
  std::int64_t x, y;
  friend bool operator==(const Lattice&, const Lattice&) = default;
};

/// Traces the contour that starts at the top-left corner of pixel (sx, sy), heading
/// down the pixel's left edge, and returns its corners.
std::vector<Lattice> traceContour(const std::vector<std::uint8_t>& mask, std::int64_t w, std::int64_t h,
                                  std::int64_t sx, std::int64_t sy) {
  auto inside = [&](std::int64_t px, std::int64_t py) {
    return px >= 0 && py >= 0 && px < w && py < h && mask[std::size_t(py * w + px)] != 0;
  };
  // The pixel whose centre is p + (d + side) / 2: the heading and the side are
  // perpendicular unit steps, so the centre lies half a pixel off p on both axes.
  auto pixelAhead = [&](Lattice p, std::int64_t dx, std::int64_t dy, std::int64_t sdx, std::int64_t sdy) {
    return inside(p.x + (dx + sdx > 0 ? 0 : -1), p.y + (dy + sdy > 0 ? 0 : -1));
  };
  const Lattice start{sx, sy + 1};
  std::vector<Lattice> corners{start};
  Lattice p = start;
  std::int64_t dx = 0, dy = -1;
  for (;;) {
    p.x += dx, p.y += dy;
    if (p == start) break;
    const std::int64_t lx = -dy, ly = dx;  // left of the heading
    const std::int64_t rx = dy, ry = -dx;  // right of it
    std::int64_t ndx, ndy;
    if (pixelAhead(p, dx, dy, rx, ry)) ndx = rx, ndy = ry;
    else if (pixelAhead(p, dx, dy, lx, ly)) ndx = dx, ndy = dy;
    else ndx = lx, ndy = ly;
    if (ndx != dx || ndy != dy) corners.push_back(p);
    dx = ndx, dy = ndy;
  }
  return corners;
}

/// Inverts every pixel the closed rectilinear polygon encloses (even-odd), by the
/// crossings of its vertical edges with each row.
void invertEnclosed(std::vector<std::uint8_t>& mask, std::int64_t w, const std::vector<Lattice>& corners) {
  std::int64_t minY = corners[0].y, maxY = minY;
  for (const Lattice& c : corners) minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  std::vector<std::vector<std::int64_t>> crossings(std::size_t(maxY - minY));
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Lattice a = corners[i], b = corners[(i + 1) % corners.size()];
    if (a.x != b.x) continue;
    for (std::int64_t y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y)
      crossings[std::size_t(y - minY)].push_back(a.x);
  }
  for (std::size_t r = 0; r < crossings.size(); ++r) {
    auto& xs = crossings[r];
    std::sort(xs.begin(), xs.end());
    std::uint8_t* row = mask.data() + std::size_t(minY + std::int64_t(r)) * std::size_t(w);
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
      for (std::int64_t x = xs[k]; x < xs[k + 1]; ++x) row[x] = std::uint8_t(255 - row[x]);
  }
}

}  // namespace

CGMutablePathRef ODPathBuilder::pathFromBottomUpMask(std::vector<std::uint8_t>& mask, std::int64_t w,
                                                     std::int64_t h) {
  CGMutablePathRef path = CGPathCreateMutable();
  if (w <= 0 || h <= 0 || mask.size() < std::size_t(w * h)) return path;
  for (std::int64_t y = h - 1; y >= 0; --y) {
    for (std::int64_t x = 0; x < w; ++x) {
      if (mask[std::size_t(y * w + x)] != 255) continue;
      const std::vector<Lattice> corners = traceContour(mask, w, h, x, y);
      CGPathMoveToPoint(path, nullptr, double(corners[0].x), double(corners[0].y));
      for (std::size_t i = 1; i < corners.size(); ++i)
        CGPathAddLineToPoint(path, nullptr, double(corners[i].x), double(corners[i].y));
      CGPathCloseSubpath(path);
      // The traced area becomes 0 and its holes 255: they are found by the same scan.
      invertEnclosed(mask, w, corners);
    }
  }
  return path;
}

CGMutablePathRef ODPathBuilder::pathFromContext(CGContextRef context) {
  if (!context || CGBitmapContextGetBitsPerPixel(context) != 8 || !CGBitmapContextGetData(context)) return nullptr;
  const auto w = std::int64_t(CGBitmapContextGetWidth(context)), h = std::int64_t(CGBitmapContextGetHeight(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const auto* data = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
  std::vector<std::uint8_t> work(std::size_t(w * h));
  for (std::int64_t y = 0; y < h; ++y)  // memory rows from the top, working rows from the bottom
    std::memcpy(work.data() + std::size_t(y * w), data + std::size_t(h - 1 - y) * rowBytes, std::size_t(w));
  return pathFromBottomUpMask(work, w, h);
}

}  // namespace od
