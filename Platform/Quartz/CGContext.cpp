// Bitmap contexts: creation, graphics state, clipping, filling and image drawing.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#include <sys/mman.h>
#endif

#include "Platform/CarbonCore/HugePages.h"
#include "Platform/Quartz/CGInternal.h"
#include "Platform/Quartz/QuartzTasks.h"

namespace od {

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif
}  // namespace
namespace {

// Largest pixel memory a context may ask for (64 GiB); larger requests answer null.
constexpr std::size_t kMaxContextBytes = std::size_t(1) << 36;

// Device span of a user-space interval: [lo, hi) in columns (or memory rows), both already
// in device coordinates; pixels whose centres lie inside are covered.
long firstCovered(double lo) {
  double v = std::ceil(lo - 0.5);
  return long(std::clamp(v, -1e15, 1e15));
}

struct Mapping {
  double ox, kx;   // source column = (X - ox) * kx
  double oy, ky;   // source row    = (Y - oy) * ky (Y: memory rows from the top)
  DeviceRect area; // device pixels covered by the rectangle
};

// Maps a user rectangle to device space under the CTM (scale and translation only).
bool mapRect(const CGContext& c, CGRect rect, double srcW, double srcH, Mapping& m) {
  rect = CGRectStandardize(rect);
  if (CGRectIsEmpty(rect)) return false;
  const CGAffineTransform& t = c.state.ctm;
  const double H = double(c.height);
  const double xl = t.a * rect.origin.x + t.tx, xr = t.a * (rect.origin.x + rect.size.width) + t.tx;
  const double yTop = H - (t.d * (rect.origin.y + rect.size.height) + t.ty);
  const double yBot = H - (t.d * rect.origin.y + t.ty);
  if (xl == xr || yTop == yBot || !std::isfinite(xl + xr + yTop + yBot)) return false;
  m.ox = xl;
  m.kx = srcW / (xr - xl);
  m.oy = yTop;
  m.ky = srcH / (yBot - yTop);
  m.area = {firstCovered(std::min(xl, xr)), firstCovered(std::min(yTop, yBot)), firstCovered(std::max(xl, xr)),
            firstCovered(std::max(yTop, yBot))};
  return true;
}

Filter filterFor(const CGContext& c, const CGImage& img) {
  if (!img.interpolate || c.state.quality == kCGInterpolationNone) return Filter::Nearest;
  if (c.state.quality == kCGInterpolationHigh) return Filter::Lanczos3;
  return Filter::Triangle;
}

// Resamples the image over `area` and hands each finished row of working pixels to
// sink(memoryRow, firstColumn, count, pixels). maskColor (premultiplied working colour)
// paints image masks; targetModel is the model the pixels are delivered in. across:
// the column weights of the area when the caller has them (bands of one drawing share
// them), else null.
template <class Sink>
void renderImage(const CGImage& img, CGColorSpaceModel targetModel, const float* maskColor, const DeviceRect& area,
                 const Mapping& m, Filter f, Sink&& sink, const AxisWeights* across = nullptr) {
  const std::size_t w = std::size_t(area.x1 - area.x0), h = std::size_t(area.y1 - area.y0);
  // This thread's scratch, kept from one drawing to the next (a stroke draws at every
  // step); nothing below draws again before it is used up.
  thread_local AxisWeights ownAcross, Y;
  thread_local std::vector<float> tmp, slots, acc;
  thread_local std::vector<long> tags;
  if (!across) computeAxisWeightsInto(ownAcross, area.x0, w, m.ox, m.kx, img.width, f);
  const AxisWeights& X = across ? *across : ownAcross;
  computeAxisWeightsInto(Y, area.y0, h, m.oy, m.ky, img.height, f);
  const std::size_t sx0 = std::size_t(X.lo), sn = std::size_t(X.hi - X.lo);
  int ring = 1;
  for (int c : Y.count) ring = std::max(ring, c);
  tmp.assign(sn * kWork, 0.0f);
  slots.assign(std::size_t(ring) * w * kWork, 0.0f);
  acc.clear();
  tags.assign(std::size_t(ring), -1);
  const PixelLayout& l = img.layout;
  const bool contiguous = X.identity && [&] {
    for (std::size_t k = 0; k < w; ++k)
      if (X.first[k] != X.first[0] + int(k)) return false;
    return true;
  }();

  auto produce = [&](int j) -> const float* {
    float* slot = slots.data() + std::size_t(j % ring) * w * kWork;
    if (tags[std::size_t(j % ring)] == j) return slot;
    tags[std::size_t(j % ring)] = j;
    const std::uint8_t* row = img.bytes() + std::size_t(j) * img.rowBytes;
    float* dst = contiguous ? slot : tmp.data();
    const std::size_t from = contiguous ? std::size_t(X.first[0]) : sx0;
    const std::size_t n = contiguous ? w : sn;
    unpackRow(l, row, from, n, dst);
    if (img.hasMaskingColors) applyMaskingColors(l, row, from, n, img.maskingColors, dst);
    if (l.mask && maskColor) {
      for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < kWork; ++k) dst[i * kWork + k] = maskColor[k] * dst[i * kWork + 4];
    } else if (!l.mask) {
      convertModelRow(l.model, targetModel, dst, n);
    }
    if (contiguous) return slot;
    for (std::size_t k = 0; k < w; ++k) {
      float o[kWork] = {0, 0, 0, 0, 0};
      const float* wt = X.weights.data() + X.offset[k];
      const float* s = tmp.data() + (std::size_t(X.first[k]) - sx0) * kWork;
      for (int t = 0; t < X.count[k]; ++t, s += kWork)
        for (int q = 0; q < kWork; ++q) o[q] += wt[t] * s[q];
      std::copy_n(o, kWork, slot + k * kWork);
    }
    return slot;
  };

  acc.resize(w * kWork);
  for (std::size_t r = 0; r < h; ++r) {
    const float* px;
    if (Y.count[r] == 1) {
      px = produce(Y.first[r]);
    } else {
      std::fill(acc.begin(), acc.end(), 0.0f);
      const float* wt = Y.weights.data() + Y.offset[r];
      for (int t = 0; t < Y.count[r]; ++t) {
        const float* s = produce(Y.first[r] + t);
        const float k = wt[t];
        for (std::size_t i = 0; i < w * kWork; ++i) acc[i] += k * s[i];
      }
      px = acc.data();
    }
    sink(area.y0 + long(r), area.x0, w, px);
  }
}

// Composites one row of working pixels (in the context's model) into the context.
// sourceOpaque: the pixels come from an image without alpha, so they cover what lies
// beneath them even where resampling leaves their alpha a rounding step below 1.
class RowWriter {
 public:
  explicit RowWriter(CGContext& c, bool sourceOpaque = false) : c_(c), sourceOpaque_(sourceOpaque) {}
  void operator()(long y, long x0, std::size_t n, const float* px) {
    // This thread's rows, kept from one drawing to the next.
    thread_local std::vector<float> src_, dst_;
    thread_local std::vector<std::uint8_t> cov_;
    std::uint8_t* row = c_.pixels() + std::size_t(y) * c_.rowBytes;
    const std::uint8_t* cov = c_.state.mask ? c_.state.mask->span(y, x0, n, cov_) : nullptr;
    const CGBlendMode mode = c_.state.blend;
    const float ga = float(c_.state.alpha);
    if (ga != 1.0f) {
      src_.assign(px, px + n * kWork);
      for (float& v : src_) v *= ga;
      px = src_.data();
    }
    if (!cov && (mode == kCGBlendModeCopy ||
                 (mode == kCGBlendModeNormal && ((sourceOpaque_ && ga == 1.0f) || opaque(px, n))))) {
      packRow(c_.layout, px, row, std::size_t(x0), n);
      return;
    }
    dst_.resize(n * kWork);
    unpackRow(c_.layout, row, std::size_t(x0), n, dst_.data());
    compositeRow(mode, px, dst_.data(), cov, n, c_.layout.colours);
    packRow(c_.layout, dst_.data(), row, std::size_t(x0), n);
  }

 private:
  static bool opaque(const float* px, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (px[i * kWork + 4] < 1.0f) return false;
    return true;
  }
  CGContext& c_;
  bool sourceOpaque_ = false;
};

