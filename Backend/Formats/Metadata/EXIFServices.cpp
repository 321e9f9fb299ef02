#include "Backend/Formats/Metadata/EXIFServices.h"

#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"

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

bool removeEXIFTag(EXIFStructRec* exif, UInt16 tag) {
  SInt64 index = 0;
  UInt16 section = 0;
  if (!findNextEXIFEntryWithTag(&index, tag, &section, exif)) return false;
  removeEXIFEntryAt(index, exif);
  return true;
}

void installEXIFServices() {
  MetadataServices services = metadataServices();
  services.removeDuplicateOrientationTags = removeDuplicateOrientationTags;
  services.resetEXIFOrientation = resetEXIFOrientationOfRecord;
  services.removeEXIFTag = removeEXIFTag;
  installMetadataServices(std::move(services));

  ImageRecordMetadataReleasers releasers = imageRecordMetadataReleasers();
  releasers.freeEXIFStruct = freeEXIFStruct;
  setImageRecordMetadataReleasers(releasers);
}

}  // namespace od
