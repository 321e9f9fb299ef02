// Reading Windows and OS/2 bitmaps (BMP, DIB, and the PIX, BUM and HCP files that
// carry them) into the image record: every info header size, palette images (also
// run-length coded), 15/16-bit pixels in their four layouts, 24- and 32-bit pixels,
// DXT1/DXT3 blocks, and the variant whose header announces a JPEG stream. The row
// decoders serve the readers of bitmaps embedded in other formats as well.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

/// Largest width × height a bitmap is read at; larger headers fail as memory shortage.
inline constexpr SInt64 kBMPMaxPixelCount = SInt64(1) << 28;

/// Reads the bitmap held in data (length bytes) into the document's record. fileName
/// gives the extension and the name in messages; with skipRunLengthData run-length
/// coded pixels are left at index 0; mode is the report mode; progress may be null.
/// True when the bitmap was read. The bytes are not changed.
bool readBMPImage(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                  const std::string& fileName, bool skipRunLengthData, int mode, ProgressReporter* progress);

/// The bitmap inside a PhotoLine wrapper: data longer than 256 bytes that starts with
/// "FSPA" and holds "BM" at offset 128 is read from there (the caller's bytes stay as
/// they are); "PhotoLine" is recorded as the method. False for any other data.
bool readPhotoLineBMP(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                      const std::string& fileName, bool skipRunLengthData, int mode, ProgressReporter* progress);

/// The trial reader of load format 67: looks at the first two 16-bit values and
/// declines every file.
bool readFormat67Image(const UInt8* data, SInt64 length);

/// Run-length coded 8-bit (RLE8) and 4-bit (RLE4) rows from data[dataOffset] (the data
/// holds dataLength bytes) into destination rows of rowBytes bytes, the file's first
/// row being the last of height rows. Every write stays within destinationLength bytes
/// (which are cleared first); with skip only the clearing is done. Both record the
/// method ("RLE8", "RLE4") in the document when one is given.
void decodeRLE8Rows(ODDocumentData* document, const UInt8* data, SInt64 dataLength, UInt8* destination,
                    SInt64 dataOffset, SInt64 destinationLength, SInt64 rowBytes, SInt64 height, bool skip,
                    ProgressReporter* progress);
void decodeRLE4Rows(ODDocumentData* document, const UInt8* data, SInt64 dataLength, UInt8* destination,
                    SInt64 dataOffset, SInt64 destinationLength, SInt64 rowBytes, SInt64 height, bool skip,
                    ProgressReporter* progress);

/// Bottom-up 24-bit rows (blue, green, red; rows padded to 4 bytes) from
/// data[dataOffset] into top-down 32-bit rows (0, red, green, blue) destinationRowBytes
/// apart. A pixel whose bytes do not all lie below dataLength, and the rest of its row,
/// become 0.
void readDIB24Rows(const UInt8* data, UInt8* destination, SInt64 width, SInt64 height, SInt64 dataOffset,
                   SInt64 destinationRowBytes, SInt64 dataLength);
/// The same for 32-bit rows without padding (blue, green, red, alpha → alpha, red,
/// green, blue).
void readDIB32Rows(const UInt8* data, UInt8* destination, SInt64 width, SInt64 height, SInt64 dataOffset,
                   SInt64 destinationRowBytes, SInt64 dataLength);

/// The same for 16-bit 5-5-5 rows (padded to 4 bytes) into 32-bit rows (0, red, green,
/// blue).
void readDIB16Rows(const UInt8* data, UInt8* destination, SInt64 width, SInt64 height, SInt64 dataOffset,
                   SInt64 destinationRowBytes, SInt64 dataLength);

/// The readers in the form format detection and the open dispatch call them.
bool readBMPImageRequest(DetectionRequest& request);
bool readPhotoLineBMPRequest(DetectionRequest& request);

/// Registers both readers with format detection under their probe-chain rows.
void registerBMPProbeReaders();

}  // namespace od
