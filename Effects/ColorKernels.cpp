/*
 * Converts colours between RGB and hue, saturation and value, and changes bitmap contexts in place
 * through lookup tables. The public entry points check the pixel size first and then hand over to
 * a shared template, one for grey and one for RGB, whose component type must match that size. The
 * RGB kernel builds its tables before it writes a pixel, then works through the image in bands of
 * rows: tone tables first, then saturation, then hue. Hue turns go through the 16-bit conversions
 * even for 8-bit images, so levels are widened before and narrowed after.
 */
#include "Effects/ColorKernels.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Backend/Utils/RowBands.h"

namespace od {
namespace {

// Rounding to nearest, halves away from zero.
std::int32_t roundHalfAway(double v) { return std::int32_t(std::lround(v)); }

// Needed because hsv16ToRGB16 works with truncated products that can overshoot. For s = v = 65535
// and the largest fraction, p is 510 and x is 65344, and their sum 65854 has to become 65535.
std::int32_t limit16(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, 0, 65535)); }

// One unit of shift is 256 hue steps, so 256 units are a full turn. The remainder is taken twice
// because % keeps the sign of a negative sum: hue 100 with shift -1 gives -156, which becomes
// 65380. The result always lies in 0..65535, the range hsv16ToRGB16 needs in order to write its
// outputs.
std::int32_t rotateHue(std::int32_t h, std::int32_t shift) {
  return std::int32_t(((std::int64_t(h) + std::int64_t(shift) * 256) % 65536 + 65536) % 65536);
}

// The layout of one kind of RGB context: component type, maximum, and where red sits.
template <typename T>
struct RGBLayout;
template <>
struct RGBLayout<std::uint8_t> {
  static constexpr std::int32_t kMax = 255;
  static constexpr int kRed = 1;  // alpha or skipped byte first
  static constexpr std::size_t kTableSize = 256;
  // 257 maps 255 exactly to 65535. The shift in narrow() undoes it without loss, since c * 257 is
  // c * 256 + c.
  static std::int32_t wide(std::int32_t c) { return c * 257; }
  static std::int32_t narrow(std::int32_t c) { return c >> 8; }
};
template <>
struct RGBLayout<std::uint16_t> {
  static constexpr std::int32_t kMax = 65535;
  static constexpr int kRed = 0;  // alpha or skipped component last
  static constexpr std::size_t kTableSize = 65536;
  static std::int32_t wide(std::int32_t c) { return c; }
  static std::int32_t narrow(std::int32_t c) { return c; }
};

