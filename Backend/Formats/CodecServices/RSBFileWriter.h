// The save road's entry for raw sample (RSB) files.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;

/// Writes the bitmap as an RSB file (type '.RSB') named name in folder, in the kind the
/// save option "ODSaveOptionRSBKind" gives. width, height and reserved are not used.
/// The encoder runs before anything is created in the folder: a bitmap it refuses (it
/// writes 32-bit bitmaps only) gives false and leaves no file, and an existing file of
/// the name stays as it was. outRef (may be null) receives the written file.
bool writeRSBFile(ODBContextManager* context, CGContextRef bitmap, SInt64 width, SInt64 height,
                  const std::string& name, ODUserDefaultsStore* saveOptions, const FSRef* folder, int reportMode,
                  SInt64 reserved, FSRef* outRef);

}  // namespace od
