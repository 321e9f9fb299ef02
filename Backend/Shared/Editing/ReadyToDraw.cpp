#include "Backend/Shared/Editing/ReadyToDraw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using ImagePtr = CGPtr<CGImage>;
using ColorPtr = CGPtr<CGColor>;
using PathPtr = CGPtr<CGPath>;

void setReadyContext(T_BildRecS* r, CGContextRef c) {
  if (r->ImageReadyToDraw == c) return;
  if (c) CGContextRetain(c);
  if (r->ImageReadyToDraw) CGContextRelease(r->ImageReadyToDraw);
  r->ImageReadyToDraw = c;
}

bool hasFloatingSelection(ODDocumentData* document) {
  return hasSelectionRegion(document) && hasSelectionContext(document);
}

bool displayWithAlpha(ODBContextManager* context) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  return defaults && defaults->boolForKey("ODDisplayWithAlpha");
}

bool useTransparentCopy(ODBContextManager* context) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p && getParamUseTransparentCopy(p) == 1;
}

bool useColorSyncMatching(ODBContextManager* context) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p && getParamUseColorSyncMatching(p) != 0;
}

/// The layout a composed context gets.
struct ComposedKind {
  int model;
  std::size_t bitsPerPixel;
  bool alpha;
};

ComposedKind composedKindFor(ODDocumentData* document, bool pending, bool floating) {
  const bool plain = isPlainSingleLayer(document);
  const bool layerAlpha = getCurrentAlphaContext(document) != nullptr;
  if (plain && isDocumentGray(document) && !layerAlpha && !floating && !pending) {
    CGContextRef layer = getCurrentImageContext(document);
    return {kODQModelGray, layer ? CGBitmapContextGetBitsPerPixel(layer) : 8, false};
  }
  return {kODQModelRGB, 4 * getImageBitsPerComponent(document), layerAlpha || !plain};
}

/// The cache policy: a composed context is kept while it has the layout a new one would
/// get (model, depth and alpha), so it is remade exactly when the image gains or loses
/// layers, alpha, depth, adjustments or a floating selection that change that layout.
bool composedContextFits(CGContextRef ready, const ComposedKind& kind) {
  return ODQIsBitmapContextGray(ready) == (kind.model == kODQModelGray) &&
         CGBitmapContextGetBitsPerPixel(ready) == kind.bitsPerPixel &&
         ODQHasBitmapContextAlpha(ready) == kind.alpha;
}

/// Whether a context is 8-bit RGB with the alpha or unused byte first (ARGB or xRGB).
bool isEightBitAlphaFirst(CGContextRef c) {
  if (!c || CGBitmapContextGetBitsPerComponent(c) != 8 || CGBitmapContextGetBitsPerPixel(c) != 32) return false;
  if ((CGBitmapContextGetBitmapInfo(c) & kCGBitmapByteOrderMask) != kCGBitmapByteOrderDefault) return false;
  const CGImageAlphaInfo a = CGBitmapContextGetAlphaInfo(c);
  return !ODQIsBitmapContextGray(c) && (a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaNoneSkipFirst);
}

/// Where a layer lies when it can be composed by rows: unturned, unscaled, at whole
/// pixels, 8-bit RGB with an 8-bit alpha context or none, no overlay, and either opaque
/// or drawn through its alpha.
bool layerComposesByRows(const ODBitmapLayer& layer, bool withAlpha, long* x, long* y) {
  const CGAffineTransform t = layer.layerToImageTransform();
  if (t.a != 1 || t.b != 0 || t.c != 0 || t.d != 1 || t.tx != std::floor(t.tx) || t.ty != std::floor(t.ty) ||
      std::abs(t.tx) > 1e9 || std::abs(t.ty) > 1e9)
    return false;
  if (layer.overlay() || !isEightBitAlphaFirst(layer.imageContext())) return false;
  CGContextRef alpha = layer.imageAlphaContext();
  if (alpha && (CGBitmapContextGetBitsPerPixel(alpha) != 8 ||
                CGBitmapContextGetWidth(alpha) != CGBitmapContextGetWidth(layer.imageContext()) ||
                CGBitmapContextGetHeight(alpha) != CGBitmapContextGetHeight(layer.imageContext())))
    return false;
  if (!(withAlpha && alpha) && layer.opacity() != 1) return false;
  *x = long(t.tx);
  *y = long(t.ty);
  return true;
}

