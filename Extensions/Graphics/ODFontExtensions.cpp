/*
 * Picks interface fonts, with the system's general font as the fallback for families that can't be
 * named.
 */
#include "Extensions/Graphics/ODFontExtensions.h"

#include <QFontDatabase>
#include <QFontInfo>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Drawing/FontFamilies.h"

namespace od {

QFont labelFontOfSize(double size) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // Zero or a negative size keeps the system font's own size.
  if (size > 0) font.setPointSizeF(size);
  return font;
}

QFont fontWithFamily(std::uint32_t familyNumber, std::int16_t size) {
  const std::string family = fontFamilyNameForNumber(familyNumber);
  if (family.empty()) return labelFontOfSize(size);
  QFont font(QString::fromStdString(family));
  if (size > 0) font.setPointSize(size);
  return font;
}

double browserViewsFontSize() {
  // Qt answers -1 for a font sized in pixels, so 13 stands in.
  const double system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
  return ODUserDefaults::adjustedBrowserFontSize(system > 0 ? system : 13);
}

QFont browserViewsFont() { return labelFontOfSize(browserViewsFontSize()); }

}  // namespace od
