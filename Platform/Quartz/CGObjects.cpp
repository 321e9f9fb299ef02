// Geometry, colour spaces, colours, data providers, images and paths.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Platform/Quartz/CGInternal.h"

namespace od {

// These overloads dereference p directly, so a null pointer has to be stopped by the caller,
// unlike the public Retain and Release functions further down, which test for it.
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
// Relies on the type's default member values forming the identity. orIdentity below returns a
// reference to this object when a path function is called without a matrix.
const CGAffineTransform CGAffineTransformIdentity = {};

// Flips negative sizes so that the origin is the minimum corner: x 10 with width -4 becomes x 6
// with width 4. A null rectangle goes back untouched, as its infinite origin is what marks it as
// null.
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
// Equals the standardized width without moving the origin, since flipping a rectangle changes just
// the sign of its size.
CGFloat CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }
// The infinite origin alone decides, on either axis; the size is not looked at. Arithmetic on such
// a rectangle would keep the infinity, which is why the functions here test for null first.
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

// Shared edges count as contained, so a rectangle contains itself. A null rectangle neither
// contains nor is contained.
bool CGRectContainsRect(CGRect outer, CGRect inner) {
  if (CGRectIsNull(outer) || CGRectIsNull(inner)) return false;
  return CGRectGetMinX(inner) >= CGRectGetMinX(outer) && CGRectGetMinY(inner) >= CGRectGetMinY(outer) &&
         CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

// Rounds the two edges outward and derives the size from them, as rounding the size alone could
// fall short. For x 1.8 and width 1.4 the edges 1.8 and 3.2 become 1 and 4, so the width is 3,
// where rounding 1.4 up to 2 would end at 3.
CGRect CGRectIntegral(CGRect r) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  const CGFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  const CGFloat x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// The point is a row vector multiplied from the left, so (a, b) is where the x unit vector goes
// and (c, d) where the y unit vector goes. CGAffineTransformConcat and CGAffineTransformInvert
// follow the same convention.
CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// ---- Colour spaces --------------------------------------------------------------------

const char* const kCGColorSpaceGenericGray = "kCGColorSpaceGenericGray";
const char* const kCGColorSpaceGenericRGB = "kCGColorSpaceGenericRGB";
const char* const kCGColorSpaceGenericCMYK = "kCGColorSpaceGenericCMYK";

namespace {
// The caller owns the returned reference. The name is copied into the object, so the string passed
// in need not outlive the call.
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

// Names are compared by their characters, not by pointer, so a caller's own copy of the string
// works too. An unknown name gives null instead of a default space.
CGColorSpaceRef CGColorSpaceCreateWithName(const char* name) {
  if (!name) return nullptr;
  if (!std::strcmp(name, kCGColorSpaceGenericGray)) return makeSpace(kCGColorSpaceModelMonochrome, name);
  if (!std::strcmp(name, kCGColorSpaceGenericRGB)) return makeSpace(kCGColorSpaceModelRGB, name);
  if (!std::strcmp(name, kCGColorSpaceGenericCMYK)) return makeSpace(kCGColorSpaceModelCMYK, name);
  return nullptr;
}

// lastIndex is the highest valid index, not the count, so the table must hold lastIndex + 1
// entries: with an RGB base and lastIndex 255 that is 256 * 3 = 768 bytes. An indexed base is
// refused, so one lookup always ends at real colour components.
CGColorSpaceRef CGColorSpaceCreateIndexed(CGColorSpaceRef base, std::size_t lastIndex, const unsigned char* table) {
  if (!base || !table || lastIndex > 255 || base->model == kCGColorSpaceModelIndexed) return nullptr;
  const std::size_t n = CGColorSpaceGetNumberOfComponents(base);
  if (n == 0) return nullptr;
  auto* s = makeSpace(kCGColorSpaceModelIndexed, "Indexed");
  s->base = CGPtr<CGColorSpace>::retained(base);
  // Copied, so the caller may free its table afterwards. Image layouts can point into this vector,
  // so it must not be resized once images use the space.
  s->table.assign(table, table + (lastIndex + 1) * n);
  return s;
}

// The 128-byte minimum is the length of an ICC header and keeps both signature reads inside the
// data. Signatures are four characters padded with blanks, hence "RGB ". Profiles for other data
// spaces, such as Lab, are refused.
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

// Returns a copy, which is empty both for a null space and for one that was not made from a
// profile.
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
// An indexed space counts 1, the index itself; the number of colours per table entry has to be
// asked of its base. The 0 for null or an unknown model is what the create functions use to refuse
// a space.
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
// The result is borrowed from s and is null for spaces that are not indexed. A caller that keeps
// it longer than s must retain it.
CGColorSpaceRef CGColorSpaceGetBaseColorSpace(CGColorSpaceRef s) { return s ? s->base.get() : nullptr; }

// ---- Colours -----------------------------------------------------------------------

const char* const kCGColorWhite = "kCGColorWhite";
const char* const kCGColorBlack = "kCGColorBlack";
const char* const kCGColorClear = "kCGColorClear";

// components must hold one value more than the space has, with alpha last: four for RGB, five for
// CMYK, which just fills the array in CGColor. Indexed spaces are refused because a colour stores
// real components.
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
  // The local pointer gives up its reference on return, while the colour keeps the space alive
  // with the one it takes in CGColorCreate.
  CGPtr<CGColorSpace> s(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  const CGFloat v[4] = {r, g, b, a};
  return CGColorCreate(s.get(), v);
}
CGColorRef CGColorCreateGenericGray(CGFloat grey, CGFloat a) {
  CGPtr<CGColorSpace> s(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  const CGFloat v[2] = {grey, a};
  return CGColorCreate(s.get(), v);
}
// The result carries no added reference. A caller that will release it must retain it first,
// otherwise it would give away the one reference the static holds and leave later callers a dead
// object.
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
// Alpha sits last, so its index depends on the space: count is 2 for grey and 4 for RGB, giving
// index 1 and 3. CGColorCreate sets count to at least 2, so the subtraction cannot wrap.
CGFloat CGColorGetAlpha(CGColorRef c) { return c ? c->components[c->count - 1] : 0; }

// ---- Data providers ------------------------------------------------------------------

CGDataProvider::~CGDataProvider() {
  // Runs when the last reference goes, which may be long after the creator released its own,
  // because images retain their provider. Without a callback the memory stays the creator's to
  // free, and it must outlive the provider.
  if (callback) callback(info, data, size);
}

// The bytes are referenced, not copied, so they must stay in place until the release callback
// runs. On refusal the callback is not called and the data remains with the caller. Null data is
// accepted when the size is 0.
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

// The last pixel byte of the image must lie inside the provider's data.
bool fitsProvider(std::size_t w, std::size_t h, std::size_t bpp, std::size_t rowBytes, std::size_t offset,
                  std::size_t size) {
  // Must come first: with h equal to 0 the h - 1 below would wrap to a huge value.
  if (w == 0 || h == 0) return false;
  std::size_t bits, rowNeed, span;
  if (__builtin_mul_overflow(w, bpp, &bits)) return false;
  // Rounds up to whole bytes, so 10 pixels of 1 bit need 2 bytes.
  rowNeed = (bits + 7) / 8;
  if (rowBytes < rowNeed) return false;
  // The last row needs its pixels but not its padding. Three rows of 10 pixels at 32 bits with 64
  // bytes per row take 64 * 2 + 40 = 168 bytes, not 192. The checked arithmetic keeps an overflow
  // from wrapping to a small span that would seem to fit.
  if (__builtin_mul_overflow(rowBytes, h - 1, &span) || __builtin_add_overflow(span, rowNeed, &span) ||
      __builtin_add_overflow(span, offset, &span))
    return false;
  return span <= size;
}

// Images of this file are created through here, so the checks on layout and size sit in one place.
// They run before the allocation, which leaves nothing to undo on failure. The image takes its own
// references to space and provider; the caller keeps the ones it passed in.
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
  // A mask is described by its flag and layout alone, so bitmap flags passed along with it are
  // dropped.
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

// Shares the pixels and the colour space with the source and copies no samples. The range for
// masking colours is not a parameter of makeImage, so it has to be carried over by hand here and
// wherever else an image is derived from another.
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

// The rectangle is first widened to whole pixels, then clipped to the image: x -2.5 with width 6
// becomes -3..4 and then 0..4. The clip also makes the conversions to unsigned values below valid,
// as no coordinate can be negative after it.
CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect) {
  if (!image) return nullptr;
  const CGRect r = CGRectIntersection(CGRectIntegral(rect),
                                      CGRectMake(0, 0, CGFloat(image->width), CGFloat(image->height)));
  // Catches both a rectangle outside the image and one that merely touches its edge, which the
  // intersection returns with a zero side.
  if (CGRectIsEmpty(r)) return nullptr;
  const std::size_t x = std::size_t(r.origin.x), y = std::size_t(r.origin.y);
  const std::size_t w = std::size_t(r.size.width), h = std::size_t(r.size.height);
  // Pixels of whole bytes can be cropped without copying, by moving the start and keeping the row
  // step. At 32 bits per pixel and 400 bytes per row, x 5 and y 2 add 2 * 400 + 5 * 4 = 820 to the
  // offset. The clone is checked at full size, and the crop lies inside that.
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
  // Must be zeroed, since the loop below sets one bits and skips zero bits. calloc also pairs with
  // the free in freeMallocData.
  auto* data = static_cast<std::uint8_t*>(std::calloc(rb * h, 1));
  if (!data) return nullptr;
  const std::size_t bpp = image->bpp;
  for (std::size_t row = 0; row < h; ++row) {
    const std::uint8_t* s = image->bytes() + (y + row) * image->rowBytes;
    std::uint8_t* d = data + row * rb;
    // Bits are numbered from the most significant end of a byte. With 1-bit pixels and x 3, the
    // first step tests bit 0x10 of the source byte and sets 0x80 in the new row, so each row
    // starts on a byte boundary again.
    for (std::size_t b = 0; b < w * bpp; ++b) {
      const std::size_t sb = x * bpp + b;
      if (s[sb / 8] & (0x80 >> (sb % 8))) d[b / 8] |= std::uint8_t(0x80 >> (b % 8));
    }
  }
  // From here the provider owns the buffer. If makeImage refuses, p drops the last reference on
  // return and the buffer is freed with it; otherwise the image holds the provider.
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, data, rb * h, freeMallocData));
  CGImageRef i = makeImage(w, h, image->bpc, bpp, rb, image->space.get(), image->info, p.get(), 0, image->mask,
                           image->interpolate, image->intent);
  if (i) {
    i->hasMaskingColors = image->hasMaskingColors;
    std::copy_n(image->maskingColors, 8, i->maskingColors);
  }
  return i;
}