/// One row of a layer over the target: each source pixel (xRGB, made opaque) at the
/// coverage of its alpha (255 minus the inverted value) times the opacity, over the
/// premultiplied target pixel. Two components at a time in the halves of a 32-bit word;
/// (x + 128 + ((x + 128) >> 8)) >> 8 is x / 255 rounded for every sum that can occur.
template <bool Opaque>
void blendRow(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* inverted, long n, std::uint32_t opacity,
              bool targetAlpha) {
  for (long i = 0; i < n; ++i) {
    const std::uint32_t c = Opaque ? 255u - inverted[i] : ((255u - inverted[i]) * opacity + 127) / 255, k = 255 - c;
    std::uint32_t s, d;
    std::memcpy(&s, src + 4 * i, 4);
    std::memcpy(&d, dst + 4 * i, 4);
    s |= 0xFF;  // the first byte (alpha or unused) of an opaque source, on a little-endian word
    std::uint32_t lo = (s & 0x00FF00FF) * c + (d & 0x00FF00FF) * k + 0x00800080;
    std::uint32_t hi = ((s >> 8) & 0x00FF00FF) * c + ((d >> 8) & 0x00FF00FF) * k + 0x00800080;
    lo = ((lo + ((lo >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    hi = (hi + ((hi >> 8) & 0x00FF00FF)) & 0xFF00FF00;
    d = lo | hi;
    if (!targetAlpha) d |= 0xFF;
    std::memcpy(dst + 4 * i, &d, 4);
  }
}

#if defined(__SSE2__)
/// x / 255 rounded in every 16-bit lane, for x up to 255 x 255: ((x + 128) x 257) >> 16
/// is the formula above in one multiplication.
inline __m128i divideBy255Rounded(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

/// Two pixels of blendRow in 16-bit lanes: s and d their components, c the coverage of
/// each pixel over its four lanes.
inline __m128i blendTwoPixels(__m128i s, __m128i d, __m128i c) {
  const __m128i k = _mm_sub_epi16(_mm_set1_epi16(255), c);
  return divideBy255Rounded(_mm_add_epi16(_mm_mullo_epi16(s, c), _mm_mullo_epi16(d, k)));
}

/// blendRow for eight pixels at a time: the same sums and rounding, so the same bytes;
/// answers how many pixels it did (the rest go through blendRow).
template <bool Opaque>
long blendRowEightAtATime(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* inverted, long n,
                          std::uint32_t opacity, bool targetAlpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i firstBytes = _mm_set1_epi32(0xFF);  // byte 0 of every pixel
  const __m128i opacityLanes = _mm_set1_epi16(std::int16_t(opacity));
  const __m128i keepFirst = targetAlpha ? zero : firstBytes;
  long i = 0;
  for (; i + 8 <= n; i += 8) {
    // The eight coverages in 16-bit lanes, then each over its pixel's four lanes.
    __m128i c = _mm_sub_epi16(_mm_set1_epi16(255),
                              _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(inverted + i)), zero));
    if constexpr (!Opaque) c = divideBy255Rounded(_mm_mullo_epi16(c, opacityLanes));
    const __m128i c03 = _mm_unpacklo_epi16(c, c), c47 = _mm_unpackhi_epi16(c, c);
    for (int half = 0; half < 2; ++half) {
      const __m128i quarter = half == 0 ? c03 : c47;
      const __m128i cLo = _mm_unpacklo_epi32(quarter, quarter), cHi = _mm_unpackhi_epi32(quarter, quarter);
      std::uint8_t* d4 = dst + 4 * (i + 4 * half);
      const __m128i s =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * (i + 4 * half))), firstBytes);
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d4));
      const __m128i lo = blendTwoPixels(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), cLo);
      const __m128i hi = blendTwoPixels(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), cHi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d4), _mm_or_si128(_mm_packus_epi16(lo, hi), keepFirst));
    }
  }
  return i;
}
#endif

