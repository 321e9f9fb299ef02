#include "Backend/Shared/Editing/BrushOverlays.h"

#include <cstring>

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

}  // namespace

std::shared_ptr<ODBrushOverlay> ODBrushOverlay::initWithLayer(const std::shared_ptr<ODBitmapLayer>& layer) {
  std::shared_ptr<ODBrushOverlay> overlay(new ODBrushOverlay());
  overlay->initialise(layer);
  return overlay;
}

bool ODBrushOverlay::initialise(const std::shared_ptr<ODBitmapLayer>& layer) {
  layer_ = layer;
  if (!layer) return false;
  CGContextRef mask = nullptr;
  if (CGContextRef alpha = layer->imageAlphaContext()) {
    mask = ODQCreateBitmapContextLike(alpha, CGBitmapContextGetWidth(alpha), CGBitmapContextGetHeight(alpha));
  } else if (CGContextRef image = layer->imageContext()) {
    mask = ODQCreateGrayBitmapContext(CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image),
                                      CGBitmapContextGetBitsPerComponent(image) > 8 ? 16 : 8);
  }
  maskContext_ = CGPtr<CGContext>(mask);
  if (mask) {
    // White everywhere: no paint yet.
    std::memset(CGBitmapContextGetData(mask), 0xFF, CGBitmapContextGetBytesPerRow(mask) * CGBitmapContextGetHeight(mask));
  }
  return mask != nullptr;
}

void ODBrushOverlay::setColor(CGColorRef color) {
  if (color != color_.get()) color_ = CGPtr<CGColor>::retained(color);
}

void ODBrushOverlay::setPattern(CGPatternRef pattern) {
  if (pattern != pattern_.get()) pattern_ = CGPtr<CGPattern>::retained(pattern);
}

void ODBrushOverlay::setBrushMask(CGImageRef image) {
  if (image != brushMask_.get()) brushMask_ = CGPtr<CGImage>::retained(image);
}

CGRect ODBrushOverlay::dirtyRect() const {
  std::lock_guard lock(dirtyMutex_);
  return dirtyRect_;
}

void ODBrushOverlay::setDirtyRect(CGRect rect) {
  std::lock_guard lock(dirtyMutex_);
  dirtyRect_ = rect;
}

void ODBrushOverlay::stampBrushAtPoint(CGPoint p) {
  if (!brushMask_ || !maskContext_) return;
  const double w = double(CGImageGetWidth(brushMask_.get())), h = double(CGImageGetHeight(brushMask_.get()));
  const CGRect dab = CGRectMake(p.x - w / 2, p.y - h / 2, w, h);
  CGContextDrawImage(maskContext_.get(), dab, brushMask_.get());
  std::lock_guard lock(dirtyMutex_);
  dirtyRect_ = CGRectIsEmpty(dirtyRect_) ? dab : CGRectUnion(dirtyRect_, dab);
}

void ODBrushOverlay::drawIntoContext(CGContextRef context, CGPoint atPoint, CGRect fromRect, bool /*withAlpha*/) {
  if (!context || !maskContext_) return;
  const CGRect dirty = dirtyRect();
  if (CGRectIsEmpty(dirty)) return;
  const CGRect r = CGRectIntersection(fromRect, CGRectIntegral(dirty));
  if (CGRectIsEmpty(r) || CGRectIsNull(r)) return;
  CGPtr<CGImage> maskImage(CGBitmapContextCreateImage(maskContext_.get()));
  if (!maskImage) return;
  CGPtr<CGImage> crop(createCrop(maskImage.get(), r));
  CGPtr<CGImage> clip(crop ? ODQCreateImageMask(crop.get()) : nullptr);
  if (!clip) return;
  const CGPoint d = CGPointMake(atPoint.x + (r.origin.x - fromRect.origin.x), atPoint.y + (r.origin.y - fromRect.origin.y));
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
  CGPtr<CGContext> snapshot(ODQCreateMaskedAlphaCopyOfContext(layer->imageContext(), layer->imageAlphaContext()));
  if (!snapshot) return nullptr;
  overlay->srcImage_ = CGPtr<CGImage>(CGBitmapContextCreateImage(snapshot.get()));
  if (!overlay->srcImage_) return nullptr;
  return overlay;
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
  if (!f || !srcImage_) return;
  const double inset = filterInset();
  const CGRect snapshot = CGRectMake(0, 0, double(CGImageGetWidth(srcImage_.get())), double(CGImageGetHeight(srcImage_.get())));
  const CGRect e = CGRectIntersection(CGRectInset(fromRect, -inset, -inset), snapshot);
  if (CGRectIsEmpty(e) || CGRectIsNull(e)) return;
  CGPtr<CGImage> input(createCrop(srcImage_.get(), e));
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
