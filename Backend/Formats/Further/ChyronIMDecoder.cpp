/*
 * Decodes a run-length-coded picture of four-byte pixels into a new 32-bit ODGWorld. The record
 * table leads to an image header, which gives the picture's size, its place on a canvas and the
 * start of the run bytes. Two cursors then advance together, one over the run bytes and one over
 * the pixels that follow the header, and each pixel is clipped to the canvas as it is stored.
 */
#include "Backend/Formats/Further/ChyronIMDecoder.h"

#include <algorithm>

#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

UInt32 chyronLE16(const UInt8* p) { return UInt32(p[0]) | UInt32(p[1]) << 8; }
// The cast through SInt16 restores the sign: FF FF reads as -1, so sizes and positions can be
// negative.
SInt32 chyronSigned16(const UInt8* p) { return SInt16(UInt16(chyronLE16(p))); }

constexpr UInt32 kChyronSignature = 0xDDCC;
constexpr UInt32 kChyronImageHeaderType = 0x21;  // '!'
constexpr SInt32 kChyronHeaderKind = 15;
// Covers the last field read, the two bytes at offset 56; pixel data start right after.
constexpr SInt64 kChyronHeaderBytes = 58;

}  // namespace

// Returns 0 on success; any other result leaves *world, *width, *height and *bits unwritten. All
// outputs but world may be null.
int decodeChyronIMImage(const UInt8* bytes, SInt64 length, ODGWorld** world, SInt64* width, SInt64* height,
                        SInt64* bits, bool* cut) {
  if (cut) *cut = false;
  if (!bytes || !world || length < 8 || chyronLE16(bytes) != kChyronSignature) return -1;
  // The record table: 8-byte entries from offset 8 up to the one of type 0.
  SInt64 header = -1;
  for (SInt64 at = 8; at + 8 <= length; at += 8) {
    const UInt32 type = chyronLE16(bytes + at);
    if (type == 0) break;
    if (type == kChyronImageHeaderType) {
      header = SInt64(chyronLE16(bytes + at + 4) | chyronLE16(bytes + at + 6) << 16);
      break;
    }
  }
  // Still -1 when the table held no image record. With under 58 bytes the right side is negative,
  // so every offset fails.
  if (header < 0 || header > length - kChyronHeaderBytes) return -1;
  const UInt8* h = bytes + header;
  if (chyronSigned16(h + 8) != kChyronHeaderKind) return -1;
  const SInt64 imageWidth = chyronSigned16(h + 4), imageHeight = chyronSigned16(h + 6);
  const SInt64 left = chyronSigned16(h + 16), fromBottom = chyronSigned16(h + 18);
  const SInt64 canvasWidthField = chyronSigned16(h + 34), canvasHeightField = chyronSigned16(h + 36);
  const SInt64 canvasWidth = std::max(imageWidth, canvasWidthField);
  const SInt64 canvasHeight = std::max(imageHeight, canvasHeightField);
  if (canvasWidth < 1 || canvasHeight < 1) return -1;
  if (!layerFitsDataBudget(canvasWidth, canvasHeight, 32, length)) return kODGWorldBufferFailed;
  ODGWorld* made = nullptr;
  if (const int created = createODGWorld(&made, canvasWidth, canvasHeight, 32); created != 0) return created;

  bool streamsLeft = true;
  if (imageHeight > 0 && imageWidth > 0) {
    SInt64 runs = SInt64(chyronLE16(h + 54) | chyronLE16(h + 56) << 16);
    SInt64 pixelAt = header + kChyronHeaderBytes;
    const auto put = [&](SInt64 row, SInt64 column, const UInt8* p) {
      if (row < 0 || row >= canvasHeight || column < 0 || column >= canvasWidth) return;
      UInt8* q = made->pixels + row * made->rowBytes + column * 4;
      // The file's fourth byte moves to the front: 1 2 3 4 is stored as 4 1 2 3.
      q[0] = p[3], q[1] = p[0], q[2] = p[1], q[3] = p[2];
    };
    // The position counts from the bottom: field height 480, offset 100 and image height 200 start
    // at row 180.
    SInt64 row = canvasHeightField - fromBottom - imageHeight;
    for (SInt64 y = 0; y < imageHeight && streamsLeft; ++y, ++row) {
      for (SInt64 x = 0; x < imageWidth;) {
        if (runs < 0 || runs >= length) {
          streamsLeft = false;
          break;
        }
        const UInt8 c = bytes[runs++];
        // Counts run from 1 to 128: 0x83 means four literal pixels, 0x03 one pixel four times.
        const SInt64 count = c >= 128 ? SInt64(c - 128) + 1 : SInt64(c) + 1;
        // A run ends with its row; the excess is dropped, not carried into the next.
        const SInt64 written = std::min(count, imageWidth - x);
        if (c >= 128) {
          // A literal run takes only the pixels the row has room for.
          for (SInt64 i = 0; i < written; ++i, ++x, pixelAt += 4) {
            if (pixelAt > length - 4) {
              streamsLeft = false;
              break;
            }
            put(row, left + x, bytes + pixelAt);
          }
          if (!streamsLeft) break;
        } else {
          // A repeat run consumes its one pixel even when cut at the row's end.
          if (pixelAt > length - 4) {
            streamsLeft = false;
            break;
          }
          for (SInt64 i = 0; i < written; ++i, ++x) put(row, left + x, bytes + pixelAt);
          pixelAt += 4;
        }
      }
    }
  }
  *world = made;
  // Data that end early still return 0 with the rows decoded so far; only this flag tells.
  if (cut && imageHeight > 0 && imageWidth > 0) *cut = !streamsLeft;
  if (width) *width = canvasWidth;
  if (height) *height = canvasHeight;
  if (bits) *bits = 32;
  return 0;
}

}  // namespace od