// Reinterprets the same samples in another space; no values are converted. Masks are refused as
// they have no space to replace.
CGImageRef CGImageCreateCopyWithColorSpace(CGImageRef image, CGColorSpaceRef space) {
  if (!image || !space || image->mask) return nullptr;
  // An indexed space and a grey one both count 1, so this test does not tell them apart;
  // describeImageLayout has the last word on whether the new combination can be read.
  if (CGColorSpaceGetNumberOfComponents(space) != CGColorSpaceGetNumberOfComponents(image->space.get()))
    return nullptr;
  CGImageRef i = cloneImage(image);
  if (!i) return nullptr;
  // Built anew instead of swapping the space in the clone, because the layout depends on the space
  // and may point into its colour table.
  CGImageRef j = makeImage(i->width, i->height, i->bpc, i->bpp, i->rowBytes, space, i->info, i->provider.get(),
                           i->offset, false, i->interpolate, i->intent);
  if (j) {
    j->hasMaskingColors = i->hasMaskingColors;
    std::copy_n(i->maskingColors, 8, j->maskingColors);
  }
  // j holds its own references to the provider and the new space, so the intermediate clone can
  // go.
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
  // The ranges are a pair per stored colour component: 2 values for grey or indexed images, 6 for
  // RGB, 8 for CMYK, which fills the array. For indexed images the pair applies to the index, not
  // to the colours it stands for.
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
  // The bitmap info packs other flags beside the alpha kind, so those must be masked off before
  // the cast.
  return i ? CGImageAlphaInfo(i->info & kCGBitmapAlphaInfoMask) : kCGImageAlphaNone;
}
CGColorSpaceRef CGImageGetColorSpace(CGImageRef i) { return i ? i->space.get() : nullptr; }
CGDataProviderRef CGImageGetDataProvider(CGImageRef i) { return i ? i->provider.get() : nullptr; }
// Points at the image's own first pixel. For a cropped image this lies past the provider's first
// byte, and rows still step by CGImageGetBytesPerRow, not by the cropped width.
const std::uint8_t* CGImageGetBytePtr(CGImageRef i) { return i ? i->bytes() : nullptr; }
bool CGImageIsMask(CGImageRef i) { return i && i->mask; }
bool CGImageGetShouldInterpolate(CGImageRef i) { return i && i->interpolate; }
CGColorRenderingIntent CGImageGetRenderingIntent(CGImageRef i) {
  return i ? i->intent : kCGRenderingIntentDefault;
}

