#include "Backend/Utils/ODQAlpha.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using ImagePtr = CGPtr<CGImage>;

// Plain view of a context's pixels for the row kernels below.
struct Pixels {
  std::uint8_t* base = nullptr;
  std::size_t rowBytes = 0, width = 0, height = 0, bpc = 0, bpp = 0;
  bool little = false;  // 16-bit samples least significant byte first
  CGImageAlphaInfo alpha = kCGImageAlphaNone;
  CGColorSpaceModel model = kCGColorSpaceModelUnknown;
  explicit Pixels(CGContextRef c) {
    if (!c) return;
    base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    rowBytes = CGBitmapContextGetBytesPerRow(c);
    width = CGBitmapContextGetWidth(c);
    height = CGBitmapContextGetHeight(c);
    bpc = CGBitmapContextGetBitsPerComponent(c);
    bpp = CGBitmapContextGetBitsPerPixel(c);
    little = (CGBitmapContextGetBitmapInfo(c) & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Little;
    alpha = CGBitmapContextGetAlphaInfo(c);
    model = CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c));
  }
  std::uint8_t* row(std::size_t y) const { return base + y * rowBytes; }
  unsigned maximum() const { return bpc == 16 ? 65535u : 255u; }
  bool hasAlpha() const {
    return alpha == kCGImageAlphaPremultipliedLast || alpha == kCGImageAlphaPremultipliedFirst ||
           alpha == kCGImageAlphaLast || alpha == kCGImageAlphaFirst;
  }
  bool premultiplied() const {
    return alpha == kCGImageAlphaPremultipliedLast || alpha == kCGImageAlphaPremultipliedFirst;
  }
  // Component index of alpha (or the unused component) in a 4-component pixel.
  int alphaComponent() const {
    return (alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst ||
            alpha == kCGImageAlphaNoneSkipFirst)
               ? 0
               : 3;
  }
  bool fourComponents() const { return (bpc == 8 && bpp == 32) || (bpc == 16 && bpp == 64); }
};

inline unsigned get(const std::uint8_t* row, std::size_t i, std::size_t bpc, bool little) {
  if (bpc == 8) return row[i];
  const std::uint8_t* p = row + 2 * i;
  return little ? unsigned(p[0] | (p[1] << 8)) : unsigned((p[0] << 8) | p[1]);
}
inline void put(std::uint8_t* row, std::size_t i, std::size_t bpc, bool little, unsigned v) {
  if (bpc == 8) {
    row[i] = std::uint8_t(v);
    return;
  }
  std::uint8_t* p = row + 2 * i;
  if (little) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
  } else {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
  }
}
// A sample rescaled from one depth's range to another's.
inline unsigned rescale(unsigned v, std::size_t from, std::size_t to) {
  if (from == to) return v;
  return to == 16 ? v * 257u : v >> 8;
}

// A second context over the same memory with other bitmap info.
CGContextRef aliasWithInfo(CGContextRef c, CGBitmapInfo info) {
  return CGBitmapContextCreate(CGBitmapContextGetData(c), CGBitmapContextGetWidth(c), CGBitmapContextGetHeight(c),
                               CGBitmapContextGetBitsPerComponent(c), CGBitmapContextGetBytesPerRow(c),
                               CGBitmapContextGetColorSpace(c), info);
}

CGBitmapInfo withAlphaInfo(CGBitmapInfo info, CGImageAlphaInfo a) { return (info & ~kCGBitmapAlphaInfoMask) | a; }

ImagePtr sharedImage(CGContextRef c) {
  return ImagePtr(ODQCreateImageSharingContextPixels(c, nullptr, kCGRenderingIntentDefault));
}

// Clips c to the image mask of the grey context stretched over rect.
void clipToAlphaContext(CGContextRef c, CGContextRef gray, CGRect rect) {
  ImagePtr img = sharedImage(gray);
  ImagePtr mask(ODQCreateImageMask(img.get()));
  if (mask) CGContextClipToMask(c, rect, mask.get());
}

}  // namespace

// ---- Joining and splitting the pair -----------------------------------------------------

CGContextRef ODQCreateMaskedAlphaCopyOfContext(CGContextRef image, CGContextRef alpha) {
  if (!image) return nullptr;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  CGContextRef c = ODQCreateBitmapContextForColorModel(w, h, 4 * CGBitmapContextGetBitsPerComponent(image),
                                                       kODQModelRGB, true);
  if (!c) return nullptr;
  ImagePtr img = sharedImage(image);
  const CGRect bounds = ODQGetBitmapContextBounds(image);
  if (!alpha) {
    CGContextDrawImage(c, bounds, img.get());
    return c;
  }
  CGContextSaveGState(c);
  clipToAlphaContext(c, alpha, bounds);
  CGContextDrawImage(c, bounds, img.get());
  CGContextRestoreGState(c);
  return c;
}

CGContextRef ODQCreateStraightAlphaCopyOfContext(CGContextRef image, CGContextRef alpha) {
  const Pixels s(image), g(alpha);
  if (!s.base || !g.base || !s.fourComponents() || s.hasAlpha() || (g.bpc != 8 && g.bpc != 16) || g.bpp != g.bpc ||
      g.width != s.width || g.height != s.height)
    return nullptr;
  ContextPtr c(ODQCreateBitmapContextForColorModel(s.width, s.height, s.bpp, kODQModelRGB, true));
  const Pixels d(c.get());
  // The working layout keeps its alpha where the image has its unused component.
  if (!d.base || d.bpp != s.bpp || d.little != s.little || d.alphaComponent() != s.alphaComponent()) return nullptr;
  const std::size_t position = std::size_t(d.alphaComponent());
  const std::size_t bytes = s.width * s.bpp / 8;
  const unsigned most = d.maximum();
  for (std::size_t y = 0; y < s.height; ++y) {
    std::uint8_t* out = d.row(y);
    const std::uint8_t* mask = g.row(y);
    std::memcpy(out, s.row(y), bytes);
    for (std::size_t x = 0; x < s.width; ++x)
      put(out, 4 * x + position, d.bpc, d.little, most - rescale(get(mask, x, g.bpc, g.little), g.bpc, d.bpc));
  }
  return c.take();
}

CGContextRef ODQCreateScaledMaskedAlphaCopy(CGContextRef image, CGContextRef alpha, double width, double height) {
  if (!image || !(width >= 1) || !(height >= 1)) return nullptr;
  const auto w = std::size_t(std::floor(width)), h = std::size_t(std::floor(height));
  CGContextRef c = ODQCreateBitmapContextForColorModel(w, h, CGBitmapContextGetBitsPerPixel(image), kODQModelRGB, true);
  if (!c) return nullptr;
  const CGRect bounds = ODQGetBitmapContextBounds(c);
  ImagePtr img = sharedImage(image);
  CGContextSaveGState(c);
  if (alpha) clipToAlphaContext(c, alpha, bounds);
  CGContextDrawImage(c, bounds, img.get());
  CGContextRestoreGState(c);
  return c;
}

