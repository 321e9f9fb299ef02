/*
 * Converts between Pascal strings, C strings, handles, sized blocks and UTF-8 strings, and formats
 * or parses hexadecimal, date, time, HTML and URL text. Copies into caller buffers settle a length
 * first, then move the bytes and set the terminator or length byte. Functions that replace a
 * handle or block take ownership of the old one and free it. Text leaving a sized block is checked
 * as UTF-8 as a whole, so one bad byte rejects the entire result. Dates pass through
 * DateFormatter, and the parsers write to the record only after the text has parsed.
 */
#include "Backend/Utils/StringConversions.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

// ---- Pascal strings, C strings, handles, blocks ----

void pascalToCString(ConstStr255Param src, char* dst, std::size_t dstSize) {
  // The size check must come first: with dstSize 0, dstSize - 1 would wrap to a huge value.
  if (!dst || dstSize == 0) return;
  // "hello" into a 4-byte buffer gives min(5, 3) = 3, so "hel" and the NUL fill it exactly.
  std::size_t n = src ? std::min<std::size_t>(src[0], dstSize - 1) : 0;
  if (n) std::memcpy(dst, src + 1, n);
  dst[n] = '\0';
}

int cToPascalString(const char* src, StringPtr dst, std::size_t dstSize) {
  if (!dst || dstSize == 0) return 0;
  // One byte goes to the length, which itself can count no higher than 255. A 16-byte buffer
  // therefore holds 15 characters.
  std::size_t cap = std::min<std::size_t>(255, dstSize - 1);
  // strnlen stops at cap, so a source longer than that is neither measured nor read further.
  std::size_t n = src ? strnlen(src, cap) : 0;
  if (n) std::memcpy(dst + 1, src, n);
  dst[0] = static_cast<unsigned char>(n);
  return int(n);
}

void handleToStr255(Handle h, StringPtr out) {
  if (!out) return;
  std::size_t n = 0;
  // Clamped while still signed; a negative size cast directly would become an enormous count. out
  // has no size parameter and needs room for up to 256 bytes.
  if (h && *h) n = std::size_t(std::clamp<Size>(GetHandleSize(h), 0, 255));
  if (n) std::memcpy(out + 1, *h, n);
  out[0] = static_cast<unsigned char>(n);
}

Handle newHandleFromPascalString(ConstStr255Param p) {
  // The zero length byte makes a null p yield a one-byte handle holding an empty string.
  Str255 stored = {0};
  if (p) {
    std::memcpy(stored, p, std::size_t(p[0]) + 1);
    // A text that grew past 255 bytes as UTF-8 cannot be stored back; the original
    // bytes stay then, rather than whatever the buffer held before.
    getStr255(stringWithPascalString(p), stored);
  }
  // Sized by what was stored, which may be longer than the source (Mac OS Roman
  // bytes become two or three UTF-8 bytes).
  Size size = Size(stored[0]) + 1;
  // Bytes 8A 62 A5 in Mac OS Roman are ä, b and •, which take 2 + 1 + 3 bytes in UTF-8, so the
  // handle gets 7 with the length byte.
  Handle h = NewHandle(size);
  if (h) std::memcpy(*h, stored, std::size_t(size));
  return h;
}

void replaceHandleWithPascalString(Handle* h, ConstStr255Param p) {
  if (!h) return;
  // The old handle is gone before p is read, so p must not point into it. If the new allocation
  // fails, *h ends up null.
  if (*h) DisposeHandle(*h);
  *h = newHandleFromPascalString(p);
}

void copyStringToSizedBlockRaw(std::string_view s, void** holder) {
  if (!holder || !isValidUTF8(s)) return;
  // The new block is filled before the old one is freed. A failed allocation thus leaves *holder
  // as it was, and s may even view the bytes of the old block.
  void* block = allocateSizedBlock(s.size());
  if (!block) return;
  if (!s.empty()) std::memcpy(block, s.data(), s.size());
  freeSizedBlockRaw(holder);
  *holder = block;
}

