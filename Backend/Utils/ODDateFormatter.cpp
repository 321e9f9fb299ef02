/*
 * Walks typed UTF-8 text one code point at a time and refuses it at the first letter or combining
 * mark the field does not allow; the two methods share the scan and differ only in their
 * predicate.
 */
#include "Backend/Utils/ODDateFormatter.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace od {
namespace {

// Letters as the platform's letter set counts them: letters and combining marks.
bool isLetter(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }

template <class Allowed>
bool hasNoLettersBut(std::string_view s, Allowed allowed) {
  int32_t i = 0, n = int32_t(s.size() > INT32_MAX ? INT32_MAX : s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  while (i < n) {
    UChar32 c;
    U8_NEXT(bytes, i, n, c);
    // U8_NEXT gives a negative value for ill-formed bytes; they count as no letter.
    if (c >= 0 && isLetter(c) && !allowed(c)) return false;
  }
  return true;
}

}  // namespace

bool ODDateFormatter::isPartialStringValid(std::string_view partial) const {
  return hasNoLettersBut(partial, [](UChar32) { return false; });
}

bool ODTimeFormatter::isPartialStringValid(std::string_view partial) const {
  return hasNoLettersBut(partial, [](UChar32 c) {
    return c == 'A' || c == 'P' || c == 'M' || c == 'a' || c == 'p' || c == 'm';
  });
}

}  // namespace od