bool ODQSplitAlphaContext(CGContextRef context, CGContextRef* colorOut, CGContextRef* alphaOut, bool wantAlpha,
                          bool onlyWhenAlphaMatters) {
  if (colorOut) *colorOut = nullptr;
  if (alphaOut) *alphaOut = nullptr;
  if (!context || !ODQHasBitmapContextAlpha(context)) {
    if (colorOut) *colorOut = CGContextRetain(context);
    return true;
  }
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  ContextPtr color(
      ODQCreateBitmapContextForColorModel(w, h, CGBitmapContextGetBitsPerPixel(context), kODQModelRGB, false));
  if (!color) return false;
  ImagePtr img = sharedImage(context);
  const CGRect bounds = ODQGetBitmapContextBounds(context);
  const CGImageAlphaInfo a = CGBitmapContextGetAlphaInfo(context);
  if (a == kCGImageAlphaLast || a == kCGImageAlphaFirst) {
    CGContextDrawImage(color.get(), bounds, img.get());
  } else {
    const CGBitmapInfo info = CGBitmapContextGetBitmapInfo(color.get());
    const CGImageAlphaInfo ca = CGImageAlphaInfo(info & kCGBitmapAlphaInfoMask);
    const CGImageAlphaInfo turned = ca == kCGImageAlphaNoneSkipFirst  ? kCGImageAlphaPremultipliedFirst
                                    : ca == kCGImageAlphaNoneSkipLast ? kCGImageAlphaPremultipliedLast
                                                                      : ca;
    ContextPtr alias(aliasWithInfo(color.get(), withAlphaInfo(info, turned)));
    if (!alias) return false;
    // Copied, not composited over the white fill, so the memory holds exactly the source's
    // premultiplied colours and alpha before they are made straight.
    CGContextSetBlendMode(alias.get(), kCGBlendModeCopy);
    CGContextDrawImage(alias.get(), bounds, img.get());
    ODQUnpremultiplyBitmapContext(alias.get(), true);
  }
  ContextPtr alphaCtx;
  if (wantAlpha && (!onlyWhenAlphaMatters || ODQHasVaryingAlpha(context))) {
    alphaCtx = ContextPtr(ODQCreateInvertedAlphaContext(context));
    if (!alphaCtx) return false;
  }
  if (colorOut) *colorOut = color.take();
  if (alphaOut) *alphaOut = alphaCtx.take();
  return true;
}

bool ODQStoreAlphaContextInColorAndMask(CGContextRef working, CGContextRef color, CGContextRef alpha) {
  if (!working || !ODQHasBitmapContextAlpha(working)) return false;
  if (color) {
    const CGRect bounds = ODQGetBitmapContextBounds(working);
    const CGImageAlphaInfo a = CGBitmapContextGetAlphaInfo(working);
    if (a == kCGImageAlphaLast || a == kCGImageAlphaFirst) {
      ImagePtr img = sharedImage(working);
      CGContextDrawImage(color, bounds, img.get());
    } else {
      ODQUnpremultiplyBitmapContext(working, false);
      const CGBitmapInfo info = CGBitmapContextGetBitmapInfo(working);
      ContextPtr alias(aliasWithInfo(working, withAlphaInfo(info, a == kCGImageAlphaPremultipliedFirst
                                                                      ? kCGImageAlphaNoneSkipFirst
                                                                      : kCGImageAlphaNoneSkipLast)));
      if (alias) {
        ImagePtr img = sharedImage(alias.get());
        CGContextDrawImage(color, bounds, img.get());
      }
    }
  }
  if (alpha) ODQWriteInvertedAlphaIntoMask(working, alpha);
  return true;
}

CGContextRef ODQCreateInvertedAlphaContext(CGContextRef context) {
  if (!context || CGBitmapContextGetBitsPerPixel(context) < 32) return nullptr;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(context);
  CGContextRef g = ODQCreateGrayBitmapContextWithInfo(CGBitmapContextGetWidth(context),
                                                      CGBitmapContextGetHeight(context), bpc,
                                                      bpc == 16 ? kCGBitmapByteOrder16Little : kCGImageAlphaNone);
  if (g) ODQWriteInvertedAlphaIntoMask(context, g);
  return g;
}

void ODQWriteInvertedAlphaIntoMask(CGContextRef context, CGContextRef gray) {
  const Pixels s(context), g(gray);
  if (!s.base || !g.base || s.bpp < 32 || !s.fourComponents() || (g.bpc != 8 && g.bpc != 16) || g.bpp != g.bpc)
    return;
  const std::size_t w = std::min(s.width, g.width), h = std::min(s.height, g.height);
  const int ai = s.alphaComponent();
  const unsigned gmax = g.maximum();
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* sr = s.row(y);
    std::uint8_t* gr = g.row(y);
    for (std::size_t x = 0; x < w; ++x)
      put(gr, x, g.bpc, g.little, gmax - rescale(get(sr, 4 * x + std::size_t(ai), s.bpc, s.little), s.bpc, g.bpc));
  }
}

void ODQWriteInvertedMaskIntoAlpha(CGContextRef context, CGContextRef gray) {
  const Pixels s(context), g(gray);
  if (!s.base || !g.base || !s.fourComponents() || (g.bpc != 8 && g.bpc != 16) || g.bpp != g.bpc) return;
  const std::size_t w = std::min(s.width, g.width), h = std::min(s.height, g.height);
  const std::size_t pos = s.bpc == 8 ? 0 : 3;  // ARGB byte 0, RGBA 16 fourth component
  const unsigned smax = s.maximum();
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* sr = s.row(y);
    const std::uint8_t* gr = g.row(y);
    for (std::size_t x = 0; x < w; ++x)
      put(sr, 4 * x + pos, s.bpc, s.little, smax - rescale(get(gr, x, g.bpc, g.little), g.bpc, s.bpc));
  }
}

void ODQWriteInvertedMaskIntoAlphaFirst(CGContextRef gray, CGContextRef context) {
  const Pixels s(context), g(gray);
  if (!g.base || !s.base || !s.hasAlpha() || s.bpc != 8 || s.bpp != 32 || (g.bpc != 8 && g.bpc != 16) ||
      g.bpp != g.bpc)
    return;
  const std::size_t w = std::min(s.width, g.width), h = std::min(s.height, g.height);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* sr = s.row(y);
    const std::uint8_t* gr = g.row(y);
    for (std::size_t x = 0; x < w; ++x) sr[4 * x] = std::uint8_t(255 - rescale(get(gr, x, g.bpc, g.little), g.bpc, 8));
  }
}

void ODQFillMaskFromInvertedAlpha(CGContextRef source, CGContextRef gray, CGRect, CGRect destinationRect) {
  const Pixels s(source), g(gray);
  if (!g.base || g.bpc != 8 || g.bpp != 8) return;
  if (!s.base || !s.hasAlpha()) {
    for (std::size_t y = 0; y < g.height; ++y) std::fill_n(g.row(y), g.width, std::uint8_t(255));
    return;
  }
  if (s.bpp != 32) return;  // byte 0 of 4-byte pixels only
  const CGRect d = CGRectStandardize(destinationRect);
  const long col0 = long(std::floor(d.origin.x));
  const long row0 = long(g.height) - long(std::floor(d.origin.y)) - long(std::floor(d.size.height));
  for (std::size_t y = 0; y < s.height; ++y) {
    const long gy = row0 + long(y);
    if (gy < 0 || gy >= long(g.height)) continue;
    const std::uint8_t* sr = s.row(y);
    std::uint8_t* gr = g.row(std::size_t(gy));
    const long x0 = std::max(0L, -col0), x1 = std::min(long(s.width), long(g.width) - col0);
    for (long x = x0; x < x1; ++x) gr[col0 + x] = std::uint8_t(255 - sr[4 * x]);
  }
}

