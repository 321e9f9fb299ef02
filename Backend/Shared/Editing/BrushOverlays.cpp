#include "Backend/Shared/Editing/BrushOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

/// The part of an image inside a Quartz rectangle (origin bottom left), as an image crop
/// (rows counted from the top).
CGImageRef createCrop(CGImageRef image, CGRect r) {
  const double h = double(CGImageGetHeight(image));
  return CGImageCreateWithImageInRect(image, CGRectMake(r.origin.x, h - CGRectGetMaxY(r), r.size.width, r.size.height));
}

// The device rectangle (whole pixels, origin bottom left) of a context's user rectangle
// when its user space is the device's; false otherwise or outside the context.
bool deviceRows(CGContextRef c, CGRect r, std::size_t* x, std::size_t* top, std::size_t* w, std::size_t* h) {
  if (!CGAffineTransformIsIdentity(CGContextGetCTM(c))) return false;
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

// Copies the rows of a device rectangle between two contexts of one pixel layout.
void copyRows(CGContextRef from, std::size_t fx, std::size_t ftop, CGContextRef to, std::size_t tx, std::size_t ttop,
              std::size_t w, std::size_t h) {
  const std::size_t bytes = CGBitmapContextGetBitsPerPixel(from) / 8;
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(from));
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(to));
  const std::size_t sr = CGBitmapContextGetBytesPerRow(from), dr = CGBitmapContextGetBytesPerRow(to);
  for (std::size_t y = 0; y < h; ++y)
    std::memcpy(dst + (ttop + y) * dr + tx * bytes, src + (ftop + y) * sr + fx * bytes, w * bytes);
}

// A context of the source's layout holding a copy of the source's device rectangle;
// null when the rectangle is not whole device pixels of it.
CGContextRef copyOfPart(CGContextRef source, CGRect r) {
  std::size_t x, top, w, h;
  if (!source || !CGBitmapContextGetData(source) || !deviceRows(source, r, &x, &top, &w, &h)) return nullptr;
  CGContextRef part = ODQCreateBitmapContextLike(source, w, h);
  if (!part || CGBitmapContextGetBitsPerPixel(part) != CGBitmapContextGetBitsPerPixel(source)) {
    if (part) CGContextRelease(part);
    return nullptr;
  }
  copyRows(source, x, top, part, 0, 0, w, h);
  return part;
}

/// The stamp mask of the last brush stroke, white again, for the next stroke on a layer of
/// its size: a camera picture's mask is 24 MB, which made and filled at every press cost
/// more than the whole dab. Overlays end on whichever thread lets them go last.
struct SpareMask {
  std::mutex mutex;
  CGPtr<CGContext> mask;
  std::vector<bool> whiteBands;  // the bands of rows made white (the others were never reached)
};

/// The rows of a band of the stamp mask made white at once.
constexpr std::size_t kMaskBand = 64;

SpareMask& spareMask() {
  static SpareMask spare;
  return spare;
}

/// The spare mask when it has the layout a new one would get (like `like`, or grey of
/// the bits per pixel); null otherwise.
CGContextRef takeSpareMask(CGContextRef like, std::size_t width, std::size_t height, std::size_t bitsPerPixel,
                           std::vector<bool>* whiteBands) {
  SpareMask& spare = spareMask();
  std::lock_guard lock(spare.mutex);
  CGContextRef m = spare.mask.get();
  if (!m || CGBitmapContextGetWidth(m) != width || CGBitmapContextGetHeight(m) != height ||
      !ODQIsBitmapContextGray(m) || CGBitmapContextGetBitsPerPixel(m) != bitsPerPixel ||
      (like && (CGBitmapContextGetBitsPerComponent(like) != CGBitmapContextGetBitsPerComponent(m) ||
                !ODQIsBitmapContextGray(like))))
    return nullptr;
  *whiteBands = std::move(spare.whiteBands);
  return spare.mask.take();
}

}  // namespace

