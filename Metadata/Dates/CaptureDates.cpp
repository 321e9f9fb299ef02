/*
 * Finds the moment a photo or movie was taken and carries it between a file's metadata and its
 * file system dates. Readers take a date from EXIF entries, an ExifTool listing, an AVI chunk or a
 * movie's creation time, and most work goes through one text form, "YYYY:MM:DD hh:mm:ss", whose
 * fields are picked by position and turned into a 32-bit count of seconds since 1904. Writers go
 * the other way, either through ExifTool or by editing the EXIF record in memory and rewriting the
 * JPEG. A thumbnail sidecar beside the file can stand in for it, but reading, copying and writing
 * each decide differently when it does. No state is kept between calls.
 */
#include "Metadata/Dates/CaptureDates.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/DateConversions.h"
#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Metadata/Utilities/JPEGEXIFRewrite.h"
#include "Platform/AVFoundation/MovieCreationTime.h"

namespace od {
namespace {

constexpr UInt16 kDateTimeOriginalTag = 36867;
constexpr UInt16 kDateTimeDigitizedTag = 36868;
constexpr UInt16 kDateTimeTag = 306;
constexpr UInt16 kOffsetTimeTag = 36880;
constexpr UInt16 kOffsetTimeOriginalTag = 36881;
constexpr UInt16 kOffsetTimeDigitizedTag = 36882;
constexpr UInt16 kSubSecOriginalTag = 37521;
constexpr UInt16 kSubSecDigitizedTag = 37522;
// These two numbers have their meaning only in the GPS directory, so they are looked up with
// kEXIFSectionGPS and not with entryText, which takes the first match in any directory.
constexpr UInt16 kGPSTimeStampTag = 7;
constexpr UInt16 kGPSDateStampTag = 29;
// "2024:03:05 07:08:09" has 19 characters; the terminating NUL of the stored EXIF value is not
// counted.
constexpr std::size_t kDateTextLength = 19;

constexpr SInt32 kNotAJPEGLabel = 1035;
constexpr SInt32 kNoDatesLabel = 1037;
constexpr SInt32 kWriteFailedLabel = 1038;

/// The value bytes of the first entry with the tag in any directory, up to its first
/// NUL: a data block, or the inline bytes of a value of at most four bytes.
std::optional<std::string> entryText(const EXIFStructRec* record, UInt16 tag) {
  if (!record) return std::nullopt;
  SInt64 index = 0;
  UInt16 section = 0;
  if (!findNextEXIFEntryWithTag(&index, tag, &section, record)) return std::nullopt;
  const EXIFRec& e = record->entries[index];
  std::string text;
  if (e.data && e.dataLength > 0) {
    text.assign(reinterpret_cast<const char*>(e.data), std::size_t(e.dataLength));
  } else {
    // Inline bytes are taken from the lowest byte of the value upwards: count 3 and value
    // 0x00003532 give '2', '5' and NUL, which the cut below makes "25".
    const std::size_t n = std::min<UInt64>(e.count, 4);
    for (std::size_t i = 0; i < n; ++i) text.push_back(char((e.value >> (8 * i)) & 0xFF));
  }
  // An entry that is present but starts with a NUL yields an empty string, not nullopt; callers
  // that fall back to another tag on nullopt do not fall back for it.
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

/// A field of a date text by position; characters that are no digits end the number.
int fieldAt(std::string_view text, std::size_t position, std::size_t length) {
  // A position past the end of the text gives 0 instead of an error, so short texts can be parsed
  // without a length check. "08" gives 8, "2a" gives 2, and a field that starts with a space gives
  // 0.
  int value = 0;
  for (std::size_t i = position; i < position + length && i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

UInt32 secondsOf(int year, int month, int day, int hour, int minute, int second) {
  DateTimeRec rec{SInt16(year), SInt16(month), SInt16(day), SInt16(hour), SInt16(minute), SInt16(second), 0};
  UInt64 seconds = 0;
  ODQConvertDateRecToSeconds(&rec, &seconds);
  return UInt32(seconds);
}

// 2024, 3, 5, 7, 8, 9 become "2024:03:05 07:08:09". The fields are not checked here;
// dateTextFromFileName does that before it calls.
std::string formatDateText(int year, int month, int day, int hour, int minute, int second) {
  char text[64];
  std::snprintf(text, sizeof text, "%04i:%02i:%02i %02i:%02i:%02i", year, month, day, hour, minute, second);
  std::string s = text;
  // Fields out of their range make longer texts: those are cut to the first 18.
  if (s.size() >= 20) s.resize(18);
  return s;
}

std::string upperExtensionOf(const FSRef* file) { return getUpperCaseExtension(POSIXPathOfFSRef(file)); }

/// The first of DateTimeOriginal, DateTimeDigitized and DateTime whose text is a date,
/// with that text cut to its 19 characters; 0 when none is.
UInt16 dateTagOf(const EXIFStructRec* record, std::string* text) {
  // The order is the preference: the moment of exposure first, then that of digitizing, then the
  // general date. The text is overwritten for each tag tried, so after a result of 0 it may hold a
  // blank candidate and must not be used.
  for (UInt16 tag : {kDateTimeOriginalTag, kDateTimeDigitizedTag, kDateTimeTag}) {
    auto value = entryText(record, tag);
    if (!value) continue;
    *text = value->substr(0, kDateTextLength);
    // A placeholder such as "0000:00:00 00:00:00" does not end the search; the next tag is tried.
    if (isNonBlankDateText(*text)) return tag;
  }
  return 0;
}

/// Seconds east of UTC of an EXIF offset text "+hh:mm" or "-hh:mm"; none for any other.
std::optional<int> offsetSecondsOf(std::string_view text) {
  // The size is tested first, which keeps the fixed indexes inside the text; an empty text
  // therefore gives nullopt, and readEXIFDateSeconds relies on that. Characters after the sixth
  // are ignored.
  if (text.size() < 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  for (std::size_t i : {1, 2, 4, 5})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  const int hours = fieldAt(text, 1, 2), minutes = fieldAt(text, 4, 2);
  if (hours > 14 || minutes > 59) return std::nullopt;
  // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 and "-03:00" gives -10800. The sign covers the
  // minutes as well as the hours.
  const int seconds = hours * 3600 + minutes * 60;
  return text[0] == '-' ? -seconds : seconds;
}

/// Sub-seconds from SubSecTimeOriginal, else SubSecTimeDigitized: the number its first
/// three characters make.
SInt32 subSecondsOf(const EXIFStructRec* record) {
  auto text = entryText(record, kSubSecOriginalTag);
  if (!text) text = entryText(record, kSubSecDigitizedTag);
  return text ? fieldAt(*text, 0, std::min<std::size_t>(text->size(), 3)) : 0;
}

HostAlert failureAlert(const std::string& message, const std::string& output) {
  HostAlert alert;
  alert.message = message;
  alert.informative = exifToolErrorText(output);
  alert.buttons = {"OK"};
  return alert;
}

std::string withName(std::string text, const std::string& name) {
  // Just the first "%@" is replaced, and the inserted name is not searched again, so a file name
  // that itself contains "%@" stays as it is.
  if (const std::size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

bool isSidecarMediaExtension(const std::string& extension) {
  return extension == "AVI" || extension == "MRW" || extension == "MPG";
}

}  // namespace

// One character other than a space, a zero or a colon is enough to count as a date; the form and
// the ranges are not checked. An empty text is blank.
bool isNonBlankDateText(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c != ' ' && c != '0' && c != ':'; });
}

bool readEXIFDateString(const EXIFStructRec* record, std::string* text, bool withSubSeconds) {
  if (!record || !text) return false;
  if (!dateTagOf(record, text)) return false;
  if (withSubSeconds) {
    auto sub = entryText(record, kSubSecOriginalTag);
    if (!sub) sub = entryText(record, kSubSecDigitizedTag);
    if (sub) {
      // Padding to 19 characters puts the colon at index 19 and the sub-seconds from index 20 on,
      // even after a short date: "2024:03:05 07:08:09" with "123" becomes "2024:03:05
      // 07:08:09:123".
      text->resize(kDateTextLength, ' ');
      *text += ':';
      *text += sub->substr(0, 3);
    }
  }
  return true;
}

bool readEXIFDateStringOfDocument(const ODDocumentData* document, std::string* text) {
  return document && readEXIFDateString(document->bildPtr()->EXIFDataPtr, text, false);
}

bool readEXIFDateAndOffset(const EXIFStructRec* record, std::string* text, std::string* offset) {
  if (!record || !text || !offset) return false;
  const UInt16 tag = dateTagOf(record, text);
  if (!tag) return false;
  // Each date tag has an offset tag of its own. The offset must come from the partner of the date
  // that was chosen, since the dates in one record may have been set in different zones.
  const UInt16 offsetTag = tag == kDateTimeOriginalTag    ? kOffsetTimeOriginalTag
                           : tag == kDateTimeDigitizedTag ? kOffsetTimeDigitizedTag
                                                          : kOffsetTimeTag;
  const std::optional<std::string> offsetText = entryText(record, offsetTag);
  // Cleared before the test, so that true with an empty offset means "a date, but no usable zone"
  // and no earlier content of the caller's string survives.
  offset->clear();
  if (offsetText && offsetSecondsOf(*offsetText)) *offset = offsetText->substr(0, 6);
  return true;
}

bool readEXIFDateSeconds(const EXIFStructRec* record, UInt32* seconds) {
  std::string text, offsetText;
  if (!seconds || !readEXIFDateAndOffset(record, &text, &offsetText)) return false;
  const std::optional<int> offset = offsetSecondsOf(offsetText);
  // Without a zone the text is taken as a plain wall clock and converted field by field.
  if (!offset) {
    dateTextToSeconds(text, seconds);
    return true;
  }
  // The wall clock at the offset names one moment: the file's date is that moment.
  using namespace std::chrono;
  const year_month_day day{year{fieldAt(text, 0, 4)}, month{unsigned(fieldAt(text, 5, 2))},
                           std::chrono::day{unsigned(fieldAt(text, 8, 2))}};
  // The day count below has a meaning only for a day that exists. A text like "2023:02:31 ..."
  // takes the conversion without the zone instead of being refused.
  if (!day.ok()) {
    dateTextToSeconds(text, seconds);
    return true;
  }
  // The wall clock is first counted as if it were UTC, then the offset is subtracted. 1970:01:02
  // 01:00:00 at "+01:00" gives 86400 + 3600 - 3600 = 86400, which is midnight UTC. An offset to
  // the east must be subtracted, not added.
  const double wall = double(sys_days(day).time_since_epoch().count()) * 86400.0 + fieldAt(text, 11, 2) * 3600.0 +
                      fieldAt(text, 14, 2) * 60.0 + fieldAt(text, 17, 2);
  const double local = timeIntervalSince1904(dateFromSecondsSince1970(wall - *offset));
  // The range is tested while the value is still a double, because converting one outside UInt32's
  // range is undefined. The 32-bit count starts in 1904 and ends in 2040; moments outside it give
  // false and leave *seconds alone.
  if (local < 0 || local > 4294967295.0) return false;
  *seconds = UInt32(local);
  return true;
}

void dateTextToSeconds(const std::string& text, UInt32* seconds) {
  // An empty text leaves *seconds as it was, so a caller that cannot rule one out has to
  // initialize it. Separators are not checked: only the positions 0, 5, 8, 11, 14 and 17 matter.
  if (text.empty() || !seconds) return;
  *seconds = secondsOf(fieldAt(text, 0, 4), fieldAt(text, 5, 2), fieldAt(text, 8, 2), fieldAt(text, 11, 2),
                       fieldAt(text, 14, 2), fieldAt(text, 17, 2));
}

std::string dateTextFromSeconds(UInt32 seconds) {
  DateTimeRec rec{};
  ODQConvertSecondsToDateRec(seconds, &rec);
  return formatDateText(rec.year, rec.month, rec.day, rec.hour, rec.minute, rec.second);
}

// Zero stands for a missing date, and the entries must be in sequence order. {0, 100, 0, 0, 400,
// 0} becomes {100, 100, 200, 300, 400, 400}: the ends copy the nearest known date and the gaps are
// divided evenly. With fewer than two known dates the result is an empty vector, not a copy of the
// input.
std::vector<UInt32> interpolateMissingDates(const std::vector<UInt32>& dates) {
  std::vector<std::size_t> dated;
  for (std::size_t i = 0; i < dates.size(); ++i)
    if (dates[i] != 0) dated.push_back(i);
  if (dated.size() < 2) return {};
  std::vector<UInt32> filled = dates;
  for (std::size_t i = 0; i < dated.front(); ++i) filled[i] = dates[dated.front()];
  for (std::size_t i = dated.back() + 1; i < dates.size(); ++i) filled[i] = dates[dated.back()];
  for (std::size_t n = 1; n < dated.size(); ++n) {
    const std::size_t j = dated[n - 1], k = dated[n];
    // Signed 64-bit values are needed twice: a later entry may have an earlier date, which makes
    // the difference negative, and the product of difference and position can exceed 32 bits
    // before it is divided.
    const std::int64_t dj = dates[j], dk = dates[k];
    for (std::size_t i = j + 1; i < k; ++i)
      filled[i] = UInt32(dj + std::int64_t(i - j) * (dk - dj) / std::int64_t(k - j));
  }
  return filled;
}

// The comparison is exact, so the extension has to be in upper case already, as upperExtensionOf
// delivers it.
bool isJPEGOrTIFFExtension(const std::string& e) { return e == "JPG" || e == "JPEG" || e == "TIF" || e == "TIFF"; }

void appendZeroPaddedNumber(std::string* text, long value, int width) {
  char digits[32];
  // The width is a minimum: 7 with width 4 gives "0007", while 12345 with width 4 keeps all five
  // digits. A minus sign counts towards the width.
  std::snprintf(digits, sizeof digits, "%0*li", width, value);
  *text += digits;
}

bool findThumbnailSidecarFile(const FSRef* file, FSRef* sidecar) {
  const std::string path = file ? POSIXPathOfFSRef(file) : std::string();
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/clip" has no extension and so gets no
  // sidecar.
  if (path.empty() || dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string stem = path.substr(0, dot + 1);
  // On a case-sensitive file system these are three different names, and the first that exists as
  // a file wins. Other mixtures of case are not found. *sidecar is written only on success.
  for (const char* extension : {"THM", "thm", "Thm"}) {
    FSRef found;
    bool isFolder = false;
    if (FSRefFromPOSIXPath(stem + extension, &found, &isFolder) == noErr && !isFolder) {
      *sidecar = found;
      return true;
    }
  }
  return false;
}

namespace {

SInt16 setFileDatesFromSeconds(UInt32 seconds, UInt32* creation, UInt32* modification, bool onlyCreation,
                               const FSRef* file) {
  if (!file || POSIXPathOfFSRef(file).empty()) return -1;
  UInt32 oldCreation = 0, oldModification = 0;
  if (getFSRefDatesInSeconds(file, &oldCreation, &oldModification) == noErr) {
    if (OSErr e = setFSRefDatesFromSeconds(file, seconds, seconds, !onlyCreation); e != noErr) {
      hostServices().log("Changing filedate of file " + POSIXPathOfFSRef(file) + " failed with error " +
                         std::to_string(e));
      return e;
    }
  }
  // Reached only if changing the file did not fail: after an error the caller's copies keep their
  // old values. Either pointer may be null.
  if (creation) *creation = seconds;
  if (!onlyCreation && modification) *modification = seconds;
  return 0;
}

}  // namespace

SInt16 setFileDatesFromDateText(const std::string& text, UInt32* creation, UInt32* modification, bool onlyCreation,
                                const FSRef* file) {
  // An empty text means there is nothing to set and counts as success; it is tested before the
  // file, so it gives 0 even for a null file.
  if (text.empty()) return 0;
  if (!file || POSIXPathOfFSRef(file).empty()) return -1;
  UInt32 seconds = 0;
  dateTextToSeconds(text, &seconds);
  return setFileDatesFromSeconds(seconds, creation, modification, onlyCreation, file);
}

bool readPhotoCDCreateDate(const FSRef* file, UInt32* seconds) {
  void* block = nullptr;
  SInt32 count = 0;
  runExifToolListing(file, &block, &count, {}, {});
  if (!block) return false;
  // The listing is copied up to its NUL, so the block can be freed at once and the returns below
  // need no cleanup.
  const std::string listing(static_cast<const char*>(block), std::strlen(static_cast<const char*>(block)));
  freeSizedBlock(&block);
  if (listing.size() <= 100) return false;
  const char separator = listing.find('\r') != std::string::npos ? '\r' : '\n';
  bool found = false;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find(separator, start);
    if (end == std::string::npos) end = listing.size();
    const std::string_view line(listing.data() + start, end - start);
    start = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || line.substr(0, tab) != "Create Date") continue;
    std::string_view value = line.substr(tab + 1);
    // When there is no second tab, find gives npos and substr keeps the whole rest of the line.
    value = value.substr(0, value.find('\t'));
    if (value.size() <= 18) continue;
    *seconds = secondsOf(fieldAt(value, 0, 4), fieldAt(value, 5, 2), fieldAt(value, 8, 2), fieldAt(value, 11, 2),
                         fieldAt(value, 14, 2), fieldAt(value, 17, 2));
    // The loop goes on after a match, so of several usable "Create Date" lines the last one
    // decides.
    found = true;
  }
  return found;
}

bool readAVIRecordingDate(const FSRef* file, UInt32* seconds) {
  // Only the first 1024 positions are searched: that many bytes and the longest chunk
  // after them are all that is read, whatever size the file has.
  constexpr UInt32 kSearched = 1024, kLongestText = 255;
  void* block = nullptr;
  UInt32 length = 0;
  if (!file || readDataForkPrefix(file, &block, &length, kSearched + 8 + kLongestText) != noErr || !block)
    return false;
  const std::string data(static_cast<const char*>(block), length);
  freeSizedBlock(&block);
  std::size_t at = data.find("IDIT");
  // The last condition guarantees that the four length bytes after the identifier lie within the
  // data that was read; a file may be shorter than the prefix asked for.
  if (at == std::string::npos || at >= kSearched || at + 8 > data.size()) return false;
  const auto* p = reinterpret_cast<const UInt8*>(data.data()) + at + 4;
  // RIFF stores chunk lengths with the lowest byte first; building the number by shifts makes it
  // independent of the machine's byte order.
  const UInt32 chunk = UInt32(p[0]) | (UInt32(p[1]) << 8) | (UInt32(p[2]) << 16) | (UInt32(p[3]) << 24);
  // Needed before the subtraction below: chunk is unsigned, and 1 - 2 would wrap to a huge length.
  if (chunk < 2) return false;
  // The stored length comes from the file and may be too large, so it is limited by the longest
  // text and by the bytes really present. A chunk length of 26 gives a text of 24 characters.
  const std::size_t textLength = std::min<std::size_t>({chunk - 2, kLongestText, data.size() - (at + 8)});
  std::string text = data.substr(at + 8, textLength);
  if (text.empty()) return false;
  if (text.size() == 18) {
    *seconds = secondsOf(fieldAt(text, 0, 4), fieldAt(text, 5, 2), fieldAt(text, 8, 2), fieldAt(text, 12, 2),
                         fieldAt(text, 15, 2), 0);
    return true;
  }
  // The remaining form has the month as a name and the year last: "Wed Mar 15 07:08:09 2006" has
  // the month at 4, the day at 8, the time from 11 and the year at 20. Upper case makes the month
  // match in any spelling; the weekday is not read.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int month = 0;
  for (int m = 0; m < 12; ++m)
    if (text.size() >= 7 && text.compare(4, 3, kMonths[m]) == 0) month = m + 1;
  *seconds = secondsOf(fieldAt(text, 20, 4), month, fieldAt(text, 8, 2), fieldAt(text, 11, 2), fieldAt(text, 14, 2),
                       fieldAt(text, 17, 2));
  return true;
}

bool readMovieRecordingDate(const FSRef* file, bool useUTC, UInt32* seconds) {
  // A null file and a movie without a creation time both end as nullopt and so as false.
  const auto time = file ? movieCreationTime(POSIXPathOfFSRef(file)) : std::nullopt;
  if (!time) return false;
  const Date date = dateFromSecondsSince1970(*time);
  const double local = useUTC ? localTimeIntervalFromUTC(date) : timeIntervalSince1904(date);
  if (local < 0 || local > 4294967295.0) return false;
  *seconds = UInt32(local);
  return true;
}

bool getCaptureDateOfFile(ODBContextManager* context, UInt32* seconds, SInt32* subSeconds, const FSRef* file) {
  if (!file || !seconds) return false;
  FSRef sidecar;
  const bool hasSidecar = findThumbnailSidecarFile(file, &sidecar);
  // Zeroed before the branches, because those for PCD, AVI, MOV and MP4 never set it.
  if (subSeconds) *subSeconds = 0;
  const std::string extension = upperExtensionOf(file);
  // This reads the wall clock as it stands in the EXIF and ignores any offset tag, unlike
  // setFileDatesFromEXIFDate, which resolves the date with its zone.
  auto fromEXIF = [&](const FSRef* source, bool wantSubSeconds) {
    FileEXIFRecord exif(source);
    if (!exif.record) return false;
    std::string text;
    if (!readEXIFDateString(exif.record, &text, false)) return false;
    dateTextToSeconds(text, seconds);
    if (wantSubSeconds && subSeconds) *subSeconds = subSecondsOf(exif.record);
    return true;
  };
  // A sidecar goes before everything else, even before the file's own EXIF and the movie readers.
  // If it holds no date the result is false; the file itself is not tried.
  if (extension == "JPG" || extension == "JPEG" || hasSidecar) return fromEXIF(hasSidecar ? &sidecar : file, true);
  if (extension == "PCD") return readPhotoCDCreateDate(file, seconds);
  if (extension == "AVI") return readAVIRecordingDate(file, seconds);
  if (extension == "MOV" || extension == "MP4")
    return readMovieRecordingDate(file, standardUserDefaultFlag(context, "ODBrowserMOVRecordingUseUTC"), seconds);
  // Any other file: its own EXIF, as the metadata readers find it by its first bytes.
  return fromEXIF(file, false);
}

std::string noEXIFDateText(const std::string& path) {
  return "The dates of \"" + path + "\" were not set: there is no date in its EXIF.";
}

OSErr setFileDatesFromEXIFDate(ODBContextManager*, UInt32* creation, UInt32* modification, bool onlyCreation,
                               const FSRef* file, bool* dated) {
  if (dated) *dated = false;
  if (!file) return paramErr;
  FileEXIFRecord own(file);
  EXIFStructRec* record = own.record;
  EXIFStructRec* sidecarRecord = nullptr;
  FSRef sidecar;
  // Here the file's own EXIF goes first and the sidecar is read only when there is none, the
  // reverse of getCaptureDateOfFile.
  if (!record && findThumbnailSidecarFile(file, &sidecar)) readEXIFFromFile(&sidecar, &sidecarRecord);
  // From here record may point to either structure and owns neither. sidecarRecord keeps the
  // ownership for the release at the end, so no return may be added between here and there.
  if (!record) record = sidecarRecord;
  OSErr result = noErr;
  // A record without a usable date does not lead on to the AVI and MOV readers. The result is then
  // noErr with *dated false, which is how a caller tells "no date" from a failure.
  if (record) {
    UInt32 seconds = 0;
    if (readEXIFDateSeconds(record, &seconds)) {
      result = setFileDatesFromSeconds(seconds, creation, modification, onlyCreation, file);
      if (dated) *dated = result == noErr;
    }
  } else {
    const std::string extension = upperExtensionOf(file);
    UInt32 seconds = 0;
    const bool found = (extension == "AVI" && readAVIRecordingDate(file, &seconds)) ||
                       (extension == "MOV" && readMovieRecordingDate(file, false, &seconds));
    if (found) {
      result = setFSRefDatesFromSeconds(file, seconds, seconds, !onlyCreation);
      if (dated) *dated = result == noErr;
      if (creation) *creation = seconds;
      if (!onlyCreation && modification) *modification = seconds;
    }
  }
  freeEXIFStruct(&sidecarRecord);
  return result;
}

bool setFileDatesFromEXIFDateReporting(ODBContextManager* context, UInt32* creation, UInt32* modification,
                                       bool onlyCreation, const FSRef* file, bool* dated) {
  const OSErr result = setFileDatesFromEXIFDate(context, creation, modification, onlyCreation, file, dated);
  if (result != noErr) reportFileError(context, result, getNameStringOfFSRef(file), 0);
  // True also covers a file in which no date was found; *dated has to be asked to know whether
  // dates were set.
  return result == noErr;
}

SInt16 setEXIFDateFromFileDate(ODBContextManager* context, FSRef* file) {
  UInt32 creation = 0, modification = 0;
  if (!file) return paramErr;
  if (const OSErr err = getFSRefDatesInSeconds(file, &creation, &modification); err != noErr) return err;
  // A creation date of 0 counts as missing, and the modification date takes its place; if both are
  // 0 nothing is written and the call succeeds.
  const UInt32 seconds = creation ? creation : modification;
  if (!seconds) return noErr;
  // The local wall clock goes with its zone at that moment: an offset left from before
  // would name another moment.
  const int east = int(timeZoneOffsetAt(dateWithTimeIntervalSince1904(double(seconds))));
  // The sign is taken off before dividing and printed separately: -12600 seconds give 210 minutes
  // and "-03:30".
  const int minutes = (east < 0 ? -east : east) / 60;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", east < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
  return setEXIFDatesAndZoneWithExifTool(file, dateTextFromSeconds(seconds), zone, exifToolFlagsOf(context));
}

void setEXIFCameraInfoFromDefaults(ODBContextManager* context, FSRef* file) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  // A missing context, a missing key and a value that is no string all give an empty string;
  // ExifTool is called in each case.
  auto text = [&](const char* key) {
    if (!defaults) return std::string();
    const PropertyValue v = defaults->objectForKey(key);
    const std::string* s = v.asString();
    return s ? *s : std::string();
  };
  setEXIFCameraInfoWithExifTool(file, text("ODEXIFMake"), text("ODEXIFModel"), text("ODEXIFSoftware"),
                                text("ODEXIFFileDate"), exifToolFlagsOf(context));
}

std::optional<std::string> dateTextFromFileName(const std::string& fileName, const std::string& pattern) {
  // Missing fields: year 0 and month 0 (both refused below), day 1, 12:00:00.
  int fields[6] = {0, 0, 1, 12, 0, 0};
  static constexpr const char* kTokens[6] = {"YYYY", "MM", "DD", "hh", "mm", "ss"};
  // The pattern only gives positions; its other characters are not compared with the name.
  // "IMG_YYYYMMDD_hhmmss" applied to "IMG_20240305_070809.jpg" finds the year at 4, the month at 8
  // and the hour at 13, giving "2024:03:05 07:08:09". Case matters: MM is the month, mm the
  // minute.
  for (int i = 0; i < 6; ++i) {
    const std::size_t at = pattern.find(kTokens[i]);
    const std::size_t length = std::strlen(kTokens[i]);
    if (at == std::string::npos || fileName.size() < at + length) continue;
    const std::string_view digits(fileName.data() + at, length);
    // All characters must be digits, otherwise the default stays; fieldAt alone would accept "2a"
    // as 2.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    fields[i] = fieldAt(digits, 0, length);
  }
  if (fields[0] < 1800 || fields[0] > 2050 || fields[1] < 1 || fields[1] > 12) return std::nullopt;
  // A date that does not exist (day 0, 31 February, hour 24) would be written as a broken
  // date: the file is left as it is.
  static constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = fields[0];
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = kDaysInMonth[fields[1] - 1] + (fields[1] == 2 && leap ? 1 : 0);
  if (fields[2] < 1 || fields[2] > days || fields[3] > 23 || fields[4] > 59 || fields[5] > 59) return std::nullopt;
  return formatDateText(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
}

bool setEXIFDateFromFileName(ODBContextManager* context, const std::string& fileName, const std::string& pattern,
                             FSRef* file) {
  const auto text = dateTextFromFileName(fileName, pattern);
  if (!text || !file || !isJPEGOrTIFFExtension(upperExtensionOf(file))) return false;
  return setEXIFDatesWithExifTool(file, *text, exifToolFlagsOf(context)) == 0;
}

bool setEXIFDateFromGPSTimeStamp(ODBContextManager* context, FSRef* file) {
  if (!file || !isJPEGOrTIFFExtension(upperExtensionOf(file))) return false;
  std::string text;
  {
    FileEXIFRecord exif(file);
    if (!exif.record) return false;
    UInt64 length = 0;
    UInt8* data = nullptr;
    UInt16 type = 0;
    findEXIFEntryData(exif.record, kEXIFSectionGPS, kGPSDateStampTag, &length, &data, &type);
    // The EXIF date stamp is "YYYY:MM:DD" with its NUL, 11 bytes; the NUL is left out so that the
    // time can be appended.
    if (!data || length != 11) return false;
    text.assign(reinterpret_cast<const char*>(data), 10);
    UInt8* stamp = nullptr;
    findEXIFEntryData(exif.record, kEXIFSectionGPS, kGPSTimeStampTag, &length, &stamp, &type);
    // Hour, minute and second are three fractions, each with a 4-byte numerator and a 4-byte
    // denominator: 24 bytes. number(2 * i) is a numerator, number(2 * i + 1) its denominator.
    if (!stamp || length < 24) return false;
    auto number = [&](int i) {
      const UInt8* p = stamp + 4 * i;
      return (UInt64(p[0]) << 24) | (UInt64(p[1]) << 16) | (UInt64(p[2]) << 8) | UInt64(p[3]);
    };
    long parts[3];
    for (int i = 0; i < 3; ++i) {
      // A zero denominator makes the time stamp unusable: nothing is written.
      if (number(2 * i + 1) == 0) return false;
      // Integer division drops the fraction: 5997/100 seconds become 59.
      parts[i] = long(number(2 * i) / number(2 * i + 1));
    }
    char time[64];
    std::snprintf(time, sizeof time, " %02ld:%02ld:%02ld", parts[0], parts[1], parts[2]);
    text += time;
  }
  return setEXIFDatesWithExifTool(file, text, exifToolFlagsOf(context)) == 0;
}

bool setEXIFDateWithCounter(ODBContextManager* context, long counter, Date startDate, long incrementSeconds,
                            FSRef* file) {
  if (!file) return false;
  // Counter 3 with an increment of 60 gives the start plus 180 seconds. Both factors are made
  // double first, so the product cannot overflow a long.
  const double seconds = timeIntervalSince1904(startDate) + double(counter) * double(incrementSeconds);
  const DateComponents c = gregorianComponents(dateWithTimeIntervalSince1904(seconds));
  const std::string text = formatDateText(c.year.value_or(0), c.month.value_or(0), c.day.value_or(0),
                                          c.hour.value_or(0), c.minute.value_or(0), c.second.value_or(0));
  FSRef used = *file;
  FSRef sidecar;
  const std::string extension = upperExtensionOf(file);
  const bool usesSidecar = isSidecarMediaExtension(extension) && findThumbnailSidecarFile(file, &sidecar);
  if (usesSidecar) used = sidecar;
  bool hasEXIF = false;
  {
    FileEXIFRecord exif(&used);
    hasEXIF = exif.record != nullptr;
  }
  // The extension is still that of the media file, so a sidecar without EXIF is refused here. Only
  // JPEG and TIFF files can be given a date when they have no EXIF yet.
  if (!hasEXIF && !isJPEGOrTIFFExtension(extension)) return false;
  std::string output;
  if (setEXIFDatesWithExifTool(&used, text, exifToolFlagsOf(context), &output) != 0) {
    const HostAlert alert = failureAlert(
        withName("Changing or adding the exif date in file \"%@\" failed due an error. Please try to rebuild the "
                 "metadata with the context menu (Actions/Metadata).",
                 getNameStringOfFSRef(&used)),
        output);
    // The alert is captured by reference, so the call must have finished before this block is
    // left; an asynchronous call would need a copy.
    runOnMainThreadSync([&] { hostServices().alert(alert); });
    return false;
  }
  // The writer gets a pointer to the local reference, and the caller takes over whatever it holds
  // afterwards. A sidecar is excepted, since it would replace the caller's reference to the media
  // file.
  if (!usesSidecar) *file = used;
  return true;
}

bool writeEXIFDateIntoJPEG(ODBContextManager* context, const std::string& dateText, const FSRef* file) {
  if (!file) return false;
  const std::string text = dateText.substr(0, kDateTextLength);
  const std::string extension = upperExtensionOf(file);
  FSRef used = *file;
  FSRef sidecar;
  if (isSidecarMediaExtension(extension) && findThumbnailSidecarFile(file, &sidecar)) {
    used = sidecar;
  } else if (extension != "JPG" && extension != "JPEG") {
    logStringForFile(kNotAJPEGLabel, file);
    return false;
  }
  // The edits below change only this record in memory; the file is untouched until
  // writeEXIFRecordIntoJPEGFile. Files without EXIF are refused, as no record is created here.
  FileEXIFRecord exif(&used);
  if (!exif.record) {
    logStringForFile(kNoDatesLabel, &used);
    return false;
  }
  char value[20] = {};
  // At most 19 bytes are copied into the zeroed 20, so the value always ends with a NUL, and a
  // shorter text is filled up with NULs to the full size that is written.
  std::memcpy(value, text.data(), std::min(text.size(), sizeof value - 1));
  setEXIFEntryDataForTag(exif.record, kDateTimeOriginalTag, value, sizeof value, 1);
  setEXIFEntryDataForTag(exif.record, kDateTimeDigitizedTag, value, sizeof value, 1);
  setEXIFEntryDataForTag(exif.record, kDateTimeTag, value, sizeof value, 0);
  // The file is replaced whole through a temporary: a failed write leaves it as it was.
  if (writeEXIFRecordIntoJPEGFile(context, exif.record, &used) != noErr) {
    logStringForFile(kWriteFailedLabel, &used);
    return false;
  }
  return true;
}

void addEXIFDateFromExifTool(const FSRef* file, EXIFStructRec** record) {
  // An existing record is never replaced or supplemented; only a null one is filled.
  if (!record || *record) return;
  fillEXIFWithCaptureDate(file, record);
}

}  // namespace od
