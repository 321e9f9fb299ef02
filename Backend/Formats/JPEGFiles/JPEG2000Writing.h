// Saving a picture as a JPEG 2000 file with the document's profile, IPTC data and XMP
// packet, by the user's JPEG 2000 save options (lossless, a quality, or a largest file
// size).
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct ProgressReporter;
struct JPEG2000EncodeSettings;

/// The codec settings of the save options: kind 0 lossless; 1 lossy at
/// "ODSaveOptionJPEG2000Quality"; any other lossy with the target
/// "ODSaveOptionJPEG2000MaxFileSize" × 1,024 bytes and quality 0.
void jpeg2000CompressionFromOptions(const ODUserDefaultsStore* defaults, JPEG2000EncodeSettings* settings);

/// Writes the context (8-bit grey, 32-bit RGB or CMYK) as fileName in the folder with
/// the given file type. The file replaces a same-named one only when the encoding
/// worked; codec errors are reported by the mode. True when written; *outFile (may be
/// null) receives the file.
bool writeJPEG2000File(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                       SInt64 height, const std::string& fileName, const FSRef* folder, OSType fileType,
                       const ODUserDefaultsStore* defaults, int messageMode, ProgressReporter* progress,
                       FSRef* outFile);

}  // namespace od
