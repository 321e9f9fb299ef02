// Legacy pictures stored without compression: ZX Spectrum screens, Dune AAI, VITRONIC,
// VBM, BUF (hue, saturation and value planes), Voxel slices, Sinclair QL screens, the
// 8,000-byte ".D" screens, ART, ColoRIX and the 88 × 52 shape collections SHP.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Utils/Drawing/ODQColorConversions.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The RGB colour of an HSV colour, components 0 to 65,535 (the drawing layer's
/// conversion).
inline RGBColor convertHSVToRGB(const HSVColor& hsv) {
  RGBColor c{};
  ODQConvertHSVColorToRGB(hsv, &c);
  return c;
}

/// 6,912 bytes under a name ending in ".scr" (also when the file was opened as SCR).
bool readSpectrumSCRImage(const CodecReadArgs& args);
/// ".aai": width and height, then blue, green, red and alpha bytes.
bool readDuneAAIImage(const CodecReadArgs& args);
/// A width and grey rows; probed files need the extension "VTP".
bool readVitronicImage(const CodecReadArgs& args, bool probing);
bool readVBMImage(const CodecReadArgs& args);
/// Three 512 × 400 planes; probed files need the extension "BUF".
bool readBUFImage(const CodecReadArgs& args, bool probing);
bool readVoxelImage(const CodecReadArgs& args);
/// 32,768 bytes, read only in an interactive open (alert kind 0): any other run is
/// refused with the stop flag set, so that the caller knows the file was recognised.
bool readSinclairQLImage(const CodecReadArgs& args);
/// Whether the QL screens are read in the 512 × 256 four-colour mode (else 256 × 256
/// at eight colours); the high-resolution mode until told otherwise.
bool getQLHighResolutionMode();
void setQLHighResolutionMode(bool on);
bool readDotDImage(const CodecReadArgs& args);
bool readARTImage(const CodecReadArgs& args);
bool readColoRIXImage(const CodecReadArgs& args);
bool readSHPImage(const CodecReadArgs& args);

}  // namespace od
