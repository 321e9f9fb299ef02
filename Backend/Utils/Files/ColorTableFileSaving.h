// Saving a palette as a colour-table file (Finder type '8BCT', creator '8BIM'): the
// data fork holds the colours as byte triples (ColorTableFiles.h); the resource fork
// carries the program's version, the Finder's message for a missing creator and,
// where the program ships them, its document icons.
#pragma once

#include <cstddef>
#include <string>

#include "Backend/Utils/Files/FileServices.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The message the Finder shows for a colour table whose creator is missing.
inline constexpr const char* kColorTableFinderMessage = "This document contains a color table for Ordalith.";
/// The program's own resources, read from this file of the Resources folder (a
/// resource fork as bytes); without it the version resources are made from the
/// build's version and no icons are added.
inline constexpr const char* kApplicationResourceFileName = "Application.rsrc";

/// Creates the file in the folder (replacing one of that name only once the new
/// file is complete) and writes count x 3 bytes. When that worked, adds the
/// resources: 'vers' 1 and 2 (the program's 'vers' 130 and 128), 'STR ' -16397 (the
/// localised message above) and the icon family 'ICN#', 'icl4', 'icl8', 'ics#',
/// 'ics4', 'ics8' -16455 (the program's id 129); the has-custom-icon flag is set when
/// icons were added. Failures are reported by the mode; true when every step worked.
bool saveColorTableFile(ODBContextManager* context, const std::string& fileName, const RGBColor* palette,
                        std::size_t count, int reportMode, const FSRef* parentFolder);

}  // namespace od
