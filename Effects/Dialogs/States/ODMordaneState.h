// The rules of the Mordane dialog without a toolkit: the record's values in the controls'
// units (100 the neutral brightness and contrast), the three controls' mappings and the
// text of the six values that the Mordane batch function keeps as its options.
#pragma once

#include <cstdint>
#include <string>

#include "Effects/Velcron/Mordane.h"

namespace od {

inline constexpr double kMordaneTopRadius = 136, kMordaneSideRadius = 54;

/// Brightness and contrast in control units (0 to 200) to and from the record.
std::int16_t mordaneBrightnessField(double value);
double mordaneBrightnessValue(std::int16_t field);
std::int16_t mordaneContrastField(double value);
double mordaneContrastValue(std::int16_t field);

/// The controls' points written into the record: the channel mix (top), the tint
/// (right), brightness and contrast (left); radius 0 to 1, angle in degrees.
void setMordaneMix(MordaneRec& rec, double radius, double angle);
void setMordaneTint(MordaneRec& rec, double radius, double angle);
void setMordaneBrightnessContrast(MordaneRec& rec, double radius, double angle);

/// "factor,contrast,brightness,alpha,tintFactor,tintAlpha" with two decimals each.
std::string mordaneSettingsText(const MordaneRec& rec);

}  // namespace od
