/*
 * Answers questions about one picture by walking the entries of the EXIF record it owns, or by
 * asking the record functions for a section and tag. Small values sit inline in an entry and
 * larger ones in its data block, so the helpers below first decide where a value lives and check
 * its bounds, then turn it into a number or text. The record arrives through one of the two
 * factories, is only read afterwards and is freed with the object. Missing values are reported as
 * an empty optional, INT64_MAX, false or null, except for the resolution, which falls back to 72.
 */
#include "Metadata/Utilities/ODExifData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/ImageIO/JPEGThumbnail.h"

namespace od {
namespace {

// The loops over the entry list look at the first 128 entries, as the browser's
// metadata gathering always has.
constexpr SInt64 kExifDataScannedEntries = 128;

// A record of 40 entries gives 40, one of 300 gives 128.
SInt64 scannedEntries(const EXIFStructRec* r) { return std::min<SInt64>(r->entryCount, kExifDataScannedEntries); }

/// The inline bytes of a value of at most four bytes, in file order.
std::string inlineBytes(UInt64 value, std::size_t length) {
  std::string s;
  // The lowest byte comes first: the value 0x4E with length 2 gives "N" followed by a NUL, which
  // cutAtNul then removes.
  for (std::size_t i = 0; i < length && i < 4; ++i) s += char((value >> (8 * i)) & 0xFF);
  return s;
}

std::string cutAtNul(std::string s) {
  const std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

/// Numbers inside entry data are big-endian (readTiffLong with the little-endian flag off).
UInt32 bigEndian32(const UInt8* p) {
  // Four bytes are read from p, so the caller must have checked the length before.
  SInt64 cursor = 0;
  return UInt32(readTiffLong(0, p, &cursor));
}

/// The i-th number of a SHORT, LONG or SLONG list: from the data (big-endian) when the
/// entry has data, else from the inline four bytes in the block's order. Only values that
/// lie inside what the entry holds are read.
bool listValue(const EXIFStructRec* r, const EXIFRec& e, UInt64 i, long* out) {
  const UInt64 size = e.type == kEXIFTypeShort ? 2 : 4;
  if (e.data) {
    // With 8 bytes of LONG data, index 1 ends at byte 8 and is read, while index 2 would end at
    // byte 12 and is refused, whatever count the entry claims.
    if ((i + 1) * size > e.dataLength) return false;
    const UInt8* p = e.data + i * size;
    if (size == 2) {
      SInt64 cursor = 0;
      *out = long(readTiffShort(0, p, &cursor));
    } else {
      const UInt32 v = bigEndian32(p);
      *out = e.type == kEXIFTypeSLong ? long(SInt32(v)) : long(v);
    }
    return true;
  }
  // The inline field has room for one 4-byte number or two SHORTs; a higher index has nothing to
  // read.
  if ((i + 1) * size > 4) return false;
  const UInt32 field = UInt32(e.value);
  if (size == 4) {
    *out = e.type == kEXIFTypeSLong ? long(SInt32(field)) : long(field);
    return true;
  }
  // Two SHORTs in one 32-bit field read in the block's order: the first lies in the low
  // half of a little-endian field, in the high half of a big-endian one.
  const bool firstLow = r->isIntel != 0;
  // The field 0x00050006 of a big-endian block gives 5 for index 0 and 6 for index 1; in a
  // little-endian block the two change places.
  const UInt32 half = (i == 0) == firstLow ? field & 0xFFFF : field >> 16;
  *out = long(half);
  return true;
}

// Reads the numerator and denominator from the first 8 data bytes. When signed, each half goes
// through SInt32, so 0xFFFFFFFF becomes -1 and not 4294967295. A zero denominator is passed on,
// and the caller must test it before dividing.
bool firstRational(const EXIFRec& e, SInt64* n, SInt64* d, bool isSigned) {
  if (!e.data || e.dataLength < 8) return false;
  const UInt32 a = bigEndian32(e.data), b = bigEndian32(e.data + 4);
  *n = isSigned ? SInt64(SInt32(a)) : SInt64(a);
  *d = isSigned ? SInt64(SInt32(b)) : SInt64(b);
  return true;
}

std::string format1(const char* f, double v) {
  char t[64];
  std::snprintf(t, sizeof t, f, v);
  return t;
}

}  // namespace

// The pointer starts as null, so a file that yields no record ends as a null object by way of
// initWithRecord.
std::unique_ptr<ODExifData> ODExifData::initWithFileAtPath(const std::string& path) {
  EXIFStructRec* record = nullptr;
  readEXIFFromPath(path, &record);
  return initWithRecord(record);
}

std::unique_ptr<ODExifData> ODExifData::initWithRecord(EXIFStructRec* record) {
  if (!record) return nullptr;
  return std::unique_ptr<ODExifData>(new ODExifData(record));
}

// Ownership passed to the object in initWithRecord, so pointers got from record() end here too.
ODExifData::~ODExifData() { freeEXIFStruct(&record_); }

// The first entry with the tag settles the answer, and later ones with the same tag are not looked
// at. An entry of a type without a case gives an empty string, which differs from the empty
// optional for a tag that is not there.
std::optional<std::string> ODExifData::stringValueForTag(UInt16 tag) const {
  const EXIFStructRec* r = record_;
  for (SInt64 i = 0; i < scannedEntries(r); ++i) {
    const EXIFRec& e = r->entries[i];
    if (e.tag != tag) continue;
    // An entry without data has no data length, so its count stands in. The cap of 99 keeps long
    // texts short enough for display.
    UInt64 length = e.dataLength ? e.dataLength : e.count;
    length = std::min<UInt64>(length, 99);
    std::string text;
    switch (e.type) {
      case kEXIFTypeByte:
        if (length <= 4) {
          char t[64];
          // The bytes are printed from the highest down, so 0x04030201 reads "4,3,2,1"; all four
          // are shown even for a smaller count.
          std::snprintf(t, sizeof t, "%ld,%ld,%ld,%ld", long((e.value >> 24) & 0xFF), long((e.value >> 16) & 0xFF),
                        long((e.value >> 8) & 0xFF), long(e.value & 0xFF));
          text = t;
        }
        break;
      case kEXIFTypeASCII:
        if (length < 1) {
          text = "null";
        } else if (length < 5) {
          // A text of up to four bytes is held in the value field itself, not in the data.
          text = cutAtNul(inlineBytes(e.value, std::size_t(length)));
        } else if (e.data) {
          text = cutAtNul(std::string(reinterpret_cast<const char*>(e.data), std::size_t(std::min(length, e.dataLength))));
        }
        break;
      case kEXIFTypeShort:
      case kEXIFTypeLong:
      case kEXIFTypeSLong: {
        long v = 0;
        // A single number is taken from the inline value and shown bare; only longer lists get
        // braces.
        if (e.count == 1) {
          if (e.type == kEXIFTypeShort) v = long(UInt16(e.value));
          else if (e.type == kEXIFTypeLong) v = long(UInt32(e.value));
          else v = long(SInt32(UInt32(e.value)));
          text = std::to_string(v);
          break;
        }
        text = "{";
        for (UInt64 k = 0; k < e.count && k < 10; ++k) {
          if (!listValue(r, e, k, &v)) break;
          std::string piece = std::to_string(v);
          // The comma depends on the entry's full count, so a list cut after ten of twelve values
          // ends in "10,...}".
          if (k + 1 != e.count) piece += ",";
          // Stopping at 94 characters leaves room for the dots and the closing brace, 98 in all.
          if (text.size() + piece.size() > 94) break;
          text += piece;
        }
        if (e.count > 10) text += "...";
        text += "}";
        break;
      }
      case kEXIFTypeRational: {
        SInt64 n = 0, d = 0;
        if (!firstRational(e, &n, &d, false)) {
          text = " ";
          break;
        }
        // Focal length (37386) and exposure time (33434) carry their units. An exposure of 10/2500
        // is shorter than a second, so the whole-number division 2500 / 10 gives "1/250 s", while
        // 2/1 gives "2.0 s".
        if (tag == 37386) {
          text = d ? format1("%.1lf mm", double(n) / double(d)) : " ";
        } else if (tag == 33434) {
          // A zero numerator or denominator is no exposure time: shown blank.
          if (n == 0 || d == 0) text = " ";
          else if (n > d) text = format1("%0.1lf s", double(n) / double(d));
          else if (n == d) text = "1 s";
          else text = "1/" + std::to_string(long(d / n)) + " s";
        } else {
          text = d ? format1("%.1lf", double(n) / double(d)) : " ";
        }
        break;
      }
      case kEXIFTypeUndefined:
        if (length <= 4) {
          text = inlineBytes(e.value, std::size_t(length));
        } else if (e.data) {
          text = std::string(reinterpret_cast<const char*>(e.data), std::size_t(std::min(length, e.dataLength)));
        }
        break;
      case kEXIFTypeSRational: {
        SInt64 n = 0, d = 0;
        text = firstRational(e, &n, &d, true) && d ? format1("%.1lf", double(n) / double(d)) : " ";
        break;
      }
      default:
        break;
    }
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

std::int64_t ODExifData::longValueForTag(UInt16 tag) const {
  SInt64 index = 0;
  UInt16 section = 0;
  // The search supplies the section in which the tag was found, and the value is then read from
  // that section.
  if (!findNextEXIFEntryWithTag(&index, tag, &section, record_)) return INT64_MAX;
  UInt64 value = 0;
  if (!getEXIFEntryValue(record_, section, tag, &value)) return INT64_MAX;
  return std::int64_t(value);
}

bool ODExifData::isGPSPositionAvailable() const {
  SInt64 n1, d1, n2, d2, n3, d3;
  // Tags 2 and 4 are the latitude and longitude triples. The second call overwrites the numbers of
  // the first, as only the success of both counts.
  return getEXIFRationalTriple(record_, kEXIFSectionGPS, 2, &n1, &d1, &n2, &d2, &n3, &d3) &&
         getEXIFRationalTriple(record_, kEXIFSectionGPS, 4, &n1, &d1, &n2, &d2, &n3, &d3);
}

bool ODExifData::getLatitude(double* latitude, std::string* latitudeText, double* longitude,
                             std::string* longitudeText) const {
  double lat = 0, lon = 0;
  if (!getEXIFGPSPosition(record_, &lat, &lon)) return false;
  // Results are stored only after the whole position was read, and a null pointer skips that
  // result.
  if (latitude) *latitude = lat;
  if (longitude) *longitude = lon;
  if (latitudeText) *latitudeText = latitudeDescription(lat);
  if (longitudeText) *longitudeText = longitudeDescription(lon);
  return true;
}

std::string ODExifData::resolution() const {
  const EXIFStructRec* r = record_;
  UInt64 unit = 0;
  double x = 0, y = 0;
  auto valueOf = [](const EXIFRec& e) {
    double v = 0;
    if (!e.data || e.dataLength < 8) {
      // Without a full rational in the data, the inline value itself is taken as the resolution.
      v = double(UInt32(e.value));
    } else {
      const UInt32 n = bigEndian32(e.data), d = bigEndian32(e.data + 4);
      v = n == 0 || d == 0 ? 72.0 : double(n) / double(d);
    }
    // A zero becomes 72, so a nonzero x or y in the loop means that its tag was seen.
    return v == 0 ? 72.0 : v;
  };
  for (SInt64 i = 0; i < scannedEntries(r); ++i) {
    const EXIFRec& e = r->entries[i];
    if (e.tag == 296) unit = UInt16(e.value);
    else if (e.tag == 282) x = valueOf(e);
    else if (e.tag == 283) y = valueOf(e);
    if (unit && x != 0 && y != 0) break;
  }
  // A unit still at 0, because the file has none, counts as inches like unit 2.
  const char* unitText = unit <= 2   ? "ppi"
                         : unit == 3 ? "pixels per centimeter"
                         : unit == 4 ? "pixels per millimeter"
                         : unit == 5 ? "pixels per micrometer"
                                     : "pixels per unknown unit";
  char t[160];
  std::snprintf(t, sizeof t, "%.1f x %.1f %s", x == 0 ? 72.0 : x, y == 0 ? 72.0 : y,
                getLocalizedString(unitText).c_str());
  return t;
}

std::optional<std::string> ODExifData::creationDateText() const {
  const EXIFStructRec* r = record_;
  for (SInt64 i = 0; i < scannedEntries(r); ++i) {
    const EXIFRec& e = r->entries[i];
    // Entries are tried in record order, whichever of the two tags comes first.
    if ((e.tag != 36867 && e.tag != 36868) || !e.data || e.dataLength == 0) continue;
    std::string text(reinterpret_cast<const char*>(e.data), std::size_t(e.dataLength));
    if (!text.empty() && text.back() == '\0') text.pop_back();
    if (text.empty()) continue;
    // A date that does not parse is passed over, so a later entry can still supply one.
    if (dateFromEXIFString(text)) return text;
  }
  return std::nullopt;
}

std::optional<Date> ODExifData::creationDate() const {
  const auto text = creationDateText();
  if (!text) return std::nullopt;
  return dateFromEXIFString(*text);
}

// Tells only that thumbnail bytes are present; thumbnail() can still return null when they do not
// decode.
bool ODExifData::isThumbnailAvailable() const {
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(record_, kEXIFSectionThumbnail, 513, &length, &data, &type);
  return data && length > 0;
}

CGImageRef ODExifData::thumbnail() const {
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(record_, kEXIFSectionThumbnail, 513, &length, &data, &type);
  if (!data || length == 0) return nullptr;
  // Decoded into pixels of its own: the image stays valid after this object is gone.
  return ODCreateJPEGThumbnail(data, std::size_t(length), UINT32_MAX, 1);
}

void ODExifData::gpsGetSeparateValues(double value, double* degrees, double* minutes, double* seconds) {
  // The sign is dropped because the direction letter carries it: -11.26 gives 11 degrees, 15
  // minutes and 36 seconds.
  const DMSHundredths dms = degreesToDMSHundredths(std::fabs(value));
  *degrees = double(dms.degrees);
  *minutes = double(dms.minutes);
  *seconds = dms.seconds();
}

std::string ODExifData::earthLineDescription(double value, const std::string& direction, const std::string& headline) {
  double d = 0, m = 0, s = 0;
  gpsGetSeparateValues(value, &d, &m, &s);
  char text[256];
  std::snprintf(text, sizeof text, "%s: %.0f\u00BA %.0f' %.2f\" %s", headline.c_str(), d, m, s, direction.c_str());
  return text;
}

std::string ODExifData::latitudeDescription(double degrees) {
  // Zero counts as north here and as east for the longitude.
  return earthLineDescription(degrees, getLocalizedString(degrees < 0 ? "S" : "N"), getLocalizedString("GPS Latitude"));
}

std::string ODExifData::longitudeDescription(double degrees) {
  return earthLineDescription(degrees, getLocalizedString(degrees < 0 ? "W" : "E"),
                              getLocalizedString("GPS Longitude"));
}

}  // namespace od
