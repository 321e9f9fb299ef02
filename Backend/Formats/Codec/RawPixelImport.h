// Raw samples without a file format around them, taken as a picture of a given shape.
// So far the one shape the thermal data of FLIR cameras needs: grey, unsigned 16-bit
// samples in either byte order.
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

inline constexpr SInt32 kRawLayoutGray = 0;
inline constexpr SInt32 kRawSamplesUnsigned16 = 4;
inline constexpr SInt32 kRawByteOrderBigEndian = 0;
inline constexpr SInt32 kRawByteOrderLittleEndian = 1;

/// The width x height samples from offset in data become the document's picture (a grey
/// 16-bit image, Format = fileType). False, and the document as it was, for another
/// layout or sample kind, a size below 1 or samples that would run past length.
bool importRawPixelData(ODBContextManager* context, ODDocumentData* document, OSType fileType, const UInt8* data,
                        SInt64 length, SInt64 width, SInt64 height, SInt32 layout, SInt32 sampleKind,
                        SInt32 byteOrder, SInt64 offset);

}  // namespace od
