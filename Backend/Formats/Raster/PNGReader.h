// Reading PNG, animated PNG, Apple-optimised PNG (CgBI) and JNG files into the image
// record: one bounds-checked pass over the chunks, then the zlib image data decoded row
// by row with our own filter code.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

/// Largest width × height a PNG is read at; larger headers fail as memory shortage.
inline constexpr SInt64 kPNGMaxPixelCount = SInt64(1) << 28;

/// Reads the PNG or JNG held in bytes (length bytes) into the document's record. The
/// file name names the file in messages, the alert mode goes to the error reporters,
/// progress may be null; file (may be null) is the file the bytes came from. True when
/// an image was read. The bytes are not changed.
bool readPNGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                  const std::string& fileName, int alertMode, ProgressReporter* progress, const FSRef* file);

/// For a file name with the extension SKP: the PNG that starts within the first 4,096
/// bytes is read with readPNGImage, and the record's format name becomes "SKP". False
/// for other extensions or when no PNG signature lies within that window.
bool readSKPPreviewImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                         const std::string& fileName, int alertMode, ProgressReporter* progress);

/// The two readers in the form format detection and the open dispatch call them.
bool readPNGImageRequest(DetectionRequest& request);
bool readSKPPreviewRequest(DetectionRequest& request);

/// Registers both readers with format detection under their probe-chain rows.
void registerPNGProbeReaders();

}  // namespace od
