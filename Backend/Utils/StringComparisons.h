// Plain comparisons of names: Pascal strings as text, the natural order of byte
// strings (blanks and numbers by their value) and literal UTF-8 comparison.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Whether two Pascal strings hold the same text (each decoded as UTF-8, else Mac OS
/// Roman). A null string counts as empty.
bool pascalStringsEqual(ConstStr255Param a, ConstStr255Param b);

/// Whether a and b compare equal; case is ignored unless caseSensitive, diacritics
/// unless diacriticsSensitive.
bool comparePascalStrings(ConstStr255Param a, ConstStr255Param b, bool caseSensitive, bool diacriticsSensitive);

/// -1, 0 or 1: case-insensitive, with runs of digits ordered by their value.
int comparePascalStringsNumerically(ConstStr255Param a, ConstStr255Param b);

/// -1, 0 or 1: the natural order of two byte strings. Blanks (32) and the Mac OS Roman
/// non-breaking space (202) sort before digits, digit runs by value, then the text
/// runs between them as UTF-8. A negative length counts as 0, as does a null pointer.
int compareNaturalOrder(const unsigned char* a, const unsigned char* b, long lengthA, long lengthB);

/// -1, 0 or 1: two byte runs as UTF-8 text, case-sensitive and literal (by UTF-16
/// units). Runs that are not both valid UTF-8 compare by their bytes.
int compareCStringsUTF8(const char* a, long lengthA, const char* b, long lengthB);

/// Whether the UTF-8 text contains the part, ignoring case and diacritics (an empty part
/// is in every text).
bool containsIgnoringCaseAndDiacritics(const std::string& text, const std::string& part);

/// The UTF-8 text with its case folded and its diacritics removed, as the flags ask (the
/// form two texts are compared in when case or diacritics do not matter).
std::string foldedText(const std::string& text, bool foldCase, bool removeDiacritics);

/// -1, 0 or 1: two UTF-8 names in the order of the user's language (the collation of
/// the process's locale; the root collation when it names none or is the C locale), as
/// a reader sorts them: letters with accents among their base letters ("Éclair" with
/// E), case and character width ignored, and runs of digits by their value when
/// numeric. Texts that differ only in what the order ignores compare 0.
int collateNames(const std::string& a, const std::string& b, bool numeric);
/// The name's key in that order: two keys compare (as bytes) as collateNames compares their
/// names, so a sort of many names makes each key once instead of collating at every step.
std::string nameCollationKey(const std::string& name, bool numeric);

}  // namespace od
