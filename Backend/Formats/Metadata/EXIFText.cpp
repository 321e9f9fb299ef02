/*
 * Turns the entries of a parsed EXIF record into readable name and value lines, stored in the
 * record's own text table, and reads them back as Pascal strings, UTF-8 strings or export lines.
 * The formatter walks the entries in order, inserts separators where the directory changes, takes
 * names from string lists and picks a value rule by tag or, failing that, by field type. Some
 * maker notes are dumped at the end. The getters see what the last formatting left, so formatting
 * must come first and be repeated after entries change.
 */
#include "Backend/Formats/Metadata/EXIFText.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {
namespace {

// String lists of the formatter.
constexpr SInt32 kLightSourceList = 182;
// Lists 183, 186 and 187 are searched by a hexadecimal key at the start of each entry, so their
// order matters only for repeated keys. Lists 182, 184 and 188 are addressed by position.
constexpr SInt32 kTagNameList = 183;
constexpr SInt32 kValueTextList = 184;
constexpr SInt32 kFlashModeList = 186;
constexpr SInt32 kMakerNoteTagList = 187;
constexpr SInt32 kGPSTagList = 188;

// Entries of the value-text list (184).
enum ValueText : SInt32 {
  // The numbers are positions in the list, counted from 1, and must follow its order. Some name
  // the start of a run to which a code is added: kProgramNotDefined stands for 52 to 60, as codes
  // 0 to 8 are counted from it.
  kUnknownTag = 1,
  kUncompressed = 2,
  kJPEG = 3,
  kReserved = 4,
  kRGB = 5,
  kYCbCr = 6,
  kInch = 7,
  kCentimetre = 8,
  kSRGB = 9,
  kUncalibrated = 10,
  kSensingNotDefined = 11,
  kDSC = 18,
  kDirectlyPhotographed = 19,
  kSceneStandard = 20,
  kAutoWhiteBalance = 24,
  kAutoExposure = 26,
  kNormalProcess = 29,
  kSeconds = 31,
  kCentered = 32,
  kUnknown = 34,
  kMeteringAverage = 35,
  kMeteringOther = 41,
  kComponentsRGB = 42,
  kComponentsYCbCr = 43,
  kInfinity = 44,
  kContrastNormal = 45,
  kRangeUnknown = 48,
  kProgramNotDefined = 52,
  kPixelsPerInch = 61,
  kPixelsPerCentimetre = 62,
  kPixelsPerUnknownUnit = 63,
  kAPEX = 64,
  kSaturationNormal = 65,
  kGainNone = 68,
  kNotUsed = 73,
  kBytes = 74,
  kMainIFDContinues = 75,
  kThumbnailIFD = 76,
  kEndOfInteropIFD = 77,
  kCanonIFD = 78,
  kEndOfCanonIFD = 79,
};

// One byte less than the array in both cases, kept for the NUL that storeField writes behind the
// text.
constexpr std::size_t kNameBytes = sizeof(EXIFTextRec::name) - 1;    // 74
constexpr std::size_t kValueBytes = sizeof(EXIFTextRec::value) - 1;  // 99
// Pieces of a list of numbers are added only while the value stays this short, which
// leaves room for "..." and "}".
constexpr std::size_t kListTextLimit = 94;
constexpr SInt64 kShownNumbers = 10;
constexpr char kDegreeSign[] = "\xC2\xB0";

// vsnprintf returns the length the whole text would need, not what it wrote, so the length is
// capped at the 255 bytes that fit. A failed or empty conversion gives an empty string.
__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
  char buffer[256];
  va_list args;
  va_start(args, pattern);
  const int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return n > 0 ? std::string(buffer, std::min<std::size_t>(std::size_t(n), sizeof buffer - 1)) : std::string();
}

std::string listEntry(SInt32 list, SInt32 index) { return getStringListEntry(list, index); }
std::string valueText(SInt32 index) { return listEntry(kValueTextList, index); }

/// The entries of a list from index 1 up to the first empty one.
std::vector<std::string> wholeList(SInt32 list) {
  std::vector<std::string> entries;
  for (SInt32 i = 1;; ++i) {
    std::string e = listEntry(list, i);
    if (e.empty()) return entries;
    entries.push_back(std::move(e));
  }
}

/// The text behind "HHHH:" of the first entry keyed by the hexadecimal word; none when
/// no entry has that key.
std::optional<std::string> keyedText(const std::vector<std::string>& entries, UInt64 key) {
  // The key becomes four upper-case digits, so 33434 looks for an entry starting with "829A". The
  // fifth character is skipped without being checked. An entry with a key but no text yields an
  // empty string, which differs from finding no entry.
  char hex[5];
  formatHexWord(key, hex);
  for (const std::string& e : entries)
    if (e.size() >= 4 && e.compare(0, 4, hex) == 0) return e.size() > 5 ? e.substr(5) : std::string();
  return std::nullopt;
}

/// The text up to its first NUL, cut to capacity bytes; valid UTF-8 is never cut inside
/// a character.
std::string_view fitText(std::string_view text, std::size_t capacity) {
  // find returns a huge position when there is no NUL; the minimum turns that into the whole
  // length.
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  if (text.size() <= capacity) return text;
  return text.substr(0, isValidUTF8(text) ? utf8PrefixLength(text, capacity) : capacity);
}

// The capacity does not count the NUL, so the field must have room for capacity + 1 bytes.
void storeField(char* field, std::size_t capacity, std::string_view text) {
  const std::string_view fitted = fitText(text, capacity);
  std::memcpy(field, fitted.data(), fitted.size());
  field[fitted.size()] = '\0';
}

