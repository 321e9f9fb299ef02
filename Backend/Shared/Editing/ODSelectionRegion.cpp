#include "Backend/Shared/Editing/ODSelectionRegion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "Backend/Shared/Editing/BezierPathArchive.h"
#include "Backend/Shared/Editing/ODPathBuilder.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/Quartz/PathMask.h"

namespace od {
namespace {

/// The first pixel whose centre is at or above v; also one past the last pixel whose
/// centre lies below v.
std::int64_t firstCentreFrom(double v) { return std::int64_t(std::ceil(v - 0.5)); }

/// Coordinates of the core stay far inside this.
constexpr std::int64_t kGridLimit = std::int64_t(1) << 24;
/// The most mask pixels a region holds (256 MB of mask).
constexpr std::int64_t kMaxMaskPixels = std::int64_t(1) << 28;

void reportInconsistency(const char* what) { std::fprintf(stderr, "[OD] Internal inconsistency: %s\n", what); }

bool nearlyZero(double v) { return std::fabs(v) < 0.00001; }

/// A one-dimensional minimum (shrink) or maximum (grow) filter of the given radius over
/// n samples spaced by stride; samples beyond the ends count as unselected.
void filterLine(std::uint8_t* line, std::size_t stride, std::int64_t n, std::int64_t radius, bool grow,
                std::vector<std::int64_t>& prefix) {
  prefix.assign(std::size_t(n + 1), 0);
  for (std::int64_t i = 0; i < n; ++i) prefix[std::size_t(i + 1)] = prefix[std::size_t(i)] + (line[std::size_t(i) * stride] != 0);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t lo = i - radius, hi = i + radius + 1;
    const std::int64_t count = prefix[std::size_t(std::clamp<std::int64_t>(hi, 0, n))] -
                               prefix[std::size_t(std::clamp<std::int64_t>(lo, 0, n))];
    const bool on = grow ? count > 0 : (lo >= 0 && hi <= n && count == hi - lo);
    line[std::size_t(i) * stride] = on ? 255 : 0;
  }
}

}  // namespace

ODSelectionRegion::ODSelectionRegion()
    : limitX0_(-kGridLimit),
      limitY0_(-kGridLimit),
      limitX1_(kGridLimit),
      limitY1_(kGridLimit),
      bounds_(CGRectMake(0, 0, 0, 0)),
      hasPixels_(false) {}

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::initEmptyWithSize(CGSize size) {
  auto r = std::make_shared<ODSelectionRegion>();
  const double w = std::trunc(size.width), h = std::trunc(size.height);
  if (!(w > 0) || !(h > 0)) {
    // Callers hand over image sizes: an empty one is their mistake. They get an empty
    // region with nothing to grow from rather than none at all.
    reportInconsistency("Empty size");
    return r;
  }
  r->width_ = std::int64_t(std::min<double>(w, double(kGridLimit)));
  r->height_ = std::int64_t(std::min<double>(h, double(kGridLimit)));
  // Additions far away from the canvas must not buy unbounded mask memory: the grid
  // grows at most by the canvas's longer side beyond each edge.
  const std::int64_t margin = std::max<std::int64_t>({r->width_, r->height_, 1024});
  r->limitX0_ = -margin, r->limitY0_ = -margin;
  r->limitX1_ = r->width_ + margin, r->limitY1_ = r->height_ + margin;
  if (r->width_ * r->height_ > kMaxMaskPixels) {
    r->lastError_ = memFullErr;
    r->width_ = r->height_ = 0;
  }
  return r;
}

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::fromSelection(const ODSelection& selection) {
  if (auto* region = dynamic_cast<const ODSelectionRegion*>(&selection)) return region->copyRegion();
  auto r = std::make_shared<ODSelectionRegion>();
  r->addRect(selection.bounds());
  return r;
}

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::initWithBitmap(const ODQuickDrawBitMap* bitmap) {
  if (!bitmap) {
    reportInconsistency("Bitmap is NULL");
    return nullptr;
  }
  const Rect& b = bitmap->bounds;
  const double w = std::abs(double(b.right) - double(b.left)), h = std::abs(double(b.bottom) - double(b.top));
  if (w <= 0 || h <= 0) return nullptr;
  auto r = initEmptyWithSize(CGSize{w, h});
  r->setBitMap(*bitmap);
  return r;
}

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::initWithPath(CGPathRef path, CGSize imageSize) {
  auto r = initEmptyWithSize(imageSize);
  r->addPath(path);
  return r;
}

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::initWithPasteboard(const std::vector<std::uint8_t>* regionData,
                                                                         const std::vector<std::uint8_t>* rectData,
                                                                         CGSize imageSize, OSErr* error) {
  if (error) *error = noErr;
  auto r = initEmptyWithSize(imageSize);
  if (regionData && !regionData->empty()) {
    ODArchivedBezierPath::registerClass();
    auto archived = KeyedUnarchiver::unarchiveObjectOfClass<ODArchivedBezierPath>(*regionData);
    CGPtr<CGPath> path(archived ? archived->createPath() : nullptr);
    r->addPath(path.get());
  } else if (rectData && rectData->size() == 4 * sizeof(double)) {
    // Only a rectangle's exact 32 bytes: data of another program and length is no rectangle.
    double v[4];
    std::memcpy(v, rectData->data(), sizeof v);
    if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]))
      r->addRect(CGRectMake(v[0], v[1], v[2], v[3]));
  }
  if (r->lastError_ != noErr) {
    if (error) *error = r->lastError_;
    return nullptr;
  }
  return r;
}

