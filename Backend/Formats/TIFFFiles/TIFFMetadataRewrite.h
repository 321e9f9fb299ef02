// Changing the metadata of a TIFF-structured file on disk without decoding its images:
// the data of one tag of the first directory (IPTC, XMP, ICC profile) set or replaced, a
// tag removed, a tag's data overwritten where it stands, and over these the metadata
// writer of TIFF, DNG and other TIFF-based files.
//
// Every operation reads the whole file, works on the first directory only and writes
// the result through a new file in the same folder that replaces the old one only when
// complete. Directories, entries, data and resource blocks that lie outside the file are
// refused before anything is written.
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Returned when the first directory, an entry's data or a resource block lies outside
/// the file; the file is left untouched.
inline constexpr OSErr kTIFFStructureOutsideFileErr = -39;  // eofErr

/// Gives tag of IFD0 the data (type as given, count the data length). Data that fit the
/// old count are written over the old data; otherwise they are appended. A missing tag
/// gets a new IFD0 at the end in ascending tag order. Writing IPTC (33723) also removes
/// resource 1028 from the Photoshop resources of tag 34377.
OSErr replaceTIFFTagContents(ODBContextManager* context, const void* data, std::uint64_t length, UInt16 tag,
                             UInt16 type, int alertMode, const FSRef* file);
/// Removes the (last) entry of the tag from IFD0; 0 when there is none.
OSErr removeTIFFTag(ODBContextManager* context, UInt16 tag, int alertMode, const FSRef* file);
/// Overwrites the tag's data when the new data fit its count, the rest of the old data
/// filled with blanks; the file keeps its length. Nothing changes otherwise.
OSErr overwriteTIFFTagContentsInPlace(ODBContextManager* context, const void* data, std::uint64_t length,
                                      UInt16 tag, const FSRef* file);
/// Removes the first image resource block with the ID from a sequence of blocks and
/// shortens *length by its size.
void removeImageResourceBlock(UInt8* blocks, std::uint64_t* length, SInt16 resourceID);
/// The IPTC record (tag 33723) and XMP packet (tag 700) into the file; ImageDescription
/// is removed and the old 'ANPA' resource dropped. With rawFileCheck a raw camera file
/// other than DNG, or a MOV, MP4 or AVI movie, gets its IPTC in the resource fork.
OSErr writeTIFFMetadataTags(ODBContextManager* context, const T_IPTCRecS* iptc, Handle xmp, bool rawFileCheck,
                            const FSRef* file);
/// With "ODBrowserNEFAndDNGInsertIPTC" set: the packet over the XMP of a DNG or NEF file.
void updateRawFileXMPInPlace(ODBContextManager* context, Handle xmp, const FSRef* file);
/// Appends the profile as tag 34675 (UNDEFINED) of IFD0.
OSErr replaceTIFFICCProfile(ODBContextManager* context, const void* profile, std::uint64_t length, int alertMode,
                            OSType creator, OSType type, const FSRef* file);
OSErr replaceTIFFICCProfileSilently(ODBContextManager* context, const void* profile, std::uint64_t length,
                                    OSType creator, OSType type, const FSRef* file);

// ---- In memory (the work of the file operations) -----------------------------------

/// The same changes on a file image in memory; 0 or kTIFFStructureOutsideFileErr (the
/// bytes unchanged then). appendAlways: never write over the old data.
OSErr setTIFFTagDataInMemory(std::vector<UInt8>* file, const void* data, std::uint64_t length, UInt16 tag,
                             UInt16 type, bool appendAlways);
OSErr removeTIFFTagInMemory(std::vector<UInt8>* file, UInt16 tag, bool* found);
OSErr overwriteTIFFTagInMemory(std::vector<UInt8>* file, const void* data, std::uint64_t length, UInt16 tag,
                               bool* changed);

}  // namespace od
