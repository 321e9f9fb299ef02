// The EXIF record: the entries of every directory of one EXIF block (main image,
// thumbnail, Exif, GPS, Interoperability, maker note) in one flat, bounded table, and
// the formatted text lines built from them for display.
//
// Value representation (the parser stores it so, every reader expects it):
//   - a value of at most 4 bytes lives in `value`: the raw bytes of types 1, 2, 6 and 7
//     in file order, the first byte lowest; a single SHORT as its number; anything else
//     as the 4-byte field read as one 32-bit number in the block's order, sign-extended;
//   - a longer value lives in `data` (`dataLength` bytes). SHORT, LONG, RATIONAL, SLONG
//     and SRATIONAL numbers are big-endian there whatever the block's order; the other
//     types keep the file's bytes.
//
// The record and every entry's data block come from the sized-block allocator and are
// owned by whoever holds the record pointer; free the record with freeEXIFStruct.
// Every operation accepts a null record and then does nothing (or answers 0 / null).
// The table never grows past kEXIFMaxEntries: an append or insert into a full table is
// refused.
#pragma once

#include <cstddef>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

inline constexpr SInt64 kEXIFMaxEntries = 512;
inline constexpr SInt64 kEXIFMaxTextLines = 128;

/// Directory numbers kept in EXIFRec::section.
inline constexpr UInt16 kEXIFSectionMain = 0;           // IFD0
inline constexpr UInt16 kEXIFSectionThumbnail = 1;      // IFD1
inline constexpr UInt16 kEXIFSectionExif = 34665;       // Exif directory
inline constexpr UInt16 kEXIFSectionGPS = 34853;        // GPS directory
inline constexpr UInt16 kEXIFSectionInterop = 40965;    // Interoperability directory
inline constexpr UInt16 kEXIFSectionMakerNote = 37500;  // maker-note directory

/// TIFF field types.
enum : UInt16 {
  kEXIFTypeByte = 1,
  kEXIFTypeASCII = 2,
  kEXIFTypeShort = 3,
  kEXIFTypeLong = 4,
  kEXIFTypeRational = 5,
  kEXIFTypeSByte = 6,
  kEXIFTypeUndefined = 7,
  kEXIFTypeSShort = 8,
  kEXIFTypeSLong = 9,
  kEXIFTypeSRational = 10,
  kEXIFTypeFloat = 11,
  kEXIFTypeDouble = 12,
};

/// Bytes of one value of a TIFF field type; 0 for an unknown type.
inline constexpr UInt64 exifTypeSize(UInt16 type) {
  constexpr UInt64 kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < sizeof kSizes / sizeof kSizes[0] ? kSizes[type] : 0;
}

/// One directory entry.
struct EXIFRec {
  UInt16 tag;
  UInt16 type;
  UInt64 count;       // number of values of the type
  UInt64 value;       // inline value, or the value's offset in the parsed block
  UInt64 dataLength;  // bytes in data; 0 when there is none
  UInt8* data;        // sized block owned by the record, or null
  UInt16 section;     // kEXIFSection...
  SInt64 writeOffset; // scratch of the block writer
};

/// One formatted line; a separator line has a name beginning "--" and no value.
struct EXIFTextRec {
  SInt64 tag;
  SInt64 section;
  char name[75];
  char value[100];
};

struct EXIFStructRec {
  SInt64 isIntel;  // 1 little-endian ("II"), 0 big-endian ("MM")
  SInt64 entryCount;
  EXIFRec entries[kEXIFMaxEntries];
  SInt64 textCount;
  EXIFTextRec texts[kEXIFMaxTextLines];
  SInt64 makerNoteOffset;  // offset of a maker note longer than 4 bytes in the parsed block
  SInt64 isAppleHDR;       // 1 when an Apple maker note marked the picture as HDR
};

// ---- Life cycle -------------------------------------------------------------------------

/// Allocates a zero-filled record into *record when it is null (left null when memory
/// is short); leaves an existing record alone.
void createEXIFStructIfNeeded(EXIFStructRec** record);
/// Frees every entry's data block and the record, and clears the pointer.
void freeEXIFStruct(EXIFStructRec** record);
/// *out = a deep copy of source (null for a null source or when memory is short).
void copyEXIFStruct(EXIFStructRec** out, const EXIFStructRec* source);

// ---- Lookups (a first match is the lowest index with that section and tag) ---------------

/// Data length, data and type of the first match; length 0 and data null when there is
/// none (the type is then left alone).
void findEXIFEntryData(const EXIFStructRec* record, UInt16 section, UInt16 tag, UInt64* length, UInt8** data,
                       UInt16* type);
/// The same for the entry at an index (length 0 and null outside the table).
void getEXIFEntryDataAt(const EXIFStructRec* record, SInt64 index, UInt64* length, UInt8** data, UInt16* type);
/// The same for the n-th (from 0) entry of a section.
void getNthEXIFEntryDataInSection(UInt16 section, const EXIFStructRec* record, SInt64 n, UInt64* length,
                                  UInt8** data, UInt16* type);
/// Tag, type, count and inline value of the n-th entry of a section; outputs untouched
/// when there is none.
void getNthEXIFEntryInSection(UInt16 section, const EXIFStructRec* record, SInt64 n, UInt16* tag, UInt16* type,
                              UInt64* count, UInt64* value);
