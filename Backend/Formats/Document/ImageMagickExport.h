// Formats written by ImageMagick's converter (Photo CD): the picture goes to it as a
// temporary TIFF, and the converter writes the target in the format asked for.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Writes the picture as name in folder through the converter in its format (ImageMagick's
/// name, e.g. "PCD"). True only when the converter ended well and the file is there; a
/// missing converter is message 225, a failing one a tool error. The file takes the place
/// of an old one only when it was wholly written.
bool writeImageThroughImageMagick(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                                  SInt64 width, SInt64 height, const std::string& name, const FSRef* folder,
                                  const std::string& format, int reportMode, FSRef* written);

}  // namespace od
