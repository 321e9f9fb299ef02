#include "Backend/Shared/Editing/PenOverlay.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Backend/Shared/Editing/RoundSegments.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/HugePages.h"

namespace od {
namespace {

/// A rectangle (origin bottom left) as whole device rows of a context: left column, top
/// memory row, width and height; false when it is not whole pixels inside the context.
bool penDeviceRows(CGContextRef c, CGRect r, std::size_t* x, std::size_t* top, std::size_t* w, std::size_t* h) {
  const double W = double(CGBitmapContextGetWidth(c)), H = double(CGBitmapContextGetHeight(c));
  if (r.origin.x != std::floor(r.origin.x) || r.origin.y != std::floor(r.origin.y) ||
      r.size.width != std::floor(r.size.width) || r.size.height != std::floor(r.size.height))
    return false;
  if (r.origin.x < 0 || r.origin.y < 0 || CGRectGetMaxX(r) > W || CGRectGetMaxY(r) > H || CGRectIsEmpty(r)) return false;
  *x = std::size_t(r.origin.x);
  *top = std::size_t(H - CGRectGetMaxY(r));
  *w = std::size_t(r.size.width);
  *h = std::size_t(r.size.height);
  return true;
}

/// A context of the source's layout holding the source's whole-pixel rectangle r, or
/// (back) the part's rows written into the source at r.
CGContextRef penCopyOfPart(CGContextRef source, CGRect r) {
  std::size_t x, top, w, h;
  if (!source || !CGBitmapContextGetData(source) || !penDeviceRows(source, r, &x, &top, &w, &h)) return nullptr;
  CGContextRef part = ODQCreateBitmapContextLike(source, w, h);
  if (!part || CGBitmapContextGetBitsPerPixel(part) != CGBitmapContextGetBitsPerPixel(source)) {
    if (part) CGContextRelease(part);
    return nullptr;
  }
  const std::size_t bytes = CGBitmapContextGetBitsPerPixel(source) / 8;
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(source));
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(part));
  const std::size_t sr = CGBitmapContextGetBytesPerRow(source), dr = CGBitmapContextGetBytesPerRow(part);
  for (std::size_t y = 0; y < h; ++y) std::memcpy(dst + y * dr, src + (top + y) * sr + x * bytes, w * bytes);
  return part;
}

void penPutPartBack(CGContextRef part, CGContextRef target, CGRect r) {
  std::size_t x, top, w, h;
  if (!part || !target || !penDeviceRows(target, r, &x, &top, &w, &h)) return;
  const std::size_t bytes = CGBitmapContextGetBitsPerPixel(target) / 8;
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(part));
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(target));
  const std::size_t sr = CGBitmapContextGetBytesPerRow(part), dr = CGBitmapContextGetBytesPerRow(target);
  for (std::size_t y = 0; y < h; ++y) std::memcpy(dst + (top + y) * dr + x * bytes, src + y * sr, w * bytes);
}

/// The first pixel from i on (of w) of an overlay row that holds any paint, w when none
/// does. Four pixels are tested at a time: a stroke covers a small part of the box it
/// dirties, and the merge would otherwise spend its time on the empty rest.
std::size_t penNextPaintedPixel(const std::uint8_t* row, std::size_t i, std::size_t w) {
  for (; i + 4 <= w; i += 4) {
    std::uint64_t a, b;
    std::memcpy(&a, row + 4 * i, 8);
    std::memcpy(&b, row + 4 * i + 8, 8);
    if ((a | b) != 0) break;
  }
  while (i < w && row[4 * i] == 0) ++i;
  return i;
}

bool isEightBitARGB(CGContextRef c) {
  return c && CGBitmapContextGetBitsPerComponent(c) == 8 && CGBitmapContextGetBitsPerPixel(c) == 32 &&
         CGBitmapContextGetAlphaInfo(c) == kCGImageAlphaPremultipliedFirst;
}

bool isEightBitXRGB(CGContextRef c) {
  return c && CGBitmapContextGetBitsPerComponent(c) == 8 && CGBitmapContextGetBitsPerPixel(c) == 32 &&
         CGBitmapContextGetAlphaInfo(c) == kCGImageAlphaNoneSkipFirst &&
         CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c)) == kCGColorSpaceModelRGB;
}

}  // namespace

