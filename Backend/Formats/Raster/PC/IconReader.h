// Reading Windows icons and cursors (ICO, CUR) and animated cursors (ANI, a RIFF file
// of icons). Icons hold device-independent bitmaps of 1, 2, 4, 8, 24 or 32 bits with
// a one-bit AND mask behind the pixel rows, or (Windows Vista's and later icons) a PNG
// stream, which the PNG reader reads.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;
struct SubImageState;

/// Icon chunks an animated cursor's table records.
inline constexpr int kANIMaxIcons = 1000;

/// Reads one image of the icon or cursor file in bytes into the document. The name's
/// extension must be ICO or CUR. alertMode is also the sub-image mode; with preview (or
/// the bestByDefaultICO preference, when no sub-image state is given) the richest and
/// largest entry is taken. False without a message when the file is not one it reads;
/// false with a message, and *refused (when given) set, when the entry read is a PNG
/// stream that does not decode.
bool readICOImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int alertMode, bool preview, SubImageState* subImageState,
                  bool* refused = nullptr);

/// Reads an animated cursor (extension ANI) into the document's film, one frame per
/// icon chunk, and its first icon as the image.
bool readANIImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int alertMode, SubImageState* subImageState);

/// The readers in the form format detection and the open dispatch call them.
bool readICOImageRequest(DetectionRequest& request);
bool readANIImageRequest(DetectionRequest& request);

/// Registers both readers with format detection under their probe-chain rows.
void registerIconProbeReaders();

}  // namespace od