// ---- Premultiplication and alpha components -----------------------------------------------

namespace {

/// Straight colours from premultiplied ones over rows [first, end): an opaque pixel keeps
/// its colours as they are (v * max / max), so pictures without transparency cost one
/// comparison a pixel; a clear one becomes white, as before.
void unpremultiplyRows(const Pixels& p, std::size_t first, std::size_t end, bool clearAlpha) {
  const int ai = p.alphaComponent(), c0 = ai == 0 ? 1 : 0;
  if (p.bpc == 8) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* px = p.row(y);
      for (std::size_t x = 0; x < p.width; ++x, px += 4) {
        const unsigned a = px[ai];
        if (a != 255) {
          for (int c = c0; c < c0 + 3; ++c)
            px[c] = a == 0 ? std::uint8_t(255) : std::uint8_t(std::min(255u, unsigned(px[c]) * 255u / a));
        }
        if (clearAlpha) px[ai] = 0;
      }
    }
    return;
  }
  const unsigned max = p.maximum();
  for (std::size_t y = first; y < end; ++y) {
    std::uint8_t* r = p.row(y);
    for (std::size_t x = 0; x < p.width; ++x) {
      const std::size_t i = 4 * x;
      const unsigned a = get(r, i + std::size_t(ai), p.bpc, p.little);
      if (a != max) {
        for (int c = 0; c < 3; ++c) {
          const std::size_t k = i + std::size_t(c0 + c);
          const unsigned v = a == 0 ? max : unsigned(std::min<std::uint64_t>(
                                                max, std::uint64_t(get(r, k, p.bpc, p.little)) * max / a));
          put(r, k, p.bpc, p.little, v);
        }
      }
      if (clearAlpha) put(r, i + std::size_t(ai), p.bpc, p.little, 0);
    }
  }
}

}  // namespace

void ODQUnpremultiplyBitmapContext(CGContextRef context, bool clearAlpha) {
  const Pixels p(context);
  if (!p.base || !p.premultiplied() || !p.fourComponents()) return;
  // Bands of rows on the process's workers: each pixel is computed alone, so the result
  // does not depend on the split.
  forRowBands(p.height, p.width * 4, [&](std::size_t first, std::size_t end) { unpremultiplyRows(p, first, end, clearAlpha); });
}

void ODQPremultiplyBitmapContext(CGContextRef context) {
  const Pixels p(context);
  if (!p.base || !p.premultiplied() || !p.fourComponents()) return;
  const int ai = p.alphaComponent(), c0 = ai == 0 ? 1 : 0;
  const unsigned max = p.maximum();
  for (std::size_t y = 0; y < p.height; ++y) {
    std::uint8_t* r = p.row(y);
    for (std::size_t x = 0; x < p.width; ++x) {
      const std::size_t i = 4 * x;
      const std::uint64_t a = get(r, i + std::size_t(ai), p.bpc, p.little);
      for (int c = 0; c < 3; ++c) {
        const std::size_t k = i + std::size_t(c0 + c);
        put(r, k, p.bpc, p.little, unsigned(a * get(r, k, p.bpc, p.little) / max));
      }
    }
  }
}

void ODQSetUnusedComponent(CGContextRef context, double fraction) {
  const Pixels p(context);
  if (!p.base || !p.fourComponents() ||
      (p.alpha != kCGImageAlphaNoneSkipFirst && p.alpha != kCGImageAlphaNoneSkipLast))
    return;
  const std::size_t pos = std::size_t(p.alphaComponent());
  const unsigned v = unsigned(std::clamp(fraction, 0.0, 1.0) * p.maximum());
  for (std::size_t y = 0; y < p.height; ++y) {
    std::uint8_t* r = p.row(y);
    for (std::size_t x = 0; x < p.width; ++x) put(r, 4 * x + pos, p.bpc, p.little, v);
  }
}

// ---- Tests --------------------------------------------------------------------------------

bool ODQHasVaryingAlpha(CGContextRef context) {
  const Pixels p(context);
  if (!p.base || !p.hasAlpha() || !p.fourComponents()) return false;
  const std::size_t ai = std::size_t(p.alphaComponent());
  const unsigned max = p.maximum(), first = get(p.row(0), ai, p.bpc, p.little);
  for (std::size_t y = 0; y < p.height; ++y) {
    const std::uint8_t* r = p.row(y);
    for (std::size_t x = 0; x < p.width; ++x) {
      const unsigned a = get(r, 4 * x + ai, p.bpc, p.little);
      if ((a != 0 && a != max) || a != first) return true;
    }
  }
  return false;
}

bool ODQIsMaskInUse(CGContextRef context) {
  const Pixels p(context);
  if (!p.base || p.model != kCGColorSpaceModelMonochrome || (p.bpc != 8 && p.bpc != 16) || p.bpp != p.bpc)
    return false;
  const unsigned max = p.maximum();
  bool zero = false, full = false;
  for (std::size_t y = 0; y < p.height; ++y) {
    const std::uint8_t* r = p.row(y);
    for (std::size_t x = 0; x < p.width; ++x) {
      const unsigned v = get(r, x, p.bpc, p.little);
      if (v == 0)
        zero = true;
      else if (v == max)
        full = true;
      else
        return true;
      if (zero && full) return true;
    }
  }
  return false;
}

bool ODQIsGrayContextAllZero(CGContextRef context) {
  const Pixels p(context);
  if (!p.base || p.model != kCGColorSpaceModelMonochrome) return false;
  if ((p.bpc != 8 && p.bpc != 16) || p.bpp != p.bpc) return true;
  const std::size_t bytes = p.width * p.bpp / 8;
  for (std::size_t y = 0; y < p.height; ++y) {
    const std::uint8_t* r = p.row(y);
    if (std::any_of(r, r + bytes, [](std::uint8_t b) { return b != 0; })) return false;
  }
  return true;
}

// ---- Masks and drawing through them ---------------------------------------------------------

namespace {
void releaseRetainedImage(void* info, const void*, std::size_t) { CGImageRelease(static_cast<CGImageRef>(info)); }
}  // namespace

CGImageRef ODQCreateImageMask(CGImageRef image) {
  if (!image) return nullptr;
  if (CGImageIsMask(image)) return CGImageRetain(image);
  ImagePtr src = ImagePtr::retained(image);
  // Deeper images and colour images are reduced to grey 8 first: a mask has one sample
  // per pixel, so reading a colour image's bytes as one would misplace every pixel.
  if (CGImageGetBitsPerComponent(image) > 8 || CGImageGetBitsPerPixel(image) != CGImageGetBitsPerComponent(image)) {
    ContextPtr g(ODQCreateGrayBitmapContext(CGImageGetWidth(image), CGImageGetHeight(image), 8));
    if (!g) return nullptr;
    CGContextDrawImage(g.get(), ODQGetBitmapContextBounds(g.get()), image);
    src = ImagePtr(CGBitmapContextCreateImage(g.get()));
    if (!src) return nullptr;
  }
  const std::size_t w = CGImageGetWidth(src.get()), h = CGImageGetHeight(src.get());
  const std::size_t rb = CGImageGetBytesPerRow(src.get()), bpc = CGImageGetBitsPerComponent(src.get());
  const std::size_t size = rb * (h - 1) + (w * bpc + 7) / 8;
  CGImageRetain(src.get());  // the provider keeps the image's data alive
  CGPtr<CGDataProvider> p(
      CGDataProviderCreateWithData(src.get(), CGImageGetBytePtr(src.get()), size, releaseRetainedImage));
  return CGImageMaskCreate(w, h, bpc, bpc, rb, p.get(), nullptr, false);
}

