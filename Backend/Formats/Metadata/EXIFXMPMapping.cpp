/*
 * Carries camera, date and position data between an EXIF record and an XMP packet, in both
 * directions. One table pairs XMP properties with EXIF section and tag, and the form in each row
 * picks the conversion. Reading XMP walks the table, turns each text found into an entry and
 * generally leaves entries the record already has, then takes a Photoshop date as a fallback.
 * Writing XMP walks the same table over the record's entries, but stores latitude and longitude
 * together at the end. The coordinate and date helpers at the bottom serve both directions and
 * hold no state.
 */
#include "Backend/Formats/Metadata/EXIFXMPMapping.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "Backend/Formats/Metadata/EXIFText.h"

namespace od {
namespace {

// The XMP schemas by their namespace URIs.
constexpr const char* kTIFF = "http://ns.adobe.com/tiff/1.0/";
constexpr const char* kEXIF = "http://ns.adobe.com/exif/1.0/";
// Read for DateCreated alone, outside the table and after it; nothing is stored under this schema.
constexpr const char* kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";

constexpr UInt16 kMappingTagGPSPointer = 34853;
constexpr UInt16 kMappingTagDateTimeOriginal = 36867;
constexpr UInt16 kMappingTagDateTimeDigitized = 36868;
constexpr UInt16 kTagPixelXDimension = 40962;
constexpr UInt16 kTagPixelYDimension = 40963;
constexpr UInt16 kGPSVersion = 0;
constexpr UInt16 kGPSAltitudeRef = 5;
constexpr UInt16 kGPSAltitude = 6;

// The form selects the branch in both fillProperty (text to entry) and storeProperty (entry to
// text), so a new form needs a case in each.
enum class XMPForm { kText, kInteger, kRational, kSignedRational, kDate, kLatitude, kLongitude, kAltitude, kAltitudeRef };

// One row of the mapping. Row order matters on reading: GPSAltitude must precede GPSAltitudeRef,
// because the reference is taken only when a record already exists, and the altitude may be what
// creates it.
struct Property {
  const char* schema;
  const char* name;
  UInt16 section;
  UInt16 tag;
  XMPForm form;
};

// Both directions walk this table; reading takes it in this order.
constexpr Property kProperties[] = {
    {kTIFF, "Make", kEXIFSectionMain, 271, XMPForm::kText},
    {kTIFF, "Model", kEXIFSectionMain, 272, XMPForm::kText},
    {kTIFF, "Orientation", kEXIFSectionMain, 274, XMPForm::kInteger},
    {kTIFF, "XResolution", kEXIFSectionMain, 282, XMPForm::kRational},
    {kTIFF, "YResolution", kEXIFSectionMain, 283, XMPForm::kRational},
    {kTIFF, "ResolutionUnit", kEXIFSectionMain, 296, XMPForm::kInteger},
    {kTIFF, "YCbCrPositioning", kEXIFSectionMain, 531, XMPForm::kInteger},
    {kEXIF, "ExposureTime", kEXIFSectionExif, 33434, XMPForm::kRational},
    {kEXIF, "FNumber", kEXIFSectionExif, 33437, XMPForm::kRational},
    {kEXIF, "ExposureProgram", kEXIFSectionExif, 34850, XMPForm::kInteger},
    {kEXIF, "DateTimeOriginal", kEXIFSectionExif, kMappingTagDateTimeOriginal, XMPForm::kDate},
    {kEXIF, "DateTimeDigitized", kEXIFSectionExif, kMappingTagDateTimeDigitized, XMPForm::kDate},
    {kEXIF, "BrightnessValue", kEXIFSectionExif, 37379, XMPForm::kSignedRational},
    {kEXIF, "ExposureBiasValue", kEXIFSectionExif, 37380, XMPForm::kSignedRational},
    {kEXIF, "MaxApertureValue", kEXIFSectionExif, 37381, XMPForm::kRational},
    {kEXIF, "MeteringMode", kEXIFSectionExif, 37383, XMPForm::kInteger},
    {kEXIF, "LightSource", kEXIFSectionExif, 37384, XMPForm::kInteger},
    {kEXIF, "FocalLength", kEXIFSectionExif, 37386, XMPForm::kRational},
    {kEXIF, "ColorSpace", kEXIFSectionExif, 40961, XMPForm::kInteger},
    {kEXIF, "PixelXDimension", kEXIFSectionExif, kTagPixelXDimension, XMPForm::kInteger},
    {kEXIF, "PixelYDimension", kEXIFSectionExif, kTagPixelYDimension, XMPForm::kInteger},
    {kEXIF, "CustomRendered", kEXIFSectionExif, 41985, XMPForm::kInteger},
    {kEXIF, "ExposureMode", kEXIFSectionExif, 41986, XMPForm::kInteger},
    {kEXIF, "WhiteBalance", kEXIFSectionExif, 41987, XMPForm::kInteger},
    {kEXIF, "DigitalZoomRatio", kEXIFSectionExif, 41988, XMPForm::kRational},
    {kEXIF, "FocalLengthIn35mmFilm", kEXIFSectionExif, 41989, XMPForm::kInteger},
    {kEXIF, "SceneCaptureType", kEXIFSectionExif, 41990, XMPForm::kInteger},
    {kEXIF, "Contrast", kEXIFSectionExif, 41992, XMPForm::kInteger},
    {kEXIF, "Saturation", kEXIFSectionExif, 41993, XMPForm::kInteger},
    {kEXIF, "Sharpness", kEXIFSectionExif, 41994, XMPForm::kInteger},
    {kEXIF, "GPSLatitude", kEXIFSectionGPS, 2, XMPForm::kLatitude},
    {kEXIF, "GPSLongitude", kEXIFSectionGPS, 4, XMPForm::kLongitude},
    {kEXIF, "GPSAltitude", kEXIFSectionGPS, kGPSAltitude, XMPForm::kAltitude},
    {kEXIF, "GPSAltitudeRef", kEXIFSectionGPS, kGPSAltitudeRef, XMPForm::kAltitudeRef},
};

// Stops at the first character that is no digit, the terminating zero included, so a text ending
// inside the range gives false without being read beyond its end.
bool isDigits(const char* text, int from, int count) {
  for (int i = from; i < from + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

/// An XMP date as the EXIF text "YYYY:MM:DD HH:MM:SS": the time zone and fractions of a
/// second are dropped, a missing time counts as midnight and missing seconds as 0.
/// None for a text that does not begin with a whole date.
std::optional<std::string> exifDateFromXMP(const char* text) {
  const std::size_t length = std::strlen(text);
  // The length test comes first so that the fixed positions after it exist. "2011-05" is too short
  // and gives none.
  if (length < 10 || !isDigits(text, 0, 4) || text[4] != '-' || !isDigits(text, 5, 2) || text[7] != '-' ||
      !isDigits(text, 8, 2))
    return std::nullopt;
  std::string date = std::string(text, 4) + ':' + std::string(text + 5, 2) + ':' + std::string(text + 8, 2);
  if (length == 10) return date + " 00:00:00";
  // A date followed by anything must have at least hours and minutes: "2011-05-06T12" gives none
  // rather than midnight.
  if (length < 16 || text[10] != 'T' || !isDigits(text, 11, 2) || text[13] != ':' || !isDigits(text, 14, 2))
    return std::nullopt;
  date += ' ' + std::string(text + 11, 5);
  // The colon at position 16 tells seconds from a time zone: "2011-05-06T12:34+02:00" has '+'
  // there, so it becomes "2011:05:06 12:34:00".
  const bool seconds = length >= 19 && text[16] == ':' && isDigits(text, 17, 2);
  return date + ':' + (seconds ? std::string(text + 17, 2) : std::string("00"));
}

/// "n/d", or a whole number taken over 1; none for any other text.
bool parseRationalText(const char* text, long* numerator, long* denominator) {
  char* end = nullptr;
  *numerator = std::strtol(text, &end, 10);
  // When strtol finds no number it leaves end at the start, which is how "abc" fails here and "5/"
  // fails below. The outputs may have been written by then, so callers use them only after a true
  // result.
  if (end == text) return false;
  *denominator = 1;
  if (*end == '/') {
    const char* start = end + 1;
    *denominator = std::strtol(start, &end, 10);
    if (end == start) return false;
  }
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  // Trailing white space is accepted but nothing else: "28/10 " gives 28 and 10, while "35 mm" is
  // refused.
  return *end == '\0';
}

// Looser than parseRationalText: text after the number is ignored, so "8/1" gives 8. Without a
// leading number it returns false and leaves the output alone.
bool parseInteger(const char* text, long* number) { return std::sscanf(text, "%ld", number) == 1; }

/// The reference letter of a coordinate: its last character when that is one of the
/// two letters, else the letter of the number's sign.
char referenceLetter(const char* text, double value, char positive, char negative) {
  const std::size_t length = std::strlen(text);
  // The comparison is made in upper case, so a final 'n' counts as 'N'. An empty text yields a
  // zero character, which matches neither letter and leaves the choice to the sign.
  const char last = length ? char(std::toupper(static_cast<unsigned char>(text[length - 1]))) : '\0';
  if (last == positive || last == negative) return last;
  return value < 0 ? negative : positive;
}

// Writes one axis of the position as up to two GPS entries: the reference letter and the degrees,
// minutes and seconds. Each is added only where missing, so a half-filled position is completed
// without replacing what it has.
void fillCoordinate(EXIFStructRec* r, const Property& p, const char* text) {
  const double value = parseXMPCoordinate(text);
  // The scan behind parseXMPCoordinate accepts words such as "nan" and "inf", which have no
  // degrees to split.
  if (!std::isfinite(value)) return;
  SInt64 n[6];
  // The magnitude alone is split, since the rationals carry no sign; the hemisphere goes into the
  // reference letter.
  splitDegreesIntoRationals(std::fabs(value), &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]);
  const bool latitude = p.form == XMPForm::kLatitude;
  if (latitude) {
    // The GPS directory is one LONG offset, whatever the record held before.
    if (!hasEXIFEntry(r, kEXIFSectionMain, kMappingTagGPSPointer))
      appendEXIFEntry(r, kEXIFSectionMain, kMappingTagGPSPointer, kEXIFTypeLong, 0, 1);
    static constexpr UInt8 kVersion[4] = {2, 2, 0, 0};
    if (!hasEXIFEntry(r, kEXIFSectionGPS, kGPSVersion))
      setEXIFEntryBytes(r, kEXIFSectionGPS, kGPSVersion, kEXIFTypeByte, kVersion, 4);
  }
  // The reference tag directly precedes its coordinate: 1 for latitude 2, and 3 for longitude 4.
  const UInt16 refTag = UInt16(p.tag - 1);
  if (!hasEXIFEntry(r, kEXIFSectionGPS, refTag)) {
    const char ref[2] = {latitude ? referenceLetter(text, value, 'N', 'S') : referenceLetter(text, value, 'E', 'W'),
                         '\0'};
    // The count of 2 covers the letter and its terminating zero.
    setEXIFEntryBytes(r, kEXIFSectionGPS, refTag, kEXIFTypeASCII, ref, 2);
  }
  if (!hasEXIFEntry(r, kEXIFSectionGPS, p.tag))
    setEXIFRationalTriple(r, kEXIFSectionGPS, p.tag, n[0], n[1], n[2], n[3], n[4], n[5]);
}

/// Metres above or below sea level: "n/d" as XMP writes a rational, or a decimal
/// number kept to tenths.
void fillAltitude(EXIFStructRec* r, const char* text) {
  long n = 0, d = 0;
  if (std::strchr(text, '/')) {
    // Both parts must fit the unsigned 32-bit halves of an EXIF rational, and a zero denominator
    // is refused.
    if (!parseRationalText(text, &n, &d) || n < 0 || d <= 0 || n > 0xFFFFFFFFL || d > 0xFFFFFFFFL) return;
  } else {
    const double x = parseXMPCoordinate(text);
    // The upper bound keeps the tenths in 32 bits: 4e8 times 10 is 4,000,000,000, below
    // 4,294,967,295.
    if (!std::isfinite(x) || x < 0 || x > 4e8) return;
    const bool whole = x == std::floor(x);
    // A whole 35 becomes 35/1, 35.5 becomes 355/10, and 35.46 is rounded to 355/10.
    n = whole ? long(x) : std::lround(x * 10);
    d = whole ? 1 : 10;
  }
  setEXIFEntryRational(r, kEXIFSectionGPS, kGPSAltitude, n, d);
}

// Stores whole numbers as SHORT, except pixel dimensions above 65,535, which become LONG. A
// dimension that is negative or beyond 32 bits adds no entry.
void fillInteger(EXIFStructRec* r, const Property& p, long number) {
  const bool dimension = p.tag == kTagPixelXDimension || p.tag == kTagPixelYDimension;
  if (dimension && (number < 0 || number > 0xFFFFFFFFL)) return;
  // From 2^31 upwards the casts below sign-extend the number: 3,000,000,000 is passed as
  // 0xFFFFFFFFB2D05E00. inlineMappingNumber masks the upper half off again when it reads a LONG.
  if (dimension && number > 0xFFFF) {
    // A SHORT would keep only the low 16 bits of a large picture's width.
    appendEXIFEntry(r, p.section, p.tag, kEXIFTypeLong, UInt64(SInt64(SInt32(UInt32(number)))), 1);
    return;
  }
  appendEXIFShort(r, p.section, p.tag, number);
}

// Converts one XMP text by its row's form. The numeric and date forms add nothing when the text
// does not parse. Apart from fillCoordinate, the branches do not look for an existing entry;
// fillEXIFRecordFromXMP does that before calling.
void fillProperty(EXIFStructRec* r, const Property& p, const char* text) {
  long n = 0, d = 0;
  switch (p.form) {
    case XMPForm::kText: appendEXIFString(r, p.section, p.tag, text); return;
    case XMPForm::kInteger:
      if (parseInteger(text, &n)) fillInteger(r, p, n);
      return;
    case XMPForm::kRational:
      if (parseRationalText(text, &n, &d)) setEXIFEntryRational(r, p.section, p.tag, n, d);
      return;
    case XMPForm::kSignedRational:
      if (parseRationalText(text, &n, &d)) appendEXIFSignedRational(r, p.section, p.tag, n, d);
      return;
    case XMPForm::kDate:
      if (std::optional<std::string> date = exifDateFromXMP(text)) appendEXIFString(r, p.section, p.tag, date->c_str());
      return;
    case XMPForm::kLatitude:
    case XMPForm::kLongitude: fillCoordinate(r, p, text); return;
    case XMPForm::kAltitude: fillAltitude(r, text); return;
    case XMPForm::kAltitudeRef: {
      const double x = parseXMPCoordinate(text);
      // Only the number 1 (below sea level) is kept as 1; any other text, including one without a
      // number, gives 0.
      setEXIFEntry(r, kEXIFSectionGPS, kGPSAltitudeRef, kEXIFTypeByte, x == 1 ? 1 : 0, 1);
      return;
    }
  }
}

// Section and tag must both match, because small tag numbers recur between directories. Of
// duplicates the first wins, and a record without entries gives null.
const EXIFRec* firstEntry(const EXIFStructRec* r, UInt16 section, UInt16 tag) {
  for (SInt64 i = 0; i < r->entryCount; ++i)
    if (r->entries[i].section == section && r->entries[i].tag == tag) return &r->entries[i];
  return nullptr;
}

/// The entry's text: its data block, or the bytes held inline for a short one.
void entryText(const EXIFStructRec* r, const EXIFRec& e, const Property& p, char* buffer) {
  if (!e.data && e.type == kEXIFTypeASCII) {
    // Inline characters sit lowest byte first: the value 0x6261 reads as "ab". The fifth byte ends
    // a text that fills all four.
    for (int k = 0; k < 4; ++k) buffer[k] = char((e.value >> (8 * k)) & 0xFF);
    buffer[4] = '\0';
    return;
  }
  getEXIFEntryBytes(r, p.section, p.tag, buffer, kXMPValueBufferSize);
}

/// The inline value as the type's number.
long inlineMappingNumber(const EXIFRec& e) {
  // The value is narrowed to the type's width before use, so stray upper bits do not reach the XMP
  // text. A signed short is also sign-extended: 0xFFFF gives -1.
  switch (e.type) {
    case kEXIFTypeByte:
    case kEXIFTypeUndefined: return long(e.value & 0xFF);
    case kEXIFTypeShort: return long(e.value & 0xFFFF);
    case kEXIFTypeSShort: return long(SInt16(UInt16(e.value)));
    case kEXIFTypeLong: return long(e.value & 0xFFFFFFFFu);
    default: return long(SInt64(e.value));
  }
}

// Writes one entry as XMP text under its row's name. The buffer starts zeroed.
void storeProperty(XMPMetaObject* xmp, const EXIFStructRec* r, const EXIFRec& e, const Property& p,
                   SInt64 timeZoneOffset) {
  char text[kXMPValueBufferSize] = {};
  SInt64 n = 0, d = 0;
  switch (p.form) {
    case XMPForm::kText: entryText(r, e, p, text); break;
    case XMPForm::kInteger:
    case XMPForm::kAltitudeRef: std::snprintf(text, sizeof text, "%ld", inlineMappingNumber(e)); break;
    case XMPForm::kRational:
    case XMPForm::kSignedRational:
      getEXIFEntryRational(r, p.section, p.tag, &n, &d);
      std::snprintf(text, sizeof text, "%lld/%lld", static_cast<long long>(n), static_cast<long long>(d));
      break;
    case XMPForm::kDate:
      // The 7 bytes held back are for what convertEXIFDateToXMP may append: a zone such as
      // "+02:00" and the terminating zero.
      getEXIFEntryBytes(r, p.section, p.tag, text, sizeof text - 7);
      convertEXIFDateToXMP(text, timeZoneOffset);
      break;
    case XMPForm::kAltitude:
      getEXIFEntryRational(r, p.section, p.tag, &n, &d);
      // Without a denominator there is no height to print, so the property is not set. Otherwise
      // 355/10 is written as "35.50".
      if (d == 0) return;
      std::snprintf(text, sizeof text, "%.2lf", double(n) / double(d));
      break;
    case XMPForm::kLatitude:
    case XMPForm::kLongitude: return;  // both at once, from the GPS position
  }
  XMPSetValAsCString(xmp, p.schema, p.name, text);
}

}  // namespace

// Existing entries take precedence over XMP. A null *record is created only once a usable property
// turns up, so a packet with none of them leaves it null.
void fillEXIFRecordFromXMP(XMPMetaObject* xmp, EXIFStructRec** record) {
  if (!xmp || !record) return;
  char text[kXMPValueBufferSize];
  for (const Property& p : kProperties) {
    if (!XMPGetValAsCString(xmp, p.schema, p.name, text)) continue;
    if (p.form == XMPForm::kAltitudeRef) {
      // The reference alone makes no GPS data.
      if (*record && !hasEXIFEntry(*record, p.section, p.tag)) fillProperty(*record, p, text);
      continue;
    }
    createEXIFStructIfNeeded(record);
    if (!*record) return;
    // Coordinates complete the GPS entries one by one.
    if (p.form == XMPForm::kLatitude || p.form == XMPForm::kLongitude || !hasEXIFEntry(*record, p.section, p.tag))
      fillProperty(*record, p, text);
  }
  // Runs last so that the EXIF schema's own dates come first; DateCreated fills whichever of the
  // two date tags is still missing.
  if (!XMPGetValAsCString(xmp, kPhotoshop, "DateCreated", text)) return;
  createEXIFStructIfNeeded(record);
  const std::optional<std::string> date = exifDateFromXMP(text);
  if (!*record || !date) return;
  for (UInt16 tag : {kMappingTagDateTimeOriginal, kMappingTagDateTimeDigitized})
    if (!hasEXIFEntry(*record, kEXIFSectionExif, tag)) appendEXIFString(*record, kEXIFSectionExif, tag, date->c_str());
}

// A null *xmp is replaced by a new packet, which is handed to the caller through the same pointer,
// even if the record then has nothing to store.
void storeEXIFRecordInXMP(XMPMetaObject** xmp, const EXIFStructRec* record, SInt64 timeZoneOffset) {
  if (!record || !xmp) return;
  if (!*xmp) *xmp = XMPInitEmpty();
  if (!*xmp) return;
  for (const Property& p : kProperties)
    if (const EXIFRec* e = firstEntry(record, p.section, p.tag)) storeProperty(*xmp, record, *e, p, timeZoneOffset);
  double latitude = 0, longitude = 0;
  // Latitude and longitude are written as a pair or not at all.
  if (!getEXIFGPSPosition(record, &latitude, &longitude)) return;
  char text[64];
  // The letter replaces the sign: -48.5 becomes "48.50000000S". Zero counts as north, and likewise
  // as east below.
  std::snprintf(text, sizeof text, "%.8lf%c", std::fabs(latitude), latitude >= 0 ? 'N' : 'S');
  XMPSetValAsCString(*xmp, kEXIF, "GPSLatitude", text);
  std::snprintf(text, sizeof text, "%.8lf%c", std::fabs(longitude), longitude >= 0 ? 'E' : 'W');
  XMPSetValAsCString(*xmp, kEXIF, "GPSLongitude", text);
}

// Reports signed decimal degrees. An output stays untouched when its pointer is null or its
// property is missing or not finite, so callers should set a starting value. Longitude comes first
// in the parameters.
void getXMPGPSCoordinates(XMPMetaObject* xmp, double* longitude, double* latitude) {
  if (!xmp) return;
  struct Axis {
    const char* name;
    char negative;
    double* out;
  };
  char text[kXMPValueBufferSize];
  for (const Axis& a : {Axis{"GPSLatitude", 'S', latitude}, Axis{"GPSLongitude", 'W', longitude}}) {
    if (!a.out || !XMPGetValAsCString(xmp, kEXIF, a.name, text)) continue;
    const double value = parseXMPCoordinate(text);
    if (!std::isfinite(value)) continue;
    // A final 'S' or 'W' negates the value, so "33,52.5S" gives -33.875. Without that letter the
    // number keeps its own sign; the length test guards an empty text.
    const std::size_t length = std::strlen(text);
    *a.out = length && text[length - 1] == a.negative ? -value : value;
  }
}

// Reads degrees, optional minutes and optional seconds; a trailing hemisphere letter is left to
// the callers. Null, or a text without a number, gives 0, which cannot be told from a real zero.
double parseXMPCoordinate(const char* text) {
  if (!text) return 0;
  double degrees = 0, minutes = 0, seconds = 0;
  int commas = 0;
  // The number of commas picks the layout: "48,30,36N" is 48 + 30/60 + 36/3600 = 48.51. With none,
  // or more than two, only the first number counts. Parts not scanned stay 0.
  for (const char* c = text; *c; ++c) commas += *c == ',';
  if (commas == 1) std::sscanf(text, "%lf,%lf", &degrees, &minutes);
  else if (commas == 2) std::sscanf(text, "%lf,%lf,%lf", &degrees, &minutes, &seconds);
  else std::sscanf(text, "%lf", &degrees);
  return degrees + minutes / 60 + seconds / 3600;
}

void splitDegreesIntoRationals(double degrees, SInt64* degreesNumerator, SInt64* degreesDenominator,
                               SInt64* minutesNumerator, SInt64* minutesDenominator, SInt64* secondsNumerator,
                               SInt64* secondsDenominator) {
  degreesToDMSRationals(degrees, degreesNumerator, degreesDenominator, minutesNumerator, minutesDenominator,
                        secondsNumerator, secondsDenominator);
}

// Rewrites "YYYY:MM:DD HH:MM:SS" in place and appends the zone, with offset in seconds. The buffer
// needs 26 bytes: 19 characters, 6 for the zone and the terminating zero. A text of any other
// length is left as it is.
void convertEXIFDateToXMP(char* text, SInt64 offset) {
  if (!text || std::strlen(text) != 19) return;
  text[4] = text[7] = '-';
  text[10] = 'T';
  const SInt64 magnitude = offset < 0 ? -offset : offset;
  // An offset of 100 hours or more is no time zone.
  if (offset == 0 || magnitude >= 100 * 3600) return;
  // The clock time is not shifted, only labelled: -12600 appends "-03:30". The limit of 100 hours
  // keeps the hours to two digits, so the suffix fits its 7 bytes.
  std::snprintf(text + 19, 7, "%c%02d:%02d", offset < 0 ? '-' : '+', int(magnitude / 3600),
                int((magnitude / 60) % 60));
}

}  // namespace od
