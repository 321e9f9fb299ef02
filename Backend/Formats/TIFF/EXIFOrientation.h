// The TIFF structure inside an EXIF block, as the JPEG metadata scanner needs it: the
// image's orientation and where the embedded thumbnail lies.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Parses the directory chain of the TIFF data (byte order "II" or "MM", version 42 or
/// more, first directory at 8 or beyond and inside the data) into the document. The
/// outputs (each may be null): the thumbnail's offset (tag 513) and length (tag 514),
/// the value positions of 513 and 514 in the data (-1 when absent), and the orientation
/// (0 when nothing was parsed). Data of another byte order give 0 everywhere. The
/// ImageDescription stays out of the comment (a JPEG's comment is its comment segments).
void readEXIFOrientationAndThumbnail(ODBContextManager* context, ODDocumentData* document, const UInt8* data,
                                     SInt64 length, SInt16 reportMode, SInt32* thumbnailOffset,
                                     SInt32* thumbnailLength, SInt64* offsetValuePosition,
                                     SInt64* lengthValuePosition, SInt32* orientation, bool captionFromDescription);

}  // namespace od