void blendRowThroughCoverage(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* inverted, long n,
                             std::uint32_t opacity, bool targetAlpha) {
  long done = 0;
#if defined(__SSE2__)
  done = opacity == 255 ? blendRowEightAtATime<true>(dst, src, inverted, n, opacity, targetAlpha)
                        : blendRowEightAtATime<false>(dst, src, inverted, n, opacity, targetAlpha);
#endif
  dst += 4 * done, src += 4 * done, inverted += done, n -= done;
  if (opacity == 255)
    blendRow<true>(dst, src, inverted, n, opacity, targetAlpha);
  else
    blendRow<false>(dst, src, inverted, n, opacity, targetAlpha);
}

/// n copies of a 4-byte word from p on.
void fillWords(std::uint8_t* p, std::size_t n, std::uint32_t word) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i words = _mm_set1_epi32(std::int32_t(word));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), words);
#endif
  for (; i < n; ++i) std::memcpy(p + 4 * i, &word, 4);
}

/// fillAndCompositeLayers for the common case of the ready context (its own 8-bit
/// buffer, untouched drawing state) and layers that compose by rows: the same result
/// from one pass over each layer's rows instead of masks and image copies. False, with
/// nothing done, when any of it does not apply.
bool fillAndCompositeLayersByRows(CGContextRef target, RGBColor fill, const ODLayerList& layers, bool withAlpha,
                                  CGRect rect) {
  // The row kernel reads pixels as little-endian words.
  if constexpr (std::endian::native != std::endian::little) return false;
  if (!isEightBitAlphaFirst(target)) return false;
  // Each layer's place, and what it covers of the rectangle.
  struct Span {
    const ODBitmapLayer* layer;
    long layerX, layerY, layerHeight;
    long x0, x1, y0, y1;  // the covered part, image coordinates
    const std::uint8_t *pixels, *alphas;
    std::size_t pixelRowBytes, alphaRowBytes;
    std::uint32_t opacity;
  };
  std::vector<Span> spans;
  for (std::size_t n = layers.size(); n-- > 0;) {
    const ODBitmapLayer* layer = layers[n].get();
    if (!layer || !layer->visible() || !layer->imageContext()) continue;
    Span s{};
    s.layer = layer;
    if (!layerComposesByRows(*layer, withAlpha, &s.layerX, &s.layerY)) return false;
    spans.push_back(s);
  }
  const long W = long(CGBitmapContextGetWidth(target)), H = long(CGBitmapContextGetHeight(target));
  const CGRect r = CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, double(W), double(H)));
  if (CGRectIsNull(r) || CGRectIsEmpty(r)) return true;
  const long x0 = long(r.origin.x), x1 = long(CGRectGetMaxX(r)), y0 = long(r.origin.y), y1 = long(CGRectGetMaxY(r));
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(target));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(target);
  const bool targetAlpha = ODQHasBitmapContextAlpha(target);
  const bool clear = withAlpha && targetAlpha;
  const auto to8 = [](UInt16 v) { return std::uint8_t((std::uint32_t(v) * 255 + 32767) / 65535); };
  const std::uint8_t background[4] = {std::uint8_t(clear ? 0 : 255), clear ? std::uint8_t(0) : to8(fill.red),
                                      clear ? std::uint8_t(0) : to8(fill.green), clear ? std::uint8_t(0) : to8(fill.blue)};
  std::uint32_t backgroundWord;
  std::memcpy(&backgroundWord, background, 4);
  for (Span& s : spans) {
    CGContextRef image = s.layer->imageContext();
    CGContextRef alphaContext = withAlpha ? s.layer->imageAlphaContext() : nullptr;
    const long w = long(CGBitmapContextGetWidth(image));
    s.layerHeight = long(CGBitmapContextGetHeight(image));
    s.x0 = std::max(x0, s.layerX), s.x1 = std::min(x1, s.layerX + w);
    s.y0 = std::max(y0, s.layerY), s.y1 = std::min(y1, s.layerY + s.layerHeight);
    s.pixels = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
    s.pixelRowBytes = CGBitmapContextGetBytesPerRow(image);
    s.alphas = alphaContext ? static_cast<const std::uint8_t*>(CGBitmapContextGetData(alphaContext)) : nullptr;
    s.alphaRowBytes = alphaContext ? CGBitmapContextGetBytesPerRow(alphaContext) : 0;
    s.opacity = std::uint32_t(std::lround(std::clamp(s.layer->opacity(), 0.0, 1.0) * 255));
  }
  std::erase_if(spans, [](const Span& s) { return s.x0 >= s.x1 || s.y0 >= s.y1; });
  // Row by row, the fill and then every layer (lowest first), so that a target row is
  // composed while it is in the cache; bands of rows on the cores, each row written by
  // one thread, so the pixels do not depend on the split.
  const std::size_t rows = std::size_t(y1 - y0), width = std::size_t(x1 - x0);
  forRowBands(rows, width * (spans.size() + 1) * 4, [&](std::size_t first, std::size_t end) {
    // Image rows run upwards while the buffers keep them downwards: going down the
    // image walks every buffer forwards, as the memory prefetchers expect.
    for (long y = y0 + long(end); y-- > y0 + long(first);) {
      std::uint8_t* row = base + std::size_t(H - 1 - y) * rowBytes;
      fillWords(row + std::size_t(x0) * 4, width, backgroundWord);
      for (const Span& s : spans) {
        if (y < s.y0 || y >= s.y1) continue;
        const long layerRow = s.layerHeight - 1 - (y - s.layerY);
        const std::uint8_t* src = s.pixels + std::size_t(layerRow) * s.pixelRowBytes + std::size_t(s.x0 - s.layerX) * 4;
        std::uint8_t* dst = row + std::size_t(s.x0) * 4;
        const long n = s.x1 - s.x0;
        if (!s.alphas) {
          // Opaque: the source's colour with the first byte 255, a word at a time.
          for (long i = 0; i < n; ++i) {
            std::uint32_t v;
            std::memcpy(&v, src + 4 * i, 4);
            v |= 0xFF;
            std::memcpy(dst + 4 * i, &v, 4);
          }
          continue;
        }
        const std::uint8_t* inverted = s.alphas + std::size_t(layerRow) * s.alphaRowBytes + std::size_t(s.x0 - s.layerX);
        blendRowThroughCoverage(dst, src, inverted, n, s.opacity, targetAlpha);
      }
    }
  });
  return true;
}

