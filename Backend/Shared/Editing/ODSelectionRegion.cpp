#include "Backend/Shared/Editing/ODSelectionRegion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

std::int64_t roundPixel(double v) { return std::int64_t(std::llround(v)); }
/// The first pixel whose centre is at or above v.
std::int64_t firstCentreFrom(double v) { return std::int64_t(std::ceil(v - 0.5)); }
/// One past the last pixel whose centre is below v.
std::int64_t endCentreBelow(double v) { return std::int64_t(std::ceil(v - 0.5)); }

/// A sane extent for grids (coordinates of the core are far inside this).
constexpr std::int64_t kGridLimit = std::int64_t(1) << 24;

}  // namespace

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::initEmptyWithSize(CGSize size) {
  auto r = std::make_shared<ODSelectionRegion>();
  const std::int64_t w = std::clamp<std::int64_t>(roundPixel(size.width), 0, kGridLimit);
  const std::int64_t h = std::clamp<std::int64_t>(roundPixel(size.height), 0, kGridLimit);
  r->width_ = w;
  r->height_ = h;
  r->mask_.assign(std::size_t(w * h), 0);
  return r;
}

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::fromSelection(const ODSelection& selection) {
  if (auto* region = dynamic_cast<const ODSelectionRegion*>(&selection)) return region->copyRegion();
  auto r = std::make_shared<ODSelectionRegion>();
  r->addRect(selection.bounds());
  return r;
}

std::shared_ptr<ODSelection> ODSelectionRegion::copy() const { return copyRegion(); }
std::shared_ptr<ODSelectionRegion> ODSelectionRegion::copyRegion() const {
  return std::make_shared<ODSelectionRegion>(*this);
}

CGRect ODSelectionRegion::bounds() const {
  std::int64_t minX = width_, minY = height_, maxX = -1, maxY = -1;
  for (std::int64_t y = 0; y < height_; ++y) {
    const std::uint8_t* r = row(y);
    for (std::int64_t x = 0; x < width_; ++x) {
      if (!r[x]) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = y;
    }
  }
  if (maxX < 0) return CGRectMake(0, 0, 0, 0);
  return CGRectMake(double(x0_ + minX), double(y0_ + minY), double(maxX - minX + 1), double(maxY - minY + 1));
}

bool ODSelectionRegion::isEmpty() const {
  return std::none_of(mask_.begin(), mask_.end(), [](std::uint8_t v) { return v != 0; });
}

bool ODSelectionRegion::isRectangle() const {
  const CGRect b = bounds();
  if (CGRectIsEmpty(b)) return false;
  for (std::int64_t y = std::int64_t(b.origin.y) - y0_; y < std::int64_t(CGRectGetMaxY(b)) - y0_; ++y)
    for (std::int64_t x = std::int64_t(b.origin.x) - x0_; x < std::int64_t(CGRectGetMaxX(b)) - x0_; ++x)
      if (!row(y)[x]) return false;
  return true;
}

bool ODSelectionRegion::containsPixel(std::int64_t x, std::int64_t y) const {
  x -= x0_;
  y -= y0_;
  return x >= 0 && y >= 0 && x < width_ && y < height_ && row(y)[x] != 0;
}

CGMutablePathRef ODSelectionRegion::newCGPath() const {
  if (isEmpty()) return nullptr;
  CGMutablePathRef path = CGPathCreateMutable();
  // Runs of one row; a run continues upwards while the rows above have the same run.
  struct Run {
    std::int64_t x0, x1, y0;
  };
  std::vector<Run> open, next;
  auto runsOf = [&](std::int64_t y) {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    const std::uint8_t* r = row(y);
    for (std::int64_t x = 0; x < width_;) {
      if (!r[x]) {
        ++x;
        continue;
      }
      const std::int64_t s = x;
      while (x < width_ && r[x]) ++x;
      runs.emplace_back(s, x);
    }
    return runs;
  };
  auto close = [&](const Run& run, std::int64_t yEnd) {
    CGPathAddRect(path, nullptr,
                  CGRectMake(double(x0_ + run.x0), double(y0_ + run.y0), double(run.x1 - run.x0), double(yEnd - run.y0)));
  };
  for (std::int64_t y = 0; y <= height_; ++y) {
    const auto runs = y < height_ ? runsOf(y) : std::vector<std::pair<std::int64_t, std::int64_t>>{};
    next.clear();
    std::vector<bool> continued(open.size(), false);
    for (const auto& [s, e] : runs) {
      bool found = false;
      for (std::size_t i = 0; i < open.size(); ++i) {
        if (!continued[i] && open[i].x0 == s && open[i].x1 == e) {
          continued[i] = true;
          next.push_back(open[i]);
          found = true;
          break;
        }
      }
      if (!found) next.push_back(Run{s, e, y});
    }
    for (std::size_t i = 0; i < open.size(); ++i)
      if (!continued[i]) close(open[i], y);
    open.swap(next);
  }
  return path;
}

