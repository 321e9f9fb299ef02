/*
 * Builds new file names from rename settings and applies them to a linked list of batch entries
 * and their sidecars. readRenameSettings takes a snapshot of the preferences, buildNewName runs a
 * name through a fixed chain of numbered steps, each working on the result of the one before, and
 * checkedNewName decides whether the outcome can be a file name. renameListedItems first plans the
 * names while the files still have their old ones, then renames, then retries names that were
 * taken. One RenameRunState carries the counter, last date and folder, random order and failures,
 * so files must pass through in list order.
 */
#include "Backend/Shared/Batch/RenameEngine.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <optional>
#include <unordered_map>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/FileMoving.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/DateConversions.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

using icu::UnicodeString;

/// Seconds from 1904-01-01 to 1970-01-01.
constexpr std::int64_t kSeconds1904To1970 = 2082844800;

// Bytes that are not valid UTF-8 turn into U+FFFD here, so converting back with utf8() need not
// give the same text; fillMetadataTemplate uses that to detect bad metadata.
UnicodeString u(const std::string& text) { return UnicodeString::fromUTF8(text); }
std::string utf8(const UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

/// The extension is the text after the last "." unless that "." stands first.
void splitName(const UnicodeString& name, UnicodeString* base, UnicodeString* extension) {
  // "a.tar.gz" gives "a.tar" and "gz". A name such as ".jpg" has its only dot at 0 and so is all
  // base with an empty extension; steps that may meet such a name treat it on their own.
  const int32_t dot = name.lastIndexOf(UChar(u'.'));
  if (dot <= 0) {
    *base = name;
    extension->remove();
    return;
  }
  base->setTo(name, 0, dot);
  extension->setTo(name, dot + 1);
}

// An empty extension adds no dot, so a name ending in "." loses that dot when it goes through
// splitName and back.
UnicodeString joinName(const UnicodeString& base, const UnicodeString& extension) {
  UnicodeString out = base;
  if (!extension.isEmpty()) out.append(UChar(u'.')).append(extension);
  return out;
}

// Accepts decimal digits of other scripts too, unlike the searches for an existing number in
// applyNumbering, which take only "0" to "9".
bool isDecimalDigit(UChar32 c) { return u_isdigit(c); }

/// Step 4 of the chain: existing digits removed by where (0 leading, 1 all, 2 trailing
/// in the base).
UnicodeString removeDigits(const UnicodeString& name, std::int64_t where) {
  UnicodeString out;
  // Where 1 works on the whole name, extension included: "IMG_12.mp4" becomes "IMG_.mp".
  if (where == 1) {
    for (int32_t i = 0; i < name.length();) {
      const UChar32 c = name.char32At(i);
      if (!isDecimalDigit(c)) out.append(c);
      // Steps by code point, since a character outside the basic plane takes two UTF-16 units and
      // must not be split.
      i += U16_LENGTH(c);
    }
    return out;
  }
  // Where 2 leaves the extension alone: "IMG_0042.jpg" becomes "IMG_.jpg".
  if (where == 2) {
    UnicodeString base, extension;
    splitName(name, &base, &extension);
    int32_t end = base.length();
    while (end > 0 && isDecimalDigit(base.char32At(end - 1))) end = base.moveIndex32(end, -1);
    base.truncate(end);
    return joinName(base, extension);
  }
  // Where 0 strips from the very front, so a name made of digits keeps only its extension:
  // "123.jpg" becomes ".jpg".
  if (where == 0) {
    int32_t start = 0;
    while (start < name.length() && isDecimalDigit(name.char32At(start))) start = name.moveIndex32(start, 1);
    return UnicodeString(name, start);
  }
  // Other values of where leave the name as it is.
  return name;
}

// Character positions in the settings count from 1, so 0 and negative values mean the first
// character.
std::int64_t clampAtLeast1(std::int64_t v) { return v < 1 ? 1 : v; }

// Zeros go between the sign and the digits, so the sign does not count towards the width: 7 with 3
// digits gives "007" and -7 gives "-007". The padding stops at 64 characters, whatever width the
// setting holds.
std::string paddedNumber(std::int64_t value, std::int64_t digits) {
  const std::int32_t number = std::int32_t(value);
  // Widened before the negation because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  std::string text = std::to_string(number < 0 ? -std::int64_t(number) : std::int64_t(number));
  if (digits > 0 && std::int64_t(text.size()) < digits) text.insert(0, std::size_t(std::min<std::int64_t>(digits, 64)) - text.size(), '0');
  if (number < 0) text.insert(text.begin(), '-');
  return text;
}

/// Case of the whole text in the root locale.
UnicodeString lowered(UnicodeString s) { return s.toLower(icu::Locale::getRoot()); }
// The root locale makes the result independent of the user's language; under Turkish rules "i"
// would become a dotted capital.
UnicodeString uppered(UnicodeString s) { return s.toUpper(icu::Locale::getRoot()); }

/// Every letter after a character that is not a letter (or first) upper-cased; the rest lower.
UnicodeString capitaliseWords(const UnicodeString& text) {
  // Lower-casing the whole text first means that only the word starts need a decision below.
  // Digits and punctuation also end a word, so "img2a" becomes "Img2A".
  const UnicodeString low = lowered(text);
  UnicodeString out;
  bool afterLetter = false;
  for (int32_t i = 0; i < low.length();) {
    const UChar32 c = low.char32At(i);
    const bool letter = u_isalpha(c);
    out.append(letter && !afterLetter ? u_toupper(c) : c);
    afterLetter = letter;
    i += U16_LENGTH(c);
  }
  return out;
}

// Upper-cases the first letter and the first letter after each ".", "!" or "?". Given a whole
// name, that includes the extension: "my photo.jpg" becomes "My photo.Jpg".
UnicodeString sentenceCase(const UnicodeString& text) {
  const UnicodeString low = lowered(text);
  UnicodeString out;
  bool capitalise = true;
  for (int32_t i = 0; i < low.length();) {
    const UChar32 c = low.char32At(i);
    // The flag stays set across blanks and digits until a letter uses it up, so "1. test" becomes
    // "1. Test".
    if (capitalise && u_isalpha(c)) {
      out.append(u_toupper(c));
      capitalise = false;
    } else {
      out.append(c);
    }
    if (c == u'.' || c == u'!' || c == u'?') capitalise = true;
    i += U16_LENGTH(c);
  }
  return out;
}

}  // namespace

/// The file's date parts in the local calendar (outside the file's own namespace, as the
/// kept capture dates hold them).
struct RenameDateParts {
  // Month and day count from 1. subSeconds is filled only from EXIF; a file date leaves it 0.
  std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, subSeconds = 0;
};

namespace {

using DateParts = RenameDateParts;

/// The local calendar's date of a count of seconds since 1904 through the C library,
/// which keeps its time zone rules loaded (a run names thousands of files).
DateParts datePartsOf(UInt32 seconds) {
  // The unsigned count is widened to signed 64 bits before the subtraction, so a date before 1970
  // becomes a negative time instead of wrapping round.
  const std::time_t unixTime = std::time_t(std::int64_t(seconds) - kSeconds1904To1970);
  std::tm t{};
  // The reentrant call fills a local struct, so passes on several threads do not share a result
  // buffer. When it fails, the date conversion of the toolbox layer stands in.
  if (!localtime_r(&unixTime, &t)) {
    DateTimeRec rec{};
    ODQConvertSecondsToDateRec(seconds, &rec);
    return {rec.year, rec.month, rec.day, rec.hour, rec.minute, rec.second, 0};
  }
  // The C library counts years from 1900 and months from 0.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0};
}

/// The capture date as the file's EXIF holds it (the original date with its
/// sub-seconds); nothing when it holds none.
std::optional<DateParts> readCaptureDateParts(const FSRef* file) {
  // The record belongs to this function and is released on the common path below, before either
  // return.
  EXIFStructRec* exif = nullptr;
  readEXIFFromFile(file, &exif);
  const std::string text = readEXIFCaptureDateText(exif);
  DateParts d;
  // All six numbers must parse, and year and month must be above zero, so a blank or zeroed EXIF
  // date counts as no date and the caller falls back to the file date.
  int y = 0, mo = 0, da = 0, h = 0, mi = 0, s = 0;
  const bool parsed =
      std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &y, &mo, &da, &h, &mi, &s) == 6 && y > 0 && mo > 0;
  if (parsed) {
    d = {y, mo, da, h, mi, s, 0};
    Str255 sub = {};
    getEXIFValueTextForTag(exif, 0x9291, sub);  // SubSecTimeOriginal (needs formatted lines)
    // The first lookup finds nothing as long as the record's text lines have not been formatted,
    // so they are formatted only then and the lookup is repeated.
    if (sub[0] == 0) {
      formatEXIFTextRecords(exif);
      getEXIFValueTextForTag(exif, 0x9291, sub);
    }
    d.subSeconds = std::atoll(std::string(reinterpret_cast<const char*>(sub + 1), sub[0]).c_str());
  }
  freeEXIFStruct(&exif);
  if (!parsed) return std::nullopt;
  return d;
}

}  // namespace

