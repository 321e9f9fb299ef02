// The C interface of the MrSID decoding library (libltidsdk) that the glue calls, as a
// layer of our own over GDAL: a MrSID file is opened by GDAL's "MrSID" driver alone
// (GDAL loads it as a plug-in; Debian ships none), and a scene is read band by band at a
// magnification. GDAL itself is mapped at the first call. Internal to this folder.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct LTICImage;
using LTICImageHandle = LTICImage*;
using LTICStatus = SInt32;

/// Statuses of the layer: the decoder is not installed, the file does not open, a
/// scene that does not lie in the picture, memory short while decoding.
inline constexpr LTICStatus kLTICNoDecoder = 50000;
inline constexpr LTICStatus kLTICCannotOpen = 50001;
inline constexpr LTICStatus kLTICBadScene = 50002;
inline constexpr LTICStatus kLTICOutOfMemory = 50014;
/// Colour space codes: grey, grey with alpha, RGB, CMYK, and four bands that fill the
/// four bytes of a 32-bit pixel one to one (alpha first).
inline constexpr SInt32 kLTICColorSpaceRGB = 2;
inline constexpr SInt32 kLTICColorSpaceCMYK = 3;
inline constexpr SInt32 kLTICColorSpaceGray = 4;
inline constexpr SInt32 kLTICColorSpaceGrayAlpha = 5;
inline constexpr SInt32 kLTICColorSpaceFourBands = 1026;

/// Where the decoder is looked for: our Plug-ins folder beside GDAL's own (to be set
/// before the first call), and the GDAL driver that decodes (tests name GeoTIFF's).
void lticSetPluginsFolder(const std::string& folder);
void lticSetDriverName(const std::string& gdalDriverName);
/// Whether GDAL loads and registers the decoder's driver.
bool lticDecoderInstalled();

LTICStatus ltic_openMrSIDImageFile(LTICImageHandle* image, const char* path);
UInt32 ltic_getWidth(LTICImageHandle image);
UInt32 ltic_getHeight(LTICImageHandle image);
SInt32 ltic_getColorSpace(LTICImageHandle image);
UInt16 ltic_getNumBands(LTICImageHandle image);
double ltic_getMinMagnification(LTICImageHandle image);
double ltic_getMaxMagnification(LTICImageHandle image);
/// The scene of width × height pixels at the magnification, its top left at (x, y) in
/// magnified pixels, into one buffer of width × height bytes per band, row after row;
/// what of the scene lies outside the picture is left as the buffers held it.
LTICStatus ltic_decode(LTICImageHandle image, double x, double y, double width, double height, double magnification,
                       UInt8** bandBuffers);
void ltic_closeImage(LTICImageHandle image);

}  // namespace od