// Adjusts one RGB context whose components are of type T. The caller must have checked the pixel
// size, since the loops step four components a pixel. Pixels take one of two roads: a pure table
// lookup when only brightness and contrast change, or tables followed by saturation and hue. All
// allocations come before the first pixel write, so running out of memory leaves the image as it
// was.
template <typename T>
void adjustRGB(CGContextRef context, const ColorAdjustment& a, bool progressFlag, ProgressReporter* progress) {
  using L = RGBLayout<T>;
  auto* base = static_cast<std::uint8_t*>(context ? CGBitmapContextGetData(context) : nullptr);
  if (!base) return;
  const std::size_t width = CGBitmapContextGetWidth(context);
  const std::size_t height = CGBitmapContextGetHeight(context);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);

  // Three tables in a row, red, green and blue; channel c's level i sits at c * kTableSize + i.
  std::vector<std::int32_t> tables;
  try {
    tables.resize(3 * L::kTableSize);
  } catch (const std::bad_alloc&) {
    return;  // no table, no change
  }
  const double centre = double(L::kMax) / 2.0;
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < L::kTableSize; ++i) {
      // 16 bits: the offset of one 8-bit level is 65535 / 255 = 257.
      const double offset = L::kMax == 255 ? a.brightness[c] + 127.5 : (a.brightness[c] + 127.5) * 65535.0 / 255.0;
      // Contrast pivots on the middle of the range, so that point moves by brightness alone. In 8
      // bits, level 100 with contrast 1.3 and brightness 30 gives -27.5 * 1.3 + 157.5 = 121.75,
      // stored as 122.
      const double v = (double(i) - centre) * a.contrast[c] + offset;
      tables[std::size_t(c) * L::kTableSize + i] = v <= 0 ? 0 : v >= L::kMax ? L::kMax : roundHalfAway(v);
    }
  // Saturation becomes a whole percentage so that the pixel loop can stay in integers. A factor
  // that rounds to 100 counts as unchanged.
  const std::int64_t sat = std::llround(a.saturation * 100);
  const bool noHue = a.hueShift[0] == 0 && a.hueShift[1] == 0 && a.hueShift[2] == 0;
  // Equal shifts turn the hue of the whole pixel; unequal ones turn each primary separately. The
  // two need different code in the pixel loop.
  const bool commonHue = !noHue && a.hueShift[0] == a.hueShift[1] && a.hueShift[1] == a.hueShift[2];
  // Each primary turned alone depends on its own level only: the three colours it gives
  // for every level, looked up instead of converted at every pixel.
  std::vector<std::int32_t> turned;
  if (!noHue && !commonHue) {
    try {
      // Three source channels, each with kTableSize levels of three output components: 2304
      // entries for 8 bits, 589824 for 16.
      turned.resize(3 * 3 * L::kTableSize);
    } catch (const std::bad_alloc&) {
      return;
    }
    for (int c = 0; c < 3; ++c) {
      std::int32_t* t = turned.data() + std::size_t(c) * 3 * L::kTableSize;
      for (std::size_t i = 0; i < L::kTableSize; ++i) {
        std::int32_t alone[3] = {0, 0, 0};
        alone[c] = std::int32_t(i);
        // A channel without a shift keeps its exact level. Sending it through the conversions
        // would alter it: red 65535 comes back as 65535, 510, 191.
        if (a.hueShift[c] != 0) {
          std::int32_t h = 0, s = 0, v = 0, out[3] = {0, 0, 0};
          rgb16ToHSV16(L::wide(alone[0]), L::wide(alone[1]), L::wide(alone[2]), &h, &s, &v);
          hsv16ToRGB16(rotateHue(h, a.hueShift[c]), s, v, &out[0], &out[1], &out[2]);
          for (int k = 0; k < 3; ++k) alone[k] = L::narrow(out[k]);
        }
        for (int k = 0; k < 3; ++k) t[3 * i + std::size_t(k)] = alone[k];
      }
    }
  }

  // Brightness and contrast alone: each component looked up in its channel's table, in
  // tables of the component's own type (every entry lies within 0 ... kMax).
  std::vector<T> plainTables;
  const bool plain = noHue && sat == 100;
  if (plain) {
    try {
      plainTables.assign(tables.begin(), tables.end());
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  // The tables through local pointers: the pixel stores (bytes) could otherwise alias
  // them, and every lookup would reload the vectors' data.
  const std::int32_t* const table = tables.data();
  const std::int32_t* const turnedTable = turned.data();
  const T* const plainTable = plainTables.data();

  // A hue turn costs a few dozen operations a pixel, the rest a few.
  forRowBands(height, width * (noHue ? 4 : 32), [&](std::size_t first, std::size_t end) {
    // Only the band that starts at row 0 reports, so a single band calls the reporter. The
    // percentage counts that band's own rows: with 50 of them, the first row reports 2 and the
    // last 100.
    const bool reporting = progressFlag && progress && first == 0;
    // The lambda captures by reference, so the values are copied into locals here; otherwise a
    // byte store could count as changing them and force a reload for every pixel.
    const std::int32_t* const t = table;
    const T* const tr = plainTable;
    // The plain tables exist only when the plain road runs; no offset from an empty one.
    const T* const tg = tr ? tr + L::kTableSize : nullptr;
    const T* const tb = tr ? tr + 2 * L::kTableSize : nullptr;
    const std::int64_t s = sat;
    const bool oneHue = commonHue, someHue = !noHue;
    const std::int32_t hue0 = a.hueShift[0];
    for (std::size_t row = first; row < end; ++row) {
      // Starting at red makes p[0], p[1] and p[2] the three colours in both layouts. The fourth
      // component of the pixel is neither read nor written.
      T* p = reinterpret_cast<T*>(base + row * rowBytes) + L::kRed;
      if (plain) {
        for (std::size_t x = 0; x < width; ++x, p += 4) {
          const T r = tr[p[0]], g = tg[p[1]], b = tb[p[2]];
          p[0] = r;
          p[1] = g;
          p[2] = b;
        }
        if (reporting) reportProgressValue(progress, SInt32(((row - first) * 100 + 100) / (end - first)));
        continue;
      }
      for (std::size_t x = 0; x < width; ++x, p += 4) {
        std::int32_t rgb[3] = {t[p[0]], t[L::kTableSize + p[1]], t[2 * L::kTableSize + p[2]]};
        if (s != 100) {
          // Luminance weights sum to 100 and saturation is in percent, so both terms carry a
          // factor of 10000. For 200, 100, 50 at 50 % the weighted sum is 12450, and red becomes
          // (200 * 5000 + 12450 * 50) / 10000 = 162.
          const std::int64_t lum =
              (30 * std::int64_t(rgb[0]) + 59 * std::int64_t(rgb[1]) + 11 * std::int64_t(rgb[2])) * (100 - s);
          for (std::int32_t& c : rgb) {
            const std::int64_t n = std::int64_t(c) * s * 100 + lum;
            // Saturation above 100 can push a component out of range on either side. Values
            // between -10000 and 0 need no case of their own, as the division truncates them to 0.
            c = n <= -10000 ? 0 : n >= 10000 * (std::int64_t(L::kMax) + 1) ? L::kMax : std::int32_t(n / 10000);
          }
        }
        if (oneHue) {
          std::int32_t h = 0, hs = 0, v = 0;
          rgb16ToHSV16(L::wide(rgb[0]), L::wide(rgb[1]), L::wide(rgb[2]), &h, &hs, &v);
          std::int32_t out[3] = {0, 0, 0};
          hsv16ToRGB16(rotateHue(h, hue0), hs, v, &out[0], &out[1], &out[2]);
          for (int c = 0; c < 3; ++c) rgb[c] = L::narrow(out[c]);
        } else if (someHue) {
          // Each shifted primary turned alone; the three colours added, each sum limited.
          const std::int32_t* r = turnedTable + 3 * std::size_t(rgb[0]);
          // Channel blocks are 3 * kTableSize entries long, so green level 100 in 8 bits starts at
          // 3 * (256 + 100) = 1068.
          const std::int32_t* g = turnedTable + 3 * (L::kTableSize + std::size_t(rgb[1]));
          const std::int32_t* b = turnedTable + 3 * (2 * L::kTableSize + std::size_t(rgb[2]));
          for (int c = 0; c < 3; ++c) rgb[c] = std::min<std::int32_t>(r[c] + g[c] + b[c], L::kMax);
        }
        // Whichever branch ran, the values lie within 0..kMax, so the cast loses nothing.
        for (int c = 0; c < 3; ++c) p[c] = T(rgb[c]);
      }
      if (reporting) reportProgressValue(progress, SInt32(((row - first) * 100 + 100) / (end - first)));
    }
  });
}

// Replaces each grey pixel by its table entry. The context must have passed hasLayout for T's
// size, and the table must hold an entry for every value T can take, because the pixel indexes it
// unchecked.
template <typename T>
void applyGrayTable(CGContextRef context, const std::vector<T>& table) {
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t width = CGBitmapContextGetWidth(context);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  for (std::size_t row = 0; row < CGBitmapContextGetHeight(context); ++row) {
    T* p = reinterpret_cast<T*>(base + row * rowBytes);
    for (std::size_t x = 0; x < width; ++x) p[x] = table[p[x]];
  }
}

// A null context or one without pixel memory is refused before anything else is asked of it. The
// layout is judged by bits per pixel alone, not by component order.
bool hasLayout(CGContextRef context, std::size_t bitsPerPixel) {
  return context && CGBitmapContextGetData(context) && CGBitmapContextGetBitsPerPixel(context) == bitsPerPixel;
}

}  // namespace