// Capture dates already read, keyed by path, so that naming the same files again does not open
// them again. A stored nullopt means the file was read and holds no capture date, which is
// remembered as well.
struct RenameCaptureDates {
  // Guards byPath; captureDateParts does not hold it while it reads a file.
  std::mutex lock;
  std::unordered_map<std::string, std::optional<DateParts>> byPath;
};

// The result goes into the captureDates of a RenameRunState. A state without one makes
// captureDateParts read the file on each call.
std::shared_ptr<RenameCaptureDates> makeRenameCaptureDates() { return std::make_shared<RenameCaptureDates>(); }

namespace {

/// The capture date: the EXIF original date with its sub-seconds, else the file date;
/// taken from the kept dates where the pass keeps them.
DateParts captureDateParts(const FSRef* file, UInt32 fileDate, RenameCaptureDates* kept) {
  std::optional<DateParts> parts;
  if (!kept) {
    parts = readCaptureDateParts(file);
  } else {
    const std::string path = POSIXPathOfFSRef(file);
    // A separate flag is needed because an entry may be present and still hold no date.
    bool found = false;
    {
      // The lock covers only the lookup, so a slow read of one file does not hold up other
      // threads.
      const std::lock_guard guard(kept->lock);
      if (auto it = kept->byPath.find(path); it != kept->byPath.end()) {
        parts = it->second;
        found = true;
      }
    }
    if (!found) {
      parts = readCaptureDateParts(file);
      // Two threads may have read the same file in the meantime; emplace keeps the first entry,
      // and both hold what they read themselves.
      const std::lock_guard guard(kept->lock);
      kept->byPath.emplace(path, parts);
    }
  }
  // Falls back to the file date only here, after the lookup, so the kept dates never contain a
  // file date in place of a capture date.
  return parts ? *parts : datePartsOf(fileDate);
}

/// The date pattern filled: the first run of each letter (or its alternative) replaced
/// by the value's last digits, zero-padded to the run's length.
UnicodeString fillDatePattern(UnicodeString pattern, const DateParts& d) {
  // Case matters: "M" is the month and "m" the minute. With 7 March 2024, "YYYY-MM-DD" gives
  // "2024-03-07" and "YY" gives "24". The inserted text is digits only, so a later letter of the
  // table cannot match inside it.
  const struct {
    UChar letter, alternative;
    std::int64_t value;
  } parts[] = {{u'Y', u'A', d.year},   {u'M', u'M', d.month},  {u'D', u'J', d.day},       {u'h', u'H', d.hour},
               {u'm', u'N', d.minute}, {u's', u'S', d.second}, {u'u', u'u', d.subSeconds}};
  for (const auto& p : parts) {
    UChar letter = p.letter;
    int32_t at = pattern.indexOf(letter);
    // The alternative letter is looked for only when the first one does not occur at all, so a
    // pattern holding both keeps the alternative as plain text.
    if (at < 0) {
      letter = p.alternative;
      at = pattern.indexOf(letter);
    }
    if (at < 0) continue;
    // Only the first run is filled; a second run of the same letter stays as written.
    int32_t n = 0;
    while (at + n < pattern.length() && pattern.charAt(at + n) == letter) ++n;
    std::string digits = std::to_string(p.value < 0 ? -p.value : p.value);
    // Cutting from the front keeps the last digits: 2024 in a run of two becomes "24".
    if (int32_t(digits.size()) > n) digits.erase(0, digits.size() - std::size_t(n));
    while (int32_t(digits.size()) < n) digits.insert(digits.begin(), '0');
    pattern.replace(at, n, u(digits));
  }
  return pattern;
}

// Empty without a file or when the item has no parent folder; the "&parent;" token then expands to
// nothing.
std::string parentFolderName(const FSRef* file) {
  FSRef parent;
  if (!file || getParentFSRef(file, &parent) != noErr || FSRefIsNull(&parent)) return {};
  return getNameStringOfFSRef(&parent);
}

// Fills "&parent;" and converts the text for use in a name; without a file the token stays as it
// is.
UnicodeString expanded(const std::string& text, const FSRef* file) { return u(expandParentToken(text, file)); }

/// The extension of the file's real format from its first bytes; empty when unknown.
std::string sniffedExtension(const FSRef* file) {
  UserFileInput in(POSIXPathOfFSRef(file), std::ios::binary);
  // Zero-filled, so that the signature tests at offsets 4 and 8 do not match left-over memory when
  // the file is shorter than the buffer.
  unsigned char h[16] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  // Four bytes are the least that the tests below need to tell one format from another.
  if (in.gcount() < 4) return {};
  if (h[0] == 0xFF && h[1] == 0xD8) return "jpg";
  if (h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G') return "png";
  // 42 is the TIFF version number; it stands in the third byte in little-endian files ("II") and
  // in the fourth in big-endian ones ("MM").
  if ((h[0] == 'I' && h[1] == 'I' && h[2] == 42) || (h[0] == 'M' && h[1] == 'M' && h[3] == 42)) return "tif";
  if (h[0] == 'G' && h[1] == 'I' && h[2] == 'F') return "gif";
  if (h[0] == 'B' && h[1] == 'M') return "bmp";
  if (h[0] == '8' && h[1] == 'B' && h[2] == 'P' && h[3] == 'S') return "psd";
  // RIFF is a container for several formats, so the form type at offset 8 has to match too.
  if (h[0] == 'R' && h[1] == 'I' && h[2] == 'F' && h[3] == 'F' && std::memcmp(h + 8, "WEBP", 4) == 0) return "webp";
  if (std::memcmp(h + 4, "ftypqt", 6) == 0 || std::memcmp(h + 4, "moov", 4) == 0) return "mov";
  if (h[0] == '%' && h[1] == 'P' && h[2] == 'D' && h[3] == 'F') return "pdf";
  return {};
}

/// The four-character rule of the timecode and DICOM steps: ".abc" is an extension.
void splitForAppend(const UnicodeString& name, UnicodeString* base, UnicodeString* extension) {
  // splitName would take ".dpx" for a base, and the appended text would land behind it. Here the
  // base is empty, so "_" and the timecode go in front of ".dpx".
  if (name.length() == 4 && name.charAt(0) == u'.') {
    base->remove();
    extension->setTo(name, 1);
    return;
  }
  splitName(name, base, extension);
}

/// Step 22: the metadata template filled from the file's EXIF and IPTC records.
UnicodeString fillMetadataTemplate(ODBContextManager* context, const UnicodeString& current, const FSRef* file,
                                   const std::string& templateText) {
  // Both records are loaded once for all tokens of the template and released at the end, so
  // nothing between may return early.
  EXIFStructRec* exif = nullptr;
  readEXIFFromFile(file, &exif);
  formatEXIFTextRecords(exif);
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, file, &iptc, &packet, &xmp, &container, false, false);
  // Only the IPTC record is needed; the packet and the XMP object that come with it are given back
  // at once.
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  UnicodeString base, extension;
  // "&name" and "&extension" stand for the name as the earlier steps left it, not for the name on
  // disk.
  splitName(current, &base, &extension);
  // Turns one IPTC field, named by its member pointer, into text; empty when the file has no IPTC
  // record.
  const auto field = [&](char* T_IPTCRecS::*member) -> UnicodeString {
    if (!iptc) return {};
    const std::string text = stringFromIPTCValue(iptc->*member);
    UErrorCode status = U_ZERO_ERROR;
    UnicodeString out = UnicodeString::fromUTF8(text);
    (void)status;
    // A value that does not survive the way to UTF-16 and back was not valid UTF-8 and is left
    // out, so no replacement characters get into the name.
    return (text.empty() || utf8(out) != text) ? UnicodeString() : out;
  };
  // The first token that matches wins, so a token must stand before any shorter one it begins
  // with: "bylinetitle" comes before "byline".
  const struct {
    const char* token;
    char* T_IPTCRecS::*member;
  } fields[] = {{"caption", &T_IPTCRecS::caption},
                {"writer", &T_IPTCRecS::captionWriter},
                {"title", &T_IPTCRecS::objectName},
                {"headline", &T_IPTCRecS::headline},
                {"specialinstructions", &T_IPTCRecS::specialInstructions},
                {"bylinetitle", &T_IPTCRecS::byLineTitle},
                {"byline", &T_IPTCRecS::byLine},
                {"credit", &T_IPTCRecS::credit},
                {"source", &T_IPTCRecS::source},
                {"datecreated", &T_IPTCRecS::dateCreated},
                {"city", &T_IPTCRecS::city},
                {"state", &T_IPTCRecS::state},
                {"country", &T_IPTCRecS::country},
                {"reference", &T_IPTCRecS::reference},
                {"copyright", &T_IPTCRecS::copyright},
                {"url", &T_IPTCRecS::url},
                {"event", &T_IPTCRecS::event},
                {"status", &T_IPTCRecS::status},
                {"location", &T_IPTCRecS::location}};
  const UnicodeString t = u(templateText);
  // Tokens are matched in the lower-cased copy, while literal text is copied from t in its own
  // case. Both are read with the same index i.
  const UnicodeString lower = lowered(t);
  UnicodeString out;
  // Removes blanks and line ends from the tail of what has been built so far; used before each "&"
  // and once at the end.
  const auto dropTrailingBlanks = [&out] {
    while (!out.isEmpty()) {
      const UChar c = out.charAt(out.length() - 1);
      if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t') break;
      out.truncate(out.length() - 1);
    }
  };
  for (int32_t i = 0; i < t.length();) {
    if (t.charAt(i) != u'&') {
      out.append(t.charAt(i));
      ++i;
      continue;
    }
    // Blanks before a token are dropped even when the token yields nothing: "Trip &city" with the
    // city Rome gives "TripRome".
    dropTrailingBlanks();
    // Returns the length to skip, "&" included, or 0 when the token does not stand at i.
    const auto startsWith = [&](const char* token) {
      const UnicodeString k = UnicodeString(u"&") + u(token);
      return lower.compare(i, k.length(), k) == 0 ? k.length() : 0;
    };
    if (int32_t n = startsWith("name")) {
      out.append(base);
      i += n;
      continue;
    }
    if (int32_t n = startsWith("extension")) {
      out.append(extension);
      i += n;
      continue;
    }
    bool matched = false;
    for (const auto& f : fields)
      if (int32_t n = startsWith(f.token)) {
        out.append(field(f.member));
        i += n;
        matched = true;
        break;
      }
    if (matched) continue;
    // What is left is read as the hexadecimal number of an EXIF tag, with or without "0x": "&9003"
    // and "&0x9003" ask for the same tag. The named tokens have to be tried first, since
    // "&caption" also begins with hexadecimal digits.
    int32_t j = i + 1;
    if (lower.compare(j, 2, UnicodeString(u"0x")) == 0) j += 2;
    int32_t k = j;
    unsigned long tag = 0;
    // At most eight digits are taken, so the value cannot overflow; digits after these stay
    // literal text.
    while (k < t.length() && k - j < 8 && u_isxdigit(t.charAt(k))) {
      tag = tag * 16 + unsigned(u_digit(t.charAt(k), 16));
      ++k;
    }
    if (k > j) {
      Str255 value = {};
      // The value comes back as a Pascal string, its length in the first byte.
      getEXIFValueTextForTag(exif, UInt16(tag), value);
      out.append(u(std::string(reinterpret_cast<const char*>(value + 1), value[0])));
      i = k;
      continue;
    }
    i += 2;  // "&" with anything else: both dropped
  }
  dropTrailingBlanks();
  freeEXIFStruct(&exif);
  freeIPTCRecord(&iptc);
  return out;
}

/// Step 23: matches of the pattern in the base replaced; the name kept on any failure
/// (a time limit bounds patterns that backtrack without end).
UnicodeString applyRegularExpression(const RenameSettings& s, const UnicodeString& current) {
  // The extension is kept out of the match, so a pattern such as ".*" cannot change it.
  UnicodeString base, extension;
  splitName(current, &base, &extension);
  UErrorCode status = U_ZERO_ERROR;
  icu::RegexMatcher matcher(u(s.regexPattern), 0, status);
  // ICU calls do nothing once status holds an error, so one check after the whole sequence catches
  // a bad pattern, a time-out and a faulty replacement text alike.
  if (U_SUCCESS(status)) {
    matcher.setTimeLimit(200, status);
    matcher.setStackLimit(1 << 20, status);
  }
  UnicodeString replaced;
  if (U_SUCCESS(status)) {
    // The matcher refers to base instead of copying it, so base must stay alive and unchanged
    // until replaceAll returns.
    matcher.reset(base);
    replaced = matcher.replaceAll(u(s.regexWith), status);
  }
  if (U_FAILURE(status)) {
    hostServices().log(std::string("[OD] Regex caused exeption: ") + u_errorName(status) + " " + s.regexPattern);
    return current;
  }
  // A replacement that leaves nothing of the base counts as no change, since the file would
  // otherwise be left with only its extension.
  return replaced.isEmpty() ? current : joinName(replaced, extension);
}

/// Numbering (step 5): true when the name was replaced by the new name text.
bool applyNumbering(const RenameSettings& s, const UnicodeString& original, UnicodeString* result, const FSRef* file,
                    RenameRunState* state, std::int64_t fileIndex) {
  // The existing number is looked for in the original name, while the new one is put into *result,
  // which earlier steps may have changed. "IMG_0042.jpg" with changeIndex, offset 10, four digits,
  // trailing removal and position 1 finds 42, makes "0052", strips the base to "IMG_" and ends as
  // "IMG_0052.jpg".
  UnicodeString j, unused;
  splitName(original, &j, &unused);
  UnicodeString found;
  bool hasFound = false;
  if (s.changeIndex) {
    const std::int16_t from16 = std::int16_t(s.limitRangeFrom);
    if (s.limitRange && from16 > 0) {
      // The two ends may come in either order. They are limited to the base, and an empty base
      // makes lo 0, so the test below finds nothing.
      std::int64_t lo = std::min<std::int64_t>(from16, s.limitRangeTo), hi = std::max<std::int64_t>(from16, s.limitRangeTo);
      lo = std::min<std::int64_t>(clampAtLeast1(lo), j.length());
      hi = std::min<std::int64_t>(clampAtLeast1(hi), j.length());
      if (lo >= 1 && hi >= lo) {
        // Positions count from 1 and include both ends: 4 to 6 in "IMG0042" picks "004".
        found.setTo(j, int32_t(lo - 1), int32_t(hi - lo + 1));
        hasFound = true;
      }
    } else {
      // Without a range the last run of digits counts: "DSC12_034b" gives "034".
      int32_t end = j.length();
      while (end > 0 && !(j.charAt(end - 1) >= u'0' && j.charAt(end - 1) <= u'9')) --end;
      int32_t start = end;
      while (start > 0 && j.charAt(start - 1) >= u'0' && j.charAt(start - 1) <= u'9') --start;
      if (end > start) {
        found.setTo(j, start, end - start);
        hasFound = true;
      }
    }
  }
  // Nothing to change and nothing to add: the name and the counter stay as they are.
  if (!hasFound && !s.addIndex) return false;
  std::int64_t k;
  // A number found in the name is used only when no counting is asked for; with addIndex the
  // counter takes precedence.
  if (hasFound && !s.addIndex) {
    k = std::strtoll(utf8(found).c_str(), nullptr, 10);
  } else {
    // The step is added before use, so the first file of a run starting at 0 gets offset plus
    // step: offset 100 and step 5 give 105, then 110.
    state->counter += s.indexStep;
    k = state->counter;
  }
  std::int64_t number = s.subtractIndex ? s.indexOffset - std::int32_t(k) : s.indexOffset + std::int32_t(k);
  // In random mode the file's place in the shuffled order replaces the counter value: offset 1 and
  // step 1 hand three files the numbers 1, 2 and 3 in mixed order. An index outside the order
  // keeps the counter's number.
  if (s.addIndex && s.addIndexMode == 1 && fileIndex >= 0 && fileIndex < std::int64_t(state->randomOrder.size()))
    number = s.indexStep * state->randomOrder[std::size_t(fileIndex)] + s.indexOffset;
  std::string text = paddedNumber(number, s.indexDigits);
  // Cuts from the front, so with three digits 1234 becomes "234".
  if (s.indexRemoveMoreDigits)
    while (!text.empty() && std::int64_t(text.size()) > std::max<std::int64_t>(s.indexDigits, 0)) text.erase(0, 1);
  UnicodeString t = u(text);
  // The old digits go before the new number comes in. With a limited range and changeIndex they
  // stay, because the range itself is overwritten below and its positions must not shift.
  if ((s.changeIndex || (s.addIndex && s.removeExistingIndex)) && !(s.limitRange && s.changeIndex))
    *result = removeDigits(*result, s.removeIndexWhere);
  // The separator always stands between number and name: after a number placed in front, before
  // one placed behind.
  if (s.indexInsertSeparator) {
    if (s.addIndexPosition == 0)
      t.append(u(s.separator));
    else if (s.addIndexPosition == 1)
      t = u(s.separator) + t;
  }
  UnicodeString base, extension;
  splitName(*result, &base, &extension);
  bool replacedName = false;
  if (s.changeName) {
    base = expanded(s.newName, file);
    // Tells buildNewName to skip its steps 6 to 8, so the new name is not set a second time over
    // the number; the texts before and after the name are skipped with it.
    replacedName = true;
  }
  if (s.limitRange) {
    // Here the positions count over the whole name with its extension. A range that starts beyond
    // the end leaves the name without the new number.
    UnicodeString whole = joinName(base, extension);
    const std::int64_t from = std::min(s.limitRangeFrom, s.limitRangeTo), to = std::max(s.limitRangeFrom, s.limitRangeTo);
    if (from >= 1 && from <= whole.length()) {
      const std::int64_t end = std::min<std::int64_t>(to, whole.length());
      whole.replace(int32_t(from - 1), int32_t(end - from + 1), t);
    }
    *result = whole;
  } else if (s.addIndexPosition == 0) {
    *result = t + joinName(base, extension);
  } else if (s.addIndexPosition == 1) {
    *result = joinName(base + t, extension);
  } else {
    *result = base + UnicodeString(u".") + t;
  }
  return replacedName;
}

// Lets the settings be read without a preferences store; each text is then empty.
std::string textDefault(ODUserDefaultsStore* d, const char* key) { return d ? d->stringForKey(key) : std::string(); }

}  // namespace