// Sets a coverage row from working pixels: alpha where the source carries it (and for
// image masks), the grey level otherwise.
void coverageFromPixels(const CGImage& img, const float* px, std::size_t n, std::uint8_t* out) {
  const bool byAlpha = img.mask || img.layout.alphaIndex >= 0;
  for (std::size_t i = 0; i < n; ++i, px += kWork) {
    const float v = byAlpha ? px[4] : px[0];
    out[i] = std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  }
}

}  // namespace

ClipMask::ClipMask(DeviceRect b)
    : box(b.empty() ? DeviceRect{} : b), bytes(stride() * std::size_t(box.y1 - box.y0), 0) {}

const std::uint8_t* ClipMask::span(long y, long x0, std::size_t n, std::vector<std::uint8_t>& tmp) const {
  const long x1 = x0 + long(n);
  if (y >= box.y0 && y < box.y1 && x0 >= box.x0 && x1 <= box.x1) return rowAt(y, x0);
  tmp.assign(n, 0);
  if (y >= box.y0 && y < box.y1) {
    const long a = std::max(x0, box.x0), b = std::min(x1, box.x1);
    if (a < b) std::memcpy(tmp.data() + (a - x0), rowAt(y, a), std::size_t(b - a));
  }
  return tmp.data();
}

void intersectClipMask(CGContext& c, ClipMask&& fresh) {
  if (c.state.mask) {
    // Outside either box the product is 0, so it is held over the boxes' intersection.
    const ClipMask& old = *c.state.mask;
    ClipMask both(intersect(fresh.box, old.box));
    const std::size_t n = both.stride();
    for (long y = both.box.y0; y < both.box.y1; ++y) {
      const std::uint8_t* f = fresh.rowAt(y, both.box.x0);
      const std::uint8_t* o = old.rowAt(y, both.box.x0);
      std::uint8_t* out = both.rowAt(y, both.box.x0);
      for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t((f[i] * o[i] + 127) / 255);
    }
    fresh = std::move(both);
  }
  c.state.mask = std::make_shared<const ClipMask>(std::move(fresh));
}

CGContext::~CGContext() {
  if (deferred.pending.load(std::memory_order_acquire) && deferred.release) deferred.release(deferred.info);
  if (ownsData && mappedBytes)
    ::munmap(data_, mappedBytes);
  else if (ownsData)
    std::free(data_);
  else if (releaseCallback)
    releaseCallback(releaseInfo, data_);
}

void CGContext::settleDeferredFill() {
  std::lock_guard<std::mutex> hold(deferred.lock);
  if (!deferred.pending.load(std::memory_order_relaxed)) return;
  if (deferred.rowFill) {
    // The fill itself uses the pixels it makes.
    deferred.rowReaders.fetch_add(1, std::memory_order_acq_rel);
    if (deferred.rowsFilled < height) deferred.rowFill(deferred.info, data_, rowBytes, deferred.rowsFilled, height);
    deferred.rowReaders.fetch_sub(1, std::memory_order_acq_rel);
    deferred.rowFill = nullptr, deferred.rowsFilled = height;
  }
  if (deferred.fill) deferred.fill(deferred.info, data_, rowBytes);
  if (deferred.release) deferred.release(deferred.info);
  deferred.fill = nullptr, deferred.release = nullptr, deferred.info = nullptr;
  deferred.pending.store(false, std::memory_order_release);
}

CGContextRef CGBitmapContextCreateWithData(void* data, std::size_t width, std::size_t height,
                                           std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                           CGColorSpaceRef space, CGBitmapInfo info,
                                           CGBitmapContextReleaseDataCallback releaseCallback, void* releaseInfo) {
  PixelLayout l;
  if (width == 0 || height == 0 || !describeContextLayout(bitsPerComponent, space, info, l)) return nullptr;
  std::size_t tight, total;
  if (__builtin_mul_overflow(width, std::size_t(l.bpp / 8), &tight)) return nullptr;
  if (bytesPerRow == 0) bytesPerRow = tight;
  if (bytesPerRow < tight) return nullptr;
  if (__builtin_mul_overflow(bytesPerRow, height, &total) || total > kMaxContextBytes) return nullptr;
  auto* c = new CGContext;
  c->width = width;
  c->height = height;
  c->bpc = bitsPerComponent;
  c->bpp = std::size_t(l.bpp);
  c->rowBytes = bytesPerRow;
  c->info = info;
  c->space = CGPtr<CGColorSpace>::retained(space);
  c->layout = l;
  if (data) {
    c->data_ = static_cast<std::uint8_t*>(data);
    c->releaseCallback = releaseCallback;
    c->releaseInfo = releaseInfo;
  } else {
    // A picture-sized bitmap is mapped: its pages come cleared as they are first
    // written. From the allocator, a freed mapping of that size would raise its mapping
    // threshold, and the next bitmaps below it would come from its heap and be cleared
    // whole when made (a stroke's overlay at its press, say).
    // Under the address sanitizer every bitmap comes from its allocator, which checks
    // its use and holds it to the allocation limit (a mapping would escape both).
    constexpr std::size_t kMappedFrom = kAddressSanitized ? ~std::size_t(0) : std::size_t(4) << 20;
    if (total >= kMappedFrom) {
      void* mapped = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped != MAP_FAILED) c->data_ = static_cast<std::uint8_t*>(mapped), c->mappedBytes = total;
    } else {
      c->data_ = static_cast<std::uint8_t*>(std::calloc(total, 1));
    }
    c->ownsData = true;
    if (!c->data_) {
      delete c;
      return nullptr;
    }
    adviseFreshPictureHugePages(c->data_, total);
  }
  c->state.clip = fullRect(*c);
  CGFloat black[4] = {0, 0, 0, 0};
  convertColor(kCGColorSpaceModelMonochrome, black, 1, l.model, c->state.fill);
  return c;
}

CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo info) {
  return CGBitmapContextCreateWithData(data, width, height, bitsPerComponent, bytesPerRow, space, info, nullptr,
                                       nullptr);
}

CGContextRef CGContextRetain(CGContextRef c) {
  if (c) c->retain();
  return c;
}
void CGContextRelease(CGContextRef c) {
  if (c) c->release();
}
void* CGBitmapContextGetData(CGContextRef c) { return c ? c->pixels() : nullptr; }

bool CGBitmapContextSetDeferredFill(CGContextRef c, CGBitmapContextDeferredFill fill, void (*release)(void* info),
                                    void* info) {
  if (!c || !c->hasPixels() || !fill) return false;
  std::lock_guard<std::mutex> hold(c->deferred.lock);
  if (c->deferred.pending.load(std::memory_order_relaxed)) return false;
  c->deferred.fill = fill, c->deferred.release = release, c->deferred.info = info;
  c->deferred.pending.store(true, std::memory_order_release);
  return true;
}

std::uint8_t* CGContext::pixelRows(std::size_t end) {
  if (!deferred.pending.load(std::memory_order_acquire)) return data_;
  {
    std::lock_guard<std::mutex> hold(deferred.lock);
    if (!deferred.pending.load(std::memory_order_relaxed)) return data_;
    if (!deferred.rowFill) end = height;
    end = std::min(end, height);
    if (deferred.rowFill && end > deferred.rowsFilled) {
      deferred.rowReaders.fetch_add(1, std::memory_order_acq_rel);
      const std::size_t made = deferred.rowFill(deferred.info, data_, rowBytes, deferred.rowsFilled, end);
      deferred.rowReaders.fetch_sub(1, std::memory_order_acq_rel);
      deferred.rowsFilled = std::clamp(made, end, height);
    }
    if (deferred.rowFill && deferred.rowsFilled < height) return data_;
  }
  settleDeferredFill();
  return data_;
}

bool CGBitmapContextSetRowFill(CGContextRef c, CGBitmapContextRowFill fill, void (*release)(void* info), void* info) {
  if (!c || !c->hasPixels() || !fill) return false;
  std::lock_guard<std::mutex> hold(c->deferred.lock);
  if (c->deferred.pending.load(std::memory_order_relaxed)) return false;
  c->deferred.fill = nullptr, c->deferred.rowFill = fill, c->deferred.rowsFilled = 0;
  c->deferred.release = release, c->deferred.info = info;
  c->deferred.pending.store(true, std::memory_order_release);
  return true;
}