ODBrushOverlay::~ODBrushOverlay() {
  CGContextRef mask = maskContext_.get();
  if (!mask || !CGBitmapContextGetData(mask)) return;
  // Every dab lies within the dirty rectangle: white there, the mask is as it was made.
  const CGRect dirty = dirtyRect();
  if (!CGRectIsEmpty(dirty)) {
    const double H = double(CGBitmapContextGetHeight(mask));
    const CGRect r = CGRectIntersection(CGRectIntegral(CGRectInset(dirty, -2, -2)),
                                        CGRectMake(0, 0, double(CGBitmapContextGetWidth(mask)), H));
    if (CGRectIsNull(r) || CGRectIsEmpty(r)) return;
    const std::size_t bytes = CGBitmapContextGetBitsPerPixel(mask) / 8, stride = CGBitmapContextGetBytesPerRow(mask);
    auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(mask));
    for (std::size_t row = std::size_t(H - CGRectGetMaxY(r)); row < std::size_t(H - r.origin.y); ++row)
      std::memset(base + row * stride + std::size_t(r.origin.x) * bytes, 0xFF, std::size_t(r.size.width) * bytes);
  }
  SpareMask& spare = spareMask();
  std::lock_guard lock(spare.mutex);
  spare.mask = std::move(maskContext_);
  spare.whiteBands = std::move(whiteBands_);
}

std::shared_ptr<ODBrushOverlay> ODBrushOverlay::initWithLayer(const std::shared_ptr<ODBitmapLayer>& layer) {
  std::shared_ptr<ODBrushOverlay> overlay(new ODBrushOverlay());
  overlay->initialise(layer);
  return overlay;
}

bool ODBrushOverlay::initialise(const std::shared_ptr<ODBitmapLayer>& layer) {
  layer_ = layer;
  if (!layer) return false;
  CGContextRef mask = nullptr;
  bool made = false;
  if (CGContextRef alpha = layer->imageAlphaContext()) {
    const std::size_t w = CGBitmapContextGetWidth(alpha), h = CGBitmapContextGetHeight(alpha);
    mask = takeSpareMask(alpha, w, h, CGBitmapContextGetBitsPerPixel(alpha), &whiteBands_);
    if (!mask) mask = ODQCreateBitmapContextLike(alpha, w, h), made = true;
  } else if (CGContextRef image = layer->imageContext()) {
    const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
    const std::size_t bits = CGBitmapContextGetBitsPerComponent(image) > 8 ? 16 : 8;
    mask = takeSpareMask(nullptr, w, h, bits, &whiteBands_);
    if (!mask) mask = ODQCreateGrayBitmapContext(w, h, bits), made = true;
  }
  maskContext_ = CGPtr<CGContext>(mask);
  // A new mask is white nowhere yet (no paint is white): its bands are made white as the
  // dabs reach them.
  if (mask && made) whiteBands_.assign((CGBitmapContextGetHeight(mask) + kMaskBand - 1) / kMaskBand, false);
  return mask != nullptr;
}

void ODBrushOverlay::setBrushMask(CGImageRef image) {
  if (image != brushMask_.get()) brushMask_ = CGPtr<CGImage>::retained(image);
}

void ODBrushOverlay::whitenMaskUnder(CGRect rect) {
  CGContextRef mask = maskContext_.get();
  if (!mask || whiteBands_.empty() || !CGBitmapContextGetData(mask)) return;
  const double H = double(CGBitmapContextGetHeight(mask));
  // Two rows beyond the rectangle on each side: the dirty rectangle is read made integral.
  const double top = std::clamp(H - CGRectGetMaxY(rect) - 2, 0.0, H), bottom = std::clamp(H - rect.origin.y + 2, 0.0, H);
  if (!(bottom > top)) return;
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(mask));
  const std::size_t stride = CGBitmapContextGetBytesPerRow(mask), rows = std::size_t(H);
  for (std::size_t band = std::size_t(top) / kMaskBand; band * kMaskBand < std::size_t(std::ceil(bottom)); ++band) {
    if (band >= whiteBands_.size() || whiteBands_[band]) continue;
    const std::size_t first = band * kMaskBand, end = std::min(rows, first + kMaskBand);
    std::memset(base + first * stride, 0xFF, (end - first) * stride);
    whiteBands_[band] = true;
  }
}

void ODBrushOverlay::stampBrushAtPoint(CGPoint p) {
  if (!brushMask_ || !maskContext_) return;
  const double w = double(CGImageGetWidth(brushMask_.get())), h = double(CGImageGetHeight(brushMask_.get()));
  const CGRect dab = CGRectMake(p.x - w / 2, p.y - h / 2, w, h);
  whitenMaskUnder(dab);
  CGContextDrawImage(maskContext_.get(), dab, brushMask_.get());
  growDirtyRect(dab);
}