void ODQDrawImageThroughMask(CGImageRef image, CGContextRef mask, CGContextRef destination, CGPathRef path,
                             CGRect rect) {
  if (!image || !destination) return;
  if (!mask && !path) {
    ODQDrawImageInBands(destination, image, rect);
    return;
  }
  CGContextSaveGState(destination);
  if (path) ODQClipToPathEvenOdd(destination, path);
  if (mask) clipToAlphaContext(destination, mask, rect);
  ODQDrawImageInBands(destination, image, rect);
  CGContextRestoreGState(destination);
}

void ODQDrawContextThroughMask(CGContextRef source, CGContextRef mask, CGContextRef destination, CGPathRef path,
                               CGRect rect) {
  if (!source) return;
  ImagePtr img = sharedImage(source);
  ODQDrawImageThroughMask(img.get(), mask, destination, path, rect);
}

namespace {

/// The pixel kinds the rows take: 4 for 8-bit xRGB with the unused byte first, 1 for
/// 8-bit grey; 0 for anything else.
std::size_t maskedRowPixelBytes(CGContextRef c) {
  if (!c || !CGBitmapContextGetData(c) || CGBitmapContextGetBitsPerComponent(c) != 8) return 0;
  const CGColorSpaceModel model = CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c));
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c);
  if (model == kCGColorSpaceModelMonochrome && bpp == 8 && CGBitmapContextGetAlphaInfo(c) == kCGImageAlphaNone)
    return 1;
  if (model == kCGColorSpaceModelRGB && bpp == 32 && CGBitmapContextGetAlphaInfo(c) == kCGImageAlphaNoneSkipFirst &&
      (CGBitmapContextGetBitmapInfo(c) & kCGBitmapByteOrderMask) == 0)
    return 4;
  return 0;
}

bool isWholePixelRect(CGRect r) {
  return r.origin.x == std::floor(r.origin.x) && r.origin.y == std::floor(r.origin.y) &&
         r.size.width == std::floor(r.size.width) && r.size.height == std::floor(r.size.height) &&
         r.size.width >= 1 && r.size.height >= 1 && std::fabs(r.origin.x) < 1e9 && std::fabs(r.origin.y) < 1e9 &&
         r.size.width < 1e9 && r.size.height < 1e9;
}

/// The drawing's arithmetic, step by step as the general drawing does it (8-bit samples
/// to floats, the mask's sample to a coverage byte, the blend of an opaque source through
/// it, back to 8 bits), so that the bytes agree.
struct MaskedBlend {
  float unit[256];
  std::uint8_t coverage[256];
  MaskedBlend() {
    for (int i = 0; i < 256; ++i) unit[i] = float(i) / 255.0f;
    const float k = 1.0f / 255.0f;
    for (int s = 0; s < 256; ++s)
      coverage[s] = std::uint8_t(std::clamp(1.0f - float(s) * k, 0.0f, 1.0f) * 255.0f + 0.5f);
  }
  std::uint8_t operator()(std::uint8_t source, std::uint8_t destination, float c) const {
    const float d = unit[destination];
    const float v = d + c * (unit[source] - d);
    return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  }
};

const MaskedBlend& maskedBlend() {
  static const MaskedBlend blend;
  return blend;
}

#if defined(__SSE2__)
// The same steps on four samples at once: the same single-precision operations in the
// same order, so every lane gives the scalar byte.

/// q + (x - 255 q) r with q = x r, r the reciprocal of 255: whole numbers 0..255 over 255
/// as the division rounds them, without its cost (a stamp divides two samples for each
/// pixel of every dab). Checked once against the division for all 256, which serves
/// instead should the arithmetic ever differ (a fused multiply-add, say).
[[gnu::always_inline]] inline __m128 reciprocalUnits(__m128 x) {
  const __m128 r = _mm_set1_ps(1.0f / 255.0f);
  const __m128 q = _mm_mul_ps(x, r);
  return _mm_add_ps(q, _mm_mul_ps(_mm_sub_ps(x, _mm_mul_ps(q, _mm_set1_ps(255.0f))), r));
}

bool reciprocalUnitsAreExact() {
  static const bool exact = [] {
    for (int i = 0; i < 256; i += 4) {
      float lanes[4];
      _mm_storeu_ps(lanes, reciprocalUnits(_mm_setr_ps(float(i), float(i + 1), float(i + 2), float(i + 3))));
      for (int k = 0; k < 4; ++k)
        if (std::memcmp(&lanes[k], &maskedBlend().unit[i + k], sizeof(float)) != 0) return false;
    }
    return true;
  }();
  return exact;
}

/// Four whole numbers 0..255 (32-bit lanes) in units: x / 255.
[[gnu::always_inline]] inline __m128 unitsOfInts(__m128i v, bool reciprocal) {
  const __m128 x = _mm_cvtepi32_ps(v);
  return reciprocal ? reciprocalUnits(x) : _mm_div_ps(x, _mm_set1_ps(255.0f));
}

inline __m128 unitsOf4(const std::uint8_t* p, bool reciprocal) {
  std::int32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return unitsOfInts(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero), reciprocal);
}

/// Four samples in units back to bytes in 32-bit lanes, as the scalar toByte: clamped to
/// [0, 1], times 255, plus a half, truncated.
[[gnu::always_inline]] inline __m128i bytesOfUnits(__m128 v) {
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

/// The same four bytes stored.
inline void storeUnitsOf4(__m128 v, std::uint8_t* p) {
  __m128i q = bytesOfUnits(v);
  q = _mm_packs_epi32(q, q);
  q = _mm_packus_epi16(q, q);
  const std::int32_t word = _mm_cvtsi128_si32(q);
  std::memcpy(p, &word, 4);
}

/// d + c (s - d) in units.
[[gnu::always_inline]] inline __m128 blendUnits(__m128 s, __m128 d, __m128 c) {
  return _mm_add_ps(d, _mm_mul_ps(c, _mm_sub_ps(s, d)));
}

inline void blend4(const std::uint8_t* source, std::uint8_t* destination, __m128 c, bool reciprocal) {
  const __m128 d = unitsOf4(destination, reciprocal);
  const __m128 s = source ? unitsOf4(source, reciprocal) : _mm_setzero_ps();
  storeUnitsOf4(blendUnits(s, d, c), destination);
}

/// One pixel's four samples (32-bit lanes) of source blended into the destination's at
/// the coverage, back in bytes (32-bit lanes).
[[gnu::always_inline]] inline __m128i blendedPixel(__m128i destination, __m128i source, float cover, bool reciprocal) {
  return bytesOfUnits(
      blendUnits(unitsOfInts(source, reciprocal), unitsOfInts(destination, reciprocal), _mm_set1_ps(cover)));
}

/// Four 4-byte pixels (the unused byte first) of source blended into the destination,
/// each at its own coverage; the unused bytes set to 255.
[[gnu::always_inline]] inline void blendPixels4(const std::uint8_t* source, std::uint8_t* destination, const float* c,
                                                bool reciprocal) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination));
  const __m128i s = source ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)) : zero;
  const __m128i dLow = _mm_unpacklo_epi8(d, zero), dHigh = _mm_unpackhi_epi8(d, zero);
  const __m128i sLow = _mm_unpacklo_epi8(s, zero), sHigh = _mm_unpackhi_epi8(s, zero);
  const __m128i p01 =
      _mm_packs_epi32(blendedPixel(_mm_unpacklo_epi16(dLow, zero), _mm_unpacklo_epi16(sLow, zero), c[0], reciprocal),
                      blendedPixel(_mm_unpackhi_epi16(dLow, zero), _mm_unpackhi_epi16(sLow, zero), c[1], reciprocal));
  const __m128i p23 =
      _mm_packs_epi32(blendedPixel(_mm_unpacklo_epi16(dHigh, zero), _mm_unpacklo_epi16(sHigh, zero), c[2], reciprocal),
                      blendedPixel(_mm_unpackhi_epi16(dHigh, zero), _mm_unpackhi_epi16(sHigh, zero), c[3], reciprocal));
  // Byte 0 of each pixel is its lowest byte in memory order.
  const __m128i out = _mm_or_si128(_mm_packus_epi16(p01, p23), _mm_set1_epi32(0xff));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), out);
}
#endif

}  // namespace