bool CGBitmapContextHasPendingRows(CGContextRef c) {
  if (!c || !c->deferred.pending.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> hold(c->deferred.lock);
  return c->deferred.pending.load(std::memory_order_relaxed) && c->deferred.rowFill;
}

void* CGBitmapContextGetDataRows(CGContextRef c, std::size_t end) { return c ? c->pixelRows(end) : nullptr; }

CGBitmapContextRowReads::CGBitmapContextRowReads(CGContextRef c) : c_(c) {
  if (c_) c_->deferred.rowReaders.fetch_add(1, std::memory_order_acq_rel);
}
CGBitmapContextRowReads::~CGBitmapContextRowReads() {
  if (c_) c_->deferred.rowReaders.fetch_sub(1, std::memory_order_acq_rel);
}

void* CGBitmapContextGetDeferredFillInfo(CGContextRef c, CGBitmapContextDeferredFill fill) {
  if (!c || !c->deferred.pending.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> hold(c->deferred.lock);
  return c->deferred.pending.load(std::memory_order_relaxed) && c->deferred.fill == fill ? c->deferred.info
                                                                                          : nullptr;
}
std::size_t CGBitmapContextGetWidth(CGContextRef c) { return c ? c->width : 0; }
std::size_t CGBitmapContextGetHeight(CGContextRef c) { return c ? c->height : 0; }
std::size_t CGBitmapContextGetBitsPerComponent(CGContextRef c) { return c ? c->bpc : 0; }
std::size_t CGBitmapContextGetBitsPerPixel(CGContextRef c) { return c ? c->bpp : 0; }
std::size_t CGBitmapContextGetBytesPerRow(CGContextRef c) { return c ? c->rowBytes : 0; }
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c) { return c ? c->info : 0; }
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c) {
  return c ? CGImageAlphaInfo(c->info & kCGBitmapAlphaInfoMask) : kCGImageAlphaNone;
}
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c) { return c ? c->space.get() : nullptr; }

CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
  if (!c || !c->hasPixels()) return nullptr;
  const std::size_t size = c->rowBytes * c->height;
  void* copy = std::malloc(size);
  if (!copy) return nullptr;
  std::memcpy(copy, c->pixels(), size);
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, copy, size, freeMallocData));
  return CGImageCreate(c->width, c->height, c->bpc, c->bpp, c->rowBytes, c->space.get(), c->info, p.get(), nullptr,
                       true, kCGRenderingIntentDefault);
}

void CGContextSaveGState(CGContextRef c) {
  if (c) c->saved.push_back(c->state);
}
void CGContextRestoreGState(CGContextRef c) {
  if (!c || c->saved.empty()) return;
  c->state = std::move(c->saved.back());
  c->saved.pop_back();
}
void CGContextConcatCTM(CGContextRef c, CGAffineTransform t) {
  if (c) c->state.ctm = CGAffineTransformConcat(t, c->state.ctm);
}
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  CGContextConcatCTM(c, CGAffineTransformMakeTranslation(tx, ty));
}
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  CGContextConcatCTM(c, CGAffineTransformMakeScale(sx, sy));
}
void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
  CGContextConcatCTM(c, CGAffineTransformMakeRotation(angle));
}
CGAffineTransform CGContextGetCTM(CGContextRef c) { return c ? c->state.ctm : CGAffineTransformIdentity; }
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality q) {
  if (c) c->state.quality = q;
}
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c) {
  return c ? c->state.quality : kCGInterpolationDefault;
}
void CGContextSetRenderingIntent(CGContextRef c, CGColorRenderingIntent intent) {
  if (c) c->state.intent = intent;
}
void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode) {
  if (c) c->state.blend = mode;
}
void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
  if (c) c->state.alpha = std::clamp(alpha, 0.0, 1.0);
}
namespace {
// A fill colour set after a pattern ends the pattern: the fill takes the colour's space.
void endPatternFill(CGContextRef c) {
  c->state.fillIsPattern = false;
  c->state.fillPattern = CGPtr<CGPattern>();
}
}  // namespace
void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color) {
  if (!c || !color) return;
  endPatternFill(c);
  convertColor(color->space->model, color->components, color->components[color->count - 1], c->layout.model,
               c->state.fill);
}
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  const CGFloat v[3] = {r, g, b};
  if (!c) return;
  endPatternFill(c);
  convertColor(kCGColorSpaceModelRGB, v, a, c->layout.model, c->state.fill);
}
void CGContextSetGrayFillColor(CGContextRef c, CGFloat grey, CGFloat a) {
  if (!c) return;
  endPatternFill(c);
  convertColor(kCGColorSpaceModelMonochrome, &grey, a, c->layout.model, c->state.fill);
}
void CGContextSetCMYKFillColor(CGContextRef c, CGFloat cy, CGFloat m, CGFloat y, CGFloat k, CGFloat a) {
  const CGFloat v[4] = {cy, m, y, k};
  if (!c) return;
  endPatternFill(c);
  convertColor(kCGColorSpaceModelCMYK, v, a, c->layout.model, c->state.fill);
}

namespace {
void paintRect(CGContext& c, CGRect rect, const float colour[kWork], CGBlendMode mode) {
  Mapping m;
  if (!mapRect(c, rect, 1, 1, m)) return;
  const DeviceRect a = intersect(intersect(m.area, c.state.clip), fullRect(c));
  if (a.empty()) return;
  const std::size_t n = std::size_t(a.x1 - a.x0);
  // The working colour goes out in spans: a row of working pixels takes five floats each,
  // five times the page's own row, which for a page one pixel high and 16 million wide
  // would be 320 MB beside a 64 MB page.
  const std::size_t span = std::min(n, kPaintSpan);
  std::vector<float> row(span * kWork);
  for (std::size_t i = 0; i < span; ++i) std::copy_n(colour, kWork, row.data() + i * kWork);
  const CGBlendMode saved = c.state.blend;
  c.state.blend = mode;
  RowWriter write(c);
  const std::size_t bytes = n * c.bpp / 8, off = std::size_t(a.x0) * c.bpp / 8;
  const bool direct = !c.state.mask && c.state.alpha == 1 &&
                      (mode == kCGBlendModeCopy || (mode == kCGBlendModeNormal && colour[4] >= 1));
  for (long y = a.y0; y < a.y1; ++y) {
    if (direct && y > a.y0)  // every row gets the same bytes as the first
      std::memcpy(c.pixels() + std::size_t(y) * c.rowBytes + off, c.pixels() + std::size_t(a.y0) * c.rowBytes + off, bytes);
    else
      for (std::size_t done = 0; done < n; done += span)
        write(y, a.x0 + long(done), std::min(span, n - done), row.data());
  }
  c.state.blend = saved;
}
}  // namespace

void CGContextFillRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  const CGAffineTransform& t = c->state.ctm;
  if (t.b != 0 || t.c != 0 || c->state.fillIsPattern || c->state.shadowColour[4] > 0 || c->pdf) {
    // Turned user spaces, patterns, shadows and PDF pages go through the path painter.
    PathData saved = std::move(c->path);
    c->path.clear();
    c->path.rect(t, rect);
    CGContextFillPath(c);
    c->path = std::move(saved);
    return;
  }
  float col[kWork];
  for (int k = 0; k < kWork; ++k) col[k] = float(c->state.fill[k]);
  paintRect(*c, rect, col, c->state.blend);
}

void CGContextClearRect(CGContextRef c, CGRect rect) {
  if (!c || c->pdf) return;  // a page starts transparent and keeps what was drawn
  const float zero[kWork] = {0, 0, 0, 0, 0};
  const CGFloat ga = c->state.alpha;
  c->state.alpha = 1;
  // Clearing writes all-zero samples, also into unused components.
  Mapping m;
  if (mapRect(*c, rect, 1, 1, m)) {
    const DeviceRect a = intersect(intersect(m.area, c->state.clip), fullRect(*c));
    if (!a.empty() && !c->state.mask) {
      const std::size_t off = std::size_t(a.x0) * c->bpp / 8, bytes = std::size_t(a.x1 - a.x0) * c->bpp / 8;
      for (long y = a.y0; y < a.y1; ++y) std::memset(c->pixels() + std::size_t(y) * c->rowBytes + off, 0, bytes);
    } else if (!a.empty()) {
      paintRect(*c, rect, zero, kCGBlendModeClear);
    }
  }
  c->state.alpha = ga;
}