void ODBrushOverlay::drawIntoContext(CGContextRef context, CGPoint atPoint, CGRect fromRect, bool /*withAlpha*/) {
  if (!context || !maskContext_) return;
  const CGRect dirty = dirtyRect();
  if (CGRectIsEmpty(dirty)) return;
  const CGRect r = CGRectIntersection(fromRect, CGRectIntegral(dirty));
  if (CGRectIsEmpty(r) || CGRectIsNull(r)) return;
  // Only the part of the stroke's mask that is drawn is copied, not the whole mask.
  CGPtr<CGImage> crop;
  if (CGPtr<CGContext> part{copyOfPart(maskContext_.get(), r)}) {
    crop = CGPtr<CGImage>(CGBitmapContextCreateImage(part.get()));
  } else if (CGPtr<CGImage> maskImage{CGBitmapContextCreateImage(maskContext_.get())}) {
    crop = CGPtr<CGImage>(createCrop(maskImage.get(), r));
  }
  CGPtr<CGImage> clip(crop ? ODQCreateImageMask(crop.get()) : nullptr);
  if (!clip) return;
  const CGPoint d = CGPointMake(atPoint.x + (r.origin.x - fromRect.origin.x), atPoint.y + (r.origin.y - fromRect.origin.y));
  const CGRect target = CGRectMake(d.x, d.y, r.size.width, r.size.height);
  // A clip of a large context costs a mask of its whole size: the paint is laid on a
  // copy of the target's pixels under the stroke, which then goes back in their place.
  std::size_t tx, ttop, tw, th;
  const bool plainFill = color_ && !pattern_ && !dynamic_cast<const ODFilterBrushOverlay*>(this);
  if (plainFill && deviceRows(context, target, &tx, &ttop, &tw, &th) &&
      CGContextGetClipBoundingBox(context).size.width >= double(CGBitmapContextGetWidth(context))) {
    if (CGPtr<CGContext> part{copyOfPart(context, target)}) {
      CGContextSetAlpha(part.get(), opacity_);
      CGContextSetBlendMode(part.get(), CGBlendMode(blendMode_));
      CGContextClipToMask(part.get(), CGRectMake(0, 0, r.size.width, r.size.height), clip.get());
      drawIntoContextInternal(part.get(), CGPointMake(0, 0), r);
      copyRows(part.get(), 0, 0, context, tx, ttop, tw, th);
      return;
    }
  }
  CGContextSaveGState(context);
  CGContextSetAlpha(context, opacity_);
  CGContextSetBlendMode(context, CGBlendMode(blendMode_));
  CGContextClipToMask(context, CGRectMake(d.x, d.y, r.size.width, r.size.height), clip.get());
  drawIntoContextInternal(context, d, r);
  CGContextRestoreGState(context);
}

void ODBrushOverlay::drawIntoContextInternal(CGContextRef context, CGPoint atPoint, CGRect fromRect) {
  const CGRect target = CGRectMake(atPoint.x, atPoint.y, fromRect.size.width, fromRect.size.height);
  if (pattern_) {
    CGPtr<CGColorSpace> space(CGColorSpaceCreatePattern(nullptr));
    const CGFloat alpha = 1.0;
    CGContextSetFillColorSpace(context, space.get());
    CGContextSetFillPattern(context, pattern_.get(), &alpha);
  } else if (color_) {
    CGContextSetFillColorWithColor(context, color_.get());
  } else {
    return;
  }
  CGContextFillRect(context, target);
}

void ODBrushOverlay::mergeIntoLayer() {
  const auto target = layer();
  if (!target || !target->imageContext()) return;
  const CGRect r = CGRectIntersection(target->bounds(), CGRectIntegral(dirtyRect()));
  if (CGRectIsEmpty(r) || CGRectIsNull(r)) return;
  if (CGContextRef alpha = target->imageAlphaContext()) {
    // Painting gives the painted pixels opacity: the stroke goes into a premultiplied
    // copy whose colours and alpha are then written back.
    CGPtr<CGContext> working(ODQCreateMaskedAlphaCopyOfContext(target->imageContext(), alpha));
    if (!working) return;
    drawIntoContext(working.get(), r.origin, r, true);
    ODQStoreAlphaContextInColorAndMask(working.get(), target->imageContext(), alpha);
  } else {
    drawIntoContext(target->imageContext(), r.origin, r, true);
  }
}

// ---- filter brushes ----

