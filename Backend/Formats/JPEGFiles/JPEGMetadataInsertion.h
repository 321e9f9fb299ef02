// Metadata written into an existing JPEG file without touching its image data: the
// segments being replaced are dropped and new EXIF, ICC, Photoshop (IPTC), XMP and
// comment segments go in before the first table. Also the Photoshop image-resource block
// (the "Photoshop 3.0" APP13 payload) that the JPEG writer embeds as well.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The largest payload a marker segment's 16-bit length can carry.
inline constexpr std::size_t kJPEGMaxSegmentPayload = 65533;
/// ICC profile bytes per APP2 chunk.
inline constexpr std::size_t kICCChunkBytes = 32000;

/// Replaces the metadata segments of a JPEG file (named *.jpe, *.jpg or *.jpeg in any
/// case, or of type 'JPEG'; else -50). A replace flag drops the old segments of its kind
/// whether or not new data of that kind is given; new EXIF always drops the old EXIF. The
/// new segments go in after the kept APPn and COM segments, before the first other
/// marker. commentBlock is a SizedBlock (or null). Nothing to do gives 0. The file is
/// replaced whole through a temporary file in its folder, keeping its Finder information
/// and, with keepsFileDateAfterChangeOfMetadata, its modification date. A comment longer
/// than kJPEGMaxSegmentPayload goes on in further segments. -50 when a
/// payload (EXIF, Photoshop block) exceeds kJPEGMaxSegmentPayload or the ICC
/// profile needs more than 255 chunks, -1 when the file breaks the marker syntax (a byte
/// other than FF where a marker starts, a length past the end, no table); the file is
/// unchanged on every failure.
OSErr insertMetadataIntoJPEGFile(ODBContextManager* context, const void* commentBlock, bool replaceComment,
                                 const T_IPTCRecS* iptcRecord, bool replaceIPTC, const UInt8* iccData,
                                 const FSRef* fileRef, std::size_t iccLength, bool replaceICC, const UInt8* exifData,
                                 std::size_t exifLength, Handle xmpHandle, bool replaceXMP, OSType fileType);

/// Appends, in this order: APP1 with the EXIF block as given ("Exif", two zero bytes,
/// TIFF data), APP2 ICC chunks, APP13 with the Photoshop block of the IPTC record, APP1
/// with the XMP signature and packet (a packet too large for one segment as extended
/// XMP, XMPSegments.h), COM with the comment. 0, or -50 (nothing appended) for a payload
/// that does not fit its segment and a packet too large to write at all.
OSErr writeJPEGMetadataSegments(ODBContextManager* context, std::vector<UInt8>* buffer, const void* commentBlock,
                                const T_IPTCRecS* iptcRecord, const UInt8* iccData, std::size_t iccLength,
                                const UInt8* exifData, std::size_t exifLength, Handle xmpHandle);

/// The segments an insertion drops: APP1 "Exif", APP2, APP13, APP1 XMP, COM.
struct JPEGSegmentReplacement {
  bool exif, icc, iptc, xmp, comment;
};
/// The JPEG bytes with the dropped segments left out and the new segments put in front
/// of the first marker that is not SOI, APPn or COM, into *out. False (out incomplete)
/// when a marker does not start with FF, a length reaches past the end, or there is no
/// such marker.
bool spliceJPEGMetadataSegments(const UInt8* data, std::size_t size, const std::vector<UInt8>& segments,
                                const JPEGSegmentReplacement& replace, std::vector<UInt8>* out);
/// The same as the pieces of the result in order (spans of data and of segments), so
/// that a writer can send them on without a copy of the whole stream. False (pieces
/// incomplete) as above.
using JPEGBytePiece = std::pair<const UInt8*, std::size_t>;
bool spliceJPEGMetadataSegmentPieces(const UInt8* data, std::size_t size, const std::vector<UInt8>& segments,
                                     const JPEGSegmentReplacement& replace, std::vector<JPEGBytePiece>* pieces);

/// "Photoshop 3.0" and the image resources: the record's carried resources by ID range
/// around resource 1028 (the record's IIM block), 1035 (its URL) and, with a document,
/// the document's paths in place of the carried 2000-2099. A new SizedBlock, or null when
/// the record makes no IIM block.
/// withIIM false leaves resource 1028 out, for a container that keeps the IIM block in a
/// place of its own.
void* buildPhotoshopResourceBlock(ODBContextManager* context, const T_IPTCRecS* iptcRecord,
                                  ODDocumentData* documentData, bool withIIM = true);

/// Appends the carried resources whose IDs lie in lowestID...highestID, in table order
/// (never 1028, 1035 or IDs outside 0...32,000).
void writeIPTCRecordResources(const T_IPTCRecS* iptcRecord, SInt32 lowestID, SInt32 highestID,
                              std::vector<UInt8>* buffer);
/// Appends the document's paths as their resources (2000-2997 and the clipping path's),
/// as far as a block holds them.
void writeDocumentPaths(ODDocumentData* document, std::vector<UInt8>* buffer);
/// Appends one resource: "8BIM", ID, the name padded to even, the size, the data padded
/// to even.
void writePhotoshopResource(std::vector<UInt8>* buffer, SInt16 id, ConstStr255Param name, std::size_t size,
                            const void* data);

}  // namespace od