bool ODQDrawContextRectThroughMaskByRows(CGContextRef source, CGRect sourceRect, CGContextRef mask,
                                         CGContextRef destination, CGRect rect) {
  const std::size_t bytes = maskedRowPixelBytes(destination);
  if (!bytes || !mask || maskedRowPixelBytes(mask) != 1) return false;
  if (source && (maskedRowPixelBytes(source) != bytes ||
                 CGBitmapContextGetBitmapInfo(source) != CGBitmapContextGetBitmapInfo(destination)))
    return false;
  rect = CGRectStandardize(rect);
  sourceRect = CGRectStandardize(sourceRect);
  if (!isWholePixelRect(rect) || !isWholePixelRect(sourceRect) || rect.size.width != sourceRect.size.width ||
      rect.size.height != sourceRect.size.height)
    return false;
  const long w = long(rect.size.width), h = long(rect.size.height);
  if (long(CGBitmapContextGetWidth(mask)) != w || long(CGBitmapContextGetHeight(mask)) != h) return false;
  if (source && !CGRectContainsRect(ODQGetBitmapContextBounds(source), sourceRect)) return false;
  if (!CGAffineTransformIsIdentity(CGContextGetCTM(destination)) ||
      !(CGContextGetClipBoundingBox(destination) == ODQGetBitmapContextBounds(destination)))
    return false;
  const long W = long(CGBitmapContextGetWidth(destination)), H = long(CGBitmapContextGetHeight(destination));
  const long rx = long(rect.origin.x), top = H - long(rect.origin.y) - h;  // memory row of the rectangle's top
  const long x0 = std::max(0L, rx), x1 = std::min(W, rx + w);
  const long y0 = std::max(0L, top), y1 = std::min(H, top + h);
  if (x0 >= x1 || y0 >= y1) return true;
  const std::size_t n = std::size_t(x1 - x0);
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(destination));
  const std::size_t outRowBytes = CGBitmapContextGetBytesPerRow(destination);
  const auto* coverageRows = static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask));
  const std::size_t maskRowBytes = CGBitmapContextGetBytesPerRow(mask);
  // The source's rows of the part, from the top; copied first when they lie in the
  // destination's pixels, which the drawing changes (a thread's buffer, kept for the next).
  const std::uint8_t* in = nullptr;
  std::size_t inRowBytes = 0;
  if (source) {
    const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(source));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(source);
    const long sTop = long(CGBitmapContextGetHeight(source)) - long(sourceRect.origin.y) - h;
    const std::uint8_t* first = base + std::size_t(sTop) * rowBytes + std::size_t(sourceRect.origin.x) * bytes;
    // Only a part that overlaps the rectangle in the same pixels must be read before the
    // drawing changes it (two contexts over one buffer: always copied).
    const bool overlaps = base == out && (source != destination || CGRectIntersectsRect(sourceRect, rect));
    if (overlaps) {
      thread_local std::vector<std::uint8_t> copy;
      const std::size_t partRow = std::size_t(w) * bytes;
      if (copy.size() < partRow * std::size_t(h)) copy.resize(partRow * std::size_t(h));
      for (long r = 0; r < h; ++r) std::memcpy(copy.data() + std::size_t(r) * partRow, first + std::size_t(r) * rowBytes, partRow);
      in = copy.data();
      inRowBytes = partRow;
    } else {
      in = first;
      inRowBytes = rowBytes;
    }
  }
  const MaskedBlend& blend = maskedBlend();
#if defined(__SSE2__)
  const bool reciprocal = reciprocalUnitsAreExact();
#endif
  // Shortcuts that give the blend's own bytes: no coverage (mask 255) and a source sample
  // equal to the destination's leave the destination as it is; full coverage (mask 0)
  // ends within a rounding step of the source's sample, which it takes. A stamp lays
  // many dabs over each pixel, and after the first few most samples already match.
  for (long y = y0; y < y1; ++y) {
    const std::size_t r = std::size_t(y - top), from = std::size_t(x0 - rx);
    std::uint8_t* d = out + std::size_t(y) * outRowBytes + std::size_t(x0) * bytes;
    const std::uint8_t* m = coverageRows + r * maskRowBytes + from;
    const std::uint8_t* s = in ? in + r * inRowBytes + from * bytes : nullptr;
    const auto coverageOf = [&](std::size_t i) { return blend.unit[blend.coverage[m[i]]]; };
    if (bytes == 1) {
      if (s && std::memcmp(s, d, n) == 0) continue;  // the source's samples already
      std::size_t i = 0;
#if defined(__SSE2__)
      for (; i + 4 <= n; i += 4) {
        std::uint32_t mask4, source4 = 0, destination4;
        std::memcpy(&mask4, m + i, 4);
        if (s) std::memcpy(&source4, s + i, 4);
        std::memcpy(&destination4, d + i, 4);
        if (mask4 == 0xffffffffu || source4 == destination4) continue;  // mask 255: no coverage
        const __m128 c = _mm_setr_ps(coverageOf(i), coverageOf(i + 1), coverageOf(i + 2), coverageOf(i + 3));
        blend4(s ? s + i : nullptr, d + i, c, reciprocal);
      }
#endif
      for (; i < n; ++i)
        if (blend.coverage[m[i]] != 0 && (s ? s[i] : 0) != d[i]) d[i] = blend(s ? s[i] : 0, d[i], coverageOf(i));
      continue;
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4, d += 16) {
      std::uint32_t mask4;
      std::memcpy(&mask4, m + i, 4);
      const std::uint8_t* sample = s ? s + 4 * i : nullptr;
      const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
      const __m128i sv = sample ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample)) : _mm_setzero_si128();
      // Nothing covered, or every colour sample already the source's: only the unused bytes.
      if (mask4 == 0xffffffffu || (_mm_movemask_epi8(_mm_cmpeq_epi8(dv, sv)) | 0x1111) == 0xffff) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(dv, _mm_set1_epi32(0xff)));
        continue;
      }
      const float c[4] = {coverageOf(i), coverageOf(i + 1), coverageOf(i + 2), coverageOf(i + 3)};
      blendPixels4(sample, d, c, reciprocal);
    }
