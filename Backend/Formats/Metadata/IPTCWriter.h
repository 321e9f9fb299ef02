// IPTC-IIM blocks built from the document's IPTC record, for the writers that embed
// them (JPEG APP13, TIFF tag 33723, Photoshop resources) and the clipboard; the record
// stored in a file's resource fork ('ANPA' 10000, 'TEXT' 128, 'STR#' 128) for formats
// that have no place for it; and the record saved as an IPTC file of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// The longest value a dataset holds in the short form (a 15-bit length); longer
/// values are written in the extended form (a four-byte length).
inline constexpr std::size_t kIIMMaxShortValueBytes = 0x7FFF;
/// The longest value written into a block; longer values are left out.
inline constexpr std::size_t kIIMMaxValueBytes = 0x7FFFFFFF;

/// A new SizedBlock holding the record's IIM block, its size the bytes written: 1:90
/// ESC % G when the defaults key "ODIPTCExportConversionKind" is 0, 2:0 (version 2), then
/// the record-2 datasets. Null for a null record, a record without any of the fields
/// that make a block (byLineTitle, subCategories, urgency and otherDatasets alone do
/// not), or when memory runs out. A record with supplemental categories and no category
/// gets the category "NON" first. The caller frees the block with disposeSizedBlock.
void* buildIPTCDataFromRecord(ODBContextManager* context, const T_IPTCRecS* record);

/// Appends one record-2 dataset (marker, 2, dataset, length, value) to block: the length
/// in the short form up to kIIMMaxShortValueBytes, in the extended form beyond. A value
/// over kIIMMaxValueBytes appends nothing.
void appendIIMDataset(std::vector<UInt8>* block, UInt8 dataset, std::string_view value);
/// Appends a text value of 1 to kIIMMaxValueBytes bytes, converted for the export
/// kind (0 as stored, 1 Mac OS Roman, any other Windows Latin-1): a value that is not
/// UTF-8 goes unconverted, one with a character the encoding lacks as an empty dataset.
/// Other values append nothing.
void appendIIMTextDataset(std::vector<UInt8>* block, UInt8 dataset, const char* value, SInt64 exportKind);
/// The body of a 'STR#' resource: a 16-bit big-endian count, then per entry a length
/// byte and the entry's bytes (cut to 255 bytes on a character boundary). A new Handle,
/// null when memory runs out.
Handle makeStringListResource(const IPTCValue* list, SInt32 count);

/// Stores the record's block as 'ANPA' 10000 in the file's resource fork (aliases and
/// links resolved), with the caption as 'TEXT' 128 and the keywords as 'STR#' 128.
/// Files named *.tif, *.jpg and *.png (any case) carry the record themselves and are left
/// alone; so is every file when enabled is clear or the record makes no block. With
/// removeOld the old resources of those IDs go first. The file's modification date is
/// set back when keepsFileDateAfterChangeOfMetadata is on. 0, or the error of the fork.
OSErr writeIPTCResourcesToFile(ODBContextManager* context, const T_IPTCRecS* rec, bool removeOld, bool enabled,
                               const FSRef* file);
/// Writes the record as a new file of type '8BFI' under the destination's name in its
/// folder: the IIM block (asIIM) or an XMP packet. The new file takes the place of an old
/// one only when every byte was written. 0, or the error (-50 when there is nothing to
/// write).
OSErr saveIPTCRecordToFile(ODBContextManager* context, T_IPTCRecS** rec, bool asIIM, const FSRef* destination);

// ---- Shared by the writers of metadata into files ----------------------------------

/// The extension of the file's name with its ASCII letters in upper case; empty when the
/// name has none.
std::string upperCaseExtensionOfFile(const FSRef* file);
/// The preference keepsFileDateAfterChangeOfMetadata as the file services answer it.
bool keepsFileDateAfterMetadataChange(ODBContextManager* context);

}  // namespace od
