// The per-pixel correction: input curves, hue rotation, hue- and grey-dependent chroma
// change, saturation, output curves and tint. Integer table work for 8-bit samples; the
// same steps in single precision with interpolated lookups for 16-bit and float samples.
#include <algorithm>
#include <cmath>

#include "Effects/Velcron/Velcron.h"
#include "Effects/Velcron/VelcronPixels.h"

namespace od {
namespace {

using namespace velcron_pixels;

constexpr int kCircle = 393216;  // six sixths of 65,536

/// The colour of a hue sector (0 to 5) from its largest component V and the falling (q),
/// rising (u) and smallest (p) ones.
template <class T>
inline void fromSector(int sector, T V, T p, T q, T u, T& r, T& g, T& b) {
  switch (sector) {
    case 0: r = V, g = u, b = p; break;
    case 1: r = q, g = V, b = p; break;
    case 2: r = p, g = V, b = u; break;
    case 3: r = p, g = q, b = V; break;
    case 4: r = u, g = p, b = V; break;
    default: r = V, g = p, b = q; break;
  }
}

/// Rotates the hue of (r, g, b) by a units of 1/128 of 60 degrees; returns the new hue index.
int rotateHue8(int& r, int& g, int& b, int a, const std::uint16_t* divTable) {
  const int V = std::max({r, g, b}), mn = std::min({r, g, b}), d = V - mn;
  const int S = V == 0 ? 0 : (d * 65536) / V;
  int H = 0;
  if (V != 0 && S != 0) {
    if (r == V) H = divTable[d] * (g - b);
    else if (g == V) H = divTable[d] * (b - r) + 131072;
    else H = divTable[d] * (r - g) + 262144;
  }
  H += a * 512;
  if (H < 0) H += kCircle;
  if (H > kCircle - 1) H -= kCircle;
  if (H == 0 && S == 0) {
    r = g = b = V;
  } else {
    const int F = H & 65535;
    const int p = ((65536 - S) * V) >> 16;
    const int q = ((65536 - (S >> 8) * (F >> 8)) * V) >> 16;
    const int u = ((65536 - (S >> 8) * ((65536 - F) >> 8)) * V) >> 16;
    fromSector(H >> 16, V, p, q, u, r, g, b);
  }
  return ((H >> 8) * 10922) >> 16;
}

/// The float form: the difference rounded for the reciprocal and the saturation, the new
/// components kept as floats.
int rotateHueFloat(float& r, float& g, float& b, int a, const std::uint16_t* divTable) {
  const float V = std::max({r, g, b}), mn = std::min({r, g, b});
  const int d = std::clamp(int(std::lround(V - mn)), 0, 255);
  const float S = V > 0 ? float(d) * 65536.0f / V : 0.0f;
  float H = 0;
  if (V > 0 && S != 0) {
    if (r == V) H = float(divTable[d]) * (g - b);
    else if (g == V) H = float(divTable[d]) * (b - r) + 131072.0f;
    else H = float(divTable[d]) * (r - g) + 262144.0f;
  }
  H += float(a * 512);
  if (H < 0) H += float(kCircle);
  if (H >= float(kCircle)) H -= float(kCircle);
  H = std::clamp(H, 0.0f, float(kCircle - 1));
  if (H == 0 && S == 0) {
    r = g = b = V;
  } else {
    const int sector = std::min(5, int(H / 65536.0f));
    const float F = H - float(sector) * 65536.0f;
    const float scale = V / 65536.0f;
    const float p = (65536.0f - S) * scale;
    const float q = (65536.0f - (S / 256.0f) * (F / 256.0f)) * scale;
    const float u = (65536.0f - (S / 256.0f) * ((65536.0f - F) / 256.0f)) * scale;
    fromSector(sector, V, p, q, u, r, g, b);
  }
  return ((int(H) >> 8) * 10922) >> 16;
}

/// A table read at a fractional position (clamped to the table), interpolated.
inline float lookup(const std::uint8_t* table, float position) {
  if (!(position > 0.0f)) return table[0];
  if (position >= 255.0f) return table[255];
  const int i = int(position);
  const float q = position - float(i);
  return float(table[i]) + q * float(int(table[i + 1]) - int(table[i]));
}

inline int nearest(float v) { return std::clamp(int(std::lround(v)), 0, 255); }

/// The saturation factor as the kernel uses it: a value that is not a number means none,
/// and the range is kept where every conversion to an integer is defined.
inline double usableSaturation(double x) { return std::isfinite(x) ? std::clamp(x, 0.0, 64.0) : 1.0; }

/// Steps 2 to 10 on one pixel of 8-bit values, in place.
inline void correctPixel8(int& r, int& g, int& b, const SCorrectorTables& t, double x) {
  int R = t.RedConversionTable[r], G = t.GreenConversionTable[g], B = t.BlueConversionTable[b];
  int h = hueIndex(R, G, B, t.DivTable6);
  const int a = t.HueAdjustTable[h] - 128;
  if (a != 0) h = rotateHue8(R, G, B, a, t.DivTable);
  const int f = t.HueFactorTable[h] - 128;
  const int C = 255 - R, M = 255 - G, Y = 255 - B;
  int K = std::min({C, M, Y});
  int chroma[3] = {C - K, M - K, Y - K};
  // A positive hue factor moves ink from grey into chroma, a negative one adds grey.
  const int tf = (t.BlackFactorTable[K] * f) >> 8;
  for (int& c : chroma) {
    if (c <= 0) continue;
    const int v = t.SquareValueTable[c] * tf;
    if ((v >> 6) > 0) {
      c += v >> 6;
      K -= v >> 7;
    } else {
      K += -(v >> 6);
    }
  }
  K = std::max(K, 0);
  if (x != 1.0) {
    const double c = chroma[0], m = chroma[1], y = chroma[2];
    if (x < 1.0) K = int(std::min(255.0, std::trunc(K + (0.5 * c + 0.28 * m + 0.22 * y) * (1 - x) * 1.48)));
    else K = int(std::max(0.0, std::trunc(K + (0.55 * c + 0.25 * m + 0.2 * y) * (1 - x) * 1.1)));
    for (int& v : chroma) v = int(v * x);
  }
  r = t.RedAdjustTable[std::clamp(chroma[0] + K, 0, 255)];
  g = t.GreenAdjustTable[std::clamp(chroma[1] + K, 0, 255)];
  b = t.BlueAdjustTable[std::clamp(chroma[2] + K, 0, 255)];
  if (t.TintFactor > 0) {
    const double tint = t.TintFactor;
    r = int(std::clamp(r * (1 - tint) + t.TintCurveR[r] * tint, 0.0, 255.0));
    g = int(std::clamp(g * (1 - tint) + t.TintCurveG[g] * tint, 0.0, 255.0));
    b = int(std::clamp(b * (1 - tint) + t.TintCurveB[b] * tint, 0.0, 255.0));
  }
}

/// The same steps on values 0.0 to 255.0.
inline void correctPixelFloat(float& r, float& g, float& b, const SCorrectorTables& t, float x) {
  float R = lookup(t.RedConversionTable, r), G = lookup(t.GreenConversionTable, g),
        B = lookup(t.BlueConversionTable, b);
  int h = hueIndex(nearest(R), nearest(G), nearest(B), t.DivTable6);
  const int a = t.HueAdjustTable[h] - 128;
  if (a != 0) h = rotateHueFloat(R, G, B, a, t.DivTable);
  const float f = float(t.HueFactorTable[h] - 128);
  const float C = 255.0f - R, M = 255.0f - G, Y = 255.0f - B;
  float K = std::min({C, M, Y});
  float chroma[3] = {C - K, M - K, Y - K};
  const float tf = f * lookup(t.BlackFactorTable, K) / 256.0f;
  for (float& c : chroma) {
    if (!(c > 0)) continue;
    const float v = lookup(t.SquareValueTable, c) * tf / 64.0f;
    if (v > 0) {
      c += v;
      K -= v / 2;
    } else {
      K += -v;
    }
  }
  K = std::max(K, 0.0f);
  if (x != 1.0f) {
    const float c = chroma[0], m = chroma[1], y = chroma[2];
    if (x < 1.0f) K = std::min(255.0f, K + (0.5f * c + 0.28f * m + 0.22f * y) * (1 - x) * 1.48f);
    else K = std::max(0.0f, K + (0.55f * c + 0.25f * m + 0.2f * y) * (1 - x) * 1.1f);
    for (float& v : chroma) v *= x;
  }
  r = lookup(t.RedAdjustTable, std::min(chroma[0] + K, 255.0f));
  g = lookup(t.GreenAdjustTable, std::min(chroma[1] + K, 255.0f));
  b = lookup(t.BlueAdjustTable, std::min(chroma[2] + K, 255.0f));
  if (t.TintFactor > 0) {
    const float tint = float(t.TintFactor);
    r = std::clamp(r * (1 - tint) + lookup(t.TintCurveR, r) * tint, 0.0f, 255.0f);
    g = std::clamp(g * (1 - tint) + lookup(t.TintCurveG, g) * tint, 0.0f, 255.0f);
    b = std::clamp(b * (1 - tint) + lookup(t.TintCurveB, b) * tint, 0.0f, 255.0f);
  }
}

void correctRowWide(std::uint8_t* row, std::int64_t width, const Layout& L, const SCorrectorTables& t,
                    double saturation) {
  const float x = float(usableSaturation(saturation));
  for (std::int64_t i = 0; i < width; ++i, row += L.bytesPerPixel) {
    float r, g, b;
    if (L.kind == SampleKind::k16) {
      r = read16(row, L.red) / 256.0f;
      g = read16(row, L.green) / 256.0f;
      b = read16(row, L.blue) / 256.0f;
      correctPixelFloat(r, g, b, t, x);
      // At most 255 x 256 = 65,280.
      write16(row, L.red, std::uint16_t(std::lround(r * 256.0f)));
      write16(row, L.green, std::uint16_t(std::lround(g * 256.0f)));
      write16(row, L.blue, std::uint16_t(std::lround(b * 256.0f)));
    } else {
      r = readFloat(row, L.red) * 255.0f;
      g = readFloat(row, L.green) * 255.0f;
      b = readFloat(row, L.blue) * 255.0f;
      correctPixelFloat(r, g, b, t, x);
      writeFloat(row, L.red, r / 255.0f);
      writeFloat(row, L.green, g / 255.0f);
      writeFloat(row, L.blue, b / 255.0f);
    }
  }
}

}  // namespace

void correctVelcronRow8(std::uint8_t* row, std::int64_t width, int layout, const SCorrectorTables& t,
                        double saturation) {
  Layout L;
  if (width < 1 || !layoutFor(layout, &L) || L.kind != SampleKind::k8) return;
  saturation = usableSaturation(saturation);
  for (std::int64_t i = 0; i < width; ++i, row += L.bytesPerPixel) {
    int r = row[L.red], g = row[L.green], b = row[L.blue];
    correctPixel8(r, g, b, t, saturation);
    row[L.red] = std::uint8_t(r);
    row[L.green] = std::uint8_t(g);
    row[L.blue] = std::uint8_t(b);
  }
}

void applyVelcronCorrection(VelcronParms* p, void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                            std::int64_t height, int layout) {
  Layout L;
  if (height < 1 || width < 1 || !pixels || !layoutFor(layout, &L)) return;
  std::uint8_t* base = static_cast<std::uint8_t*>(pixels);
  const SCorrectorTables& t = p->mCurves;
  forRowBands(height, width, 1, [&](int, std::int64_t first, std::int64_t end) {
    for (std::int64_t y = first; y < end; ++y) {
      std::uint8_t* row = base + y * bytesPerRow;
      if (L.kind == SampleKind::k8) correctVelcronRow8(row, width, layout, t, p->mSaturationAmount);
      else correctRowWide(row, width, L, t, p->mSaturationAmount);
    }
  });
}

}  // namespace od