// The one place where textCount grows, which keeps it within the table. Separator and maker note
// lines are added with tag 0 and section 0; copyEXIFLinesOfRecord later uses the tag to leave them
// out.
bool addLine(EXIFStructRec* r, SInt64 tag, SInt64 section, std::string_view name, std::string_view value) {
  if (r->textCount >= kEXIFMaxTextLines) return false;
  EXIFTextRec& line = r->texts[r->textCount++];
  line.tag = tag;
  line.section = section;
  storeField(line.name, kNameBytes, name);
  storeField(line.value, kValueBytes, value);
  return true;
}

// ---- Numbers of an entry ----------------------------------------------------------------

/// The 32-bit big-endian number at a byte offset of the data block; 0 past its end.
UInt32 dataLong(const EXIFRec& e, UInt64 offset) {
  // The offset is compared first so that the subtraction cannot wrap below zero. With 6 bytes of
  // data and offset 4, only 2 bytes remain and the result is 0.
  if (!e.data || offset > e.dataLength || e.dataLength - offset < 4) return 0;
  SInt64 pos = SInt64(offset);
  return UInt32(readTiffLong(0, e.data, &pos));
}

// A zero denominator gives an infinity with the numerator's sign, and 0/0 gives 0, so the value
// rules can print damaged rationals without a check of their own.
double quotient(double numerator, double denominator) {
  if (denominator != 0) return numerator / denominator;
  return numerator > 0 ? HUGE_VAL : numerator < 0 ? -HUGE_VAL : 0.0;
}

struct Rational {
  double numerator = 0;
  double denominator = 0;
  double value() const { return quotient(numerator, denominator); }
};

/// The index-th rational of the data block (zeros past its end); SRATIONAL parts are
/// signed, RATIONAL parts unsigned.
Rational rationalAt(const EXIFRec& e, UInt64 index) {
  // A rational takes 8 bytes, numerator first: index 2 reads its numerator at byte 16 and its
  // denominator at byte 20.
  const UInt32 n = dataLong(e, index * 8), d = dataLong(e, index * 8 + 4);
  if (e.type == kEXIFTypeSRational) return {double(SInt32(n)), double(SInt32(d))};
  return {double(n), double(d)};
}

/// The inline value as the type's number: SHORT its low 16 bits, LONG unsigned and
/// SLONG signed 32 bits.
SInt64 inlineNumber(const EXIFRec& e) {
  // The middle cast to 32 bits matters for SLONG: 0xFFFFFFFF becomes -1, where a direct widening
  // would give 4294967295.
  switch (e.type) {
    case kEXIFTypeShort: return SInt64(e.value & 0xFFFF);
    case kEXIFTypeSLong: return SInt64(SInt32(UInt32(e.value)));
    default: return SInt64(e.value & 0xFFFFFFFFu);
  }
}

/// "{n,n,...}": the numbers shown, each followed by a comma unless it is the last of
/// count, each added only while the text stays within the limit; "..." when count holds
/// more numbers than were shown.
std::string numberList(const std::vector<SInt64>& shown, UInt64 count) {
  // With three numbers shown of three, the text is "{1,2,3}"; with ten shown of twelve, the tenth
  // keeps its comma and "..." follows. At the limit of 94 bytes, "..." and "}" bring the text to
  // 98, which still fits the 99 bytes of a value.
  std::string text = "{";
  for (std::size_t k = 0; k < shown.size(); ++k) {
    std::string piece = format("%lld", static_cast<long long>(shown[k]));
    if (k + 1 < count) piece += ',';
    if (text.size() + piece.size() <= kListTextLimit) text += piece;
  }
  if (count > shown.size()) text += "...";
  return text + "}";
}

/// The numbers of a SHORT, LONG or SLONG array: from the data block as far as it
/// reaches, or the SHORT pair held inline in file order.
std::vector<SInt64> arrayNumbers(const EXIFRec& e, bool intel) {
  std::vector<SInt64> numbers;
  const UInt64 wanted = std::min<UInt64>(e.count, kShownNumbers);
  // Two SHORTs fit in the value field and have no data block. The field holds both as one 32-bit
  // number, so the byte order decides which half came first: 0x00020001 gives 1, 2 for Intel order
  // and 2, 1 otherwise.
  if (e.type == kEXIFTypeShort && !e.data && e.count == 2) {
    const UInt32 field = UInt32(e.value);
    const SInt64 low = field & 0xFFFF, high = field >> 16;
    return intel ? std::vector<SInt64>{low, high} : std::vector<SInt64>{high, low};
  }
  const UInt64 size = e.type == kEXIFTypeShort ? 2 : 4;
  // Stops at the count, at ten numbers or at the end of the data, whichever comes first. A longer
  // array without a data block gives no numbers, and numberList then shows "{...}".
  for (UInt64 k = 0; k < wanted && e.data && (k + 1) * size <= e.dataLength; ++k) {
    SInt64 pos = SInt64(k * size);
    if (size == 2) numbers.push_back(readTiffShort(0, e.data, &pos));
    else if (e.type == kEXIFTypeSLong) numbers.push_back(readTiffLong(0, e.data, &pos));
    else numbers.push_back(SInt64(UInt32(readTiffLong(0, e.data, &pos))));
  }
  return numbers;
}

/// The value's bytes: its data block, else the four inline bytes (first byte lowest).
std::string_view valueBytes(const EXIFRec& e, char inlineBytes[4]) {
  // The view points into the data block or into the caller's buffer, so both must outlive it.
  if (e.data) return {reinterpret_cast<const char*>(e.data), std::size_t(e.dataLength)};
  for (int i = 0; i < 4; ++i) inlineBytes[i] = char((e.value >> (8 * i)) & 0xFF);
  return {inlineBytes, 4};
}

// ---- Value rules ------------------------------------------------------------------------

