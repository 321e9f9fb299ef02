// Four-character file types and the save side's format numbering: which save format
// index a file type is written as, and the default extension of a file type.
//
// Codes are compared as whole 32-bit values (first character in the high byte), so
// case matters: 'rsrc' and 'RSRC' are two formats. The save index to file type
// direction is fileTypeOfSaveFormat (SaveFormatTypes.h); the mapping here is
// many-to-one and not its inverse everywhere ('XFAC' writes as index 42, whose stored
// type is 'TEXT').
#pragma once

#include <optional>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// True and the save format index when the file type names a savable format; false
/// with *index untouched otherwise.
bool formatIndexForFileType(OSType code, SInt16* index);

/// The upper-case default extension without a dot; none for file types without one.
std::optional<std::string> extensionForFileType(OSType code);

}  // namespace od
