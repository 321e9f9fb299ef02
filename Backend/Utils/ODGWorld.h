// The plain pixel buffer through which the format readers hand decoded pixels to the
// image record, and the reduced (grey or one-bit) copies that writers make of bitmaps.
// Memory comes from the C allocator (malloc, calloc, free).
#pragma once

#include <cstdint>

#include "Backend/Utils/LongRectangleS.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Bytes after the last row of every buffer made here. The slack belongs to the
/// allocation; nothing here reads or writes it.
inline constexpr SInt64 kODGWorldSlackBytes = 1024;

/// One pixel buffer, owned by whoever holds the pointer; the record owns `pixels`.
///
/// `pixels` holds `height` rows of `rowBytes` bytes, top row first, each row padded to a
/// whole number of 32-bit words: rowBytes = (width × bitsPerPixel + 31) / 32 × 4.
/// Pixel layouts, as the readers write them and the image record reads them:
///  - 1, 2, 4, 8 bits: palette indices; pixels that share a byte put the leftmost
///    pixel in the most significant bits.
///  - 16 bits: one 16-bit value, MOST significant byte first (a grey sample, or x-5-5-5
///    RGB with red in bits 10-14, green 5-9, blue 0-4). Every reader that fills 16-bit
///    worlds writes its values high byte first (PNG copies its big-endian samples, TIFF
///    swaps little-endian files, the IIgs, Amiga, Atari and Palm readers store their
///    RGB555 words high byte first), so everything here that reads or writes 16-bit
///    world pixels, the row unpacking included, takes that order.
///  - 32 bits: bytes 0 alpha or unused, 1 red, 2 green, 3 blue.
///  - 64 bits: four 16-bit components red, green, blue, then alpha or unused; the
///    readers store them least significant byte first. Nothing here reads them.
/// What byte 0 (or the fourth component) means is decided by whoever takes the world over.
struct ODGWorld {
  SInt32 reserved;       // 0 at creation; unused
  SInt64 bitsPerPixel;   // 1 to 64 (a request of 0 means 32)
  SInt64 width;          // pixels per row
  SInt64 height;         // rows
  SInt64 rowBytes;       // bytes per row, a multiple of 4
  UInt8* pixels;         // height × rowBytes bytes, then kODGWorldSlackBytes of slack
};

/// Creation results (a 16-bit code handed back widened to int).
inline constexpr int kODGWorldRecordFailed = -1;  // the record could not be allocated
inline constexpr int kODGWorldBufferFailed = -2;  // the pixel buffer could not be allocated

/// Largest width or height of a world: its bounds are 32-bit rectangles.
inline constexpr SInt64 kODGWorldMaxDimension = 0x7FFFFFFF;
/// Largest pixel buffer (rows only) a world or reduced bitmap may ask for.
inline constexpr SInt64 kODGWorldMaxByteCount = SInt64(1) << 40;

/// The row bytes of a world of this width and depth, or -1 when the width or depth is
/// negative or the product does not fit.
SInt64 computeODGWorldRowBytes(SInt64 width, SInt64 bitsPerPixel);

/// Allocates a world of width × height pixels at bitsPerPixel (0 means 32) with its
/// buffer (cleared). On success stores it in *outWorld and returns 0; returns -1 when
/// the record cannot be allocated, -2 when the buffer cannot (the record is freed
/// again), *outWorld untouched. Negative sizes, depths outside 0 to 64, widths or
/// heights above kODGWorldMaxDimension and buffers above kODGWorldMaxByteCount count
/// as a buffer that cannot be allocated.
int createODGWorld(ODGWorld** outWorld, SInt64 width, SInt64 height, SInt64 bitsPerPixel);

/// Gives the world height rows, keeping the rows it has (the first min(old, new) rows):
/// a reader whose data decides how many rows arrive grows its world as they come and
/// cuts it to the rows that did. New rows are cleared. Returns 0, or -2 when the buffer
/// cannot be had (the world is then unchanged).
int resizeODGWorldHeight(ODGWorld* world, SInt64 height);

/// Grows the world by doubling (at most to limit rows) until it holds row; 0, or -2 when
/// it cannot (limit reached or memory short).
int growODGWorldToHoldRow(ODGWorld* world, SInt64 row, SInt64 limit);

/// Turns the world's rows upside down (a reader that stores its picture bottom row first).
void flipODGWorldRows(ODGWorld* world);
/// Turns each row's pixels right to left (a reader whose rows run from the right edge).
void flipODGWorldColumns(ODGWorld* world);