std::optional<std::string> newStringFromTextBlock(const void* block) {
  if (!block) return std::nullopt;
  std::string text(static_cast<const char*>(block), std::size_t(getSizedBlockSize(block)));
  // Replacing single bytes cannot damage UTF-8, because 0x0A never occurs inside a multi-byte
  // sequence. A CR LF pair becomes two CRs.
  std::replace(text.begin(), text.end(), '\n', '\r');
  if (!isValidUTF8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> getSaveFormatExtension(int formatIndex) {
  if (formatIndex < 1 || formatIndex > 92) return std::nullopt;
  return saveFileTypeExtensionForFormat(formatIndex);
}

std::string createSemicolonJoinedString(const void* const* blocks, long count) {
  if (!blocks) return {};
  // Grows with the input: a fixed 10,240-byte buffer overflowed on long lists.
  std::string joined;
  for (long i = 0; i < count; ++i) {
    const void* b = blocks[i];
    // A null block adds only its separator, so later entries keep their position: "a", null, "b"
    // gives "a;;b;".
    if (b) joined.append(static_cast<const char*>(b), std::size_t(getSizedBlockSize(b)));
    joined += ';';
  }
  if (!isValidUTF8(joined)) return {};
  return joined;
}

// ---- Hexadecimal ----

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

// Returns -1 for a character that is no hex digit, which parseHexString uses to skip it.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::string makeHexWordString(std::uint32_t value) {
  std::string s(4, '0');
  // Fills from the right, taking the lowest four bits each time: 0x12345 gives 5, 4, 3, 2 and so
  // "2345"; the higher bits are never reached.
  for (int i = 3; i >= 0; --i, value >>= 4) s[std::size_t(i)] = kHexDigits[value & 15];
  return s;
}

std::string makeHexByteString(std::uint32_t value) {
  return {kHexDigits[(value >> 4) & 15], kHexDigits[value & 15]};
}

std::uint32_t parseHexString(std::string_view text) {
  std::uint32_t v = 0;
  for (char c : text) {
    int d = hexValue(c);
    // In "0x1F" the 0 adds nothing, x is skipped, then 1 and F give 1 * 16 + 15 = 31. With nine
    // digits the first is shifted out of the 32 bits.
    if (d >= 0) v = (v << 4) | std::uint32_t(d);
  }
  return v;
}

// The cut comes before the skipping, so a skipped character uses up one of the two places: "#FF"
// is read as "#F" and gives 15.
std::uint32_t parseHexByte(std::string_view text) { return parseHexString(text.substr(0, 2)); }

void parseHTMLColorString(std::string_view text, RGBColor* out) {
  if (!out) return;
  auto component = [&](std::size_t pos) {
    // substr throws for a start beyond the end, so a short text yields an empty part and a
    // component of 0. The factor 257 repeats the byte: 0x80 becomes 0x8080 and 255 becomes 65535,
    // so full intensity stays full. The character at position 0 is not looked at.
    std::string_view part = pos < text.size() ? text.substr(pos, 2) : std::string_view();
    return UInt16(parseHexString(part) * 257);
  };
  out->red = component(1);
  out->green = component(3);
  out->blue = component(5);
}

// ---- Dates and times ----

namespace {
std::string formatted(Date d, DateFormatter::Style dateStyle, DateFormatter::Style timeStyle) {
  DateFormatter f;
  f.setDateStyle(dateStyle);
  f.setTimeStyle(timeStyle);
  return f.stringFromDate(d);
}
}  // namespace

std::string makeDateStringFrom1904Seconds(std::int64_t seconds, bool longStyle) {
  return formatted(dateWithTimeIntervalSince1904(double(seconds)),
                   longStyle ? DateFormatter::Style::longStyle : DateFormatter::Style::shortStyle,
                   DateFormatter::Style::none);
}

std::string makeTimeStringFrom1904Seconds(std::uint32_t seconds, bool mediumStyle) {
  return formatted(dateWithTimeIntervalSince1904(double(seconds)), DateFormatter::Style::none,
                   mediumStyle ? DateFormatter::Style::mediumStyle : DateFormatter::Style::shortStyle);
}

void parseTimeString(std::string_view text, LongDateRec* rec) {
  if (!rec) return;
  DateFormatter f;
  f.setDateFormat("h:mm:ss a");
  std::optional<Date> d = f.dateFromString(text);
  if (!d) return;
  DateComponents c = gregorianComponents(*d);
  // The presence of the hour stands for all three time fields. The date fields of rec are not
  // touched.
  if (!c.hour) return;
  rec->hour = SInt16(*c.hour);
  rec->minute = SInt16(*c.minute);
  rec->second = SInt16(*c.second);
}

bool parseDateString(std::string_view text, LongDateRec* rec) {
  if (!rec) return false;
  DateFormatter f;
  f.setDateStyle(DateFormatter::Style::mediumStyle);
  f.setTimeStyle(DateFormatter::Style::none);
  std::optional<Date> d = f.dateFromString(text);
  if (!d) return false;
  DateComponents c = gregorianComponents(*d);
  if (!c.year) return false;
  rec->year = SInt16(*c.year);
  rec->month = SInt16(*c.month);
  rec->day = SInt16(*c.day);
  rec->dayOfWeek = SInt16(*c.weekday);
  return true;
}

std::optional<std::string> getPathStringOfFSRef(const FSRef* ref) {
  // The extra byte leaves room for the NUL after 2,048 bytes of path.
  UInt8 path[2048 + 1];
  if (!ref || FSRefMakePath(ref, path, sizeof path) != noErr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(path));
}

std::string htmlAttributeEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works byte by byte, so multi-byte UTF-8 passes through unchanged. Entities already in the text
  // are escaped again: "&lt;" becomes "&amp;lt;".
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string percentEncode(const std::string& s) { return percentEncode(s, "/-_.~", false); }

std::string percentEncode(const std::string& s, const char* kept, bool keepEscapes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The bounds test needs two characters after the "%". With keepEscapes "%41" stays, while a
    // trailing "%4" becomes "%254". Only the "%" is decided here; its two digits pass as
    // alphanumerics on later rounds.
    const bool escape = keepEscapes && c == '%' && i + 2 < s.size() &&
                        std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                        std::isxdigit(static_cast<unsigned char>(s[i + 2]));
    // strchr also finds the terminating NUL of kept, so a zero byte must be excluded to come out
    // as "%00". The limit of 0x80 keeps isalnum to ASCII whatever the locale: é becomes "%C3%A9".
    if (escape || (c < 0x80 && (std::isalnum(c) || (c != 0 && std::strchr(kept, c))))) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace od