#endif
    for (; i < n; ++i, d += 4) {
      d[0] = 255;  // the unused byte, as every drawing sets it
      const std::uint8_t cover = blend.coverage[m[i]];
      if (cover == 0) continue;
      static constexpr std::uint8_t kZero[4] = {};
      const std::uint8_t* sample = s ? s + 4 * i : kZero;
      if (std::memcmp(sample + 1, d + 1, 3) == 0) continue;
      if (cover == 255) {
        std::memcpy(d + 1, sample + 1, 3);
        continue;
      }
      const float c = blend.unit[cover];
#if defined(__SSE2__)
      blend4(s ? s + 4 * i : nullptr, d, _mm_set1_ps(c), reciprocal);
      d[0] = 255;
#else
      for (int k = 1; k < 4; ++k) d[k] = blend(s ? s[4 * i + std::size_t(k)] : 0, d[k], c);
#endif
    }
  }
  return true;
}

namespace {

/// 1 for an 8-bit destination with premultiplied alpha first (ARGB), 0 for xRGB, -1 for
/// anything else.
int layerDestinationAlpha(CGContextRef c) {
  if (maskedRowPixelBytes(c) == 4) return 0;
  if (!c || !CGBitmapContextGetData(c) || CGBitmapContextGetBitsPerComponent(c) != 8 ||
      CGBitmapContextGetBitsPerPixel(c) != 32 ||
      CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c)) != kCGColorSpaceModelRGB ||
      CGBitmapContextGetAlphaInfo(c) != kCGImageAlphaPremultipliedFirst ||
      (CGBitmapContextGetBitmapInfo(c) & kCGBitmapByteOrderMask) != 0)
    return -1;
  return 1;
}

inline std::uint8_t toByte(float v) { return std::uint8_t((v < 0 ? 0.0f : v > 1 ? 1.0f : v) * 255.0f + 0.5f); }

/// One pixel of the drawing's working form: three colours and alpha, premultiplied.
struct Working {
  float c[3], a;
};

/// The general drawing's step for one pixel in the normal blend mode: the source (already
/// at the drawing's opacity) over the destination, then moved towards that by the
/// coverage, in the same single-precision operations and order.
inline void blendNormal(const Working& s, Working& d, float coverage) {
  const float k = 1 - s.a;
  for (int i = 0; i < 3; ++i) {
    const float r = s.c[i] + d.c[i] * k;
    d.c[i] += coverage * (r - d.c[i]);
  }
  const float r = s.a + d.a * k;
  d.a += coverage * (r - d.a);
}

}  // namespace

bool ODQDrawLayerRectWithFillThroughMasksByRows(CGContextRef destination, CGContextRef image, CGContextRef alpha,
                                                CGPoint offset, double opacity, CGRect rect, CGContextRef fillMask,
                                                CGRect fillRect, CGColorRef color, double fillOpacity,
                                                CGBlendMode mode) {
  const int withAlpha = layerDestinationAlpha(destination);
  if (withAlpha < 0 || maskedRowPixelBytes(image) != 4 || mode != kCGBlendModeNormal || !color) return false;
  const long lw = long(CGBitmapContextGetWidth(image)), lh = long(CGBitmapContextGetHeight(image));
  for (CGContextRef m : {alpha, fillMask})
    if (maskedRowPixelBytes(m) != 1 || long(CGBitmapContextGetWidth(m)) != lw ||
        long(CGBitmapContextGetHeight(m)) != lh)
      return false;
  const CGColorSpaceRef space = CGColorGetColorSpace(color);
  if (!space || CGColorSpaceGetModel(space) != kCGColorSpaceModelRGB || CGColorGetNumberOfComponents(color) != 4)
    return false;
  if (offset.x != std::floor(offset.x) || offset.y != std::floor(offset.y) || std::fabs(offset.x) > 1e9 ||
      std::fabs(offset.y) > 1e9)
    return false;
  rect = CGRectStandardize(rect);
  const CGRect layerBounds = ODQGetBitmapContextBounds(image);
  if (!isWholePixelRect(rect) || !CGRectContainsRect(layerBounds, rect)) return false;
  fillRect = CGRectIsNull(fillRect) ? CGRectZero : CGRectStandardize(fillRect);
  const bool fills = !CGRectIsEmpty(fillRect);
  if (fills && (!isWholePixelRect(fillRect) || !CGRectContainsRect(layerBounds, fillRect))) return false;
  if (!CGAffineTransformIsIdentity(CGContextGetCTM(destination)) ||
      !(CGContextGetClipBoundingBox(destination) == ODQGetBitmapContextBounds(destination)))
    return false;

  const float* unit = maskedBlend().unit;
  const std::uint8_t* coverage = maskedBlend().coverage;
  // The layer's pixels at the drawing's opacity, as the drawing scales every component.
  const float ga = float(std::clamp(opacity, 0.0, 1.0)), fa = float(std::clamp(fillOpacity, 0.0, 1.0));
  // The fill colour as the drawing keeps it: premultiplied in single precision, then at
  // the fill's opacity.
  Working fill{};
  {
    const CGFloat* v = CGColorGetComponents(color);
    const float a = std::clamp(float(v[3]), 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) fill.c[i] = float(CGFloat(float(v[i]) * a));
    fill.a = a;
    if (fa != 1.0f) {
      for (float& c : fill.c) c *= fa;
      fill.a *= fa;
    }
  }

  const long W = long(CGBitmapContextGetWidth(destination)), H = long(CGBitmapContextGetHeight(destination));
  const long dx = long(offset.x), dy = long(offset.y);
  // Memory rows and columns: the layer's part and the destination's pixels it reaches.
  const long rx = long(rect.origin.x), rtop = lh - long(rect.origin.y) - long(rect.size.height);
  const long fx0 = fills ? long(fillRect.origin.x) : 0, fx1 = fills ? fx0 + long(fillRect.size.width) : 0;
  const long ftop = fills ? lh - long(fillRect.origin.y) - long(fillRect.size.height) : 0;
  const long fbottom = fills ? ftop + long(fillRect.size.height) : 0;
  const long top = H - dy - lh;  // the destination's memory row of the layer's top row
  const long x0 = std::max(0L, rx + dx), x1 = std::min(W, rx + long(rect.size.width) + dx);
  const long y0 = std::max(0L, rtop + top), y1 = std::min(H, rtop + long(rect.size.height) + top);
  if (x0 >= x1 || y0 >= y1) return true;

  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(destination));
  const std::size_t outRowBytes = CGBitmapContextGetBytesPerRow(destination);
  const auto* pixels = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
  const auto* alphaRows = static_cast<const std::uint8_t*>(CGBitmapContextGetData(alpha));
  const auto* fillRows = static_cast<const std::uint8_t*>(CGBitmapContextGetData(fillMask));
  const std::size_t pixelRowBytes = CGBitmapContextGetBytesPerRow(image);
  const std::size_t alphaRowBytes = CGBitmapContextGetBytesPerRow(alpha);
  const std::size_t fillRowBytes = CGBitmapContextGetBytesPerRow(fillMask);
  const auto load = [&](const std::uint8_t* p) {
    return Working{{unit[p[1]], unit[p[2]], unit[p[3]]}, withAlpha ? unit[p[0]] : 1.0f};
  };
  const auto store = [&](const Working& w, std::uint8_t* p) {
    p[0] = withAlpha ? toByte(w.a) : 255;
    for (int i = 0; i < 3; ++i) p[1 + i] = toByte(w.c[i]);
  };
  for (long y = y0; y < y1; ++y) {
    const long ly = y - top;  // the layer's memory row
    std::uint8_t* d = out + std::size_t(y) * outRowBytes;
    const std::uint8_t* s = pixels + std::size_t(ly) * pixelRowBytes;
    const std::uint8_t* a = alphaRows + std::size_t(ly) * alphaRowBytes;
    const std::uint8_t* f = fillRows + std::size_t(ly) * fillRowBytes;
    const bool fillRow = ly >= ftop && ly < fbottom;
#if defined(__SSE2__)
    // The same steps with the pixel's four components in the lanes (alpha, then the
    // colours): the same single-precision operations, so every lane gives the scalar byte.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 fillLanes = _mm_setr_ps(fill.a, fill.c[0], fill.c[1], fill.c[2]);
    const auto loadLanes = [&](const std::uint8_t* p, bool ownAlpha) {
      return _mm_setr_ps(ownAlpha ? unit[p[0]] : 1.0f, unit[p[1]], unit[p[2]], unit[p[3]]);
    };
    const auto blendLanes = [&](__m128 src, __m128 dst, float c) {
      const __m128 k = _mm_sub_ps(one, _mm_shuffle_ps(src, src, 0));
      const __m128 r = _mm_add_ps(src, _mm_mul_ps(dst, k));
      return _mm_add_ps(dst, _mm_mul_ps(_mm_set1_ps(c), _mm_sub_ps(r, dst)));
    };
    const auto storeLanes = [&](__m128 v, std::uint8_t* p) {
      storeUnitsOf4(v, p);
      if (!withAlpha) p[0] = 255;
    };
    const __m128 opacityLanes = _mm_set1_ps(ga);
    for (long x = x0; x < x1; ++x) {
      const long lx = x - dx;
      std::uint8_t* p = d + 4 * std::size_t(x);
      const std::uint8_t* q = s + 4 * std::size_t(lx);
      const std::uint8_t layerCoverage = coverage[a[lx]];
      if (layerCoverage == 255 && ga == 1.0f) {
        // The opaque source replaces the pixel: the blend ends within a rounding step of
        // the source's samples (and of alpha 1), far from where a byte would change.
        std::memcpy(p + 1, q + 1, 3);
        p[0] = 255;
      } else if (layerCoverage == 0) {
        if (!withAlpha) p[0] = 255;  // the unused byte, as every drawing sets it
      } else {
        const __m128 src = _mm_mul_ps(loadLanes(q, false), opacityLanes);
        storeLanes(blendLanes(src, loadLanes(p, withAlpha), unit[layerCoverage]), p);
      }
      if (!fillRow || lx < fx0 || lx >= fx1) continue;
      const unsigned both = (unsigned(coverage[f[lx]]) * layerCoverage + 127) / 255;
      // No coverage leaves every component as it is, and its bytes as they were stored.
      if (both == 0) continue;
      storeLanes(blendLanes(fillLanes, loadLanes(p, withAlpha), unit[both]), p);
    }
    continue;
#endif
    for (long x = x0; x < x1; ++x) {
      const long lx = x - dx;
      std::uint8_t* p = d + 4 * std::size_t(x);
      const std::uint8_t* q = s + 4 * std::size_t(lx);
      Working src{{unit[q[1]], unit[q[2]], unit[q[3]]}, 1.0f};
      if (ga != 1.0f) {
        for (float& c : src.c) c *= ga;
        src.a *= ga;
      }
      const std::uint8_t layerCoverage = coverage[a[lx]];
      Working w = load(p);
      blendNormal(src, w, unit[layerCoverage]);
      store(w, p);
      if (!fillRow || lx < fx0 || lx >= fx1) continue;
      // The two clips intersect as the product of their coverages.
      const unsigned both = (unsigned(coverage[f[lx]]) * layerCoverage + 127) / 255;
      w = load(p);
      blendNormal(fill, w, unit[both]);
      store(w, p);
    }
  }
  return true;
}