std::shared_ptr<ODSelection> ODSelectionRegion::copy() const { return copyRegion(); }

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::copyRegion() const {
  auto r = std::make_shared<ODSelectionRegion>();
  r->x0_ = x0_, r->y0_ = y0_, r->width_ = width_, r->height_ = height_;
  r->sx0_ = sx0_, r->sy0_ = sy0_, r->sw_ = sw_, r->sh_ = sh_;
  r->mask_ = mask_;
  r->limitX0_ = limitX0_, r->limitY0_ = limitY0_, r->limitX1_ = limitX1_, r->limitY1_ = limitY1_;
  r->lastError_ = lastError_;
  // The outlines are never changed once made: the copy shares them.
  r->rectPath_ = rectPath_;
  r->bounds_ = bounds_;
  r->hasPixels_ = hasPixels_;
  r->runPath_ = runPath_;
  r->tracedPath_ = tracedPath_;
  return r;
}

// ---- queries ----

CGRect ODSelectionRegion::bounds() const {
  if (!bounds_) bounds_ = scanPixelBounds();
  return *bounds_;
}

CGRect ODSelectionRegion::scanPixelBounds() const {
  // The first and last rows and columns holding a selected pixel.
  std::int64_t minY = -1, maxY = -1;
  for (std::int64_t y = 0; y < sh_ && minY < 0; ++y)
    if (std::memchr(stored(y), 255, std::size_t(sw_))) minY = y;
  hasPixels_ = minY >= 0;
  if (minY < 0) return CGRectMake(0, 0, 0, 0);
  for (std::int64_t y = sh_ - 1; y >= minY && maxY < 0; --y)
    if (std::memchr(stored(y), 255, std::size_t(sw_))) maxY = y;
  std::int64_t minX = sw_, maxX = -1;
  for (std::int64_t y = minY; y <= maxY; ++y) {
    const std::uint8_t* r = stored(y);
    for (std::int64_t x = 0; x < minX; ++x)
      if (r[x]) {
        minX = x;
        break;
      }
    for (std::int64_t x = sw_ - 1; x > maxX; --x)
      if (r[x]) {
        maxX = x;
        break;
      }
  }
  return CGRectMake(double(sx0_ + minX), double(sy0_ + minY), double(maxX - minX + 1), double(maxY - minY + 1));
}

CGRect ODSelectionRegion::availableBounds() const {
  return CGRectMake(double(x0_), double(y0_), double(width_), double(height_));
}

bool ODSelectionRegion::isEmpty() const {
  if (!hasPixels_) hasPixels_ = !mask_->empty() && std::memchr(mask_->data(), 255, mask_->size()) != nullptr;
  return !*hasPixels_;
}

bool ODSelectionRegion::isRectangle() const {
  if (isEmpty()) return false;
  const CGRect b = scanPixelBounds();
  if (CGRectIsEmpty(b)) return false;
  const std::int64_t bx = std::int64_t(b.origin.x) - sx0_, ex = std::int64_t(CGRectGetMaxX(b)) - sx0_;
  for (std::int64_t y = std::int64_t(b.origin.y) - sy0_; y < std::int64_t(CGRectGetMaxY(b)) - sy0_; ++y)
    if (std::memchr(stored(y) + bx, 0, std::size_t(ex - bx))) return false;
  return true;
}

bool ODSelectionRegion::containsPixel(std::int64_t x, std::int64_t y) const {
  x -= sx0_;
  y -= sy0_;
  return x >= 0 && y >= 0 && x < sw_ && y < sh_ && stored(y)[x] != 0;
}

bool ODSelectionRegion::hitTest(CGPoint point) const {
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !CGRectContainsPoint(availableBounds(), point))
    return false;
  return containsPixel(std::int64_t(std::floor(point.x)), std::int64_t(std::floor(point.y)));
}

// ---- outlines ----

CGMutablePathRef ODSelectionRegion::newCGPath() const {
  CGPathRef outline = runOutline();
  return outline ? CGPathCreateMutableCopy(outline) : nullptr;
}

CGPathRef ODSelectionRegion::sharedCGPath() const { return CGPathRetain(runOutline()); }

