/*
 * Turns bitmaps, selections and whole documents, and trims the corners that straightening a
 * picture leaves. Right angles are exact byte moves made tile by tile; other angles are drawn
 * bilinearly through the inverse transform onto a canvas already filled with the background
 * colour. createRotatedContext chooses between the two, and the selection, document and
 * straightening functions build on it. The row functions take a half-open range of destination
 * rows and write no others, which lets forRowBands split the work. The 90-degree document turns
 * make the turned layer contexts first and then install them with the slices, resolution and
 * dimensions, which must change together.
 */
#include "Backend/Shared/ImageOps/QuarterTurns.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/TurnSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace turns {

// Draws the colour into a one-pixel context of the same layout and copies the bytes that result,
// so component order and depth need no handling here. Pixels wider than the 8-byte buffer are
// refused.
bool fillPixelBytes(CGContextRef context, RGBColor colour, std::uint8_t bytes[8]) {
  if (!context) return false;
  CGPtr<CGContext> one(ODQCreateBitmapContextLike(context, 1, 1));
  const PixelView p(one.get());
  if (!p.valid() || p.pixelBytes() > 8) return false;
  fillContext(one.get(), colour);
  // The bytes past a smaller pixel stay zero: a 4-byte pixel fills bytes 0 to 3 and leaves 4 to 7
  // cleared.
  std::memset(bytes, 0, 8);
  std::memcpy(bytes, p.base, p.pixelBytes());
  return true;
}

// Entries belong to layers by index, so the vector must be built in the layer list's order. A null
// layer is skipped but still uses up its entry, and a null image leaves the layer's own image in
// place.
void installTurnedLayers(ODLayerList* layers, const std::vector<TurnedLayer>& turned) {
  for (std::size_t i = 0; i < layers->size() && i < turned.size(); ++i) {
    ODBitmapLayer* layer = (*layers)[i].get();
    if (!layer) continue;
    // The flag tells "leave the alpha alone" apart from "set it to what the entry holds"; a null
    // pointer by itself could not say which is meant.
    if (turned[i].replaceAlpha) layer->setImageAlphaContext(turned[i].alpha.get());
    if (turned[i].image) layer->setImageContext(turned[i].image.get());
    layer->setPosition(turned[i].position);
  }
}

// The graphics state is saved and restored so that the fill colour does not carry over into later
// drawing on the same context.
void fillContext(CGContextRef context, RGBColor colour) {
  if (!context) return;
  CGContextSaveGState(context);
  ODQSetFillRGBColor(context, colour);
  CGContextFillRect(context, ODQGetBitmapContextBounds(context));
  CGContextRestoreGState(context);
}

}  // namespace turns

using turns::PixelView;
using ContextPtr = CGPtr<CGContext>;

