// Pictures that are JPEG streams inside a container of their own, and raw YUV frames:
// PSF picture files, iPod thumbnail files (ITHMB), files with a JPEG stream behind a
// short header (SNX, and JPX files that hold plain JPEG), DSCIM camera files (j6i), HPI
// files (a JPEG picture with a PNG mask), and the notice on FlashPix files.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;
struct ProgressReporter;
struct SubImageState;

/// A raw ITHMB frame: 720 × 480 pixels in two interlaced fields.
inline constexpr SInt64 kITHMBFrameBytes = 691200;

/// Tells the user once that FlashPix data are not decoded (an alert in report modes 0
/// and 5, a log line in the others) for a ".FPX" compound file; never handles the file.
bool warnFlashPixImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                       const std::string& fileName, int reportMode);
/// PSF ("FSPA"): the JFIF pictures inside, as pages.
bool readPSFImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode, SubImageState* subImage);
/// ITHMB: a JPEG inside a longer file, else the raw frame.
bool readITHMBImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                    const std::string& fileName, int reportMode);
/// A JPEG stream within the first 2,048 bytes behind a header, for files of the given
/// extension; never a plain JPEG file.
bool readHeaderedJPEGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                           const std::string& fileName, int reportMode, const std::string& extension);
/// DSCIM (j6i): the JPEG at the offset its records give (moved to the buffer's start),
/// its date, and the non-square pixels made square.
bool readDSCIMImage(ODBContextManager* context, ODDocumentData* document, UInt8* bytes, SInt64 length,
                    int reportMode, ProgressReporter* progress);
/// HPI: the PNG part as the alpha, the JPEG part as the picture. Offsets and lengths
/// outside the data leave the file alone.
bool readHPIImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode);

/// The next JFIF start (FF D8 FF E0 00 10 'J') or JPEG start with APP0 (FF D8 FF E0)
/// lying wholly within the first length bytes, at or after *position; true with
/// *position on it.
bool findJFIFStart(const UInt8* bytes, SInt64 length, SInt64* position);
bool findJPEGAPP0Start(const UInt8* bytes, SInt64 length, SInt64* position);

/// The current picture scaled to width × height; true when it was replaced.
bool replaceContextWithScaledCopy(ODDocumentData* document, SInt64 width, SInt64 height);
/// A BCD byte as its number (0x99 → 99).
int decodeBCDByte(UInt8 value);
/// The raw frame's fields into 32-bit XRGB rows.
void convertITHMBFields(const UInt8* bytes, UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height);
/// Y, U and V as fractions of 1 into 16-bit R, G, B.
void convertYUVToRGB16(double y, double u, double v, std::uint16_t rgb[3]);

bool warnFlashPixImageRequest(DetectionRequest& request);
bool readPSFImageRequest(DetectionRequest& request);
bool readITHMBImageRequest(DetectionRequest& request);
bool readHeaderedJPEGImageRequest(DetectionRequest& request);
bool readDSCIMImageRequest(DetectionRequest& request);
bool readHPIImageRequest(DetectionRequest& request);

}  // namespace od
