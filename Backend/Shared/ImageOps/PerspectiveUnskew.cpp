#include "Backend/Shared/ImageOps/PerspectiveUnskew.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/PerspectiveSolver.h"
#include "Backend/Shared/ImageOps/Resampling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

struct Pt {
  double h, v;
};

std::atomic<std::uint64_t> gSupersampleByteLimit{kMaxUnskewSupersampleBytes};

double distance(Pt a, Pt b) { return std::hypot(a.h - b.h, a.v - b.v); }

// A convex outline whose every corner turns the same way by more than a sliver.
bool isProperUnskewQuadrilateral(const Pt p[4]) {
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const Pt a = p[i], b = p[(i + 1) % 4], c = p[(i + 2) % 4];
    const double turn = (b.h - a.h) * (c.v - b.v) - (b.v - a.v) * (c.h - b.h);
    const double scale = distance(a, b) * distance(b, c);
    if (!(scale > 0) || std::abs(turn) <= 1e-6 * scale) return false;
    (turn > 0 ? positive : negative)++;
  }
  return positive == 4 || negative == 4;
}

/// Interpolates one row of a component type T with c components per pixel.
template <typename T>
void upsampleRows(const std::uint8_t* src, std::size_t srcRowBytes, std::size_t sw, std::size_t sh, std::uint8_t* dst,
                  std::size_t dstRowBytes, std::size_t k, std::size_t c) {
  const std::size_t dw = sw * k, dh = sh * k;
  std::vector<std::size_t> x0(dw), x1(dw);
  std::vector<double> fx(dw);
  for (std::size_t i = 0; i < dw; ++i) {
    x0[i] = std::min(i / k, sw - 1);
    x1[i] = std::min(x0[i] + 1, sw - 1);
    fx[i] = double(i % k) / double(k);
  }
  // Each output row is written by one thread only: the same pixels on one core or many.
  forRowBands(dh, dw * c, [&](std::size_t firstRow, std::size_t endRow) {
    for (std::size_t r = firstRow; r < endRow; ++r) {
      // Rows counted from the bottom, so that row k y lies on source row y.
      const std::size_t y0 = std::min(r / k, sh - 1), y1 = std::min(y0 + 1, sh - 1);
      const double fy = double(r % k) / double(k);
      const T* a = reinterpret_cast<const T*>(src + (sh - 1 - y0) * srcRowBytes);
      const T* b = reinterpret_cast<const T*>(src + (sh - 1 - y1) * srcRowBytes);
      T* out = reinterpret_cast<T*>(dst + (dh - 1 - r) * dstRowBytes);
      for (std::size_t i = 0; i < dw; ++i) {
        const double wx = fx[i];
        for (std::size_t n = 0; n < c; ++n) {
          const double top = a[x0[i] * c + n] + (double(a[x1[i] * c + n]) - a[x0[i] * c + n]) * wx;
          const double bottom = b[x0[i] * c + n] + (double(b[x1[i] * c + n]) - b[x0[i] * c + n]) * wx;
          out[i * c + n] = T(std::lround(top + (bottom - top) * fy));
        }
      }
    }
  });
}

/// The supersampled copy of a layer context: the largest factor (4, 3, 2) whose copy
/// fits the byte budget and can be made; else the context itself with factor 1.
ContextPtr supersample(CGContextRef source, std::size_t k, bool* done) {
  *done = false;
  const std::size_t w = CGBitmapContextGetWidth(source), h = CGBitmapContextGetHeight(source);
  ContextPtr big(ODQCreateBitmapContextLike(source, w * k, h * k));
  if (!big) return big;
  if (!upsampleContextByFactor(source, big.get(), k)) {
    CGContextSetInterpolationQuality(big.get(), kCGInterpolationHigh);
    CGContextSetShouldAntialias(big.get(), true);
    drawContextScaledLinear(source, big.get(), false, 0, true, ODQGetBitmapContextBounds(big.get()));
  }
  *done = true;
  return big;
}

}  // namespace

