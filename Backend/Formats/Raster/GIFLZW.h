// The pixel data of GIF images: the variable-width LZW code stream packed least
// significant bit first into data sub-blocks of at most 255 bytes, its encoder and
// decoder, and the deflate-coded pixel data of "JIF99a" files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
struct ProgressReporter;

/// Codes an LZW table holds (0 to 4,095) and the widest code.
inline constexpr SInt32 kGIFLZWTableSize = 4096;
inline constexpr SInt32 kGIFLZWMaxCodeWidth = 12;

/// Takes whole sub-blocks (length byte and data, possibly several at once); false stops
/// the encoder's writing.
using GIFBlockSink = std::function<bool(const UInt8* bytes, std::size_t count)>;

/// Packs codes into sub-blocks: a full 255-byte sub-block is closed as soon as its last
/// byte is filled, and closed sub-blocks go to the sink in portions.
struct GIFCodePacker {
  explicit GIFCodePacker(GIFBlockSink sink);
  GIFBlockSink sink;
  UInt64 bits = 0;        // code bits not yet in a byte
  SInt32 bitCount = 0;    // how many
  SInt32 blockLength = 0; // data bytes in the open sub-block
  std::vector<UInt8> pending;  // closed sub-blocks not yet handed to the sink, then the open one
  bool success = true;
  /// Hands the closed sub-blocks to the sink.
  void flushClosedBlocks();
};

/// Adds one code of codeWidth bits. A failed sink clears the success flag; later
/// output is dropped.
void emitGIFCode(GIFCodePacker* packer, UInt32 code, SInt32 codeWidth);
/// Writes the bits still pending as a last short sub-block and hands everything to the
/// sink; no zero-length terminator.
void finishGIFCodes(GIFCodePacker* packer);

/// Encodes height rows of width pixels (1, 2, 4 or 8 bits each, the leftmost pixel in
/// the most significant bits; rows sourceRowBytes apart) as the LZW sub-blocks of an
/// image whose code size is codeSize (1 to 8; below 2 counts as 2). The zero-length
/// terminator is not written. Progress is reported after each row; a cancel ends the
/// stream early and gives false, as does a failing sink.
bool encodeGIFLZWBlocks(const UInt8* rows, SInt64 sourceRowBytes, SInt32 sourceBitsPerPixel, SInt32 width,
                        SInt32 height, SInt32 codeSize, ProgressReporter* progress, const GIFBlockSink& sink);

/// The same written to the open fork through writeForkBytesReportingError (failures
/// reported by the alert mode). True when every write worked and nobody cancelled.
bool encodeGIFLZW(ODBContextManager* context, FSIORefNum fork, SInt32 sourceBitsPerPixel, SInt64 sourceRowBytes,
                  const UInt8* rows, SInt32 width, SInt32 height, int alertMode, ProgressReporter* progress,
                  SInt32 codeSize);

/// The "JIF99a" pixel data as sub-blocks: all pixels packed row after row without gaps
/// at bitsPerPixel (1, 2, 4 or 8), compressed as one zlib stream. False when memory is
/// short or the sink fails.
bool encodeJIFDeflateBlocks(SInt32 bitsPerPixel, SInt64 rowBytes, const UInt8* rows, SInt32 width, SInt32 height,
                            const GIFBlockSink& sink);
/// The same written to the open fork.
bool encodeJIFDeflate(ODBContextManager* context, FSIORefNum fork, SInt32 bitsPerPixel, SInt64 rowBytes,
                      const UInt8* rows, SInt32 width, SInt32 height, int alertMode, ProgressReporter* progress);

/// The tables one GIF file is decoded with.
struct GIFDecoderTables {
  RGBColor* globalPalette = nullptr;  // 256 entries (SizedBlock), the global colour table
  UInt16* prefix = nullptr;           // 4,097 codes (SizedBlock)
  UInt16* suffix = nullptr;           // 4,097 values (SizedBlock)
  UInt16* stack = nullptr;            // 4,097 entries (SizedBlock)
  UInt16 widths[9] = {};              // first code width by code size (size 0 gives 0)
  SInt32 masks[kGIFLZWMaxCodeWidth + 1] = {};  // 2^w - 1 for widths 3 to 12
};

/// Fills the width and mask tables and allocates the blocks (prefix, suffix, stack,
/// palette); a failed allocation shows the memory alert by the mode, frees what was
/// taken and gives false.
bool allocateGIFDecoderTables(ODBContextManager* context, int alertMode, GIFDecoderTables* tables);
void freeGIFDecoderTables(GIFDecoderTables* tables);

/// Whether the decoder can run for a code size: 1 to 8. Other values would index past
/// the tables (the clear code of size 12 is 4,096).
inline bool isGIFCodeSizeDecodable(SInt32 codeSize) { return codeSize >= 1 && codeSize <= 8; }

/// Decodes an LZW code stream (the joined sub-block data) into 8-bit rows of width
/// pixels, rowBytes apart, height rows. firstWidth is the initial code width, clearCode
/// 2^c and endCode 2^c + 1 for code size c (1 to 8; anything else decodes nothing).
/// Stops at the end code, when all rows are full, at a code above the newest entry or
/// at the end of the data (nothing beyond length is read); pixels not reached keep
/// their values. 0 once the rows are full, 2 at a code the table cannot hold (the
/// stream is damaged), 1 otherwise (the data or an end code before the last row).
int decodeGIFLZWData(const UInt8* data, SInt64 length, UInt8* rows, SInt64 rowBytes, SInt32 width, SInt32 height,
                     SInt32 firstWidth, SInt32 clearCode, SInt32 endCode, const GIFDecoderTables* tables);

/// The same decoder for callers that hold the decoder's tables themselves: the code
/// width and mask to start with, the first free code, clear and end codes, the minimum
/// code size, the width and mask tables (by code size and by width), the prefix, suffix
/// and stack tables (4,097 entries each), and rows of pixelsPerRow pixels, rowStride
/// apart. 0 once the rows are full, 2 when a code past the newest entry comes, 1 when the
/// data or an end code come first or the starting values disagree with each other.
int decodeGIFLZWRows(const UInt8* data, UInt8* output, SInt32 startWidth, SInt32 startMask, SInt32 firstFree,
                     SInt64 length, SInt32 clearCode, SInt32 endCode, SInt32 minimumCodeSize, const UInt16* widthTable,
                     const SInt32* maskTable, UInt16* prefix, UInt16* suffix, UInt16* stack, SInt32 pixelsPerRow,
                     SInt32 rowCount, SInt64 rowStride);
/// The same writing two 4-bit pixels a byte (the first in the high half; a row's odd
/// last pixel in the high half of its last byte); rowStride holds (pixelsPerRow + 1) / 2.
int decodeGIFLZWNibbleRows(const UInt8* data, UInt8* output, SInt32 startWidth, SInt32 startMask, SInt32 firstFree,
                           SInt64 length, SInt32 clearCode, SInt32 endCode, SInt32 minimumCodeSize,
                           const UInt16* widthTable, const SInt32* maskTable, UInt16* prefix, UInt16* suffix,
                           UInt16* stack, SInt32 pixelsPerRow, SInt32 rowCount, SInt64 rowStride);

}  // namespace od