/// From *index upward, the first entry with the tag in any section: 1 with *index on it
/// and its section; else 0 with *index = entryCount.
int findNextEXIFEntryWithTag(SInt64* index, UInt16 tag, UInt16* section, const EXIFStructRec* record);
int hasEXIFEntry(const EXIFStructRec* record, UInt16 section, UInt16 tag);
SInt64 countEXIFEntriesInSection(UInt16 section, const EXIFStructRec* record);
/// 1 and the inline value of the first match; 0 (value untouched).
int getEXIFEntryValue(const EXIFStructRec* record, UInt16 section, UInt16 tag, UInt64* value);
/// Copies the first match's data block into buffer as NUL-terminated text, cut to
/// bufferSize - 1 bytes; an entry without a data block gives an empty text. 1, or 0
/// when there is no match.
int getEXIFEntryBytes(const EXIFStructRec* record, UInt16 section, UInt16 tag, char* buffer,
                      std::size_t bufferSize);
/// The first rational of the first match: inline value / 1 when its data is shorter
/// than 8 bytes. Both outputs are 0 first. 1, or 0 when there is no match.
int getEXIFEntryRational(const EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64* numerator,
                         SInt64* denominator);
/// The three rationals (degrees, minutes, seconds) of the first match; numbers the data
/// block does not hold are 0, and a zero third denominator gives 0/1. 1, or 0.
int getEXIFRationalTriple(const EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64* n1, SInt64* d1,
                          SInt64* n2, SInt64* d2, SInt64* n3, SInt64* d3);
/// Latitude and longitude in signed decimal degrees from the GPS directory; 1, or 0
/// (outputs untouched) when anything is missing.
int getEXIFGPSPosition(const EXIFStructRec* record, double* latitude, double* longitude);

// ---- Changes ------------------------------------------------------------------------------

/// The first match gets type, value and count (its data block stays); without one, a new
/// entry is inserted by (section, tag) order.
void setEXIFEntry(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, UInt64 value, UInt64 count);
void setEXIFEntryValue(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt64 value);
/// The first match becomes one inline value of the type; its data block is released.
void setEXIFEntryInlineValue(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, UInt64 value);
/// Writes the rational big-endian into the first 8 data bytes of the first entry with
/// that section, tag and type that has them.
void setEXIFEntryRationalData(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, SInt64 numerator,
                              SInt64 denominator);
/// First match or a new entry at the end: RATIONAL, count 1, a new 8-byte data block.
void setEXIFEntryRational(EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64 numerator,
                          SInt64 denominator);
/// First match or a new entry at the end: RATIONAL, count 3, a new 24-byte data block.
void setEXIFRationalTriple(EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64 n1, SInt64 d1, SInt64 n2,
                           SInt64 d2, SInt64 n3, SInt64 d3);
/// Stores bytes as the first match's value (inserting the entry when missing): at most 4
/// bytes inline, more in a new data block that ends with a counted NUL.
void setEXIFEntryBytes(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, const void* bytes,
                       UInt64 length);
/// Replaces the data of the first entry with the tag in any section by the bytes (5 or
/// more); with create set, a missing tag is first inserted in section 0 as ASCII.
void setEXIFEntryDataForTag(EXIFStructRec* record, UInt16 tag, const void* bytes, UInt64 length, int create);
/// Replaces the data of the entry at an index by the bytes (5 or more), plus a NUL when
/// addNul is set.
void setEXIFEntryDataAt(SInt64 index, const void* bytes, UInt64 length, int addNul, EXIFStructRec* record);
void appendEXIFEntry(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, UInt64 value, UInt64 count);
/// SHORT, count 1, the number's low 16 bits sign-extended.
void appendEXIFShort(EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64 number);
/// ASCII with a data block holding the text and its NUL.
void appendEXIFString(EXIFStructRec* record, UInt16 section, UInt16 tag, const char* text);
void appendEXIFSignedRational(EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64 numerator,
                              SInt64 denominator);
/// Removes the entry (releasing its data block); the following ones move down.
void removeEXIFEntryAt(SInt64 index, EXIFStructRec* record);
void removeEXIFEntry(UInt16 tag, UInt16 section, EXIFStructRec* record);
void removeEXIFSection(UInt16 section, EXIFStructRec* record);
/// Keeps the first of several entries with the same section and tag; each removal is
/// reported on the standard error stream (with the label when one is given).
void removeDuplicateEXIFEntries(EXIFStructRec* record, const char* label);
/// Tag 274 more than once in section 0, or more than once in section 1.
bool hasDuplicateOrientationEntries(const EXIFStructRec* record);
/// Removes the second tag-274 entry of section 0, then that of section 1.
void removeDuplicateOrientationEntries(EXIFStructRec* record);
/// Halves both while both are even, then divides both by 5 while both allow it.
void reduceEXIFRational(SInt64* numerator, SInt64* denominator);

// ---- Small byte utilities (the TIFF number readers and writers are in ByteStreams.h) ------

/// A read position kept in a record of its own.
struct ReadCursor {
  SInt64 position;
};

/// Copies text with its NUL to buffer[*position]; the position moves by the text's length.
void appendCStringAt(char* buffer, SInt64* position, const char* text);
/// Appends the characters of a length-prefixed string (no NUL) and advances the position.
void appendLengthPrefixedBytes(void* buffer, SInt64* position, const unsigned char* pascalText);
/// Copies n bytes from data[cursor] to buffer, ends them with a NUL; cursor + n.
void readBytesAtCursor(const void* data, ReadCursor* cursor, void* buffer, SInt64 n);
UInt8 readByteAtCursor(const void* data, ReadCursor* cursor);

}  // namespace od
