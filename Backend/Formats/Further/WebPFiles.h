// WebP pictures through libwebp: the reader takes files named .webp, with the ICC
// profile, XMP packet and EXIF block of the extended container and its alpha flag; the
// writer encodes the saved picture lossy or lossless and, when asked, wraps it with the
// document's metadata chunks.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct DetectionRequest;
struct ODGWorld;

/// The largest picture (width × height) decoded, whatever the data's budget allows.
inline constexpr SInt64 kWebPMaxPixelCount = SInt64(1) << 28;

/// What decodeWebPData found: a picture without alpha as the layer's 32-bit xRGB context,
/// or, when asked for, as 24-bit rows; a picture with alpha as 32-bit A, R, G, B rows, the
/// colours as decoded (not premultiplied); and the chunks of the container, each a new
/// SizedBlock (null when absent).
struct WebPDecoded {
  CGContextRef context = nullptr;
  /// With rgbRows, a picture without alpha: its R, G, B bytes (context stays null).
  ODGWorld* rgbRows = nullptr;
  /// A picture with alpha: its A, R, G, B bytes (context stays null).
  ODGWorld* argbRows = nullptr;
  void* icc = nullptr;
  SInt64 iccLength = 0;
  void* xmp = nullptr;
  SInt64 xmpLength = 0;
  void* exif = nullptr;
  SInt64 exifLength = 0;
  /// The container's alpha flag (0x10 of the extended header).
  bool alpha = false;
};

/// Releases the context and the rows and frees the blocks; the record is left empty.
void releaseWebPDecoded(WebPDecoded* decoded);

/// Decodes the bytes. False (out empty) when they are no WebP bitstream, when the
/// picture exceeds kWebPMaxPixelCount or the budget of the data, or when memory is
/// short. A container whose chunks cannot be walked still gives its picture. With
/// rgbRows a picture without alpha comes back in out->rgbRows, not widened.
bool decodeWebPData(const UInt8* bytes, SInt64 length, WebPDecoded* out, bool rgbRows = false);

/// Reads a file whose name ends in ".webp" (any letter case) into the document: the
/// picture into the current layer (its alpha kept only when the container says it has
/// alpha), Format 'webp', the profile, XMP and EXIF. A picture without alpha that the
/// job writes unchanged (picturePassesUnchanged) is handed over as its 24-bit rows,
/// widened only if something asks for the layer's pixels. Reports nothing: false when
/// the name or the data is not WebP.
bool readWebPImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                   const std::string& fileName, int reportMode);
bool readWebPImageRequest(DetectionRequest& request);

/// The metadata an encoding wraps with the bitstream (each written only when its
/// length is above 0).
struct WebPChunks {
  const void* icc = nullptr;
  SInt64 iccLength = 0;
  const void* xmp = nullptr;
  SInt64 xmpLength = 0;
  const void* exif = nullptr;
  SInt64 exifLength = 0;
};

/// Encodes width × height pixels of a 32-bit alpha-first or 64-bit RGBA context into
/// the open fork: lossless or lossy at quality, with alpha from alphaMask (an 8- or
/// 16-bit inverted mask, 0 opaque) when given, else from the context's own alpha, when
/// withAlpha; with storeMetadata the extended container with the chunks. True when a
/// non-empty result was written.
bool encodeWebPContext(CGContextRef image, CGContextRef alphaMask, SInt64 width, SInt64 height, FSIORefNum fork,
                       float quality, bool withAlpha, bool lossless, bool storeMetadata, const WebPChunks& chunks);

/// Writes the picture as a WebP file name in folder with the save options (lossless,
/// quality, metadata). The file replaces a same-named one only when the encoding
/// worked. True when written; *written receives the file.
bool writeWebPImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef alphaMask,
                    SInt64 width, SInt64 height, const std::string& name, const FSRef* folder,
                    const ODUserDefaultsStore* options, int reportMode, FSRef* written);

}  // namespace od
