// IPTC-IIM datasets (the Information Interchange Model, version 4) read into an IPTC
// record: from any buffer a reader hands over (JPEG APP13, TIFF tag 33723, Photoshop
// resource 1028, the clipboard), from a file's 'ANPA' resource, and from a file that
// holds nothing but IIM or an XMP packet.
//
// A dataset is the marker 0x1C, a record number, a dataset number, a 16-bit big-endian
// length and the value; with bit 15 of the length set, the low 15 bits count the
// big-endian length bytes that follow. Record 1:90 ESC % G marks the rest of the block
// as UTF-8; record 2 fills the record's fields; the datasets of the other records are
// kept whole in otherRecords, for the writer to put back.
#pragma once

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Reads the datasets of buffer into *rec, creating the record when it is null. A
/// field that holds a value is kept when overwriteKind is not 1 and overwrite is clear;
/// it is then replaced only when fillEmpty is set, overwriteKind is not 2 and
/// shouldFillIPTCField agrees. The lists (2:20, 2:25, 2:118) take every new distinct
/// value whatever the mode; other datasets of record 2 go to otherDatasets. Reading ends
/// at the first damaged dataset: what was read before stays. label is not used.
void parseIPTCDatasetsIntoRecord(ODBContextManager* context, const UInt8* buffer, SInt64 length, T_IPTCRecS** rec,
                                 const char* label, SInt32 fillEmpty, SInt32 overwrite, SInt32 overwriteKind);
/// Keeps every field that holds a value.
void parseIPTCData(ODBContextManager* context, const UInt8* buffer, SInt64 length, T_IPTCRecS** rec);
/// The IPTC record of a TIFF file, which may hold it twice: in its IPTC tag (33723,
/// iptc) and in resource 1028 of its Photoshop resources tag (34377, resources), one of
/// the two often cut short (a converter that keeps the resources writes only a few
/// datasets into the tag). The fuller of the two is read into *record, never both (a
/// list would be doubled); the URL (1035) comes from the resources either way. Either
/// block may be null or empty.
void parseTIFFIPTCBlocks(ODBContextManager* context, const UInt8* iptc, SInt64 iptcLength, const UInt8* resources,
                         SInt64 resourcesLength, T_IPTCRecS** record);
/// Replaces every field the block holds.
void parseIPTCDataOverwriting(ODBContextManager* context, const UInt8* buffer, SInt64 length, T_IPTCRecS** rec);

/// Stores the length bytes at buffer + *position (the position is not moved) as the
/// field's value. An empty value, one that starts with NUL and one of bytes 0x20 or
/// below only leave the field alone. The value is stored as UTF-8: as read when utf8 is
/// set; with utf8 clear, read as Windows Latin-1 when the preference
/// IPTCImportConversionKind is set or the bytes are not valid UTF-8, else as read.
void copyIPTCDatasetValue(ODBContextManager* context, const UInt8* buffer, const SInt64* position, SInt64 length,
                          IPTCValue* field, bool utf8);
/// Stores the value as the list's next entry through copyIPTCDatasetValue; nothing when
/// the value is left out or the list holds kIPTCListCapacity entries. False only in that
/// last case, a value that the full list could not take.
bool appendIPTCListValue(ODBContextManager* context, const UInt8* buffer, const SInt64* position, SInt64 length,
                         IPTCValue** list, SInt32* count, bool utf8);
/// Adds the value (at most 255 bytes, cut on a character boundary, as UTF-8) unless the
/// list holds the same bytes already. False when a new value met a full list.
bool addUniqueIPTCListValue(ODBContextManager* context, const UInt8* buffer, const SInt64* position, SInt64 length,
                            IPTCValue** list, SInt32* count, bool utf8);

/// With the defaults key "ODCheckAnpaResource" set, reads the first 'ANPA' resource of
/// the file's resource fork (aliases and links resolved) into *rec: fields are filled
/// when IPTCResourceOverwriteKind is 0 and replaced with IPTCResourceOverwritesDatafork.
void readIPTCFromANPAResource(ODBContextManager* context, T_IPTCRecS** rec, const FSRef* file);
/// Whether an XMP packet declares a document type ("<!DOCTYPE", any case): such a packet
/// could define entities that name local files or expand without bound.
bool xmpPacketDeclaresDocumentType(const UInt8* bytes, std::size_t length);
/// Fills *rec from a file that holds an XMP packet (it starts with "<?") or IIM
/// datasets (read in fill mode); an unreadable file, or a packet that declares a document
/// type (refused before the XMP toolkit sees it), changes nothing.
void loadIPTCRecordFromFile(ODBContextManager* context, T_IPTCRecS** rec, const FSRef* file);
/// True without a context, else the defaults key "ODGetIPTCCheckExtension"; false on a
/// thread while a ScopedMetadataOfOpenPicture lives.
bool shouldCheckExtensionForMetadata(ODBContextManager* context);

/// While one lives, the metadata this thread reads and writes are taken from the file's
/// bytes whatever its name says: for a picture already open (the adjustments composer's
/// photo), which another program's rename to a name without an image extension must not
/// cut off from its own XMP. The check by extension spares only the listing of many files.
class ScopedMetadataOfOpenPicture {
 public:
  ScopedMetadataOfOpenPicture();
  ~ScopedMetadataOfOpenPicture();
  ScopedMetadataOfOpenPicture(const ScopedMetadataOfOpenPicture&) = delete;
  ScopedMetadataOfOpenPicture& operator=(const ScopedMetadataOfOpenPicture&) = delete;
};

}  // namespace od