CGPathRef ODSelectionRegion::runOutline() const {
  if (isEmpty()) return nullptr;
  if (runPath_) return runPath_.get();
  if (!filledRuns_) {
    // The runs of every row of the stored rectangle, found in bands of rows side by side.
    using Run = std::pair<std::uint32_t, std::uint32_t>;
    struct BandRuns {
      std::vector<Run> runs;
      std::vector<std::size_t> count;  // per row
    };
    const auto plan = rowBandPlan(std::size_t(sh_), std::size_t(sw_));
    std::vector<BandRuns> found(plan.size());
    runIndexedRowBands(plan, [&](std::size_t b, std::size_t firstRow, std::size_t endRow) {
      BandRuns& out = found[b];
      for (std::size_t y = firstRow; y < endRow; ++y) {
        const std::size_t before = out.runs.size();
        const std::uint8_t* r = stored(std::int64_t(y));
        const std::uint8_t* end = r + sw_;
        for (const std::uint8_t* p = r; p < end;) {
          const auto* on = static_cast<const std::uint8_t*>(std::memchr(p, 255, std::size_t(end - p)));
          if (!on) break;
          const auto* zero = static_cast<const std::uint8_t*>(std::memchr(on, 0, std::size_t(end - on)));
          const std::uint8_t* off = zero ? zero : end;
          out.runs.emplace_back(std::uint32_t(on - r), std::uint32_t(off - r));
          p = off;
        }
        out.count.push_back(out.runs.size() - before);
      }
    });
    FilledRuns all{sx0_, sy0_, {}};
    all.rows.rowStart.assign(1, 0);
    for (const BandRuns& b : found) {
      all.rows.runs.insert(all.rows.runs.end(), b.runs.begin(), b.runs.end());
      for (std::size_t n : b.count) all.rows.rowStart.push_back(all.rows.rowStart.back() + n);
    }
    filledRuns_ = std::move(all);
  }
  const FilledRuns& from = *filledRuns_;
  const PathMaskRuns& rows = from.rows;
  const std::int64_t height = std::int64_t(rows.rowStart.size()) - 1;
  // A run continues upwards while the rows above have the same run. The open runs and a
  // row's runs are both in left-to-right order and do not overlap, so one walk over both
  // pairs them: the time is linear in the runs.
  struct OpenRun {
    std::int64_t x0, x1, y0;
  };
  std::vector<OpenRun> open, next;
  std::vector<CGRect> rects;
  auto close = [&](const OpenRun& run, std::int64_t yEnd) {
    rects.push_back(
        CGRectMake(double(from.x + run.x0), double(from.y + run.y0), double(run.x1 - run.x0), double(yEnd - run.y0)));
  };
  for (std::int64_t y = 0; y <= height; ++y) {
    const std::size_t first = y < height ? rows.rowStart[std::size_t(y)] : 0;
    const std::size_t end = y < height ? rows.rowStart[std::size_t(y) + 1] : 0;
    next.clear();
    std::size_t i = 0;
    for (std::size_t r = first; r < end; ++r) {
      const std::int64_t s = rows.runs[r].first, e = rows.runs[r].second;
      while (i < open.size() && open[i].x0 < s) close(open[i++], y);
      if (i < open.size() && open[i].x0 == s && open[i].x1 == e) next.push_back(open[i++]);
      else next.push_back(OpenRun{s, e, y});
    }
    while (i < open.size()) close(open[i++], y);
    open.swap(next);
  }
  filledRuns_.reset();
  runPath_ = CGPtr<CGPath>(CGPathCreateMutable());
  CGPathAddRects(runPath_.get(), nullptr, rects.data(), rects.size());
  return runPath_.get();
}