void ODSelectionRegion::addClipToContext(CGContextRef context) const {
  CGMutablePathRef path = newCGPath();
  if (!path) {
    CGContextClipToRect(context, CGRectMake(0, 0, 0, 0));
    return;
  }
  CGContextBeginPath(context);
  CGContextAddPath(context, path);
  CGContextClip(context);
  CGPathRelease(path);
}

void ODSelectionRegion::offset(double dx, double dy) {
  x0_ += roundPixel(dx);
  y0_ += roundPixel(dy);
}

void ODSelectionRegion::growGridTo(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  const std::int64_t nx0 = std::min(x0, x0_), ny0 = std::min(y0, y0_);
  const std::int64_t nx1 = std::max(x1, x0_ + width_), ny1 = std::max(y1, y0_ + height_);
  if (nx0 == x0_ && ny0 == y0_ && nx1 == x0_ + width_ && ny1 == y0_ + height_) return;
  if (nx1 - nx0 > kGridLimit || ny1 - ny0 > kGridLimit) return;
  std::vector<std::uint8_t> grown(std::size_t((nx1 - nx0) * (ny1 - ny0)), 0);
  for (std::int64_t y = 0; y < height_; ++y)
    std::memcpy(grown.data() + std::size_t((y + y0_ - ny0) * (nx1 - nx0) + (x0_ - nx0)), row(y), std::size_t(width_));
  mask_.swap(grown);
  x0_ = nx0;
  y0_ = ny0;
  width_ = nx1 - nx0;
  height_ = ny1 - ny0;
}

void ODSelectionRegion::addRect(CGRect rect) {
  rect = CGRectStandardize(rect);
  if (CGRectIsEmpty(rect)) return;
  const std::int64_t x0 = firstCentreFrom(rect.origin.x), x1 = endCentreBelow(CGRectGetMaxX(rect));
  const std::int64_t y0 = firstCentreFrom(rect.origin.y), y1 = endCentreBelow(CGRectGetMaxY(rect));
  if (x1 <= x0 || y1 <= y0) return;
  growGridTo(x0, y0, x1, y1);
  for (std::int64_t y = std::max(y0, y0_); y < std::min(y1, y0_ + height_); ++y)
    for (std::int64_t x = std::max(x0, x0_); x < std::min(x1, x0_ + width_); ++x) row(y - y0_)[x - x0_] = 255;
}

void ODSelectionRegion::addPath(CGPathRef path) {
  if (!path || CGPathIsEmpty(path)) return;
  const CGRect box = CGRectIntegral(CGPathGetPathBoundingBox(path));
  if (CGRectIsEmpty(box)) return;
  growGridTo(std::int64_t(box.origin.x), std::int64_t(box.origin.y), std::int64_t(CGRectGetMaxX(box)),
             std::int64_t(CGRectGetMaxY(box)));
  const std::int64_t bx = std::max<std::int64_t>(std::int64_t(box.origin.x), x0_);
  const std::int64_t by = std::max<std::int64_t>(std::int64_t(box.origin.y), y0_);
  const std::int64_t ex = std::min<std::int64_t>(std::int64_t(CGRectGetMaxX(box)), x0_ + width_);
  const std::int64_t ey = std::min<std::int64_t>(std::int64_t(CGRectGetMaxY(box)), y0_ + height_);
  if (ex <= bx || ey <= by) return;
  CGContextRef c = ODQCreateGrayBitmapContext(std::size_t(ex - bx), std::size_t(ey - by), 8);
  if (!c) return;
  CGContextSetShouldAntialias(c, false);
  CGContextTranslateCTM(c, -double(bx), -double(by));
  CGContextSetGrayFillColor(c, 1, 1);
  CGContextBeginPath(c);
  CGContextAddPath(c, path);
  CGContextFillPath(c);
  const auto* data = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(c);
  const std::int64_t h = ey - by;
  for (std::int64_t y = 0; y < h; ++y) {
    const std::uint8_t* src = data + std::size_t(h - 1 - y) * rb;  // context rows from the top
    std::uint8_t* dst = row(by + y - y0_) + (bx - x0_);
    for (std::int64_t x = 0; x < ex - bx; ++x)
      if (src[x] >= 128) dst[x] = 255;
  }
  CGContextRelease(c);
}