std::shared_ptr<ODPenOverlay> ODPenOverlay::initWithLayer(const std::shared_ptr<ODBitmapLayer>& layer) {
  std::shared_ptr<ODPenOverlay> overlay(new ODPenOverlay());
  overlay->layer_ = layer;
  if (CGContextRef image = layer ? layer->imageContext() : nullptr) {
    // RGB with premultiplied alpha at the layer's bits per component; it starts
    // transparent.
    const std::size_t bits = CGBitmapContextGetBitsPerComponent(image) > 8 ? 16 : 8;
    overlay->context_ = CGPtr<CGContext>(ODQCreateBitmapContextForColorModel(
        CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image), 4 * bits, kODQModelRGB, true));
  }
  return overlay;
}

void ODPenOverlay::drawLineFromPoint(CGPoint from, CGPoint to, bool antialias, double pressure) {
  CGContextRef c = context_.get();
  if (!c) return;
  // The whole part of -width / 2, truncated towards zero: a width of 5 moves by -2.
  const double o = std::trunc(-width_ / 2);
  const CGPoint a = CGPointMake(from.x + o, from.y + o), b = CGPointMake(to.x + o, to.y + o);
  const double w = width_ * pressure;
  if (!(antialias && strokeSegmentByRows(CGPointMake(a.x + w / 2, a.y + w / 2),
                                         CGPointMake(b.x + w / 2, b.y + w / 2), w))) {
    flushPendingSegment();
    writeMaskIntoBitmap();
    blocksKnown_ = false;
    paintedBlocks_.clear();
    previous_.segment = RoundSegment();
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, w / 2, w / 2);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetShouldAntialias(c, antialias);
    if (pattern_) {
      // The platform strokes in colours only: a patterned segment is filled as the shape
      // its round-capped stroke covers (both end discs and the band between them).
      CGPtr<CGColorSpace> space(CGColorSpaceCreatePattern(nullptr));
      const CGFloat alpha = 1.0;
      CGContextSetFillColorSpace(c, space.get());
      CGContextSetFillPattern(c, pattern_.get(), &alpha);
      CGContextSetBlendMode(c, kCGBlendModeNormal);
      const double r = w / 2;
      CGContextFillEllipseInRect(c, CGRectMake(a.x - r, a.y - r, w, w));
      CGContextFillEllipseInRect(c, CGRectMake(b.x - r, b.y - r, w, w));
      const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
      if (length > 0) {
        const double nx = -dy / length * r, ny = dx / length * r;
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, a.x + nx, a.y + ny);
        CGContextAddLineToPoint(c, b.x + nx, b.y + ny);
        CGContextAddLineToPoint(c, b.x - nx, b.y - ny);
        CGContextAddLineToPoint(c, a.x - nx, a.y - ny);
        CGContextClosePath(c);
        CGContextFillPath(c);
      }
    } else {
      if (color_) CGContextSetStrokeColorWithColor(c, color_.get());
      CGContextSetLineWidth(c, w);
      CGContextSetBlendMode(c, kCGBlendModeNormal);
      CGContextBeginPath(c);
      CGContextMoveToPoint(c, a.x, a.y);
      CGContextAddLineToPoint(c, b.x, b.y);
      CGContextStrokePath(c);
    }
    CGContextRestoreGState(c);
  }
  CGRect box = CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
  box = CGRectInset(box, -w, -w);
  growDirtyRect(box);
}