/// Values by field type: every tag without a rule of its own.
std::string typeRuleValue(const EXIFRec& e, bool intel) {
  // The length of a data block takes precedence over the entry's count, which comes from the file
  // and may disagree with it.
  const UInt64 n = e.data ? e.dataLength : e.count;
  const UInt64 m = std::min<UInt64>(n, kValueBytes);
  char inlineBytes[4];
  switch (e.type) {
    case kEXIFTypeByte:
      // The inline field is printed as four numbers whatever the count: a value of 0x0302 gives
      // "2,3,0,0". Longer byte arrays get no text.
      if (m > 4) return {};
      return format("%u,%u,%u,%u", unsigned(e.value & 0xFF), unsigned((e.value >> 8) & 0xFF),
                    unsigned((e.value >> 16) & 0xFF), unsigned((e.value >> 24) & 0xFF));
    case kEXIFTypeASCII:
    case kEXIFTypeUndefined: {
      if (n == 0) return e.type == kEXIFTypeASCII ? "null" : "";
      // m bytes are taken; a few more let the line end at a whole character.
      const std::string_view bytes = valueBytes(e, inlineBytes);
      // The inner minimum also limits the text to the bytes at hand: an entry without a data block
      // and with a count of 9 still yields no more than the four inline bytes. storeField later
      // cuts the result to the size of the field.
      return std::string(bytes.substr(0, std::min<std::size_t>(m + 3, std::min<UInt64>(n, bytes.size()))));
    }
    case kEXIFTypeShort:
    case kEXIFTypeLong:
    case kEXIFTypeSLong:
      if (e.count == 1) return format("%lld", static_cast<long long>(inlineNumber(e)));
      return numberList(arrayNumbers(e, intel), e.count);
    case kEXIFTypeRational:
    case kEXIFTypeSRational: return format("%.1lf", rationalAt(e, 0).value());
    default: return {};
  }
}

/// The text of a code: codes[value - first] for a value within the table, "reserved"
/// for every other value.
std::string codeText(UInt64 value, UInt64 first, std::initializer_list<SInt32> texts) {
  // The lower bound is tested first because the subtraction is unsigned and would wrap. For tag
  // 262 with first 2, the value 6 picks index 4, kYCbCr; the values 3 to 5 are filled with
  // kReserved to keep the positions right.
  if (value < first || value - first >= texts.size()) return valueText(kReserved);
  return valueText(texts.begin()[value - first]);
}

/// A code whose texts are consecutive entries of the value-text list.
std::string codeRange(UInt64 value, UInt64 last, SInt32 firstText) {
  // The last code is inclusive. Program code 3 of tag 34850, with last 8 and first text 52, shows
  // entry 55.
  if (value > last) return valueText(kReserved);
  return valueText(firstText + SInt32(value));
}

// The unit is a separate entry, looked up by tag in the whole record without regard to its
// section. A missing unit entry and an unlisted value end in the same text.
SInt32 resolutionUnitText(const EXIFStructRec* r, UInt16 unitTag) {
  SInt64 index = 0;
  UInt16 section = 0;
  if (!findNextEXIFEntryWithTag(&index, unitTag, &section, r)) return kPixelsPerUnknownUnit;
  switch (r->entries[index].value) {
    case 2: return kPixelsPerInch;
    case 3: return kPixelsPerCentimetre;
    default: return kPixelsPerUnknownUnit;
  }
}

std::string exposureTime(const EXIFRec& e) {
  SInt64 n = dataLong(e, 0), d = dataLong(e, 4);
  reduceEXIFRational(&n, &d);
  // Fractions below one second are brought to the form 1/d: 3/10 becomes 1/3. Rounding can reach
  // 1/1, as for 4/5, so the comparison of n with d has to follow this step.
  if (n >= 2 && n < d) {
    d = std::llround(double(d) / double(n));
    n = 1;
  }
  const std::string s = valueText(kSeconds);
  if (n > d) return format("%0.1lf %s", quotient(double(n), double(d)), s.c_str());
  if (n == d) return format("1 %s", s.c_str());
  return format("%lld/%lld %s", static_cast<long long>(n), static_cast<long long>(d), s.c_str());
}

/// Whole degrees, minutes and seconds of three rationals, and the decimal degrees
/// (negated for the southern or western reference).
std::string gpsCoordinate(const EXIFRec& e, bool negate) {
  Rational seconds = rationalAt(e, 2);
  // Seconds with a zero denominator count as 0. Without this a non-zero numerator would make the
  // sum infinite and lose the degrees and minutes as well.
  if (seconds.denominator == 0) seconds = {0, 1};
  const double decimal = rationalAt(e, 0).value() + rationalAt(e, 1).value() / 60 + seconds.value() / 3600;
  SInt64 dn, dd, mn, md, sn, sd;
  degreesToDMSRationals(decimal, &dn, &dd, &mn, &md, &sn, &sd);
  // For 52/1, 30/1 and 0/0 the decimal value is 52.5 and the text reads 52 degrees, 30 minutes,
  // 0.00 seconds, then a tab and 52.50000. The sign goes to the decimal part alone. The seconds
  // arrive as hundredths, hence the division by 100.
  return format("%.0lf%s%lld'%.2lf\"\t%.5lf", double(dn), kDegreeSign, static_cast<long long>(mn),
                double(sn) / 100.0, negate ? -decimal : decimal);
}

