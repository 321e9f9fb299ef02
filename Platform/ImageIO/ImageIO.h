// Image destinations under the ImageIO names the core calls: one image written as PNG
// (libpng), JPEG (libjpeg-turbo), TIFF (libtiff) or GIF (giflib), to a file or into memory. Nothing
// above this layer includes those libraries' headers.
//
// What is written, by the image's colour model and depth:
//   grey: PNG, TIFF 8 or 16-bit grey; JPEG 8-bit grey.
//   RGB and indexed: 8 or 16-bit RGB, with alpha (PNG straight, TIFF associated) when the
//     image has alpha; JPEG 8-bit RGB without alpha (premultiplied colours, so over black).
//   CMYK: TIFF 8 or 16-bit separated (0 = no ink); JPEG 8-bit CMYK stored inverted with the
//     Adobe marker, as the print applications read it; PNG converts to RGB.
//   GIF: 8-bit RGB through a palette of the image's own colours when it has at most 256,
//     else of 256 colours quantised by median cut; alpha below half is the transparent
//     entry (GIF89a).
// Samples deeper than 8 bits are written as 16 bits (JPEG, GIF: 8). The ICC profile of the
// image's colour space is embedded when there is one and it fits the written model.
// Image masks are refused. Nothing else is written but the resolution a TIFF page is
// given: no metadata. A TIFF destination may hold several images, one page each.
//
// A file destination writes into a new temporary file beside the target and renames it
// over the target only when everything was written, so a failed write leaves any
// existing file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Uniform type identifiers of the formats.
extern const char* const kUTTypePNG;
extern const char* const kUTTypeJPEG;
extern const char* const kUTTypeTIFF;
extern const char* const kUTTypeGIF;

/// The properties an image is added with (the one key the core uses).
struct CGImageDestinationProperties {
  /// kCGImageDestinationLossyCompressionQuality: 0 to 1; none for the default (0.75).
  std::optional<double> lossyCompressionQuality;
  /// kCGImagePropertyTIFFCompression: 5 writes LZW-compressed strips; 4 writes an 8-bit
  /// grey image as line art, one bit a pixel (black below half) in CCITT Group 4 (other
  /// images as none); none (or any other value) uncompressed ones.
  std::optional<int> tiffCompression;
  /// kCGImagePropertyDPIWidth and kCGImagePropertyDPIHeight: the pixels per inch a TIFF
  /// page records (none: no resolution is written).
  std::optional<double> dpiWidth, dpiHeight;
};

struct CGImageDestination;
using CGImageDestinationRef = CGImageDestination*;

/// A destination writing a file of the type at path; null for a type not written here,
/// a count other than 1 (TIFF: 0), an empty path or a path naming a folder.
CGImageDestinationRef CGImageDestinationCreateWithURL(const std::string& path, const char* type,
                                                      std::size_t count);
/// A destination appending the encoded file to *data at Finalize; null as above.
CGImageDestinationRef CGImageDestinationCreateWithData(std::vector<std::uint8_t>* data, const char* type,
                                                       std::size_t count);
/// Adds the image (retained until the destination goes); images beyond the count the
/// destination was made for do not count.
void CGImageDestinationAddImage(CGImageDestinationRef d, CGImageRef image,
                                const CGImageDestinationProperties* properties);
/// Encodes and writes; false when there is no image or writing fails (a file's write
/// leaves the reason in errno).
bool CGImageDestinationFinalize(CGImageDestinationRef d);
void CGImageDestinationRelease(CGImageDestinationRef d);

}  // namespace od
