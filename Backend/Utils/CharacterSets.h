// Single-byte mapping between Windows Latin 1 (code page 1252) and Mac OS Roman, the
// plain-ASCII form of file names, and upper-cased file-name extensions.
#pragma once

#include <cstddef>
#include <string>

namespace od {

/// Mac OS Roman byte of each Windows Latin 1 byte 128 + i, 0 where there is none.
extern const unsigned char kWindowsLatinToMacRoman[128];

/// In place: every byte of 128 or more becomes its Mac OS Roman byte, or "?" when it
/// has none; bytes below 128 stay.
void mapWindowsLatinToMacRoman(unsigned char* buffer, long count);
/// In place: every byte of 128 or more becomes the Windows Latin 1 byte whose table
/// entry it is (the last such entry), or "?" when none is.
void mapMacRomanToWindowsLatin(unsigned char* buffer, long count);

/// Turns a name into plain ASCII in place: optionally lower-cased, then optionally
/// upper-cased; cut to maxLength - 1 characters (UTF-16 units) when longer than
/// maxLength; then digits, ASCII letters and ! + - . ? stay, German umlauts become two
/// letters, other Latin-1 letters lose their accents and everything else becomes "_".
/// The result may be longer than maxLength.
void transliterateFileName(std::string& name, long maxLength, bool upperCase, bool lowerCase);

/// Copies the part of name after its last dot (all of it when there is no dot),
/// upper-cased, into out when it is at most 5 characters and fits out with its NUL;
/// otherwise out is left empty. Answers the length of name.
std::size_t getUppercaseExtension(const char* name, char* out, std::size_t outSize);
template <std::size_t N>
std::size_t getUppercaseExtension(const char* name, char (&out)[N]) {
  return getUppercaseExtension(name, out, N);
}

}  // namespace od