/// The layers composed into a rectangle of the ready context, by rows where they allow it.
void composeReadyRect(ODBContextManager* context, CGContextRef ready, RGBColor fill, const RGBColor* transparent,
                      const ODLayerList& layers, bool withAlpha, CGRect rect, SInt64 currentLayer,
                      const PendingAdjustments* adjustments) {
  if (!adjustments && !transparent && fillAndCompositeLayersByRows(ready, fill, layers, withAlpha, rect)) return;
  fillAndCompositeLayers(context, ready, fill, transparent, layers, withAlpha, rect, currentLayer, adjustments);
}

/// The floating selection over the composite: through its mask when alpha is shown,
/// else with the background colour left out when copying transparently, else plainly.
void drawFloatingSelection(ODBContextManager* context, ODDocumentData* document, CGContextRef ready,
                           bool withAlpha, bool transparentActive) {
  CGContextRef floating = getSelectionContext(document);
  std::shared_ptr<ODSelectionRegion> region = copySelectionRegion(document);
  if (!floating || !region) return;
  const CGRect from = ODQGetBitmapContextBounds(floating);
  const CGRect to = region->bounds();
  PathPtr path(region->newCGPath());
  CGContextRef mask = getSelectionMaskContext(document);
  if (withAlpha && mask) {
    ODQDrawContextThroughMask(floating, mask, ready, path.get(), to);
  } else if (transparentActive || !useTransparentCopy(context)) {
    ODQCopyContextRect(floating, ready, path.get(), from, to);
  } else {
    const RGBColor& b = document->bildPtr()->HFarbe;
    ColorPtr key(ODQIsBitmapContextGray(floating)
                     ? CGColorCreateGenericGray(b.red / 65535.0, 1)
                     : CGColorCreateGenericRGB(b.red / 65535.0, b.green / 65535.0, b.blue / 65535.0, 1));
    ODQCopyContextRectMaskingColor(floating, ready, path.get(), key.get(), from, to);
  }
}

