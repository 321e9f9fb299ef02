// The four-character Finder file type of each save format index: after a save, the
// image record remembers its format by this type.
#pragma once

#include <optional>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The file type of a save format index; none for indexes without one.
std::optional<OSType> fileTypeOfSaveFormat(SInt32 formatIndex);

/// Stores the file type of the index into *fileType and answers true. The palette
/// format (27) stores 'PALl' but answers true only for images of at most 8 bits per
/// pixel. An index without a type leaves *fileType as it was and answers true.
/// (The document's bits per pixel stand in for the document: they are all it reads.)
bool getFileTypeOfSaveFormat(SInt16 bitsPerPixel, SInt32 formatIndex, OSType* fileType);

}  // namespace od
