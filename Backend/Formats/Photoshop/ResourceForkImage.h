// The early Photoshop file form: the header (resource '8BIM' 1000) and the colour table
// ('8BIM' 1003) stand in the file's resource fork, the data fork holds only the
// uncompressed channel planes. Named "8BIM (Photoshop)", file type '8BIM'.
#pragma once

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;
struct ProgressReporter;

/// Reads the image whose resources are in file's resource fork and whose planes are the
/// bytes (length bytes, the data fork). False without a message for a file without the
/// resources; message 36 for the modes 5 to 8; false with *handled set (may be null)
/// when the user stopped it.
bool readPhotoshopResourceForkImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                                    SInt64 length, int reportMode, ProgressReporter* progress, const FSRef* file,
                                    UInt8* handled);

bool readPhotoshopResourceForkImageRequest(DetectionRequest& request);

}  // namespace od
