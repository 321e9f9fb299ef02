/*
 * Moves strings, palette entries and handle contents between memory buffers and their callers,
 * parses decimal numbers and text lines, searches for strings, and computes a few sizes and
 * values. Most functions work at buffer + *cursor and advance the caller's cursor, so consecutive
 * calls walk through consecutive fields. writeStringBytes and the searches turn UTF-8 into UTF-16
 * units with utf16Units and set one unit against one byte; the text readers go the other way
 * through appendLatin1. Parsers and searches stay below a given length, while the fixed-size
 * functions rely on the caller for room.
 */
#include "Backend/Utils/ByteStreams.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

/// Appends the character with code b (Latin-1) as UTF-8.
void appendLatin1(std::string* s, UInt8 b) {
  if (b < 0x80) {
    s->push_back(char(b));
  } else {
    // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes C3 A9.
    s->push_back(char(0xC0 | (b >> 6)));
    s->push_back(char(0x80 | (b & 0x3F)));
  }
}

namespace {

const UInt8* bytesOf(const void* buf) { return static_cast<const UInt8*>(buf); }


/// Decodes UTF-8 into UTF-16 units; a byte that starts no valid sequence becomes U+FFFD.
std::u16string utf16Units(std::string_view s) {
  std::u16string out;
  // Enough for any input, since no sequence yields more units than it has bytes (four bytes give
  // two units).
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const UInt8*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    UInt8 c = p[i];
    if (c < 0x80) {
      out.push_back(char16_t(c));
      ++i;
      continue;
    }
    // The number of continuation bytes, or -1 for a byte that cannot lead: 80 to BF only continue,
    // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF.
    int extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    char32_t cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : c & 0x1Fu;
    bool ok = extra > 0;
    for (int k = 1; ok && k <= extra; ++k) {
      // The bound is tested before the byte is read, so a sequence cut off by the end of the text
      // is rejected without reading past it.
      if (i + size_t(k) >= n || (p[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok) {
      // Overlong forms, surrogates and values past U+10FFFF are not characters.
      static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
      // E0 80 80 decodes to 0, below the 0x800 minimum for three bytes; ED A0 80 gives the
      // surrogate D800; F4 90 80 80 gives 0x110000.
      if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
      // Only the offending byte is passed, so decoding resumes at the very next one: a text ending
      // in E2 82 yields two U+FFFD.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give D83D and whose low ten bits give DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += size_t(extra) + 1;
  }
  return out;
}

/// True when the units equal the bytes at p (the caller has checked that they fit).
bool unitsMatch(const UInt8* p, const std::u16string& units) {
  // A unit above 0xFF equals no byte, so a string with characters outside Latin-1 is never found.
  // No units at all count as a match.
  for (size_t k = 0; k < units.size(); ++k)
    if (units[k] != p[k]) return false;
  return true;
}

bool isDigit(UInt8 b) { return b >= '0' && b <= '9'; }
bool isLineEnd(UInt8 b) { return b == 13 || b == 10; }

/// Whether a text reader may start at all: the bytes [cursor, length) exist.
bool readable(const void* buf, SInt64 cursor, SInt64 length) {
  return buf != nullptr && cursor >= 0 && cursor < length;
}

/// strtol's reading of a text made of digits and minus signs: an optional leading
/// minus, then digits up to the first non-digit; saturates at the long range.
long leadingSignValue(const UInt8* p, SInt64 n) {
  SInt64 i = 0;
  bool negative = false;
  if (i < n && p[i] == '-') {
    negative = true;
    ++i;
  }
  unsigned long magnitude = 0;
  // The negative range reaches one further than the positive one.
  const unsigned long limit = negative ? (unsigned long)LONG_MAX + 1 : (unsigned long)LONG_MAX;
  bool saturated = false;
  for (; i < n && isDigit(p[i]); ++i) {
    unsigned long d = p[i] - '0';
    // Tests whether magnitude * 10 + d would pass the limit without computing it. With a limit of
    // 127, 12 followed by 8 saturates because 12 > (127 - 8) / 10 = 11.
    if (saturated || magnitude > (limit - d) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + d;
  }
  if (saturated) magnitude = limit;
  // LONG_MIN is returned directly because its magnitude does not fit in a long and could not be
  // negated there.
  return negative ? (magnitude == (unsigned long)LONG_MAX + 1 ? LONG_MIN : -long(magnitude)) : long(magnitude);
}

long scanDecimalToken(const void* buf, SInt64* cursor, SInt64 length) {
  if (!readable(buf, *cursor, length)) return 0;
  const UInt8* p = bytesOf(buf);
  SInt64 i = *cursor;
  while (i < length && !isDigit(p[i]) && p[i] != '-') ++i;
  SInt64 start = i;
  while (i < length && (isDigit(p[i]) || p[i] == '-')) ++i;
  *cursor = i;
  // The cursor has passed the whole run even when only part of it counts: "--5" gives 0 with the
  // cursor after the 5. Without any token the run is empty, the value 0 and the cursor at the
  // length.
  return leadingSignValue(p + start, i - start);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Main family.

void readFixedString(const void* buf, SInt64* cursor, std::string* s, long n) {
  s->clear();
  if (n <= 0) return;
  // The cap also limits the cursor: asking for 300 bytes moves it by 255, and the other 45 remain
  // to be skipped by the caller.
  n = std::min(n, 255L);
  const UInt8* p = bytesOf(buf) + *cursor;
  for (long i = 0; i < n; ++i) appendLatin1(s, p[i]);
  *cursor += n;
}

void readFixedPascalString(const void* buf, SInt64* cursor, long n, unsigned char* out256, int* stopped) {
  const SInt64 start = *cursor;
  std::string all;
  // This call applies the limit of 255 and moves the cursor, so the difference from start tells
  // how many bytes were really taken.
  readFixedString(buf, cursor, &all, n);
  // The bytes taken, before the first 0x00 or 0xFF.
  const UInt8* p = bytesOf(buf) + start;
  const SInt64 taken = *cursor - start;
  SInt64 end = 0;
  while (end < taken && p[end] != 0x00 && p[end] != 0xFF) ++end;
  if (stopped != nullptr) *stopped = end < taken ? 1 : 0;
  std::string text;
  for (SInt64 i = 0; i < end; ++i) appendLatin1(&text, p[i]);
  // A text too long for the field must not leave earlier contents behind.
  if (!getStr255(text, out256)) out256[0] = 0;
}

void readStr255Block(const void* buf, SInt64* cursor, unsigned char* dest256) {
  std::memcpy(dest256, bytesOf(buf) + *cursor, 256);
  *cursor += 256;
}

void writeStringBytes(void* buf, SInt64* cursor, std::string_view s) {
  UInt8* p = bytes_detail::at(buf, *cursor);
  const std::u16string units = utf16Units(s);
  // Room is needed for one byte per unit, not per UTF-8 byte. Units above 0xFF lose their high
  // byte, so U+0100 is stored as 00, and an invalid input byte, decoded as U+FFFD, as FD.
  for (size_t i = 0; i < units.size(); ++i) p[i] = UInt8(units[i]);
  *cursor += SInt64(units.size());
}

void writeStringUTF8(void* buf, SInt64* cursor, std::string_view s) {
  // An empty view may hold a null pointer, which memcpy does not accept even for zero bytes.
  if (!s.empty()) std::memcpy(bytes_detail::at(buf, *cursor), s.data(), s.size());
  *cursor += SInt64(s.size());
}

void writeCStringBytes(void* buf, SInt64* cursor, const char* s) {
  if (s != nullptr) writeStringUTF8(buf, cursor, std::string_view(s));
}

void writeDecimalText(void* buf, SInt64* cursor, long value, int addBlank) {
  // A 64-bit long needs at most 20 characters with its sign, so the conversion cannot run out of
  // room; the byte held back from to_chars is for the blank.
  char text[24];
  auto [end, ec] = std::to_chars(text, text + sizeof text - 1, value);
  (void)ec;
  if (addBlank) *end++ = ' ';
  writeStringBytes(buf, cursor, std::string_view(text, size_t(end - text)));
}

void writeStr255OfString(void* buf, SInt64* cursor, std::string_view s) {
  unsigned char field[256] = {};
  // getStr255 leaves the field as it was (all zero: an empty string) when s is too long.
  getStr255(s, field);
  writeStr255Block(buf, cursor, field);
}

void writeStr255Block(void* buf, SInt64* cursor, const unsigned char* src256) {
  std::memcpy(bytes_detail::at(buf, *cursor), src256, 256);
  *cursor += 256;
}

void appendHandleBytes(void* buf, SInt64* cursor, Handle h) {
  if (h == nullptr) return;
  Size size = GetHandleSize(h);
  // A purged handle has a null master pointer and, like an empty one, adds nothing.
  if (size <= 0 || *h == nullptr) return;
  // The earlier state is kept so that a handle the caller had locked stays locked afterwards.
  bool wasLocked = HIsLocked(h);
  // The lock keeps the block from moving while its bytes are copied through *h.
  HLock(h);
  std::memcpy(bytes_detail::at(buf, *cursor), *h, size_t(size));
  if (!wasLocked) HUnlock(h);
  *cursor += size;
}

void writePaletteRGB(void* buf, SInt64* cursor, const RGBColor* colors, long count) {
  for (long i = 0; i < count; ++i) writePaletteEntryRGB(buf, cursor, colors[i]);
}

void writePaletteEntryRGB(void* buf, SInt64* cursor, const RGBColor& color) {
  UInt8* p = bytes_detail::at(buf, *cursor);
  // Components are 16 bits wide and are cut, not rounded: 0x80FF is stored as 80.
  p[0] = UInt8(color.red >> 8);
  p[1] = UInt8(color.green >> 8);
  p[2] = UInt8(color.blue >> 8);
  *cursor += 3;
}

void writePaletteEntryBGR(void* buf, SInt64* cursor, const RGBColor& color) {
  UInt8* p = bytes_detail::at(buf, *cursor);
  p[0] = UInt8(color.blue >> 8);
  p[1] = UInt8(color.green >> 8);
  p[2] = UInt8(color.red >> 8);
  *cursor += 3;
}

// ---------------------------------------------------------------------------------
// Second family.

void getFixedCString(const void* buf, SInt64* cursor, char* dest, long n) {
  if (n <= 0) {
    // dest is terminated even when nothing is read, so it needs room for at least one byte.
    dest[0] = '\0';
    return;
  }
  // Unlike readFixedString there is no cap at 255. Zero bytes in the data are copied too, so the C
  // string may end before n.
  std::memcpy(dest, bytesOf(buf) + *cursor, size_t(n));
  dest[n] = '\0';
  *cursor += n;
}

int putCStringBytes(void* buf, SInt64* cursor, const char* s) {
  writeCStringBytes(buf, cursor, s);
  return 0;
}

// ---------------------------------------------------------------------------------
// Text readers and searches.

long readDecimalToken(const void* buf, SInt64* cursor, SInt64 length) { return scanDecimalToken(buf, cursor, length); }

long getDecimalNumber(const void* buf, SInt64* cursor, SInt64 length) { return scanDecimalToken(buf, cursor, length); }

long readDecimalDigits(const void* buf, SInt64* cursor, SInt64 length) {
  if (!readable(buf, *cursor, length)) return 0;
  const UInt8* p = bytesOf(buf);
  // The sign is looked up behind the first digit, so with the cursor already on the 7 of "x-7" the
  // result is still -7.
  SInt64 i = *cursor;
  while (i < length && !isDigit(p[i])) ++i;
  // The byte before the first digit may lie before the cursor, but never before the
  // buffer: a number at offset 0 has no sign.
  const bool negative = i > 0 && i < length && p[i - 1] == '-';
  unsigned long magnitude = 0;
  bool saturated = false;
  const unsigned long limit = negative ? (unsigned long)LONG_MAX + 1 : (unsigned long)LONG_MAX;
  // Digits after saturation still count towards the 20 and are consumed. A 25-digit run leaves its
  // last five digits for the next call.
  for (int taken = 0; taken < 20 && i < length && isDigit(p[i]); ++taken, ++i) {
    unsigned long d = p[i] - '0';
    if (saturated || magnitude > (limit - d) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + d;
  }
  *cursor = i;
  if (saturated) magnitude = limit;
  if (!negative) return long(magnitude);
  return magnitude == (unsigned long)LONG_MAX + 1 ? LONG_MIN : -long(magnitude);
}

void skipTextLine(const void* buf, SInt64* cursor, SInt64 length) {
  if (!readable(buf, *cursor, length)) return;
  const UInt8* p = bytesOf(buf);
  SInt64 i = *cursor;
  while (i < length && !isLineEnd(p[i])) ++i;
  if (i < length) {
    ++i;
    // Only an LF is taken as the second byte, so CR CR counts as two line ends. LF LF passes a
    // blank line here, which readTextLine would report as an empty one.
    if (i < length && p[i] == 10) ++i;
  }
  *cursor = i;
}

void skipLine(const void* buf, SInt64* cursor, SInt64 length) { skipTextLine(buf, cursor, length); }

namespace {

// The text of a line from i up to its end or 255 characters, as Latin-1 in UTF-8;
// answers how many characters were taken and leaves i behind them.
int takeLineText(const UInt8* p, SInt64* i, SInt64 length, std::string* line) {
  int taken = 0;
  // The limit counts characters, not UTF-8 bytes: 255 bytes of 0x80 or above make a line of 510
  // bytes.
  while (taken < 255 && *i < length && !isLineEnd(p[*i])) {
    appendLatin1(line, p[(*i)++]);
    ++taken;
  }
  return taken;
}

}  // namespace

void readTextLine(const void* buf, SInt64* cursor, SInt64 length, std::string* line) {
  line->clear();
  if (!readable(buf, *cursor, length)) return;
  const UInt8* p = bytesOf(buf);
  SInt64 i = *cursor;
  const int taken = takeLineText(p, &i, length, line);
  // After exactly 255 characters the line end is left in place, so the next call returns an empty
  // line and consumes it then.
  if (taken < 255 && i < length) {
    if (p[i++] == 13 && i < length && p[i] == 10) ++i;
  }
  *cursor = i;
}

void readTextLineSkipBreak(const void* buf, SInt64* cursor, SInt64 length, std::string* line) {
  line->clear();
  if (!readable(buf, *cursor, length)) return;
  const UInt8* p = bytesOf(buf);
  SInt64 i = *cursor;
  takeLineText(p, &i, length, line);
  // Here the line end is consumed after a full 255 characters as well. Any second CR or LF goes
  // with it, so "a", LF, LF, "b" reads as "a" and then "b" with no blank line between.
  if (i < length && isLineEnd(p[i])) {
    ++i;
    if (i < length && isLineEnd(p[i])) ++i;
  }
  *cursor = i;
}

int findStringInWindow(const void* buf, SInt64* cursor, std::string_view s, SInt64 length, SInt64 window) {
  if (s.empty()) return 1;
  const SInt64 start = *cursor;
  if (buf == nullptr || start < 0 || start >= length) return 0;
  // Comparing the window with the bytes left avoids overflow in start + window. With start 10 and
  // length 100, a window of 50 gives 60 and one of 200 gives 100.
  const SInt64 limit = window <= 0 ? start : window >= length - start ? length : start + window;
  const std::u16string units = utf16Units(s);
  const SInt64 n = SInt64(units.size());
  // A candidate is tried only when the whole string lies inside the buffer.
  const SInt64 lastFit = length - n;
  // The window limits only where a match starts; it may end beyond. Resuming at the limit after a
  // failure therefore misses no match across the boundary.
  for (SInt64 pos = start; pos < limit && pos <= lastFit; ++pos) {
    if (unitsMatch(bytesOf(buf) + pos, units)) {
      *cursor = pos;
      return 1;
    }
  }
  *cursor = limit;
  return 0;
}

bool findStringFromCursor(const void* buf, SInt64* cursor, SInt64 length, std::string_view s) {
  const SInt64 start = *cursor;
  if (buf == nullptr || start < 0) return false;
  const std::u16string units = utf16Units(s);
  const SInt64 n = SInt64(units.size());
  if (n >= length || start >= length - n) return false;  // the first candidate does not fit
  SInt64 pos = start;
  // With ten bytes and a three-byte string, positions 0 to 6 are tried, and a failure leaves the
  // cursor at 7.
  for (; pos + n < length; ++pos) {
    if (unitsMatch(bytesOf(buf) + pos, units)) {
      *cursor = pos;
      return true;
    }
  }
  *cursor = pos;
  return false;
}

int findStringInBuffer(const void* buf, std::string_view s, SInt64 length, SInt64* position, SInt64 lastStart,
                       int textOnly) {
  if (s.empty()) return 1;
  if (buf == nullptr) return 0;
  const std::u16string units = utf16Units(s);
  const SInt64 n = SInt64(units.size());
  const UInt8* p = bytesOf(buf);
  SInt64 pos = *position;
  // Every candidate, the first included, must lie wholly inside the buffer.
  if (pos < 0 || n > length || pos > length - n) return 0;
  for (;;) {
    // Only the first byte of each candidate is tested, and before the comparison, so a string
    // starting with such a byte is not found in this mode.
    if (textOnly && (p[pos] < 9 || p[pos] > 127)) {
      *position = length;
      return 0;
    }
    if (unitsMatch(p + pos, units)) {
      *position = pos;
      return 1;
    }
    ++pos;
    // The test follows the increment, so the first position is tried even when it already lies
    // above lastStart.
    if (pos > lastStart || pos > length - n) break;
  }
  *position = pos;
  return 0;
}

// ---------------------------------------------------------------------------------
// Buffer and value helpers.

void swapLongsInBuffer(void* buf, SInt64 byteLength) {
  UInt8* p = static_cast<UInt8*>(buf);
  // Ten bytes hold two complete groups; the last two bytes keep their order.
  for (SInt64 i = 0; i + 4 <= byteLength; i += 4) reverseLongBytesInPlace(p + i);
}

void swapShortsInBuffer(void* buf, SInt64 byteLength) {
  UInt8* p = static_cast<UInt8*>(buf);
  for (SInt64 i = 0; i + 2 <= byteLength; i += 2) std::swap(p[i], p[i + 1]);
}

SInt64 getRowBytesForDepth(SInt64 depth, SInt64 width) {
  if (depth < 0 || width < 0) return 0;
  switch (depth) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
      // A row of 33 one-bit pixels needs two 32-bit words, so 8 bytes; 32 pixels fit in 4.
      return (width * depth + 31) / 32 * 4;
    case 24:
    case 32:
      return 4 * width;
    default:
      // The division drops a partial byte: three pixels of depth 12 give 4.
      return width * depth / 8;
  }
}

SInt64 roundUpToMultiple(SInt64* value, SInt64 step) {
  if (step <= 0) return *value;
  const SInt64 v = *value;
  SInt64 r = v % step;
  if (r == 0) return v / step;
  // The next multiple above v (for a negative v, toward zero).
  SInt64 next = 0;
  // The remainder takes the sign of v, so subtracting it already rounds a negative value up: with
  // step 4, -7 becomes -4, while 10 becomes 8 + 4 = 12. If the sum overflows, the value stays as
  // it was.
  if (__builtin_add_overflow(v - r, r > 0 ? step : 0, &next)) return v;
  *value = next;
  return next;
}

SInt64 clampValue(SInt64* value, SInt64 low, SInt64 high) {
  if (*value < low) *value = low;
  // Taken before the upper bound applies: 300 clamped to 0..255 stores 255 but returns 300. When
  // low exceeds high, high decides what is stored.
  const SInt64 afterLow = *value;
  if (*value > high) *value = high;
  return afterLow;
}

}  // namespace od