/// GPS processing method and area name: a character-code prefix of 8 bytes, then the
/// text (UTF-16 little-endian for "UNICODE", bytes for "ASCII"); none for other codes.
std::optional<std::string> gpsCodedText(const EXIFRec& e) {
  // Nine bytes are the 8-byte prefix and at least one byte of text, which also makes the read of
  // byte 8 below valid.
  if (e.count < 9 || !e.data || e.dataLength < 9) return std::nullopt;
  const UInt64 end = std::min(e.count, e.dataLength);
  if (e.data[0] == 'U') {
    // A first text byte of 0xFF is taken as the start of a byte order mark, and both its bytes are
    // skipped. The loop below needs a full pair, so an odd last byte is dropped.
    const UInt64 start = e.data[8] == 0xFF ? 10 : 8;
    std::vector<UniChar> units;
    for (UInt64 p = start; p + 1 < end; p += 2) units.push_back(UniChar(e.data[p] | (e.data[p + 1] << 8)));
    return createCFStringFromUTF16Prefix(units.data(), units.size());
  }
  if (e.data[0] == 'A')
    return std::string(reinterpret_cast<const char*>(e.data) + 8, std::size_t(std::min<UInt64>(end - 8, kValueBytes)));
  return std::nullopt;
}

std::string gpsValue(const EXIFStructRec* r, SInt64 index, bool intel) {
  const EXIFRec& e = r->entries[index];
  // The hemisphere letter is taken from the entry directly before the coordinate, where it sits in
  // the lowest inline byte. The order of the entries therefore matters: moving or removing the
  // reference entry changes the sign of the decimal degrees.
  const char previousFirst = index > 0 ? char(r->entries[index - 1].value & 0xFF) : '\0';
  switch (e.tag) {
    case 2: return gpsCoordinate(e, previousFirst == 'S');
    case 4: return gpsCoordinate(e, previousFirst == 'W');
    case 20:
    case 22: return gpsCoordinate(e, false);
    case 5:
      if (e.value > 1) return {};
      // The two reference codes have their texts in the same list as the GPS tag names: 0 shows
      // entry 32 and 1 shows entry 33.
      return listEntry(kGPSTagList, 32 + SInt32(e.value));
    case 6: return format("%.1lfm", rationalAt(e, 0).value());
    case 7:
      return format("%2.0lf:%2.0lf:%2.0lf", rationalAt(e, 0).value(), rationalAt(e, 1).value(),
                    rationalAt(e, 2).value());
    case 27:
    case 28:
      if (std::optional<std::string> text = gpsCodedText(e)) return *text;
      return typeRuleValue(e, intel);
    case 53248:
    case 53249: return format("%.1lf%s", rationalAt(e, 0).value(), kDegreeSign);
    default: return typeRuleValue(e, intel);
  }
}

// Holds the lists that are searched by key, read once for a whole formatting run instead of once
// per entry.
struct Lists {
  std::vector<std::string> tagNames = wholeList(kTagNameList);
  std::vector<std::string> makerNoteTagNames = wholeList(kMakerNoteTagList);
  std::vector<std::string> flashModes = wholeList(kFlashModeList);
};