namespace {

// Tile side in pixels. With 4-byte pixels a tile touches 32 rows of 128 bytes on each side, 4 KiB
// read and 4 KiB written.
constexpr std::size_t kTile = 32;

// A pixel as raw bytes: indexing steps by exactly N, and the alignment of 1 allows a row to start
// at any address.
template <std::size_t N>
struct PixelBytes {
  std::uint8_t b[N];
};

/// Destination row y, columns [x0, x1), of a quarter turn; the source is read down a
/// column, tile by tile, so both sides stay in cache.
template <std::size_t N>
void turnQuarterBand(const std::uint8_t* src, std::size_t srcRowBytes, std::size_t width, std::size_t height,
                     std::uint8_t* dst, std::size_t dstRowBytes, bool clockwise, std::size_t firstRow,
                     std::size_t endRow) {
  // Destination is height wide and width tall. Clockwise: (x, y) takes source
  // (y, height - 1 - x); counter-clockwise: (width - 1 - y, x).
  for (std::size_t y0 = firstRow; y0 < endRow; y0 += kTile) {
    // The last tile is cut at endRow, so a band never writes into rows that belong to the next
    // one.
    const std::size_t y1 = std::min(endRow, y0 + kTile);
    for (std::size_t x0 = 0; x0 < height; x0 += kTile) {
      const std::size_t x1 = std::min(height, x0 + kTile);
      for (std::size_t y = y0; y < y1; ++y) {
        auto* out = reinterpret_cast<PixelBytes<N>*>(dst + y * dstRowBytes);
        // One destination row comes from one source column, so sx is fixed here and only sy moves
        // in the inner loop. For a 3 x 2 source, destination (0, 0) takes source (0, 1) clockwise
        // and (2, 0) counter-clockwise.
        const std::size_t sx = clockwise ? y : width - 1 - y;
        const std::uint8_t* column = src + sx * N;
        for (std::size_t x = x0; x < x1; ++x) {
          const std::size_t sy = clockwise ? height - 1 - x : x;
          std::memcpy(&out[x], column + sy * srcRowBytes, N);
        }
      }
    }
  }
}

// Destination row y is source row height - 1 - y read backwards: in a 3 x 2 picture (0, 0) takes
// (2, 1). Source and destination must be separate buffers, since in place the first rows written
// would destroy the last rows still to be read.
template <std::size_t N>
void turnHalfRows(const std::uint8_t* src, std::size_t srcRowBytes, std::size_t width, std::size_t height,
                  std::uint8_t* dst, std::size_t dstRowBytes, std::size_t firstRow, std::size_t endRow) {
  for (std::size_t y = firstRow; y < endRow; ++y) {
    const std::uint8_t* in = src + (height - 1 - y) * srcRowBytes;
    std::uint8_t* out = dst + y * dstRowBytes;
    for (std::size_t x = 0; x < width; ++x) std::memcpy(out + x * N, in + (width - 1 - x) * N, N);
  }
}

/// Applies fn<N> for the pixel size; false for sizes other than 1, 2, 4 and 8.
template <template <std::size_t> class Op, class... Args>
bool byPixelBytes(std::size_t pixelBytes, Args&&... args) {
  // The run-time size becomes a template argument here, so the memcpy in the pixel loops has a
  // constant length and can compile to a plain load and store.
  switch (pixelBytes) {
    case 1: Op<1>::run(args...); return true;
    case 2: Op<2>::run(args...); return true;
    case 4: Op<4>::run(args...); return true;
    case 8: Op<8>::run(args...); return true;
    default: return false;
  }
}

// A class template around the function, because byPixelBytes takes a template as its argument and
// C++ allows only class templates there.
template <std::size_t N>
struct QuarterOp {
  static void run(const std::uint8_t* s, std::size_t sr, std::size_t w, std::size_t h, std::uint8_t* d,
                  std::size_t dr, bool cw) {
    // The destination has w rows of h pixels, so the bands run over the source's width. Passing
    // the two the other way round would miss rows or run past the buffer whenever the picture is
    // not square.
    turns::forRowBands(w, h, [&](std::size_t a, std::size_t b) { turnQuarterBand<N>(s, sr, w, h, d, dr, cw, a, b); });
  }
};
template <std::size_t N>
struct HalfOp {
  static void run(const std::uint8_t* s, std::size_t sr, std::size_t w, std::size_t h, std::uint8_t* d,
                  std::size_t dr) {
    // A half turn keeps the shape, so here the bands run over the h rows, unlike the quarter turn.
    turns::forRowBands(h, w, [&](std::size_t a, std::size_t b) { turnHalfRows<N>(s, sr, w, h, d, dr, a, b); });
  }
};

// ---- Bilinear drawing -------------------------------------------------------------------

/// Component access of one layout: 8-bit, 16-bit (either byte order) or RGB 555.
struct Layout {
  int kind = 0;  // 8: 8-bit components, 16: 16-bit components, 5: 5-5-5 words
  std::size_t components = 0;
  // Read for kind 16 alone; the 5-5-5 words are loaded and stored high byte first whatever this
  // says.
  bool little = true;
};

// Sorts a bitmap by component depth and derives the component count from the pixel size: 32 bits
// with 8-bit components give kind 8 with 4 components, 64 bits with 16-bit components give kind 16
// with 4.
bool layoutOf(const PixelView& p, Layout* l) {
  if (p.bitsPerComponent == 8 && p.bitsPerPixel % 8 == 0 && p.bitsPerPixel <= 64) {
    *l = {8, p.bitsPerPixel / 8, true};
  } else if (p.bitsPerComponent == 16 && p.bitsPerPixel % 16 == 0 && p.bitsPerPixel <= 64) {
    *l = {16, p.bitsPerPixel / 16, (p.info & kCGBitmapByteOrderMask) != kCGBitmapByteOrder16Big};
  } else if (p.bitsPerComponent == 5 && p.bitsPerPixel == 16) {
    *l = {5, 3, false};
  } else {
    // Other packings are refused, which makes drawContextTransformed return false instead of
    // blending packed bits as if they were numbers.
    return false;
  }
  return true;
}

// Components keep their stored order and native scale (up to 255, 65535 or 31). Alpha gets no
// special treatment, so the blend weighs it like a colour, and storeComponents must be given the
// same layout to write the values back.
inline void loadComponents(const Layout& l, const std::uint8_t* px, float* c) {
  switch (l.kind) {
    case 8:
      for (std::size_t i = 0; i < l.components; ++i) c[i] = px[i];
      break;
    case 16:
      for (std::size_t i = 0; i < l.components; ++i)
        c[i] = l.little ? float(px[2 * i] | px[2 * i + 1] << 8) : float(px[2 * i] << 8 | px[2 * i + 1]);
      break;
    default: {
      // The top bit of the word is dropped. The bytes 7C 1F make 0x7C1F, which splits into 31, 0
      // and 31.
      const unsigned w = unsigned(px[0] << 8 | px[1]);
      c[0] = float((w >> 10) & 31), c[1] = float((w >> 5) & 31), c[2] = float(w & 31);
    }
  }
}

inline void storeComponents(const Layout& l, std::uint8_t* px, const float* c) {
  // Clamping comes before the conversion because turning a negative or too large float into an
  // unsigned integer is undefined. In the default rounding mode ties go to the even number, so 2.5
  // becomes 2 and 3.5 becomes 4.
  auto clampRound = [](float v, float top) { return unsigned(std::nearbyint(std::clamp(v, 0.0f, top))); };
  switch (l.kind) {
    case 8:
      for (std::size_t i = 0; i < l.components; ++i) px[i] = std::uint8_t(clampRound(c[i], 255));
      break;
    case 16:
      for (std::size_t i = 0; i < l.components; ++i) {
        const unsigned v = clampRound(c[i], 65535);
        // Written byte by byte, so the result follows the layout's byte order and not the
        // machine's, and px need not be aligned.
        px[2 * i] = std::uint8_t(l.little ? v : v >> 8);
        px[2 * i + 1] = std::uint8_t(l.little ? v >> 8 : v);
      }
      break;
    default: {
      // The unused top bit is stored as 0, whatever the pixel held before.
      const unsigned w = clampRound(c[0], 31) << 10 | clampRound(c[1], 31) << 5 | clampRound(c[2], 31);
      px[0] = std::uint8_t(w >> 8);
      px[1] = std::uint8_t(w);
    }
  }
}

/// nearbyint for a non-negative float below 2^23 (rounding half to even), without a
/// library call: v + 0.5 is exact there.
inline float roundHalfEven(float v) {
  float r = float(std::int32_t(v + 0.5f));
  // Adding 0.5 and truncating rounds ties up, so an odd result that lies exactly 0.5 above v is
  // taken back by one: 2.5 gives 3 and then 2, while 3.5 gives 4 and stays.
  if (r - v == 0.5f && (std::int32_t(r) & 1)) r -= 1;
  return r;
}

/// One destination pixel whose four source neighbours all lie inside, for 8-bit and
/// little-endian 16-bit samples, N per pixel: the arithmetic of the general case,
/// unrolled.
template <class T, std::size_t N>
inline void blendInside(const std::uint8_t* r0, const std::uint8_t* r1, std::size_t pb, float w, float t,
                        std::uint8_t* dp) {
  // a and b are the left and right neighbours in the upper row, c and e those in the lower row; w
  // is the weight of the right column and t that of the lower row.
  const T* a = reinterpret_cast<const T*>(r0);
  const T* b = reinterpret_cast<const T*>(r0 + pb);
  const T* c = reinterpret_cast<const T*>(r1);
  const T* e = reinterpret_cast<const T*>(r1 + pb);
  constexpr float top = sizeof(T) == 1 ? 255.0f : 65535.0f;
  T out[N];
  for (std::size_t i = 0; i < N; ++i) {
    // With a = 10, b = 20, c = 30, e = 40, w = 0.25 and t = 0.5 the rows give 12.5 and 32.5, v is
    // 22.5, and the tie rounds to 22. Regrouping the terms could change the last float bit and so
    // part this path from the general one.
    const float v = (float(a[i]) * (1 - w) + float(b[i]) * w) * (1 - t) + (float(c[i]) * (1 - w) + float(e[i]) * w) * t;
    out[i] = T(roundHalfEven(std::clamp(v, 0.0f, top)));
  }
  std::memcpy(dp, out, sizeof(out));
}

#if defined(__SSE2__)
/// The same four-component blends four lanes at a time: the same float operations in the
/// same order, and the processor's rounding (to nearest, ties to even) in place of
/// nearbyint, so the pixels are those of the scalar blend.
inline __m128 blendLanes(__m128 a, __m128 b, __m128 c, __m128 e, float w, float t, float top) {
  // The digit names the complement: w1 and t1 weigh the left column and upper row, w0 and t0 the
  // right column and lower row.
  const __m128 w1 = _mm_set1_ps(1 - w), w0 = _mm_set1_ps(w), t1 = _mm_set1_ps(1 - t), t0 = _mm_set1_ps(t);
  const __m128 upper = _mm_add_ps(_mm_mul_ps(a, w1), _mm_mul_ps(b, w0));
  const __m128 lower = _mm_add_ps(_mm_mul_ps(c, w1), _mm_mul_ps(e, w0));
  const __m128 v = _mm_add_ps(_mm_mul_ps(upper, t1), _mm_mul_ps(lower, t0));
  return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(top));
}