namespace {

// Draws the image into a rectangle under a CTM that turns or shears it. Every device
// pixel whose centre falls inside the mapped rectangle takes the image sample at its
// inverse-mapped position (bilinear, or nearest when interpolation is off); the source
// rows are unpacked once each, when first needed.
void drawImageTransformed(CGContext& c, CGRect rect, const CGImage& img, const float* maskColour, Filter filter) {
  rect = CGRectStandardize(rect);
  if (CGRectIsEmpty(rect) || img.width == 0 || img.height == 0) return;
  const CGAffineTransform& t = c.state.ctm;
  const double det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return;
  const double H = double(c.height);
  // Device bounds of the four corners (memory coordinates: x right, y down).
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (int k = 0; k < 4; ++k) {
    const double ux = rect.origin.x + ((k & 1) ? rect.size.width : 0);
    const double uy = rect.origin.y + ((k & 2) ? rect.size.height : 0);
    const double dx = t.a * ux + t.c * uy + t.tx, dy = H - (t.b * ux + t.d * uy + t.ty);
    minX = std::min(minX, dx), maxX = std::max(maxX, dx), minY = std::min(minY, dy), maxY = std::max(maxY, dy);
  }
  if (!std::isfinite(minX + maxX + minY + maxY)) return;
  const DeviceRect box{firstCovered(minX), firstCovered(minY), firstCovered(maxX), firstCovered(maxY)};
  const DeviceRect a = intersect(intersect(box, c.state.clip), fullRect(c));
  if (a.empty()) return;

  // Device (x, y) -> image (column, row from the top): the inverse CTM, then the rectangle.
  const double ia = t.d / det, ib = -t.b / det, ic = -t.c / det, id = t.a / det;
  const double itx = -(t.tx * ia + t.ty * ic), ity = -(t.tx * ib + t.ty * id);
  const double sxPerUx = double(img.width) / rect.size.width, syPerUy = double(img.height) / rect.size.height;
  const double top = rect.origin.y + rect.size.height;

  const PixelLayout& l = img.layout;
  std::vector<std::vector<float>> rows(img.height);
  auto sourceRow = [&](std::size_t j) -> const float* {
    std::vector<float>& row = rows[j];
    if (!row.empty()) return row.data();
    row.resize(img.width * kWork);
    const std::uint8_t* bytes = img.bytes() + j * img.rowBytes;
    unpackRow(l, bytes, 0, img.width, row.data());
    if (img.hasMaskingColors) applyMaskingColors(l, bytes, 0, img.width, img.maskingColors, row.data());
    if (l.mask && maskColour) {
      for (std::size_t i = 0; i < img.width; ++i)
        for (int k = 0; k < kWork; ++k) row[i * kWork + k] = maskColour[k] * row[i * kWork + 4];
    } else if (!l.mask) {
      convertModelRow(l.model, c.layout.model, row.data(), img.width);
    }
    return row.data();
  };

  const long maxCol = long(img.width) - 1, maxRow = long(img.height) - 1;
  std::vector<float> out(std::size_t(a.x1 - a.x0) * kWork);
  RowWriter write(c);
  for (long y = a.y0; y < a.y1; ++y) {
    const double uyDev = H - (double(y) + 0.5);
    long first = -1, count = 0;
    for (long x = a.x0; x < a.x1; ++x) {
      const double dx = double(x) + 0.5;
      const double ux = ia * dx + ic * uyDev + itx, uy = ib * dx + id * uyDev + ity;
      const double sx = (ux - rect.origin.x) * sxPerUx, sy = (top - uy) * syPerUy;
      if (!(sx >= 0 && sx < double(img.width) && sy >= 0 && sy < double(img.height))) {
        if (first >= 0) break;  // the mapped rectangle is convex: its pixels in a row are one run
        continue;
      }
      if (first < 0) first = x;
      float* o = out.data() + std::size_t(count++) * kWork;
      if (filter == Filter::Nearest) {
        const float* s = sourceRow(std::size_t(sy)) + std::size_t(sx) * kWork;
        std::copy_n(s, kWork, o);
        continue;
      }
      const double fx = sx - 0.5, fy = sy - 0.5;
      const long x0 = long(std::floor(fx)), y0 = long(std::floor(fy));
      const float wx = float(fx - double(x0)), wy = float(fy - double(y0));
      const long xa = std::clamp(x0, 0L, maxCol), xb = std::clamp(x0 + 1, 0L, maxCol);
      const float* r0 = sourceRow(std::size_t(std::clamp(y0, 0L, maxRow)));
      const float* r1 = sourceRow(std::size_t(std::clamp(y0 + 1, 0L, maxRow)));
      for (int k = 0; k < kWork; ++k) {
        const float upper = r0[xa * kWork + k] + (r0[xb * kWork + k] - r0[xa * kWork + k]) * wx;
        const float lower = r1[xa * kWork + k] + (r1[xb * kWork + k] - r1[xa * kWork + k]) * wx;
        o[k] = upper + (lower - upper) * wy;
      }
    }
    if (count > 0) write(y, first, std::size_t(count), out.data());
  }
}

}  // namespace

namespace {

QuartzTaskRunner quartzTaskRunner;

/// The bands a drawing of the area runs in: one for small areas or without a runner,
/// else up to one per band the runner allows (16 at most, 64 rows each at least).
std::size_t drawingBands(const DeviceRect& a) {
  if (!quartzTaskRunner.run) return 1;
  const std::size_t rows = std::size_t(a.y1 - a.y0), columns = std::size_t(a.x1 - a.x0);
  if (rows * columns < (std::size_t(1) << 20)) return 1;
  return std::clamp<std::size_t>(std::min<std::size_t>(quartzTaskRunner.bands(), rows / 64), 1, 16);
}

/// Runs body(firstRow, endRow) over the area's rows (counted from its top): in one call
/// on this thread, or in the bands of drawingBands side by side on the runner.
template <class Body>
void forDrawingRows(const DeviceRect& a, Body body) {
  const std::size_t rows = std::size_t(a.y1 - a.y0), bands = drawingBands(a);
  if (bands <= 1) {
    body(std::size_t(0), rows);
    return;
  }
  const std::size_t each = (rows + bands - 1) / bands;
  auto band = [&](std::size_t i) {
    const std::size_t first = std::min(rows, i * each), end = std::min(rows, first + each);
    if (first < end) body(first, end);
  };
  quartzTaskRunner.run(
      bands, [](void* context, std::size_t i) { (*static_cast<decltype(band)*>(context))(i); }, &band);
}

}  // namespace

std::size_t drawingBandCount(const DeviceRect& area) { return drawingBands(area); }

void runDrawingBands(std::size_t count, void (*task)(void* context, std::size_t index), void* context) {
  if (count > 1 && quartzTaskRunner.run) return quartzTaskRunner.run(count, task, context);
  for (std::size_t i = 0; i < count; ++i) task(context, i);
}

namespace {

bool sameStoredLayout(const PixelLayout& a, const PixelLayout& b) {
  return a.model == b.model && a.colours == b.colours && a.components == b.components && a.bpc == b.bpc &&
         a.bpp == b.bpp && a.firstColour == b.firstColour && a.alphaIndex == b.alphaIndex &&
         a.skipIndex == b.skipIndex && a.premultiplied == b.premultiplied && a.little16 == b.little16 &&
         !a.mask && !b.mask && !a.indexed && !b.indexed && (a.bpc == 8 || a.bpc == 16);
}

// An image drawn at its own size onto whole pixels of a context that stores pixels the
// same way needs no resampling or conversion: its rows are copied (the unused component
// set as every other drawing sets it). False when that does not apply.
bool copyImageRowsDirectly(CGContext& c, const CGImage& img, const Mapping& m, const DeviceRect& a) {
  if (m.kx != 1 || m.ky != 1 || m.ox != std::floor(m.ox) || m.oy != std::floor(m.oy)) return false;
  if (c.state.mask || c.state.alpha != 1 || img.hasMaskingColors || !sameStoredLayout(img.layout, c.layout))
    return false;
  const CGBlendMode mode = c.state.blend;
  if (!(mode == kCGBlendModeCopy || (mode == kCGBlendModeNormal && img.layout.alphaIndex < 0))) return false;
  const long sx0 = a.x0 - long(m.ox), sy0 = a.y0 - long(m.oy);
  const std::size_t n = std::size_t(a.x1 - a.x0), rows = std::size_t(a.y1 - a.y0);
  if (sx0 < 0 || sy0 < 0 || std::size_t(sx0) + n > img.width || std::size_t(sy0) + rows > img.height) return false;
  const std::size_t pixelBytes = std::size_t(c.layout.bpp / 8);
  const int skip = c.layout.skipIndex, comps = c.layout.components;
  const std::size_t componentBytes = std::size_t(c.layout.bpc / 8);
  auto copyRows = [&](std::size_t first, std::size_t end) {
    for (std::size_t r = first; r < end; ++r) {
      const std::uint8_t* from = img.bytes() + (std::size_t(sy0) + r) * img.rowBytes + std::size_t(sx0) * pixelBytes;
      std::uint8_t* to = c.pixels() + (std::size_t(a.y0) + r) * c.rowBytes + std::size_t(a.x0) * pixelBytes;
      std::memcpy(to, from, n * pixelBytes);
      if (skip < 0) continue;
      std::uint8_t* unused = to + std::size_t(skip) * componentBytes;
      const std::size_t step = std::size_t(comps) * componentBytes;
      if (componentBytes == 1)
        for (std::size_t i = 0; i < n; ++i) unused[i * step] = 0xFF;
      else
        for (std::size_t i = 0; i < n; ++i) std::memset(unused + i * step, 0xFF, componentBytes);
    }
  };
  forDrawingRows(a, copyRows);
  return true;
}

// Four-byte RGB pixels moved as words: the colour bytes shifted into place and the unused
// byte set. Everything comes by value, so that the stores alias none of it and the loop
// runs on vectors.
template <unsigned ShiftIn, unsigned ShiftOut>
void moveRGB8WordsInOrderBy(const std::uint8_t* from, std::uint8_t* to, std::size_t n, std::uint32_t unused) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four pixels at a time (the compiler leaves this loop scalar).
  const __m128i colours = _mm_set1_epi32(0xFFFFFF), set = _mm_set1_epi32(int(unused));
  for (; i + 4 <= n; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i));
    v = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(v, ShiftIn), colours), ShiftOut), set);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i), v);
  }
