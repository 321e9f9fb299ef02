#include "Backend/Formats/JPEGFiles/JPEGReader.h"

namespace od {

// Placeholder until the JPEG document reader lands: no picture is decoded.
bool readJPEGImage(ODBContextManager*, ODDocumentData*, const UInt8*, SInt32, const FSRef*, OSType, SInt32, bool, SInt32,
                   SInt16, SInt32, bool, SInt32, SInt32) {
  return false;
}

void resetEXIFOrientationOfDocument(ODDocumentData*) {}

}  // namespace od