// ---- Paths -------------------------------------------------------------------------

void PathData::move(CGPoint p) {
  // A move after a move replaces it, as a lone move draws nothing.
  if (!els.empty() && els.back().type == kCGPathElementMoveToPoint)
    els.back().p[0] = p;
  else
    els.push_back({kCGPathElementMoveToPoint, {p}});
  // start is kept apart from current because close returns to it, and because a segment after a
  // close begins there.
  start = current = p;
  hasCurrent = true;
}
// Without a current point the line has no beginning, so it degrades to a move. hasCurrent implies
// that els is not empty, and the other methods rely on this when they read els.back().
void PathData::line(CGPoint p) {
  if (!hasCurrent) return move(p);
  // After a close the next segment starts a new subpath at the old start. Writing that move out
  // means code that walks the elements finds a move at the head of a subpath and need not remember
  // the closed one.
  if (!els.empty() && els.back().type == kCGPathElementCloseSubpath) els.push_back({kCGPathElementMoveToPoint, {start}});
  els.push_back({kCGPathElementAddLineToPoint, {p}});
  current = p;
}
void PathData::quad(CGPoint c, CGPoint p) {
  // The first control point serves as the starting point when there is none. It also guarantees an
  // element for the els.back() that follows.
  if (!hasCurrent) move(c);
  if (els.back().type == kCGPathElementCloseSubpath) els.push_back({kCGPathElementMoveToPoint, {start}});
  els.push_back({kCGPathElementAddQuadCurveToPoint, {c, p}});
  current = p;
}
void PathData::cubic(CGPoint c1, CGPoint c2, CGPoint p) {
  if (!hasCurrent) move(c1);
  if (els.back().type == kCGPathElementCloseSubpath) els.push_back({kCGPathElementMoveToPoint, {start}});
  els.push_back({kCGPathElementAddCurveToPoint, {c1, c2, p}});
  current = p;
}
// A second close in a row is ignored. hasCurrent stays true, so drawing may go on from the start
// of the closed subpath.
void PathData::close() {
  if (!hasCurrent || els.back().type == kCGPathElementCloseSubpath) return;
  els.push_back({kCGPathElementCloseSubpath, {}});
  current = start;
}

