// Kodak Photo CD images through our discraster converter, which writes the pixels as a
// raw file: 32-bit little-endian width and height, then the RGB rows top to bottom.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODDocumentData;
struct DetectionRequest;

/// Reads discraster's raw file into the document (XRGB, Format 'PCDI', "PhotoCD"). A
/// header whose size the bytes do not hold, or a picture beyond the budget, fails with a
/// message in error; nothing is allocated before the size was checked.
bool readDiscrasterRaw(ODDocumentData* document, const UInt8* bytes, SInt64 length, std::string* error);

/// Files named *.pcd (any case): the converter runs on the file into a temporary raw
/// file, always deleted afterwards; its failure is reported with its message.
bool readPhotoCDImageRequest(DetectionRequest& request);

}  // namespace od