#endif
  for (; i < n; ++i) {
    std::uint32_t word;
    std::memcpy(&word, from + 4 * i, 4);
    word = (((word >> ShiftIn) & 0xFFFFFFu) << ShiftOut) | unused;
    std::memcpy(to + 4 * i, &word, 4);
  }
}
void moveRGB8WordsInOrder(const std::uint8_t* from, std::uint8_t* to, std::size_t n, unsigned shiftIn,
                          unsigned shiftOut, std::uint32_t unused) {
  // The pictures' xRGB into the paint buffer's RGBx, and back, with constant shifts.
  if (shiftIn == 8 && shiftOut == 0) return moveRGB8WordsInOrderBy<8, 0>(from, to, n, unused);
  if (shiftIn == 0 && shiftOut == 8) return moveRGB8WordsInOrderBy<0, 8>(from, to, n, unused);
  if (shiftIn == 0 && shiftOut == 0) return moveRGB8WordsInOrderBy<0, 0>(from, to, n, unused);
  if (shiftIn == 8 && shiftOut == 8) return moveRGB8WordsInOrderBy<8, 8>(from, to, n, unused);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t word;
    std::memcpy(&word, from + 4 * i, 4);
    word = (((word >> shiftIn) & 0xFFFFFFu) << shiftOut) | unused;
    std::memcpy(to + 4 * i, &word, 4);
  }
}
void moveRGB8WordsPicked(const std::uint8_t* from, const std::size_t* sourceByte, std::size_t colour, std::uint8_t* to,
                         std::size_t n, unsigned shiftIn, unsigned shiftOut, std::uint32_t unused) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t word;
    std::memcpy(&word, from + (sourceByte[i] - colour), 4);
    word = (((word >> shiftIn) & 0xFFFFFFu) << shiftOut) | unused;
    std::memcpy(to + 4 * i, &word, 4);
  }
}

bool isPlainOpaqueRGB8(const PixelLayout& l) {
  return l.model == kCGColorSpaceModelRGB && l.colours == 3 && l.bpc == 8 && l.alphaIndex < 0 && !l.mask &&
         !l.indexed && (l.components == 3 || l.components == 4);
}

// An opaque 8-bit RGB image drawn with the nearest sample (or one to one) into an opaque
// 8-bit RGB context whose components sit elsewhere in the pixel: each device pixel takes
// its source pixel's three bytes and the unused byte is set as every drawing sets it.
// The samples are those of the general path, without the round trip through floats.
bool copyNearestRGB8Directly(CGContext& c, const CGImage& img, const Mapping& m, const DeviceRect& a, Filter filter) {
  const bool oneToOne = m.kx == 1 && m.ky == 1 && m.ox == std::floor(m.ox) && m.oy == std::floor(m.oy);
  if (filter != Filter::Nearest && !oneToOne) return false;
  if (c.state.mask || c.state.alpha != 1 || img.hasMaskingColors) return false;
  if (c.state.blend != kCGBlendModeCopy && c.state.blend != kCGBlendModeNormal) return false;
  const PixelLayout& from = img.layout;
  const PixelLayout& to = c.layout;
  if (!isPlainOpaqueRGB8(from) || !isPlainOpaqueRGB8(to) || img.width == 0 || img.height == 0) return false;
  const std::size_t n = std::size_t(a.x1 - a.x0);
  const long lastColumn = long(img.width) - 1, lastRow = long(img.height) - 1;
  std::vector<std::size_t> sourceByte(n);
  for (std::size_t i = 0; i < n; ++i) {
    const long j = std::clamp(long(std::floor((double(a.x0) + double(i) + 0.5 - m.ox) * m.kx)), 0L, lastColumn);
    sourceByte[i] = std::size_t(j) * std::size_t(from.components) + std::size_t(from.firstColour);
  }
  const std::size_t step = std::size_t(to.components), first = std::size_t(to.firstColour);
  const int skip = to.skipIndex;
  // Four-byte pixels on both sides move as words: the colour bytes shifted into place
  // and the unused byte set (byte k of a word is bits 8k..8k+7 on this little-endian host).
  const bool words =
      std::endian::native == std::endian::little && from.components == 4 && to.components == 4 && skip >= 0;
  const unsigned shiftIn = 8u * unsigned(from.firstColour), shiftOut = 8u * unsigned(to.firstColour);
  const std::uint32_t unused = 0xFFu << (8u * unsigned(std::max(skip, 0)));
  forDrawingRows(a, [&](std::size_t begin, std::size_t end) {
    long previousRow = -1;
    for (std::size_t r = begin; r < end; ++r) {
      const long y = a.y0 + long(r);
      const long row = std::clamp(long(std::floor((double(y) + 0.5 - m.oy) * m.ky)), 0L, lastRow);
      const std::uint8_t* source = img.bytes() + std::size_t(row) * img.rowBytes;
      std::uint8_t* target = c.pixels() + std::size_t(y) * c.rowBytes + std::size_t(a.x0) * step;
      // An enlargement repeats rows: the row above, from the same source row, is copied.
      if (row == previousRow) {
        std::memcpy(target, target - c.rowBytes, n * step);
        continue;
      }
      previousRow = row;
      if (words) {
        const std::size_t colour = std::size_t(from.firstColour);
        if (oneToOne)
          moveRGB8WordsInOrder(source + (sourceByte[0] - colour), target, n, shiftIn, shiftOut, unused);
        else
          moveRGB8WordsPicked(source, sourceByte.data(), colour, target, n, shiftIn, shiftOut, unused);
        continue;
      }
      for (std::size_t i = 0; i < n; ++i, target += step) {
        const std::uint8_t* p = source + sourceByte[i];
        target[first] = p[0];
        target[first + 1] = p[1];
        target[first + 2] = p[2];
        if (skip >= 0) target[skip] = 0xFF;
      }
    }
  });
  return true;
}

