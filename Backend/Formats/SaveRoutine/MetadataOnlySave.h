// Saving a JPEG picture whose pixels nobody changed: only its metadata goes into the file,
// in place, and the compressed picture, its subsampling, resolution and every segment the
// edit did not touch stay as they were.
#pragma once

#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

enum class MetadataOnlySave {
  /// The picture was changed, is no JPEG, or the file is not one the record was read
  /// from: the save re-encodes the picture.
  notForThisSave,
  written,
  /// Tried and failed (reported as the report mode says); the file is as it was.
  failed,
};

/// Writes the document's IPTC, XMP and comment into its own JPEG file at path when the
/// pixels are as they were read (no edit, no layer, one page) and the file is a JPEG; the
/// EXIF only when it is not the file's (an edit of the window's), its thumbnail kept. The
/// colour profile and every other segment stay as the file holds them. The caller has made sure that
/// the file is still the one the document read or last wrote.
MetadataOnlySave saveChangedMetadataIntoJPEGFile(ODBContextManager* context, ODDocumentData* document,
                                                 const std::string& path, int reportMode);

}  // namespace od
