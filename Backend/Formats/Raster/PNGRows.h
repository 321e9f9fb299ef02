// Row geometry and row filters of PNG, shared by the PNG reader, the APNG frame
// decoder and the PNG writer: Adam7 pass sizes, packed row sizes, the five row
// filters in both directions, and the conversion of unfiltered rows into the pixel
// layouts of the image record's worlds.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zlib.h>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Adam7 pass geometry (passes 0 to 6): first column and row, column and row steps.
inline constexpr int kAdam7StartX[7] = {0, 4, 0, 2, 0, 1, 0};
inline constexpr int kAdam7StartY[7] = {0, 0, 4, 0, 2, 0, 1};
inline constexpr int kAdam7StepX[7] = {8, 8, 4, 4, 2, 2, 1};
inline constexpr int kAdam7StepY[7] = {8, 8, 8, 4, 4, 2, 2};

/// Columns of a pass for an image of this width (0 when the pass has none).
SInt64 getAdam7PassWidth(SInt64 width, int pass);
/// Rows of a pass for an image of this height (0 when the pass has none).
SInt64 getAdam7PassHeight(SInt64 height, int pass);

/// Samples per pixel of a PNG colour type: 4 (RGBA), 2 (grey + alpha), 3 (RGB), else 1.
int pngSamplesPerPixel(int colourType);
/// Bytes of one row of width pixels after the filter byte; 0 for widths of 0 or less.
SInt64 pngPackedRowBytes(SInt64 width, int bitDepth, int colourType);
/// Bytes the image data of a width × height image inflates to when complete: every row
/// of every pass with its filter byte.
std::uint64_t pngInflatedImageBytes(SInt64 width, SInt64 height, int bitDepth, int colourType, bool interlaced);
/// Most bytes one byte of deflate data can become: a 258-byte match in two bits.
inline constexpr std::uint64_t kDeflateMaxExpansion = 1032;
/// Bytes per complete pixel as the filters use it (at least 1).
int pngFilterBytesPerPixel(int bitDepth, int colourType);
/// Whether the pair is one the PNG format defines.
bool isValidPNGDepth(int colourType, int bitDepth);

/// Undoes filter type `filter` on length bytes of row in place, with prev the previous
/// unfiltered row (zeros at the start of an image or pass). False for a type above 4,
/// which leaves the row as it came.
bool unfilterPNGRow(UInt8 filter, UInt8* row, const UInt8* prev, std::size_t length, int bytesPerPixel);
/// Filters row into out (length bytes) with filter type 0 to 4 against the previous
/// unfiltered row.
void applyPNGFilter(int filter, const UInt8* row, const UInt8* prev, UInt8* out, std::size_t length,
                    int bytesPerPixel);

/// Bits per pixel of the world a PNG of this colour type and depth is read into
/// (the depth itself up to 8 bits of grey or indices, 16 for 16-bit grey, else 32 or 64).
int pngWorldBitsPerPixel(int colourType, int bitDepth);
/// Converts one unfiltered row of width pixels into the world layout: packed rows as
/// they are, 16-bit grey big-endian as in the file, 8-bit samples as A, R, G, B (grey +
/// alpha as A, g, g, g; RGB leaves A at 0), 16-bit samples as little-endian R, G, B, A
/// words. With bgr the 8-bit colour samples arrive blue, green, red (Apple-optimised
/// files), and their premultiplied colours are divided by the alpha again.
void storePNGRowPixels(const UInt8* row, UInt8* out, SInt64 width, int colourType, int bitDepth, bool bgr);
/// Places the pixels of one Adam7 pass row (already in the world layout, packed
/// left to right) at the pass's columns of a world row.
void storeAdam7PassRow(const UInt8* passPixels, SInt64 passWidth, UInt8* worldRow, int pass, int bitsPerPixel);

/// Where a row-by-row inflation gets its compressed bytes: a list of pieces of one
/// buffer (the data of consecutive chunks), handed to zlib one after the other.
struct PNGDataPieces {
  const UInt8* base = nullptr;
  const std::uint64_t* offsets = nullptr;
  const std::uint32_t* lengths = nullptr;
  std::size_t count = 0;
  std::size_t next = 0;
};

/// Result of inflating one row.
enum class PNGRowStatus { filled, damaged, streamEnd, exhausted };

/// Inflates up to `length` bytes into out, feeding pieces as zlib asks for them, and
/// stores how many it wrote: filled when out is full, streamEnd when the stream ended,
/// damaged on a zlib data error, exhausted when the pieces ran out. With chainStreams a
/// stream that ends is followed by the next one in the data (Apple-optimised files may
/// deflate each chunk on its own).
PNGRowStatus inflatePNGData(z_stream* stream, PNGDataPieces* pieces, UInt8* out, std::size_t length,
                            bool chainStreams, std::size_t* produced);

/// Inflates exactly `length` bytes into out, feeding pieces as zlib asks for them.
/// streamEnd when the stream ended (out may be partly filled; the rest is zeroed),
/// damaged on a zlib data error, exhausted when the pieces ran out first (the rest
/// zeroed), else filled; chainStreams as for inflatePNGData.
PNGRowStatus inflatePNGRow(z_stream* stream, PNGDataPieces* pieces, UInt8* out, std::size_t length,
                           bool chainStreams = false);

}  // namespace od