void ODQMaskContextRectWithImage(CGContextRef context, CGImageRef mask, CGRect rect) {
  if (!context || !mask) return;
  const CGRect in = CGRectIntersection(rect, ODQGetBitmapContextBounds(context));
  if (CGRectIsEmpty(in)) return;
  ImagePtr part(ODQCreateImageFromContextRect(context, true, in));
  ImagePtr copy(ODQCreateImageCopyOfImage(part.get(), nullptr));
  if (!copy) return;
  CGContextClearRect(context, in);
  ImagePtr m(ODQCreateImageMask(mask));
  CGContextSaveGState(context);
  if (m) CGContextClipToMask(context, rect, m.get());
  // The copy holds only the part inside the context, so it goes back where it came from;
  // stretching it over a rectangle that reaches outside would shift the pixels.
  ODQDrawImageInBands(context, copy.get(), CGRectIntegral(in));
  CGContextRestoreGState(context);
}

void ODQMaskContextRectWithContext(CGContextRef context, CGContextRef mask, CGRect rect) {
  if (!context || !mask) return;
  const CGRect in = CGRectIntersection(rect, ODQGetBitmapContextBounds(context));
  ImagePtr img(ODQCreateImageFromContextRect(mask, true, in));
  if (img) ODQMaskContextRectWithImage(context, img.get(), in);
}

CGImageRef ODQCreateMaskedImageOfContextRect(CGContextRef context, CGContextRef mask, bool clip, CGRect rect) {
  if (!context) return nullptr;
  CGRect r = CGRectStandardize(rect);
  if (clip) r = CGRectIntersection(r, ODQGetBitmapContextBounds(context));
  if (CGRectIsEmpty(r)) return nullptr;
  const std::size_t w = std::size_t(std::ceil(r.size.width)), h = std::size_t(std::ceil(r.size.height));
  ContextPtr out(CGBitmapContextGetBitsPerComponent(context) <= 8
                     ? ODQCreateARGBBitmapContext(w, h)
                     : ODQCreateRGBBitmapContext(w, h, 16, kCGImageAlphaPremultipliedLast));
  if (!out) return nullptr;
  CGContextClearRect(out.get(), ODQGetBitmapContextBounds(out.get()));
  CGContextTranslateCTM(out.get(), r.origin.x < 0 ? -r.origin.x : 0, r.origin.y < 0 ? -r.origin.y : 0);
  ImagePtr img(ODQCreateImageFromContextRect(context, true, r));
  if (!img) return CGBitmapContextCreateImage(out.get());
  const CGRect at = CGRectMake(0, 0, CGFloat(CGImageGetWidth(img.get())), CGFloat(CGImageGetHeight(img.get())));
  if (mask) {
    ImagePtr mimg(ODQCreateImageFromContextRect(mask, true, r));
    ImagePtr m(ODQCreateImageMask(mimg.get()));
    if (m) CGContextClipToMask(out.get(), at, m.get());
  }
  ODQDrawImageInBands(out.get(), img.get(), at);
  return CGBitmapContextCreateImage(out.get());
}

