// Mordane, the toned black-and-white conversion: a grey value mixed from a luminance
// estimate and a two-channel mix chosen by an angle, an automatic contrast curve with
// brightness and contrast, and three tint tables. Plain functions over a record the
// caller owns; 32-bit pixels (a first byte, then red, green, blue), changed in place.
#pragma once

#include <cstdint>
#include <type_traits>

namespace od {

struct MordaneRec {
  std::uint8_t redTable[256];    // tint tables: output channel for a grey value
  std::uint8_t greenTable[256];
  std::uint8_t blueTable[256];
  double factor;                 // share of the channel mix in the grey value, 0 to 1
  std::int16_t contrast;         // contrast strength, 80 after initialisation
  std::int16_t brightness;       // positive brightens
  std::int32_t alpha;            // mixer angle: red 0, green 120, blue 240 degrees
  double tintFactor;             // 0 to 1
  std::int32_t tintAlpha;        // tint angle in degrees
  std::uint32_t histogram[256];  // luminance index of the analysed image
  std::uint8_t toneCurve[256];
};

static_assert(std::is_trivially_copyable_v<MordaneRec>, "records are copied byte for byte");

/// Zeroes the record, sets identity tint tables and the initial values, analyses the
/// pixels and computes the tone curve.
void initMordaneFromImage(MordaneRec* rec, const void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                          std::int64_t height);
/// Counts the luminance index of every pixel into a fresh histogram; the four lowest and
/// four highest bins are then cleared.
void accumulateMordaneHistogram(MordaneRec* rec, const void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                                std::int64_t height);
/// Builds the tone curve from the histogram, brightness and contrast.
void computeMordaneToneCurve(MordaneRec* rec);
/// Builds the tint tables from the tint factor and angle (identity without tint).
void computeMordaneTintTables(MordaneRec* rec);
/// Converts the pixels in place; the first byte of each pixel is not touched.
void applyMordaneToRows(const MordaneRec* rec, void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                        std::int64_t height);

}  // namespace od
