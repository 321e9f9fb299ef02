// A Unicode code point written as UTF-8: for the readers that turn escapes of a text
// format (JSON's \u, XML's character references) back into their characters, and for
// the conversions from UTF-16 and wide strings.
#pragma once

#include <cstdint>
#include <string>

namespace od {

/// Appends code (at most 0x10FFFF; the caller checks) as one to four UTF-8 bytes.
inline void appendUTF8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

}  // namespace od