void PathData::arc(const CGAffineTransform& t, CGPoint o, CGFloat r, CGFloat a0, CGFloat a1, bool clockwise) {
  // One infinite or NaN argument makes the whole sum non-finite, so a single test covers the five
  // values and the arc is dropped without touching the path.
  if (!std::isfinite(o.x + o.y + r + a0 + a1)) return;
  constexpr double kTwoPi = 2 * M_PI;
  double sweep = a1 - a0;
  if (!clockwise) {
    // Brings an end angle below the start round to a positive sweep: from 270 to 0 degrees gives
    // -270, which becomes 90. Sweeps beyond a full turn are cut to one turn by the next line. The
    // clockwise branch mirrors this, so 0 to 90 degrees becomes -270.
    if (sweep < 0) sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
    sweep = std::min(sweep, kTwoPi);
  } else {
    if (sweep > 0) sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
    sweep = std::max(sweep, -kTwoPi);
  }
  auto at = [&](double a) { return CGPointApplyAffineTransform({o.x + r * std::cos(a), o.y + r * std::sin(a)}, t); };
  const CGPoint first = at(a0);
  // An arc continues an open path with a straight line to its first point. The ellipse and
  // rectangle methods clear hasCurrent beforehand to avoid that line.
  if (hasCurrent)
    line(first);
  else
    move(first);
  // Pieces of at most a quarter turn, each one cubic with handles 4/3 tan(angle / 4).
  const int n = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
  // A full turn gives four pieces; the small slack in the count keeps rounding from making it
  // five. A zero sweep still yields one piece. For a quarter turn k is 4/3 * tan(22.5 degrees),
  // about 0.552. Clockwise sweeps make step and k negative together, which turns the handles the
  // right way.
  const double step = sweep / n, k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  for (int i = 0; i < n; ++i, a += step) {
    const double b = a + step;
    // Each handle lies on the tangent of the circle at its end, forward from a and backward from
    // b. The transform is applied to the control points afterwards, which is exact because Bezier
    // curves keep their shape under affine maps.
    const CGPoint c1{o.x + r * (std::cos(a) - k * std::sin(a)), o.y + r * (std::sin(a) + k * std::cos(a))};
    const CGPoint c2{o.x + r * (std::cos(b) + k * std::sin(b)), o.y + r * (std::sin(b) - k * std::cos(b))};
    cubic(CGPointApplyAffineTransform(c1, t), CGPointApplyAffineTransform(c2, t), at(b));
  }
}