template <>
inline void blendInside<std::uint16_t, 4>(const std::uint8_t* r0, const std::uint8_t* r1, std::size_t pb, float w,
                                          float t, std::uint8_t* dp) {
  const __m128i zero = _mm_setzero_si128();
  // Reads exactly the pixel's 8 bytes, so the last pixel of a buffer is not overrun; interleaving
  // with zero widens the samples as unsigned.
  const auto load = [&](const std::uint8_t* p) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero));
  };
  const __m128i v = _mm_cvtps_epi32(blendLanes(load(r0), load(r0 + pb), load(r1), load(r1 + pb), w, t, 65535.0f));
  // 0..65535 to 16 bits: shifted into the signed range, packed with saturation, shifted back.
  const __m128i bias = _mm_set1_epi32(32768);
  // SSE2 can pack 32-bit lanes to 16 bits only with signed saturation, hence the bias. 65535
  // becomes 32767, packs unchanged and is flipped back to 0xFFFF; 0 becomes -32768 and flips back
  // to 0.
  const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(v, bias), zero), _mm_set1_epi16(-32768));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dp), packed);
}

template <>
inline void blendInside<std::uint8_t, 4>(const std::uint8_t* r0, const std::uint8_t* r1, std::size_t pb, float w,
                                         float t, std::uint8_t* dp) {
  const __m128i zero = _mm_setzero_si128();
  const auto load = [&](const std::uint8_t* p) {
    std::int32_t word;
    // memcpy instead of an integer load, since a pixel's address need not suit an int32_t.
    std::memcpy(&word, p, 4);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
  };
  const __m128i v = _mm_cvtps_epi32(blendLanes(load(r0), load(r0 + pb), load(r1), load(r1 + pb), w, t, 255.0f));
  // The lanes are already clamped to 0..255, so the two saturating packs only narrow them and the
  // low four bytes are the finished pixel.
  const std::int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zero), zero));
  std::memcpy(dp, &word, 4);
}
#endif

using InsideBlend = void (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, float, float, std::uint8_t*);

/// The unrolled blend for a layout, or null for the general case.
InsideBlend insideBlendOf(const Layout& l) {
  const bool native = std::endian::native == std::endian::little;
  if (l.kind == 8 && l.components == 4) return blendInside<std::uint8_t, 4>;
  if (l.kind == 8 && l.components == 1) return blendInside<std::uint8_t, 1>;
  // blendInside reads 16-bit samples in the machine's own order, so this path needs little-endian
  // data on a little-endian machine. Big-endian samples and 5-5-5 words go through loadComponents
  // instead.
  if (l.kind == 16 && l.little && native && l.components == 4) return blendInside<std::uint16_t, 4>;
  if (l.kind == 16 && l.little && native && l.components == 1) return blendInside<std::uint16_t, 1>;
  return nullptr;
}

