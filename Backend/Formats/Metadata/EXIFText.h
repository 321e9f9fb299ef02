// The EXIF value formatter: the entries of an EXIF record turned into its table of
// display lines (a name and a human-readable value per entry, separator lines where the
// walk passes from one directory to another, a dump of the undocumented tags of Nikon
// maker notes), and the accessors that read those lines back.
//
// Names and value texts come from the numbered string lists (tag names 183, value texts
// 184, light sources 182, flash modes 186, maker-note tag names 187, GPS tag names 188),
// so a localisation changes the display but not the logic. Lines hold UTF-8; a name is
// cut to 74 bytes and a value to 99, never inside a character. Values are read within
// the entry's data: an array whose count claims more numbers than its data block holds
// shows only those present.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

/// Rebuilds textCount and texts from the entries (at most the first 128 entries, at
/// most 128 lines). A null record does nothing; a record without entries gets 0 lines.
void formatEXIFTextRecords(EXIFStructRec* record);

/// textCount; 0 for null.
SInt64 getEXIFTextCount(const EXIFStructRec* record);
/// The line's name and value as Pascal strings (UTF-8, at most 255 bytes); a tab is
/// appended to the name when the value holds one. Empty strings outside the table.
void getEXIFTextLine(const EXIFStructRec* record, SInt64 index, StringPtr name, StringPtr value);
/// The name of the first line with the tag (any section); empty when there is none.
void getEXIFTextNameForTag(const EXIFStructRec* record, UInt16 tag, StringPtr out);
/// The name text of the first line with the tag, the counterpart of getEXIFValueTextForTag.
inline void getEXIFNameTextForTag(const EXIFStructRec* record, UInt16 tag, StringPtr out) {
  getEXIFTextNameForTag(record, tag, out);
}
/// "name: value" of the first line with the tag, cut to 255 bytes; empty when none.
void getEXIFTextLineForTag(const EXIFStructRec* record, UInt16 tag, StringPtr out);
/// The value of the first line with the tag; an empty value gives a single blank, no
/// such line the empty string.
void getEXIFValueTextForTag(const EXIFStructRec* record, UInt16 tag, StringPtr out);
/// True when the line's name begins with "--".
bool isEXIFTextSeparatorAt(const EXIFStructRec* record, SInt64 index);
SInt64 getEXIFTextTagAt(const EXIFStructRec* record, SInt64 index);
SInt64 getEXIFTextSectionAt(const EXIFStructRec* record, SInt64 index);
/// The line's name or value when it is valid UTF-8; none otherwise or outside the table.
std::optional<std::string> copyEXIFTextNameAt(const EXIFStructRec* record, SInt64 index);
std::optional<std::string> copyEXIFTextValueAt(const EXIFStructRec* record, SInt64 index);

/// Reads the EXIF record of a file (the caller's reader of image files); 0 on success
/// with the new record in *record (null when the file holds none).
using EXIFFileReader = std::function<OSErr(const FSRef* file, EXIFStructRec** record)>;

/// The formatted lines of the record whose tag is not 0, each "$SSSS,$TTTT,name,value"
/// with section and tag as four uppercase hexadecimal digits, taken as UTF-8 or, when
/// that fails, Mac OS Roman. An empty list for a record without such lines.
std::vector<std::string> copyEXIFLinesOfRecord(EXIFStructRec* record);
/// copyEXIFLinesOfRecord of the EXIF the reader finds in the file (the record is freed
/// again); none when the file has no EXIF.
std::optional<std::vector<std::string>> copyEXIFLinesOfFile(const FSRef* file, const EXIFFileReader& readEXIF);

/// The low 16 bits as four uppercase hexadecimal digits and a NUL.
void formatHexWord(UInt64 number, char buffer[5]);
/// The list entry as a NUL-terminated string cut to size - 1 bytes (empty when the list
/// has no such entry).
void getIndexedCString(char* buffer, std::size_t size, SInt32 list, SInt32 index);
/// Decimal degrees (not negative) rounded to the nearest hundredth of a second: whole
/// degrees, whole minutes (0...59) and hundredths of seconds (0...5999). The rounding
/// carries, so 59.999" is the next minute, never "60.00". A value that is not a finite
/// number, or beyond a full turn many times over, gives zeros.
struct DMSHundredths {
  SInt64 degrees = 0;
  SInt64 minutes = 0;
  SInt64 hundredths = 0;
  double seconds() const { return double(hundredths) / 100.0; }
};
DMSHundredths degreesToDMSHundredths(double degrees);
/// degreesToDMSHundredths as whole degrees / 1, whole minutes / 1 and hundredths of
/// seconds / 100.
void degreesToDMSRationals(double degrees, SInt64* degreesNumerator, SInt64* degreesDenominator,
                           SInt64* minutesNumerator, SInt64* minutesDenominator, SInt64* secondsNumerator,
                           SInt64* secondsDenominator);

}  // namespace od