namespace {

/// The plain colour of a pen overlay as its by-rows painting takes it: false when the
/// overlay or the settings need the general drawing.
bool penRowColour(CGContextRef c, CGColorRef colour, bool patterned, std::uint32_t rgb[3], std::uint32_t* fullAlpha) {
  if (patterned || !colour || !isEightBitARGB(c) || !CGAffineTransformIsIdentity(CGContextGetCTM(c))) return false;
  const CGFloat* k = CGColorGetComponents(colour);
  if (CGColorGetNumberOfComponents(colour) != 4 || !k) return false;
  for (int i = 0; i < 3; ++i) rgb[i] = std::uint32_t(std::lround(std::clamp(double(k[i]), 0.0, 1.0) * 255));
  *fullAlpha = std::uint32_t(std::lround(std::clamp(double(k[3]), 0.0, 1.0) * 255));
  return true;
}

/// each(f, t) for the runs of [from, to) outside [skipFrom, skipTo) and [aheadFrom,
/// aheadTo) (an empty interval passes nothing over).
template <class Each>
void eachRunOutside(long from, long to, long skipFrom, long skipTo, long aheadFrom, long aheadTo, Each&& each) {
  if (skipFrom >= skipTo) skipFrom = skipTo = to;
  if (aheadFrom >= aheadTo) aheadFrom = aheadTo = to;
  if (aheadFrom < skipFrom) std::swap(aheadFrom, skipFrom), std::swap(aheadTo, skipTo);
  // Two intervals ordered by their start, possibly overlapping.
  long x = from;
  for (const auto& [f, t] : {std::pair{skipFrom, skipTo}, std::pair{aheadFrom, aheadTo}}) {
    if (f > x) each(x, std::min(f, to));
    x = std::max(x, t);
    if (x >= to) return;
  }
  if (x < to) each(x, to);
}

}  // namespace

bool ODPenOverlay::strokeSegmentByRows(CGPoint a, CGPoint b, double lineWidth) {
  CGContextRef c = context_.get();
  std::uint32_t colour[3], fullAlpha = 0;
  if (!penRowColour(c, color_.get(), pattern_.get() != nullptr, colour, &fullAlpha)) return false;
  const long cw = long(CGBitmapContextGetWidth(c)), ch = long(CGBitmapContextGetHeight(c));
  next_.segment = RoundSegment(cw, ch, a, b, lineWidth);
  if (!next_.segment.valid) return true;  // nothing to stroke (no width)
  const RoundSegment& segment = next_.segment;
  next_.rows.assign(std::size_t(std::max(0L, segment.y1 - segment.y0)), std::array<long, 4>{});
  for (long y = segment.y0; y < segment.y1; ++y) {
    auto& r = next_.rows[std::size_t(y - segment.y0)];
    if (!segment.row(y, &r[0], &r[1], &r[2], &r[3])) r = {};
  }
  if (pending_.segment.valid) sweepPendingSegment(&next_);
  std::swap(pending_, next_);
  return true;
}

void ODPenOverlay::flushPendingSegment() {
  if (pending_.segment.valid) sweepPendingSegment(nullptr);
}

void ODPenOverlay::sweepPendingSegment(const SweptSegment* ahead) {
  CGContextRef c = context_.get();
  std::uint32_t colour[3], fullAlpha = 0;
  if (!penRowColour(c, color_.get(), pattern_.get() != nullptr, colour, &fullAlpha)) {
    pending_.segment = RoundSegment();
    return;
  }
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c);
  const long cw = long(CGBitmapContextGetWidth(c)), ch = long(CGBitmapContextGetHeight(c));
  if (!maskDecided_) {
    maskDecided_ = true;
    if (blocksKnown_) {
      // Mapped, not allocated: a freed mapping of this size would make the allocator keep
      // the next one in its heap and clear it whole, where fresh pages come cleared as
      // the drag first reaches them.
      const std::size_t bytes = std::size_t(cw) * std::size_t(ch);
      void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (data != MAP_FAILED) {
        mask_ = decltype(mask_)(static_cast<std::uint8_t*>(data), UnmapBytes(bytes));
        adviseHugePages(data, bytes);
      }
      std::copy(colour, colour + 3, maskColour_);
      maskAlpha_ = fullAlpha;
    }
  }
  if (mask_ && (!std::equal(colour, colour + 3, maskColour_) || fullAlpha != maskAlpha_)) writeMaskIntoBitmap();
  if (blocksKnown_ && paintedBlocks_.empty()) {
    blockWords_ = (std::size_t(cw) + 64 * kBlockColumns - 1) / (64 * kBlockColumns);
    paintedBlocks_.assign(std::size_t(ch) * blockWords_, 0);
  }
  if (mask_) {
    sweepPendingRows(mask_.get(), std::size_t(cw), std::integral_constant<std::size_t, 1>(), fullAlpha, ahead,
                     [&](std::uint8_t* p, std::uint32_t cover) {
                       const std::uint32_t alpha = (fullAlpha * cover + 128) >> 8;
                       if (alpha > *p) *p = std::uint8_t(alpha);
                     });
  } else {
    sweepPendingRows(base, rowBytes, std::integral_constant<std::size_t, 4>(), fullAlpha, ahead,
                     [&](std::uint8_t* p, std::uint32_t cover) {
                       const std::uint32_t alpha = (fullAlpha * cover + 128) >> 8;
                       if (alpha <= p[0]) return;
                       p[0] = std::uint8_t(alpha);
                       for (int i = 0; i < 3; ++i) p[1 + i] = std::uint8_t((colour[i] * alpha + 127) / 255);
                     });
  }
  std::swap(previous_, pending_);
  pending_.segment = RoundSegment();
}

