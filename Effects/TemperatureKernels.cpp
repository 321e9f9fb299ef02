#include "Effects/TemperatureKernels.h"

#include <cmath>

#include "Effects/EffectPixels.h"
#include "Effects/HSLConversions.h"

namespace od {

namespace {

std::int64_t limitByte(double v) {
  const auto i = static_cast<std::int64_t>(v);
  return i < 0 ? 0 : (i > 255 ? 255 : i);
}

}  // namespace

void kelvinToRGB(std::int64_t kelvin, std::int64_t* red, std::int64_t* green, std::int64_t* blue) {
  if (kelvin < 1000) kelvin = 1000;
  if (kelvin > 40000) kelvin = 40000;
  const std::int64_t t = kelvin / 100;
  const auto td = static_cast<double>(t);
  *red = t <= 66 ? 255 : limitByte(329.698727446 * std::pow(td - 60.0, -0.1332047592));
  *green = t <= 66 ? limitByte(99.4708025861 * std::log(td) - 161.1195681661)
                   : limitByte(288.1221695283 * std::pow(td - 60.0, -0.0755148492));
  if (t >= 66)
    *blue = 255;
  else if (t <= 19)
    *blue = 0;
  else
    *blue = limitByte(138.5177312231 * std::log(td - 10.0) - 305.0447927307);
}

void applyColorTemperatureToContext(CGContextRef context, int kelvin, int strength) {
  std::int64_t rt, gt, bt;
  kelvinToRGB(kelvin, &rt, &gt, &bt);
  const double s = strength / 100.0;
  const double tr = s * static_cast<double>(rt) / 255.0, tg = s * static_cast<double>(gt) / 255.0,
               tb = s * static_cast<double>(bt) / 255.0;
  mapRGBPixels(EffectPixels(context), 12, [=](int& r, int& g, int& b, int maximum) {
    const double fr = static_cast<double>(r) / maximum, fg = static_cast<double>(g) / maximum,
                 fb = static_cast<double>(b) / maximum;
    double h, sat, lightness;
    rgbToHSL(fr, fg, fb, &h, &sat, &lightness);
    double mh, ms, ml;
    rgbToHSL(fr * (1.0 - s) + tr, fg * (1.0 - s) + tg, fb * (1.0 - s) + tb, &mh, &ms, &ml);
    double nr, ng, nb;
    hslToRGB(mh, ms, lightness, &nr, &ng, &nb);
    r = static_cast<int>(nr * maximum);
    g = static_cast<int>(ng * maximum);
    b = static_cast<int>(nb * maximum);
  });
}

}  // namespace od
