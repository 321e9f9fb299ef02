/*
 * Converts between UTF-8, Mac OS Roman and Pascal strings, whose first byte is their length.
 * Reading a Pascal string checks for valid UTF-8 first and turns to the Mac Roman converter only
 * when that check fails. Writing one copies the bytes as they are, or nothing when they do not
 * fit.
 */
#include "Backend/Utils/MacTypesExtensions.h"

#include <algorithm>
#include <unicode/ucnv.h>

#include <cstring>
#include <memory>

namespace od {
namespace {

// ICU converters are not thread-safe; each thread keeps its own.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Opened at a thread's first call and closed when that thread ends, so callers must neither close
// the pointer nor hand it to another thread. Null when ICU cannot open the converter.
UConverter* macRomanConverter() {
  thread_local ConverterPtr conv = [] {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr c(ucnv_open("macintosh", &status));
    if (U_SUCCESS(status)) {
      // Fail instead of substituting, so callers learn of unmappable characters.
      ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
      ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    return c;
  }();
  return conv.get();
}

// The capacity leaves out the length byte, so out needs capacity + 1 bytes; no terminating zero is
// written.
bool storePascal(std::string_view s, unsigned char* out, size_t capacity) {
  if (s.size() > capacity) return false;
  out[0] = static_cast<unsigned char>(s.size());
  if (!s.empty()) std::memcpy(out + 1, s.data(), s.size());
  return true;
}

}  // namespace

bool isValidUTF8(std::string_view b) {
  size_t i = 0, n = b.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    std::uint32_t cp;
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2 and need
    // no range check below.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead and its extra bytes must all lie inside: E2 82 at the end has 2 bytes left where 3
    // are needed, and fails.
    if (n - i <= size_t(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(b[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above 10FFFF, which the lead byte alone does
    // not rule out.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += size_t(extra) + 1;
  }
  return true;
}

std::string macRomanToUTF8(std::string_view bytes) {
  if (bytes.empty()) return {};
  UConverter* conv = macRomanConverter();
  if (!conv) return std::string(bytes);
  UErrorCode status = U_ZERO_ERROR;
  // Every Mac Roman byte maps to one BMP character of at most 3 UTF-8 bytes.
  std::u16string wide(bytes.size(), u'\0');
  int32_t wlen = ucnv_toUChars(conv, reinterpret_cast<UChar*>(wide.data()), int32_t(wide.size()), bytes.data(),
                               int32_t(bytes.size()), &status);
  // The buffer has one unit for each byte and none for a terminator; ICU reports that as a
  // warning, which is no failure.
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  std::string out;
  out.reserve(size_t(wlen) * 3);
  for (int32_t i = 0; i < wlen; ++i) {
    char16_t u = wide[size_t(i)];
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      // For example, byte 8A is U+00E4 and becomes C3 A4.
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

bool utf8ToMacRoman(std::string_view utf8, std::string* out) {
  // Mac Roman's first 128 characters are ASCII: such text needs no converter (whose
  // set-up is most of the cost of the short texts the core converts at its start).
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out->assign(utf8);
    return true;
  }
  if (!isValidUTF8(utf8)) return false;
  UErrorCode status = U_ZERO_ERROR;
  // Mac Roman takes one byte for a character and UTF-8 at least one, so the result fits with its
  // terminator.
  std::string result(utf8.size() + 1, '\0');
  int32_t len = ucnv_convert("macintosh", "UTF-8", result.data(), int32_t(result.size()), utf8.data(),
                             int32_t(utf8.size()), &status);
  if (U_FAILURE(status)) return false;
  result.resize(size_t(len));
  // ucnv_convert substitutes unmappable characters; a round trip tells.
  if (macRomanToUTF8(result) != utf8) return false;
  *out = std::move(result);
  return true;
}

std::size_t utf8PrefixLength(std::string_view text, std::size_t capacity) {
  if (text.size() <= capacity) return text.size();
  // text[n] is the first byte left out; while it is a continuation byte, the cut would split a
  // character. With "ab" and a three-byte character at capacity 4, n goes from 4 to 2.
  std::size_t n = capacity;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool getStr255(std::string_view s, unsigned char* out256) { return storePascal(s, out256, 255); }

bool getStr15(std::string_view s, unsigned char* out16) { return storePascal(s, out16, 15); }

// A null pointer gives an empty string. Mac Roman bytes that happen to form valid UTF-8 are read
// as UTF-8.
std::string stringWithPascalString(ConstStr255Param p) {
  if (!p) return {};
  std::string_view bytes(reinterpret_cast<const char*>(p + 1), p[0]);
  if (isValidUTF8(bytes)) return std::string(bytes);
  return macRomanToUTF8(bytes);
}

}  // namespace od
