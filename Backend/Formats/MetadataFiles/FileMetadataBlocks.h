// The descriptive metadata of an image file read without loading its picture: the IPTC
// record, the XMP packet and its parsed object, the first JPEG comment, and a code
// naming the container the metadata was found in. The reading half of every metadata
// command (browser, batch, export).
//
// IPTC-IIM comes from JPEG APP13 Photoshop resources, TIFF tags 33723 and 34377 and
// Photoshop image resources; XMP from JPEG APP1, TIFF tag 700, Photoshop resource 1060,
// PNG iTXt, WebP "XMP " chunks and an XMP sidecar beside raw camera files. A packet's
// IPTC-mapped properties are merged into the record. The file is mapped, never read;
// nothing is reported: a damaged structure ends its own reading and the outputs hold
// what was found before.
#pragma once

#include <cstdint>
#include <string>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
struct XMPMetaObject;

/// Container codes of readPathMetadataBlocks (0 when none was recognised).
inline constexpr OSType kMetadataContainerJPEG = FOUR_CHAR_CODE("JPEG");
inline constexpr OSType kMetadataContainerTIFF = FOUR_CHAR_CODE("TIFF");
inline constexpr OSType kMetadataContainerWebP = FOUR_CHAR_CODE("webp");
inline constexpr OSType kMetadataContainerPhotoshop = FOUR_CHAR_CODE("8BPS");
inline constexpr OSType kMetadataContainerPNG = FOUR_CHAR_CODE("PNGf");
/// The packet came from an XMP sidecar file (replaces the file's own code).
inline constexpr OSType kMetadataContainerRawSidecar = FOUR_CHAR_CODE("RAW ");

/// The work: sets the code to 0 and the four outputs to null, then reads the file by its
/// first bytes. Outputs belong to the caller: freeIPTCRecord, DisposeHandle,
/// releaseXMPObject and freeSizedBlock. The XMP's IPTC properties are read into the
/// record (created when missing) unless mirrorXMP is false: the record is then the
/// file's IPTC block alone, null when it has none.
void readPathMetadataBlocks(ODBContextManager* context, const std::string& path, T_IPTCRecS** iptc, Handle* packet,
                            XMPMetaObject** xmp, void** comment, OSType* container, bool exifText,
                            bool mirrorXMP = true);
/// Resolves aliases and links, then readPathMetadataBlocks. When no path can be made the
/// outputs keep what the caller put in them.
void readFileMetadataBlocks(ODBContextManager* context, const FSRef* file, T_IPTCRecS** iptc, Handle* packet,
                            XMPMetaObject** xmp, void** comment, OSType* container, bool exifText,
                            bool mirrorXMP = true);
/// readFileMetadataBlocks without the comment; with resourceFork set and no IPTC found,
/// the file's 'ANPA' resource fills the record.
void readFileIPTCAndXMP(ODBContextManager* context, const FSRef* file, T_IPTCRecS** iptc, Handle* packet,
                        XMPMetaObject** xmp, OSType* container, bool resourceFork, bool exifText,
                        bool mirrorXMP = true);
/// Keeps only the IPTC record.
void readFileIPTCRecord(ODBContextManager* context, const std::string& path, T_IPTCRecS** iptc, bool exifText);

/// A JPEG stream's COM (first one), APP13 (Photoshop resources) and APP1 (XMP) segments;
/// the XMP packet is merged with the extended packet it names when that arrived whole.
void scanJPEGMetadataSegments(ODBContextManager* context, const UInt8* bytes, std::uint64_t length,
                              T_IPTCRecS** iptc, Handle* packet, void** comment);
/// The first directory of a TIFF file in memory: tags 33723 (IPTC; a LONG count counts
/// 4-byte units) and 34377 (Photoshop resources) when 256 bytes of file follow their
/// block, tag 700 (XMP) when its block lies inside. False when the directory fails the
/// checks (more than 200 entries, outside the file).
bool readTIFFMetadataBlocks(ODBContextManager* context, const UInt8* bytes, std::uint64_t length, T_IPTCRecS** iptc,
                            Handle* packet);
/// A block of Photoshop image resources: 1028 parsed into the record (from its data to
/// the end of the block), every other resource carried in the record.
void parsePhotoshopIRBIntoIPTC(ODBContextManager* context, const UInt8* bytes, std::uint64_t length,
                               T_IPTCRecS** iptc);
/// A whole Photoshop document: resource 1060 into a new packet, 1028 into the record.
void scanPhotoshopResourcesForIPTCAndXMP(ODBContextManager* context, const UInt8* bytes, std::uint64_t length,
                                         T_IPTCRecS** iptc, Handle* packet);
/// Image resources ("8BIM" records) of a TIFF tag 34377: 1028 into the record, 1035
/// into its URL.
void parsePhotoshopResourcesIntoIPTC(ODBContextManager* context, const UInt8* bytes, std::uint64_t length,
                                     T_IPTCRecS** iptc);

}  // namespace od
