/*
 * Builds display texts and edits UTF-8 strings by code point or UTF-16 position. The editing
 * functions convert to an ICU string, whose indices are UTF-16 units, do their work there and
 * convert back. Range edits first pass one shared check, so replacing and deleting agree on what
 * counts as a valid range.
 */
#include "Backend/Utils/ODStringExtension.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "Backend/Utils/PreferenceHooks.h"

namespace od {
namespace {

icu::UnicodeString toUnicode(std::string_view s) {
  // ICU takes a 32-bit length, so longer input is cut at INT32_MAX bytes instead of wrapping to a
  // negative count.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(std::min<size_t>(s.size(), INT32_MAX))));
}

std::string toUTF8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool isWhiteOrNewline(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85; }

// Both ends move by whole code points, so a surrogate pair is never split. For text that is all
// white space start reaches end, the second loop does not run and the result is empty.
icu::UnicodeString trimmed(const icu::UnicodeString& u) {
  int32_t start = 0, end = u.length();
  while (start < end && isWhiteOrNewline(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start) {
    int32_t prev = u.moveIndex32(end, -1);
    if (!isWhiteOrNewline(u.char32At(prev))) break;
    end = prev;
  }
  return icu::UnicodeString(u, start, end - start);
}

// The range cut at the end of a string of n units; false when it names nothing.
bool checkedRange(StringRange r, std::size_t n, int32_t* start, int32_t* length) {
  // Rejecting a location at or past n first keeps n - r.location from wrapping. Location 4 with
  // length 100 in 6 units gives start 4 and length 2. On false the outputs stay unset.
  if (r.location == kNotFound || r.location >= n) return false;
  *start = int32_t(r.location);
  *length = int32_t(std::min(r.length, n - r.location));
  return true;
}

}  // namespace

std::string stringFromEvent(const KeyEvent& event) {
  if (event.charactersIgnoringModifiers.empty()) return {};
  std::string out;
  if (event.modifierFlags & kEventModifierFlagControl) out += "⌃";
  if (event.modifierFlags & kEventModifierFlagOption) out += "⌥";
  if (event.modifierFlags & kEventModifierFlagShift) out += "⇧";
  if (event.modifierFlags & kEventModifierFlagCommand) out += "⌘";
  return out + event.charactersIgnoringModifiers;
}

std::string stringFromFileSize(std::uint64_t size, long precision) {
  static const char* const kDecimal[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  static const char* const kBinary[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  bool binary = integerUserDefault("ODUnitOfFileAndMemorySizes") != 0;
  double divisor = binary ? 1024.0 : 1000.0;
  double value = double(size);
  int count = 0;
  // The limit of 5 keeps count inside the six-entry unit tables, so the largest sizes stay in the
  // last unit: UINT64_MAX gives 18447 PB. Rounding comes after the unit is chosen.
  while (value >= divisor && count < 5) {
    value /= divisor;
    ++count;
  }
  // A negative precision would make an invalid format; a huge one only pads zeros.
  int digits = int(std::clamp(precision, 0L, 30L));
  // At most five digits, a point, 30 decimals, a space and the terminator are written, well within
  // the buffer.
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*f ", digits, value);
  return buf + localizedText((binary ? kBinary : kDecimal)[count]);
}

const std::string& degreeSign() {
  static const std::string s = "°";
  return s;
}

const std::string& squareSign() {
  static const std::string s = "\xEF\xBF\xAD";  // U+FFED
  return s;
}

std::optional<std::string> stringByReplacingLastCharacterWithString(std::string_view s,
                                                                    std::string_view replacement) {
  if (s.empty()) return std::nullopt;
  icu::UnicodeString u = toUnicode(s);
  // Steps back one code point from the end: a text of two letters and an emoji has 4 units and
  // lastStart is 2. Zero means there was only one character.
  int32_t lastStart = u.moveIndex32(u.length(), -1);
  if (lastStart <= 0) return std::string(replacement);
  return toUTF8(icu::UnicodeString(u, 0, lastStart)) + std::string(replacement);
}

std::vector<std::string> keywords(std::string_view s) {
  icu::UnicodeString u = toUnicode(s);
  std::vector<std::string> parts;
  int32_t start = 0;
  // Reads start by reference, so the loop must call it before moving start past the punctuation
  // mark.
  auto emit = [&](int32_t end) {
    icu::UnicodeString part = trimmed(icu::UnicodeString(u, start, end - start));
    if (part.length() > 100) {
      // Cut at 100 units, not inside a surrogate pair.
      int32_t cut = U16_IS_LEAD(part.charAt(99)) ? 99 : 100;
      part = trimmed(icu::UnicodeString(part, 0, cut));
    }
    parts.push_back(toUTF8(part));
  };
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    // Only Unicode punctuation splits; symbols such as + or $ stay inside a part.
    if (u_ispunct(c)) {
      emit(i);
      start = i + U16_LENGTH(c);
    }
  }
  // The text after the last mark is a part too, so the result has one more entry than there are
  // marks, and an empty string gives one empty part.
  emit(u.length());
  return parts;
}

std::string stringByReplacingCharactersInRangeWithRangeCheck(std::string_view s, StringRange range,
                                                             std::string_view replacement) {
  icu::UnicodeString u = toUnicode(s);
  int32_t start, length;
  // A rejected range returns the input bytes without a round trip through UTF-16. A range of
  // length 0 inside the string passes and inserts: {1, 0} with X turns abc into aXbc.
  if (!checkedRange(range, size_t(u.length()), &start, &length)) return std::string(s);
  u.replace(start, length, toUnicode(replacement));
  return toUTF8(u);
}

void deleteCharactersInRangeWithRangeCheck(std::string& s, StringRange range) {
  icu::UnicodeString u = toUnicode(s);
  int32_t start, length;
  if (!checkedRange(range, size_t(u.length()), &start, &length)) return;
  u.remove(start, length);
  // Reached only after the range check, so a rejected range leaves s untouched.
  s = toUTF8(u);
}

}  // namespace od