template <std::size_t Stride, class Paint>
void ODPenOverlay::sweepPendingRows(std::uint8_t* base, std::size_t rowBytes, std::integral_constant<std::size_t, Stride>,
                                    std::uint32_t fullAlpha, const SweptSegment* ahead, Paint&& paint) {
  const long ch = long(CGBitmapContextGetHeight(context_.get()));
  const RoundSegment& segment = pending_.segment;
  // Each pixel keeps the largest coverage any segment of the drag gave it: the strokes
  // join as one path, however many mouse moves meet at a pixel. A pixel that an earlier
  // segment covered wholly can gain nothing, so its edge coverage is not worked out again;
  // nor is that of an edge pixel the next segment covers wholly, which that one fills
  // (mouse moves are short beside the width: each pixel lies under several segments).
  for (long y = segment.y0; y < segment.y1; ++y) {
    const auto& [from, to, fullFrom, fullTo] = pending_.rows[std::size_t(y - segment.y0)];
    if (from >= to) continue;
    const long row = ch - 1 - y;
    if (blocksKnown_) {
      std::uint64_t* words = paintedBlocks_.data() + std::size_t(row) * blockWords_;
      for (std::size_t block = std::size_t(from) / kBlockColumns; block <= std::size_t(to - 1) / kBlockColumns;
           ++block)
        words[block / 64] |= std::uint64_t(1) << (block % 64);
    }
    long skipFrom = 0, skipTo = 0, aheadFrom = 0, aheadTo = 0;
    if (!previous_.fullRow(y, &skipFrom, &skipTo)) skipFrom = skipTo = 0;
    if (!ahead || !ahead->fullRow(y, &aheadFrom, &aheadTo)) aheadFrom = aheadTo = 0;
    std::uint8_t* p = base + std::size_t(row) * rowBytes;
    // The segment's next rows are asked for from memory while this one is painted (the
    // drag's pages are mostly fresh).
    if (row >= 2)
      for (long x = from; x < to; x += long(64 / Stride)) __builtin_prefetch(p - 2 * rowBytes + Stride * std::size_t(x), 1);
    const auto edge = [&](long f, long t) {
      for (long x = f; x < t; ++x)
        if (p[Stride * std::size_t(x)] < fullAlpha)
          if (const std::uint32_t cover = segment.cover(y, x)) paint(p + Stride * std::size_t(x), cover);
    };
    eachRunOutside(from, fullFrom, skipFrom, skipTo, aheadFrom, aheadTo, edge);
    eachRunOutside(fullFrom, fullTo, skipFrom, skipTo, 0, 0, [&](long f, long t) {
      if constexpr (Stride == 1) {
        // Whole coverage is the colour's alpha: the larger of it and what is there.
        const auto full = std::uint8_t(fullAlpha);
        for (long x = f; x < t; ++x) p[x] = std::max(p[x], full);
      } else {
        for (long x = f; x < t; ++x) paint(p + Stride * std::size_t(x), 256);
      }
    });
    eachRunOutside(fullTo, to, skipFrom, skipTo, aheadFrom, aheadTo, edge);
  }
}

CGContextRef ODPenOverlay::maskedCopyOfPart(CGRect r) const {
  std::size_t x, top, w, h;
  if (!penDeviceRows(context_.get(), r, &x, &top, &w, &h)) return nullptr;
  CGContextRef part = ODQCreateBitmapContextLike(context_.get(), w, h);
  if (!part || CGBitmapContextGetBitsPerPixel(part) != 32) {
    if (part) CGContextRelease(part);
    return nullptr;
  }
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(part));
  const std::size_t dr = CGBitmapContextGetBytesPerRow(part);
  for (std::size_t y = 0; y < h; ++y)
    forEachPaintedSource(top + y, x, w, [&](std::size_t from, std::size_t to, const std::uint8_t* row) {
      std::memcpy(dst + y * dr + 4 * from, row + 4 * from, 4 * (to - from));
    });
  return part;
}