std::string valueOutsideGPS(const EXIFStructRec* r, SInt64 index, const Lists& lists) {
  const EXIFRec& e = r->entries[index];
  const UInt64 v = e.value;
  switch (e.tag) {
    // The four kReserved entries stand for the codes 2 to 5 and put kJPEG at index 5, which is
    // code 6.
    case 259: return codeText(v, 1, {kUncompressed, kReserved, kReserved, kReserved, kReserved, kJPEG});
    case 262: return codeText(v, 2, {kRGB, kReserved, kReserved, kReserved, kYCbCr});
    case 282:
    case 283: {
      double n = e.data ? dataLong(e, 0) : double(v), d = e.data ? dataLong(e, 4) : 1.0;
      // A zero in either part falls back to 72, which also rules out a division by zero.
      if (n == 0 || d == 0) n = 72, d = 1;
      return format("%.1lf %s", n / d, valueText(resolutionUnitText(r, 296)).c_str());
    }
    case 296:
    case 41488: return codeText(v, 2, {kInch, kCentimetre});
    case 531: return codeText(v, 1, {kCentered, kCentered + 1});
    case 532: {
      std::string text = "{";
      // Counts the complete 8-byte rationals in the data, so a larger count in the entry cannot
      // lead past the end. There is no limit of ten here; the length of the text is what bounds
      // the list.
      const UInt64 available = e.data ? e.dataLength / 8 : 0;
      const UInt64 shown = std::min(e.count, available);
      for (UInt64 k = 0; k < shown; ++k) {
        std::string piece = format("%.1lf", rationalAt(e, k).value());
        if (k + 1 < e.count) piece += ',';
        if (text.size() + piece.size() <= kListTextLimit) text += piece;
      }
      if (e.count > shown) text += "...";
      return text + "}";
    }
    case 33434: return exposureTime(e);
    case 34850: return codeRange(v, 8, kProgramNotDefined);
    // These three tags hold the positions of other directories, so their lines carry a name but no
    // value.
    case 34665:
    case 34853:
    case 40965: return {};
    case 37121:
      // The four component codes are compared as one number with the first byte lowest: the bytes
      // 1, 2, 3, 0 mean Y, Cb, Cr and the bytes 4, 5, 6, 0 mean R, G, B.
      if ((v & 0xFFFFFFFFu) == 0x00030201u) return valueText(kComponentsYCbCr);
      if ((v & 0xFFFFFFFFu) == 0x00060504u) return valueText(kComponentsRGB);
      return valueText(kReserved);
    case 37377: {
      // The exposure time is 2 to the power of minus the APEX value: 6 gives 1/64 second and -1
      // gives 2 seconds. Times below one second are printed as a fraction, because whole seconds
      // would round them away.
      const double apex = rationalAt(e, 0).value(), t = std::pow(2.0, -apex);
      const std::string a = valueText(kAPEX), s = valueText(kSeconds);
      if (t < 1) return format("%.1lf %s = 1/%.0lf %s", apex, a.c_str(), 1 / t, s.c_str());
      return format("%.1lf %s = %.0lf %s", apex, a.c_str(), t, s.c_str());
    }
    case 37378:
    case 37381: {
      const double apex = rationalAt(e, 0).value();
      // The f-number is 2 to the power of half the APEX value, so 4 gives F4.0.
      return format("%.1lf %s = F%.1lf", apex, valueText(kAPEX).c_str(), std::pow(2.0, apex / 2));
    }
    case 37382: {
      const UInt32 numerator = dataLong(e, 0);
      // Both special numerators are tested on the raw 32 bits before the division, since the
      // quotient would no longer show them.
      if (numerator == 0xFFFFFFFFu) return valueText(kInfinity);
      if (numerator == 0) return valueText(kUnknown);
      return format("%.1lf m", rationalAt(e, 0).value());
    }
    case 37383:
      // 255 and 0 lie outside the run of texts and are handled first, which also keeps v - 1 from
      // wrapping. Codes 1 to 6 then use entries 35 to 40; code 5, for example, shows 39.
      if (v == 255) return valueText(kMeteringOther);
      if (v == 0) return valueText(kUnknown);
      return codeRange(v - 1, 5, kMeteringAverage);
    // The list counts from 1, so code 0 is entry 1. The bound is checked before the value is
    // narrowed to a 32-bit index; larger values ask for entry 0.
    case 37384: return listEntry(kLightSourceList, v < 0xFFFF ? SInt32(v + 1) : 0);
    case 37385: return keyedText(lists.flashModes, v & 0xFFFF).value_or(valueText(kReserved));
    case 37386: return format("%.1lf mm", rationalAt(e, 0).value());
    case 37500:
    case 37510: return format("%llu %s", static_cast<unsigned long long>(e.count), valueText(kBytes).c_str());
    case 40961:
      if (v == 1) return valueText(kSRGB);
      if (v == 65535) return valueText(kUncalibrated);
      return valueText(kReserved);
    case 41486:
    case 41487: {
      SInt64 n = dataLong(e, 0), d = dataLong(e, 4);
      reduceEXIFRational(&n, &d);
      return format("%.1lf (%lld/%lld) %s", quotient(double(n), double(d)), static_cast<long long>(n),
                    static_cast<long long>(d), valueText(resolutionUnitText(r, 41488)).c_str());
    }
    case 41495:
      // The texts leave out code 6: codes 1 to 5 use entries 11 to 15, while 7 and 8 use 16 and
      // 17. Code 6 itself, like 0, ends up as reserved.
      if (v == 7 || v == 8) return valueText(SInt32(kSensingNotDefined + v - 2));
      return v >= 1 ? codeRange(v - 1, 4, kSensingNotDefined) : valueText(kReserved);
    case 41728: return codeText(v, 3, {kDSC});
    case 41729: return codeText(v, 1, {kDirectlyPhotographed});
    case 41985: return codeRange(v, 1, kNormalProcess);
    case 41986: return codeRange(v, 2, kAutoExposure);
    case 41987: return codeRange(v, 1, kAutoWhiteBalance);
    case 41988:
      if (dataLong(e, 0) == 0) return valueText(kNotUsed);
      return format("%.1lf", rationalAt(e, 0).value());
    case 41989: return format("%lld mm", static_cast<long long>(inlineNumber(e)));
    case 41990: return codeRange(v, 3, kSceneStandard);
    case 41991: return codeRange(v, 4, kGainNone);
    case 41992:
    case 41994: return codeRange(v, 2, kContrastNormal);
    case 41993: return codeRange(v, 2, kSaturationNormal);
    case 41996: return codeRange(v, 3, kRangeUnknown);
    default: return typeRuleValue(e, r->isIntel != 0);
  }
}

/// The separator shown when the walk passes from one directory to another; 0 for none.
SInt32 separatorBetween(UInt16 previous, UInt16 next) {
  // The order of the tests decides when two could apply. Going from a maker note to the main
  // directory announces the directory entered, because that test comes before the last one, which
  // only looks at the directory left behind.
  if (next == kEXIFSectionExif && previous == kEXIFSectionMakerNote) return kEndOfCanonIFD;
  if (next == kEXIFSectionExif && previous == kEXIFSectionInterop) return kEndOfInteropIFD;
  if (next == kEXIFSectionThumbnail) return kThumbnailIFD;
  if (next == kEXIFSectionMain) return kMainIFDContinues;
  if (previous == kEXIFSectionMakerNote) return kEndOfCanonIFD;
  return 0;
}

std::string tagName(const EXIFRec& e, const Lists& lists) {
  // GPS tags are small and consecutive, so the tag itself gives the position: tag 0 has its name
  // in entry 1.
  if (e.section == kEXIFSectionGPS) return listEntry(kGPSTagList, SInt32(e.tag) + 1);
  // Maker notes number their tags on their own, so the same number can mean something else there
  // and needs the separate list.
  const bool makerNote = e.section == kEXIFSectionMakerNote;
  if (std::optional<std::string> name = keyedText(makerNote ? lists.makerNoteTagNames : lists.tagNames, e.tag))
    return *name;
  return format("%s (%d)", valueText(kUnknownTag).c_str(), int(e.tag));
}

// ---- Nikon maker notes ------------------------------------------------------------------

/// The maker note's bytes from its TIFF header on; every read past the end gives 0.
struct MakerNoteView {
  const UInt8* bytes;
  UInt64 length;
  int intel;