// An opaque 8-bit RGB image resampled (bilinear or Lanczos) into an opaque 8-bit RGB
// context: the separable filter of the general path on the three colour samples alone,
// four floats a pixel so that each tap is one vector operation, without the conversions
// of the general rows. The same products are summed in the same order as there, so the
// bytes are the general path's.
bool resampleOpaqueRGB8Directly(CGContext& c, const CGImage& img, const Mapping& m, const DeviceRect& a,
                                Filter filter, const AxisWeights& X) {
  if (filter == Filter::Nearest || c.state.mask || c.state.alpha != 1 || img.hasMaskingColors) return false;
  if (c.state.blend != kCGBlendModeCopy && c.state.blend != kCGBlendModeNormal) return false;
  const PixelLayout& from = img.layout;
  const PixelLayout& to = c.layout;
  if (!isPlainOpaqueRGB8(from) || !isPlainOpaqueRGB8(to) || img.width == 0 || img.height == 0) return false;
  using Lanes = float __attribute__((vector_size(16)));  // red, green, blue, unused
  const std::size_t w = std::size_t(a.x1 - a.x0);
  const std::size_t sx0 = std::size_t(X.lo), sn = std::size_t(X.hi - X.lo);
  float unit[256];
  for (int i = 0; i < 256; ++i) unit[i] = float(i) / 255.0f;
  const std::size_t inStep = std::size_t(from.components), inFirst = std::size_t(from.firstColour);
  const std::size_t outStep = std::size_t(to.components), outFirst = std::size_t(to.firstColour);
  const int skip = to.skipIndex;
  forDrawingRows(a, [&](std::size_t begin, std::size_t end) {
    const AxisWeights Y = computeAxisWeights(a.y0 + long(begin), end - begin, m.oy, m.ky, img.height, filter);
    int ring = 1;
    for (int n : Y.count) ring = std::max(ring, n);
    std::vector<Lanes> row(sn), slots(std::size_t(ring) * w);
    std::vector<long> tags(std::size_t(ring), -1);
    std::vector<const Lanes*> taps(static_cast<std::size_t>(ring));
    // Source row j filtered across, kept in a ring of the rows the current sums need.
    const auto across = [&](int j) -> const Lanes* {
      Lanes* slot = slots.data() + std::size_t(j % ring) * w;
      if (tags[std::size_t(j % ring)] == j) return slot;
      tags[std::size_t(j % ring)] = j;
      const std::uint8_t* p = img.bytes() + std::size_t(j) * img.rowBytes + sx0 * inStep + inFirst;
      Lanes* in = row.data();
      for (std::size_t i = 0; i < sn; ++i, p += inStep) in[i] = Lanes{unit[p[0]], unit[p[1]], unit[p[2]], 0.0f};
      const int* first = X.first.data();
      const int* count = X.count.data();
      const std::size_t* offset = X.offset.data();
      const float* weights = X.weights.data();
      for (std::size_t k = 0; k < w; ++k) {
        Lanes o = {0, 0, 0, 0};
        const float* wt = weights + offset[k];
        const Lanes* src = in + (std::size_t(first[k]) - sx0);
        if (count[k] == 6) {
          // The taps of the common kernels spelled out (same sums in the same order).
          o += wt[0] * src[0];
          o += wt[1] * src[1];
          o += wt[2] * src[2];
          o += wt[3] * src[3];
          o += wt[4] * src[4];
          o += wt[5] * src[5];
        } else if (count[k] == 2) {
          o += wt[0] * src[0];
          o += wt[1] * src[1];
        } else {
          for (int t = 0; t < count[k]; ++t) o += wt[t] * src[t];
        }
        slot[k] = o;
      }
      return slot;
    };
    // One finished row: each pixel's sum clamped and stored.
    const auto writeRow = [&](std::uint8_t* out, auto pixel) {
      for (std::size_t i = 0; i < w; ++i, out += outStep) {
        Lanes v = pixel(i);
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        v = v * 255.0f + 0.5f;
        out[outFirst] = std::uint8_t(v[0]);
        out[outFirst + 1] = std::uint8_t(v[1]);
        out[outFirst + 2] = std::uint8_t(v[2]);
        if (skip >= 0) out[skip] = 0xFF;
      }
    };
    for (std::size_t r = 0; r < end - begin; ++r) {
      const int n = Y.count[r];
      const float* wt = Y.weights.data() + Y.offset[r];
      for (int t = 0; t < n; ++t) taps[std::size_t(t)] = across(Y.first[r] + t);
      const Lanes* const* tap = taps.data();
      std::uint8_t* out = c.pixels() + std::size_t(a.y0 + long(begin + r)) * c.rowBytes + std::size_t(a.x0) * outStep;
      if (n == 1) {
        writeRow(out, [&](std::size_t i) { return tap[0][i]; });
      } else if (n == 6) {
        const Lanes *t0 = tap[0], *t1 = tap[1], *t2 = tap[2], *t3 = tap[3], *t4 = tap[4], *t5 = tap[5];
        const float w0 = wt[0], w1 = wt[1], w2 = wt[2], w3 = wt[3], w4 = wt[4], w5 = wt[5];
        writeRow(out, [&](std::size_t i) {
          Lanes v = {0, 0, 0, 0};
          v += w0 * t0[i];
          v += w1 * t1[i];
          v += w2 * t2[i];
          v += w3 * t3[i];
          v += w4 * t4[i];
          v += w5 * t5[i];
          return v;
        });
      } else if (n == 2) {
        const Lanes *t0 = tap[0], *t1 = tap[1];
        const float w0 = wt[0], w1 = wt[1];
        writeRow(out, [&](std::size_t i) {
          Lanes v = {0, 0, 0, 0};
          v += w0 * t0[i];
          v += w1 * t1[i];
          return v;
        });
      } else {
        writeRow(out, [&](std::size_t i) {
          Lanes v = {0, 0, 0, 0};
          for (int t = 0; t < n; ++t) v += wt[t] * tap[t][i];
          return v;
        });
      }
    }
  });
  return true;
}

#if defined(__SSE2__)
// The taps of one axis in fixed point for the integer resampler: per out pixel its first
// source index and its weights as 14-bit integers summing to exactly 1 << 14 (a flat
// area stays exact), in pairs, each packed as (second << 16) | first for one
// multiply-add of two taps. Every out pixel has the same number of pairs (shorter ones
// padded with zero weights), so that neighbouring pixels run side by side.
struct FixedTaps {
  std::vector<int> first;
  int pairs = 0;
  std::vector<std::int32_t> packed;  // pairs per out pixel
};

constexpr int kFixedWeightBits = 14;

// False when the taps are too many or too large for the integer sums to stay within a
// level of the float path (the caller then resamples in floats): at most 16 taps whose
// magnitudes add up to 2 at most, so that no 16-bit sample or 32-bit sum can overflow.
bool makeFixedTaps(const AxisWeights& a, FixedTaps& out) {
  const std::size_t n = a.first.size();
  out.first = a.first;
  int most = 1;
  for (int count : a.count) most = std::max(most, count);
  if (most > 16) return false;
  out.pairs = (most + 1) / 2;
  out.packed.assign(n * std::size_t(out.pairs), 0);
  std::int32_t q[16];
  for (std::size_t i = 0; i < n; ++i) {
    const int count = a.count[i];
    if (count < 1) return false;
    const float* w = a.weights.data() + a.offset[i];
    double magnitude = 0;
    int sum = 0, largest = 0;
    for (int t = 0; t < count; ++t) {
      magnitude += std::fabs(double(w[t]));
      q[t] = std::int32_t(std::lround(double(w[t]) * double(1 << kFixedWeightBits)));
      sum += q[t];
      if (w[t] > w[largest]) largest = t;
    }
    if (magnitude > 2) return false;
    q[largest] += (1 << kFixedWeightBits) - sum;
    std::int32_t* packed = out.packed.data() + i * std::size_t(out.pairs);
    for (int t = 0; t < count; t += 2) {
      const std::int32_t second = t + 1 < count ? q[t + 1] : 0;
      packed[t / 2] = std::int32_t((std::uint32_t(second) << 16) | (std::uint32_t(q[t]) & 0xFFFFu));
    }
  }
  return true;
}

// The kernels of the integer resampler. Every variant computes the same integers: the
// wider ones only take more pixels per step.
//
// Across: out pixel k of a row from `in` (source pixel i and i + 1 interleaved component by
// component, 8 samples per source pixel, from the first source column the row uses) into
// four 16-bit samples of 1/64 level at out + 4k.
inline __m128i fixedAcrossPixel(const std::int16_t* in, const FixedTaps& X, const std::int32_t* weights, std::size_t k) {
  const std::int16_t* src = in + 8 * std::size_t(X.first[k]);
  const std::int32_t* wt = weights + 4 * k * std::size_t(X.pairs);
  __m128i sum = _mm_setzero_si128();
  for (int t = 0; t < X.pairs; ++t)
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * t)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(wt + 4 * t))));
  return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kFixedWeightBits - 7))), kFixedWeightBits - 6);
}

void fixedAcrossRowSSE2(const std::int16_t* in, const FixedTaps& X, const std::int32_t* weights, std::size_t from,
                        std::size_t w, std::int16_t* out) {
  for (std::size_t k = from; k < w; ++k) {
    const __m128i sum = fixedAcrossPixel(in, X, weights, k);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * k), _mm_packs_epi32(sum, sum));
  }
}