/// The masking and colour matching every image of the ready context gets.
void finishReadyImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile, CGImageRef* image) {
  if (!*image) return;
  if (isPlainSingleLayer(document)) maskTransparentColorInImage(document, image);
  if (matchProfile) convertImageToDocumentColorSpace(document, image, useColorSyncMatching(context));
}

T_FrameRecS* frameOf(ODDocumentData* document, SInt64 index) {
  T_BildRecS* r = document ? document->bildPtr() : nullptr;
  if (!r || !r->FilmPtr || !isFrameAnimationFilm(document)) return nullptr;
  if (index < 0 || index >= clampFilmFrameCount(r->FilmBilderAnz) || index >= kFilmFrameCapacity) return nullptr;
  return &r->FilmPtr->BildArr[index];
}

}  // namespace

// ---- The ready context ----------------------------------------------------------------------

bool isReadyToDrawSizeStale(ODDocumentData* document) {
  if (!document) return true;
  const T_BildRecS* r = document->bildPtr();
  CGContextRef ready = r->ImageReadyToDraw;
  return !ready || SInt64(CGBitmapContextGetWidth(ready)) != r->Breite ||
         SInt64(CGBitmapContextGetHeight(ready)) != r->Hoehe;
}

CGContextRef getReadyToDrawContext(ODDocumentData* document) {
  return document ? document->bildPtr()->ImageReadyToDraw : nullptr;
}

CGContextRef updateReadyToDrawContext(ODBContextManager* context, ODDocumentData* document, bool* reallocated) {
  bool fresh = isReadyToDrawSizeStale(document);
  if (reallocated) *reallocated = fresh;
  if (!document) return nullptr;
  T_BildRecS* r = document->bildPtr();
  PendingAdjustments adjustments = pendingAdjustmentsOfDocument(document);
  adjustments.rotationFill = r->HFarbe;
  const bool pending = !arePendingAdjustmentsNeutral(adjustments);
  const bool floating = hasFloatingSelection(document);
  const bool composed =
      getCurrentAlphaContext(document) || pending || floating || !isPlainSingleLayer(document);

  if (!composed) {
    r->ImageReadyAllocated = 0;
    CGContextRef layer = retainCurrentImageContext(document);
    setReadyContext(r, layer);
    if (layer) CGContextRelease(layer);
    return r->ImageReadyToDraw;
  }

  if (r->ImageReadyAllocated == 0) {
    setReadyContext(r, nullptr);
    fresh = true;
  }
  const ComposedKind kind = composedKindFor(document, pending, floating);
  if (r->ImageReadyToDraw && !fresh && !composedContextFits(r->ImageReadyToDraw, kind)) fresh = true;
  if (fresh) {
    setReadyContext(r, nullptr);
    if (r->Breite > 0 && r->Hoehe > 0) {
      ContextPtr made(ODQCreateBitmapContextForColorModel(std::size_t(r->Breite), std::size_t(r->Hoehe),
                                                         kind.bitsPerPixel, kind.model, kind.alpha));
      setReadyContext(r, made.get());
    }
    r->ImageReadyAllocated = 1;
  }
  if (reallocated) *reallocated = fresh;
  CGContextRef ready = r->ImageReadyToDraw;
  if (!ready) return nullptr;

  const bool withAlpha = displayWithAlpha(context);
  SInt32 index = 0;
  RGBColor transparent{};
  bool active = false;
  getTransparentColorInfo(document, &index, &transparent, &active);
  const ODLayerList* layers = getLayerList(document);
  composeReadyRect(context, ready, active ? transparent : r->HFarbe, active ? &transparent : nullptr,
                   layers ? *layers : ODLayerList{}, withAlpha, ODQGetBitmapContextBounds(ready),
                   SInt64(getCurrentLayerIndex(document)), pending ? &adjustments : nullptr);
  if (floating) drawFloatingSelection(context, document, ready, withAlpha, active);
  return ready;
}