void ODPenOverlay::UnmapBytes::operator()(std::uint8_t* p) const { ::munmap(p, bytes); }

void ODPenOverlay::writeMaskIntoBitmap() {
  if (!mask_) return;
  CGContextRef c = context_.get();
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c);
  const std::size_t cw = CGBitmapContextGetWidth(c), ch = CGBitmapContextGetHeight(c);
  for (std::size_t y = 0; y < ch; ++y)
    forEachPaintedSource(y, 0, cw, [&](std::size_t from, std::size_t to, const std::uint8_t* row) {
      std::memcpy(base + y * rowBytes + 4 * from, row + 4 * from, 4 * (to - from));
    });
  mask_.reset();
  scratch_ = {};
}

void ODPenOverlay::drawIntoContext(CGContextRef target, CGPoint atPoint, CGRect fromRect, bool /*withAlpha*/) {
  if (!target || !context_) return;
  flushPendingSegment();
  const CGRect dirty = dirtyRect();
  if (CGRectIsEmpty(dirty)) return;
  // Whole pixels of the overlay: the part is cut from its rows.
  const CGRect part = CGRectIntersection(CGRectIntersection(fromRect, CGRectIntegral(dirty)),
                                         ODQGetBitmapContextBounds(context_.get()));
  if (CGRectIsEmpty(part) || CGRectIsNull(part)) return;
  const CGRect at = CGRectMake(atPoint.x + part.origin.x - fromRect.origin.x,
                               atPoint.y + part.origin.y - fromRect.origin.y, part.size.width, part.size.height);
  CGPtr<CGImage> piece;
  if (CGPtr<CGContext> copy{mask_ ? maskedCopyOfPart(part) : penCopyOfPart(context_.get(), part)})
    piece = CGPtr<CGImage>(CGBitmapContextCreateImage(copy.get()));
  if (!piece) return;
  CGContextSaveGState(target);
  CGContextSetAlpha(target, opacity_);
  CGContextSetBlendMode(target, CGBlendMode(blendMode_));
  ODQDrawImageInBands(target, piece.get(), at);
  CGContextRestoreGState(target);
}

template <class Run>
void ODPenOverlay::forEachPaintedRun(std::size_t memoryRow, std::size_t partX, std::size_t partWidth,
                                     Run&& run) const {
  if (!blocksKnown_) {
    if (partWidth > 0) run(std::size_t(0), partWidth);
    return;
  }
  if (paintedBlocks_.empty() || memoryRow >= paintedBlocks_.size() / blockWords_) return;
  const std::uint64_t* words = paintedBlocks_.data() + memoryRow * blockWords_;
  for (std::size_t k = 0; k < blockWords_; ++k) {
    // Each run of neighbouring blocks at once.
    for (std::uint64_t bits = words[k]; bits != 0;) {
      const int start = std::countr_zero(bits);
      const int count = std::countr_one(bits >> start);
      bits = count + start >= 64 ? 0 : bits & (~std::uint64_t(0) << (start + count));
      const std::size_t first = (k * 64 + std::size_t(start)) * kBlockColumns;
      const std::size_t from = std::max(first, partX);
      const std::size_t to = std::min(first + std::size_t(count) * kBlockColumns, partX + partWidth);
      if (from < to) run(from - partX, to - partX);
    }
  }
}

