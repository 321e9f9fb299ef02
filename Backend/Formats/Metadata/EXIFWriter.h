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
/// The largest block of a container whose EXIF chunk, box or resource has a 32-bit
/// length (WebP, PNG, JPEG 2000, Photoshop): what a TIFF offset inside it can reach.
inline constexpr SInt64 kEXIFContainerBlockMaxLength = 0x7FFFFFFE;

/// A new sized block (free it with freeSizedBlock) holding the payload, its length in
/// *outLength; null and 0 for a null record, a record with nothing to write in its main
/// or Exif directory, or when memory is short. Every value is written whole: a payload
/// above maxLength is not built (null), and *outLength then holds the length it needs
/// (see exifBlockOutgrows), for the caller to refuse the write rather than lose values.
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
                      bool dataBehindDirectories, SInt64 maxLength = kEXIFBlockMaxLength);

/// Whether a build answered null because the block would outgrow its container.
inline bool exifBlockOutgrows(const UInt8* block, SInt64 length) { return !block && length > 0; }

/// Readies a record for a container's EXIF block (a WebP or JPEG 2000 file): the pixel
/// size becomes the saved picture's, and the tags of the TIFF pixel layout go (the
/// container describes its own pixels).
void prepareContainerEXIFRecord(EXIFStructRec* record, SInt64 width, SInt64 height);

/// buildEXIFBlock of the record with a comment as its user comment, where the record
/// has none (a null record stands for one without entries). The record itself is left without the comment. A block that outgrows
/// maxLength with the comment is not built either (exifBlockOutgrows): the comment is
/// never dropped to make it fit.
UInt8* buildEXIFBlockWithComment(EXIFStructRec* record, std::string_view comment, SInt64* outLength,
                                 const void* thumbnail, SInt64 thumbnailLength, SInt64 thumbnailWidth,
                                 SInt64 thumbnailHeight, bool dataBehindDirectories,
                                 SInt64 maxLength = kEXIFBlockMaxLength);

/// The EXIF user comment of a text: its character code, then the text: ASCII as it is,
/// other UTF-8 as UTF-16 in the given byte order ("UNICODE"), and bytes of no known
/// encoding under the undefined code.
std::vector<UInt8> userCommentBytes(std::string_view text, bool le);

}  // namespace od
