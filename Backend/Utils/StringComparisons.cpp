/*
 * Compares, searches and folds text for equality tests, matching and sorting, with ICU doing the
 * Unicode work. The Pascal string functions that fold or order decode to UTF-16 first; the natural
 * order walks raw bytes and hands each piece of plain text to the UTF-8 comparison; name sorting
 * uses per-thread ICU collators, either directly or through sort keys. The orderings return -1, 0
 * or 1. Where ICU cannot supply a normalizer or collator, the code goes on with unnormalized text
 * or plain byte order and reports no error.
 */
#include "Backend/Utils/StringComparisons.h"

#include <unicode/normalizer2.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "Backend/Utils/MacTypesExtensions.h"

namespace od {
namespace {

icu::UnicodeString decoded(ConstStr255Param p) {
  std::string s = stringWithPascalString(p);
  return icu::UnicodeString::fromUTF8(s);
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Diacritics dropped: decomposed, without the non-spacing marks.
icu::UnicodeString withoutDiacritics(const icu::UnicodeString& u) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return u;
  // The result stays decomposed, so it compares properly only with text that also went through
  // here: "é" becomes "e", but a Hangul syllable comes back as its separate letters.
  icu::UnicodeString d = nfd->normalize(u, status);
  if (U_FAILURE(status)) return u;
  icu::UnicodeString out;
  // Steps by code point, so a surrogate pair is classified and copied as one character.
  for (int32_t i = 0; i < d.length(); i = d.moveIndex32(i, 1)) {
    UChar32 c = d.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
  }
  return out;
}

bool isDigit16(char16_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// Exact match of the converted strings: no case folding and no normalization, unlike
// comparePascalStrings.
bool pascalStringsEqual(ConstStr255Param a, ConstStr255Param b) {
  return stringWithPascalString(a) == stringWithPascalString(b);
}

bool comparePascalStrings(ConstStr255Param a, ConstStr255Param b, bool caseSensitive, bool diacriticsSensitive) {
  icu::UnicodeString x = decoded(a), y = decoded(b);
  // This path needs no later normalization, because withoutDiacritics already decomposes both
  // sides.
  if (!diacriticsSensitive) {
    x = withoutDiacritics(x);
    y = withoutDiacritics(y);
  }
  if (!caseSensitive) {
    x.foldCase();
    y.foldCase();
  }
  if (diacriticsSensitive) {
    // Canonically equal texts (precomposed or not) are the same text.
    UErrorCode status = U_ZERO_ERROR;
    if (const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status); U_SUCCESS(status)) {
      x = nfd->normalize(x, status);
      y = nfd->normalize(y, status);
    }
  }
  return x == y;
}

int comparePascalStringsNumerically(ConstStr255Param a, ConstStr255Param b) {
  icu::UnicodeString x = decoded(a), y = decoded(b);
  x.foldCase();
  y.foldCase();
  int32_t i = 0, j = 0, nx = x.length(), ny = y.length();
  while (i < nx && j < ny) {
    char16_t cx = x.charAt(i), cy = y.charAt(j);
    if (isDigit16(cx) && isDigit16(cy)) {
      while (i < nx && x.charAt(i) == '0') ++i;
      while (j < ny && y.charAt(j) == '0') ++j;
      int32_t ei = i, ej = j;
      while (ei < nx && isDigit16(x.charAt(ei))) ++ei;
      while (ej < ny && isDigit16(y.charAt(ej))) ++ej;
      // With leading zeros skipped, the longer run is the larger number. No value is computed, so
      // a run of any length cannot overflow: "file10" against "file9" is 2 digits against 1 and
      // gives 1.
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      for (; i < ei; ++i, ++j)
        if (x.charAt(i) != y.charAt(j)) return x.charAt(i) < y.charAt(j) ? -1 : 1;
      // Both indexes now stand past their runs, so "a007" and "a7" end up as 0 although the texts
      // differ.
      continue;
    }
    if (cx != cy) return cx < cy ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < nx) return 1;
  if (j < ny) return -1;
  return 0;
}

// A null pointer or a length of zero or less counts as empty text. If either side is not valid
// UTF-8, both are compared as raw bytes.
int compareCStringsUTF8(const char* a, long lengthA, const char* b, long lengthB) {
  std::string_view x = (a && lengthA > 0) ? std::string_view(a, std::size_t(lengthA)) : std::string_view();
  std::string_view y = (b && lengthB > 0) ? std::string_view(b, std::size_t(lengthB)) : std::string_view();
  if (isValidUTF8(x) && isValidUTF8(y)) {
    // UTF-16 order differs from UTF-8 byte order only for characters past U+FFFF.
    icu::UnicodeString ux = icu::UnicodeString::fromUTF8(icu::StringPiece(x.data(), int32_t(std::min<size_t>(x.size(), INT32_MAX))));
    icu::UnicodeString uy = icu::UnicodeString::fromUTF8(icu::StringPiece(y.data(), int32_t(std::min<size_t>(y.size(), INT32_MAX))));
    // Compares UTF-16 units: U+FF5E sorts after U+1F600, whose first unit is D83D, while their
    // UTF-8 bytes (EF against F0) would sort the other way.
    return sign(ux.compare(uy));
  }
  return sign(x.compare(y));
}

// Alternates between plain text and stretches of blanks with an optional number. Both lengths
// follow both pointers here, unlike in compareCStringsUTF8.
int compareNaturalOrder(const unsigned char* a, const unsigned char* b, long lengthA, long lengthB) {
  std::size_t la = (a && lengthA > 0) ? std::size_t(lengthA) : 0;
  std::size_t lb = (b && lengthB > 0) ? std::size_t(lengthB) : 0;
  if (la == 0 && lb == 0) return 0;
  auto isBlank = [](unsigned char c) { return c == 32 || c == 202; };
  auto isDigit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  auto isSpecial = [&](unsigned char c) { return isBlank(c) || isDigit(c); };
  // Rank of a stretch position: blank, non-breaking space, past the end, other.
  auto rank = [](const unsigned char* s, std::size_t pos, std::size_t end) {
    if (pos >= end) return 2;
    if (s[pos] == 32) return 0;
    if (s[pos] == 202) return 1;
    return 3;
  };

  std::size_t ia = 0, ib = 0;
  for (;;) {
    std::size_t ea = ia, eb = ib;
    while (ea < la && !isSpecial(a[ea])) ++ea;
    while (eb < lb && !isSpecial(b[eb])) ++eb;
    int c = compareCStringsUTF8(reinterpret_cast<const char*>(a + ia), long(ea - ia),
                                reinterpret_cast<const char*>(b + ib), long(eb - ib));
    if (c) return c;
    // The texts so far are equal, so the side with something left is greater: "ab" sorts before
    // "ab1".
    if (ea == la || eb == lb) {
      if (ea < la) return 1;
      if (eb < lb) return -1;
      return 0;
    }
    std::size_t sa = ea, sb = eb;
    while (sa < la && isBlank(a[sa])) ++sa;
    while (sb < lb && isBlank(b[sb])) ++sb;
    std::size_t endA = sa, endB = sb;
    // Numbers decide before the blanks in front of them: "a 2" sorts after "a1". Only when the
    // values are equal does the stretch comparison below look at blanks and leading zeros.
    if (sa < la && sb < lb && isDigit(a[sa]) && isDigit(b[sb])) {
      std::size_t za = sa, zb = sb;
      while (za < la && a[za] == '0') ++za;
      while (zb < lb && b[zb] == '0') ++zb;
      std::size_t ra = za, rb = zb;
      while (ra < la && isDigit(a[ra])) ++ra;
      while (rb < lb && isDigit(b[rb])) ++rb;
      if (ra - za != rb - zb) return ra - za > rb - zb ? 1 : -1;
      for (std::size_t k = 0; k < ra - za; ++k)
        if (a[za + k] != b[zb + k]) return a[za + k] > b[zb + k] ? 1 : -1;
      endA = ra;
      endB = rb;
    }
    // Breaks ties by rank from the start of the stretch. "a 1" sorts before "a1" (blank 0 against
    // digit 3), and "a01" after "a1" (digit 3 against past the end 2).
    std::size_t n = std::max(endA - ea, endB - eb);
    for (std::size_t k = 0; k < n; ++k) {
      int ra = rank(a, ea + k, endA), rb = rank(b, eb + k, endB);
      if (ra != rb) return ra > rb ? 1 : -1;
    }
    // Both sides stood on a blank or digit, so equal stretches have the same nonzero length and
    // each pass moves forward; the loop therefore ends.
    ia = endA;
    ib = endB;
    if (ia == la && ib == lb) return 0;
  }
}

bool containsIgnoringCaseAndDiacritics(const std::string& text, const std::string& part) {
  icu::UnicodeString x = withoutDiacritics(icu::UnicodeString::fromUTF8(text));
  icu::UnicodeString y = withoutDiacritics(icu::UnicodeString::fromUTF8(part));
  x.foldCase();
  y.foldCase();
  // A part made only of non-spacing marks is empty by now and is found in any text, like an empty
  // part.
  return y.isEmpty() || x.indexOf(y) >= 0;
}

std::string foldedText(const std::string& text, bool foldCase, bool removeDiacritics) {
  // With neither option the bytes are returned untouched, without a round trip through UTF-16 that
  // would replace invalid UTF-8.
  if (!foldCase && !removeDiacritics) return text;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (removeDiacritics) u = withoutDiacritics(u);
  if (foldCase) u.foldCase();
  std::string out;
  u.toUTF8String(out);
  return out;
}

namespace {

/// The collators of one thread (a collator is not shared between threads while it
/// compares), one with digit runs by value and one without, opened on first use.
struct NameCollators {
  UCollator* plain = nullptr;
  UCollator* numeric = nullptr;
  bool opened = false;
  ~NameCollators() {
    if (plain) ucol_close(plain);
    if (numeric) ucol_close(numeric);
  }
  static UCollator* open(bool digitsByValue) {
    UErrorCode status = U_ZERO_ERROR;
    // The C locale's collation is the order of the character codes (capitals before
    // small letters): such a process takes the root collation, the language-neutral one.
    const std::string locale = uloc_getDefault();
    const bool neutral = locale.empty() || locale == "c" || locale.rfind("en_US_POSIX", 0) == 0;
    UCollator* collator = ucol_open(neutral ? "" : locale.c_str(), &status);
    if (U_FAILURE(status)) {
      // The default locale's collator could not be opened, so the root collation is tried before
      // giving up with null.
      if (collator) ucol_close(collator);
      status = U_ZERO_ERROR;
      collator = ucol_open("", &status);
      if (U_FAILURE(status)) {
        if (collator) ucol_close(collator);
        return nullptr;
      }
    }
    // Secondary strength: accents count after the letters, case and width not at all.
    ucol_setStrength(collator, UCOL_SECONDARY);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, digitsByValue ? UCOL_ON : UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return collator;
  }
  UCollator* get(bool digitsByValue) {
    if (!opened) {
      plain = open(false);
      numeric = open(true);
      // Set even when opening failed, so a failure is not retried on every comparison; get then
      // keeps returning null. A later change of the default locale does not reach this thread's
      // collators.
      opened = true;
    }
    return digitsByValue ? numeric : plain;
  }
};

NameCollators& threadCollators() {
  thread_local NameCollators collators;
  return collators;
}

}  // namespace

// Byte order of two keys matches the collator's order, so a sort can build each key once. Compare
// only keys made with the same numeric setting and the same collation locale.
std::string nameCollationKey(const std::string& name, bool numeric) {
  NameCollators& collators = threadCollators();
  UCollator* collator = collators.get(numeric);
  if (!collator) return name;
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(std::min<std::size_t>(name.size(), INT32_MAX))));
  // A first guess at the size: 10 UTF-16 units get 104 bytes. ucol_getSortKey returns the length
  // it needs even when the buffer is too small, so one second call suffices.
  std::string key(std::size_t(64) + 4 * std::size_t(text.length()), '\0');
  int32_t length = ucol_getSortKey(collator, text.getBuffer(), text.length(), reinterpret_cast<uint8_t*>(key.data()),
                                   int32_t(std::min<std::size_t>(key.size(), INT32_MAX)));
  if (length > int32_t(key.size())) {
    key.assign(std::size_t(length), '\0');
    length = ucol_getSortKey(collator, text.getBuffer(), text.length(), reinterpret_cast<uint8_t*>(key.data()), length);
  }
  // The key ends with a zero byte, its only one.
  key.resize(length > 0 ? std::size_t(length - 1) : 0);
  return key;
}

int collateNames(const std::string& a, const std::string& b, bool numeric) {
  NameCollators& collators = threadCollators();
  UCollator* collator = collators.get(numeric);
  // Without a collator this falls back to byte order, matching nameCollationKey, which then
  // returns the name itself.
  if (!collator) return sign(a.compare(b));
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(collator, a.data(), int32_t(std::min<std::size_t>(a.size(), INT32_MAX)),
                                              b.data(), int32_t(std::min<std::size_t>(b.size(), INT32_MAX)), &status);
  if (U_FAILURE(status)) return sign(a.compare(b));
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace od