template <class Run>
void ODPenOverlay::forEachPaintedSource(std::size_t memoryRow, std::size_t partX, std::size_t partWidth,
                                        Run&& run) const {
  if (!mask_) {
    const auto* row = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context_.get())) +
                      memoryRow * CGBitmapContextGetBytesPerRow(context_.get()) + partX * 4;
    forEachPaintedRun(memoryRow, partX, partWidth, [&](std::size_t from, std::size_t to) { run(from, to, row); });
    return;
  }
  // The pixels the bitmap would hold: the colour premultiplied by the coverage, as the
  // painting by rows stores them.
  const std::uint8_t* coverage = mask_.get() + memoryRow * CGBitmapContextGetWidth(context_.get()) + partX;
  forEachPaintedRun(memoryRow, partX, partWidth, [&](std::size_t from, std::size_t to) {
    if (scratch_.size() < 4 * to) scratch_.resize(4 * CGBitmapContextGetWidth(context_.get()));
    std::uint8_t* row = scratch_.data();
    for (std::size_t i = from; i < to; ++i) {
      const std::uint32_t a = coverage[i];
      std::uint8_t* p = row + 4 * i;
      p[0] = std::uint8_t(a);
      for (int k = 0; k < 3; ++k) p[1 + k] = std::uint8_t((maskColour_[k] * a + 127) / 255);
    }
    run(from, to, static_cast<const std::uint8_t*>(row));
  });
}

bool ODPenOverlay::compositeIntoRows(CGContextRef target, CGRect part) const {
  if (blendMode_ != kCGBlendModeNormal || !isEightBitARGB(context_.get()) || !isEightBitXRGB(target) ||
      !CGAffineTransformIsIdentity(CGContextGetCTM(target)))
    return false;
  std::size_t x, top, w, h, ox, otop, ow, oh;
  if (!penDeviceRows(target, part, &x, &top, &w, &h) || !penDeviceRows(context_.get(), part, &ox, &otop, &ow, &oh))
    return false;
  const std::uint32_t o = std::uint32_t(std::lround(std::clamp(opacity_, 0.0, 1.0) * 256));
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(target));
  const std::size_t dr = CGBitmapContextGetBytesPerRow(target);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* out = dst + (top + y) * dr + x * 4;
    forEachPaintedSource(otop + y, ox, w, [&](std::size_t from, std::size_t to, const std::uint8_t* row) {
      // As in the merge with alpha below: the target's pixels two rows on are fetched early.
      if (y + 2 < h)
        for (std::size_t i = from; i < to; i += 16) __builtin_prefetch(out + 2 * dr + 4 * i, 1);
      for (std::size_t i = penNextPaintedPixel(row, from, to); i < to; i = penNextPaintedPixel(row, i + 1, to)) {
        const std::uint8_t* s = row + 4 * i;
        std::uint8_t* d = out + 4 * i;
        if (s[0] == 0) continue;
        if (s[0] == 255 && o == 256) {
          d[1] = s[1], d[2] = s[2], d[3] = s[3];
          continue;
        }
        // Source over with premultiplied colours, the overlay's opacity on both.
        const std::uint32_t sa = (s[0] * o + 128) >> 8;
        for (int k = 1; k < 4; ++k) {
          const std::uint32_t sc = (s[k] * o + 128) >> 8;
          d[k] = std::uint8_t(std::min<std::uint32_t>(255, sc + (d[k] * (255 - sa) + 127) / 255));
        }
      }
    });
  }
  return true;
}