// Walks the destination and looks back into the source, so each destination pixel is computed at
// most once and no holes appear. Pixels that map outside the source are left as they are, and edge
// pixels blend with what the destination already holds, so the background must be filled in before
// this runs.
void drawTransformedRows(const PixelView& s, const PixelView& d, const Layout& l, CGAffineTransform back,
                         std::size_t firstRow, std::size_t endRow) {
  const std::size_t pb = s.pixelBytes();
  const double sw = double(s.width), sh = double(s.height);
  const InsideBlend inside = insideBlendOf(l);
  float n[4][4], here[4], out[4];
  for (std::size_t yd = firstRow; yd < endRow; ++yd) {
    std::uint8_t* drow = d.row(yd);
    // Destination pixel centres in Quartz space, mapped back into the source; u and v
    // are the source position in pixel-centre units, rows counted from the top.
    const double qy = double(d.height) - double(yd) - 0.5;
    // The terms of the inverse transform that stay constant along a row. With the identity and
    // equal heights of 10, row 0 has qy = 9.5, so v0 = 10 - 9.5 - 0.5 = 0 and u0 = 0: pixel
    // centres land on whole numbers.
    const double u0 = back.a * 0.5 + back.c * qy + back.tx - 0.5;
    const double v0 = sh - (back.b * 0.5 + back.d * qy + back.ty) - 0.5;
    for (std::size_t x = 0; x < d.width; ++x) {
      // Computed from x each time and not summed step by step, so rounding errors do not grow
      // along wide rows. v subtracts because rows count downwards while Quartz's y grows upwards.
      const double u = u0 + back.a * double(x), v = v0 - back.b * double(x);
      // One pixel beyond the left and top edges still counts: u = -0.5 has column 0 as its right
      // neighbour with weight 0.5. The negated test also skips NaN positions.
      if (!(u > -1.0 && v > -1.0 && u < sw && v < sh)) continue;
      // floor and not a cast, which would truncate -0.5 to 0 and so pick the wrong pair of
      // neighbours at the left and top edges.
      const double fu = std::floor(u), fv = std::floor(v);
      const auto iu = std::ptrdiff_t(fu), iv = std::ptrdiff_t(fv);
      const float w = float(u - fu), t = float(v - fv);
      std::uint8_t* dp = drow + x * pb;
      // With all four neighbours inside, the unrolled blend needs no edge test of its own; it
      // would read outside the source if this check let an edge pixel through.
      if (inside && iu >= 0 && iv >= 0 && iu + 1 < std::ptrdiff_t(s.width) && iv + 1 < std::ptrdiff_t(s.height)) {
        inside(s.row(std::size_t(iv)) + std::size_t(iu) * pb, s.row(std::size_t(iv) + 1) + std::size_t(iu) * pb, pb, w,
               t, dp);
        continue;
      }
      bool haveHere = false;
      for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the column and bit 1 the row, so n holds upper left, upper right, lower
        // left and lower right, the order the blend below expects.
        const std::ptrdiff_t cx = iu + (k & 1), cy = iv + (k >> 1);
        if (cx >= 0 && cy >= 0 && cx < std::ptrdiff_t(s.width) && cy < std::ptrdiff_t(s.height)) {
          loadComponents(l, s.row(std::size_t(cy)) + std::size_t(cx) * pb, n[k]);
        } else {
          // A missing neighbour is replaced by the destination's present pixel, which fades the
          // picture's edge into the background. It is loaded at most once per pixel, and before
          // storeComponents overwrites it.
          if (!haveHere) loadComponents(l, dp, here), haveHere = true;
          std::copy(here, here + l.components, n[k]);
        }
      }
      for (std::size_t i = 0; i < l.components; ++i)
        out[i] = (n[0][i] * (1 - w) + n[1][i] * w) * (1 - t) + (n[2][i] * (1 - w) + n[3][i] * w) * t;
      storeComponents(l, dp, out);
    }
  }
}

// ---- Slices ------------------------------------------------------------------------------

void turnSlices(T_BildRecS* r, SInt64 width, SInt64 height, bool clockwise) {
  // width and height are those of the picture before the turn. The stored count is limited to the
  // array's capacity.
  for (SInt32 i = 0; i < std::clamp<SInt32>(r->SliceAnz, 0, kMaxSlices); ++i) {
    Rect& f = r->SliceArr[i].FrameRect;
    // A copy, because the sides are overwritten one after another while the later ones still need
    // the old values.
    const Rect old = f;
    if (clockwise) {
      // In a picture 100 high, a slice with left 10, top 20, right 30, bottom 60 becomes left 40,
      // right 80, top 10, bottom 30: 20 x 40 turns into 40 x 20.
      f.left = SInt16(height - old.bottom);
      f.right = SInt16(height - old.top);
      f.top = old.left;
      f.bottom = old.right;
    } else {
      f.top = SInt16(width - old.right);
      f.bottom = SInt16(width - old.left);
      f.left = old.top;
      f.right = old.bottom;
    }
  }
}

/// New margins of a turn through the canvas margin operations, without an undo step of
/// their own (the turn has one); new alpha margins are transparent.
bool changeMarginsForTurn(ODBContextManager* context, ODDocumentData* document, SInt64 top, SInt64 bottom,
                          SInt64 left, SInt64 right, bool layered) {
  // Margins are 64-bit here but passed on as 32-bit values. Clamping keeps the sign, which matters
  // because positive sides add canvas and negative ones cut it; a wrapped value could turn one
  // into the other.
  const auto side = [](SInt64 v) { return SInt32(std::clamp<SInt64>(v, INT32_MIN, INT32_MAX)); };
  if (layered)
    return changeLayeredCanvasMarginsWithOptions(context, document, side(top), side(bottom), side(left), side(right),
                                                 false, true, false, 0, kUndoActionMargin, false);
  return changeCanvasMarginsWithOptions(context, document, side(top), side(bottom), side(left), side(right), false,
                                        true, false, 0, kUndoActionMargin, true, false);
}