// Collects the settings into one value, so that all files of a run follow the same ones even if
// the preferences change meanwhile. Without a context the flags and numbers keep the defaults of
// RenameSettings and the texts are empty.
RenameSettings readRenameSettings(ODBContextManager* context) {
  RenameSettings s;
  if (const T_ParameterRec* p = context ? context->paramPtr() : nullptr) {
    s.removeBegin = getParamRenameRemoveBegin(p);
    s.removeBegin1 = getParamRenameRemoveBegin1(p);
    s.removeBegin2 = getParamRenameRemoveBegin2(p);
    s.removeEnd = getParamRenameRemoveEnd(p);
    s.removeEnd1 = getParamRenameRemoveEnd1(p);
    s.removeEnd2 = getParamRenameRemoveEnd2(p);
    s.indexResetDate = getParamRenameIndexResetDate(p);
    s.indexResetTime = getParamRenameIndexResetTime(p);
    s.indexResetFolder = getParamRenameIndexResetFolder(p);
    s.addIndex = getParamRenameAddIndex(p);
    s.addIndexMode = getParamRenameAddIndexMode(p);
    s.changeIndex = getParamRenameChangeIndex(p);
    s.removeExistingIndex = getParamRenameRemoveExistingIndex(p);
    s.removeIndexWhere = getParamRenameRemoveIndexWhere(p);
    s.indexOffset = getParamRenameIndexOffset(p);
    s.indexStep = getParamRenameIndexStep(p);
    s.indexDigits = getParamRenameIndexDigits(p);
    s.indexRemoveMoreDigits = getParamRenameIndexRemoveMoreDigits(p);
    s.subtractIndex = getParamRenameSubtractIndex(p);
    s.indexInsertSeparator = getParamRenameIndexInsertSeparator(p);
    s.addIndexPosition = getParamRenameAddIndexPosition(p);
    s.changeName = getParamRenameChangeName(p);
    s.addBeforeName = getParamRenameAddBeforeName(p);
    s.addAfterName = getParamRenameAddAfterName(p);
    s.changeExtension = getParamRenameChangeExtension(p);
    s.changeExtensionFirst = getParamRenameChangeExtensionFirst(p);
    s.addDate = getParamRenameAddDate(p);
    s.addDateKindFirst = getParamRenameAddDateKindFirst(p);
    s.addDateWhereFirst = getParamRenameAddDateWhereFirst(p);
    s.addDateWithSpace = getParamRenameAddDateWithSpace(p);
    s.removeText = getParamRenameRemoveText(p);
    s.addTimecode = getParamRenameAddTimecode(p);
    s.addDICOM = getParamRenameAddDICOM(p);
    s.webSafeLower = getParamRenameUNIX(p);
    s.unixUpLo = getParamRenameUNIXUpLo(p);
    s.titleCase = getParamRenameTitelCase(p);
    s.sentenceCase = getParamRenameSentenceCase(p);
    s.macOS89 = getParamRenameMacOS89(p);
    s.windows = getParamRenameWindows(p);
    s.uppercase = getParamRenameUppercase(p);
    s.lowercase = getParamRenameLowercase(p);
    s.firstCharUppercase = getParamRenameFirstCharUppercase(p);
    s.wordCase = getParamRenameWordCase(p);
    s.replace = getParamRenameReplace(p);
    s.withEXIF = getParamRenameWithEXIF(p);
    s.filesFolders = getParamRenameFilesFolders(p);
    s.label = getParamRenameLabel(p);
    s.labelCaseSensitive = getParamRenameLabelCaseSensitive(p);
    for (int i = 0; i < 6; ++i) s.labelKinds[i] = getParamRenameLabelKind(p, i);
  }
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  s.newName = textDefault(d, "ODRenNameStr");
  s.before = textDefault(d, "ODRenameBefore");
  s.after = textDefault(d, "ODRenameAfter");
  s.extension = textDefault(d, "ODRenEndungStr");
  s.dateText = textDefault(d, "ODRenDateStr");
  s.dateFormat = textDefault(d, "ODDateFormat");
  // Cuts the pattern to at most 255 bytes, the most a file name may have.
  s.dateFormat.resize(utf8PrefixLength(s.dateFormat, 255));
  s.removeString = textDefault(d, "ODRenameRemove");
  s.separator = textDefault(d, "ODRenameSeparator");
  s.find = textDefault(d, "ODRenameFind");
  s.replaceWith = textDefault(d, "ODRenameReplace");
  s.exifTemplate = textDefault(d, "ODRenameDefaultEXIF");
  if (d) {
    s.replaceRange = d->integerForKey("ODRenameReplaceRange") != 0;
    s.replaceFrom = d->integerForKey("ODRenameReplaceFrom");
    s.replaceTo = d->integerForKey("ODRenameReplaceTo");
    s.insertAt = d->boolForKey("ODRenameInsertAt");
    s.insertPosition = d->integerForKey("ODRenameInsertPosition");
    s.limitRange = d->boolForKey("ODRenameLimitRange");
    s.limitRangeFrom = d->integerForKey("ODRenameLimitRangeFrom");
    s.limitRangeTo = d->integerForKey("ODRenameLimitRangeTo");
    s.regularExpression = d->integerForKey("ODRenameRegularExpression") != 0;
  }
  s.replaceRangeWith = textDefault(d, "ODRenameReplaceWith");
  s.insertString = textDefault(d, "ODRenameInsertStr");
  s.regexPattern = textDefault(d, "ODRenameRegularExpressionPattern");
  s.regexWith = textDefault(d, "ODRenameRegularExpressionWith");
  // The extension keys count from 1, the label kinds above from 0: labelExtensions[0] comes from
  // "ODRenameExtension1" and belongs to labelKinds[0].
  for (int i = 0; i < 6; ++i) s.labelExtensions[i] = textDefault(d, ("ODRenameExtension" + std::to_string(i + 1)).c_str());
  return s;
}