CGMutablePathRef ODSelectionRegion::newTracedPath() const {
  if (rectPath_) return CGPathCreateMutableCopy(rectPath_.get());
  if (!tracedPath_) {
    // Only the selected pixels' bounds are traced: the outline is the same, moved.
    const CGRect b = scanPixelBounds();
    const std::int64_t bx = std::int64_t(b.origin.x), by = std::int64_t(b.origin.y);
    const std::int64_t w = std::int64_t(b.size.width), h = std::int64_t(b.size.height);
    std::vector<std::uint8_t> work(std::size_t(w * h));
    for (std::int64_t y = 0; y < h; ++y)
      std::memcpy(work.data() + std::size_t(y * w), stored(by + y - sy0_) + (bx - sx0_), std::size_t(w));
    CGPtr<CGPath> traced(ODPathBuilder::pathFromBottomUpMask(work, w, h));
    tracedPath_ = CGPtr<CGPath>(createOffsetPath(traced.get(), double(bx), double(by)));
  }
  return tracedPath_ ? CGPathCreateMutableCopy(tracedPath_.get()) : nullptr;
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

// ---- growing ----

void ODSelectionRegion::growGridTo(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  if (x1 <= x0 || y1 <= y0) return;
  // Only the part inside the area around the canvas is taken.
  x0 = std::max(x0, limitX0_), y0 = std::max(y0, limitY0_);
  x1 = std::min(x1, limitX1_), y1 = std::min(y1, limitY1_);
  if (x1 <= x0 || y1 <= y0) return;
  const std::int64_t nx0 = width_ ? std::min(x0, x0_) : x0, ny0 = height_ ? std::min(y0, y0_) : y0;
  const std::int64_t nx1 = width_ ? std::max(x1, x0_ + width_) : x1, ny1 = height_ ? std::max(y1, y0_ + height_) : y1;
  if (nx0 == x0_ && ny0 == y0_ && nx1 == x0_ + width_ && ny1 == y0_ + height_) return;
  const std::int64_t nw = nx1 - nx0, nh = ny1 - ny0;
  if (nw * nh > kMaxMaskPixels) {
    lastError_ = memFullErr;
    std::fprintf(stderr, "[OD] The selection mask cannot grow to %lld x %lld pixels\n", static_cast<long long>(nw),
                 static_cast<long long>(nh));
    return;
  }
  x0_ = nx0, y0_ = ny0, width_ = nw, height_ = nh;
}

bool ODSelectionRegion::store(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  x0 = std::max(x0, x0_), y0 = std::max(y0, y0_);
  x1 = std::min(x1, x0_ + width_), y1 = std::min(y1, y0_ + height_);
  if (x1 <= x0 || y1 <= y0) return true;
  const bool had = sw_ > 0 && sh_ > 0;
  if (had && x0 >= sx0_ && y0 >= sy0_ && x1 <= sx0_ + sw_ && y1 <= sy0_ + sh_) return true;
  std::int64_t nx0 = x0, ny0 = y0, nx1 = x1, ny1 = y1;
  if (had) {
    nx0 = std::min(x0, sx0_), ny0 = std::min(y0, sy0_);
    nx1 = std::max(x1, sx0_ + sw_), ny1 = std::max(y1, sy0_ + sh_);
    // A growing side takes half the new size more, so that shapes added one beside the
    // other copy the stored pixels a bounded number of times in all.
    const std::int64_t padX = (nx1 - nx0) / 2, padY = (ny1 - ny0) / 2;
    if (nx0 < sx0_) nx0 = std::max(nx0 - padX, x0_);
    if (nx1 > sx0_ + sw_) nx1 = std::min(nx1 + padX, x0_ + width_);
    if (ny0 < sy0_) ny0 = std::max(ny0 - padY, y0_);
    if (ny1 > sy0_ + sh_) ny1 = std::min(ny1 + padY, y0_ + height_);
  }
  const std::int64_t nw = nx1 - nx0, nh = ny1 - ny0;
  std::shared_ptr<MaskBytes> grown;
  try {
    grown = std::make_shared<MaskBytes>(std::size_t(nw * nh), std::uint8_t(0));
  } catch (const std::bad_alloc&) {
    lastError_ = memFullErr;
    return false;
  }
  const ODSelectionRegion& self = *this;  // reads leave a shared mask shared
  for (std::int64_t y = 0; y < sh_; ++y)
    std::memcpy(grown->data() + std::size_t((y + sy0_ - ny0) * nw + (sx0_ - nx0)), self.stored(y), std::size_t(sw_));
  mask_ = std::move(grown);
  sx0_ = nx0, sy0_ = ny0, sw_ = nw, sh_ = nh;
  return true;
}

void ODSelectionRegion::trimStorage(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  x0 = std::max(x0, sx0_), y0 = std::max(y0, sy0_);
  x1 = std::min(x1, sx0_ + sw_), y1 = std::min(y1, sy0_ + sh_);
  if (x1 <= x0 || y1 <= y0) {
    mask_ = std::make_shared<MaskBytes>();
    sx0_ = sy0_ = sw_ = sh_ = 0;
    return;
  }
  if (x0 == sx0_ && y0 == sy0_ && x1 == sx0_ + sw_ && y1 == sy0_ + sh_) return;
  const std::int64_t nw = x1 - x0, nh = y1 - y0;
  auto narrowed = std::make_shared<MaskBytes>(std::size_t(nw * nh));  // every row is copied
  const ODSelectionRegion& self = *this;
  for (std::int64_t y = 0; y < nh; ++y)
    std::memcpy(narrowed->data() + std::size_t(y * nw), self.stored(y + y0 - sy0_) + (x0 - sx0_), std::size_t(nw));
  mask_ = std::move(narrowed);
  sx0_ = x0, sy0_ = y0, sw_ = nw, sh_ = nh;
}

// ---- additions ----

void ODSelectionRegion::addRect(CGRect rect) {
  rect = CGRectStandardize(rect);
  if (CGRectIsEmpty(rect) || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
      !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
    return;
  // Known after the first addition: adding run after run never scans the mask.
  const bool wasEmpty = isEmpty() && !rectPath_;
  const double lx0 = double(limitX0_), ly0 = double(limitY0_), lx1 = double(limitX1_), ly1 = double(limitY1_);
  const CGRect inside = CGRectMake(std::clamp(rect.origin.x, lx0, lx1), std::clamp(rect.origin.y, ly0, ly1), 0, 0);
  const double maxX = std::clamp(CGRectGetMaxX(rect), lx0, lx1), maxY = std::clamp(CGRectGetMaxY(rect), ly0, ly1);
  const std::int64_t x0 = firstCentreFrom(inside.origin.x), x1 = firstCentreFrom(maxX);
  const std::int64_t y0 = firstCentreFrom(inside.origin.y), y1 = firstCentreFrom(maxY);
  if (x1 <= x0 || y1 <= y0) return;
  growGridTo(x0, y0, x1, y1);
  const std::int64_t bx = std::max(x0, x0_), ex = std::min(x1, x0_ + width_);
  const std::int64_t by = std::max(y0, y0_), ey = std::min(y1, y0_ + height_);
  if (ex <= bx || ey <= by || !store(bx, by, ex, ey)) return;
  for (std::int64_t y = by; y < ey; ++y) std::memset(stored(y - sy0_) + (bx - sx0_), 255, std::size_t(ex - bx));
  invalidateCache();
  // The bounds take the rectangle as given; a part the mask could not take is left out.
  const bool whole = bx == x0 && ex == x1 && by == y0 && ey == y1 && inside.origin.x == rect.origin.x &&
                     inside.origin.y == rect.origin.y && maxX == CGRectGetMaxX(rect) && maxY == CGRectGetMaxY(rect);
  const CGRect added = whole ? rect : CGRectMake(double(bx), double(by), double(ex - bx), double(ey - by));
  if (wasEmpty) bounds_ = added;
  else if (bounds_) bounds_ = CGRectUnion(*bounds_, added);
  hasPixels_ = true;
  // A plain rectangle keeps its exact outline: it is never traced.
  if (wasEmpty && whole) {
    rectPath_ = CGPtr<CGPath>(CGPathCreateMutable());
    CGPathAddRect(rectPath_.get(), nullptr, rect);
  }
}

void ODSelectionRegion::addEllipseInRect(CGRect rect) {
  rect = CGRectStandardize(rect);
  if (CGRectIsEmpty(rect)) return;
  CGPtr<CGPath> path(CGPathCreateMutable());
  CGPathAddEllipseInRect(path.get(), nullptr, rect);
  fillPath(path.get(), true);
}

void ODSelectionRegion::addPath(CGPathRef path) { fillPath(path, true); }

void ODSelectionRegion::fillPath(CGPathRef path, bool evenOdd) {
  if (!path || CGPathIsEmpty(path)) return;
  CGRect box = CGPathGetPathBoundingBox(path);
  if (CGRectIsNull(box) || !std::isfinite(box.origin.x) || !std::isfinite(box.origin.y) ||
      !std::isfinite(box.size.width) || !std::isfinite(box.size.height))
    return;
  box = CGRectIntersection(CGRectIntegral(box), CGRectMake(double(limitX0_), double(limitY0_),
                                                           double(limitX1_ - limitX0_), double(limitY1_ - limitY0_)));
  if (CGRectIsEmpty(box)) return;
  growGridTo(std::int64_t(box.origin.x), std::int64_t(box.origin.y), std::int64_t(CGRectGetMaxX(box)),
             std::int64_t(CGRectGetMaxY(box)));
  const std::int64_t bx = std::max<std::int64_t>(std::int64_t(box.origin.x), x0_);
  const std::int64_t by = std::max<std::int64_t>(std::int64_t(box.origin.y), y0_);
  const std::int64_t ex = std::min<std::int64_t>(std::int64_t(CGRectGetMaxX(box)), x0_ + width_);
  const std::int64_t ey = std::min<std::int64_t>(std::int64_t(CGRectGetMaxY(box)), y0_ + height_);
  if (ex <= bx || ey <= by) return;
  const bool wasEmpty = isEmpty();
  const std::int64_t w = ex - bx, h = ey - by;
  // An empty region takes the box as its stored rectangle, which the fill writes in full;
  // else the stored rectangle grows over the box and the fill adds to it.
  if (wasEmpty) {
    try {
      mask_ = std::make_shared<MaskBytes>(std::size_t(w * h));
    } catch (const std::bad_alloc&) {
      lastError_ = memFullErr;
      return;
    }
    sx0_ = bx, sy0_ = by, sw_ = w, sh_ = h;
  } else if (!store(bx, by, ex, ey)) {
    return;
  }
  // Filling an empty region finds its runs, from which its outline is made.
  PathMaskExtent covered;
  PathMaskRuns runs;
  const bool any = fillPathIntoMask(path, evenOdd, CGPointMake(double(bx), double(by)), stored(by - sy0_) + (bx - sx0_),
                                    std::size_t(sw_), std::size_t(w), std::size_t(h),
                                    wasEmpty ? PathMaskWrite::replace : PathMaskWrite::add, &covered,
                                    wasEmpty ? &runs : nullptr);
  invalidateCache();
  if (wasEmpty && any) filledRuns_ = FilledRuns{bx, by, std::move(runs)};
  if (!any) {
    if (wasEmpty) trimStorage(0, 0, 0, 0);
    return;
  }
  const CGRect added = CGRectMake(double(bx + covered.x0), double(by + covered.y0), double(covered.x1 - covered.x0),
                                  double(covered.y1 - covered.y0));
  if (wasEmpty) bounds_ = added;
  else if (bounds_) bounds_ = CGRectUnion(*bounds_, added);
  hasPixels_ = true;
}

void ODSelectionRegion::unionWithSelection(const ODSelectionRegion& other) {
  const CGRect b = other.bounds();
  if (CGRectIsEmpty(b)) return;
  const bool wasEmpty = isEmpty();
  const CGRect before = wasEmpty ? b : bounds();
  // Every pixel the other's bounds touch (they may be fractional).
  const std::int64_t bx0 = std::int64_t(std::floor(b.origin.x)), by0 = std::int64_t(std::floor(b.origin.y));
  const std::int64_t bx1 = std::int64_t(std::ceil(CGRectGetMaxX(b))), by1 = std::int64_t(std::ceil(CGRectGetMaxY(b)));
  growGridTo(bx0, by0, bx1, by1);
  // Where both grids and the other's stored pixels meet.
  const std::int64_t ux0 = std::max({bx0, x0_, other.sx0_}), ux1 = std::min({bx1, x0_ + width_, other.sx0_ + other.sw_});
  const std::int64_t uy0 = std::max({by0, y0_, other.sy0_}), uy1 = std::min({by1, y0_ + height_, other.sy0_ + other.sh_});
  std::uint8_t any = 0;
  if (ux1 > ux0 && uy1 > uy0 && store(ux0, uy0, ux1, uy1))
    for (std::int64_t y = uy0; y < uy1; ++y) {
      const std::uint8_t* src = other.stored(y - other.sy0_) + (ux0 - other.sx0_);
      std::uint8_t* dst = stored(y - sy0_) + (ux0 - sx0_);
      for (std::int64_t x = 0; x < ux1 - ux0; ++x) {
        dst[x] |= src[x];  // both hold 0 or 255
        any |= src[x];
      }
    }
  invalidateCache();
  if (!any) return;
  // Pixels the mask could not take leave the bounds to be found again.
  if (lastError_ != noErr) bounds_.reset();
  else bounds_ = wasEmpty ? b : CGRectUnion(before, b);
  hasPixels_ = true;
}

void ODSelectionRegion::subtractSelection(const ODSelectionRegion& other) {
  const std::int64_t ux0 = std::max(sx0_, other.sx0_), ux1 = std::min(sx0_ + sw_, other.sx0_ + other.sw_);
  const std::int64_t uy0 = std::max(sy0_, other.sy0_), uy1 = std::min(sy0_ + sh_, other.sy0_ + other.sh_);
  for (std::int64_t y = uy0; y < uy1 && ux1 > ux0; ++y) {
    const std::uint8_t* src = other.stored(y - other.sy0_) + (ux0 - other.sx0_);
    std::uint8_t* dst = stored(y - sy0_) + (ux0 - sx0_);
    for (std::int64_t x = 0; x < ux1 - ux0; ++x) dst[x] &= std::uint8_t(~src[x]);
  }
  invalidateCache();
  forgetBounds();
}

void ODSelectionRegion::intersectWithSelection(const ODSelectionRegion& other) {
  // Stored pixels outside the other's stored rectangle are cleared, the rest masked by it.
  const std::int64_t ux0 = std::clamp(other.sx0_, sx0_, sx0_ + sw_);
  const std::int64_t ux1 = std::clamp(other.sx0_ + other.sw_, ux0, sx0_ + sw_);
  for (std::int64_t y = 0; y < sh_; ++y) {
    std::uint8_t* r = stored(y);
    const std::int64_t iy = y + sy0_;
    if (iy < other.sy0_ || iy >= other.sy0_ + other.sh_ || ux1 <= ux0) {
      std::memset(r, 0, std::size_t(sw_));
      continue;
    }
    std::memset(r, 0, std::size_t(ux0 - sx0_));
    std::memset(r + (ux1 - sx0_), 0, std::size_t(sx0_ + sw_ - ux1));
    const std::uint8_t* src = other.stored(iy - other.sy0_) + (ux0 - other.sx0_);
    std::uint8_t* dst = r + (ux0 - sx0_);
    for (std::int64_t x = 0; x < ux1 - ux0; ++x) dst[x] &= src[x];
  }
  invalidateCache();
  forgetBounds();
}

void ODSelectionRegion::intersectWithRect(CGRect rect) {
  rect = CGRectStandardize(rect);
  const std::int64_t x0 = firstCentreFrom(rect.origin.x), x1 = firstCentreFrom(CGRectGetMaxX(rect));
  const std::int64_t y0 = firstCentreFrom(rect.origin.y), y1 = firstCentreFrom(CGRectGetMaxY(rect));
  // Per row: everything outside the rectangle's columns, whole rows outside its rows (a
  // rectangle that holds the whole grid clears nothing).
  const bool holdsGrid = x0 <= x0_ && x1 >= x0_ + width_ && y0 <= y0_ && y1 >= y0_ + height_;
  // A rectangle holding every stored pixel clears none: bounds of whole pixels, which are
  // the selected pixels' own, and the outlines stay as they are.
  const bool holdsStored = holdsGrid || (x0 <= sx0_ && x1 >= sx0_ + sw_ && y0 <= sy0_ && y1 >= sy0_ + sh_);
  if (holdsStored && bounds_ && CGRectIntegral(*bounds_) == *bounds_) return;
  const std::int64_t keepFrom = std::clamp<std::int64_t>(x0 - sx0_, 0, sw_);
  const std::int64_t keepTo = std::clamp<std::int64_t>(x1 - sx0_, keepFrom, sw_);
  for (std::int64_t y = 0; y < sh_ && !holdsGrid; ++y) {
    std::uint8_t* r = stored(y);
    const std::int64_t iy = y + sy0_;
    if (iy < y0 || iy >= y1) {
      std::memset(r, 0, std::size_t(sw_));
      continue;
    }
    std::memset(r, 0, std::size_t(keepFrom));
    std::memset(r + keepTo, 0, std::size_t(sw_ - keepTo));
  }
  invalidateCache();
  forgetBounds();
}

void ODSelectionRegion::setBitMap(const ODQuickDrawBitMap& bitmap) {
  if (!bitmap.baseAddr || bitmap.rowBytes <= 0) return;
  const std::int64_t rowBytes = bitmap.rowBytes;
  const std::int64_t bitmapRows = std::abs(std::int64_t(bitmap.bounds.bottom) - bitmap.bounds.top);
  const std::int64_t bitmapColumns = rowBytes * 8;
  // Grid row k from the top takes bitmap row k, grid column c bit c.
  const std::int64_t rows = std::min(height_, bitmapRows);
  const std::int64_t c0 = std::max<std::int64_t>(0, -x0_), c1 = std::min(width_, bitmapColumns);
  if (rows <= 0 || c1 <= c0 || !store(x0_ + c0, y0_ + height_ - rows, x0_ + c1, y0_ + height_)) return;
  for (std::int64_t k = 0; k < rows; ++k) {
    std::uint8_t* dst = stored(y0_ + height_ - 1 - k - sy0_) + (x0_ - sx0_);
    const std::uint8_t* src = bitmap.baseAddr + k * rowBytes;
    for (std::int64_t c = c0; c < c1; ++c)
      if ((src[c >> 3] >> (7 - (c & 7))) & 1) dst[c] = 255;
  }
  invalidateCache();
  forgetBounds();
}

void ODSelectionRegion::addBitRows(const std::uint8_t* bits, std::size_t rowBytes, std::int64_t width,
                                   std::int64_t height) {
  if (!bits || width <= 0 || height <= 0 || rowBytes < std::size_t((width + 7) / 8)) return;
  // Eight mask bytes for every value of a byte of bits.
  static const auto expanded = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
      std::uint8_t bytes[8];
      for (unsigned k = 0; k < 8; ++k) bytes[k] = (b >> (7 - k)) & 1 ? 255 : 0;
      std::memcpy(&table[b], bytes, 8);
    }
    return table;
  }();
  // The part of the bits the mask covers, in image pixels.
  const std::int64_t cx0 = std::max<std::int64_t>(0, x0_), cx1 = std::min(width, x0_ + width_);
  const std::int64_t cy0 = std::max<std::int64_t>(0, y0_), cy1 = std::min(height, y0_ + height_);
  if (cx1 <= cx0 || cy1 <= cy0) return;
  const bool wasEmpty = isEmpty() && !rectPath_;
  std::int64_t minX = cx1, maxX = -1, minY = -1, maxY = -1;
  // Whole bytes of bits inside [cx0, cx1) expand eight pixels at a time, the ends bit by bit.
  const std::int64_t byteFrom = std::min((cx0 + 7) / 8, cx1 / 8), byteTo = cx1 / 8;
  // A first pass finds the set bits' extent, which the stored rectangle then takes; the
  // second sets the pixels.
  const auto pass = [&](bool write) {
    for (std::int64_t y = cy0; y < cy1; ++y) {
      const std::uint8_t* src = bits + std::size_t(height - 1 - y) * rowBytes;  // bit rows from the top
      std::uint8_t* dst = write ? stored(y - sy0_) - sx0_ : nullptr;             // pixel x at dst[x]
      std::int64_t first = -1, last = -1;
      auto single = [&](std::int64_t x) {
        if (!((src[x >> 3] >> (7 - (x & 7))) & 1)) return;
        if (write) dst[x] = 255;
        if (first < 0) first = x;
        last = x;
      };
      for (std::int64_t x = cx0; x < std::max(cx0, byteFrom * 8); ++x) single(x);
      for (std::int64_t b = byteFrom; b < byteTo; ++b) {
        const std::uint8_t v = src[b];
        if (!v) continue;
        if (write) {
          std::uint8_t* out = dst + b * 8;
          std::uint64_t on = expanded[v], old;
          std::memcpy(&old, out, 8);
          on |= old;
          std::memcpy(out, &on, 8);
        }
        if (first < 0) first = b * 8 + std::countl_zero(v);
        last = b * 8 + 7 - std::countr_zero(v);
      }
      for (std::int64_t x = std::max(cx0, byteTo * 8); x < cx1; ++x) single(x);
      if (first < 0) continue;
      minX = std::min(minX, first), maxX = std::max(maxX, last);
      if (minY < 0) minY = y;
      maxY = y;
    }
  };
  pass(false);
  if (maxY < 0) return;
  // Whole bytes are written: the stored rectangle takes every byte the set bits touch.
  const std::int64_t storeX0 = std::max(cx0, std::min(minX, (minX / 8) * 8));
  const std::int64_t storeX1 = std::min(cx1, std::max(maxX + 1, (maxX / 8 + 1) * 8));
  if (!store(storeX0, minY, storeX1, maxY + 1)) return;
  pass(true);
  invalidateCache();
  const CGRect added = CGRectMake(double(minX), double(minY), double(maxX - minX + 1), double(maxY - minY + 1));
  if (wasEmpty) bounds_ = added;
  else if (bounds_) bounds_ = CGRectUnion(*bounds_, added);
  hasPixels_ = true;
}