std::shared_ptr<ODFilterBrushOverlay> ODFilterBrushOverlay::initWithLayer(const std::shared_ptr<ODBitmapLayer>& layer) {
  std::shared_ptr<ODFilterBrushOverlay> overlay(new ODFilterBrushOverlay());
  overlay->initialise(layer);
  if (!layer || !layer->imageContext()) return nullptr;
  // The layer stays as it is until the tiles the stroke reaches are kept: nothing is
  // copied at the press.
  if (overlay->source_.bind(layer->imageContext(), layer->imageAlphaContext())) return overlay;
  CGPtr<CGContext> snapshot(ODQCreateMaskedAlphaCopyOfContext(layer->imageContext(), layer->imageAlphaContext()));
  if (!snapshot) return nullptr;
  overlay->srcImage_ = CGPtr<CGImage>(CGBitmapContextCreateImage(snapshot.get()));
  if (!overlay->srcImage_) return nullptr;
  return overlay;
}

CGRect ODFilterBrushOverlay::sourceBounds() const {
  if (srcImage_) return CGRectMake(0, 0, double(CGImageGetWidth(srcImage_.get())), double(CGImageGetHeight(srcImage_.get())));
  std::lock_guard lock(sourceMutex_);
  return CGRectMake(0, 0, double(source_.width), double(source_.height));
}

std::size_t ODFilterBrushOverlay::keptTiles() const {
  std::lock_guard lock(sourceMutex_);
  return source_.kept;
}

CGImageRef ODFilterBrushOverlay::newSourceImage(CGRect rect) {
  if (srcImage_) return createCrop(srcImage_.get(), rect);
  std::lock_guard lock(sourceMutex_);
  CGContextRef image = source_.imageContext.get();
  if (!image) return nullptr;
  // Every tile under the rectangle is kept before the stroke first changes it (the
  // filter reads the rectangle grown around what it paints, so any pixel painted lies in
  // a tile kept before), and read back from the kept copies.
  source_.keepRect(rect);
  const std::size_t w = std::size_t(rect.size.width), h = std::size_t(rect.size.height);
  CGPtr<CGContext> part(ODQCreateBitmapContextLike(image, w, h));
  CGContextRef alpha = source_.alphaContext.get();
  CGPtr<CGContext> partAlpha(alpha ? ODQCreateBitmapContextLike(alpha, w, h) : nullptr);
  if (!part || (alpha && !partAlpha) || CGBitmapContextGetBitsPerPixel(part.get()) != source_.imageBitsPerPixel ||
      (alpha && CGBitmapContextGetBitsPerPixel(partAlpha.get()) != source_.alphaBitsPerPixel))
    return nullptr;
  source_.copyRectInto(part.get(), partAlpha.get(), rect);
  CGPtr<CGContext> premultiplied(ODQCreateMaskedAlphaCopyOfContext(part.get(), partAlpha.get()));
  return premultiplied ? CGBitmapContextCreateImage(premultiplied.get()) : nullptr;
}

std::shared_ptr<ODNamedFilter> ODFilterBrushOverlay::filter() const {
  std::lock_guard lock(filterMutex_);
  return filter_;
}

void ODFilterBrushOverlay::setFilter(std::shared_ptr<ODNamedFilter> filter) {
  std::lock_guard lock(filterMutex_);
  filter_ = std::move(filter);
}

double ODFilterBrushOverlay::filterInset() const {
  std::lock_guard lock(filterMutex_);
  return filterInset_;
}

void ODFilterBrushOverlay::setFilterInset(double inset) {
  std::lock_guard lock(filterMutex_);
  filterInset_ = inset;
}

void ODFilterBrushOverlay::drawIntoContextInternal(CGContextRef context, CGPoint atPoint, CGRect fromRect) {
  const auto f = filter();
  if (!f) return;
  const double inset = filterInset();
  const CGRect e = CGRectIntersection(CGRectIntegral(CGRectInset(fromRect, -inset, -inset)), sourceBounds());
  if (CGRectIsEmpty(e) || CGRectIsNull(e)) return;
  CGPtr<CGImage> input(newSourceImage(e));
  if (!input) return;
  CGPtr<CGImage> output(f->createOutputImage(input.get()));
  if (!output) return;
  // Exactly the part of the filtered snapshot that lies under the rectangle.
  const CGRect under = CGRectMake(fromRect.origin.x - e.origin.x, fromRect.origin.y - e.origin.y, fromRect.size.width,
                                  fromRect.size.height);
  CGPtr<CGImage> part(createCrop(output.get(), under));
  if (part)
    CGContextDrawImage(context, CGRectMake(atPoint.x, atPoint.y, fromRect.size.width, fromRect.size.height), part.get());
}

}  // namespace od
