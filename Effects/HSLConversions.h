// Hue, saturation and lightness in the common double-precision model, all in 0-1:
// lightness (max + min) / 2, saturation (max - min) over (max + min) up to lightness
// 0.5 and over (2 - max - min) above; hue -1 marks a grey colour. The colour effects,
// the colour temperature and the vignetting correction work through these.
#pragma once

namespace od {

inline void rgbToHSL(double r, double g, double b, double* hue, double* saturation, double* lightness) {
  const double mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const double mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const double l = (mx + mn) / 2.0;
  *lightness = l;
  if (mx == mn) {
    *saturation = 0.0;
    *hue = -1.0;
    return;
  }
  const double d = mx - mn;
  *saturation = l <= 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
  double h;
  if (r == mx)
    h = (g - b) / d;
  else if (g == mx)
    h = 2.0 + (b - r) / d;
  else
    h = 4.0 + (r - g) / d;
  h /= 6.0;
  if (h < 0.0) h += 1.0;
  *hue = h;
}

namespace hsl_detail {
inline double hueToComponent(double p, double q, double t) {
  // The hue circle wraps: a hue pushed below 0 or past 1 comes back from the other side.
  t -= static_cast<double>(static_cast<long long>(t));
  if (t < 0.0) t += 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}
}  // namespace hsl_detail

inline void hslToRGB(double hue, double saturation, double lightness, double* r, double* g, double* b) {
  if (saturation == 0.0) {
    *r = *g = *b = lightness;
    return;
  }
  const double q = lightness < 0.5 ? lightness * (1.0 + saturation) : lightness + saturation - lightness * saturation;
  const double p = 2.0 * lightness - q;
  *r = hsl_detail::hueToComponent(p, q, hue + 1.0 / 3.0);
  *g = hsl_detail::hueToComponent(p, q, hue);
  *b = hsl_detail::hueToComponent(p, q, hue - 1.0 / 3.0);
}

}  // namespace od
