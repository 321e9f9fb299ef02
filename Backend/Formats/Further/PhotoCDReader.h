// Kodak Photo CD images through our discraster converter, which writes the pixels as a
// raw file: 32-bit little-endian width and height, then the RGB rows top to bottom.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;
struct FSRef;

/// Reads discraster's raw file into the document (XRGB, Format 'PCDI', "PhotoCD"). A
/// header whose size the bytes do not hold, or a picture beyond the budget, fails with a
/// message in error; nothing is allocated before the size was checked.
bool readDiscrasterRaw(ODDocumentData* document, const UInt8* bytes, SInt64 length, std::string* error);

/// Runs the converter on the source into tempName in the temporary folder; outFile then
/// names the raw file. 0 when the converter ran to its end; otherwise its error and, in
/// message, what it said. The converter's output goes to standard error when
/// "ODUseVerboseConsole" is on.
OSErr runPhotoCDConverter(ODBContextManager* context, const FSRef* tempFolder, const std::string& tempName,
                          SInt32 reportMode, FSRef* outFile, FSRef source, std::string* message = nullptr);

/// Files named *.pcd (any case): the converter runs on the file into a temporary raw
/// file, always deleted afterwards; its failure is reported with its message.
bool readPhotoCDImageRequest(DetectionRequest& request);

}  // namespace od
