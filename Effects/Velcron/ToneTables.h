// Table operations shared by the Velcron correction and the Mordane conversion: blends
// with the identity, bump curves, smoothing, the tone curve from black and white points,
// and the tint tables by angle.
#pragma once

#include <cstdint>

namespace od::tone {

/// out[i] = i + trunc((amount x (table[i] - i) + 127) / 255), clamped: 255 gives the
/// table, 0 the identity, negative amounts move the other way. out may be table.
void identityBlend(const std::uint8_t* table, int amount, std::uint8_t* out);
/// Adds amount x bump / 128 to the identity; a negative amount gives the inverse of the
/// curve for -amount, so that it undoes it.
void bumpCurve(const std::uint8_t* bump, int amount, std::uint8_t* out);
/// One smoothing pass in place; the end entries stay.
void smoothTable(std::uint8_t* table);

/// Black and white points of a histogram: lo from the darkest 6/256 of the pixels
/// (clamped to 10..250), hi from the brightest 1/64 (clamped to 30..250).
template <class Bin>
void histogramEnds(const Bin* histogram, int* lo, int* hi) {
  std::uint64_t total = 0;
  for (int k = 0; k < 256; ++k) total += std::uint64_t(histogram[k]);
  const std::uint64_t low = (total * 6) >> 8, high = total >> 6;
  int l = 0;
  for (std::uint64_t sum = 0; l < 256 && sum < low; ++l) sum += std::uint64_t(histogram[l]);
  int h = 255;
  if (high > 0) {
    int k = 255;
    for (std::uint64_t sum = 0; k >= 0 && sum < high; --k) sum += std::uint64_t(histogram[k]);
    h = k;  // one below the last bin added
  }
  *lo = l < 10 ? 10 : l > 250 ? 250 : l;
  *hi = h < 30 ? 30 : h > 250 ? 250 : h;
}

/// A range narrower than 150 levels widened to 150 around its middle; near 0 the window
/// loses width at the top instead of moving up, near 255 it moves down.
void widenedEnds(int* lo, int* hi);
/// The output levels of the black and white points under a contrast strength: positive
/// stretches toward 13 and 242, negative compresses.
void contrastEnds(int lo, int hi, int strength, int* loOut, int* hiOut);

/// The tone curve from the black and white points: widened, the contrast strength
/// applied, close points pulled apart, and a B-spline through the result.
void toneSpline(int lo, int hi, int contrast, std::uint8_t* out);

/// The three tint tables for an angle in degrees (neighbouring stored sets blended), each
/// then blended with the identity by amount.
void tintTables(int angle, int amount, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);

}  // namespace od::tone
