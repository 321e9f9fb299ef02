// Encapsulated PostScript out: one page that draws the image at the document's
// resolution, its samples as hexadecimal digits or run-length coded for the small
// decoder the file's prolog defines.
#pragma once

#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODDocumentData;
struct ProgressReporter;

/// The run-length codes of one row: 0-127 announce code + 1 literal values, 128-253 a
/// repeat of 256 - code copies of the value after it.
std::vector<UInt8> encodeEPSRunLengthRow(const UInt8* values, SInt64 count);

/// Writes the image (32-bit, or 8-bit gray) as name in folder (type 'EPSF'). Options:
/// "ODSaveOptionEPSFProcess" 0 hexadecimal, 1 run-length (others are not built and
/// decline with a message); "ODSaveOptionEPSFLineEnding" 0 CR, 1 CR LF, 2 LF. A failed
/// write or a cancel abandons the file (the old one stays) and answers false.
bool writeEPSFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                    SInt64 height, const std::string& name, const FSRef* folder, const ODUserDefaultsStore* options,
                    int reportMode, ProgressReporter* progress, FSRef* written);

}  // namespace od
