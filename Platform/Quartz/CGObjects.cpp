// Geometry, colour spaces, colours, data providers, images and paths.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Platform/Quartz/CGInternal.h"

namespace od {

void cgRetainRef(CGColorSpace* p) { p->retain(); }
void cgReleaseRef(CGColorSpace* p) { p->release(); }
void cgRetainRef(CGColor* p) { p->retain(); }
void cgReleaseRef(CGColor* p) { p->release(); }
void cgRetainRef(CGDataProvider* p) { p->retain(); }
void cgReleaseRef(CGDataProvider* p) { p->release(); }
void cgRetainRef(CGImage* p) { p->retain(); }
void cgReleaseRef(CGImage* p) { p->release(); }
void cgRetainRef(CGContext* p) { p->retain(); }
void cgReleaseRef(CGContext* p) { p->release(); }
void cgRetainRef(CGPath* p) { p->retain(); }
void cgReleaseRef(CGPath* p) { p->release(); }

// ---- Geometry --------------------------------------------------------------------

const CGRect CGRectNull = {{std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()},
                           {0, 0}};
const CGRect CGRectZero = {{0, 0}, {0, 0}};
const CGAffineTransform CGAffineTransformIdentity = {};

CGRect CGRectStandardize(CGRect r) {
  if (CGRectIsNull(r)) return r;
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}
CGFloat CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
CGFloat CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
CGFloat CGRectGetMaxX(CGRect r) { r = CGRectStandardize(r); return r.origin.x + r.size.width; }
CGFloat CGRectGetMaxY(CGRect r) { r = CGRectStandardize(r); return r.origin.y + r.size.height; }
CGFloat CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }
bool CGRectIsNull(CGRect r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
bool CGRectIsEmpty(CGRect r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }

CGRect CGRectIntersection(CGRect a, CGRect b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  const CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)),
                y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
  if (x1 < x0 || y1 < y0) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool CGRectContainsRect(CGRect outer, CGRect inner) {
  if (CGRectIsNull(outer) || CGRectIsNull(inner)) return false;
  return CGRectGetMinX(inner) >= CGRectGetMinX(outer) && CGRectGetMinY(inner) >= CGRectGetMinY(outer) &&
         CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

CGRect CGRectIntegral(CGRect r) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  const CGFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  const CGFloat x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// ---- Colour spaces --------------------------------------------------------------------

const char* const kCGColorSpaceGenericGray = "kCGColorSpaceGenericGray";
const char* const kCGColorSpaceGenericRGB = "kCGColorSpaceGenericRGB";
const char* const kCGColorSpaceGenericCMYK = "kCGColorSpaceGenericCMYK";

namespace {
CGColorSpaceRef makeSpace(CGColorSpaceModel m, const char* name) {
  auto* s = new CGColorSpace;
  s->model = m;
  s->name = name;
  return s;
}
}  // namespace

CGColorSpaceRef CGColorSpaceCreateDeviceGray() { return makeSpace(kCGColorSpaceModelMonochrome, "DeviceGray"); }
CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return makeSpace(kCGColorSpaceModelRGB, "DeviceRGB"); }
CGColorSpaceRef CGColorSpaceCreateDeviceCMYK() { return makeSpace(kCGColorSpaceModelCMYK, "DeviceCMYK"); }

CGColorSpaceRef CGColorSpaceCreateWithName(const char* name) {
  if (!name) return nullptr;
  if (!std::strcmp(name, kCGColorSpaceGenericGray)) return makeSpace(kCGColorSpaceModelMonochrome, name);
  if (!std::strcmp(name, kCGColorSpaceGenericRGB)) return makeSpace(kCGColorSpaceModelRGB, name);
  if (!std::strcmp(name, kCGColorSpaceGenericCMYK)) return makeSpace(kCGColorSpaceModelCMYK, name);
  return nullptr;
}

CGColorSpaceRef CGColorSpaceCreateIndexed(CGColorSpaceRef base, std::size_t lastIndex, const unsigned char* table) {
  if (!base || !table || lastIndex > 255 || base->model == kCGColorSpaceModelIndexed) return nullptr;
  const std::size_t n = CGColorSpaceGetNumberOfComponents(base);
  if (n == 0) return nullptr;
  auto* s = makeSpace(kCGColorSpaceModelIndexed, "Indexed");
  s->base = CGPtr<CGColorSpace>::retained(base);
  s->table.assign(table, table + (lastIndex + 1) * n);
  return s;
}

