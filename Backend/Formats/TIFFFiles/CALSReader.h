// CALS raster files of type 1: a 2,048-byte header of eleven 128-byte text records read
// (density, pel count, orientation among them) and one T.6 coded page behind it. The
// records also become the image's comment.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

/// Offset of the coded page: files shorter than this are not read.
inline constexpr SInt64 kCALSHeaderSize = 2048;

/// Reads a CALS type 1 raster file (it begins with "srcdocid:") into the document as a
/// one-bit image. False without a message for another file, a file shorter than its
/// header, or a pel count below 1. Damaged coded data reports message 45, keeps the
/// rows decoded and marks the load of fileName damaged; the result is then true unless
/// the user cancelled.
bool readCALSImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length, int mode,
                   ProgressReporter* reporter, const std::string& fileName = std::string());

/// The reader in the form format detection and the open dispatch call it.
bool readCALSImageRequest(DetectionRequest& request);
/// Registers the reader with format detection under its probe-chain row.
void registerCALSProbeReader();

}  // namespace od