void ODSelectionRegion::unionWithSelection(const ODSelectionRegion& other) {
  growGridTo(other.x0_, other.y0_, other.x0_ + other.width_, other.y0_ + other.height_);
  for (std::int64_t y = 0; y < other.height_; ++y) {
    std::uint8_t* dst = row(y + other.y0_ - y0_) + (other.x0_ - x0_);
    const std::uint8_t* src = other.row(y);
    for (std::int64_t x = 0; x < other.width_; ++x) dst[x] |= src[x];
  }
}

void ODSelectionRegion::subtractSelection(const ODSelectionRegion& other) {
  for (std::int64_t y = 0; y < height_; ++y)
    for (std::int64_t x = 0; x < width_; ++x)
      if (other.containsPixel(x + x0_, y + y0_)) row(y)[x] = 0;
}

void ODSelectionRegion::intersectWithRect(CGRect rect) {
  rect = CGRectStandardize(rect);
  const std::int64_t x0 = firstCentreFrom(rect.origin.x), x1 = endCentreBelow(CGRectGetMaxX(rect));
  const std::int64_t y0 = firstCentreFrom(rect.origin.y), y1 = endCentreBelow(CGRectGetMaxY(rect));
  for (std::int64_t y = 0; y < height_; ++y)
    for (std::int64_t x = 0; x < width_; ++x) {
      const std::int64_t ix = x + x0_, iy = y + y0_;
      if (ix < x0 || ix >= x1 || iy < y0 || iy >= y1) row(y)[x] = 0;
    }
}

void ODSelectionRegion::inset(double dx, double dy) {
  const std::int64_t rx = roundPixel(std::fabs(dx)), ry = roundPixel(std::fabs(dy));
  const bool grow = dx < 0 || dy < 0;
  if (rx == 0 && ry == 0) return;
  if (grow) growGridTo(x0_ - rx, y0_ - ry, x0_ + width_ + rx, y0_ + height_ + ry);
  // Separable box filter: maximum (grow) or minimum (shrink) over the neighbourhood;
  // outside the grid counts as not selected.
  const std::uint8_t outside = 0;
  std::vector<std::uint8_t> tmp(mask_.size());
  for (std::int64_t y = 0; y < height_; ++y)
    for (std::int64_t x = 0; x < width_; ++x) {
      std::uint8_t v = grow ? 0 : 255;
      for (std::int64_t k = -rx; k <= rx; ++k) {
        const std::int64_t sx = x + k;
        const std::uint8_t s = sx < 0 || sx >= width_ ? outside : row(y)[sx];
        v = grow ? std::max(v, s) : std::min(v, s);
      }
      tmp[std::size_t(y * width_ + x)] = v;
    }
  for (std::int64_t y = 0; y < height_; ++y)
    for (std::int64_t x = 0; x < width_; ++x) {
      std::uint8_t v = grow ? 0 : 255;
      for (std::int64_t k = -ry; k <= ry; ++k) {
        const std::int64_t sy = y + k;
        const std::uint8_t s = sy < 0 || sy >= height_ ? outside : tmp[std::size_t(sy * width_ + x)];
        v = grow ? std::max(v, s) : std::min(v, s);
      }
      row(y)[x] = v;
    }
}

CGMutablePathRef createOffsetPath(CGPathRef path, double dx, double dy) {
  if (!path) return nullptr;
  CGMutablePathRef moved = CGPathCreateMutable();
  const CGAffineTransform t = CGAffineTransformMakeTranslation(dx, dy);
  CGPathAddPath(moved, &t, path);
  return moved;
}

}  // namespace od
