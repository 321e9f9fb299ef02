// DXT (S3 texture) blocks to and from 32-bit pixel rows. Rows on our side are alpha, red,
// green, blue bytes, rowBytes apart (which may exceed 4 × width). Decoding writes each
// block straight into the rows, bands of block rows on the pool; encoding goes through
// libsquish, which works on packed red, green, blue, alpha pixels: each call copies the
// rows it is given into that order, so a caller hands over a band at a time.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Bytes of block data an image of width × height takes: 8 per 4 × 4 block for DXT1
/// (kind 0 and 1), 16 for DXT3 (kind 2) and DXT5 (kind 3); 0 for other kinds and for
/// sizes of 0 or less, -1 when the size does not fit.
SInt64 dxtBlockDataBytes(SInt64 width, SInt64 height, int kind);

/// Decode DXT1, DXT3 or DXT5 blocks into height rows of rowBytes bytes at pixels. Block
/// data shorter than the image needs (blockLength) is refused: nothing is written and
/// the answer is false, as it is for a height or width of 0 or less, row bytes below
/// 4 × width, or when the temporary band cannot be had. With bottomUp the first
/// decoded row lands in the last output row.
bool decodeDXT1Image(const UInt8* blocks, SInt64 blockLength, UInt8* pixels, SInt64 width, SInt64 height,
                     SInt64 rowBytes, bool bottomUp);
bool decodeDXT3Image(const UInt8* blocks, SInt64 blockLength, UInt8* pixels, SInt64 width, SInt64 height,
                     SInt64 rowBytes, bool bottomUp);
bool decodeDXT5Image(const UInt8* blocks, SInt64 blockLength, UInt8* pixels, SInt64 width, SInt64 height,
                     SInt64 rowBytes, bool bottomUp);

/// Encode height rows of rowBytes bytes (alpha, red, green, blue) as DXT1 (kinds 0 and
/// 1), DXT3 (kind 2) or DXT5 (kind 3) blocks into blocks, which holds blockCapacity
/// bytes. Any other kind, a capacity below dxtBlockDataBytes, or a temporary band that
/// cannot be had writes nothing and answers false.
bool encodeDXTImage(const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height, UInt8* blocks,
                    SInt64 blockCapacity, int kind);
/// The name the DDS writer calls the encoder by.
inline bool compressDXTImage(const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height, UInt8* blocks,
                             SInt64 blockCapacity, int kind) {
  return encodeDXTImage(pixels, rowBytes, width, height, blocks, blockCapacity, kind);
}

}  // namespace od
