/*
 * Connects the EXIF record's operations to three function tables through which other layers call
 * them: the pipeline's metadata services, the image record releasers and the TIFF directory hooks.
 * Installing reads each table as it stands, replaces the EXIF members and writes the table back,
 * so a change made to a table between the read and the write would be lost. The other functions
 * edit a record's entries in place, except the one that returns text lines, which leaves its
 * record untouched.
 */
#include "Backend/Formats/Metadata/EXIFServices.h"

#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Formats/TIFF/TIFFTagsMetadataHooks.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

bool removeDuplicateOrientationTags(EXIFStructRec* exif) {
  if (!hasDuplicateOrientationEntries(exif)) return false;
  removeDuplicateOrientationEntries(exif);
  return true;
}

void resetEXIFOrientationOfRecord(T_BildRecS* record) {
  if (!record) return;
  setEXIFEntryValue(record->EXIFDataPtr, kEXIFSectionMain, 274, 1);
  setEXIFEntryValue(record->EXIFDataPtr, kEXIFSectionThumbnail, 274, 1);
}

// The search reports the position of its match through index, and the removal uses that position
// at once, before anything else can move the entries.
bool removeEXIFTag(EXIFStructRec* exif, UInt16 tag) {
  SInt64 index = 0;
  UInt16 section = 0;
  if (!findNextEXIFEntryWithTag(&index, tag, &section, exif)) return false;
  removeEXIFEntryAt(index, exif);
  return true;
}

std::vector<EXIFTextLine> exifTextLinesOf(const EXIFStructRec* exif) {
  std::vector<EXIFTextLine> lines;
  if (!exif) return lines;
  const EXIFStructRec* formatted = exif;
  EXIFStructRec* scratch = nullptr;
  if (exif->textCount == 0 && exif->entryCount > 0) {
    // Never formatted: format a copy of the table (it shares the data blocks, which the
    // formatter only reads) and leave the caller's record as it is.
    scratch = static_cast<EXIFStructRec*>(allocateSizedBlock(sizeof(EXIFStructRec)));
    if (!scratch) return lines;
    *scratch = *exif;
    formatEXIFTextRecords(scratch);
    formatted = scratch;
  }
  // The copy functions give nothing for text that is not valid UTF-8; the stored bytes are then
  // passed on as they are, so a line may hold bytes in another encoding.
  for (SInt64 i = 0; i < getEXIFTextCount(formatted); ++i)
    lines.push_back({copyEXIFTextNameAt(formatted, i).value_or(formatted->texts[i].name),
                     copyEXIFTextValueAt(formatted, i).value_or(formatted->texts[i].value)});
  // Releases the copied table alone. Freeing it with freeEXIFStruct would also release the data
  // blocks that the caller's record still uses. When the record already had lines, scratch is
  // still null here.
  freeSizedBlock(&scratch);
  return lines;
}

void installEXIFServices() {
  MetadataServices services = metadataServices();
  services.removeDuplicateOrientationTags = removeDuplicateOrientationTags;
  services.resetEXIFOrientation = resetEXIFOrientationOfRecord;
  services.removeEXIFTag = removeEXIFTag;
  services.exifTextLines = exifTextLinesOf;
  // The lambda checks the image record itself; a null EXIF record inside it is handled by the
  // formatter, which returns at once.
  services.formatEXIFTextRecords = [](T_BildRecS* record) {
    if (record) formatEXIFTextRecords(record->EXIFDataPtr);
  };
  installMetadataServices(std::move(services));

  ImageRecordMetadataReleasers releasers = imageRecordMetadataReleasers();
  releasers.freeEXIFStruct = freeEXIFStruct;
  setImageRecordMetadataReleasers(releasers);

  // What the TIFF directory hands over of the EXIF record.
  TIFFMetadataHooks hooks = tiffMetadataHooks();
  hooks.parseEXIFBlock = [](const UInt8* block, SInt64 length, SInt32 section, bool isIntel, SInt64 directoryOffset,
                            EXIFStructRec** record) {
    parseEXIFBlock(block, length, section, isIntel ? 1 : 0, directoryOffset, record);
  };
  hooks.createEXIFStructIfNeeded = createEXIFStructIfNeeded;
  hooks.formatEXIFTextRecords = formatEXIFTextRecords;
  hooks.setEXIFEntry = [](EXIFStructRec* record, SInt32 section, UInt16 tag, SInt16 type, UInt32 inlineValue,
                          SInt32 count) {
    if (count >= 0) setEXIFEntry(record, UInt16(section), tag, UInt16(type), inlineValue, UInt64(count));
  };
  hooks.setEXIFEntryBytes = [](EXIFStructRec* record, SInt32 section, UInt16 tag, SInt16 type, const UInt8* bytes,
                               SInt32 count) {
    // A negative count would become a huge length.
    if (count >= 0) setEXIFEntryBytes(record, UInt16(section), tag, UInt16(type), bytes, UInt64(count));
  };
  installTIFFMetadataHooks(std::move(hooks));
}

}  // namespace od
