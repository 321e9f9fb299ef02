// JPEG XR (HD Photo, Windows Media Photo) through jxrlib, which runs in a process of its
// own (ordalith-jxr, JXRDecoder/): grey, RGB and CMYK pictures with their alpha, 8 bits a
// sample where the file has 8 or fewer, else 16 (fixed-point, half and floating-point
// samples from 0 to 1 over the 16-bit range). A damaged file that makes jxrlib crash ends
// that process and is reported as damaged.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct DetectionRequest;

/// A picture as the decoder answers it: rows of width pixels, each its components (1
/// grey, 3 RGB, 4 CMYK) and then its alpha, sampleBytes a sample (two-byte samples
/// little-endian), the alpha not premultiplied.
struct JXRPicture {
  SInt64 width = 0, height = 0;
  int components = 0;
  bool alpha = false;
  int sampleBytes = 0;
  SInt64 xResolution100 = 0, yResolution100 = 0;
  std::vector<UInt8> samples;
};

enum class JXRDecodeResult { decoded, notJPEGXR, damaged, unreadFormat, noDecoder };

/// Decodes the file in the decoder process, within the picture budget of its length.
JXRDecodeResult decodeJXRFile(const std::string& path, JXRPicture* picture);

/// Files named .wdp, .hdp or .jxr (any case); Format '.wdp'.
bool readJPEGXRImageRequest(DetectionRequest& request);

}  // namespace od
