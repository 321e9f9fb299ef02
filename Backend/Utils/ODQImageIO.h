// Writing images to files and to JPEG data through the image destinations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageIO.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Writes the image as the only image of a new file of the type (a uniform type
/// identifier) at path, a leading tilde standing for the home folder. Failures are not
/// reported; an existing file is replaced only by a completely written one.
void ODQWriteImageToPath(CGImageRef image, const std::string& path, const char* type);
/// GIF, PNG and JPEG files; a GIF holds at most 256 colours (chosen by quantising
/// when the image has more) and makes pixels of little alpha transparent.
void ODQWriteImageAsGIF(CGImageRef image, const std::string& path);
void ODQWriteImageAsJPEG(CGImageRef image, const std::string& path);
void ODQWriteImageAsPNG(CGImageRef image, const std::string& path);

/// A JPEG of the context's image written with the properties (null: defaults); empty
/// when the context is null or the JPEG cannot be made.
std::vector<std::uint8_t> ODQCreateJPEGBytesFromContext(CGContextRef context,
                                                        const CGImageDestinationProperties* properties);
std::vector<std::uint8_t> ODQCreateJPEGBytes(CGContextRef context);
/// quality 0 to 1.
std::vector<std::uint8_t> ODQCreateJPEGBytesWithQuality(CGContextRef context, float quality);

}  // namespace od
