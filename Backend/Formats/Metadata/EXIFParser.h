// The EXIF block parser: a TIFF header and its image file directories (as carried in a
// JPEG APP1 segment behind "Exif\0\0", in TIFF files, Photoshop resources, WebP and other
// containers) into the entries of an EXIF record.
//
// The walk covers the main directory, the thumbnail directory linked from it and the
// Exif, GPS and Interoperability directories they point to; each section is walked at
// most once. Long values are kept in data blocks (numbers brought to big-endian), dates
// normalised to "YYYY:MM:DD HH:MM:SS", the thumbnail's bytes attached to its 513 entry,
// and an ISO speed or 35 mm focal length derived where some cameras record them only in
// their maker notes. Every offset, length and count in the block is treated as hostile:
// no read leaves [block, block + length).
#pragma once

#include "Backend/Formats/Metadata/EXIFRecord.h"

namespace od {

/// Parses the block into *record (created zero-filled when null). With directoryOffset
/// 0 the block must begin with its TIFF header ("MM" big-endian, anything else
/// little-endian) and at least 9 bytes; otherwise the directory at that offset is walked
/// in the given section and byte order. A block without a usable header leaves a null
/// *record null.
void parseEXIFBlock(const void* block, SInt64 length, SInt64 section, SInt64 isIntel, SInt64 directoryOffset,
                    EXIFStructRec** record);
/// parseEXIFBlock of the EXIF block of a container (a WebP or JPEG 2000 file) that holds
/// the TIFF structure itself; a JPEG segment's "Exif" heading before it, as earlier
/// versions and some writers put one, is passed over.
void parseContainerEXIFBlock(const void* block, SInt64 length, EXIFStructRec** record);

/// Rewrites a date value of 5 to 19 or more than 20 bytes as the 20-byte
/// "YYYY:MM:DD HH:MM:SS" text with its NUL (missing fields: 2004-01-01 00:00:00).
void normalizeEXIFDateValue(UInt8** data, UInt64* length);

/// From *position (nothing when it is at or past length): skips non-digits and reads the
/// run of digits as a decimal number (0 when none follow); the position ends behind it.
void parseNextDecimal(const UInt8* text, SInt64 length, SInt64* position, SInt64* number);

/// Marks the record as an HDR picture when the maker note at makerNoteOffset is an Apple
/// iOS note whose tag 10 holds 3.
void parseAppleMakerNote(const void* block, SInt64 length, SInt64 makerNoteOffset, EXIFStructRec** record,
                         SInt64 isIntel);

}  // namespace od
