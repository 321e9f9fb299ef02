// Release of the metadata records an image record owns. The records themselves belong
// to the metadata engine, which sits above the image record; it installs its release
// operations here at start. Until it does, nothing can have made such a record, so a
// missing releaser leaves the field alone.
#pragma once

#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"

namespace od {

struct ImageRecordMetadataReleasers {
  /// Frees the IPTC record with all its strings and sets the pointer null.
  void (*freeIPTCRecord)(T_IPTCRecS** record) = nullptr;
  /// Frees the EXIF record with its entries and sets the pointer null.
  void (*freeEXIFStruct)(EXIFStructRec** record) = nullptr;
  /// Deletes the parsed XMP object and sets the pointer null.
  void (*releaseXMPObject)(void** object) = nullptr;
};

/// Installs the releasers (once at start, before other threads run).
void setImageRecordMetadataReleasers(const ImageRecordMetadataReleasers& releasers);
const ImageRecordMetadataReleasers& imageRecordMetadataReleasers();

}  // namespace od
