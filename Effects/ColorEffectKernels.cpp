/*
 * Runs five per-pixel colour effects in place: each wraps the context in EffectPixels and gives
 * mapRGBPixels a lambda that overwrites the channels through its references, with the largest
 * stored value as its last argument. Three work directly on stored integers; the thermic and
 * inversion effects scale to 0-1, go through HSL and return by toStored. No state passes from one
 * pixel to the next.
 */
#include "Effects/ColorEffectKernels.h"

#include <cstdint>
#include <cstdlib>

#include "Effects/EffectPixels.h"
#include "Effects/HSLConversions.h"

namespace od {

namespace {

// Values in 0-1 go back as trunc(value x maximum).
inline int toStored(double v, int maximum) { return static_cast<int>(v * maximum); }

}  // namespace

void applyAtmosphereToContext(CGContextRef context) {
  mapRGBPixels(EffectPixels(context), 1, [](int& r, int& g, int& b, int) {
    const int r0 = r, g0 = g, b0 = b;
    r = (g0 + b0) >> 1;
    g = (r0 + b0) >> 1;
    b = (r0 + g0) >> 1;
  });
}

void applyFreezeToContext(CGContextRef context) {
  mapRGBPixels(EffectPixels(context), 1, [](int& r, int& g, int& b, int maximum) {
    const std::int64_t R = r, G = g, B = b;
    // nr and ng feed the next lines before they are limited, so they may exceed the maximum: red
    // 255 gives 382, then 573, then 1432. Limiting nr first would make ng 382.
    const std::int64_t nr = static_cast<std::int64_t>(1.5 * static_cast<double>(std::llabs(R - G - B)));
    const std::int64_t ng = static_cast<std::int64_t>(1.5 * static_cast<double>(std::llabs(G - B - nr)));
    const std::int64_t nb = static_cast<std::int64_t>(1.5 * static_cast<double>(std::llabs(B - nr - ng)));
    r = static_cast<int>(nr > maximum ? maximum : nr);
    g = static_cast<int>(ng > maximum ? maximum : ng);
    b = static_cast<int>(nb > maximum ? maximum : nb);
  });
}

void applyThermicToContext(CGContextRef context) {
  mapRGBPixels(EffectPixels(context), 8, [](int& r, int& g, int& b, int maximum) {
    const double m = (static_cast<double>(r) / maximum + static_cast<double>(g) / maximum +
                      static_cast<double>(b) / maximum) /
                     3.0 * 360.0;
    // Rises from 0.35 at black towards 0.70 as m nears 120, then is 0.5 from there on: m = 60
    // gives 0.525.
    const double lightness = m < 120.0 ? m / 120.0 * 0.35 + 0.35 : 0.5;
    double nr, ng, nb;
    hslToRGB((360.0 - m) / 360.0, 0.75, lightness, &nr, &ng, &nb);
    r = toStored(nr, maximum);
    g = toStored(ng, maximum);
    b = toStored(nb, maximum);
  });
}

void invertHueOrLuminance(CGContextRef context, int mode) {
  mapRGBPixels(EffectPixels(context), 8, [mode](int& r, int& g, int& b, int maximum) {
    double h, s, l;
    rgbToHSL(static_cast<double>(r) / maximum, static_cast<double>(g) / maximum, static_cast<double>(b) / maximum, &h,
             &s, &l);
    // With the hue reflected, values above 2/3 come out negative and hslToRGB has to read them
    // modulo 1: magenta, 5/6, becomes -1/6 and so stays magenta.
    if (mode == 1)
      l = 1.0 - l;
    else
      h = 2.0 / 3.0 - h;
    double nr, ng, nb;
    hslToRGB(h, s, l, &nr, &ng, &nb);
    r = toStored(nr, maximum);
    g = toStored(ng, maximum);
    b = toStored(nb, maximum);
  });
}

void shiftColorChannels(CGContextRef context, int rightward) {
  mapRGBPixels(EffectPixels(context), 1, [rightward](int& r, int& g, int& b, int) {
    // Copies, because r and g are overwritten while their old values are still needed.
    const int r0 = r, g0 = g, b0 = b;
    if (rightward == 0) {
      r = g0;
      g = b0;
      b = r0;
    } else {
      r = b0;
      g = r0;
      b = g0;
    }
  });
}

}  // namespace od
