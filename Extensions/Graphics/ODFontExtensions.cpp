#include "Extensions/Graphics/ODFontExtensions.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <array>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

namespace od {
namespace {

struct FamilyEntry {
  std::uint32_t number;
  // Families tried in order; the last is a fontconfig generic name that always resolves.
  std::array<const char*, 3> families;
};

// The classic family numbers that documents and settings of old still carry.
constexpr FamilyEntry kFamilies[] = {
    {0, {"Chicago", "DejaVu Sans", "sans-serif"}},
    {1, {"Geneva", "DejaVu Sans", "sans-serif"}},
    {2, {"New York", "DejaVu Serif", "serif"}},
    {3, {"Geneva", "DejaVu Sans", "sans-serif"}},
    {4, {"Monaco", "DejaVu Sans Mono", "monospace"}},
    {5, {"Venice", "URW Chancery L", "cursive"}},
    {6, {"London", "DejaVu Serif", "serif"}},
    {7, {"Athens", "DejaVu Serif", "serif"}},
    {8, {"San Francisco", "DejaVu Sans", "sans-serif"}},
    {9, {"Toronto", "DejaVu Sans", "sans-serif"}},
    {11, {"Cairo", "DejaVu Sans", "sans-serif"}},
    {12, {"Los Angeles", "DejaVu Sans", "sans-serif"}},
    {13, {"Zapf Dingbats", "Dingbats", "sans-serif"}},
    {14, {"Bookman", "URW Bookman", "serif"}},
    {15, {"Helvetica Narrow", "Liberation Sans Narrow", "sans-serif"}},
    {16, {"Palatino", "P052", "serif"}},
    {18, {"Zapf Chancery", "Z003", "cursive"}},
    {20, {"Times", "Liberation Serif", "serif"}},
    {21, {"Helvetica", "Liberation Sans", "sans-serif"}},
    {22, {"Courier", "Liberation Mono", "monospace"}},
    {23, {"Symbol", "Standard Symbols PS", "serif"}},
    {24, {"Taliesin", "DejaVu Sans", "sans-serif"}},
    {33, {"Avant Garde", "URW Gothic", "sans-serif"}},
    {34, {"New Century Schoolbook", "C059", "serif"}},
};

const FamilyEntry* entryFor(std::uint32_t number) {
  for (const FamilyEntry& e : kFamilies)
    if (e.number == number) return &e;
  return nullptr;
}

}  // namespace

std::string fontFamilyNameForNumber(std::uint32_t familyNumber) {
  const FamilyEntry* e = entryFor(familyNumber);
  if (!e) return {};
  for (std::size_t i = 0; i + 1 < e->families.size(); ++i)
    if (QFontDatabase::hasFamily(QString::fromUtf8(e->families[i]))) return e->families[i];
  return e->families.back();
}

QFont labelFontOfSize(double size) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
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
  const double system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
  return ODUserDefaults::adjustedBrowserFontSize(system > 0 ? system : 13);
}

QFont browserViewsFont() { return labelFontOfSize(browserViewsFontSize()); }

}  // namespace od