CGColorSpaceRef CGColorSpaceCreateWithICCData(const std::uint8_t* data, std::size_t size) {
  // An ICC profile holds its size in bytes 0-3, 'acsp' at 36 and the data colour space at 16.
  if (!data || size < 128 || std::memcmp(data + 36, "acsp", 4) != 0) return nullptr;
  CGColorSpaceModel m;
  if (!std::memcmp(data + 16, "GRAY", 4))
    m = kCGColorSpaceModelMonochrome;
  else if (!std::memcmp(data + 16, "RGB ", 4))
    m = kCGColorSpaceModelRGB;
  else if (!std::memcmp(data + 16, "CMYK", 4))
    m = kCGColorSpaceModelCMYK;
  else
    return nullptr;
  auto* s = makeSpace(m, "ICC");
  s->iccProfile.assign(data, data + size);
  return s;
}

std::vector<std::uint8_t> CGColorSpaceCopyICCData(CGColorSpaceRef s) {
  if (!s) return {};
  return s->iccProfile;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef s) {
  if (s) s->retain();
  return s;
}
void CGColorSpaceRelease(CGColorSpaceRef s) {
  if (s) s->release();
}
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef s) { return s ? s->model : kCGColorSpaceModelUnknown; }
std::size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef s) {
  if (!s) return 0;
  switch (s->model) {
    case kCGColorSpaceModelMonochrome: return 1;
    case kCGColorSpaceModelRGB: return 3;
    case kCGColorSpaceModelCMYK: return 4;
    case kCGColorSpaceModelIndexed: return 1;
    default: return 0;
  }
}
CGColorSpaceRef CGColorSpaceGetBaseColorSpace(CGColorSpaceRef s) { return s ? s->base.get() : nullptr; }

// ---- Colours -----------------------------------------------------------------------

const char* const kCGColorWhite = "kCGColorWhite";
const char* const kCGColorBlack = "kCGColorBlack";
const char* const kCGColorClear = "kCGColorClear";

CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat* components) {
  if (!space || !components) return nullptr;
  const std::size_t n = CGColorSpaceGetNumberOfComponents(space);
  if (n == 0 || space->model == kCGColorSpaceModelIndexed) return nullptr;
  auto* c = new CGColor;
  c->space = CGPtr<CGColorSpace>::retained(space);
  c->count = n + 1;
  std::copy_n(components, n + 1, c->components);
  return c;
}
CGColorRef CGColorCreateGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CGPtr<CGColorSpace> s(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  const CGFloat v[4] = {r, g, b, a};
  return CGColorCreate(s.get(), v);
}
CGColorRef CGColorCreateGenericGray(CGFloat grey, CGFloat a) {
  CGPtr<CGColorSpace> s(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  const CGFloat v[2] = {grey, a};
  return CGColorCreate(s.get(), v);
}
CGColorRef CGColorGetConstantColor(const char* name) {
  // Made once and kept for the life of the process.
  static CGColorRef white = CGColorCreateGenericGray(1, 1);
  static CGColorRef black = CGColorCreateGenericGray(0, 1);
  static CGColorRef clear = CGColorCreateGenericGray(0, 0);
  if (!name) return nullptr;
  if (!std::strcmp(name, kCGColorWhite)) return white;
  if (!std::strcmp(name, kCGColorBlack)) return black;
  if (!std::strcmp(name, kCGColorClear)) return clear;
  return nullptr;
}
CGColorRef CGColorRetain(CGColorRef c) {
  if (c) c->retain();
  return c;
}
void CGColorRelease(CGColorRef c) {
  if (c) c->release();
}
std::size_t CGColorGetNumberOfComponents(CGColorRef c) { return c ? c->count : 0; }
const CGFloat* CGColorGetComponents(CGColorRef c) { return c ? c->components : nullptr; }
CGColorSpaceRef CGColorGetColorSpace(CGColorRef c) { return c ? c->space.get() : nullptr; }
CGFloat CGColorGetAlpha(CGColorRef c) { return c ? c->components[c->count - 1] : 0; }

// ---- Data providers ------------------------------------------------------------------

CGDataProvider::~CGDataProvider() {
  if (callback) callback(info, data, size);
}

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, std::size_t size,
                                               CGDataProviderReleaseDataCallback release) {
  if (!data && size) return nullptr;
  auto* p = new CGDataProvider;
  p->info = info;
  p->data = static_cast<const std::uint8_t*>(data);
  p->size = size;
  p->callback = release;
  return p;
}
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef p) {
  if (p) p->retain();
  return p;
}
void CGDataProviderRelease(CGDataProviderRef p) {
  if (p) p->release();
}
const std::uint8_t* CGDataProviderGetBytePtr(CGDataProviderRef p) { return p ? p->data : nullptr; }
std::size_t CGDataProviderGetSize(CGDataProviderRef p) { return p ? p->size : 0; }

// ---- Images ------------------------------------------------------------------------