bool ODPenOverlay::mergeIntoRowsWithAlpha(CGContextRef image, CGContextRef alpha, CGRect part) const {
  const bool greyAlpha = alpha && CGBitmapContextGetBitsPerPixel(alpha) == 8 &&
                         CGBitmapContextGetWidth(alpha) == CGBitmapContextGetWidth(image) &&
                         CGBitmapContextGetHeight(alpha) == CGBitmapContextGetHeight(image);
  if (!greyAlpha || blendMode_ != kCGBlendModeNormal || !isEightBitARGB(context_.get()) || !isEightBitXRGB(image))
    return false;
  std::size_t x, top, w, h, ox, otop, ow, oh;
  if (!penDeviceRows(image, part, &x, &top, &w, &h) || !penDeviceRows(context_.get(), part, &ox, &otop, &ow, &oh))
    return false;
  const std::uint32_t o = std::uint32_t(std::lround(std::clamp(opacity_, 0.0, 1.0) * 256));
  auto* colours = static_cast<std::uint8_t*>(CGBitmapContextGetData(image));
  auto* alphas = static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha));
  const std::size_t cr = CGBitmapContextGetBytesPerRow(image);
  const std::size_t ar = CGBitmapContextGetBytesPerRow(alpha);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* out = colours + (top + y) * cr + x * 4;
    std::uint8_t* rowAlpha = alphas + (top + y) * ar + x;  // inverted: 0 opaque, 255 transparent
    forEachPaintedSource(otop + y, ox, w, [&](std::size_t from, std::size_t to, const std::uint8_t* row) {
      // A stroke's rows lie under one another: the layer's pixels two rows on are asked
      // for from memory while these are merged.
      if (y + 2 < h) {
        for (std::size_t i = from; i < to; i += 16) __builtin_prefetch(out + 2 * cr + 4 * i, 1);
        __builtin_prefetch(rowAlpha + 2 * ar + from, 1);
      }
      for (std::size_t i = penNextPaintedPixel(row, from, to); i < to; i = penNextPaintedPixel(row, i + 1, to)) {
        const std::uint8_t* s = row + 4 * i;
        std::uint8_t* d = out + 4 * i;
        std::uint8_t* t = rowAlpha + i;
        if (s[0] == 0) continue;
        if (s[0] == 255 && o == 256) {
          // Wholly covered at full opacity: the stroke's colour, opaque (what the sums
          // below come to).
          d[1] = s[1], d[2] = s[2], d[3] = s[3];
          if (canDrawInOpacifier_) *t = 0;
          continue;
        }
        // The layer's pixel with its opacity, the stroke over it (premultiplied), and the
        // sum's straight colour back; its opacity only when painting makes pixels opaque.
        const std::uint32_t sa = (s[0] * o + 128) >> 8;
        const std::uint32_t la = 255u - *t;
        if (la == 255) {
          // Over an opaque pixel the sum stays opaque and the division below reduces to
          // the plain source over (the same rounding): no division per component.
          for (int k = 1; k < 4; ++k) {
            const std::uint32_t sc = (s[k] * o + 128) >> 8;
            d[k] = std::uint8_t(std::min<std::uint32_t>(255, sc + (d[k] * (255 - sa) + 127) / 255));
          }
          continue;
        }
        const std::uint32_t under = la * (255 - sa);  // scaled by 255
        const std::uint32_t outA255 = sa * 255 + under;
        if (outA255 == 0) continue;
        for (int k = 1; k < 4; ++k) {
          const std::uint32_t sc = (s[k] * o + 128) >> 8;
          // Straight colour = (premultiplied stroke + layer colour x its share) / opacity,
          // all scaled by 255^2.
          const std::uint64_t sum = std::uint64_t(sc) * 65025u + std::uint64_t(d[k]) * under;
          d[k] = std::uint8_t(std::min<std::uint64_t>(255, (sum + outA255 / 2) / outA255));
        }
        if (canDrawInOpacifier_) *t = std::uint8_t(255u - (outA255 + 127) / 255);
      }
    });
  }
  return true;
}

void ODPenOverlay::mergeIntoLayer() {
  const auto target = layer_.lock();
  CGContextRef image = target ? target->imageContext() : nullptr;
  if (!image || !context_) return;
  flushPendingSegment();
  const CGRect d = CGRectIntersection(ODQGetBitmapContextBounds(image), CGRectIntegral(dirtyRect()));
  if (CGRectIsEmpty(d) || CGRectIsNull(d)) return;
  if (CGContextRef alpha = target->imageAlphaContext()) {
    if (mergeIntoRowsWithAlpha(image, alpha, d)) return;
    // Only the stroked part is joined with its alpha, stroked and split back: the colours
    // always, the alpha only when painting may make pixels opaque.
    CGPtr<CGContext> imagePart(penCopyOfPart(image, d));
    CGPtr<CGContext> alphaPart(penCopyOfPart(alpha, d));
    if (!imagePart || !alphaPart) return;
    CGPtr<CGContext> working(ODQCreateMaskedAlphaCopyOfContext(imagePart.get(), alphaPart.get()));
    if (!working) return;
    drawIntoContext(working.get(), CGPointMake(0, 0), d, true);
    if (!ODQStoreAlphaContextInColorAndMask(working.get(), imagePart.get(),
                                            canDrawInOpacifier_ ? alphaPart.get() : nullptr))
      return;
    penPutPartBack(imagePart.get(), image, d);
    if (canDrawInOpacifier_) penPutPartBack(alphaPart.get(), alpha, d);
    return;
  }
  if (!compositeIntoRows(image, d)) drawIntoContext(image, d.origin, d, true);
}

}  // namespace od