std::string expandParentToken(const std::string& text, const FSRef* file) {
  if (text.empty()) return {};
  // Only the first token is replaced. Without a file the text comes back unchanged, token
  // included.
  const std::size_t at = text.find("&parent;");
  if (!file || at == std::string::npos) return text;
  // 8 is the length of "&parent;". For a file in the folder Rome, "In &parent; 1" becomes "In Rome
  // 1".
  return text.substr(0, at) + parentFolderName(file) + text.substr(at + 8);
}

// Takes the rest of the line after the first occurrence of the key, at most 255 characters. An
// empty key or one that does not occur gives an empty text.
std::string findExifToolValue(const std::string& listing, const std::string& key) {
  const std::size_t at = key.empty() ? std::string::npos : listing.find(key);
  if (at == std::string::npos) return {};
  std::string out;
  std::size_t count = 0;
  // The character right after the key is skipped as well.
  for (std::size_t i = at + key.size() + 1; i < listing.size() && count < 255; ++i) {
    const unsigned char c = static_cast<unsigned char>(listing[i]);
    if (c == '\r' || c == '\n') break;
    // Colons are left out wherever they stand, so a time of 12:30:05 comes back as "123005".
    if (c == ':') continue;
    const UnicodeString one{UChar32(c)};
    out += utf8(one);
    ++count;
  }
  return out;
}