// Hue is built in units of 65536 per sixth of the circle and divided by 6 at the end. The helper f
// gives a component's distance from the maximum as 0..32768 of the spread, so 2 * f spans one
// sixth. For 60000, 20000, 3000, f(g) is 22995, and (65536 - 45990) / 6 gives hue 3257.
void rgb16ToHSV16(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t* h, std::int32_t* s, std::int32_t* v) {
  const std::int64_t V = std::max({r, g, b});
  const std::int64_t m = std::min({r, g, b});
  std::int64_t H = 0, S = 0;
  // Black would divide by zero below, and so would grey in f, where the spread d is 0. Both keep
  // hue 0.
  if (V != 0) {
    S = 2 * ((V - m) * 32768 / V);
    if (V != m) {
      const std::int64_t d = V - m;
      auto f = [&](std::int64_t c) { return ((V - c) * 32768 + (V - c) / 2) / d; };
      // Red is tested first, so it wins ties. Pure red takes the upper end of the circle: 5 *
      // 65536 + 65536, over 6, is 65536, which the final limit turns into 65535.
      if (V == r)
        H = g == m ? 5 * 65536 + 2 * f(b) : 65536 - 2 * f(g);
      else if (V == g)
        H = b == m ? 65536 + 2 * f(r) : 3 * 65536 - 2 * f(b);
      else
        H = r == m ? 3 * 65536 + 2 * f(g) : 5 * 65536 - 2 * f(r);
      H /= 6;
    }
  }
  *h = std::int32_t(std::min<std::int64_t>(H, 65535));
  *s = std::int32_t(std::min<std::int64_t>(S, 65535));
  *v = std::int32_t(std::min<std::int64_t>(V, 65535));
}

