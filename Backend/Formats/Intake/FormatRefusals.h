// Formats that detection recognises and does not read: AOL's compressed ART images,
// LWF and LDF files and ZVI files. Each probe tells the user where that is due and always
// declines, so detection goes on with the following readers.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;

/// "JG" at the start: an open from the interface (alert kind 0) explains that ART
/// files cannot be imported; nothing otherwise. False.
bool refuseARTImage(const UInt8* bytes, SInt64 length, const std::string& fileName, int alertKind);
/// "II" at the start of a file named *.ldf: message 268. False.
bool refuseLDFImage(ODBContextManager* context, const UInt8* bytes, SInt64 length, const std::string& fileName,
                    int alertKind);
/// A first big-endian word 0x5756 or the extension LWF: message 268 with the file's
/// name. Never reads: false.
bool rejectLWFImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                    const std::string& fileName, int alertKind);
/// The LWF notice in the form the open dispatch calls it.
bool rejectLWFImageRequest(DetectionRequest& request);
/// ZVI files are not read, whatever they hold. False.
bool probeZVIImage(const UInt8* bytes, SInt64 length, const std::string& fileName);
/// The ZVI probe in the form format detection calls it.
bool probeZVIImageRequest(DetectionRequest& request);

}  // namespace od