/// After a selection was turned: when it sticks out of the picture and the user wants
/// it, the canvas grows around it (the odd pixel on the right or at the bottom).
void offerMarginsForSelection(ODBContextManager* context, ODDocumentData* document, bool askAboutMargins,
                              bool layered) {
  const CGSize size = getSelectionSize(document);
  const auto sw = SInt64(size.width), sh = SInt64(size.height);
  const T_BildRecS* r = document->bildPtr();
  // Nothing is asked when the turned selection fits in both directions or the caller wants no
  // question.
  if (!askAboutMargins || (sw <= r->Breite && sh <= r->Hoehe)) return;
  HostAlert alert;
  alert.message = kSelectionExceedsPictureMessage;
  alert.buttons = {"Add", "Don't Add"};
  // Answer 0 is the first button, "Add"; any other answer leaves the canvas alone, and the turned
  // selection stays as it is.
  if (hostServices().alert(alert) != 0) return;
  SInt64 top = 0, bottom = 0, left = 0, right = 0;
  if (sw > r->Breite) {
    // A selection 105 wide over a picture 100 wide gives left 2 and right 3. A direction that
    // already fits keeps both its margins at 0.
    left = (sw - r->Breite) / 2;
    right = sw - r->Breite - left;
  }
  if (sh > r->Hoehe) {
    top = (sh - r->Hoehe) / 2;
    bottom = sh - r->Hoehe - top;
  }
  changeMarginsForTurn(context, document, top, bottom, left, right, layered);
}

/// Turns the floating selection (floating it first) and its mask by degrees; the
/// selection becomes the turned rectangle that keeps its left and top edges.
bool turnSelection(ODBContextManager* context, ODDocumentData* document, double degrees) {
  // A selection that is not floating yet is lifted first. The undo step is registered before the
  // erase, while the picture under the selection still has its pixels. For a selection that
  // already floats no step is registered here.
  if (!hasSelectionContext(document)) {
    floatSelection(context, document);
    registerUndoStep(context, document, kUndoActionSelection, kUndoPixels, true);
    eraseSelectionToBackground(document);
  }
  CGContextRef image = nullptr, mask = nullptr;
  SInt64 w = 0, h = 0;
  bool used = false, extracted = false;
  acquireEditContexts(context, document, &image, &mask, &w, &h, true, &used, &extracted);
  const RGBColor fill = document->bildPtr()->HFarbe;
  ContextPtr turnedImage(image ? createRotatedContext(image, fill, degrees) : nullptr);
  ContextPtr turnedMask(mask ? createRotatedContext(mask, fill, degrees) : nullptr);
  // A mask is optional, but one that exists must have been turned too; otherwise the new image
  // would be paired with a mask of the old shape.
  const bool ok = turnedImage && (!mask || turnedMask);
  if (ok) {
    // Read before the new contexts go in, because the new rectangle is placed from the old edges.
    const CGRect old = getSelectionBounds(document);
    setSelectionContext(document, turnedImage.get());
    if (mask) setSelectionMaskContext(document, turnedMask.get());
    // The old region is cleared first, since the turned rectangle is added to whatever selection
    // exists.
    document->setSelectionRegion(nullptr);
    // Width and height swap, which holds for the quarter turns the callers ask for. With old left
    // 10, top edge 200, w 40 and h 60 the new rectangle is 60 x 40 at (10, 160), so its top is
    // still 200.
    addRectToSelection(context, document,
                       CGRectMake(CGRectGetMinX(old), CGRectGetMaxY(old) - double(w), double(h), double(w)));
  }
  // Reached on failure as well, so the contexts acquired above are handed back on both paths.
  releaseEditContexts(document, &image, &mask, used, extracted, false);
  return ok;
}

}  // namespace

// ---- Kernels --------------------------------------------------------------------------------

void rotateVectorByCosSin(double* outX, double* outY, double x, double y, double sine, double cosine) {
  *outX = x * cosine - y * sine;
  *outY = y * cosine + x * sine;
}

// The destination needs width rows of at least height * pixelBytes bytes and must not overlap the
// source. pixelBytes has to be 1, 2, 4 or 8; for other sizes nothing is written.
void turnPixelsQuarter(const std::uint8_t* source, std::size_t sourceRowBytes, std::size_t width, std::size_t height,
                       std::uint8_t* destination, std::size_t destinationRowBytes, std::size_t pixelBytes,
                       bool clockwise) {
  byPixelBytes<QuarterOp>(pixelBytes, source, sourceRowBytes, width, height, destination, destinationRowBytes,
                          clockwise);
}

// The destination has the source's dimensions; the limits on overlap and pixel size are those of
// turnPixelsQuarter.
void turnPixelsHalf(const std::uint8_t* source, std::size_t sourceRowBytes, std::size_t width, std::size_t height,
                    std::uint8_t* destination, std::size_t destinationRowBytes, std::size_t pixelBytes) {
  byPixelBytes<HalfOp>(pixelBytes, source, sourceRowBytes, width, height, destination, destinationRowBytes);
}