void setUnskewSupersampleByteLimit(std::uint64_t bytes) {
  gSupersampleByteLimit = bytes ? bytes : kMaxUnskewSupersampleBytes;
}

bool upsampleContextByFactor(CGContextRef source, CGContextRef destination, std::size_t k) {
  if (!source || !destination || k == 0) return false;
  const std::size_t sw = CGBitmapContextGetWidth(source), sh = CGBitmapContextGetHeight(source);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(source);
  if (sw == 0 || sh == 0 || CGBitmapContextGetWidth(destination) != sw * k ||
      CGBitmapContextGetHeight(destination) != sh * k || CGBitmapContextGetBitsPerPixel(destination) != bpp)
    return false;
  const auto* s = static_cast<const std::uint8_t*>(CGBitmapContextGetData(source));
  auto* d = static_cast<std::uint8_t*>(CGBitmapContextGetData(destination));
  const std::size_t srb = CGBitmapContextGetBytesPerRow(source), drb = CGBitmapContextGetBytesPerRow(destination);
  const bool gray = ODQIsBitmapContextGray(source);
  if (gray && bpp == 8) upsampleRows<std::uint8_t>(s, srb, sw, sh, d, drb, k, 1);
  else if (gray && bpp == 16) upsampleRows<std::uint16_t>(s, srb, sw, sh, d, drb, k, 1);
  else if (!gray && bpp == 32) upsampleRows<std::uint8_t>(s, srb, sw, sh, d, drb, k, 4);
  else if (!gray && bpp == 64) upsampleRows<std::uint16_t>(s, srb, sw, sh, d, drb, k, 4);
  else return false;
  return true;
}

