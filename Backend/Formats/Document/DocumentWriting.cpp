/*
 * Finishes a save by writing and closing its fork, and turns bitmap contexts into compressed image
 * bytes in memory. JPEG takes one of two routes: xRGB rows go straight to the compressor, which
 * fills a temporary file that is read back, while other contexts, and xRGB ones whose compression
 * fails, go through an image destination. The encoders report nothing themselves; an empty vector
 * is their sign of failure.
 */
#include "Backend/Formats/Document/DocumentWriting.h"

#include <algorithm>
#include <cmath>

#include "Backend/Formats/Document/PostScriptReader.h"
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

bool writeAndCloseSaveFork(ODBContextManager* context, OpenSaveFork& fork, const std::string& name,
                           const void* bytes, std::size_t count, int reportMode) {
  // The fork writer takes a 32-bit count, so a larger size is refused here; the cast below would
  // turn 0x100000001 bytes into 1.
  if (count > 0xFFFFFFFFu) {
    reportFileError(context, paramErr, name, reportMode);
    return false;
  }
  // An empty block skips the write, so a caller that has already sent its data in pieces can pass
  // null and 0 just to close the fork.
  if (count > 0 && !writeForkBytesReportingError(context, fork.fork, UInt32(count), bytes, reportMode)) return false;
  // Cleared before the close: the destructor abandons a fork still marked open, and this one must
  // not be touched again once FSCloseFork has had it.
  fork.open = false;
  if (const OSErr closed = FSCloseFork(fork.fork); closed != noErr) {
    reportFileError(context, closed, name, reportMode);
    return false;
  }
  return true;
}

double jpegQualityOfStep(SInt64 step) {
  switch (step) {
    case 0: return 0.0;
    case 1: return 0.2;
    case 3: return 0.8;
    case 4: return 1.0;
    // Step 2 lands here together with the values outside 0 to 4.
    default: return 0.6;
  }
}

namespace {

/// The first width x height pixels of the context as an image (the whole context when it
/// is that size); null when it cannot be read.
CGImageRef imageOfContext(CGContextRef image, SInt64 width, SInt64 height) {
  CGImageRef whole = CGBitmapContextCreateImage(image);
  // A null image leaves here as well. Whichever image is returned belongs to the caller, who must
  // release it.
  if (!whole || (SInt64(CGImageGetWidth(whole)) == width && SInt64(CGImageGetHeight(whole)) == height))
    return whole;
  CGImageRef part = CGImageCreateWithImageInRect(whole, CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
  CGImageRelease(whole);
  return part;
}

}  // namespace

std::vector<UInt8> encodeContextImage(CGContextRef image, SInt64 width, SInt64 height, const char* type,
                                      const CGImageDestinationProperties& properties) {
  std::vector<UInt8> out;
  if (!image || width <= 0 || height <= 0) return out;
  CGImageRef picture = imageOfContext(image, width, height);
  if (!picture) return out;
  CGImageDestinationRef destination = CGImageDestinationCreateWithData(&out, type, 1);
  bool ok = destination != nullptr;
  if (ok) {
    CGImageDestinationAddImage(destination, picture, &properties);
    ok = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
  }
  CGImageRelease(picture);
  // A failed finalize may leave part of a stream behind, which must not pass for a picture.
  if (!ok) out.clear();
  return out;
}

namespace {

/// Whether the context's rows are 8-bit xRGB (the first byte unused or alpha), which the
/// compressor reads as they lie.
bool hasXRGBRows(CGContextRef image) {
  if (!image || !CGBitmapContextGetData(image) || CGBitmapContextGetBitsPerPixel(image) != 32 ||
      CGBitmapContextGetBitsPerComponent(image) != 8)
    return false;
  CGColorSpaceRef space = CGBitmapContextGetColorSpace(image);
  if (!space || CGColorSpaceGetModel(space) != kCGColorSpaceModelRGB) return false;
  const CGBitmapInfo info = CGBitmapContextGetBitmapInfo(image);
  const CGBitmapInfo order = info & kCGBitmapByteOrderMask;
  const CGImageAlphaInfo alpha = CGBitmapContextGetAlphaInfo(image);
  // Only the default byte order puts the unused byte first and red, green, blue after it in
  // memory.
  return order == kCGBitmapByteOrderDefault &&
         (alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaPremultipliedFirst);
}

}  // namespace

std::vector<UInt8> ODQCreateJPEGFromContext(CGContextRef image, SInt64 width, SInt64 height, double quality) {
  // 65500 is the largest side libjpeg accepts. The context must cover the wanted size because its
  // rows are read in place.
  if (width > 0 && height > 0 && width <= 65500 && height <= 65500 && hasXRGBRows(image) &&
      SInt64(CGBitmapContextGetWidth(image)) >= width && SInt64(CGBitmapContextGetHeight(image)) >= height) {
    // The rows go to the compressor from the context itself: no copy of the picture is
    // made on the way (a large picture's copies cost more than its compression).
    ODTemporaryFile jpeg("jpg");
    std::vector<UInt8> row(std::size_t(width) * 4);
    // Quality 0.6 becomes 60, and 0.0 is raised to 1, the lowest value on the compressor's scale.
    const int q = std::clamp(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), 1, 100);
    if (jpeg.ready &&
        compressPixelsToJPEGFile(jpeg.path.c_str(), static_cast<const UInt8*>(CGBitmapContextGetData(image)), 3, 32,
                                 CGBitmapContextGetBytesPerRow(image), int(width), int(height), q, 0, row.data(),
                                 nullptr, 72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                                 nullptr, -1, 1) == 0)
      return readFileWhole(jpeg.path);
  }
  CGImageDestinationProperties properties;
  properties.lossyCompressionQuality = quality;
  return encodeContextImage(image, width, height, kUTTypeJPEG, properties);
}

bool encodeContextAsJPEGHandle(CGContextRef image, SInt64 width, SInt64 height, SInt64 qualityStep,
                               std::vector<UInt8>* jpeg) {
  *jpeg = ODQCreateJPEGFromContext(image, width, height, jpegQualityOfStep(qualityStep));
  return !jpeg->empty();
}

}  // namespace od