// transform leads from source to destination in Quartz coordinates, with y upwards. Both contexts
// need the same layout because samples of the two are blended without conversion.
bool drawContextTransformed(CGContextRef source, CGContextRef destination, CGAffineTransform transform) {
  const PixelView s(source), d(destination);
  Layout l;
  if (!s.valid() || !d.valid() || !s.sameLayout(d) || !layoutOf(s, &l)) return false;
  const double det = transform.a * transform.d - transform.b * transform.c;
  // A transform without an inverse, such as a scale by 0, cannot be followed back from destination
  // to source; NaN and infinite entries are caught here too.
  if (!std::isfinite(det) || det == 0) return false;
  const CGAffineTransform back = CGAffineTransformInvert(transform);
  turns::forRowBands(d.height, d.width * 4, [&](std::size_t first, std::size_t end) {
    drawTransformedRows(s, d, l, back, first, end);
  });
  return true;
}

bool drawContextOfAnyLayoutTransformed(CGContextRef source, CGContextRef destination, CGAffineTransform transform) {
  const PixelView s(source), d(destination);
  if (!s.valid() || !d.valid()) return false;
  if (s.sameLayout(d)) return drawContextTransformed(source, destination, transform);
  // Another layout: an unscaled copy in the destination's layout first.
  ContextPtr converted(ODQCreateBitmapContextLike(destination, s.width, s.height));
  // Quartz does the conversion of colour and component order while drawing this image at its own
  // size, so the resampling happens just once, in the transformed drawing that follows.
  CGPtr<CGImage> image(CGBitmapContextCreateImage(source));
  if (!converted || !image) return false;
  CGContextDrawImage(converted.get(), ODQGetBitmapContextBounds(converted.get()), image.get());
  return drawContextTransformed(converted.get(), destination, transform);
}

// The caller owns the context returned and has to release it; null means nothing was made.
// Positive degrees turn counter-clockwise.
CGContextRef createRotatedContext(CGContextRef source, RGBColor fill, double degrees) {
  const PixelView s(source);
  if (!s.valid() || !std::isfinite(degrees)) return nullptr;
  const CGAffineTransform turn = CGAffineTransformMakeRotation(degrees * turns::kPi / 180.0);
  const CGRect turned = CGRectApplyAffineTransform(CGRectMake(0, 0, double(s.width), double(s.height)), turn);
  if (std::fmod(degrees, 90.0) == 0) {
    // Right angles move pixels exactly, whatever rounding the turned rectangle has.
    const long quarter = ((std::lround(degrees / 90.0) % 4) + 4) % 4;
    // quarter lies in 0..3 for negative angles too: -90 gives -1 and then 3, 450 gives 5 and then
    // 1. Odd values swap width and height.
    const bool across = quarter % 2 == 1;
    ContextPtr out(ODQCreateBitmapContextLike(source, across ? s.height : s.width, across ? s.width : s.height));
    const PixelView d(out.get());
    if (!d.valid() || d.pixelBytes() != s.pixelBytes()) return nullptr;
    if (quarter == 0) {
      // Row by row, because the two contexts may pad their rows differently.
      for (std::size_t y = 0; y < s.height; ++y) std::memcpy(d.row(y), s.row(y), s.width * s.pixelBytes());
    } else if (quarter == 2) {
      turnPixelsHalf(s.base, s.rowBytes, s.width, s.height, d.base, d.rowBytes, s.pixelBytes());
    } else {
      // +90 turns counter-clockwise on screen.
      turnPixelsQuarter(s.base, s.rowBytes, s.width, s.height, d.base, d.rowBytes, s.pixelBytes(), quarter == 3);
    }
    return out.take();
  }
  // The size of the box around the turned picture: 100 x 50 turned by 30 degrees measures about
  // 111.6 x 93.3 and becomes 112 x 93.
  const double w = std::round(turned.size.width), h = std::round(turned.size.height);
  // Tested as doubles before the conversion to an integer, and phrased so that NaN fails as well.
  if (!(w >= 1 && h >= 1 && w < 2147483647.0 && h < 2147483647.0)) return nullptr;
  ContextPtr out(ODQCreateBitmapContextLike(source, std::size_t(w), std::size_t(h)));
  ContextPtr onePixel(ODQCreateBitmapContextLike(source, 1, 1));
  if (!out || !onePixel) return nullptr;
  // The fill in row bands (the new memory is touched by the threads that then draw over
  // it): the fill colour's pixel as the layout stores it, repeated.
  turns::fillContext(onePixel.get(), fill);
  const PixelView d(out.get()), p(onePixel.get());
  if (!d.valid() || !p.valid() || d.pixelBytes() != p.pixelBytes()) return nullptr;
  const std::size_t pixelBytes = d.pixelBytes();
  if (pixelBytes == 0 || d.bitsPerPixel % 8 != 0) {
    turns::fillContext(out.get(), fill);  // pixels smaller than a byte
  } else {
    turns::forRowBands(d.height, d.width * pixelBytes, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* row = d.row(y);
      // The seed for the doubling below. A row of five 4-byte pixels is 20 bytes: the copies add
      // 4, 8 and then the remaining 4.
      std::memcpy(row, p.row(0), pixelBytes);
      // Doubling copies: each pass copies what is already filled.
      for (std::size_t done = pixelBytes, total = d.width * pixelBytes; done < total; done *= 2)
        std::memcpy(row + done, row, std::min(done, total - done));
    }
    });
  }
  // Turning about the origin pushes part of the picture to negative coordinates, so the box's
  // corner is moved back to (0, 0). For 100 x 50 at 30 degrees the box starts at x = -25 and is
  // shifted right by 25.
  const CGAffineTransform place =
      CGAffineTransformConcat(turn, CGAffineTransformMakeTranslation(-turned.origin.x, -turned.origin.y));
  if (!drawContextTransformed(source, out.get(), place)) return nullptr;
  return out.take();
}