// Down: output pixels [from, w) of one row from the taps' rows (2 * pairs of them, 16-bit
// samples) into bytes in the rows' component order, 4 a pixel, at out (w + 1 pixels room).
// When `place` is set the colours go straight into a 4-byte context pixel: shifted right
// by shiftIn bits, masked, shifted left by shiftOut bits and the unused byte set (`unused`).
struct FixedPlacement {
  bool place = false;
  int shiftIn = 0, shiftOut = 0;
  std::uint32_t unused = 0;
};

inline __m128i placeColours(__m128i v, const FixedPlacement& p) {
  if (!p.place) return v;
  const __m128i colours = _mm_and_si128(_mm_srl_epi32(v, _mm_cvtsi32_si128(p.shiftIn)), _mm_set1_epi32(0xFFFFFF));
  return _mm_or_si128(_mm_sll_epi32(colours, _mm_cvtsi32_si128(p.shiftOut)), _mm_set1_epi32(int(p.unused)));
}

void fixedDownRowSSE2(const std::int16_t* const* rows, const std::int32_t* wt, int pairs, std::size_t from,
                      std::size_t w, std::uint8_t* out, const FixedPlacement& place) {
  const __m128i half = _mm_set1_epi32(1 << (kFixedWeightBits + 6 - 1));
  for (std::size_t i = from; i < w; i += 2) {
    const std::size_t o = 4 * i;
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    for (int t = 0; t < pairs; ++t) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * t] + o));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2 * t + 1] + o));
      const __m128i weight = _mm_set1_epi32(wt[t]);
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(x, y), weight));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(x, y), weight));
    }
    lo = _mm_srai_epi32(_mm_add_epi32(lo, half), kFixedWeightBits + 6);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, half), kFixedWeightBits + 6);
    const __m128i bytes = placeColours(_mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128()), place);
    if (i + 1 < w)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), bytes);
    else
      std::memcpy(out + o, &bytes, 4);  // the last pixel of an odd count alone
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define OD_FIXED_AVX2 1
__attribute__((target("avx2"))) void fixedAcrossRowAVX2(const std::int16_t* in, const FixedTaps& X,
                                                        const std::int32_t* weights, std::size_t w, std::int16_t* out) {
  const __m256i half = _mm256_set1_epi32(1 << (kFixedWeightBits - 7));
  const std::size_t step = 4 * std::size_t(X.pairs);
  std::size_t k = 0;
  for (; k + 2 <= w; k += 2) {
    const std::int16_t* a = in + 8 * std::size_t(X.first[k]);
    const std::int16_t* b = in + 8 * std::size_t(X.first[k + 1]);
    const std::int32_t* wa = weights + step * k;
    const std::int32_t* wb = wa + step;
    __m256i sum = _mm256_setzero_si256();
    for (int t = 0; t < X.pairs; ++t) {
      const __m256i px = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * t))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * t)), 1);
      const __m256i wt = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wa + 4 * t))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(wb + 4 * t)), 1);
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(px, wt));
    }
    sum = _mm256_srai_epi32(_mm256_add_epi32(sum, half), kFixedWeightBits - 6);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(sum, sum), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), _mm256_castsi256_si128(packed));
  }
  fixedAcrossRowSSE2(in, X, weights, k, w, out);
}

__attribute__((target("avx2"))) void fixedDownRowAVX2(const std::int16_t* const* rows, const std::int32_t* wt,
                                                      int pairs, std::size_t w, std::uint8_t* out,
                                                      const FixedPlacement& place) {
  const __m256i half = _mm256_set1_epi32(1 << (kFixedWeightBits + 6 - 1));
  std::size_t i = 0;
  for (; i + 4 <= w; i += 4) {
    const std::size_t o = 4 * i;
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    for (int t = 0; t < pairs; ++t) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * t] + o));
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * t + 1] + o));
      const __m256i weight = _mm256_set1_epi32(wt[t]);
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), weight));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), weight));
    }
    lo = _mm256_srai_epi32(_mm256_add_epi32(lo, half), kFixedWeightBits + 6);
    hi = _mm256_srai_epi32(_mm256_add_epi32(hi, half), kFixedWeightBits + 6);
    // Per 128-bit lane: pixels (0, 1) and (2, 3), then the two lanes' bytes side by side.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(lo, hi), _mm256_setzero_si256());
    const __m128i four = placeColours(_mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)), place);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), four);
  }
  fixedDownRowSSE2(rows, wt, pairs, i, w, out, place);
}
#endif

// The widest kernels this processor runs (tests may ask for the narrow ones).
bool useWideFixedKernels() {
#if defined(OD_FIXED_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && !quartzNarrowFixedKernels;
#else
  return false;
#endif
}

// An opaque 8-bit RGB image resampled into an opaque 8-bit RGB context in integers: the
// float path's taps rounded to 14 bits, the rows filtered across into 16-bit samples of
// 1/64 level, then down the columns with 32-bit sums, two taps per multiply-add. Each
// result is within one level of the float path's (the rounded weights and the 1/64-level
// samples stay well below half a level apart) and the same whatever the bands. The four
// stored components are filtered as they lie; the colours are moved into the context's
// layout when a row is finished.
bool resampleOpaqueRGB8Fixed(CGContext& c, const CGImage& img, const Mapping& m, const DeviceRect& a, Filter filter,
                             const AxisWeights& X) {
  if (filter == Filter::Nearest || c.state.mask || c.state.alpha != 1 || img.hasMaskingColors) return false;
  if (c.state.blend != kCGBlendModeCopy && c.state.blend != kCGBlendModeNormal) return false;
  const PixelLayout& from = img.layout;
  const PixelLayout& to = c.layout;
  if (!isPlainOpaqueRGB8(from) || !isPlainOpaqueRGB8(to) || img.width == 0 || img.height == 0) return false;
  if (std::endian::native != std::endian::little) return false;
  const std::size_t w = std::size_t(a.x1 - a.x0);
  FixedTaps across;
  if (w == 0 || !makeFixedTaps(X, across)) return false;
  // The rows' taps are checked before any row is written, so that a refusal leaves the
  // context untouched for the float path.
  const AxisWeights allRows = computeAxisWeights(a.y0, std::size_t(a.y1 - a.y0), m.oy, m.ky, img.height, filter);
  FixedTaps down;
  if (!makeFixedTaps(allRows, down)) return false;
  const bool wide = useWideFixedKernels();
  const std::size_t sx0 = std::size_t(X.lo), sn = std::size_t(X.hi - X.lo);
  for (int& first : across.first) first -= int(sx0);  // counted from the row's first pixel used
  const std::size_t inStep = std::size_t(from.components);
  // Three stored components are widened to four (the fourth 0) before filtering.
  const std::size_t inFirst = inStep == 4 ? std::size_t(from.firstColour) : 0;
  const std::size_t outStep = std::size_t(to.components), outFirst = std::size_t(to.firstColour);
  const int skip = to.skipIndex;
  const bool words = to.components == 4 && skip >= 0;
  FixedPlacement placement;
  placement.place = words;
  placement.shiftIn = 8 * int(inFirst);
  placement.shiftOut = 8 * int(outFirst);
  placement.unused = 0xFFu << (8u * unsigned(std::max(skip, 0)));
  const std::size_t ring = std::size_t(2 * down.pairs);
  // Rows of w + 3 pixels, four 16-bit samples each, so that four pixels load as one.
  const std::size_t slotSamples = 4 * (w + 3);
  // Each weight pair repeated over the four lanes once, not at every pixel.
  std::vector<std::int32_t> acrossWeights(4 * across.packed.size());
  for (std::size_t i = 0; i < across.packed.size(); ++i) std::fill_n(acrossWeights.data() + 4 * i, 4, across.packed[i]);
  forDrawingRows(a, [&](std::size_t begin, std::size_t end) {
    // Source pixel i and i + 1 interleaved component by component (c0, c0', c1, c1', ...),
    // with room for the zero-weighted pairs beyond the last pixel.
    std::vector<std::int16_t> pairsRow(8 * (sn + 2 * std::size_t(across.pairs)), 0);
    std::vector<std::int16_t> slots(ring * slotSamples, 0);
    std::vector<long> tags(ring, -1);
    std::vector<const std::int16_t*> taps(ring);
    std::vector<std::uint8_t> finished(4 * (w + 1));
    const auto filterAcross = [&](long j) -> const std::int16_t* {
      std::int16_t* slot = slots.data() + std::size_t(j) % ring * slotSamples;
      if (tags[std::size_t(j) % ring] == j) return slot;
      tags[std::size_t(j) % ring] = j;
      const std::uint8_t* p = img.bytes() + std::size_t(j) * img.rowBytes + sx0 * inStep;
      std::int16_t* e = pairsRow.data();
      std::size_t i = 0;
      if (inStep == 4) {
        const __m128i zero = _mm_setzero_si128();
        // Four pixels a step: pixels i..i+3 beside pixels i+1..i+4.
        for (; i + 5 <= sn; i += 4, e += 32) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
          const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i + 4));
          const __m128i a0 = _mm_unpacklo_epi8(v, zero), b0 = _mm_unpacklo_epi8(next, zero);
          const __m128i a1 = _mm_unpackhi_epi8(v, zero), b1 = _mm_unpackhi_epi8(next, zero);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(e), _mm_unpacklo_epi16(a0, b0));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(e + 8), _mm_unpackhi_epi16(a0, b0));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(e + 16), _mm_unpacklo_epi16(a1, b1));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(e + 24), _mm_unpackhi_epi16(a1, b1));
        }
        for (; i + 1 < sn; ++i, e += 8) {
          const __m128i two = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * i)), zero);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(e), _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8)));
        }
      }
      for (; i < sn; ++i, e += 8) {
        const std::uint8_t* q = p + i * inStep;
        const std::uint8_t* r = i + 1 < sn ? q + inStep : q;
        for (std::size_t k = 0; k < 4; ++k) {
          e[2 * k] = k < inStep ? q[k] : 0;
          e[2 * k + 1] = k < inStep ? r[k] : 0;
        }
      }
      const std::int16_t* in = pairsRow.data();
