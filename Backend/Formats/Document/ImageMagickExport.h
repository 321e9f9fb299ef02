// Formats written by ImageMagick's converter (Photo CD): the picture goes to it as a
// temporary TIFF, and the converter writes the target in the format asked for.
#pragma once

#include <string>
#include <vector>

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
/// ImageMagick's arguments: the source, then the destination after the format's name.
std::vector<std::string> buildImageMagickCommand(const std::string& sourcePath, const std::string& destinationPath,
                                                 const std::string& format);
/// Runs the converter program on the source; its text goes to text (kToolCaptureLimit
/// + 1 bytes) and *said. Answers its wait status (0 when it ended well).
int runImageMagickConversion(const std::string& program, const std::string& sourcePath,
                             const std::string& destinationPath, const std::string& format, char* text,
                             SInt32* said);
/// The source converted to name in folder in the format; the target is replaced only
/// by a whole result of a run that ended well, else a tool error and false.
bool convertFileWithImageMagick(ODBContextManager* context, const std::string& program, const FSRef* folder,
                                const std::string& name, const std::string& format, int reportMode,
                                const std::string& sourcePath, FSRef* written);
bool writeImageThroughImageMagick(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                                  SInt64 width, SInt64 height, const std::string& name, const FSRef* folder,
                                  const std::string& format, int reportMode, FSRef* written);

}  // namespace od