void PathData::arcTo(const CGAffineTransform& t, CGPoint p1, CGPoint p2, CGFloat r) {
  if (!hasCurrent) {
    move(CGPointApplyAffineTransform(p1, t));
    return;
  }
  // The current point back in the caller's space.
  const CGPoint p0 = CGPointApplyAffineTransform(current, CGAffineTransformInvert(t));
  // u runs from the corner p1 back to the current point and v from the corner on to p2, so the
  // angle between them is the inner angle of the corner.
  const double ux = p0.x - p1.x, uy = p0.y - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
  const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  const double cross = ux * vy - uy * vx;
  // No circle can be fitted for these cases, so the path just runs to the corner. cross equals lu
  // * lv times the sine of the angle; scaling the tolerance by the lengths makes the test depend
  // on the angle and not on the size of the drawing.
  if (r <= 0 || lu == 0 || lv == 0 || std::fabs(cross) < 1e-12 * lu * lv) {
    line(CGPointApplyAffineTransform(p1, t));
    return;
  }
  const double cosA = (ux * vx + uy * vy) / (lu * lv);
  const double half = std::acos(std::clamp(cosA, -1.0, 1.0)) / 2;  // half the corner angle
  const double d = r / std::tan(half);                              // corner to tangent points
  const CGPoint t1{p1.x + ux / lu * d, p1.y + uy / lu * d};
  const CGPoint t2{p1.x + vx / lv * d, p1.y + vy / lv * d};
  // The sum of the two unit vectors points along the bisector, where the centre lies. It cannot be
  // zero here, since opposite directions were sent off as collinear above.
  const double bx = ux / lu + vx / lv, by = uy / lu + vy / lv, bl = std::hypot(bx, by);
  const double h = r / std::sin(half);
  const CGPoint centre{p1.x + bx / bl * h, p1.y + by / bl * h};
  // With the current point (0,0), p1 (10,0), p2 (10,10) and radius 5 under the identity, the
  // tangent points are (5,0) and (10,5) and the centre is (5,5). The angles are -90 and 0 degrees
  // and cross is -100, so arc gets false and sweeps 90 degrees counterclockwise, after a line to
  // (5,0).
  const double a0 = std::atan2(t1.y - centre.y, t1.x - centre.x);
  const double a1 = std::atan2(t2.y - centre.y, t2.x - centre.x);
  // Turning left (cross < 0 seen from p0 through p1) runs the arc clockwise.
  arc(t, centre, r, a0, a1, cross > 0);
}

void PathData::ellipse(const CGAffineTransform& t, CGRect r) {
  r = CGRectStandardize(r);
  const double rx = r.size.width / 2, ry = r.size.height / 2;
  // Maps the unit circle onto the ellipse, then through t. For the rectangle at (10,20) sized 40
  // by 20 the scale is 20 and 10 and the centre (30,30), so the start (1,0) lands at (50,30).
  const CGAffineTransform u =
      CGAffineTransformConcat(CGAffineTransformMake(rx, 0, 0, ry, r.origin.x + rx, r.origin.y + ry), t);
  // Makes arc begin with a move; otherwise a line would join the ellipse to whatever was drawn
  // before.
  hasCurrent = false;
  arc(u, {0, 0}, 1, 0, 2 * M_PI, false);
  close();
}

void PathData::rect(const CGAffineTransform& t, CGRect r) {
  r = CGRectStandardize(r);
  const CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  // Starts a subpath of its own. The corners are transformed one by one, so a rotating or skewing
  // t gives a parallelogram rather than an upright box.
  hasCurrent = false;
  move(CGPointApplyAffineTransform({x0, y0}, t));
  line(CGPointApplyAffineTransform({x1, y0}, t));
  line(CGPointApplyAffineTransform({x1, y1}, t));
  line(CGPointApplyAffineTransform({x0, y1}, t));
  close();
}

void PathData::reserveMore(std::size_t elements) {
  // Geometric growth, so that many small additions stay linear in time.
  if (els.capacity() - els.size() < elements) els.reserve(std::max(els.size() + elements, 2 * els.capacity()));
}

void PathData::append(const PathData& o, const CGAffineTransform* t) {
  auto m = [&](CGPoint p) { return t ? CGPointApplyAffineTransform(p, *t) : p; };
  // Also matters when a path is appended to itself: the loop walks els while the methods push into
  // it, and a reallocation in between would invalidate the iteration.
  reserveMore(o.els.size());
  // Elements are replayed through the methods rather than copied in bulk, which keeps start,
  // current and hasCurrent right for whatever is added next.
  for (const PathElement& e : o.els) {
    switch (e.type) {
      case kCGPathElementMoveToPoint: hasCurrent = false; move(m(e.p[0])); break;
      case kCGPathElementAddLineToPoint: line(m(e.p[0])); break;
      case kCGPathElementAddQuadCurveToPoint: quad(m(e.p[0]), m(e.p[1])); break;
      case kCGPathElementAddCurveToPoint: cubic(m(e.p[0]), m(e.p[1]), m(e.p[2])); break;
      case kCGPathElementCloseSubpath: close(); break;
    }
  }
}

