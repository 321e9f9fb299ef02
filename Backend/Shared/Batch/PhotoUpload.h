// The batch engine's small services for photo-service uploads and companion files: the
// file an upload sends (opened, scaled down to a width, saved in the service's format at
// the e-mail quality) and the lookup of a file that shares a base name with another.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// Opens source, scales it down to maxWidth pixels wide (-1: no limit; a narrower
/// picture keeps its size and resolution; a scaled one gets 72 dpi) and saves it as
/// destination in the format of the file type code (colour mode 4, not progressive,
/// the quality of "browser email quality", EXIF and its thumbnail kept, no XMP, no
/// resource fork). true when the file was written.
bool preparePhotoForUpload(ODBContextManager* context, const std::string& destination, const std::string& source,
                           SInt64 maxWidth, OSType fileFormat);

/// The item named baseName + "." + extension in the folder: true and *out filled when
/// it exists; false with *out untouched otherwise.
bool childFSRefWithExtension(const FSRef* folder, const std::string& baseName, const std::string& extension,
                             FSRef* out);

}  // namespace od