// Reads the SMPTE timecode from the DPX header. On false, *timecode is left untouched and the
// caller leaves the name alone.
bool readDPXTimecode(const FSRef* file, std::string* timecode) {
  UserFileInput in(POSIXPathOfFSRef(file), std::ios::binary);
  unsigned char header[1924] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  // The timecode ends at byte 1924, so a shorter file cannot hold one.
  if (in.gcount() < std::streamsize(sizeof header)) return false;
  // The magic number also tells the byte order: "SDPX" for big-endian files, "XPDS" for
  // little-endian ones.
  const bool big = std::memcmp(header, "SDPX", 4) == 0;
  if (!big && std::memcmp(header, "XPDS", 4) != 0) return false;
  const unsigned char* b = header + 1920;
  const UInt32 code = big ? (UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3])
                          : (UInt32(b[3]) << 24 | UInt32(b[2]) << 16 | UInt32(b[1]) << 8 | b[0]);
  // DPX marks an undefined field with all bits set.
  if (code == 0xFFFFFFFFu) return false;
  char text[16];
  // Each byte holds two decimal digits, four bits apiece, so printing in hexadecimal shows them as
  // they are: 0x01023015 gives "01:02:30:15".
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X", (code >> 24) & 0xFF, (code >> 16) & 0xFF,
                (code >> 8) & 0xFF, code & 0xFF);
  *timecode = text;
  return true;
}

// The result is not checked; it may be empty or contain "/", so callers that rename pass it
// through checkedNewName. Without a file, the steps that read from one (10, 12, 13 and 22) are
// skipped. A call advances the counter and the last date in state, so each file of a run should be
// built once and in order.
std::string buildNewName(const RenameSettings& s, const std::string& name, UInt32 fileDate, const FSRef* file,
                         RenameRunState* state, std::int64_t fileIndex) {
  RenameRunState scratch;
  // Without a state each call starts counting afresh, so an added number is always the first one.
  if (!state) state = &scratch;
  const UnicodeString original = u(name);
  UnicodeString result = original;
  UnicodeString b0, e0;
  splitName(original, &b0, &e0);
  const auto withExtension = [](const UnicodeString& base, const UnicodeString& extension) {
    // joinName would give the same for an empty base with an extension; with both empty this gives
    // ".", which checkedNewName refuses.
    return base.isEmpty() ? UnicodeString(u".") + extension : joinName(base, extension);
  };
  // 1, 2: character ranges removed.
  if (s.removeBegin && s.removeBegin2 >= s.removeBegin1) {
    const std::int64_t lo = clampAtLeast1(std::min(s.removeBegin1, s.removeBegin2));
    const std::int64_t hi = clampAtLeast1(std::max(s.removeBegin1, s.removeBegin2));
    UnicodeString base = b0;
    // Range 1 to 4 takes "IMG_0042.jpg" to "0042.jpg". A range beginning behind the base removes
    // nothing, and one reaching past its end stops there, so the extension is never touched.
    if (lo <= base.length()) base.remove(int32_t(lo - 1), int32_t(std::min<std::int64_t>(hi, base.length()) - lo + 1));
    result = withExtension(base, e0);
  }
  if (s.removeEnd) {
    UnicodeString base, extension;
    splitName(result, &base, &extension);
    // Positions count from the end of the base: range 1 to 2 takes "photo12" to "photo".
    const std::int64_t lo = clampAtLeast1(std::min(s.removeEnd1, s.removeEnd2));
    const std::int64_t hi = clampAtLeast1(std::max(s.removeEnd1, s.removeEnd2));
    const std::int64_t length = base.length();
    const std::int64_t count = hi - lo + 1;
    if (length >= hi)
      base.remove(int32_t(length - hi), int32_t(count));
    else
      base.remove(0, int32_t(std::min(count, length)));
    result = withExtension(base, extension);
  }
  // 3: counter resets.
  if (s.indexResetDate || s.indexResetTime || s.indexResetFolder) {
    // The resets go by the file date, even when step 10 writes the capture date.
    const DateParts d = datePartsOf(fileDate);
    const auto store = [&] {
      state->lastYear = d.year;
      state->lastMonth = d.month;
      state->lastDay = d.day;
      state->lastHour = d.hour;
      state->lastMinute = d.minute;
      state->lastSecond = d.second;
    };
    // A state that has seen no file takes over this file's date and folder first. The comparisons
    // below then find no change, and the counter keeps its start value, which may be the stored
    // global index.
    if (state->lastYear == 0 || state->lastMonth == 0 || state->lastDay == 0) {
      store();
      if (file) state->lastFolder = getFSRefParentDirID(file);
    }
    if (s.indexResetTime) {
      if (d.year != state->lastYear || d.month != state->lastMonth || d.day != state->lastDay ||
          d.hour != state->lastHour || d.minute != state->lastMinute || d.second != state->lastSecond)
        state->counter = 0;
      // With the date reset on as well, the block below stores the parts after its own comparison
      // with the previous day.
      if (!s.indexResetDate) store();
    }
    if (s.indexResetDate) {
      if (d.year != state->lastYear || d.month != state->lastMonth || d.day != state->lastDay) state->counter = 0;
      store();
    }
    if (s.indexResetFolder && file) {
      const std::int64_t folder = getFSRefParentDirID(file);
      if (folder != state->lastFolder) {
        // Compares with the folder of the previous file only, so a list that goes back to an
        // earlier folder starts counting again there.
        state->lastFolder = folder;
        state->counter = 0;
      }
    }
  }
  // 4, 5: numbering.
  if (s.addIndex && s.removeExistingIndex) result = removeDigits(result, s.removeIndexWhere);
  bool replacedName = false;
  // applyNumbering gets the original name too, because it looks for the existing number there.
  if (s.changeIndex || s.addIndex) replacedName = applyNumbering(s, original, &result, file, state, fileIndex);
  // 6-8: new name, texts before and after.
  if (!replacedName) {
    if (s.changeName) {
      UnicodeString base, extension;
      splitName(result, &base, &extension);
      // Only the base is replaced; the extension stays.
      result = joinName(expanded(s.newName, file), extension);
    }
    if (s.addBeforeName) {
      UnicodeString base, extension;
      splitName(result, &base, &extension);
      result = joinName(expanded(s.before, file) + base, extension);
    }
    if (s.addAfterName) {
      UnicodeString base, extension;
      splitName(result, &base, &extension);
      // After the digits of "123.jpg" are removed, the name is ".jpg", which splitName takes for a
      // base. Moving it to the extension puts the text in front of the dot: "x.jpg" instead of
      // ".jpgx".
      if (extension.isEmpty() && base.startsWith(UnicodeString(u"."))) {
        extension.setTo(base, 1);
        base.remove();
      }
      result = joinName(base + expanded(s.after, file), extension);
    }
  }
  // 9: new extension.
  if (s.changeExtension) {
    // The first dot counts here, not the last as in splitName: a new extension "zip" takes
    // "a.tar.gz" to "a.zip".
    const int32_t dot = result.indexOf(UChar(u'.'));
    UnicodeString namePart = dot < 0 ? result : UnicodeString(result, 0, dot);
    UnicodeString e = dot < 0 ? UnicodeString() : UnicodeString(result, dot + 1);
    UnicodeString x;
    if (s.changeExtensionFirst == 0) {
      x = u(s.extension);
    } else if (s.changeExtensionFirst == 1) {
      x = uppered(e);
    } else if (s.changeExtensionFirst == 2) {
      x = lowered(e);
    } else {
      if (!file || !isFSRefValid(file)) {
        x = UnicodeString(u"???");
      } else {
        const std::string sniffed = sniffedExtension(file);
        x = sniffed.empty() ? e : u(sniffed);
      }
      x = s.changeExtensionFirst == 3 ? uppered(x) : lowered(x);
    }
    result = namePart;
    // An empty extension also removes the dot, and one entered with its own dot gets no second.
    if (!x.isEmpty()) {
      if (!x.startsWith(UnicodeString(u"."))) result.append(UChar(u'.'));
      result.append(x);
    }
  }
  // 10: date.
  if (s.addDate && file && isFSRefValid(file)) {
    // Kind 0 is a fixed text, 2 the capture date, anything else the file date. The place is 0
    // before the base, 1 after it, otherwise behind the whole name and so after the extension.
    UnicodeString date;
    // Unnumbered
    if (s.addDateKindFirst == 0)
      date = u(s.dateText);
    else
      date = fillDatePattern(u(s.dateFormat),
                             s.addDateKindFirst == 2 ? captureDateParts(file, fileDate, state->captureDates.get())
                                                      : datePartsOf(fileDate));
    UnicodeString base, extension;
    splitName(result, &base, &extension);
    const UnicodeString blank = s.addDateWithSpace ? UnicodeString(u" ") : UnicodeString();
    if (s.addDateWhereFirst == 0)
      result = joinName(date + blank + base, extension);
    else if (s.addDateWhereFirst == 1)
      result = joinName(base + blank + date, extension);
    else
      result = joinName(base, extension) + blank + date;
  }
  // 11: a text removed.
  if (s.removeText && !s.removeString.empty()) {
    const UnicodeString r = u(s.removeString);
    // Only the first occurrence goes, and it may lie in the extension or span the dot.
    const int32_t at = result.indexOf(r);
    if (at >= 0) result.remove(at, r.length());
  }
  // 12: DPX timecode.
  if (s.addTimecode && file) {
    std::string timecode;
    // Files without a DPX timecode keep their name. The timecode brings colons with it, which step
    // 19 can turn into "-".
    if (readDPXTimecode(file, &timecode)) {
      UnicodeString base, extension;
      splitForAppend(result, &base, &extension);
      result = joinName(base + UnicodeString(u"_") + u(timecode), extension);
    }
  }
  // 13: DICOM patient and acquisition.
  if (s.addDICOM && file) {
    void* block = nullptr;
    runExifToolInfo(&block, file);
    std::string listing;
    // The listing is copied because the block is released before the values are looked up.
    if (block) listing.assign(static_cast<const char*>(block), std::size_t(getSizedBlockSize(block)));
    disposeSizedBlock(&block);
    std::string date = findExifToolValue(listing, "Acquisition Date");
    // The study's date and time stand in when the acquisition's are empty.
    if (date.empty()) date = findExifToolValue(listing, "Study Date");
    std::string time = findExifToolValue(listing, "Acquisition Time");
    if (time.empty()) time = findExifToolValue(listing, "Study Time");
    UnicodeString base, extension;
    splitForAppend(result, &base, &extension);
    // The underscores are added even when a value is empty, so a file without these values still
    // gets "__" behind its base.
    result = joinName(base + u(findExifToolValue(listing, "Patient ID")) + UnicodeString(u"_") + u(date) +
                          UnicodeString(u"_") + u(time),
                      extension);
  }
  // 14: web-safe characters.
  if (s.webSafeLower || s.unixUpLo) {
    std::string text = utf8(result);
    transliterateFileName(text, 255, false, s.webSafeLower != 0);
    result = u(text);
  }
  // 15, 16: title and sentence case.
  if (s.titleCase) result = capitaliseWords(result);
  if (s.sentenceCase) result = sentenceCase(result);
  // 17: a range replaced.
  if (s.replaceRange && s.replaceFrom >= 0 && s.replaceFrom < s.replaceTo && s.replaceFrom < result.length()) {
    // These positions count from 0 and the end is not included, unlike the ranges of steps 1 and
    // 2: 0 to 3 replaced by "P" takes "IMG_1.jpg" to "P_1.jpg".
    const std::int64_t to = std::min<std::int64_t>(s.replaceTo, result.length());
    result.replace(int32_t(s.replaceFrom), int32_t(to - s.replaceFrom), u(s.replaceRangeWith));
  }
  // 18: a text inserted.
  if (s.insertAt && !s.insertString.empty()) {
    // This position counts from 1: position 4 inserts after "IMG" in "IMG_1.jpg". Zero and below
    // mean the start, and a position past the end appends.
    const std::int64_t at = std::max<std::int64_t>(s.insertPosition - 1, 0);
    if (at < result.length())
      result.insert(int32_t(at), u(s.insertString));
    else
      result.append(u(s.insertString));
  }
  // 19: ":" and "/".
  if (s.macOS89) result.findAndReplace(UnicodeString(u":"), UnicodeString(u"-"));
  if (s.windows) result.findAndReplace(UnicodeString(u"/"), UnicodeString(u"-"));
  // 20: case.
  if (s.uppercase) result = uppered(result);
  // Runs after the upper-casing, so lower case wins when both are set; the two steps that follow
  // can still raise single letters.
  if (s.lowercase) result = lowered(result);
  if (s.firstCharUppercase && !result.isEmpty()) {
    const UChar32 c = result.char32At(0);
    // Replaces by the length of the old character, which may take two UTF-16 units.
    result.replace(0, U16_LENGTH(c), UnicodeString(u_toupper(c)));
  }
  if (s.wordCase) {
    UnicodeString base, extension;
    splitName(result, &base, &extension);
    // Unlike title case in step 15, this leaves the extension alone: "my photo.jpg" becomes "My
    // Photo.jpg".
    result = joinName(capitaliseWords(base), extension);
  }
  // 21: find and replace.
  if (s.replace && !s.find.empty()) result.findAndReplace(u(s.find), u(s.replaceWith));
  // 22: metadata template.
  if (s.withEXIF && file && !s.exifTemplate.empty())
    result = fillMetadataTemplate(nullptr, result, file, s.exifTemplate);
  // 23: regular expression.
  if (s.regularExpression && !s.regexPattern.empty()) result = applyRegularExpression(s, result);
  return utf8(result);
}