#if defined(OD_FIXED_AVX2)
      if (wide) {
        fixedAcrossRowAVX2(in, across, acrossWeights.data(), w, slot);
        return slot;
      }
#endif
      fixedAcrossRowSSE2(in, across, acrossWeights.data(), 0, w, slot);
      return slot;
    };
    for (std::size_t r = begin; r < end; ++r) {
      const int count = allRows.count[r];
      for (int t = 0; t < count; ++t) taps[std::size_t(t)] = filterAcross(long(down.first[r]) + t);
      for (std::size_t t = std::size_t(count); t < ring; ++t) taps[t] = taps[0];  // weight 0
      const std::int32_t* wt = down.packed.data() + r * std::size_t(down.pairs);
      std::uint8_t* out = c.pixels() + std::size_t(a.y0 + long(r)) * c.rowBytes + std::size_t(a.x0) * outStep;
      // Four-byte context pixels take the colours directly; others from a row of bytes.
      std::uint8_t* into = words ? out : finished.data();
#if defined(OD_FIXED_AVX2)
      if (wide)
        fixedDownRowAVX2(taps.data(), wt, down.pairs, w, into, placement);
      else
#endif
        fixedDownRowSSE2(taps.data(), wt, down.pairs, 0, w, into, placement);
      if (words) continue;
      for (std::size_t i = 0; i < w; ++i, out += outStep) {
        out[outFirst] = finished[4 * i + inFirst];
        out[outFirst + 1] = finished[4 * i + inFirst + 1];
        out[outFirst + 2] = finished[4 * i + inFirst + 2];
        if (skip >= 0) out[skip] = 0xFF;
      }
    }
  });
  return true;
}
#endif

}  // namespace

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  if (!c || !image) return;
  if (c->pdf) {
    drawImageOnPage(*c, rect, *image);
    return;
  }
  float maskColour[kWork];
  for (int k = 0; k < kWork; ++k) maskColour[k] = float(c->state.fill[k]);
  if (c->state.ctm.b != 0 || c->state.ctm.c != 0) {
    drawImageTransformed(*c, rect, *image, maskColour, filterFor(*c, *image));
    return;
  }
  Mapping m;
  if (!mapRect(*c, rect, double(image->width), double(image->height), m)) return;
  const DeviceRect a = intersect(intersect(m.area, c->state.clip), fullRect(*c));
  if (a.empty() || copyImageRowsDirectly(*c, *image, m, a)) return;
  const Filter filter = filterFor(*c, *image);
  if (copyNearestRGB8Directly(*c, *image, m, a, filter)) return;
  const bool opaqueImage = image->layout.alphaIndex < 0 && !image->layout.mask && !image->hasMaskingColors;
  // This thread's weights, kept from one drawing to the next; the bands below (on other
  // threads too) read them through the reference.
  thread_local AxisWeights acrossScratch;
  computeAxisWeightsInto(acrossScratch, a.x0, std::size_t(a.x1 - a.x0), m.ox, m.kx, image->width, filter);
  const AxisWeights& across = acrossScratch;
#if defined(__SSE2__)
  if (resampleOpaqueRGB8Fixed(*c, *image, m, a, filter, across)) return;
#endif
  if (resampleOpaqueRGB8Directly(*c, *image, m, a, filter, across)) return;
  // Bands of destination rows: each computes its rows as the whole drawing would.
  forDrawingRows(a, [&](std::size_t first, std::size_t end) {
    DeviceRect part = a;
    part.y0 = a.y0 + long(first);
    part.y1 = a.y0 + long(end);
    renderImage(*image, c->layout.model, maskColour, part, m, filter, RowWriter(*c, opaqueImage), &across);
  });
}

void setQuartzTaskRunner(QuartzTaskRunner runner) {
  quartzTaskRunner = runner.bands && runner.run ? runner : QuartzTaskRunner{};
}

unsigned quartzTaskBands() { return quartzTaskRunner.run ? std::max(1u, quartzTaskRunner.bands()) : 1u; }

void runQuartzTasks(std::size_t count, void (*task)(void* context, std::size_t index), void* context) {
  runDrawingBands(count, task, context);
}

void CGContextClipToRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  if (c->pdf) {
    // Pages clip to the rectangle itself, not to the points it covers.
    PathData box;
    box.rect(c->state.ctm, rect);
    c->state.pageClips.emplace_back(std::move(box), false);
    return;
  }
  Mapping m;
  if (!mapRect(*c, rect, 1, 1, m)) {
    c->state.clip = {0, 0, 0, 0};
    return;
  }
  c->state.clip = intersect(c->state.clip, m.area);
}

void CGContextClipToMask(CGContextRef c, CGRect rect, CGImageRef mask) {
  if (!c || c->pdf) return;
  Mapping m;
  if (!mask || !mapRect(*c, rect, double(mask->width), double(mask->height), m)) {
    c->state.clip = {0, 0, 0, 0};
    return;
  }
  c->state.clip = intersect(c->state.clip, m.area);
  // Nothing outside the clip rectangle is drawn, so the mask is held over that alone.
  ClipMask cov(intersect(c->state.clip, fullRect(*c)));
  if (!cov.box.empty()) {
    // Colour images without alpha act by their grey level.
    renderImage(*mask, kCGColorSpaceModelMonochrome, nullptr, cov.box, m, Filter::Nearest,
                [&](long y, long x0, std::size_t n, const float* px) {
                  coverageFromPixels(*mask, px, n, cov.rowAt(y, x0));
                });
  }
  intersectClipMask(*c, std::move(cov));
}

CGRect CGContextGetClipBoundingBox(CGContextRef c) {
  if (!c) return CGRectNull;
  const DeviceRect r = intersect(c->state.clip, fullRect(*c));
  if (r.empty()) return CGRectNull;
  const double H = double(c->height);
  CGRect device = CGRectMake(double(r.x0), H - double(r.y1), double(r.x1 - r.x0), double(r.y1 - r.y0));
  // A page's clips are paths: each bounds the area by the box of its points.
  for (const auto& clip : c->state.pageClips) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const PathElement& e : clip.first.els) {
      const int points = e.type == kCGPathElementCloseSubpath ? 0
                         : e.type == kCGPathElementAddCurveToPoint ? 3
                         : e.type == kCGPathElementAddQuadCurveToPoint ? 2 : 1;
      for (int k = 0; k < points; ++k) {
        x0 = std::min(x0, e.p[k].x), x1 = std::max(x1, e.p[k].x);
        y0 = std::min(y0, e.p[k].y), y1 = std::max(y1, e.p[k].y);
      }
    }
    device = x1 >= x0 && y1 >= y0 ? CGRectIntersection(device, CGRectMake(x0, y0, x1 - x0, y1 - y0)) : CGRectNull;
    if (CGRectIsNull(device)) return CGRectNull;
  }
  return CGRectApplyAffineTransform(device, CGAffineTransformInvert(c->state.ctm));
}

}  // namespace od