namespace {

void freeMallocData(void*, const void* data, std::size_t) { std::free(const_cast<void*>(data)); }

// The last pixel byte of the image must lie inside the provider's data.
bool fitsProvider(std::size_t w, std::size_t h, std::size_t bpp, std::size_t rowBytes, std::size_t offset,
                  std::size_t size) {
  if (w == 0 || h == 0) return false;
  std::size_t bits, rowNeed, span;
  if (__builtin_mul_overflow(w, bpp, &bits)) return false;
  rowNeed = (bits + 7) / 8;
  if (rowBytes < rowNeed) return false;
  if (__builtin_mul_overflow(rowBytes, h - 1, &span) || __builtin_add_overflow(span, rowNeed, &span) ||
      __builtin_add_overflow(span, offset, &span))
    return false;
  return span <= size;
}

CGImageRef makeImage(std::size_t w, std::size_t h, std::size_t bpc, std::size_t bpp, std::size_t rowBytes,
                     CGColorSpaceRef space, CGBitmapInfo info, CGDataProviderRef provider, std::size_t offset,
                     bool mask, bool interpolate, CGColorRenderingIntent intent) {
  if (!provider) return nullptr;
  PixelLayout l;
  if (!describeImageLayout(bpc, bpp, space, info, mask, l)) return nullptr;
  if (!fitsProvider(w, h, bpp, rowBytes, offset, provider->size)) return nullptr;
  auto* i = new CGImage;
  i->width = w;
  i->height = h;
  i->bpc = bpc;
  i->bpp = bpp;
  i->rowBytes = rowBytes;
  i->info = mask ? 0 : info;
  if (space) i->space = CGPtr<CGColorSpace>::retained(space);
  i->provider = CGPtr<CGDataProvider>::retained(provider);
  i->offset = offset;
  i->mask = mask;
  i->interpolate = interpolate;
  i->intent = intent;
  i->layout = l;
  // The layout may point into the colour space's table; the image keeps the space alive.
  return i;
}

CGImageRef cloneImage(CGImageRef src) {
  auto* i = makeImage(src->width, src->height, src->bpc, src->bpp, src->rowBytes, src->space.get(), src->info,
                      src->provider.get(), src->offset, src->mask, src->interpolate, src->intent);
  if (i) {
    i->hasMaskingColors = src->hasMaskingColors;
    std::copy_n(src->maskingColors, 8, i->maskingColors);
  }
  return i;
}

}  // namespace

CGImageRef CGImageCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                         std::size_t bitsPerPixel, std::size_t bytesPerRow, CGColorSpaceRef space,
                         CGBitmapInfo info, CGDataProviderRef provider, const CGFloat*, bool shouldInterpolate,
                         CGColorRenderingIntent intent) {
  return makeImage(width, height, bitsPerComponent, bitsPerPixel, bytesPerRow, space, info, provider, 0, false,
                   shouldInterpolate, intent);
}

CGImageRef CGImageMaskCreate(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                             std::size_t bitsPerPixel, std::size_t bytesPerRow, CGDataProviderRef provider,
                             const CGFloat*, bool shouldInterpolate) {
  return makeImage(width, height, bitsPerComponent, bitsPerPixel, bytesPerRow, nullptr, 0, provider, 0, true,
                   shouldInterpolate, kCGRenderingIntentDefault);
}

CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect) {
  if (!image) return nullptr;
  const CGRect r = CGRectIntersection(CGRectIntegral(rect),
                                      CGRectMake(0, 0, CGFloat(image->width), CGFloat(image->height)));
  if (CGRectIsEmpty(r)) return nullptr;
  const std::size_t x = std::size_t(r.origin.x), y = std::size_t(r.origin.y);
  const std::size_t w = std::size_t(r.size.width), h = std::size_t(r.size.height);
  if (image->bpp % 8 == 0) {
    CGImageRef i = cloneImage(image);
    if (!i) return nullptr;
    i->offset = image->offset + y * image->rowBytes + x * (image->bpp / 8);
    i->width = w;
    i->height = h;
    return i;
  }
  // Sub-byte pixels: copy the bits into rows of their own.
  const std::size_t rb = (w * image->bpp + 7) / 8;
  auto* data = static_cast<std::uint8_t*>(std::calloc(rb * h, 1));
  if (!data) return nullptr;
  const std::size_t bpp = image->bpp;
  for (std::size_t row = 0; row < h; ++row) {
    const std::uint8_t* s = image->bytes() + (y + row) * image->rowBytes;
    std::uint8_t* d = data + row * rb;
    for (std::size_t b = 0; b < w * bpp; ++b) {
      const std::size_t sb = x * bpp + b;
      if (s[sb / 8] & (0x80 >> (sb % 8))) d[b / 8] |= std::uint8_t(0x80 >> (b % 8));
    }
  }
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, data, rb * h, freeMallocData));
  CGImageRef i = makeImage(w, h, image->bpc, bpp, rb, image->space.get(), image->info, p.get(), 0, image->mask,
                           image->interpolate, image->intent);
  if (i) {
    i->hasMaskingColors = image->hasMaskingColors;
    std::copy_n(image->maskingColors, 8, i->maskingColors);
  }
  return i;
}

