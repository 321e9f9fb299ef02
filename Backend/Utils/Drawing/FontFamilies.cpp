/*
 * Turns a classic font-family number into a family name by searching a fixed table and asking
 * fontconfig about the candidates in turn. The calls spelled Fc... go through the loaded function
 * table, so the first query may load the library. No answer is cached: another call for the same
 * number repeats the search and the queries.
 */
#include "Backend/Utils/Drawing/FontFamilies.h"

#include "Backend/Utils/Drawing/FontconfigApi.h"

#include <array>

namespace od {
namespace {

struct FamilyEntry {
  std::uint32_t number;
  // Families tried in order; the last is a fontconfig generic name that always resolves.
  std::array<const char*, 3> families;
};

// The numbers have gaps (10, 17 and 19, for instance), so an entry is found by its number field,
// not by its position.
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

}  // namespace

bool isFontFamilyInstalled(const std::string& family) {
  // FcInit must succeed before the other calls; it answers false when the library is missing.
  if (family.empty() || !FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
  // FcFontList returns just the fonts that match the pattern, while a best-match query would
  // answer with a substitute for an absent family.
  FcFontSet* found = properties ? FcFontList(nullptr, pattern, properties) : nullptr;
  const bool installed = found && found->nfont > 0;
  if (found) FcFontSetDestroy(found);
  if (properties) FcObjectSetDestroy(properties);
  FcPatternDestroy(pattern);
  return installed;
}

std::string fontFamilyNameForNumber(std::uint32_t familyNumber) {
  for (const FamilyEntry& e : kFamilies) {
    if (e.number != familyNumber) continue;
    // The last candidate is left out of the test, since a generic name is an alias and not an
    // installed family. Number 4 tries Monaco, then DejaVu Sans Mono, then returns monospace
    // untested.
    for (std::size_t i = 0; i + 1 < e.families.size(); ++i)
      if (isFontFamilyInstalled(e.families[i])) return e.families[i];
    return e.families.back();
  }
  return {};
}

}  // namespace od
