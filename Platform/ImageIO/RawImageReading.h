// The platform reader of camera raw files: LibRaw, in process, develops a raw file
// (from memory or from its path) into a new RGB bitmap context of 8 or 16 bits per
// component, with the options of the outside raw decoder, or hands back the file's
// embedded thumbnail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageIOReading.h"

namespace od {

/// The development options, as the raw decoder's command line names them.
struct RawDevelopOptions {
  bool sixteenBit = false;
  /// Linear output (-4 with -6): no tone curve and no automatic brightening.
  bool linear = false;
  bool halfSize = false;
  /// Interpolation quality (-q): 0 bilinear ... 3 AHD; below 0 the default.
  int quality = -1;
  bool cameraWhiteBalance = false;   // -w
  bool autoWhiteBalance = false;     // -a
  double brightness = 1.0;           // -b
  bool fourColor = false;            // -f
  int blackLevel = -1;               // -k, below 0 the file's
  /// The colour space developed into (-o): 1 sRGB, 2 Adobe RGB (1998).
  int outputColor = 1;
  /// The largest picture (raw and developed pixels) developed.
  std::int64_t maxPixels = std::int64_t(1) << 28;
};

/// Develops the raw file: bytes in memory when given, else the file at path. 0, -11
/// when LibRaw does not know the file or cannot develop it, -108 when the picture
/// exceeds maxPixels or memory is short. result->formatName is "RAW" and the camera.
int readRawImageWithLibRaw(const std::uint8_t* bytes, std::int64_t length, const std::string& path,
                           const RawDevelopOptions& options, ImageIOReadResult* result);

/// Whether LibRaw knows the file (it opens and its sizes are read).
bool isRawFileKnownToLibRaw(const std::uint8_t* bytes, std::int64_t length, const std::string& path);

/// The embedded thumbnail's bytes when it is a JPEG stream; false when there is none
/// or it is no JPEG.
bool extractRawThumbnailJPEGWithLibRaw(const std::uint8_t* bytes, std::int64_t length, const std::string& path,
                                       std::vector<std::uint8_t>* jpeg);

}  // namespace od
