/*
 * Orders names by walking two case-folded strings in step and, while the context's preference is
 * on, comparing runs of digits as numbers. The entry points that take a kind or Pascal strings end
 * in that same walk. Only when a text is missing do the Pascal bytes go to compareNaturalOrder,
 * which is not given the context.
 */
#include "Backend/Shared/Preferences/NameComparisons.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <climits>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringComparisons.h"

namespace od {
namespace {

bool numberSorting(ODBContextManager* context) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  return bridge && bridge->useNumberSorting();
}

bool isDigit16(char16_t c) { return c >= '0' && c <= '9'; }

// Folding makes "IMG9" and "img9" compare equal. The length is capped because StringPiece counts
// in int32_t.
icu::UnicodeString folded(const std::string& s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), int32_t(std::min<std::size_t>(s.size(), INT32_MAX))));
  u.foldCase();
  return u;
}

}  // namespace

int compareStringsWithSortingPreference(ODBContextManager* context, const std::string& a, const std::string& b) {
  const bool numeric = numberSorting(context);
  icu::UnicodeString x = folded(a), y = folded(b);
  int32_t i = 0, j = 0;
  const int32_t nx = x.length(), ny = y.length();
  while (i < nx && j < ny) {
    char16_t cx = x.charAt(i), cy = y.charAt(j);
    if (numeric && isDigit16(cx) && isDigit16(cy)) {
      // Digit runs by value: leading zeros skipped, then the longer run is larger.
      while (i < nx && x.charAt(i) == '0')
        ++i;
      while (j < ny && y.charAt(j) == '0')
        ++j;
      // The runs are never converted to integers, so their length cannot overflow anything.
      // "img10" against "img9" has runs of 2 and 1 digits and gives 1; "img09" loses its zero and
      // ties with "img9".
      int32_t ei = i, ej = j;
      while (ei < nx && isDigit16(x.charAt(ei)))
        ++ei;
      while (ej < ny && isDigit16(y.charAt(ej)))
        ++ej;
      if (ei - i != ej - j)
        return ei - i < ej - j ? -1 : 1;
      for (; i < ei; ++i, ++j)
        if (x.charAt(i) != y.charAt(j))
          return x.charAt(i) < y.charAt(j) ? -1 : 1;
      // Both indices already stand behind their runs, so the single-character step below must be
      // skipped.
      continue;
    }
    if (cx != cy)
      return cx < cy ? -1 : 1;
    ++i;
    ++j;
  }
  // One string is used up and was equal so far, so the longer one sorts after it.
  if (i < nx)
    return 1;
  if (j < ny)
    return -1;
  return 0;
}

long compareByKindThenName(ODBContextManager* context, long kindA, long kindB, const std::string& nameA,
                           const std::string& nameB) {
  if (kindA != kindB)
    return kindA - kindB;
  return compareStringsWithSortingPreference(context, nameA, nameB);
}

int comparePascalNamesNaturally(ODBContextManager* context, ConstStr255Param pascalA, ConstStr255Param pascalB,
                                const std::string* a, const std::string* b) {
  if (a && b)
    return compareStringsWithSortingPreference(context, *a, *b);
  return compareNaturalOrder(pascalA ? pascalA + 1 : nullptr, pascalB ? pascalB + 1 : nullptr,
                             pascalA ? pascalA[0] : 0, pascalB ? pascalB[0] : 0);
}

int compareNamesNaturally(ODBContextManager* context, const std::string* a, const std::string* b) {
  // Zero-filled, so a missing text becomes an empty Pascal string. With both texts present these
  // buffers go unused and the full strings are compared.
  Str255 pa{}, pb{};
  if (a)
    getStr255(*a, pa);
  if (b)
    getStr255(*b, pb);
  return comparePascalNamesNaturally(context, pa, pb, a, b);
}

}  // namespace od
