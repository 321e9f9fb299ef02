#include "Backend/Utils/CharacterSets.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace od {

// Follows the published Unicode mappings of both code pages; where Mac OS Roman lacks
// a character the entry is 0 or a look-alike (0xA4 currency -> lozenge, 0xA6 broken
// bar -> dotless i, 0xAD soft hyphen -> en dash, eth -> D / partial differential,
// multiplication sign -> x, Y acute -> Y, y acute -> y).
const unsigned char kWindowsLatinToMacRoman[128] = {
    0xDB, 0x00, 0xE2, 0xC4, 0xE3, 0xC9, 0xA0, 0xE0,  // 0x80
    0xF6, 0xE4, 0x00, 0xDC, 0xCE, 0x00, 0x00, 0x00,  // 0x88
    0x00, 0xD4, 0xD5, 0xD2, 0xD3, 0xA5, 0xD0, 0xD1,  // 0x90
    0xF7, 0xAA, 0x00, 0xDD, 0xCF, 0x00, 0x00, 0xD9,  // 0x98
    0xCA, 0xC1, 0xA2, 0xA3, 0xD7, 0xB4, 0xF5, 0xA4,  // 0xA0
    0xAC, 0xA9, 0xBB, 0xC7, 0xC2, 0xD0, 0xA8, 0xF8,  // 0xA8
    0xA1, 0xB1, 0x00, 0x00, 0xAB, 0xB5, 0xA6, 0xE1,  // 0xB0
    0xFC, 0x00, 0xBC, 0xC8, 0x00, 0x00, 0x00, 0xC0,  // 0xB8
    0xCB, 0xE7, 0xE5, 0xCC, 0x80, 0x81, 0xAE, 0x82,  // 0xC0
    0xE9, 0x83, 0xE6, 0xE8, 0xED, 0xEA, 0xEB, 0xEC,  // 0xC8
    0x44, 0x84, 0xF1, 0xEE, 0xEF, 0xCD, 0x85, 0x78,  // 0xD0
    0xAF, 0xF4, 0xF2, 0xF3, 0x86, 0x59, 0x00, 0xA7,  // 0xD8
    0x88, 0x87, 0x89, 0x8B, 0x8A, 0x8C, 0xBE, 0x8D,  // 0xE0
    0x8F, 0x8E, 0x90, 0x91, 0x93, 0x92, 0x94, 0x95,  // 0xE8
    0xB6, 0x96, 0x98, 0x97, 0x99, 0x9B, 0x9A, 0xD6,  // 0xF0
    0xBF, 0x9D, 0x9C, 0x9E, 0x9F, 0x79, 0x00, 0xD8,  // 0xF8
};

void mapWindowsLatinToMacRoman(unsigned char* buffer, long count) {
  if (!buffer) return;
  for (long i = 0; i < count; ++i) {
    unsigned char b = buffer[i];
    if (b < 128) continue;
    unsigned char m = kWindowsLatinToMacRoman[b - 128];
    buffer[i] = m ? m : '?';
  }
}

void mapMacRomanToWindowsLatin(unsigned char* buffer, long count) {
  if (!buffer) return;
  // The reverse table: the last entry equal to a byte wins.
  unsigned char reverse[128] = {0};
  for (int i = 0; i < 128; ++i) {
    unsigned char m = kWindowsLatinToMacRoman[i];
    if (m >= 128) reverse[m - 128] = static_cast<unsigned char>(128 + i);
  }
  for (long i = 0; i < count; ++i) {
    unsigned char b = buffer[i];
    if (b < 128) continue;
    unsigned char w = reverse[b - 128];
    buffer[i] = w ? w : '?';
  }
}

namespace {

// The ASCII replacement of one UTF-16 unit.
const char* replacementOf(char16_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '!' || c == '+' ||
      c == '-' || c == '.' || c == '?')
    return nullptr;  // stays
  switch (c) {
    case 0x00C4: case 0x00C6: return "AE";
    case 0x00E4: case 0x00E6: return "ae";
    case 0x00D6: return "OE";
    case 0x00F6: return "oe";
    case 0x00DC: return "UE";
    case 0x00FC: return "ue";
    case 0x00DF: return "ss";
    default: break;
  }
  if (c >= 0x00E0 && c <= 0x00E5) return "a";
  if (c >= 0x00C0 && c <= 0x00C5) return "A";
  if (c >= 0x00C8 && c <= 0x00CB) return "E";
  if (c >= 0x00CC && c <= 0x00CF) return "I";
  if (c >= 0x00E8 && c <= 0x00EB) return "e";
  if (c >= 0x00EC && c <= 0x00EF) return "i";
  if (c >= 0x00F2 && c <= 0x00F8) return "o";
  if (c >= 0x00D2 && c <= 0x00D8) return "O";
  if (c >= 0x00F9 && c <= 0x00FC) return "u";
  if (c >= 0x00D9 && c <= 0x00DC) return "U";
  return "_";
}

const char* umlautOf(char16_t c) {
  switch (c) {
    case 'a': return "ae";
    case 'o': return "oe";
    case 'u': return "ue";
    case 'A': return "AE";
    case 'O': return "OE";
    case 'U': return "UE";
    default: return nullptr;
  }
}

}  // namespace

void transliterateFileName(std::string& name, long maxLength, bool upperCase, bool lowerCase) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(std::min<size_t>(name.size(), INT32_MAX))));
  if (lowerCase) u.toLower(icu::Locale::getRoot());
  if (upperCase) u.toUpper(icu::Locale::getRoot());
  // A maximum below 1 would ask for a negative length: it cuts to nothing.
  if (u.length() > maxLength) u.truncate(int32_t(std::max(0L, maxLength - 1)));

  std::string out;
  out.reserve(std::size_t(u.length()) + 8);
  for (int32_t i = 0; i < u.length(); ++i) {
    char16_t c = u.charAt(i);
    if (i + 1 < u.length() && u.charAt(i + 1) == 0x0308) {
      if (const char* pair = umlautOf(c)) {
        out += pair;
        ++i;
        continue;
      }
    }
    const char* r = replacementOf(c);
    if (r)
      out += r;
    else
      out += char(c);
  }
  name = std::move(out);
}

std::size_t getUppercaseExtension(const char* name, char* out, std::size_t outSize) {
  if (out && outSize) out[0] = '\0';
  if (!name) return 0;
  std::size_t length = std::strlen(name);
  const char* dot = std::strrchr(name, '.');
  const char* ext = dot ? dot + 1 : name;
  std::size_t n = length - std::size_t(ext - name);
  // Copies only what the caller's buffer holds, whatever the length rule allows.
  if (!out || n > 5 || n + 1 > outSize) return length;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = (ext[i] >= 'a' && ext[i] <= 'z') ? char(ext[i] - 'a' + 'A') : ext[i];
  out[n] = '\0';
  return length;
}

}  // namespace od