  // Written without pos + n, which could wrap for large offsets taken from the note. With length
  // 20 and pos 18, a read of 4 bytes fails because only 2 remain.
  bool fits(UInt64 pos, UInt64 n) const { return pos <= length && n <= length - pos; }
  UInt32 byteAt(UInt64 pos) const { return fits(pos, 1) ? bytes[pos] : 0; }
  UInt32 u16(UInt64 pos) const {
    if (!fits(pos, 2)) return 0;
    SInt64 p = SInt64(pos);
    return readTiffShort(intel, bytes, &p);
  }
  UInt32 u32(UInt64 pos) const {
    if (!fits(pos, 4)) return 0;
    SInt64 p = SInt64(pos);
    return UInt32(readTiffLong(intel, bytes, &p));
  }
  // Types other than SHORT and SLONG are read as unsigned 32-bit numbers, so callers pass just the
  // integer types.
  SInt64 number(UInt16 type, UInt64 pos) const {
    if (type == kEXIFTypeShort) return u16(pos);
    if (type == kEXIFTypeSLong) return SInt32(u32(pos));
    return u32(pos);
  }
};

// Returns null for tags it does not know; the caller then prints the number instead.
const char* nikonTagName(UInt16 tag) {
  switch (tag) {
    case 1: return "Nikon Makernote Version";
    case 2: return "ISO Speed Used";
    case 3:
    case 141: return "Colour Mode";
    case 4: return "Quality";
    case 5: return "White Balance";
    case 6: return "Sharpening";
    case 7: return "Focus Mode";
    case 8: return "Flash Setting";
    case 9: return "Auto Flash Mode";
    case 11: return "White Balance Bias Value";
    case 12: return "White Balance Coefficients";
    case 15: return "ISO Selection";
    case 18: return "Flash Compensation";
    case 19: return "ISO Speed requested";
    case 22: return "Photo corners";
    case 24: return "Flash Bracket Compensation Applied";
    case 25: return "AE Bracket Compensation Applied";
    case 128: return "Image Adjustment";
    case 129: return "Tone Compensation (Contrast)";
    case 130: return "Auxiliary Lens (Adapter)";
    case 131: return "Lens Type";
    case 132: return "Lens Min/Max Focal Length, Max Aperture";
    case 133: return "Manual Focus Distance";
    case 134: return "Digital Zoom Factor";
    case 135: return "Flash Used";
    case 136: return "Auto Focus Area";
    case 137: return "Bracketing & Shooting Mode";
    case 143: return "Scene Mode";
    case 144: return "Lighting Type";
    case 146: return "Hue Adjustment";
    case 148:
    case 170: return "Saturation";
    case 149: return "Noise Reduction";
    case 167: return "Total Number of Shutter Releases for Camera";
    case 169: return "Image optimisation";
    case 171: return "Digital Vari-Program";
    default: return nullptr;
  }
}

std::string nikonValue(const MakerNoteView& note, UInt16 type, UInt64 n, UInt64 entry) {
  // Values of up to 4 bytes stand in the entry itself, 8 bytes from its start; longer ones are
  // reached through an offset counted from the note's header. Two SHORTs are inline, three need 6
  // bytes and are not.
  const bool inlineValue = n * exifTypeSize(type) <= 4;
  const UInt64 at = inlineValue ? entry + 8 : note.u32(entry + 8);
  switch (type) {
    case kEXIFTypeByte:
    case kEXIFTypeUndefined:
    case kEXIFTypeSShort: {
      const long a = long(note.byteAt(at)), b = long(note.byteAt(at + 1));
      if (n == 1) return format("%ld", a);
      if (n == 2) return format("%ld, %ld", a, b);
      if (n > 2) return format("%ld, %ld... (%llu values)", a, b, static_cast<unsigned long long>(n));
      return {};
    }
    case kEXIFTypeShort:
    case kEXIFTypeLong:
    case kEXIFTypeSLong: {
      if (n == 1) return format("%lld", static_cast<long long>(note.number(type, entry + 8)));
      std::vector<SInt64> numbers;
      const UInt64 size = exifTypeSize(type);
      // The check is repeated for each number, so a damaged offset or count ends the list early;
      // numberList then adds "..." because n is larger than what was read.
      for (UInt64 k = 0; k < std::min<UInt64>(n, kShownNumbers) && note.fits(at + k * size, size); ++k)
        numbers.push_back(note.number(type, at + k * size));
      return numberList(numbers, n);
    }
    case kEXIFTypeASCII: {
      const UInt64 m = std::min<UInt64>(n, kValueBytes);
      // A length of 0 asks just whether the start lies within the note, which keeps length - at in
      // the next statement from wrapping. The text may then end early at the end of the note.
      if (!note.fits(at, 0)) return {};
      return std::string(reinterpret_cast<const char*>(note.bytes + at), std::size_t(std::min(m, note.length - at)));
    }
    case kEXIFTypeRational:
    case kEXIFTypeSRational: {
      std::string text = n >= 2 ? "{" : "";
      for (UInt64 k = 0; k < std::min<UInt64>(n, kShownNumbers) && note.fits(at + k * 8, 8); ++k) {
        const UInt32 num = note.u32(at + k * 8), den = note.u32(at + k * 8 + 4);
        const double q = type == kEXIFTypeSRational ? quotient(SInt32(num), SInt32(den)) : quotient(num, den);
        // The comma leads each piece except the first, unlike in numberList, where it trails. A
        // single rational gets no braces.
        const std::string piece = format(k ? ",%.1lf" : "%.1lf", q);
        if (text.size() + piece.size() <= kListTextLimit) text += piece;
      }
      if (n > kShownNumbers) text += "...";
      return n >= 2 ? text + "}" : text;
    }
    default: return format("%llu bytes", static_cast<unsigned long long>(n));
  }
}

