// WebP pictures through libwebp: the reader takes files named .webp, with the ICC
// profile, XMP packet and EXIF block of the extended container and its alpha flag; the
// writer encodes the saved picture lossy or lossless and, when asked, wraps it with the
// document's metadata chunks.
#pragma once

#include <cstdint>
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

/// The most bytes the frame contexts of one animation take together, whatever the
/// file's length; frames beyond it (or beyond the readers' ceiling, or what the file's
/// length can buy) are not made.
inline constexpr std::uint64_t kWebPMaxFilmBytes = std::uint64_t(2) << 30;

/// What decodeAnimatedWebPData found in an animated file: the first composed frame as
/// A, R, G, B rows (the picture), each frame's composed canvas as a 32-bit context (A,
/// R, G, B with straight alpha when the container says it has alpha, else xRGB; a frame
/// that repeats the one before shares its context) with its delay in milliseconds, the
/// loop count (0: for ever) and, when a frame or the container does not decode, what is
/// damaged (the frames before it are kept).
struct WebPAnimation {
  struct Frame {
    CGPtr<CGContext> context;
    SInt32 delay = 0;
  };
  ODGWorld* firstFrame = nullptr;
  std::vector<Frame> frames;
  SInt32 loops = 0;
  bool alpha = false;
  /// Frames beyond the film's frame table or budget were not made; the count the
  /// animation announces.
  bool shortened = false;
  SInt64 totalFrames = 0;
  std::string damage;
};

/// Decodes an animated WebP file's frames through libwebp's animation decoder. False
/// (out empty) when the bytes are no animated WebP file, the canvas exceeds
/// kWebPMaxPixelCount or the data's budget, or memory is short; true otherwise, with
/// out->damage set when the container or a frame is damaged. With firstFrameOnly every
/// frame is still decoded (so that damage in a later one is known) but none is kept
/// beyond the first frame's rows.
bool decodeAnimatedWebPData(const UInt8* bytes, SInt64 length, WebPAnimation* out, bool firstFrameOnly);
/// Frees the rows and the frame contexts; the record is left empty.
void releaseWebPAnimation(WebPAnimation* animation);

/// Reads a file whose name ends in ".webp" (any letter case) into the document: the
/// picture into the current layer (its alpha kept only when the container says it has
/// alpha), Format 'webp', the profile, XMP and EXIF. A picture without alpha that the
/// job writes unchanged (picturePassesUnchanged) is handed over as its 24-bit rows,
/// widened only if something asks for the layer's pixels. An animated file becomes a
/// film of its composed frames (the first one the picture; a job that takes only the
/// first picture keeps no film); a damaged frame after the first is said and marks the
/// load damaged, a damaged container or first frame refuses the file saying so. Reports
/// nothing else: false when the name or the data is not WebP.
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
