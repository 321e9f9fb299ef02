// The stored adjustment set the adjustment benchmarks time (colour, levels, highlights
// and shadows, sharpen edges) and libvips 8.14 doing the same steps: vips_linear
// (brightness and contrast), vips_maplut (levels, then the highlights and shadows curve)
// and vips_sharpen.
#pragma once

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"

namespace od::bench {

inline od::ODImageEffects benchSet() {
  od::ODImageEffects set = od::ODImageEffects::defaultEffectSet();
  set.sortInDefaultOrder();
  auto* color = static_cast<od::ODImageEffectBrightnessContrast*>(set.fetchEffectOfType(od::kEffectBrightnessContrast));
  color->brightnessAll = 110;
  color->contrastAll = 115;
  auto* levels = static_cast<od::ODImageEffectLevels*>(set.fetchEffectOfType(od::kEffectLevels));
  levels->low = 10;
  levels->high = 240;
  levels->medium = 1.2;
  auto* hs = static_cast<od::ODImageEffectHighlightsShadows*>(set.fetchEffectOfType(od::kEffectHighlightsShadows));
  hs->highlights = 0.8;
  hs->shadows = 0.2;
  static_cast<od::ODImageEffectSharpenEdges*>(set.fetchEffectOfType(od::kEffectSharpenEdges))->sharpness = 40;
  return set;
}

inline int vipsSameSteps(VipsImage* in, VipsImage** out) {
  // Brightness +10 % of the range and contrast x 1.15 about the middle.
  const double a[3] = {1.15, 1.15, 1.15}, b[3] = {25.5 - 0.15 * 127.5 + 0, 25.5 - 0.15 * 127.5, 25.5 - 0.15 * 127.5};
  VipsImage *linear = nullptr, *cast = nullptr, *levels = nullptr, *tone = nullptr;
  std::vector<unsigned char> lut1(256), lut2(256);
  for (int v = 0; v < 256; ++v) {
    const double t = std::clamp((v - 10) / 230.0, 0.0, 1.0);
    lut1[std::size_t(v)] = static_cast<unsigned char>(std::lround(255 * std::pow(t, 1 / 1.2)));
    const double x = v / 255.0;
    const double shaped = x + 0.2 * (1 - x) * (1 - x) * x - 0.2 * x * x * (1 - x);
    lut2[std::size_t(v)] = static_cast<unsigned char>(std::lround(255 * std::clamp(shaped, 0.0, 1.0)));
  }
  VipsImage* l1 = vips_image_new_from_memory_copy(lut1.data(), 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
  VipsImage* l2 = vips_image_new_from_memory_copy(lut2.data(), 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
  int r = vips_linear(in, &linear, a, b, 3, nullptr);
  if (!r) r = vips_cast(linear, &cast, VIPS_FORMAT_UCHAR, nullptr);
  if (!r) r = vips_maplut(cast, &levels, l1, nullptr);
  if (!r) r = vips_maplut(levels, &tone, l2, nullptr);
  if (!r) r = vips_sharpen(tone, out, nullptr);
  for (VipsImage* i : {linear, cast, levels, tone, l1, l2})
    if (i) g_object_unref(i);
  return r;
}

}  // namespace od::bench