/// Frees the buffer and the record and sets *world to null; null accepted; returns 0.
int disposeODGWorld(ODGWorld** world);

/// Hands the pixel buffer over: returns it and leaves the world without one (dispose
/// the record as usual). The new owner frees it with freeODGWorldPixels. Null for null.
UInt8* takeODGWorldPixels(ODGWorld* world);
/// Frees a buffer handed over by takeODGWorldPixels; null accepted.
void freeODGWorldPixels(void* pixels);

/// Sets *outWorld to null, creates a world (24 bits per pixel become 32) and fills it
/// from height rows that lie sourceRowBytes apart: 24-bit source pixels (red, green,
/// blue) go to bytes 1, 2, 3 of each 32-bit pixel; other depths copy each row, at most
/// rowBytes bytes of it. The palette is not read. Returns the creation result, or
/// paramErr for missing rows or negative source row bytes.
int createODGWorldFromRows(ODGWorld** outWorld, SInt64 width, SInt64 height, SInt64 bitsPerPixel,
                           const RGBColor* palette, const void* sourceRows, SInt64 sourceRowBytes);

/// A new world of the same width, height and depth holding a copy of every row; null
/// for null or when creation fails.
ODGWorld* duplicateODGWorld(const ODGWorld* world);

// Accessors. Pixels, row bytes and the depth setter require a world.
UInt8* getODGWorldPixels(const ODGWorld* world);
SInt64 getODGWorldRowBytes(const ODGWorld* world);
/// 0 for a null world.
SInt64 getODGWorldBitsPerPixel(const ODGWorld* world);
/// Relabels the depth only; rowBytes and the buffer stay (a reader that filled a world
/// made for 16 bits with 8-bit samples says so this way).
void setODGWorldBitsPerPixel(ODGWorld* world, SInt64 bitsPerPixel);
/// Width and height; 0 and 0 for a null world.
void getODGWorldSize(const ODGWorld* world, SInt64* outWidth, SInt64* outHeight);
/// (0, 0, width, height); all 0 for a null world.
void getODGWorldBounds(const ODGWorld* world, LongRectangleS* outBounds);
/// height × rowBytes, the slack not counted; 0 for a null world.
SInt64 getODGWorldByteCount(const ODGWorld* world);
/// Whether a palette world (1, 2, 4 or 8 bits a pixel) holds, inside its width, an index
/// of entries or more: a pixel its palette of entries colours has no colour for. A
/// palette reader calls such data damaged. False for other depths and a null world.
bool odgWorldHasIndexPast(const ODGWorld* world, SInt64 entries);

/// A grey (8 bits per pixel) or bilevel (1 bit per pixel) copy of a bitmap.
struct ReducedBitmap {
  SInt64 width;
  SInt64 height;
  SInt64 rowBytes;  // width (grey) or (width + 31) / 32 × 4 (bilevel)
  UInt8* data;      // height × rowBytes bytes, then kODGWorldSlackBytes of slack
  SInt64 bitsPerPixel;
};

/// The pixels of a bitmap as the reductions read them: rows rowBytes apart, top first.
struct BitmapPixels {
  const UInt8* data;
  SInt64 width;
  SInt64 height;
  SInt64 rowBytes;
  SInt64 bitsPerPixel;
};

/// For a 32-bit bitmap whose bytes 1, 2, 3 (red, green, blue) are equal in every pixel,
/// a grey copy holding byte 1; null for any other depth, a colour pixel, a bitmap whose
/// rows are shorter than its width, or when memory runs out.
ReducedBitmap* createGrayReducedBitmap(const BitmapPixels& bitmap);

/// For an 8-bit bitmap whose every value is 0 or 255, a bilevel copy whose bit of pixel
/// x (most significant first) is set for 255; null for any other depth, any other value
/// (the reduction must not change a pixel), or when memory runs out.
ReducedBitmap* createBilevelReducedBitmap(const BitmapPixels& bitmap);

/// Replaces every byte of the height rows of rowBytes bytes by its complement.
void invertReducedBitmap(ReducedBitmap* bitmap);
UInt8* getReducedBitmapData(const ReducedBitmap* bitmap);
SInt64 getReducedBitmapRowBytes(const ReducedBitmap* bitmap);
/// Frees the data and the record and sets *bitmap to null; null accepted.
void disposeReducedBitmap(ReducedBitmap** bitmap);

}  // namespace od