namespace {
const CGAffineTransform& orIdentity(const CGAffineTransform* m) { return m ? *m : CGAffineTransformIdentity; }
CGPoint apply(const CGAffineTransform* m, CGFloat x, CGFloat y) {
  return m ? CGPointApplyAffineTransform({x, y}, *m) : CGPoint{x, y};
}

// Extremes of a quadratic or cubic Bezier along one axis: t where the derivative is 0.
void curveExtremes(const double* v, int n, std::vector<double>& ts) {
  // n is the number of points: 3 for a quadratic, 4 for a cubic. Values 0, 10, 0 give -10 / -20 =
  // 0.5, the top of the arch. Results may lie outside 0..1, and the caller filters them.
  if (n == 3) {
    const double den = v[0] - 2 * v[1] + v[2];
    if (den != 0) ts.push_back((v[0] - v[1]) / den);
    return;
  }
  // Coefficients of the cubic's derivative divided by 3, written as a*t*t + b*t + c; the common
  // factor does not move the roots.
  const double a = -v[0] + 3 * v[1] - 3 * v[2] + v[3], b = 2 * (v[0] - 2 * v[1] + v[2]), c = v[1] - v[0];
  // With a near zero the derivative is linear, and the quadratic formula would divide by almost
  // nothing.
  if (std::fabs(a) < 1e-12) {
    if (b != 0) ts.push_back(-c / b);
    return;
  }
  const double disc = b * b - 4 * a * c;
  // No real root means the curve runs one way along this axis, so its end points are its extremes.
  if (disc < 0) return;
  const double s = std::sqrt(disc);
  ts.push_back((-b + s) / (2 * a));
  ts.push_back((-b - s) / (2 * a));
}
double bezierAt(const double* v, int n, double t) {
  const double u = 1 - t;
  if (n == 3) return u * u * v[0] + 2 * u * t * v[1] + t * t * v[2];
  return u * u * u * v[0] + 3 * u * u * t * v[1] + 3 * u * t * t * v[2] + t * t * t * v[3];
}

// Starts inside out, so the first point sets both corners. If none was added x0 is still above x1
// and rect gives the null rectangle, while a single point gives a zero-sized one.
struct Bounds {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(CGPoint p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  CGRect rect() const { return x0 > x1 ? CGRectNull : CGRectMake(x0, y0, x1 - x0, y1 - y0); }
};
}  // namespace

CGMutablePathRef CGPathCreateMutable() { return new CGPath; }
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef p) {
  auto* q = new CGPath;
  if (p) q->d = p->d;
  return q;
}
// The matrix acts at the moment of adding and the path stores transformed points, so later changes
// to the caller's matrix have no effect. The other add functions work alike, and a null matrix
// leaves the points as they are.
void CGPathMoveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (p) p->d.move(apply(m, x, y));
}
void CGPathAddLineToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (p) p->d.line(apply(m, x, y));
}
void CGPathAddQuadCurveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat cx, CGFloat cy, CGFloat x,
                               CGFloat y) {
  if (p) p->d.quad(apply(m, cx, cy), apply(m, x, y));
}
void CGPathAddCurveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat c1x, CGFloat c1y, CGFloat c2x,
                           CGFloat c2y, CGFloat x, CGFloat y) {
  if (p) p->d.cubic(apply(m, c1x, c1y), apply(m, c2x, c2y), apply(m, x, y));
}
void CGPathAddArc(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
  if (p) p->d.arc(orIdentity(m), {x, y}, radius, startAngle, endAngle, clockwise);
}
void CGPathAddArcToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius) {
  if (p) p->d.arcTo(orIdentity(m), {x1, y1}, {x2, y2}, radius);
}
void CGPathAddRect(CGMutablePathRef p, const CGAffineTransform* m, CGRect r) {
  if (p) p->d.rect(orIdentity(m), r);
}
void CGPathAddRects(CGMutablePathRef p, const CGAffineTransform* m, const CGRect* rects, std::size_t count) {
  if (!p || !rects) return;
  p->d.reserveMore(5 * count);  // a move, three lines and a close each
  for (std::size_t i = 0; i < count; ++i) p->d.rect(orIdentity(m), rects[i]);
}
void CGPathAddEllipseInRect(CGMutablePathRef p, const CGAffineTransform* m, CGRect r) {
  if (p) p->d.ellipse(orIdentity(m), r);
}
void CGPathAddPath(CGMutablePathRef p, const CGAffineTransform* m, CGPathRef other) {
  if (p && other) p->d.append(other->d, m);
}
void CGPathCloseSubpath(CGMutablePathRef p) {
  if (p) p->d.close();
}
CGPathRef CGPathRetain(CGPathRef p) {
  // The cast is needed because retaining changes the count even though the path's contents stay
  // constant for the holder.
  if (p) const_cast<CGPath*>(p)->retain();
  return p;
}
void CGPathRelease(CGPathRef p) {
  if (p) const_cast<CGPath*>(p)->release();
}
bool CGPathIsEmpty(CGPathRef p) { return !p || p->d.empty(); }

