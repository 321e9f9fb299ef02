// Writing an IPTC record and XMP packet into a companion file by its container type:
// the stand-in for the general metadata writer of the metadata editing subsystem, used
// by the companion copy until that writer is joined in.
#pragma once

#include <string>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// 'TIFF': the TIFF tags; 'JPEG': the APP13 and XMP segments; four blanks (raw camera
/// files): the TIFF tags of a DNG, the resource fork of every other raw file.
OSErr writeMetadataToCompanionFile(ODBContextManager* context, const T_IPTCRecS* iptc, Handle packet,
                                   OSType container, const std::string& upperCaseExtension, const FSRef* file);

}  // namespace od
