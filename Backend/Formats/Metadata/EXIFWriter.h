// The EXIF block writer: an EXIF record serialised into the payload of a JPEG APP1
// segment (or of another container): "Exif" and two zero bytes, a TIFF header in the
// record's byte order, and the main, Exif, Interoperability, GPS, maker-note and
// thumbnail directories with their value data.
#pragma once

#include <string_view>
#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"

namespace od {

/// The largest payload a JPEG segment can carry (its 16-bit length counts itself).
inline constexpr SInt64 kEXIFBlockMaxLength = 65533;
/// Values are written whole while the block fits; when together they outgrow it, the
/// longer ones are cut to this many bytes (and their counts with them).
inline constexpr SInt64 kEXIFValueMaxLength = 8192;

/// A new sized block (free it with freeSizedBlock) holding the payload, its length in
/// *outLength; null and 0 for a null record, a record with nothing to write in its main
/// or Exif directory, a payload above kEXIFBlockMaxLength, or when memory is short.
///
/// The record is prepared on the way and stays usable: the old thumbnail pointers (the
/// first entries with tags 512, 513 and 514) go, the main directory gets its Exif
/// pointer, a GPS pointer is added when the GPS directory has entries and removed when it
/// has none, and every entry whose data is written gets its writeOffset.
///
/// A thumbnail (JPEG bytes) is written with its own directory when bytes and a length
/// are given. The maker note and the user comment are written only when kept; a kept
/// maker note whose entries the record holds as a directory is written as one. With
/// dataBehindDirectories the directories come first and the value data after them.
UInt8* buildEXIFBlock(EXIFStructRec* record, SInt64* outLength, const void* thumbnail, SInt64 thumbnailLength,
                      SInt64 thumbnailWidth, SInt64 thumbnailHeight, bool keepMakerNote, bool keepUserComment,
                      bool dataBehindDirectories);

/// Readies a record for a container's EXIF block (a WebP or JPEG 2000 file): the pixel
/// size becomes the saved picture's, and the tags of the TIFF pixel layout go (the
/// container describes its own pixels).
void prepareContainerEXIFRecord(EXIFStructRec* record, SInt64 width, SInt64 height);

/// buildEXIFBlock of the record with a comment as its user comment, where the record
/// has none and the block still holds it (else the block without it). The record itself
/// is left without the comment.
UInt8* buildEXIFBlockWithComment(EXIFStructRec* record, std::string_view comment, SInt64* outLength,
                                 const void* thumbnail, SInt64 thumbnailLength, SInt64 thumbnailWidth,
                                 SInt64 thumbnailHeight, bool dataBehindDirectories);

/// The EXIF user comment of a text: its character code, then the text: ASCII as it is,
/// other UTF-8 as UTF-16 in the given byte order ("UNICODE"), and bytes of no known
/// encoding under the undefined code.
std::vector<UInt8> userCommentBytes(std::string_view text, bool le);

}  // namespace od