void rgb8ToHSV16(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t* h, std::int32_t* s, std::int32_t* v) {
  rgb16ToHSV16(r * 257, g * 257, b * 257, h, s, v);
}

void hsv16ToRGB16(std::int32_t h, std::int32_t s, std::int32_t v, std::int32_t* r, std::int32_t* g, std::int32_t* b) {
  // Value 0 is black whatever the hue, since this comes before the sector is looked at.
  if (v == 0) {
    *r = *g = *b = 0;
    return;
  }
  const std::int64_t V = v, S = s, H = h;
  // The lowest component comes from 8-bit products and so is only approximate: full saturation and
  // value leave 510 here, not 0.
  const std::int64_t p = V - (S >> 8) * (V >> 8);
  const std::int64_t k = 6 * H;
  // The high bits of 6 * H name the sixth of the circle, the next ten the place within it. Hue
  // 21845 gives 131070, which is sector 1 with fraction 1023.
  const std::int64_t sector = k >> 16;
  const std::int64_t fraction = (k >> 6) & 1023;
  const std::int64_t x = ((V >> 6) * (S >> 6) * fraction) >> 14;
  const std::int32_t t = limit16(p + x), q = limit16(V - x), P = std::int32_t(p), W = std::int32_t(V);
  switch (sector) {
    case 0: *r = W; *g = t; *b = P; break;
    case 1: *r = q; *g = W; *b = P; break;
    case 2: *r = P; *g = W; *b = t; break;
    case 3: *r = P; *g = q; *b = W; break;
    case 4: *r = t; *g = P; *b = W; break;
    case 5: *r = W; *g = P; *b = q; break;
    default: break;  // a hue outside the circle leaves the outputs alone
  }
}