CGImageRef CGImageCreateCopyWithColorSpace(CGImageRef image, CGColorSpaceRef space) {
  if (!image || !space || image->mask) return nullptr;
  if (CGColorSpaceGetNumberOfComponents(space) != CGColorSpaceGetNumberOfComponents(image->space.get()))
    return nullptr;
  CGImageRef i = cloneImage(image);
  if (!i) return nullptr;
  CGImageRef j = makeImage(i->width, i->height, i->bpc, i->bpp, i->rowBytes, space, i->info, i->provider.get(),
                           i->offset, false, i->interpolate, i->intent);
  if (j) {
    j->hasMaskingColors = i->hasMaskingColors;
    std::copy_n(i->maskingColors, 8, j->maskingColors);
  }
  CGImageRelease(i);
  return j;
}

CGImageRef CGImageCreateWithMaskingColors(CGImageRef image, const CGFloat* components) {
  if (!image || !components || image->mask) return nullptr;
  const auto alpha = CGImageGetAlphaInfo(image);
  if (alpha != kCGImageAlphaNone && alpha != kCGImageAlphaNoneSkipFirst && alpha != kCGImageAlphaNoneSkipLast)
    return nullptr;  // only images without alpha can be keyed
  CGImageRef i = cloneImage(image);
  if (!i) return nullptr;
  i->hasMaskingColors = true;
  std::copy_n(components, 2 * std::min(4, i->layout.indexed ? 1 : i->layout.colours), i->maskingColors);
  return i;
}

CGImageRef CGImageRetain(CGImageRef i) {
  if (i) i->retain();
  return i;
}
void CGImageRelease(CGImageRef i) {
  if (i) i->release();
}
std::size_t CGImageGetWidth(CGImageRef i) { return i ? i->width : 0; }
std::size_t CGImageGetHeight(CGImageRef i) { return i ? i->height : 0; }
std::size_t CGImageGetBitsPerComponent(CGImageRef i) { return i ? i->bpc : 0; }
std::size_t CGImageGetBitsPerPixel(CGImageRef i) { return i ? i->bpp : 0; }
std::size_t CGImageGetBytesPerRow(CGImageRef i) { return i ? i->rowBytes : 0; }
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef i) { return i ? i->info : 0; }
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef i) {
  return i ? CGImageAlphaInfo(i->info & kCGBitmapAlphaInfoMask) : kCGImageAlphaNone;
}
CGColorSpaceRef CGImageGetColorSpace(CGImageRef i) { return i ? i->space.get() : nullptr; }
CGDataProviderRef CGImageGetDataProvider(CGImageRef i) { return i ? i->provider.get() : nullptr; }
const std::uint8_t* CGImageGetBytePtr(CGImageRef i) { return i ? i->bytes() : nullptr; }
bool CGImageIsMask(CGImageRef i) { return i && i->mask; }
bool CGImageGetShouldInterpolate(CGImageRef i) { return i && i->interpolate; }
CGColorRenderingIntent CGImageGetRenderingIntent(CGImageRef i) {
  return i ? i->intent : kCGRenderingIntentDefault;
}

// ---- Paths -------------------------------------------------------------------------

namespace {
CGPoint apply(const CGAffineTransform* m, CGFloat x, CGFloat y) {
  return m ? CGPointApplyAffineTransform({x, y}, *m) : CGPoint{x, y};
}
}  // namespace

CGMutablePathRef CGPathCreateMutable() { return new CGPath; }
void CGPathMoveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (!p) return;
  p->subpaths.push_back({apply(m, x, y)});
  p->open = true;
}
void CGPathAddLineToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (!p) return;
  if (!p->open) p->subpaths.push_back({p->subpaths.empty() ? CGPoint{} : p->subpaths.back().front()});
  p->subpaths.back().push_back(apply(m, x, y));
  p->open = true;
}
void CGPathAddRect(CGMutablePathRef p, const CGAffineTransform* m, CGRect r) {
  if (!p) return;
  r = CGRectStandardize(r);
  const CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  p->subpaths.push_back({apply(m, x0, y0), apply(m, x1, y0), apply(m, x1, y1), apply(m, x0, y1)});
  p->open = false;
}
void CGPathCloseSubpath(CGMutablePathRef p) {
  if (p) p->open = false;
}
CGPathRef CGPathRetain(CGPathRef p) {
  if (p) const_cast<CGPath*>(p)->retain();
  return p;
}
void CGPathRelease(CGPathRef p) {
  if (p) const_cast<CGPath*>(p)->release();
}
bool CGPathIsEmpty(CGPathRef p) { return !p || p->subpaths.empty(); }

}  // namespace od
