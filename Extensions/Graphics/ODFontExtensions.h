// Fonts of the interface: the font of a font-family number as the core stores it (the
// classic numbering of the old font manager, mapped to fontconfig families), and the
// browser's text font at the user's browser text size.
#pragma once

#include <QFont>

#include <cstdint>
#include <string>

#include "Backend/Utils/Drawing/FontFamilies.h"

namespace od {

/// The font of the family number at the size in points; the label font of that size when
/// the number is unknown or its family is not installed.
QFont fontWithFamily(std::uint32_t familyNumber, std::int16_t size);
/// The label font (the interface's general font) at the size.
QFont labelFontOfSize(double size);
/// The system font size adjusted by the user's browser text-size setting.
double browserViewsFontSize();
/// The system font at browserViewsFontSize().
QFont browserViewsFont();

}  // namespace od