void ODCGPathRemoveAllPoints(CGMutablePathRef p) {
  if (!p) return;
  // Clearing the vector keeps its storage, so a path that is emptied and refilled avoids new
  // allocations. PathData::clear replaces the whole record instead.
  p->d.els.clear();
  p->d.start = p->d.current = CGPoint{};
  p->d.hasCurrent = false;
}

// Boxes the control points along with the end points, so the result can be larger than the drawn
// curve. CGPathGetPathBoundingBox gives the tight box.
CGRect CGPathGetBoundingBox(CGPathRef p) {
  if (!p) return CGRectNull;
  Bounds b;
  for (const PathElement& e : p->d.els) {
    // The unused slots of an element hold default points, so counting too many here would pull the
    // origin into the box.
    const int n = e.type == kCGPathElementCloseSubpath ? 0 : e.type == kCGPathElementAddCurveToPoint ? 3
                  : e.type == kCGPathElementAddQuadCurveToPoint                                      ? 2
                                                                                                     : 1;
    for (int i = 0; i < n; ++i) b.add(e.p[i]);
  }
  return b.rect();
}

CGRect CGPathGetPathBoundingBox(CGPathRef p) {
  if (!p) return CGRectNull;
  Bounds b;
  // An element does not store where it begins, so the end of the previous one is tracked to supply
  // the first point of a curve.
  CGPoint cur{};
  std::vector<double> ts;
  for (const PathElement& e : p->d.els) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
      case kCGPathElementAddLineToPoint:
        b.add(e.p[0]);
        cur = e.p[0];
        break;
      case kCGPathElementAddQuadCurveToPoint:
      case kCGPathElementAddCurveToPoint: {
        const int n = e.type == kCGPathElementAddCurveToPoint ? 4 : 3;
        double xs[4] = {cur.x}, ys[4] = {cur.y};
        for (int i = 1; i < n; ++i) xs[i] = e.p[i - 1].x, ys[i] = e.p[i - 1].y;
        // p[n - 2] is the end point: p[1] for a quadratic and p[2] for a cubic.
        b.add(e.p[n - 2]);
        ts.clear();
        curveExtremes(xs, n, ts);
        // Extremes of both axes go into one list and the point is evaluated on both for each. That
        // adds no error, as the points lie on the curve. The quadratic (0,0), (5,10), (10,0) has
        // its y extreme at t 0.5, giving height 5 where the control point box has 10.
        curveExtremes(ys, n, ts);
        for (double t : ts)
          if (t > 0 && t < 1) b.add({bezierAt(xs, n, t), bezierAt(ys, n, t)});
        cur = e.p[n - 2];
        break;
      }
      case kCGPathElementCloseSubpath:
        break;
    }
  }
  return b.rect();
}

bool CGPathContainsPoint(CGPathRef p, const CGAffineTransform* m, CGPoint point, bool eoFill) {
  if (!p || p->d.empty()) return false;
  // Moving the point back through the inverse costs one transform, where moving the path would
  // cost one for each of its points.
  if (m) point = CGPointApplyAffineTransform(point, CGAffineTransformInvert(*m));
  // Crossings of a ray to the right by the flattened path; each subpath counts closed.
  int winding = 0, crossings = 0;
  auto edge = [&](CGPoint a, CGPoint b) {
    // A y equal to the point's counts as below, so a vertex on the ray shared by a rising pair of
    // edges is counted once, not twice. Horizontal edges drop out here too, which keeps the
    // division below from meeting a zero.
    if ((a.y <= point.y) == (b.y <= point.y)) return;
    const double x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x <= point.x) return;
    ++crossings;
    // Upward edges add one and downward edges take one away, so the sum is the winding number.
    // Crossings are counted without regard to direction for the even-odd rule.
    winding += b.y > a.y ? 1 : -1;
  };
  CGPoint cur{}, start{};
  bool open = false;
  constexpr int kSteps = 64;
  for (const PathElement& e : p->d.els) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        // A subpath left open is closed for the test when the next one begins; the same is done
        // after the loop for the last one. Without it the ray could slip through the gap.
        if (open) edge(cur, start);
        cur = start = e.p[0];
        open = true;
        break;
      case kCGPathElementAddLineToPoint:
        edge(cur, e.p[0]);
        cur = e.p[0];
        break;
      case kCGPathElementAddQuadCurveToPoint:
      case kCGPathElementAddCurveToPoint: {
        const int n = e.type == kCGPathElementAddCurveToPoint ? 4 : 3;
        double xs[4] = {cur.x}, ys[4] = {cur.y};
        for (int i = 1; i < n; ++i) xs[i] = e.p[i - 1].x, ys[i] = e.p[i - 1].y;
        CGPoint prev = cur;
        for (int s = 1; s <= kSteps; ++s) {
          const double t = double(s) / kSteps;
          // The last step takes the stored end point instead of the computed one, so rounding
          // cannot leave a gap between the curve and the next segment.
          const CGPoint q = s == kSteps ? e.p[n - 2] : CGPoint{bezierAt(xs, n, t), bezierAt(ys, n, t)};
          edge(prev, q);
          prev = q;
        }
        cur = e.p[n - 2];
        break;
      }
      case kCGPathElementCloseSubpath:
        edge(cur, start);
        cur = start;
        open = false;
        break;
    }
  }
  if (open) edge(cur, start);
  // For a point inside two nested circles drawn in the same direction the winding is 2 and so are
  // the crossings: inside by the winding rule, outside by the even-odd rule.
  return eoFill ? (crossings & 1) != 0 : winding != 0;
}

