/*
 * Encodes images through an image destination that is created for exactly one image, given that
 * image, finalized and then released. The file writers differ only in the type they pass on, and
 * the JPEG functions share one routine that encodes into a byte vector.
 */
#include "Backend/Utils/ODQImageIO.h"

namespace od {

void ODQWriteImageToPath(CGImageRef image, const std::string& path, const char* type) {
  CGImageDestinationRef d = CGImageDestinationCreateWithURL(path, type, 1);
  if (!d) return;
  CGImageDestinationAddImage(d, image, nullptr);
  CGImageDestinationFinalize(d);
  CGImageDestinationRelease(d);
}

void ODQWriteImageAsGIF(CGImageRef image, const std::string& path) { ODQWriteImageToPath(image, path, kUTTypeGIF); }
void ODQWriteImageAsJPEG(CGImageRef image, const std::string& path) { ODQWriteImageToPath(image, path, kUTTypeJPEG); }
void ODQWriteImageAsPNG(CGImageRef image, const std::string& path) { ODQWriteImageToPath(image, path, kUTTypePNG); }

std::vector<std::uint8_t> ODQCreateJPEGBytesFromContext(CGContextRef context,
                                                        const CGImageDestinationProperties* properties) {
  std::vector<std::uint8_t> data;
  if (!context) return data;
  // The destination writes into the local vector, so it has to be released before the vector is
  // returned.
  CGImageDestinationRef d = CGImageDestinationCreateWithData(&data, kUTTypeJPEG, 1);
  if (!d) return data;
  CGPtr<CGImage> image(CGBitmapContextCreateImage(context));
  if (image) {
    CGImageDestinationAddImage(d, image.get(), properties);
    // A failed finalize may leave partial bytes behind; clearing them keeps empty as the one sign
    // of failure.
    if (!CGImageDestinationFinalize(d)) data.clear();
  }
  CGImageDestinationRelease(d);
  return data;
}

std::vector<std::uint8_t> ODQCreateJPEGBytes(CGContextRef context) {
  return ODQCreateJPEGBytesFromContext(context, nullptr);
}

std::vector<std::uint8_t> ODQCreateJPEGBytesWithQuality(CGContextRef context, float quality) {
  CGImageDestinationProperties p;
  p.lossyCompressionQuality = quality;
  // Passing the address of a local is fine because the destination that uses it is released before
  // the call returns.
  return ODQCreateJPEGBytesFromContext(context, &p);
}

}  // namespace od
