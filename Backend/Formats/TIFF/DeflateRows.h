// Deflate-compressed pixel rows (TIFF Deflate strips and JIF image data): one zlib block is
// inflated into a scratch buffer and its samples are converted row by row into the pixel
// layout of an ODGWorld. Wider samples are reduced to their most significant byte, IEEE
// floating-point samples are scaled from 0..1 to 0..255.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Inflates `dataLength` bytes and converts `rowCount` rows of `width` pixels of
/// `sourceBitsPerPixel` bits (1, 2, 4, 8, 16, 24, 32, 48, 64, 96 or 128) into the rows at
/// `output`, `outputRowBytes` apart, for a world of `outputBitsPerPixel` bits. No row is
/// written beyond `outputRowBytes` bytes.
///  - alphaLast: four-sample pixels put their fourth sample into the first output byte.
///  - predictor 2: TIFF horizontal differencing of 16- and 32-bit samples is undone here;
///    differencing of 8-bit samples is left to the caller, who undoes it in the world.
///  - littleEndian: byte order of multi-byte samples (floating point included).
///  - samplesPerPixel: 0 counts as 4 at 32 bits per pixel.
///  - sampleFormat 3: IEEE floating point; any other value: unsigned integer.
///  - paddedRows: rows below 8 bits per pixel start on a byte (TIFF); otherwise the pixels of
///    successive rows follow each other (JIF).
/// False when the scratch buffer cannot be had (nothing written), or when zlib asks for a
/// preset dictionary (the rows are converted from what arrived). A damaged stream still
/// gives true with the rows converted from what was inflated, zeros beyond; *damaged
/// (when given) tells it: zlib found the stream's codes or its checksum wrong, the
/// stream or its data ended before the rows were full, or the data ended before the
/// stream's end (what follows the rows is inflated and dropped, to reach its checksum).
bool inflateSampleRows(const UInt8* data, UInt8* output, SInt64 dataLength, SInt32 sourceBitsPerPixel, SInt32 width,
                       SInt32 rowCount, SInt64 outputRowBytes, SInt32 outputBitsPerPixel, bool alphaLast,
                       SInt32 predictor, bool littleEndian, SInt32 samplesPerPixel, SInt32 sampleFormat,
                       bool paddedRows, bool* damaged = nullptr);

/// Undoes TIFF predictor 2 over one row in place: each sample from the second pixel on gets
/// the same sample of the previous pixel added (modulo 2^16 or 2^32). Host byte order.
void undoHorizontalDifferencing16(UInt16* samples, SInt64 pixelCount, SInt32 samplesPerPixel);
void undoHorizontalDifferencing32(UInt32* samples, SInt64 pixelCount, SInt32 samplesPerPixel);

}  // namespace od