void refreshReadyToDrawContext(ODBContextManager* context, ODDocumentData* document) {
  updateReadyToDrawContext(context, document, nullptr);
}

void ensureComposedReadyToDraw(ODBContextManager* context, ODDocumentData* document) {
  if (!document || document->bildPtr()->ImageReadyAllocated != 0) return;
  setReadyContext(document->bildPtr(), nullptr);
  updateReadyToDrawContext(context, document, nullptr);
}

void updateReadyToDrawContextInRect(ODBContextManager* context, ODDocumentData* document, CGRect rect) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  if (r->ImageReadyAllocated != 1 || !r->ImageReadyToDraw) return;
  rect = CGRectIntersection(CGRectIntegral(CGRectStandardize(rect)), ODQGetBitmapContextBounds(r->ImageReadyToDraw));
  if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
  SInt32 index = 0;
  RGBColor transparent{};
  bool active = false;
  getTransparentColorInfo(document, &index, &transparent, &active);
  const ODLayerList* layers = getLayerList(document);
  composeReadyRect(context, r->ImageReadyToDraw, r->HFarbe, active ? &transparent : nullptr,
                   layers ? *layers : ODLayerList{}, displayWithAlpha(context), rect, 0, nullptr);
}

// ---- Images of it ---------------------------------------------------------------------------

CGImageRef newCachedReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile) {
  CGContextRef ready = getReadyToDrawContext(document);
  if (!ready) return nullptr;
  CGImageRef image = CGBitmapContextCreateImage(ready);
  finishReadyImage(context, document, matchProfile, &image);
  return image;
}

CGImageRef newReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile) {
  refreshReadyToDrawContext(context, document);
  return newCachedReadyToDrawImage(context, document, matchProfile);
}

CGImageRef newUpdatedReadyToDrawImageForRect(ODBContextManager* context, ODDocumentData* document, CGRect rect) {
  updateReadyToDrawContextInRect(context, document, rect);
  return newCachedReadyToDrawImage(context, document, true);
}

CGImageRef newScaledReadyToDrawImage(ODBContextManager* context, ODDocumentData* document, bool matchProfile,
                                     CGInterpolationQuality quality, double width, double height) {
  CGContextRef ready = getReadyToDrawContext(document);
  if (!ready || !(width >= 1) || !(height >= 1)) return nullptr;
  const double w = std::floor(width), h = std::floor(height);
  ContextPtr scaled(ODQCreateBitmapContextLike(ready, std::size_t(w), std::size_t(h)));
  if (!scaled) return nullptr;
  CGContextSetInterpolationQuality(scaled.get(), quality);
  ImagePtr shared(ODQCreateImageSharingContextPixels(ready, nullptr, kCGRenderingIntentDefault));
  if (shared) ODQDrawImageInBands(scaled.get(), shared.get(), CGRectMake(0, 0, w, h));
  CGImageRef image = CGBitmapContextCreateImage(scaled.get());
  finishReadyImage(context, document, matchProfile, &image);
  return image;
}

CGColorRef createTransparentCGColor(ODDocumentData* document) {
  SInt32 index = 0;
  RGBColor c{};
  bool active = false;
  getTransparentColorInfo(document, &index, &c, &active);
  if (!active) return nullptr;
  if (document->bildPtr()->BitsProPixel <= 16) return CGColorCreateGenericGray(double(index & 0xFF) / 255.0, 1);
  return CGColorCreateGenericRGB(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1);
}