// Turns into a larger copy and brings its centre back, so the picture keeps its size, loses what
// sticks out and shows the fill in the uncovered corners. On failure the context keeps its pixels.
bool rotateContextKeepingSize(CGContextRef context, RGBColor fill, double degrees) {
  ContextPtr turned(createRotatedContext(context, fill, degrees));
  if (!turned) return false;
  const double w = double(CGBitmapContextGetWidth(context)), h = double(CGBitmapContextGetHeight(context));
  const double tw = double(CGBitmapContextGetWidth(turned.get())), th = double(CGBitmapContextGetHeight(turned.get()));
  ODQCopyContextRect(turned.get(), context, nullptr, CGRectMake((tw - w) * 0.5, (th - h) * 0.5, w, h),
                     CGRectMake(0, 0, w, h));
  return true;
}

// ---- Margins ------------------------------------------------------------------------------------

void turns::cornerMargins(double width, double height, double degrees, SInt64* top, SInt64* bottom, SInt64* left,
                          SInt64* right) {
  const double a = degrees * kPi / 180.0, s = std::sin(a), c = std::cos(a);
  CGPoint p[4];
  const CGPoint corners[4] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  // rotateVectorByCosSin takes the sine before the cosine, despite its name. The margins then come
  // from the offsets between neighbouring turned corners: 1000 x 600 at 2 degrees gives 35 for top
  // and bottom and 21 for left and right.
  for (int i = 0; i < 4; ++i) rotateVectorByCosSin(&p[i].x, &p[i].y, corners[i].x, corners[i].y, s, c);
  *top = std::llabs(std::llround(p[1].y - p[0].y));
  *bottom = std::llabs(std::llround(p[3].y - p[2].y));
  *left = std::llabs(std::llround(p[3].x - p[0].x));
  *right = std::llabs(std::llround(p[2].x - p[1].x));
}

namespace {

/// The centred cut (negative, per side) that brings w x h to the proportion ratio: the
/// width stays unless the height is then too short, in which case the height stays.
void marginsForRatio(double ratio, SInt64 w, SInt64 h, SInt64* horizontal, SInt64* vertical) {
  // With ratio 1.5, 900 x 700 keeps its width and loses 50 above and below. For 930 x 530 the
  // height would have to be 620, so the width becomes 795 instead and each side loses 67; the
  // division drops the odd pixel. ratio must not be 0.
  SInt64 targetWidth = w, targetHeight = SInt64(std::round(double(w) / ratio));
  if (h < targetHeight) {
    targetWidth = SInt64(std::round(ratio * double(h)));
    targetHeight = h;
  }
  *horizontal = (targetWidth - w) / 2;
  *vertical = (targetHeight - h) / 2;
}

}  // namespace

// ---- Straightening ---------------------------------------------------------------------------------

void straightenContext(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                       bool cropCorners, bool keepProportions, double degrees) {
  if (!document || !imageContext) return;
  // The crop runs only after a successful turn; cutting margins from a picture that was not turned
  // would lose good pixels.
  if (rotateContextKeepingSize(imageContext, document->bildPtr()->HFarbe, degrees) && cropCorners)
    cropRotationCorners(context, document, imageContext, keepProportions, degrees);
}

void cropRotationCorners(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                         bool keepProportions, double degrees) {
  if (!document || !imageContext) return;
  // The size before any cut, which also supplies the proportion to restore after it.
  const auto w = SInt64(CGBitmapContextGetWidth(imageContext)), h = SInt64(CGBitmapContextGetHeight(imageContext));
  SInt64 top = 0, bottom = 0, left = 0, right = 0;
  turns::cornerMargins(double(w), double(h), degrees, &top, &bottom, &left, &right);
  T_BildRecS* r = document->bildPtr();
  const double displayX = r->displayXFak, displayY = r->displayYFak;
  // The margins are negated to cut. 1000 x 600 at 2 degrees shrinks to 958 x 530, and keeping 5:3
  // then takes 37 more from each side. The second cut is worked out from the record's dimensions
  // as the first one left them.
  if (changeMarginsForTurn(context, document, -top, -bottom, -left, -right, false) && keepProportions && h > 0) {
    SInt64 horizontal = 0, vertical = 0;
    marginsForRatio(double(w) / double(h), r->Breite, r->Hoehe, &horizontal, &vertical);
    if (horizontal || vertical) changeMarginsForTurn(context, document, vertical, vertical, horizontal, horizontal, false);
  }
  // Put back the values saved before the margin changes, so that cropping does not alter them.
  r->displayXFak = displayX;
  r->displayYFak = displayY;
  // Reached even when the margins could not be changed, because straightenContext has by then
  // already altered the pixels.
  markDocumentChanged(document);
  touchImageRecord(r);
}

// ---- Document turns ---------------------------------------------------------------------------------

bool rotateImage90Counterclockwise(ODBContextManager* context, ODDocumentData* document, bool askAboutMargins,
                                   SInt32) {
  if (!document) return false;
  // A selection takes precedence: it alone is turned, and the picture changes at most by the
  // margins the user accepts.
  if (hasSelectionRegion(document)) {
    if (!turnSelection(context, document, 90)) return false;
    offerMarginsForSelection(context, document, askAboutMargins, false);
    return true;
  }
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 w = 0, h = 0;
  bool used = false;
  acquireEditContexts(context, document, &image, &alpha, &w, &h, false, &used);
  const RGBColor fill = document->bildPtr()->HFarbe;
  ContextPtr turnedImage(image ? createRotatedContext(image, fill, 90) : nullptr);
  ContextPtr turnedAlpha(alpha ? createRotatedContext(alpha, fill, 90) : nullptr);
  // Both turned copies exist before either is installed: an alpha that could not be
  // turned must not be left at the old size beside a turned image.
  const bool ok = turnedImage && (!alpha || turnedAlpha);
  if (ok) {
    T_BildRecS* r = document->bildPtr();
    // Uses the dimensions from before the turn, like the swapped pair given to setImageDimensions
    // below.
    turnSlices(r, w, h, false);
    if (alpha) setCurrentAlphaContext(document, turnedAlpha.get());
    setCurrentImageContext(document, turnedImage.get());
    setImageDimensions(document, h, w);
    // Horizontal spacing becomes vertical, so a picture of 300 by 150 dpi must become 150 by 300
    // to keep its printed shape.
    std::swap(r->Xdpi, r->Ydpi);
  }
  releaseEditContexts(document, &image, &alpha, used, false, false);
  return ok;
}

