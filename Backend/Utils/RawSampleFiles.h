// Raw sample (RSB) files: a small little-endian header, the bit widths of the channels
// and uncompressed pixel rows.
//
// As read: version (LE32, low 16 bits count), width and height (LE32, 100-4096), for
// version 9 seven more header bytes, then the channel block: four LE32 numbers red,
// green, blue, alpha bits when red, green and blue are all 8 or less (a little-endian
// file); otherwise four BE32 numbers of which the low byte counts, alpha, red, green,
// blue (a big-endian file). Every width must be 8 or less. Versions other than 9 have
// 8 bytes after the block. Then height rows of width x (sum of the widths) / 8 bytes.
//
// As written: LE32 9, width, height, LE32 0, a 16-bit 0 and a 0 byte; the channel block
// as BE32 alpha, red, green, blue by kind; the rows; a 65-byte trailer.
//   kind 0: 0,8,8,8 - red, green, blue
//   kind 1: 8,8,8,8 - alpha, red, green, blue
//   kind 2: 0,5,6,5 - a 16-bit word, high byte first: red in bits 0-4, green 5-10, blue
//           11-15 (the order the reader takes fields in, so the kind reads back)
//   kind 3: 4,4,4,4 - (alpha AND 0xF0) OR (red >> 4), then (blue AND 0xF0) OR (green >> 4)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

inline constexpr std::size_t kRawSampleHeaderBytes = 19;
inline constexpr std::size_t kRawSampleTrailerBytes = 65;

/// Receives the decoded picture: the new 32-bit context (alpha, red, green, blue bytes;
/// premultiplied-first layout with alpha, unused-first without) and whether its alpha
/// counts. In the document this is the current layer's setCurrentContextsFromBitmap.
using RawSampleImageSink = std::function<void(CGContextRef context, bool keepAlpha)>;

/// Accepts only the format name "RSB"; parses the file, makes and fills a context of its
/// size, hands it to the sink and stores width, height and 32. False, with nothing
/// changed, for another format, a size outside 100-4096, a channel width above 8, a
/// header past the end of the bytes or a context that cannot be had.
bool readRawSampleImage(const RawSampleImageSink& sink, const char* formatName, const std::uint8_t* bytes,
                        std::size_t length, SInt32* outWidth, SInt32* outHeight, SInt32* outBitsPerPixel);

/// Writes the RSB file of a 32-bit context in kind 0-3 (other kinds: header and trailer
/// only). 1 when written; 0 when the context is not of 32 bits per pixel, memory is
/// short or the file cannot be written (an existing file is then left as it was).
int writeRawSampleFile(const std::string& posixPath, CGContextRef context, int kind);
/// Writes the 65-byte trailer; false when writing fails.
bool writeRawSampleTrailer(std::FILE* file);

}  // namespace od