void maskTransparentColorInImage(ODDocumentData* document, CGImageRef* image) {
  if (!image || !*image) return;
  SInt32 index = 0;
  RGBColor c{};
  bool active = false;
  getTransparentColorInfo(document, &index, &c, &active);
  if (!active) return;
  // The key follows the image's model: an RGB composite of an indexed image shows the
  // palette colour, a grey (indexed) layer stores the index itself.
  ColorPtr key(ODQIsImageGray(*image) ? CGColorCreateGenericGray(double(index & 0xFF) / 255.0, 1)
                                      : CGColorCreateGenericRGB(c.red / 65535.0, c.green / 65535.0,
                                                                c.blue / 65535.0, 1));
  if (CGImageRef masked = ODQCreateImageMaskingColor(*image, key.get(), 0)) {
    CGImageRelease(*image);
    *image = masked;
  }
}

// ---- Floating selection -----------------------------------------------------------------------

CGContextRef newFloatingSelectionContext(ODBContextManager* context, ODDocumentData* document) {
  if (!hasSelectionRegion(document)) return nullptr;
  CGContextRef image = nullptr, alpha = nullptr;
  bool extracted = false;
  copySelectionContexts(context, document, &image, &alpha, &extracted);
  if (extracted && image) {
    setSelectionContext(document, image);
    setSelectionMaskContext(document, alpha);
  }
  if (alpha) CGContextRelease(alpha);
  return image;
}

// ---- Film frames ------------------------------------------------------------------------------

void getFilmFrameTransparentColor(ODDocumentData* document, SInt64 frameIndex, bool* active, RGBColor* color,
                                  SInt32* index) {
  if (active) *active = false;
  const T_FrameRecS* frame = frameOf(document, frameIndex);
  if (!frame || !frame->FrameTransparentAktiv) return;
  if (active) *active = true;
  const SInt32 i = frame->FrameTransparentIndex;
  if (index) *index = i;
  if (!color) return;
  if (ODQIsBitmapContextGray(frame->frameContext)) {
    const RGBColor* palette = frame->FramePalettePtr ? frame->FramePalettePtr : document->bildPtr()->Palette;
    // The index comes from the file: one outside the table names no entry.
    *color = i >= 0 && i < kPaletteEntries ? palette[i] : RGBColor{};
  } else {
    *color = frame->FrameTransparentRGB;
  }
}

CGImageRef newFilmFrameImage(ODDocumentData* document, SInt64 frameIndex, SInt32 width, SInt32 height,
                             bool maskTransparent) {
  const T_FrameRecS* frame = frameOf(document, frameIndex);
  if (!frame || !frame->frameContext) return nullptr;
  const T_BildRecS* r = document->bildPtr();
  if (r->Breite <= 0 || r->Hoehe <= 0) return nullptr;
  double w = width, h = height;
  if (width >= 1 && height >= 1) {
    const double ratio = double(r->Breite) / double(r->Hoehe);
    const double fitted = std::round(w / ratio);
    if (fitted < h)
      h = std::max(1.0, fitted < 2 ? 1.0 : fitted);
    else
      w = std::max(1.0, std::round(h * ratio) < 2 ? 1.0 : std::round(h * ratio));
  }
  if (!(w >= 1) || !(h >= 1)) return nullptr;
  ContextPtr out(ODQCreateBitmapContextLike(frame->frameContext, std::size_t(w), std::size_t(h)));
  if (!out) return nullptr;
  const CGRect from = CGRectMake(0, 0, double(r->Breite), double(r->Hoehe));
  const CGRect to = CGRectMake(0, 0, w, h);
  bool active = false;
  RGBColor key{};
  SInt32 index = 0;
  if (maskTransparent && !ODQHasBitmapContextAlpha(out.get()))
    getFilmFrameTransparentColor(document, frameIndex, &active, &key, &index);
  if (active) {
    // A grey frame holds the palette index itself, so that is the value keyed out.
    ColorPtr color(ODQIsBitmapContextGray(out.get())
                       ? CGColorCreateGenericGray(double(index & 0xFF) / 255.0, 1)
                       : CGColorCreateGenericRGB(key.red / 65535.0, key.green / 65535.0, key.blue / 65535.0, 1));
    ODQCopyContextRectMaskingColor(frame->frameContext, out.get(), nullptr, color.get(), from, to);
  } else {
    ODQCopyContextRect(frame->frameContext, out.get(), nullptr, from, to);
  }
  return CGBitmapContextCreateImage(out.get());
}

}  // namespace od