void CGPathApply(CGPathRef p, void* info, CGPathApplierFunction function) {
  if (!p || !function) return;
  for (const PathElement& e : p->d.els) {
    // The callback gets a copy of the points, so writing to them cannot alter the path. The
    // pointer is valid during the call only. The callback must not add to the path it is walking,
    // as that may reallocate the elements under the loop.
    CGPoint pts[3] = {e.p[0], e.p[1], e.p[2]};
    const CGPathElement el{e.type, pts};
    function(info, &el);
  }
}

// ---- Affine transforms -----------------------------------------------------------------

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
  return {a, b, c, d, tx, ty};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
// The angle is in radians. The x unit vector goes to (cos, sin), which is counterclockwise where y
// points up.
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}
// Applies t1 first, then t2. Scaling by 2 and then moving by 10 takes x 3 to 16; in the other
// order it would give 26.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
  return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
  const double det = t.a * t.d - t.b * t.c;
  // A singular matrix has no inverse and comes back unchanged, with no signal, so a caller that
  // must know has to test the determinant itself.
  if (det == 0 || !std::isfinite(det)) return t;
  // The translation is the old one taken back through the inverted linear part. For a scale of 2
  // with tx 10 the determinant is 4, giving a scale of 0.5 and tx -20 / 4 = -5, so 16 returns to
  // 3.
  return {t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det,
          (t.b * t.tx - t.a * t.ty) / det};
}
bool CGAffineTransformIsIdentity(CGAffineTransform t) {
  return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0;
}
// Gives the upright box around the four moved corners, not the moved shape: a 10 by 10 square
// turned by 45 degrees yields a box about 14.14 wide.
CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  Bounds b;
  b.add(CGPointApplyAffineTransform(r.origin, t));
  b.add(CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y}, t));
  b.add(CGPointApplyAffineTransform({r.origin.x, r.origin.y + r.size.height}, t));
  b.add(CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y + r.size.height}, t));
  return b.rect();
}
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  r = CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
  // Tested before anything standardizes the result, which would turn a negative size into a valid
  // rectangle. A width of 10 inset by 5 leaves width 0 and is kept; inset by 6 it becomes -2 and
  // gives the null rectangle. Negative insets enlarge.
  return r.size.width < 0 || r.size.height < 0 ? CGRectNull : r;
}
CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  r.origin.x += dx;
  r.origin.y += dy;
  return r;
}
// The null rectangle is the neutral element, so a running union can start from it. A zero-sized
// rectangle is not null, and its position still stretches the result.
CGRect CGRectUnion(CGRect a, CGRect b) {
  if (CGRectIsNull(a)) return CGRectStandardize(b);
  if (CGRectIsNull(b)) return CGRectStandardize(a);
  Bounds u;
  u.add({CGRectGetMinX(a), CGRectGetMinY(a)});
  u.add({CGRectGetMaxX(a), CGRectGetMaxY(a)});
  u.add({CGRectGetMinX(b), CGRectGetMinY(b)});
  u.add({CGRectGetMaxX(b), CGRectGetMaxY(b)});
  return u.rect();
}
bool CGRectIntersectsRect(CGRect a, CGRect b) { return !CGRectIsNull(CGRectIntersection(a, b)); }
// The minimum edges belong to the rectangle and the maximum edges do not, so a point on the border
// between two adjacent rectangles falls into one of them. For 0..10, x 0 is inside and x 10 is
// not, and a rectangle of zero width contains no point.
bool CGRectContainsPoint(CGRect r, CGPoint p) {
  if (CGRectIsNull(r)) return false;
  return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}
CGFloat CGRectGetMidX(CGRect r) { r = CGRectStandardize(r); return r.origin.x + r.size.width / 2; }
CGFloat CGRectGetMidY(CGRect r) { r = CGRectStandardize(r); return r.origin.y + r.size.height / 2; }

}  // namespace od