// Reads the settings on each call; a run over many files reads them once and uses the other
// overload.
std::string buildNewName(ODBContextManager* context, const std::string& name, UInt32 fileDate, const FSRef* file,
                         RenameRunState* state, std::int64_t fileIndex) {
  return buildNewName(readRenameSettings(context), name, fileDate, file, state, fileIndex);
}

// Returns an empty text for a name no file can have, otherwise the name cut to 255 bytes. "/"
// would lead into another folder, and a NUL would end the name early in C calls.
std::string checkedNewName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return {};
  if (name.size() <= 255) return name;
  std::string base = name, extension;
  const std::size_t dot = name.rfind('.');
  // An extension of up to 32 bytes, dot included, survives the cut; a longer one is treated as
  // part of the base.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= 32) {
    base = name.substr(0, dot);
    extension = name.substr(dot);
  }
  // The base gives way to the extension: a 300-byte name ending in ".jpeg" keeps at most 250 bytes
  // of its base.
  base.resize(utf8PrefixLength(base, 255 - extension.size()));
  const std::string cut = base + extension;
  return cut == "." || cut == ".." ? std::string() : cut;
}

// A permutation of 0 to n - 1: each draw takes an entry out of the list, so no number comes twice.
// Empty for n of 0 or less.
std::vector<std::int64_t> makeRandomOrder(std::int64_t n) {
  std::vector<std::int64_t> list, out;
  if (n <= 0) return out;
  list.reserve(std::size_t(n));
  out.reserve(std::size_t(n));
  for (std::int64_t i = 0; i < n; ++i) list.push_back(i);
  std::random_device seed;
  std::mt19937 random(seed());
  while (!list.empty()) {
    const std::size_t at = std::size_t(random() % list.size());
    out.push_back(list[at]);
    list.erase(list.begin() + std::ptrdiff_t(at));
  }
  return out;
}

