// RTF out: a document holding the picture as an embedded PNG (\pict\pngblip), so that
// word processors show it.
#pragma once

#include <string>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODDocumentData;
struct ProgressReporter;

/// Writes the bytes as upper-case hexadecimal lines of lineDigits digits with CR LF
/// between them (none after the last), reporting progress; false after a failed write
/// or a cancel.
bool writeHexLinesToFork(ODBContextManager* context, FSIORefNum fork, const UInt8* bytes, std::size_t count,
                         std::size_t lineDigits, int reportMode, ProgressReporter* progress);

/// Writes the image as name in folder (type 'RTF ', creator 'ODLT'). Only a whole file
/// replaces an old one: a failed write or a cancel abandons the new file and answers
/// false; a picture that cannot be encoded creates nothing.
bool writeRTFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                   SInt64 height, const std::string& name, const FSRef* folder, int reportMode,
                   ProgressReporter* progress, FSRef* written);

}  // namespace od
