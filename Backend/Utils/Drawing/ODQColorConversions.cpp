/*
 * Converts colours between RGB and HSV, in an integer version with 8-bit RGB and a floating-point
 * version with 16-bit RGB, and between sRGB and CIE L*a*b*. Both RGB to HSV routes share one hue
 * calculation, which works on ratios and so accepts either scale. The wrappers for RGBColor and
 * HSVColor do nothing when the output pointer is null. No state is kept between calls.
 */
#include "Backend/Utils/Drawing/ODQColorConversions.h"

#include <algorithm>
#include <cmath>

namespace od {

namespace {

// Hue as a fraction of the full turn, [0, 1), of a colour whose largest component is
// mx and whose components span d; 0 for greys. Independent of the components' scale.
double hueFraction(double r, double g, double b, double mx, double d) {
  // A grey has no spread; leaving here also avoids a division by zero below.
  if (d <= 0) return 0;
  double hue;
  // The exact comparison is sound because mx is a copy of one of the components. On a tie the
  // formulas agree: yellow (1, 1, 0) gives 1 from the red branch and 2 - 1 = 1 from the green one.
  if (r == mx)
    hue = (g - b) / d;
  else if (g == mx)
    hue = 2 + (b - r) / d;
  else
    hue = 4 + (r - g) / d;
  hue /= 6;
  // Reds that lean to blue come out negative: (1, 0, 0.5) gives -0.5 / 6, about -0.083, which
  // wraps to 0.917.
  return hue < 0 ? hue + 1 : hue;
}

}  // namespace

void hsvToRGB8(std::uint16_t h, std::uint16_t s, std::uint16_t v, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
  std::uint32_t R = v, G = v, B = v;
  if (s != 0) {
    // The top part of h * 6 is the sector and the low 16 bits are the position within it. Hue
    // 21845 gives 131070, so sector 1 and f 65534; at full saturation and value that is green (0,
    // 255, 0).
    const std::uint32_t h6 = std::uint32_t(h) * 6;
    const std::uint32_t sector = std::min<std::uint32_t>(h6 >> 16, 5), f = h6 & 0xFFFF;
    // Each product is at most 65535 * 65535 = 4294836225, which still fits in 32 unsigned bits.
    const std::uint32_t p = v * (65535u - s) / 65535u;
    const std::uint32_t q = v * (65535u - std::uint32_t((std::uint64_t(s) * f) >> 16)) / 65535u;
    const std::uint32_t t = v * (65535u - std::uint32_t((std::uint64_t(s) * (65535u - f)) >> 16)) / 65535u;
    switch (sector) {
      case 0: R = v, G = t, B = p; break;
      case 1: R = q, G = v, B = p; break;
      case 2: R = p, G = v, B = t; break;
      case 3: R = p, G = q, B = v; break;
      case 4: R = t, G = p, B = v; break;
      default: R = v, G = p, B = q; break;
    }
  }
  *r = std::uint8_t(R >> 8);
  *g = std::uint8_t(G >> 8);
  *b = std::uint8_t(B >> 8);
}

void rgb8ToHSV(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8, std::uint16_t* h, std::uint16_t* s, std::uint16_t* v) {
  const double r = r8 * 257.0, g = g8 * 257.0, b = b8 * 257.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  *v = std::uint16_t(mx);
  *s = mx > 0 ? std::uint16_t(d * 65535.0 / mx) : 0;
  const double hue = hueFraction(r, g, b, mx, d);
  *h = std::uint16_t(std::min(hue * 65535.0, 65535.0));
}

namespace {
std::uint16_t to16(double v) { return std::uint16_t(std::uint32_t(std::clamp(v, 0.0, 1.0) * 65535.0)); }
}  // namespace

void ODQConvertRGBColorToHSV(RGBColor c, HSVColor* out) {
  if (!out) return;
  const double r = c.red / 65535.0, g = c.green / 65535.0, b = c.blue / 65535.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  const double hue = hueFraction(r, g, b, mx, d);
  out->hue = to16(hue);
  out->saturation = to16(mx > 0 ? d / mx : 0);
  out->value = to16(mx);
}

void ODQConvertHSVColorToRGB(HSVColor hsv, RGBColor* out) {
  if (!out) return;
  const double h = hsv.hue / 65535.0, s = hsv.saturation / 65535.0, v = hsv.value / 65535.0;
  double r = v, g = v, b = v;
  if (s > 0) {
    // Hue 65535 is exactly 1, a full turn, and is treated as 0; otherwise the sector would be 6.
    const double h6 = h >= 1 ? 0 : h * 6;
    const int sector = int(h6);
    const double f = h6 - sector, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  *out = {to16(r), to16(g), to16(b)};
}

void ODQConvertHSVColorToRGB8Kernel(HSVColor hsv, RGBColor* out) {
  if (!out) return;
  std::uint8_t r, g, b;
  hsvToRGB8(hsv.hue, hsv.saturation, hsv.value, &r, &g, &b);
  // An 8-bit sample widens by 257 (the byte repeated): 255 becomes 65535. Multiplying by
  // 65535 and keeping 16 bits would give 65281 for 255.
  *out = {std::uint16_t(r * 257), std::uint16_t(g * 257), std::uint16_t(b * 257)};
}

void ODQConvertRGBFlagsToHSV(RGBColor c, HSVColor* out) {
  if (!out) return;
  // The kernel takes the colour's own components (high bytes); 0/1 flags of "component
  // is full" would turn every colour into one of eight corners.
  rgb8ToHSV(std::uint8_t(c.red >> 8), std::uint8_t(c.green >> 8), std::uint8_t(c.blue >> 8), &out->hue,
            &out->saturation, &out->value);
}

void ODQConvertRGBToLab(float* L, float* a, float* b, float red, float green, float blue) {
  // Undoes the sRGB transfer curve, because the matrix below needs linear light.
  auto lin = [](float c) {
    const float v = c / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  const float r = lin(red), g = lin(green), bl = lin(blue);
  const float X = (0.4124f * r + 0.3576f * g + 0.1805f * bl) * 100.0f;
  const float Y = (0.2126f * r + 0.7152f * g + 0.0722f * bl) * 100.0f;
  const float Z = (0.0193f * r + 0.1192f * g + 0.9505f * bl) * 100.0f;
  // The straight piece near zero keeps black exact: f(0) is 16/116, so L is 16 - 16 = 0. White has
  // Y = 100 and f = 1, so L is 100.
  auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
  const float fx = f(X / 95.047f), fy = f(Y / 100.0f), fz = f(Z / 108.883f);
  if (L) *L = 116.0f * fy - 16.0f;
  if (a) *a = 500.0f * (fx - fy);
  if (b) *b = 200.0f * (fy - fz);
}

void ODQConvertLabToRGB(float* red, float* green, float* blue, float L, float a, float b) {
  const float fy = (L + 16.0f) / 116.0f, fx = a / 500.0f + fy, fz = fy - b / 200.0f;
  // The inverse tests the cube against the same threshold, so that each value returns through the
  // branch it came by.
  auto inv = [](float t) {
    const float c = t * t * t;
    return c > 0.008856f ? c : (t - 16.0f / 116.0f) / 7.787f;
  };
  const float X = inv(fx) * 95.047f / 100.0f, Y = inv(fy), Z = inv(fz) * 108.883f / 100.0f;
  const float r = 3.2406f * X - 1.5372f * Y - 0.4986f * Z;
  const float g = -0.9689f * X + 1.8758f * Y + 0.0415f * Z;
  const float bl = 0.0557f * X - 0.2040f * Y + 1.0570f * Z;
  // Colours outside sRGB can give negative components here; they take the linear branch, so pow
  // never gets a negative base.
  auto gam = [](float c) { return c > 0.0031308f ? 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f : 12.92f * c; };
  if (red) *red = gam(r) * 255.0f;
  if (green) *green = gam(g) * 255.0f;
  if (blue) *blue = gam(bl) * 255.0f;
}

std::uint16_t ODQLowWord(std::uint32_t v) { return std::uint16_t(v & 0xFFFF); }

}  // namespace od