void hsv16ToRGB8(std::int32_t h, std::int32_t s, std::int32_t v, std::int32_t* r, std::int32_t* g, std::int32_t* b) {
  hsv16ToRGB16(h, s, v, r, g, b);
  *r >>= 8;
  *g >>= 8;
  *b >>= 8;
}

void rgbToHSVDouble(double r, double g, double b, double* h, double* s, double* v) {
  const double V = std::max({r, g, b});
  const double m = std::min({r, g, b});
  *v = V;
  *s = V == 0 ? 0 : (V - m) / V;
  // Black and grey have no spread, so they must leave before the divisions by d.
  if (*s == 0) {
    *h = kUndefinedHue;
    return;
  }
  const double d = V - m;
  const double dr = (V - r) / d, dg = (V - g) / d, db = (V - b) / d;
  double hue = r == V ? db - dg : g == V ? 2 + dr - db : 4 + dg - dr;
  hue *= 60;
  // Only the red case can go negative: magenta gives 0 - 1 = -1, so -60, which becomes 300
  // degrees.
  if (hue < 0) hue += 360;
  *h = hue;
}

void hsvToRGBDouble(double h, double s, double v, double* r, double* g, double* b) {
  // Grey returns before the hue is used, so kUndefinedHue from rgbToHSVDouble is accepted here.
  if (s == 0) {
    *r = *g = *b = v;
    return;
  }
  // 360 degrees is the same as 0 and would otherwise land in sector 6. Hue 150 gives 2.5: sector
  // 2, halfway through.
  const double hh = h == 360 ? 0 : h / 60;
  const int i = int(std::trunc(hh));
  const double f = hh - i;
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    default: *r = v; *g = p; *b = q; break;
  }
}

// Clamping comes before rounding so that the narrowing cast always fits. Level 100 with contrast 2
// and brightness 10 gives 82.5, stored as 83.
void applyBrightnessContrastToGrayContext8(CGContextRef context, std::int32_t brightness, double contrast) {
  if (!hasLayout(context, 8)) return;
  std::vector<std::uint8_t> table(256);
  for (int i = 0; i < 256; ++i)
    table[std::size_t(i)] =
        std::uint8_t(roundHalfAway(std::clamp((i - 127.5) * contrast + 127.5 + brightness, 0.0, 255.0)));
  applyGrayTable(context, table);
}

// A brightness level is 256 steps here, while the 16-bit RGB kernel uses 257. If the table can't
// be allocated, the image stays unchanged.
void applyBrightnessContrastToGrayContext16(CGContextRef context, std::int32_t brightness, double contrast) {
  if (!hasLayout(context, 16)) return;
  std::vector<std::uint16_t> table;
  try {
    table.resize(65536);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int i = 0; i < 65536; ++i)
    table[std::size_t(i)] = std::uint16_t(
        roundHalfAway(std::clamp((i - 32767.5) * contrast + 32767.5 + 256.0 * brightness, 0.0, 65535.0)));
  applyGrayTable(context, table);
}

void applyColorAdjustToRGBContext16(CGContextRef context, const ColorAdjustment& adjustment, bool progressFlag,
                                    ProgressReporter* progress) {
  // 64 bits are four 16-bit components, which is the step adjustRGB<std::uint16_t> takes per
  // pixel.
  if (hasLayout(context, 64)) adjustRGB<std::uint16_t>(context, adjustment, progressFlag, progress);
}

void applyColorAdjustToRGBContext8(CGContextRef context, const ColorAdjustment& adjustment, bool progressFlag,
                                   ProgressReporter* progress) {
  if (hasLayout(context, 32)) adjustRGB<std::uint8_t>(context, adjustment, progressFlag, progress);
}

}  // namespace od