// ---- moves ----

void ODSelectionRegion::offset(double dx, double dy) {
  if (nearlyZero(dx) && nearlyZero(dy)) return;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  const std::int64_t mx = std::llround(std::clamp(dx, -double(kGridLimit), double(kGridLimit)));
  const std::int64_t my = std::llround(std::clamp(dy, -double(kGridLimit), double(kGridLimit)));
  if (mx == 0 && my == 0) return;
  const CGRect b = bounds();
  if (CGRectIsEmpty(b)) return;
  // Every pixel of the selection at its new place.
  const std::int64_t tx0 = std::int64_t(std::floor(b.origin.x)) + mx, ty0 = std::int64_t(std::floor(b.origin.y)) + my;
  const std::int64_t tx1 = std::int64_t(std::ceil(CGRectGetMaxX(b))) + mx;
  const std::int64_t ty1 = std::int64_t(std::ceil(CGRectGetMaxY(b))) + my;
  const auto refuse = [&] {
    lastError_ = memFullErr;
    std::fprintf(stderr, "[OD] The selection cannot be moved by (%lld, %lld): the mask cannot reach there\n",
                 static_cast<long long>(mx), static_cast<long long>(my));
  };
  if (tx0 < limitX0_ || ty0 < limitY0_ || tx1 > limitX1_ || ty1 > limitY1_) return refuse();
  // The mask keeps covering the old place and grows to cover the new one.
  growGridTo(tx0, ty0, tx1, ty1);
  if (tx0 < x0_ || ty0 < y0_ || tx1 > x0_ + width_ || ty1 > y0_ + height_) return refuse();
  // The stored rectangle moves with the pixels; one that would leave the grid is first
  // narrowed to the pixels, whose new place the grid holds.
  if (sx0_ + mx < x0_ || sy0_ + my < y0_ || sx0_ + sw_ + mx > x0_ + width_ || sy0_ + sh_ + my > y0_ + height_)
    trimStorage(tx0 - mx, ty0 - my, tx1 - mx, ty1 - my);
  sx0_ += mx, sy0_ += my;
  CGPtr<CGPath> rect;
  if (rectPath_) rect = CGPtr<CGPath>(createOffsetPath(rectPath_.get(), double(mx), double(my)));
  invalidateCache();
  rectPath_ = std::move(rect);
  bounds_ = CGRectOffset(b, double(mx), double(my));
}