CGImageRef ODQCreateImageMaskingColor(CGImageRef image, CGColorRef color, double tolerance) {
  if (!image || !color) return nullptr;
  const double M = std::ldexp(1.0, int(CGImageGetBitsPerComponent(image))) - 1;
  const std::size_t n = CGColorGetNumberOfComponents(color) - 1;
  const CGFloat* c = CGColorGetComponents(color);
  CGFloat ranges[8] = {};
  for (std::size_t k = 0; k < std::min<std::size_t>(n, 4); ++k) {
    ranges[2 * k] = std::max(0.0, c[k] * M - tolerance);
    ranges[2 * k + 1] = std::min(M, c[k] * M + tolerance);
  }
  return CGImageCreateWithMaskingColors(image, ranges);
}

void ODQRepaintThroughOwnImage(CGContextRef context) {
  if (!context) return;
  ImagePtr own(CGBitmapContextCreateImage(context));
  const CGRect bounds = ODQGetBitmapContextBounds(context);
  CGContextSaveGState(context);
  CGContextSetFillColorWithColor(context, CGColorGetConstantColor(kCGColorWhite));
  CGContextFillRect(context, bounds);
  if (own) CGContextClipToMask(context, bounds, own.get());
  CGContextSetFillColorWithColor(context, CGColorGetConstantColor(kCGColorBlack));
  CGContextFillRect(context, bounds);
  CGContextRestoreGState(context);
}

CGContextRef ODQCreateGrayXorCopy(CGContextRef context) {
  if (!context) return nullptr;
  const CGImageAlphaInfo a = CGBitmapContextGetAlphaInfo(context);
  if (a != kCGImageAlphaFirst && a != kCGImageAlphaPremultipliedFirst && a != kCGImageAlphaNoneSkipFirst)
    return nullptr;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(context);
  CGContextRef g = ODQCreateGrayBitmapContextWithInfo(CGBitmapContextGetWidth(context),
                                                      CGBitmapContextGetHeight(context), bpc,
                                                      bpc == 16 ? kCGBitmapByteOrder16Little : kCGImageAlphaNone);
  if (!g) return nullptr;
  const CGRect bounds = ODQGetBitmapContextBounds(g);
  CGContextSetFillColorWithColor(g, CGColorGetConstantColor(kCGColorWhite));
  CGContextFillRect(g, bounds);
  ImagePtr img = sharedImage(context);
  CGContextDrawImage(g, bounds, img.get());
  CGContextSetBlendMode(g, kCGBlendModeXOR);
  CGContextDrawImage(g, bounds, img.get());
  return g;
}

std::vector<std::uint8_t> ODQCreateBlackAndWhiteBitmapOfContext(CGContextRef context) {
  std::vector<std::uint8_t> out;
  if (!context) return out;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  // The picture over white in 8-bit RGB, then one byte per pixel.
  ContextPtr rgb(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  if (!rgb) return out;
  ImagePtr img = sharedImage(context);
  CGContextDrawImage(rgb.get(), ODQGetBitmapContextBounds(rgb.get()), img.get());
  out.resize(w * h);
  const Pixels p(rgb.get());
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* r = p.row(y);
    std::uint8_t* o = out.data() + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      const double lum = (0.299 * r[4 * x + 1] + 0.587 * r[4 * x + 2] + 0.114 * r[4 * x + 3]) / 255.0;
      o[x] = std::uint8_t(std::rint(1.0 - lum));
    }
  }
  return out;
}

// ---- 1-bit data and images ------------------------------------------------------------------

std::vector<std::uint8_t> ODQCreate1BitDataWith8BitsContext(CGContextRef context, std::size_t* rowBytes) {
  std::vector<std::uint8_t> out;
  if (!context) return out;
  const Pixels p(context);
  if (p.bpp != 8) {
    std::fprintf(stderr, "[OD] Another pixel depth\n");
    return out;
  }
  const std::size_t rb = (p.width + 7) / 8;
  out.assign(rb * p.height, 0);
  for (std::size_t y = 0; y < p.height; ++y) {
    const std::uint8_t* s = p.row(y);
    std::uint8_t* d = out.data() + y * rb;
    for (std::size_t x = 0; x < p.width; ++x)
      if (s[x] >= 128) d[x / 8] |= std::uint8_t(0x80 >> (x % 8));
  }
  if (rowBytes) *rowBytes = rb;
  return out;
}

namespace {
void freeNewBytes(void*, const void* data, std::size_t) { delete[] static_cast<const std::uint8_t*>(data); }
}  // namespace

CGImageRef ODQCreate1BitImageWithColors(const std::uint8_t* rows, std::size_t width, std::size_t height,
                                        CGColorSpaceRef baseSpace, RGBColor colorOfOne, RGBColor colorOfZero) {
  if (!rows || !baseSpace || width == 0 || height == 0) return nullptr;
  const std::size_t n = CGColorSpaceGetNumberOfComponents(baseSpace);
  if (n == 0 || n > 3) return nullptr;
  std::uint8_t table[6];
  const RGBColor entries[2] = {colorOfZero, colorOfOne};
  for (int e = 0; e < 2; ++e) {
    const std::uint8_t rgb[3] = {std::uint8_t(entries[e].red >> 8), std::uint8_t(entries[e].green >> 8),
                                 std::uint8_t(entries[e].blue >> 8)};
    for (std::size_t k = 0; k < n; ++k) table[std::size_t(e) * n + k] = rgb[k];
  }
  CGPtr<CGColorSpace> space(CGColorSpaceCreateIndexed(baseSpace, 1, table));
  if (!space) return nullptr;
  const std::size_t rb = (width + 7) / 8, size = rb * height;
  auto* copy = new std::uint8_t[size];
  std::copy_n(rows, size, copy);
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, copy, size, freeNewBytes));
  return CGImageCreate(width, height, 1, 1, rb, space.get(), kCGImageAlphaNone, p.get(), nullptr, false,
                       kCGRenderingIntentDefault);
}

void ODQCompressPackBitsBytes(const std::uint8_t** source, std::uint8_t** destination, std::int16_t count) {
  if (!source || !destination || !*source || !*destination || count <= 0) return;
  const std::uint8_t* s = *source;
  std::uint8_t* d = *destination;
  const std::size_t n = std::size_t(count);
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 128 && s[i + run] == s[i]) ++run;
    if (run >= 3) {
      *d++ = std::uint8_t(std::int8_t(1 - int(run)));
      *d++ = s[i];
      i += run;
      continue;
    }
    // A literal run ends where three equal bytes begin, or at 128 bytes.
    const std::size_t start = i;
    while (i < n && i - start < 128) {
      if (i + 2 < n && s[i] == s[i + 1] && s[i] == s[i + 2]) break;
      ++i;
    }
    *d++ = std::uint8_t(i - start - 1);
    d = std::copy(s + start, s + i, d);
  }
  *source = s + n;
  *destination = d;
}

void ODQCopyContextRectMaskingColor(CGContextRef source, CGContextRef destination, CGPathRef path, CGColorRef color,
                                    CGRect sourceRect, CGRect destinationRect) {
  if (!destination) return;
  ImagePtr crop(ODQCreateImageFromContextRect(source, true, sourceRect));
  if (!crop) return;
  ImagePtr keyed(ODQCreateImageMaskingColor(crop.get(), color, 0));
  ODQDrawImageClipped(keyed ? keyed.get() : crop.get(), destination, path, destinationRect);
}

}  // namespace od
