// BPG pictures: the reader takes the container apart itself (BPGContainer) and decodes
// the colour and alpha HEVC streams with libde265, frame by frame for animations; the
// writer encodes with libx265 in process and wraps the streams in the container.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct DetectionRequest;

/// The largest picture (width × height) decoded, whatever the data's budget allows.
inline constexpr SInt64 kBPGMaxPixelCount = SInt64(1) << 28;

/// Reads a file whose first four bytes are 42 50 47 FB into the document: the first
/// frame into the current layer (64 bits per pixel above 8 bits per component, the
/// alpha inverted into an alpha context), the later frames of an animation into the
/// film, the EXIF block, ICC profile and XMP packet. False (nothing changed but the
/// line on standard error) when the bytes are no BPG file or cannot be decoded.
bool readBPGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  int reportMode);
bool readBPGImageRequest(DetectionRequest& request);

/// How writeBPGImage encodes.
struct BPGEncodeOptions {
  int quantizer = 28;    // 0 to 51
  int chromaFormat = 0;  // 0 4:2:0, 1 4:2:2, other 4:4:4
  int bitDepth = 8;      // 8, 10 or 12 (others to the next of these)
  bool lossless = false;
  int level = 8;  // 1 (fastest) to 9 (smallest)
};

/// Encodes width × height pixels of a 32-bit (xRGB or ARGB), 64-bit (RGBx or RGBA 16)
/// or 8-bit grey context into a whole BPG file: with alpha from alphaMask (an 8- or
/// 16-bit inverted mask) when given, else from the context's own alpha, when withAlpha;
/// the extensions (tag, bytes) in the header. Lossless files are RGB 4:4:4. False when
/// the encoder refuses.
bool encodeBPGContext(CGContextRef image, CGContextRef alphaMask, SInt64 width, SInt64 height, bool withAlpha,
                      const BPGEncodeOptions& options,
                      const std::vector<std::pair<UInt32, std::vector<UInt8>>>& extensions,
                      std::vector<UInt8>* file);

/// Writes the picture as a BPG file name in folder: the encoder settings from the
/// user's defaults, the profile and XMP as the save options say. The file replaces a
/// same-named one only when the encoding worked. True when written.
bool writeBPGImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef alphaMask,
                   SInt64 width, SInt64 height, const FSRef* folder, const std::string& name,
                   const ODUserDefaultsStore* options, int reportMode, FSRef* written);

}  // namespace od