/// The entries of a Nikon type-2 maker note, which the standard directories leave out.
void dumpNikonMakerNote(EXIFStructRec* r, const EXIFRec& makerNote) {
  static constexpr UInt8 kSignature[7] = {'N', 'i', 'k', 'o', 'n', 0, 2};
  // The minimum of 18 bytes covers the 10-byte prefix and the 8-byte TIFF header behind it, so the
  // header reads below stay inside the data. The count limit also keeps makerNote.count - 10 from
  // wrapping.
  if (makerNote.count <= 100 || !makerNote.data || makerNote.dataLength < 18 ||
      std::memcmp(makerNote.data, kSignature, sizeof kSignature) != 0 || r->textCount >= kEXIFMaxTextLines)
    return;
  addLine(r, 0, 0, "--- Nikon undocumented tags ---", "");
  const UInt8* header = makerNote.data + 10;
  // The note states its own byte order, which need not be that of the file. Offsets inside it
  // count from this header, so the view starts there too.
  const MakerNoteView note{header, makerNote.dataLength - 10, header[0] == 'M' && header[1] == 'M' ? 0 : 1};
  const UInt64 directory = note.u32(4);
  // A directory cannot start inside the 8-byte header. The heading line is already stored at this
  // point and remains when the directory is rejected.
  if (directory < 8 || directory >= makerNote.count - 10) return;
  const UInt32 entries = note.u16(directory);
  if (entries < 2 || entries > 256) return;
  for (UInt32 k = 0; k < entries && r->textCount < kEXIFMaxTextLines; ++k) {
    // Entries of 12 bytes follow the 2-byte entry count: with the directory at 8, the entry for k
    // = 1 starts at 22.
    const UInt64 entry = directory + 2 + 12 * UInt64(k);
    if (!note.fits(entry, 12)) return;
    const UInt16 tag = UInt16(note.u16(entry)), type = UInt16(note.u16(entry + 2));
    const UInt64 n = note.u32(entry + 4);
    std::string value = nikonValue(note, type, n, entry);
    // The lens type is a code in the first byte of the value; for 14 and 6 its name replaces the
    // number formatted above.
    if (tag == 131) {
      const UInt64 at = n * exifTypeSize(type) <= 4 ? entry + 8 : note.u32(entry + 8);
      if (note.byteAt(at) == 14) value = "Nikon G series Lens";
      else if (note.byteAt(at) == 6) value = "Nikon D series Lens";
    }
    const char* name = nikonTagName(tag);
    addLine(r, 0, 0, name ? std::string(name) : format("Unknown (%d)", int(tag)), value);
  }
}

const EXIFTextRec* lineAt(const EXIFStructRec* r, SInt64 index) {
  // The bounds check shared by the getters: a null record, a negative index and an index past the
  // last line all give null. Loops over the lines use that null as their end.
  if (!r || index < 0 || index >= std::min(r->textCount, kEXIFMaxTextLines)) return nullptr;
  return &r->texts[index];
}

const EXIFTextRec* firstLineWithTag(const EXIFStructRec* r, UInt16 tag) {
  for (SInt64 i = 0; lineAt(r, i); ++i)
    if (UInt16(r->texts[i].tag) == tag) return &r->texts[i];
  return nullptr;
}

// A Pascal string keeps its length in the first byte, so 255 bytes is the most it can hold. A null
// destination is allowed, which lets callers ask for just one of two strings.
void storePascalText(StringPtr out, std::string_view text) {
  if (!out) return;
  out[0] = 0;
  getStr255(fitText(text, 255), out);
}

}  // namespace

// Rebuilds the whole text table from the entries. Starting from a count of 0 makes it repeatable:
// old lines are overwritten, not added to. The entries themselves are only read.
void formatEXIFTextRecords(EXIFStructRec* record) {
  if (!record) return;
  record->textCount = 0;
  const Lists lists;
  const bool intel = record->isIntel != 0;
  const SInt64 last = std::min({record->entryCount, kEXIFMaxEntries, kEXIFMaxTextLines});
  SInt64 makerNote = -1;
  for (SInt64 i = 0; i < last; ++i) {
    const EXIFRec& e = record->entries[i];
    // Compares neighbouring entries, so a separator depends on the entries being grouped by
    // directory. It takes a line of its own, which is why the space left is checked again before
    // the entry's line.
    if (i > 0 && e.section != record->entries[i - 1].section) {
      const SInt32 separator = separatorBetween(record->entries[i - 1].section, e.section);
      if (separator && !addLine(record, 0, 0, valueText(separator), "")) return;
    }
    if (record->textCount >= kEXIFMaxTextLines) return;
    std::string name = tagName(e, lists);
    std::string value;
    if (e.section == kEXIFSectionGPS) {
      value = gpsValue(record, i, intel);
    } else if (e.tag == 37500 && i + 1 < record->entryCount &&
               record->entries[i + 1].section == kEXIFSectionMakerNote) {
      name = valueText(kCanonIFD);
    } else {
      value = valueOutsideGPS(record, i, lists);
      if (e.tag == 37500) makerNote = i;
    }
    addLine(record, e.tag, e.section, name, value);
  }
  // Runs after the walk so that the dumped lines stand behind those of the standard directories.
  if (makerNote >= 1) dumpNikonMakerNote(record, record->entries[makerNote]);
}

SInt64 getEXIFTextCount(const EXIFStructRec* record) { return record ? record->textCount : 0; }

void getEXIFTextLine(const EXIFStructRec* record, SInt64 index, StringPtr name, StringPtr value) {
  const EXIFTextRec* line = lineAt(record, index);
  const std::string_view v = line ? line->value : "";
  std::string n = line ? line->name : "";
  // Coordinates hold a tab between their two notations; the name of such a line gets a tab at its
  // end as well.
  if (v.find('\t') != std::string_view::npos) n += '\t';
  storePascalText(name, n);
  storePascalText(value, v);
}

