// Installs the EXIF record's operations where the layers below the metadata engine
// reach them: the release of an image record's EXIF record, and the load pipeline's
// orientation and tag clean-ups. Call once at core start, before other threads run;
// members installed by others are kept.
#pragma once

#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"

namespace od {

void installEXIFServices();

/// Removes the second Orientation entry of IFD0 and of IFD1; true when any went.
bool removeDuplicateOrientationTags(EXIFStructRec* exif);
/// Sets the Orientation entries of IFD0 and IFD1 of the record's EXIF record to 1
/// (upright); missing entries stay missing.
void resetEXIFOrientationOfRecord(T_BildRecS* record);
/// Removes the first entry with the tag in any section; true when one was removed.
bool removeEXIFTag(EXIFStructRec* exif, UInt16 tag);
/// The record's formatted lines (formatted on a copy when the record has none yet).
std::vector<EXIFTextLine> exifTextLinesOf(const EXIFStructRec* exif);

}  // namespace od
