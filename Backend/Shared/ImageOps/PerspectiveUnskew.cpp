#include "Backend/Shared/ImageOps/PerspectiveUnskew.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/PerspectiveSolver.h"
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

// The radial cubic of the elliptical average (B = 0.3782, C = 0.3109: the blend of
// sharpness and smoothness that keeps a no-op resampling nearly exact), support 2.
double radialCubic(double r) {
  constexpr double B = 0.37821575509399867, C = 0.31089212245300067;
  if (r < 1) return ((12 - 9 * B - 6 * C) * r * r * r + (-18 + 12 * B + 6 * C) * r * r + (6 - 2 * B)) / 6;
  if (r < 2) return ((-B - 6 * C) * r * r * r + (6 * B + 30 * C) * r * r + (-12 * B - 48 * C) * r + (8 * B + 24 * C)) / 6;
  return 0;
}

// The filter's weights by squared radius (0 to 4), read by truncation.
constexpr int kWeightSteps = 1024;
struct WeightTable {
  double w[kWeightSteps + 1];
  WeightTable() {
    for (int i = 0; i <= kWeightSteps; ++i) w[i] = radialCubic(std::sqrt(4.0 * i / kWeightSteps));
  }
  double at(double q) const { return w[int(q * (kWeightSteps / 4.0))]; }
};
const WeightTable& weights() {
  static const WeightTable table;
  return table;
}

// An ellipse's singular values are kept at most this large: a map that compresses a
// thousand pixels into one (near a vanishing line) then averages a bounded 64 x 64
// neighbourhood instead of a region growing without limit.
constexpr double kMaxEllipseScale = 16;

/// The source plane: rows of T with c components, rows from the top in memory, and
/// an optional separate alpha plane of A.
template <typename T, typename A>
struct SourcePlanes {
  const std::uint8_t* image;
  std::size_t imageRowBytes;
  const std::uint8_t* alpha;  // null without alpha
  std::size_t alphaRowBytes;
  SInt64 width, height;
};

