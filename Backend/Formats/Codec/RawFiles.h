// Headerless pixel files: RAW files written with an optional header of width, height and
// depth (rows of the image as they are, 32-bit images in one of six channel orders,
// interleaved or in planes, every frame of an animation one after the other), and three
// readers of headerless files recognised by name: RAW files with their size in an '8BIM'
// resource, RGB files of 16-bit pixels after an 8-byte header, and "cpbitmap" wallpapers.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Writes the image (every frame of an animation) as a RAW file; true when all was
/// written. A failed write or a cancel leaves an existing file of the name as it was.
bool writeRawImage(const CodecWriteArgs& args);

/// RAW files whose resource fork holds '8BIM' 1029 with their size (8 bits per channel).
bool readRawImageWithSizeResource(const CodecReadArgs& args);
/// RGB files: width and height (little-endian) at 4 and 6, 16-bit 4-4-4-4 pixels from 8.
bool readRGB16Image(const CodecReadArgs& args);
/// "cpbitmap" files: blue, green, red, alpha pixels, the size by the file's length.
bool readCPBitmapImage(const CodecReadArgs& args);
void registerRawFileReaders();

}  // namespace od