bool unskewDocumentWithSettings(ODBContextManager* context, ODDocumentData* document, bool withUndo,
                                ProgressReporter* progress, SInt32 kind, SInt64 width, SInt64 height,
                                bool completeImage) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  CGContextRef layer = getCurrentImageContext(document);
  if (!layer || r->SonderPktAnz < 4) return false;
  CGContextRef layerAlpha = getCurrentAlphaContext(document);
  const bool gray = ODQIsBitmapContextGray(layer);
  if (gray) layerAlpha = nullptr;
  Pt p[4];
  for (int i = 0; i < 4; ++i) p[i] = Pt{double(r->SonderArr[i].h), double(r->SonderArr[i].v)};
  // Points on one line, repeated points or a crossed or dented outline have no proper
  // projective map onto a rectangle: the picture is left as it is rather than filled
  // with the background.
  if (!isProperUnskewQuadrilateral(p)) return false;

  // 1. Target size.
  SInt64 W = width, H = height;
  if (kind == 0) {
    W = SInt64(std::lround(std::max(distance(p[0], p[1]), distance(p[2], p[3]))));
    H = SInt64(std::lround(std::max(distance(p[1], p[2]), distance(p[0], p[3]))));
  }
  if (W <= 0 || H <= 0) return false;

  // 2. Margins from the points' true extremes (never below 0).
  SInt64 left = 0, right = 0, bottom = 0, top = 0;
  if (completeImage) {
    double minH = p[0].h, maxH = p[0].h, minV = p[0].v, maxV = p[0].v;
    for (const Pt& q : p) minH = std::min(minH, q.h), maxH = std::max(maxH, q.h), minV = std::min(minV, q.v),
                          maxV = std::max(maxV, q.v);
    left = std::max<SInt64>(0, std::lround(1.5 * minH));
    right = std::max<SInt64>(0, std::lround(1.5 * (double(r->Breite) - maxH)));
    bottom = std::max<SInt64>(0, std::lround(1.5 * minV));
    top = std::max<SInt64>(0, std::lround(1.5 * (double(r->Hoehe) - maxV)));
  }
  const SInt64 rw = W + left + right, rh = H + bottom + top;
  if (rw <= 0 || rh <= 0 || std::uint64_t(rw) > kMaxUnskewResultPixels / std::uint64_t(rh)) return false;

  // 3. The result, laid out like the layer (and its inverted alpha).
  ContextPtr result(ODQCreateBitmapContextLike(layer, std::size_t(rw), std::size_t(rh)));
  if (!result) return false;
  ContextPtr resultAlpha;
  if (layerAlpha) {
    resultAlpha = ContextPtr(ODQCreateBitmapContextLike(layerAlpha, std::size_t(rw), std::size_t(rh)));
    if (!resultAlpha) return false;
  }

  // 4. The supersampled source: its size is checked before anything is allocated.
  const std::size_t sw = CGBitmapContextGetWidth(layer), sh = CGBitmapContextGetHeight(layer);
  const std::uint64_t bytesPerSourcePixel =
      CGBitmapContextGetBitsPerPixel(layer) / 8 + (layerAlpha ? CGBitmapContextGetBitsPerPixel(layerAlpha) / 8 : 0);
  ContextPtr source, sourceAlpha;
  std::size_t k = 1;
  for (std::size_t factor : {4, 3, 2}) {
    const long double bytes = (long double)sw * sh * factor * factor * bytesPerSourcePixel;
    if (bytes > (long double)gSupersampleByteLimit.load()) continue;
    bool made = false;
    source = supersample(layer, factor, &made);
    if (made && layerAlpha) sourceAlpha = supersample(layerAlpha, factor, &made);
    if (made) {
      k = factor;
      break;
    }
    source = ContextPtr();
    sourceAlpha = ContextPtr();
  }
  if (!source) {
    source = ContextPtr(CGContextRetain(layer));
    if (layerAlpha) sourceAlpha = ContextPtr(CGContextRetain(layerAlpha));
  }

  // 5. The projective map from the image into the target frame. The frame's offset
  // keeps every target coordinate positive, whatever the result's size.
  const double offset = std::max(5000.0, double(rw + rh));
  PerspectiveSolver* solver = nullptr;
  if (!createPerspectiveSolver(&solver)) return false;
  clearPerspectivePoints(solver);
  const Pt target[4] = {{offset, offset}, {double(W) + offset, offset}, {double(W) + offset, double(H) + offset},
                        {offset, double(H) + offset}};
  for (int i = 0; i < 4; ++i) addPerspectivePointPair(solver, p[i].h, p[i].v, target[i].h, target[i].v);
  solvePerspectiveTransform(solver);
  double c[8];
  for (int i = 0; i < 8; ++i) c[i] = double(solver->coefficients[i]);
  destroyPerspectiveSolver(&solver);

  // 6. The background of uncovered pixels.
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(result.get());
  const bool sixteen = CGBitmapContextGetBitsPerComponent(result.get()) == 16;
  const RGBColor bg = r->HFarbe;
  const UInt16 background[3] = {UInt16(sixteen ? bg.red : bg.red >> 8), UInt16(sixteen ? bg.green : bg.green >> 8),
                                UInt16(sixteen ? bg.blue : bg.blue >> 8)};

  // 7. Every result pixel, rows from the bottom.
  const SInt64 srcW = SInt64(CGBitmapContextGetWidth(source.get())), srcH = SInt64(CGBitmapContextGetHeight(source.get()));
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(source.get()));
  const std::size_t srcRB = CGBitmapContextGetBytesPerRow(source.get());
  const auto* srcA = sourceAlpha ? static_cast<const std::uint8_t*>(CGBitmapContextGetData(sourceAlpha.get())) : nullptr;
  const std::size_t srcARB = sourceAlpha ? CGBitmapContextGetBytesPerRow(sourceAlpha.get()) : 0;
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(result.get()));
  const std::size_t dstRB = CGBitmapContextGetBytesPerRow(result.get());
  auto* dstA = resultAlpha ? static_cast<std::uint8_t*>(CGBitmapContextGetData(resultAlpha.get())) : nullptr;
  const std::size_t dstARB = resultAlpha ? CGBitmapContextGetBytesPerRow(resultAlpha.get()) : 0;
  const std::size_t pixelBytes = bpp / 8, alphaBytes = resultAlpha ? CGBitmapContextGetBitsPerPixel(resultAlpha.get()) / 8 : 0;
  // One result row: every pixel read back through the map from the source.
  const auto mapRow = [&](SInt64 i) {
    std::uint8_t* row = dst + std::size_t(rh - 1 - i) * dstRB;
    std::uint8_t* alphaRow = dstA ? dstA + std::size_t(rh - 1 - i) * dstARB : nullptr;
    const double v = double(i) + offset - double(bottom);
    for (SInt64 j = 0; j < rw; ++j) {
      const double u = double(j) + offset - double(left);
      const double den = c[0] / u - c[1] / v;
      const double Q = (c[5] / v - c[4] / u) / den, S = (c[3] / v - c[2] / u) / den;
      const double y = (c[1] * Q + c[5] - c[6] * v * Q - v) / (c[6] * v * S - c[1] * S + c[7] * v - c[3]);
      const double x = S * y + Q;
      const double col = std::round(x * double(k)), rowFromBottom = std::round(y * double(k));
      std::uint8_t* out = row + std::size_t(j) * pixelBytes;
      const bool inside = std::isfinite(col) && std::isfinite(rowFromBottom) && col >= 0 && col < double(srcW) &&
                          rowFromBottom >= 0 && rowFromBottom < double(srcH);
      if (!inside) {
        if (gray) {
          std::fill(out, out + pixelBytes, std::uint8_t(0));
        } else if (sixteen) {
          auto* o = reinterpret_cast<UInt16*>(out);
          o[0] = background[0], o[1] = background[1], o[2] = background[2], o[3] = 0;
        } else {
          out[0] = 0, out[1] = UInt8(background[0]), out[2] = UInt8(background[1]), out[3] = UInt8(background[2]);
        }
        if (alphaRow) {
          // Fully transparent: the inverted alpha's maximum.
          if (alphaBytes == 2) reinterpret_cast<UInt16*>(alphaRow)[j] = 0xFFFF;
          else alphaRow[j] = 0xFF;
        }
        continue;
      }
      const std::size_t sx = std::size_t(col), sy = std::size_t(srcH - 1 - SInt64(rowFromBottom));
      std::copy_n(src + sy * srcRB + sx * pixelBytes, pixelBytes, out);
      if (alphaRow) std::copy_n(srcA + sy * srcARB + sx * alphaBytes, alphaBytes, alphaRow + std::size_t(j) * alphaBytes);
    }
  };
  // The rows go in runs over the process's pool (each row written by one thread only);
  // between runs this thread reports the progress and hears a cancel.
  UInt8 cancel = 0;
  const SInt64 run = std::max<SInt64>(16, rh / 64);
  for (SInt64 first = 0; first < rh && !cancel; first += run) {
    const SInt64 end = std::min(rh, first + run);
    forRowBands(std::size_t(end - first), std::size_t(rw), [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) mapRow(first + SInt64(i));
    });
    reportProgressStoreCancelByte(progress, SInt32((end - 1) * 100 / rh), &cancel);
  }
  source = ContextPtr();
  sourceAlpha = ContextPtr();
  if (cancel) return false;

  // 8. Into the document.
  if (withUndo) registerUndoStep(context, document, kUndoActionUnskew, kUndoPixelsAndSlices, true);
  setImageDimensions(document, rw, rh);
  setCurrentImageContext(document, result.get());
  setCurrentAlphaContext(document, resultAlpha.get());
  touchImageRecord(r);
  return true;
}

bool unskewDocument(ODBContextManager* context, ODDocumentData* document, bool withUndo, ProgressReporter* progress) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return false;
  return unskewDocumentWithSettings(context, document, withUndo, progress, getParamUnskewKind(p),
                                    getParamUnskewWidth(p), getParamUnskewHeight(p),
                                    getParamUnskewShouldApplyForCompleteImage(p) != 0);
}

bool unskewDocumentWithoutUndo(ODBContextManager* context, ODDocumentData* document) {
  return unskewDocument(context, document, false, nullptr);
}

}  // namespace od