/// The elliptical weighted average at source position (x, y) (pixel units, rows counted
/// from the bottom, pixel centres at half-integers) for a map whose derivatives of the
/// source position by the result's position are J = [[dxdu, dxdv], [dydu, dydv]].
/// Pixels beyond the edge repeat the edge's pixels. Writes c components to out and,
/// with alpha, one sample to alphaOut.
template <typename T, std::size_t C, typename A>
void averageAt(const SourcePlanes<T, A>& s, double x, double y, double dxdu, double dxdv, double dydu, double dydv,
               T* out, A* alphaOut) {
  // The ellipse's quadratic form from J J^T, its axes widened to at least one pixel.
  const double a = dxdu * dxdu + dxdv * dxdv, b = dxdu * dydu + dxdv * dydv, d = dydu * dydu + dydv * dydv;
  const double mean = (a + d) / 2, spread = std::sqrt((a - d) * (a - d) / 4 + b * b);
  const double clampLow = 1, clampHigh = kMaxEllipseScale * kMaxEllipseScale;
  const double major = std::clamp(mean + spread, clampLow, clampHigh);
  const double minor = std::clamp(mean - spread, clampLow, clampHigh);
  double ex = 1, ey = 0;  // the major axis
  if (std::abs(b) > 1e-12 * (a + d)) {
    ex = mean + spread - d, ey = b;
    const double n = std::hypot(ex, ey);
    ex /= n, ey /= n;
  } else if (d > a) {
    ex = 0, ey = 1;
  }
  // Q(dx, dy) = (e . d)^2 / major + (e' . d)^2 / minor, with e' = (-ey, ex).
  const double qa = ex * ex / major + ey * ey / minor, qb = 2 * ex * ey * (1 / major - 1 / minor),
               qc = ey * ey / major + ex * ex / minor;
  // Support 2: Q < 4; the bounding box of that ellipse.
  const double halfX = 2 * std::sqrt(major * ex * ex + minor * ey * ey);
  const double halfY = 2 * std::sqrt(major * ey * ey + minor * ex * ex);
  // Sample position in pixel indices (centres at whole numbers).
  const double px = x - 0.5, py = y - 0.5;
  const SInt64 x0 = SInt64(std::ceil(px - halfX)), x1 = SInt64(std::floor(px + halfX));
  const SInt64 y0 = SInt64(std::ceil(py - halfY)), y1 = SInt64(std::floor(py + halfY));
  const WeightTable& table = weights();
  double sum[C] = {}, alphaSum = 0, total = 0;
  for (SInt64 j = y0; j <= y1; ++j) {
    const double dy = double(j) - py;
    const SInt64 row = std::clamp<SInt64>(j, 0, s.height - 1);
    const T* line = reinterpret_cast<const T*>(s.image + std::size_t(s.height - 1 - row) * s.imageRowBytes);
    const A* alphaLine =
        s.alpha ? reinterpret_cast<const A*>(s.alpha + std::size_t(s.height - 1 - row) * s.alphaRowBytes) : nullptr;
    for (SInt64 i = x0; i <= x1; ++i) {
      const double dx = double(i) - px;
      const double q = qa * dx * dx + qb * dx * dy + qc * dy * dy;
      if (!(q < 4)) continue;
      const double w = table.at(q);
      const std::size_t col = std::size_t(std::clamp<SInt64>(i, 0, s.width - 1));
      for (std::size_t n = 0; n < C; ++n) sum[n] += w * double(line[col * C + n]);
      if (alphaLine) alphaSum += w * double(alphaLine[col]);
      total += w;
    }
  }
  constexpr double top = double(std::numeric_limits<T>::max()), alphaTop = double(std::numeric_limits<A>::max());
  if (!(total > 0)) {
    // Cannot happen for a support of two pixels around any position; read the nearest.
    const SInt64 col = std::clamp<SInt64>(SInt64(std::floor(x)), 0, s.width - 1);
    const SInt64 row = std::clamp<SInt64>(SInt64(std::floor(y)), 0, s.height - 1);
    const T* line = reinterpret_cast<const T*>(s.image + std::size_t(s.height - 1 - row) * s.imageRowBytes);
    std::copy_n(line + std::size_t(col) * C, C, out);
    if (s.alpha && alphaOut)
      *alphaOut = reinterpret_cast<const A*>(s.alpha + std::size_t(s.height - 1 - row) * s.alphaRowBytes)[col];
    return;
  }
  for (std::size_t n = 0; n < C; ++n) out[n] = T(std::clamp(std::round(sum[n] / total), 0.0, top));
  if (s.alpha && alphaOut) *alphaOut = A(std::clamp(std::round(alphaSum / total), 0.0, alphaTop));
}

}  // namespace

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

  // 4. The projective map from the image into the target rectangle. Both sides are
  // solved about their centres, so that the equations stay well conditioned however far
  // into a large picture the points lie.
  const double centreH = (p[0].h + p[1].h + p[2].h + p[3].h) / 4, centreV = (p[0].v + p[1].v + p[2].v + p[3].v) / 4;
  const double halfW = double(W) / 2, halfH = double(H) / 2;
  PerspectiveSolver* solver = nullptr;
  if (!createPerspectiveSolver(&solver)) return false;
  clearPerspectivePoints(solver);
  const Pt target[4] = {{-halfW, -halfH}, {halfW, -halfH}, {halfW, halfH}, {-halfW, halfH}};
  for (int i = 0; i < 4; ++i)
    addPerspectivePointPair(solver, p[i].h - centreH, p[i].v - centreV, target[i].h, target[i].v);
  const bool solved = solvePerspectiveTransform(solver);
  double c[8];
  for (int i = 0; i < 8; ++i) c[i] = double(solver->coefficients[i]);
  destroyPerspectiveSolver(&solver);
  if (!solved) return false;
  // The map from the target back into the image: the inverse of
  // [[p1 p3 p5] [p2 p4 p6] [p7 p8 1]], by its adjugate (its scale cancels).
  const double f[9] = {c[0], c[2], c[4], c[1], c[3], c[5], c[6], c[7], 1};
  const double inv[9] = {f[4] * f[8] - f[5] * f[7], f[2] * f[7] - f[1] * f[8], f[1] * f[5] - f[2] * f[4],
                         f[5] * f[6] - f[3] * f[8], f[0] * f[8] - f[2] * f[6], f[2] * f[3] - f[0] * f[5],
                         f[3] * f[7] - f[4] * f[6], f[1] * f[6] - f[0] * f[7], f[0] * f[4] - f[1] * f[3]};
  // Result position (column, row from the bottom, continuous) to image position, with
  // the derivatives of the image position by the result position when asked.
  const auto mapBack = [&](double column, double row, double* x, double* y, double* jacobian) {
    const double u = column - double(left) - halfW, v = row - double(bottom) - halfH;
    const double Z = inv[6] * u + inv[7] * v + inv[8];
    const double xc = (inv[0] * u + inv[1] * v + inv[2]) / Z, yc = (inv[3] * u + inv[4] * v + inv[5]) / Z;
    *x = xc + centreH, *y = yc + centreV;
    if (jacobian) {
      jacobian[0] = (inv[0] - xc * inv[6]) / Z, jacobian[1] = (inv[1] - xc * inv[7]) / Z;
      jacobian[2] = (inv[3] - yc * inv[6]) / Z, jacobian[3] = (inv[4] - yc * inv[7]) / Z;
    }
  };
  // An upright rectangle placed on whole pixels maps by a whole-pixel translation: its
  // pixels are copied as they are rather than softened by the filter. Four points fix a
  // projective map, so the result's corners moving by one whole shift make it one.
  bool translation = true;
  {
    const double frame[4][2] = {{0, 0}, {double(rw), 0}, {double(rw), double(rh)}, {0, double(rh)}};
    double shiftX = 0, shiftY = 0;
    for (int i = 0; i < 4 && translation; ++i) {
      double x = 0, y = 0;
      mapBack(frame[i][0], frame[i][1], &x, &y, nullptr);
      const double dx = x - frame[i][0], dy = y - frame[i][1];
      if (i == 0) shiftX = std::round(dx), shiftY = std::round(dy);
      translation = std::abs(dx - shiftX) < 1e-6 && std::abs(dy - shiftY) < 1e-6;
    }
  }

  // 5. The background of uncovered pixels.
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(result.get());
  const bool sixteen = CGBitmapContextGetBitsPerComponent(result.get()) == 16;
  const RGBColor bg = r->HFarbe;
  const UInt16 background[3] = {UInt16(sixteen ? bg.red : bg.red >> 8), UInt16(sixteen ? bg.green : bg.green >> 8),
                                UInt16(sixteen ? bg.blue : bg.blue >> 8)};

  // 6. Every result pixel, rows from the bottom.
  const std::size_t sw = CGBitmapContextGetWidth(layer), sh = CGBitmapContextGetHeight(layer);
  const SInt64 srcW = SInt64(sw), srcH = SInt64(sh);
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(layer));
  const std::size_t srcRB = CGBitmapContextGetBytesPerRow(layer);
  const auto* srcA = layerAlpha ? static_cast<const std::uint8_t*>(CGBitmapContextGetData(layerAlpha)) : nullptr;
  const std::size_t srcARB = layerAlpha ? CGBitmapContextGetBytesPerRow(layerAlpha) : 0;
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(result.get()));
  const std::size_t dstRB = CGBitmapContextGetBytesPerRow(result.get());
  auto* dstA = resultAlpha ? static_cast<std::uint8_t*>(CGBitmapContextGetData(resultAlpha.get())) : nullptr;
  const std::size_t dstARB = resultAlpha ? CGBitmapContextGetBytesPerRow(resultAlpha.get()) : 0;
  const std::size_t pixelBytes = bpp / 8, alphaBytes = resultAlpha ? CGBitmapContextGetBitsPerPixel(resultAlpha.get()) / 8 : 0;
  if (CGBitmapContextGetBitsPerPixel(layer) != bpp || (gray ? (bpp != 8 && bpp != 16) : (bpp != 32 && bpp != 64)) ||
      (resultAlpha && alphaBytes != 1 && alphaBytes != 2) ||
      (layerAlpha && (CGBitmapContextGetWidth(layerAlpha) != sw || CGBitmapContextGetHeight(layerAlpha) != sh)))
    return false;
  // The filtered read of one pixel, chosen once for the layout.
  const auto filtered = [&]<typename T, std::size_t C, typename A>(double x, double y, const double* j, std::uint8_t* out,
                                                                   std::uint8_t* alphaOut) {
    const SourcePlanes<T, A> planes{src, srcRB, srcA, srcARB, srcW, srcH};
    averageAt<T, C, A>(planes, x, y, j[0], j[1], j[2], j[3], reinterpret_cast<T*>(out), reinterpret_cast<A*>(alphaOut));
  };
  const bool alpha16 = alphaBytes == 2;
  const auto readFiltered = [&](double x, double y, const double* j, std::uint8_t* out, std::uint8_t* alphaOut) {
    if (gray) {
      if (sixteen) filtered.operator()<std::uint16_t, 1, std::uint8_t>(x, y, j, out, nullptr);
      else filtered.operator()<std::uint8_t, 1, std::uint8_t>(x, y, j, out, nullptr);
    } else if (sixteen) {
      if (alpha16) filtered.operator()<std::uint16_t, 4, std::uint16_t>(x, y, j, out, alphaOut);
      else filtered.operator()<std::uint16_t, 4, std::uint8_t>(x, y, j, out, alphaOut);
    } else {
      if (alpha16) filtered.operator()<std::uint8_t, 4, std::uint16_t>(x, y, j, out, alphaOut);
      else filtered.operator()<std::uint8_t, 4, std::uint8_t>(x, y, j, out, alphaOut);
    }
  };
  // One result row: every pixel's centre read back through the map from the source.
  const auto mapRow = [&](SInt64 i) {
    std::uint8_t* row = dst + std::size_t(rh - 1 - i) * dstRB;
    std::uint8_t* alphaRow = dstA ? dstA + std::size_t(rh - 1 - i) * dstARB : nullptr;
    for (SInt64 j = 0; j < rw; ++j) {
      double x = 0, y = 0, jac[4] = {};
      mapBack(double(j) + 0.5, double(i) + 0.5, &x, &y, translation ? nullptr : jac);
      std::uint8_t* out = row + std::size_t(j) * pixelBytes;
      std::uint8_t* alphaOut = alphaRow ? alphaRow + std::size_t(j) * alphaBytes : nullptr;
      const bool inside = std::isfinite(x) && std::isfinite(y) && x >= 0 && x < double(srcW) && y >= 0 &&
                          y < double(srcH);
      if (!inside) {
        if (gray) {
          std::fill(out, out + pixelBytes, std::uint8_t(0));
        } else if (sixteen) {
          auto* o = reinterpret_cast<UInt16*>(out);
          o[0] = background[0], o[1] = background[1], o[2] = background[2], o[3] = 0;
        } else {
          out[0] = 0, out[1] = UInt8(background[0]), out[2] = UInt8(background[1]), out[3] = UInt8(background[2]);
        }
        if (alphaOut) {
          // Fully transparent: the inverted alpha's maximum.
          if (alphaBytes == 2) *reinterpret_cast<UInt16*>(alphaOut) = 0xFFFF;
          else *alphaOut = 0xFF;
        }
        continue;
      }
      if (translation) {
        // The centre lies within a hair of the source pixel's centre.
        const std::size_t sx = std::size_t(x), sy = std::size_t(srcH - 1 - SInt64(y));
        std::copy_n(src + sy * srcRB + sx * pixelBytes, pixelBytes, out);
        if (alphaOut) std::copy_n(srcA + sy * srcARB + sx * alphaBytes, alphaBytes, alphaOut);
        continue;
      }
      readFiltered(x, y, jac, out, alphaOut);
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
  if (cancel) return false;

  // 7. Into the document.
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