void ODSelectionRegion::inset(double dx, double dy) {
  if (nearlyZero(dx) && nearlyZero(dy)) return;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  const CGRect b = bounds();
  if (CGRectIsEmpty(b)) {
    reportInconsistency("Bounds are empty");
    return;
  }
  const CGRect target = CGRectInset(b, dx, dy);
  if (CGRectIsEmpty(target) || CGRectIsNull(target)) {
    mask_ = std::make_shared<MaskBytes>();
    sx0_ = sy0_ = sw_ = sh_ = 0;
    invalidateCache();
    bounds_ = CGRectMake(0, 0, 0, 0);
    hasPixels_ = false;
    return;
  }
  const std::int64_t nx = std::int64_t(std::floor(dx)), ny = std::int64_t(std::floor(dy));
  growGridTo(std::int64_t(std::floor(target.origin.x)), std::int64_t(std::floor(target.origin.y)),
             std::int64_t(std::ceil(CGRectGetMaxX(target))), std::int64_t(std::ceil(CGRectGetMaxY(target))));
  // Growing reaches pixels beside the selected ones: the stored rectangle takes them
  // first. Outside it every pixel stays unselected, as beyond the grid.
  const std::int64_t gx = nx < 0 ? std::min(-nx, kGridLimit) : 0, gy = ny < 0 ? std::min(-ny, kGridLimit) : 0;
  if ((gx || gy) && !store(std::int64_t(std::floor(b.origin.x)) - gx, std::int64_t(std::floor(b.origin.y)) - gy,
                           std::int64_t(std::ceil(CGRectGetMaxX(b))) + gx, std::int64_t(std::ceil(CGRectGetMaxY(b))) + gy))
    return;
  std::vector<std::int64_t> prefix;
  auto horizontal = [&] {
    if (nx == 0) return;
    for (std::int64_t y = 0; y < sh_; ++y) filterLine(stored(y), 1, sw_, std::llabs(nx), nx < 0, prefix);
  };
  auto vertical = [&] {
    if (ny == 0) return;
    for (std::int64_t x = 0; x < sw_; ++x) filterLine(ownMask() + x, std::size_t(sw_), sh_, std::llabs(ny), ny < 0, prefix);
  };
  // The shrinking axis goes first.
  if (dx < 0 && dy > 0) vertical(), horizontal();
  else horizontal(), vertical();
  invalidateCache();
  forgetBounds();
}