namespace {

std::string pascalText(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The buffer must hold 256 bytes, the length byte and up to 255 of text. Without the limit the
// length would not fit into its byte.
void setPascalText(StringPtr out, const std::string& text) {
  const std::size_t n = utf8PrefixLength(text, 255);
  out[0] = UInt8(n);
  std::memcpy(out + 1, text.data(), n);
}

// The first letter decides for the whole extension, so "Jpg" counts as upper case.
bool startsWithCapital(const std::string& extension) {
  return !extension.empty() && extension[0] >= 'A' && extension[0] <= 'Z';
}

std::string baseOf(const std::string& name) {
  UnicodeString base, extension;
  splitName(u(name), &base, &extension);
  return utf8(base);
}

std::string extensionOf(const std::string& name) {
  UnicodeString base, extension;
  splitName(u(name), &base, &extension);
  return utf8(extension);
}

// Empty when the parent folder cannot be found.
std::string folderPathOf(const FSRef* item) {
  FSRef parent;
  if (getParentFSRef(item, &parent) != noErr) return {};
  return POSIXPathOfFSRef(&parent);
}

/// Why a rename failed, in the system's own words, as the end of a sentence.
std::string renameFailureReason(OSErr err) {
  switch (err) {
    case afpAccessDenied: return ": permission denied";
    case wPrErr: return ": the volume is read-only";
    case dskFulErr: return ": the disk is full";
    case fnfErr: return ": the file is gone";
    case dupFNErr: return ": another file has that name";
    case bdNamErr: return ": the name is too long";
    default: return {};
  }
}

// Checks that the name survives the conversion before touching the disk, so a file is never given
// a shortened name silently.
OSErr renameTo(FSRef* ref, const std::string& name) {
  HFSUniStr255 uni{};
  copyCFStringToHFSUniStr(name, &uni);
  if (createCFStringFromHFSUniStr(&uni) != name) return bdNamErr;  // longer than the name table holds
  return renameFSRef(ref, &uni, false);
}

/// The sidecars follow the item's final base; their extension's case follows the item's.
void renameSidecars(T_BatchFileRecS* entry, const std::string& finalName, RenameRunState* state) {
  const std::string base = baseOf(finalName);
  const bool upper = startsWithCapital(extensionOf(finalName));
  const auto follow = [&](FSRef* ref, const char* upperExt, const char* lowerExt) {
    const std::string name = base + "." + (upper ? upperExt : lowerExt);
    // Leaves a sidecar that already has the right name alone, since renaming it to itself could be
    // reported as a clash.
    if (getNameStringOfFSRef(ref) == name) return;
    const OSErr err = renameTo(ref, name);
    // A sidecar that cannot follow is only reported; the item keeps its new name and its result
    // code.
    if (err != noErr) state->failures.push_back(POSIXPathOfFSRef(ref) + ": the sidecar kept its name");
  };
  if (entry->thmFound) follow(&entry->sidecarRef, "THM", "thm");
  if (entry->jpgSidecarFound) follow(&entry->sidecarRef, "JPG", "jpg");
  if (entry->xmpFound) follow(&entry->xmpRef, "XMP", "xmp");
}

/// The paths an item and its sidecars would have under the wanted name.
void addDisplaced(const T_BatchFileRecS* entry, const std::string& folder, const std::string& wanted,
                  RenameRunState* state) {
  const std::string base = folder + "/" + baseOf(wanted);
  // The paths are collected without a look at the disk; suffixDisplacedItems passes over those
  // that do not exist.
  state->displaced.push_back(folder + "/" + wanted);
  if (entry->thmFound) state->displaced.push_back(base + ".thm");
  if (entry->jpgSidecarFound) state->displaced.push_back(base + ".jpg");
  if (entry->xmpFound) state->displaced.push_back(base + ".xmp");
}

/// The entry's THM (else JPEG) and XMP sidecars, which follow its renaming.
void noteRenameSidecars(ODBContextManager* context, T_BatchFileRecS* entry, const FSRef* item) {
  // Flags from an earlier call are cleared first, so renameSidecars does not follow an outdated
  // reference.
  entry->thmFound = entry->jpgSidecarFound = entry->xmpFound = 0;
  if (entry->kind == 1) return;
  FSRef sidecar{};
  // THM and JPEG share sidecarRef, so at most one of the two flags may be set; the JPEG is looked
  // for only when there is no THM.
  if (findThumbnailSidecarFile(context, item, &sidecar, true, 0, 0)) {
    entry->thmFound = 1;
    entry->sidecarRef = sidecar;
  } else if (findThumbnailSidecarFile(context, item, &sidecar, false, 0, 0)) {
    entry->jpgSidecarFound = 1;
    entry->sidecarRef = sidecar;
  }
  FSRef xmp{};
  if (findXMPSidecarFile(item, &xmp, false) == 1) {
    entry->xmpFound = 1;
    entry->xmpRef = xmp;
  }
}

}  // namespace

// Handles one entry in two passes. Pass 0 builds the name and stores it in the entry without
// touching the disk; any other pass renames to the stored name. Pass 0 has to run for the whole
// list first, so that no name is built from a file already renamed.
OSErr renameListedItem(const RenameSettings& s, ODBContextManager* context, T_BatchFileRecS* entry,
                       RenameRunState* state, FSRef* itemRef, int pass, std::int64_t fileIndex) {
  FSRef item{};
  const OSErr made = makeFSRefFromDirIDAndName(entry->volume, entry->parentDirID, entry->sourceName, &item);
  if (pass == 0) {
    if (itemRef) *itemRef = item;
    entry->renamePending = 0;
    entry->newName[0] = 0;
    entry->thmFound = entry->jpgSidecarFound = entry->xmpFound = 0;
    // Entries left out by the file or folder choice keep an empty newName, which the second pass
    // takes as nothing to rename.
    if ((entry->kind == 1 && s.filesFolders == 1) || (entry->kind != 1 && s.filesFolders == 2)) return noErr;
    const std::string current = createCFStringFromHFSUniStr(&entry->uniName);
    const std::string built =
        buildNewName(s, current, entry->creationDate, made == noErr ? &item : nullptr, state, fileIndex);
    const std::string checked = checkedNewName(built);
    // The old name is kept when the built one is not usable, and the reason is reported.
    if (checked.empty() && built != current) {
      state->failures.push_back(POSIXPathOfFSRef(&item) + ": The new name " + built + " is not a valid file name.");
    } else if (!checked.empty() && checked.size() > 255) {
      // cannot happen: checkedNewName cuts to 255 bytes
    } else {
      setPascalText(entry->newName, checked);
      if (checked.size() > 255) entry->newName[0] = 0;
    }
    if (made == noErr) noteRenameSidecars(context, entry, &item);
    return made;
  }
  // An item that vanished since the planning is not an error, so the run goes on.
  if (made != noErr) return made == fnfErr ? OSErr(noErr) : made;
  if (itemRef) *itemRef = item;
  const std::string current = createCFStringFromHFSUniStr(&entry->uniName);
  // Labels are set before the name is compared, so an item that keeps its name gets its label as
  // well.
  if (s.label) {
    std::string extension = extensionOf(current);
    if (!s.labelCaseSensitive) extension = utf8(uppered(u(extension)));
    for (int i = 0; i < 6; ++i)
      if (!s.labelExtensions[i].empty() && s.labelExtensions[i] == extension)
        setFinderLabel(int(s.labelKinds[i]), &item);
  }
  const std::string wanted = pascalText(entry->newName);
  // An item whose name does not change leaves its sidecars untouched too.
  if (wanted.empty() || wanted == current) return noErr;
  OSErr err = renameTo(&item, wanted);
  std::string finalName = err == noErr ? wanted : current;
  if (err == dupFNErr) {
    // The wanted name is kept in the entry, because renameListedItems tries it again after all
    // items have moved.
    entry->renamePending = 1;
    copyCFStringToHFSUniStr(wanted, &entry->finalUniName);
    const std::string base = baseOf(wanted), extension = extensionOf(wanted);
    // Tries "a_2.jpg", "a_3.jpg" and so on until a name is free; any other error ends the loop.
    for (int n = 2; err == dupFNErr && n < 100000; ++n) {
      std::string candidate = base + "_" + std::to_string(n);
      if (!extension.empty()) candidate += "." + extension;
      candidate = checkedNewName(candidate);
      err = renameTo(&item, candidate);
      if (err == noErr) finalName = candidate;
    }
    // The later retry starts from this reference, not from the entry's old name.
    entry->renamedRef = item;
    if (err != noErr) {
      // No numbered name was taken either, so the retry must skip this entry.
      entry->renamePending = 0;
      state->failures.push_back(POSIXPathOfFSRef(&item) + ": could not take the name \"" + wanted + "\"" +
                                renameFailureReason(err));
    }
  } else if (err != noErr) {
    state->failures.push_back(POSIXPathOfFSRef(&item) + ": could not take the name \"" + wanted + "\"" +
                              renameFailureReason(err));
  }
  // finalName is the name the item really has now; after a failed rename that is the old one, so
  // the sidecars stay with their item.
  renameSidecars(entry, finalName, state);
  return err == fnfErr ? OSErr(noErr) : err;
}

void suffixDisplacedItems(RenameRunState* state) {
  for (const std::string& path : state->displaced) {
    FSRef item{};
    Boolean folder = false;
    // Paths without a file behind them are passed over, which is usual for the guessed sidecar
    // paths.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &item, &folder) != noErr) continue;
    const std::string name = getNameStringOfFSRef(&item);
    const std::string base = baseOf(name), extension = extensionOf(name);
    // "a.jpg" becomes "a_1.jpg". No further number is tried when that is taken; the failure is
    // reported instead.
    const std::string suffixed = checkedNewName(base + "_1" + (extension.empty() ? "" : "." + extension));
    if (suffixed.empty() || renameTo(&item, suffixed) != noErr)
      state->failures.push_back(path + ": could not take the name \"" + suffixed + "\"");
  }
  state->displaced.clear();
}

// Runs the whole rename and returns the messages for the files that could not be handled as asked.
// The list itself keeps its order and length; only fields of its entries change.
std::vector<std::string> renameListedItems(ODBContextManager* context, T_BatchFileRecS* head) {
  const RenameSettings s = readRenameSettings(context);
  RenameRunState state;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Continues the numbering from the stored global index instead of starting at 0.
  if (p && getParamRenameUseGlobalIndex(p)) state.counter = getParamRenameGlobalIndex(p);
  std::int64_t count = 0;
  for (T_BatchFileRecS* e = head; e; e = e->next) ++count;
  // A listed sidecar of another listed file travels with that file: it gets no name
  // (nor number) of its own.
  std::set<std::string> sidecars;
  // The names the listed files (and their sidecars) have before the run: only a file of
  // the list is ever moved aside to make room, never another file of the folder.
  std::set<std::string> listed;
  for (T_BatchFileRecS* e = head; e; e = e->next) {
    FSRef item{};
    if (makeFSRefOfBatchEntry(e, &item) != noErr) continue;
    listed.insert(POSIXPathOfFSRef(&item));
    // The sidecars of all entries must be known before the next loop, since a sidecar may stand in
    // the list before the file it belongs to.
    noteRenameSidecars(context, e, &item);
    if (e->thmFound || e->jpgSidecarFound) sidecars.insert(POSIXPathOfFSRef(&e->sidecarRef));
    if (e->xmpFound) sidecars.insert(POSIXPathOfFSRef(&e->xmpRef));
  }
  listed.insert(sidecars.begin(), sidecars.end());
  // Runs parallel to the list, one flag per entry, so both later loops advance index together with
  // e.
  std::vector<bool> travels;
  for (T_BatchFileRecS* e = head; e; e = e->next) {
    FSRef item{};
    travels.push_back(makeFSRefOfBatchEntry(e, &item) == noErr && sidecars.count(POSIXPathOfFSRef(&item)) != 0);
  }
  if (s.addIndex && s.addIndexMode == 1)
    state.randomOrder = makeRandomOrder(count - std::int64_t(std::count(travels.begin(), travels.end(), true)));
  std::int64_t index = 0, named = 0;
  for (T_BatchFileRecS* e = head; e; e = e->next, ++index) {
    if (travels[std::size_t(index)]) {
      // Clears what an earlier run may have left, so that the retry loop does not pick this entry
      // up.
      e->newName[0] = 0;
      e->renamePending = 0;
      e->thmFound = e->jpgSidecarFound = e->xmpFound = 0;
      continue;
    }
    // named counts only entries that get a name of their own, which matches the length of
    // randomOrder; index would run past it when sidecars are listed.
    renameListedItem(s, context, e, &state, nullptr, 0, named++);
  }
  index = 0;
  for (T_BatchFileRecS* e = head; e; e = e->next, ++index)
    if (!travels[std::size_t(index)]) renameListedItem(s, context, e, &state, nullptr, 1, index);
  // Items that took a numbered name while their wanted one was taken: the wanted name
  // is tried once more now that every item moved; where it is still taken, the item
  // holding it gets "_1".
  for (T_BatchFileRecS* e = head; e; e = e->next) {
    // Exchanging two names shows why this loop is needed: "a.jpg" wants "b.jpg", finds it taken
    // and becomes "b_2.jpg"; "b.jpg" then becomes "a.jpg", and the retry turns "b_2.jpg" into
    // "b.jpg".
    if (!e->renamePending) continue;
    const std::string wanted = createCFStringFromHFSUniStr(&e->finalUniName);
    // Together with the wanted name this gives the path to look up in listed.
    const std::string folder = folderPathOf(&e->renamedRef);
    const OSErr err = renameTo(&e->renamedRef, wanted);
    if (err == noErr)
      renameSidecars(e, wanted, &state);
    else if (err == dupFNErr && listed.count(folder + "/" + wanted))
      addDisplaced(e, folder, wanted, &state);
    else if (err == dupFNErr)
      // Another file of the folder has the name: it stays as it is, and so does the
      // numbered name this item took.
      state.failures.push_back(POSIXPathOfFSRef(&e->renamedRef) + ": could not take the name \"" + wanted +
                               "\", which another file of the folder has");
    else
      state.failures.push_back(POSIXPathOfFSRef(&e->renamedRef) + ": kept a temporary name");
  }
  suffixDisplacedItems(&state);
  if (p && getParamRenameUseGlobalIndex(p)) {
    // Stores the counter as the run left it, so the next run continues after the last number
    // given.
    if (T_ParameterRec* writable = context->paramPtr()) setParamRenameGlobalIndex(writable, state.counter);
  }
  return state.failures;
}

std::string previewNewName(ODBContextManager* context, const std::string& name, UInt32 fileDate, const FSRef* file,
                           RenameRunState* state, std::int64_t fileIndex, std::int64_t fileCount) {
  return previewNewName(readRenameSettings(context), name, fileDate, file, state, fileIndex, fileCount);
}

// Shows the name a file would get without renaming anything. As the result comes straight from
// buildNewName, it may still be one that checkedNewName cuts or refuses.
std::string previewNewName(const RenameSettings& settings, const std::string& name, UInt32 fileDate,
                           const FSRef* file, RenameRunState* state, std::int64_t fileIndex, std::int64_t fileCount) {
  static std::mutex lock;
  // Shared by all previews, so repeated previews of the same number of files show the same random
  // numbers. renameListedItems draws an order of its own.
  static std::vector<std::int64_t> order;
  RenameRunState scratch;
  if (!state) state = &scratch;
  // A pass's state takes the order once, not once per file.
  if (std::int64_t(state->randomOrder.size()) != fileCount) {
    // Covers the redrawing and the copy, so another thread cannot replace the order while it is
    // being copied.
    const std::lock_guard guard(lock);
    if (std::int64_t(order.size()) != fileCount) order = makeRandomOrder(fileCount);
    state->randomOrder = order;
  }
  return buildNewName(settings, name, fileDate, file, state, fileIndex);
}

// Changes the Pascal string in place, so targetName must have room for 256 bytes. Two independent
// parts follow: a new name with a computed number, then a new width for the last number in the
// name.
void numberTargetName(ODBContextManager* context, StringPtr targetName, SInt16 number) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p || !targetName) return;
  std::string s = pascalText(targetName);
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // A negative number skips the new name, but the second part still applies to the given one.
  if (number >= 0 && getParamConvertAndModifyChangeName(p)) {
    ODUserDefaultsStore* d = context->stdUserDefaults();
    s = textDefault(d, "ODConvertAndModifyName");
    // A step of 0 would give all files the same number, so it is replaced by 1 in the stored
    // settings as well.
    if (getParamConvertAndModifyIndexStep(p) == 0) setParamConvertAndModifyIndexStep(p, 1);
    // The first file has number 1 and gets the start value itself: start 10 and step 5 give 20 for
    // number 3. The 64-bit arithmetic keeps the product from overflowing.
    const std::string text = std::to_string(std::int64_t(getParamConvertAndModifyIndexStart(p)) +
                                            (std::int64_t(number) - 1) * getParamConvertAndModifyIndexStep(p));
    // The first run of digits is the placeholder: with 20, "Scan001" becomes "Scan20", and "Scan"
    // without digits becomes "Scan.20".
    const auto first = std::find_if(s.begin(), s.end(), isDigit);
    if (first != s.end()) {
      const auto end = std::find_if_not(first, s.end(), isDigit);
      const std::size_t at = std::size_t(first - s.begin());
      s.replace(at, std::size_t(end - first), text);
    } else {
      s += "." + text;
    }
  }
  if (getParamConvertAndModifyChangeIndex(p) && !s.empty()) {
    const auto last = std::find_if(s.rbegin(), s.rend(), isDigit);
    if (last != s.rend()) {
      // The distance from the reverse end is the index just behind the last digit: 3 in "a12b".
      const std::size_t end = std::size_t(s.rend() - last);
      std::size_t start = end;
      while (start > 0 && isDigit(s[start - 1])) --start;
      const std::string digits = s.substr(start, end - start);
      // Leading zeros are dropped before the padding, so the width can shrink as well as grow:
      // "IMG_0007" with at least two digits becomes "IMG_07". A run of zeros only keeps one of
      // them.
      std::size_t nonZero = digits.find_first_not_of('0');
      std::string value = nonZero == std::string::npos ? "0" : digits.substr(nonZero);
      // The limit of 64 bounds the padding loop whatever the setting holds.
      const std::int64_t minDigits = std::min<std::int64_t>(getParamConvertAndModifyIndexMinDigitsNumber(p), 64);
      while (std::int64_t(value.size()) < minDigits) value.insert(value.begin(), '0');
      s.replace(start, end - start, value);
      ODUserDefaultsStore* d = context->stdUserDefaults();
      // Applies only when the name ends in a digit after the new width is set.
      if (d && d->boolForKey("ODConvertAndModifyChangeExtension") && !s.empty() && isDigit(s.back())) s += ".";
    }
  }
  setPascalText(targetName, s);
}

}  // namespace od