bool rotateDocumentQuarterTurn(ODBContextManager* context, ODDocumentData* document, bool askAboutMargins,
                               SInt32, bool clockwise) {
  if (!document) return false;
  // createRotatedContext counts counter-clockwise as positive.
  const double degrees = clockwise ? -90 : 90;
  if (hasSelectionRegion(document)) {
    if (!turnSelection(context, document, degrees)) return false;
    offerMarginsForSelection(context, document, askAboutMargins, true);
    return true;
  }
  T_BildRecS* r = document->bildPtr();
  const SInt64 w = r->Breite, h = r->Hoehe;
  const RGBColor fill = r->HFarbe;
  // The document transform of a quarter turn, exactly: counter-clockwise (x, y) goes to
  // (h - y, x), clockwise to (y, w - x).
  const CGAffineTransform transform = clockwise ? CGAffineTransformMake(0, -1, 1, 0, 0, double(w))
                                                : CGAffineTransformMake(0, 1, -1, 0, double(h), 0);

  // Every turned context first; the document changes only when all of them exist.
  ODLayerList* layers = getLayerList(document);
  // One entry per layer, null layers included, so that installTurnedLayers can match the two lists
  // by index.
  std::vector<turns::TurnedLayer> turned(layers->size());
  for (std::size_t i = 0; i < layers->size(); ++i) {
    const ODBitmapLayer* layer = (*layers)[i].get();
    if (!layer) continue;
    turns::TurnedLayer& t = turned[i];
    if (layer->imageContext() && !(t.image = ContextPtr(createRotatedContext(layer->imageContext(), fill, degrees))))
      return false;
    if (layer->imageAlphaContext() &&
        !(t.alpha = ContextPtr(createRotatedContext(layer->imageAlphaContext(), fill, degrees))))
      return false;
    // A layer without alpha keeps the flag false, and its alpha is then left untouched on
    // installing.
    t.replaceAlpha = bool(t.alpha);
    // The origin of the turned frame, not the turned origin, which would be a different corner.
    // Counter-clockwise in a document 100 high, a frame at (10, 20) of 30 x 40 lands at (40, 10).
    t.position = CGRectApplyAffineTransform(layer->frame(), transform).origin;
  }
  const bool turnFrames = isFrameAnimationFilm(document) &&
                          standardUserDefaultFlag(context, kRotateAllFramesOfAnimationsKey);
  std::vector<ContextPtr> frames;
  if (turnFrames && r->FilmPtr)
    for (SInt32 i = 0; i < std::clamp<SInt32>(r->FilmBilderAnz, 0, kFilmFrameCapacity); ++i) {
      CGContextRef frame = getFilmFrameContext(document, i);
      // A null entry is stored for a missing or failed frame, so the index in frames stays the
      // frame's number.
      frames.emplace_back(frame ? createRotatedContext(frame, fill, degrees) : nullptr);
    }

  turnSlices(r, w, h, clockwise);
  turns::installTurnedLayers(layers, turned);
  // The CMYK pixels as read are of the unturned picture: a writer must not take them.
  setCMYKContext(document, nullptr);
  std::swap(r->Xdpi, r->Ydpi);
  setImageDimensions(document, h, w);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i]) continue;  // a frame that could not be turned stays as it was
    setFilmFrameContext(document, SInt64(i), frames[i].get());
    // The frame's offset is dropped and its rectangle restarts at zero. The new extents are read
    // from the old rectangle before the assignment replaces it.
    LongRectangleS& f = r->FilmPtr->BildArr[i].FrameRect;
    f = LongRectangleS{0, 0, f.bottom - f.top, f.right - f.left};
  }
  return true;
}

// Does nothing unless the document is a frame animation and the user's setting asks for all frames
// to be turned. The frames are changed in place, and no undo step is registered here.
void turnAnimationFramesHalfTurn(ODBContextManager* context, ODDocumentData* document) {
  if (!document || !isFrameAnimationFilm(document) ||
      !standardUserDefaultFlag(context, kRotateAllFramesOfAnimationsKey))
    return;
  const T_BildRecS* r = document->bildPtr();
  if (!r->FilmPtr) return;
  // Frames that show the same picture share one context: it is turned once.
  std::vector<CGContextRef> turned;
  for (SInt32 i = 0; i < std::clamp<SInt32>(r->FilmBilderAnz, 0, kFilmFrameCapacity); ++i)
    if (CGContextRef frame = getFilmFrameContext(document, i);
        frame && std::find(turned.begin(), turned.end(), frame) == turned.end()) {
      // Remembered by pointer: turning a shared context a second time would bring it back to where
      // it began.
      turned.push_back(frame);
      // A vertical flip followed by mirrored rows makes a half turn: in a 3 x 2 frame pixel (0, 0)
      // goes to (0, 1) and then to (2, 1).
      flipBitmapVertically(context, frame, 5);
      mirrorBitmapRows(frame);
    }
}

}  // namespace od