void getEXIFTextNameForTag(const EXIFStructRec* record, UInt16 tag, StringPtr out) {
  const EXIFTextRec* line = firstLineWithTag(record, tag);
  storePascalText(out, line ? line->name : "");
}

void getEXIFTextLineForTag(const EXIFStructRec* record, UInt16 tag, StringPtr out) {
  const EXIFTextRec* line = firstLineWithTag(record, tag);
  storePascalText(out, line ? std::string(line->name) + ": " + line->value : std::string());
}

void getEXIFValueTextForTag(const EXIFStructRec* record, UInt16 tag, StringPtr out) {
  const EXIFTextRec* line = firstLineWithTag(record, tag);
  // Keeps two cases apart: no line with the tag gives an empty string, while a line with an empty
  // value gives a single space.
  storePascalText(out, !line ? "" : line->value[0] ? line->value : " ");
}

// Separators are recognised by their text alone, so the separator texts in the string list must
// begin with two hyphens.
bool isEXIFTextSeparatorAt(const EXIFStructRec* record, SInt64 index) {
  const EXIFTextRec* line = lineAt(record, index);
  return line && line->name[0] == '-' && line->name[1] == '-';
}

SInt64 getEXIFTextTagAt(const EXIFStructRec* record, SInt64 index) {
  const EXIFTextRec* line = lineAt(record, index);
  return line ? line->tag : 0;
}

SInt64 getEXIFTextSectionAt(const EXIFStructRec* record, SInt64 index) {
  const EXIFTextRec* line = lineAt(record, index);
  return line ? line->section : 0;
}

// None means either that there is no such line or that its bytes are not valid UTF-8; a caller
// that must tell these apart has to check the index first.
std::optional<std::string> copyEXIFTextNameAt(const EXIFStructRec* record, SInt64 index) {
  const EXIFTextRec* line = lineAt(record, index);
  if (!line || !isValidUTF8(line->name)) return std::nullopt;
  return std::string(line->name);
}

std::optional<std::string> copyEXIFTextValueAt(const EXIFStructRec* record, SInt64 index) {
  const EXIFTextRec* line = lineAt(record, index);
  if (!line || !isValidUTF8(line->value)) return std::nullopt;
  return std::string(line->value);
}

// Formats the record anew, which replaces the lines it held. Orientation, tag 274, appears with
// "$0112" as its second field.
std::vector<std::string> copyEXIFLinesOfRecord(EXIFStructRec* record) {
  std::vector<std::string> lines;
  formatEXIFTextRecords(record);
  for (SInt64 i = 0; const EXIFTextRec* line = lineAt(record, i); ++i) {
    if (line->tag == 0) continue;
    char section[5], tag[5];
    formatHexWord(UInt64(line->section), section);
    formatHexWord(UInt64(line->tag), tag);
    const std::string text = std::string("$") + section + ",$" + tag + "," + line->name + "," + line->value;
    // The check covers the assembled line, so one stray byte makes the name and value together be
    // converted as Mac Roman.
    lines.push_back(isValidUTF8(text) ? text : macRomanToUTF8(text));
  }
  return lines;
}

std::optional<std::vector<std::string>> copyEXIFLinesOfFile(const FSRef* file, const EXIFFileReader& readEXIF) {
  EXIFStructRec* record = nullptr;
  if (!file || !readEXIF) return std::nullopt;
  // The reader reports through the record pointer, which stays null when it finds nothing. A
  // record it does deliver belongs to this function and is freed after the lines are copied.
  readEXIF(file, &record);
  if (!record) return std::nullopt;
  std::vector<std::string> lines = copyEXIFLinesOfRecord(record);
  freeEXIFStruct(&record);
  return lines;
}

void formatHexWord(UInt64 number, char buffer[5]) {
  // The mask limits the number to four digits, which with the NUL fill the five bytes exactly:
  // 0x10112 gives "0112".
  std::snprintf(buffer, 5, "%04X", unsigned(number & 0xFFFF));
}

void getIndexedCString(char* buffer, std::size_t size, SInt32 list, SInt32 index) {
  if (!buffer || size == 0) return;
  storeField(buffer, size - 1, listEntry(list, index));
}

DMSHundredths degreesToDMSHundredths(double degrees) {
  // Beyond a full turn many times over the numbers mean nothing; they must not overflow.
  if (!std::isfinite(degrees) || degrees < 0 || degrees > 1e9) return {};
  // Counted in hundredths of a second first, so the rounding carries into the minutes
  // and degrees instead of leaving a part at 60.
  const SInt64 total = SInt64(std::llround(degrees * 360000.0));
  // 360000 hundredths of a second make a degree and 6000 a minute. For 52.9999999 degrees the
  // total rounds to 19080000, which splits into 53 degrees, 0 minutes and 0 seconds.
  return {total / 360000, total / 6000 % 60, total % 6000};
}

void degreesToDMSRationals(double degrees, SInt64* degreesNumerator, SInt64* degreesDenominator,
                           SInt64* minutesNumerator, SInt64* minutesDenominator, SInt64* secondsNumerator,
                           SInt64* secondsDenominator) {
  // Input that the conversion refuses comes back as zero parts, still with the denominators 1, 1
  // and 100, so the results can be divided without a check. All six pointers must be valid.
  const DMSHundredths dms = degreesToDMSHundredths(degrees);
  *degreesNumerator = dms.degrees;
  *degreesDenominator = 1;
  *minutesNumerator = dms.minutes;
  *minutesDenominator = 1;
  *secondsNumerator = dms.hundredths;
  *secondsDenominator = 100;
}

}  // namespace od
