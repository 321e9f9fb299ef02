// The MrSID glue over the decoding library's interface (MrSIDDecodeLayer.h, which GDAL's
// "MrSID" driver backs: GDAL loads it as a plug-in; Debian ships none, the user installs
// it into GDAL's plug-in folder or into our Plug-ins folder, which is added to GDAL's
// driver path). The information call and the scene decoder serve the MrSID reader and
// the import dialog's preview; the switch says whether the decoder is there.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The marker item of the macOS decoder; it means nothing here (the start says so).
inline constexpr const char* kMrSIDMarkerName = "mrSIDv12.framework";

/// Colour space codes of getMrSIDImageInfo: grey, grey with alpha, RGB, CMYK, and four
/// bands that fill the four bytes of a 32-bit pixel one to one (alpha first).
inline constexpr SInt64 kMrSIDColorSpaceRGB = 2;
inline constexpr SInt64 kMrSIDColorSpaceCMYK = 3;
inline constexpr SInt64 kMrSIDColorSpaceGray = 4;
inline constexpr SInt64 kMrSIDColorSpaceGrayAlpha = 5;
inline constexpr SInt64 kMrSIDColorSpaceFourBands = 1026;

/// Decoder statuses that a smaller scene may avoid (the decoder ran out of memory at
/// this scale, or refused the scene's size); the reader's preview retries smaller.
inline constexpr SInt32 kMrSIDStatusOutOfMemory = 50014;
inline constexpr SInt32 kMrSIDStatusSceneTooLarge = 50015;
/// Opening failed (no such file, or the decoder does not take it).
inline constexpr SInt32 kMrSIDStatusCannotOpen = 50001;
/// The decoder is not installed.
inline constexpr SInt32 kMrSIDStatusNoDecoder = 50000;

/// The start's call with our Plug-ins folder: the folder is added to GDAL's driver
/// path (before GDAL is first mapped), beside GDAL's own plug-in folder.
void detectMrSIDPlugin(const std::string& pluginsFolder);
/// Whether MrSID files can be decoded: GDAL loads and registers its MrSID driver. Once
/// true it stays true for the run.
bool isMrSIDPluginPresent();
inline bool isMrSIDAvailable() { return isMrSIDPluginPresent(); }
/// The GDAL driver that decodes MrSID ("MrSID"). Tests put GeoTIFF's in its place, as
/// the MrSID driver is not free; the switch is then found again.
void setMrSIDDecoderDriver(const std::string& gdalDriverName);

/// Clears the outputs, opens the file with the decoder and gives its size, colour space
/// (the codes above) and the smallest and largest magnification it decodes at; 0, or
/// the open error (outputs then 0).
SInt32 getMrSIDImageInfo(const char* path, SInt32* width, SInt32* height, SInt64* colorSpace,
                         double* minMagnification, double* maxMagnification);

/// Decodes the source rectangle x0, y0 (inclusive) to x1, y1 (exclusive), scaled by
/// importWidth / (x1 - x0) in both directions, into importWidth x importHeight pixels
/// of rowBytes each: 32 bits per pixel with bands 0, 1, 2 in bytes 1, 2, 3 (a grey
/// picture's band in all three; byte 0 left as it was; colour space 1026 fills the four
/// bytes), 8 bits with band 0; the bands are decoded into buffers of their own first.
/// What of the rectangle lies outside the picture comes out black. Answers the open
/// error, -108 when the band buffers cannot be made, or 0; a decoding error goes to
/// *decodeError (the pixels are then not valid) with a diagnostic on standard error.
SInt32 decodeMrSIDScene(const char* path, UInt8* pixels, SInt64 rowBytes, SInt32 importWidth, SInt32 importHeight,
                        SInt32 bitsPerPixel, SInt64 x0, SInt64 y0, SInt64 x1, SInt64 y1, SInt32* decodeError);
/// The reader's name for the same decode.
inline SInt32 decodeMrSIDRegion(const char* path, UInt8* pixels, SInt64 rowBytes, SInt32 width, SInt32 height,
                                SInt32 bitsPerPixel, SInt64 x0, SInt64 y0, SInt64 x1, SInt64 y1, SInt32* status) {
  return decodeMrSIDScene(path, pixels, rowBytes, width, height, bitsPerPixel, x0, y0, x1, y1, status);
}

}  // namespace od