void ODSelectionRegion::mapFromRect(CGRect from, CGRect to) {
  if (from == to) return;
  const CGRect b = bounds();
  offset(CGRectGetMidX(to) - CGRectGetMidX(b), CGRectGetMidY(to) - CGRectGetMidY(b));
  inset((from.size.width - to.size.width) / 2, (from.size.height - to.size.height) / 2);
}

// ---- coding ----

void ODSelectionRegion::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(ArchivedGeometryValue::sizeValue(double(width_), double(height_)), "size");
  const CGPoint origin = imageOrigin();
  coder.encodeObject(ArchivedGeometryValue::pointValue(origin.x, origin.y), "imageOrigin");
  CGPtr<CGPath> outline(newTracedPath());
  coder.encodeObject(ODArchivedBezierPath::fromPath(outline.get()), "path");
}

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::initWithCoder(KeyedUnarchiver& coder) {
  ODArchivedBezierPath::registerClass();
  auto size = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("size"));
  if (!size || !(size->width >= 1) || !(size->height >= 1) || !(size->width <= double(kGridLimit)) ||
      !(size->height <= double(kGridLimit)) || std::trunc(size->width) * std::trunc(size->height) > double(kMaxMaskPixels))
    return nullptr;
  // An origin is a place inside the mask: anything else is no region of an image.
  auto origin = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("imageOrigin"));
  const double ox = origin ? std::trunc(origin->x) : 0, oy = origin ? std::trunc(origin->y) : 0;
  if (!(ox >= 0) || !(oy >= 0) || !(ox < size->width) || !(oy < size->height)) return nullptr;
  auto region = initEmptyWithSize(CGSize{size->width, size->height});
  if (region->width_ == 0) return nullptr;
  // The whole mask moves so that the image's (0, 0) lies at the origin; the area the
  // region may grow into moves with it.
  const std::int64_t mx = std::int64_t(ox), my = std::int64_t(oy);
  region->x0_ = -mx, region->y0_ = -my;
  region->limitX0_ -= mx, region->limitX1_ -= mx, region->limitY0_ -= my, region->limitY1_ -= my;
  auto archived = std::dynamic_pointer_cast<ODArchivedBezierPath>(coder.decodeObject("path"));
  CGPtr<CGPath> path(archived ? archived->createPath() : nullptr);
  region->addPath(path.get());
  return region;
}

void ODSelectionRegion::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    ODArchivedBezierPath::registerClass();
    KeyedUnarchiver::registerClass("ODSelectionRegion", [](KeyedUnarchiver& coder) -> std::shared_ptr<ArchivableObject> {
      auto region = initWithCoder(coder);
      return region ? std::make_shared<ODSelectionRegionArchive>(std::move(region)) : nullptr;
    });
  });
}

CGMutablePathRef createOffsetPath(CGPathRef path, double dx, double dy) {
  if (!path) return nullptr;
  CGMutablePathRef moved = CGPathCreateMutable();
  const CGAffineTransform t = CGAffineTransformMakeTranslation(dx, dy);
  CGPathAddPath(moved, &t, path);
  return moved;
}

}  // namespace od
