/*
 * Allocates, fills, reshapes and frees pixel buffers, and derives smaller grey or one-bit copies
 * from bitmaps. Creation checks the dimensions, derives the row stride from width and depth, and
 * takes a cleared buffer; later steps walk the rows by the stored stride instead of deriving it
 * again. Record and buffer are separate C allocations, so the buffer can be resized or handed to a
 * new owner while the record lives on. The reductions share the byte cap and the buffer allocation
 * with the worlds, and return null unless every colour survives.
 */
#include "Backend/Utils/ODGWorld.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/CarbonCore/HugePages.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

// height × rowBytes when it stays within the cap, else -1.
SInt64 checkedByteCount(SInt64 rowBytes, SInt64 height) {
  if (rowBytes < 0 || height < 0) return -1;
  SInt64 count = 0;
  // The builtin reports signed overflow instead of causing it, and the cap leaves ample room to
  // add the slack later without wrapping.
  if (__builtin_mul_overflow(rowBytes, height, &count) || count > kODGWorldMaxByteCount) return -1;
  return count;
}

// Cleared buffer of count bytes plus the slack; null when memory is short. A large
// buffer asks for huge pages as bitmap contexts do, where the process wants them: a
// decoder's first writes then fault a few 2 MiB pages instead of thousands of small ones.
UInt8* allocatePixelBuffer(SInt64 count) {
  const auto bytes = static_cast<std::size_t>(count + kODGWorldSlackBytes);
  // Users of the buffer rely on the zeros: the bilevel reduction only sets bits, and short source
  // rows leave the end of their row unwritten.
  auto* pixels = static_cast<UInt8*>(std::calloc(1, bytes));
  if (pixels) adviseFreshPictureHugePages(pixels, bytes);
  return pixels;
}

ReducedBitmap* allocateReducedBitmap(SInt64 width, SInt64 height, SInt64 rowBytes, SInt64 bitsPerPixel) {
  // A row size of -1 from computeODGWorldRowBytes is turned away here, so a caller may pass that
  // result on without a check of its own.
  SInt64 count = checkedByteCount(rowBytes, height);
  if (count < 0) return nullptr;
  auto* bitmap = static_cast<ReducedBitmap*>(std::calloc(1, sizeof(ReducedBitmap)));
  if (!bitmap) return nullptr;
  bitmap->data = allocatePixelBuffer(count);
  if (!bitmap->data) {
    std::free(bitmap);
    return nullptr;
  }
  bitmap->width = width;
  bitmap->height = height;
  bitmap->rowBytes = rowBytes;
  bitmap->bitsPerPixel = bitsPerPixel;
  return bitmap;
}

// A bitmap the reductions can scan: data present, sizes not negative, rows long enough
// for their pixels.
bool isScannable(const BitmapPixels& bitmap, SInt64 bytesPerPixel) {
  // The dimension limit is tested first so that width × bytesPerPixel, at most 4 bytes a pixel
  // here, cannot overflow in the comparison below.
  if (!bitmap.data || bitmap.width < 0 || bitmap.height < 0 || bitmap.width > kODGWorldMaxDimension ||
      bitmap.height > kODGWorldMaxDimension)
    return false;
  return bitmap.rowBytes >= bitmap.width * bytesPerPixel;
}

}  // namespace

SInt64 computeODGWorldRowBytes(SInt64 width, SInt64 bitsPerPixel) {
  if (width < 0 || bitsPerPixel < 0) return -1;
  SInt64 bits = 0;
  if (__builtin_mul_overflow(width, bitsPerPixel, &bits) || bits > INT64_MAX - 31) return -1;
  // Adding 31 before the division rounds up to whole words: 33 pixels of 1 bit give 64 / 32 × 4 =
  // 8 bytes, 10 pixels of 16 bits give 191 / 32 × 4 = 20.
  return (bits + 31) / 32 * 4;
}

int createODGWorld(ODGWorld** outWorld, SInt64 width, SInt64 height, SInt64 bitsPerPixel) {
  if (!outWorld) return paramErr;
  auto* world = static_cast<ODGWorld*>(std::calloc(1, sizeof(ODGWorld)));
  if (!world) return kODGWorldRecordFailed;
  world->reserved = 0;
  world->bitsPerPixel = bitsPerPixel == 0 ? 32 : bitsPerPixel;
  world->width = width;
  world->height = height;
  // Sizes no buffer can hold fail as the buffer would, before any arithmetic can wrap.
  bool sane = width >= 0 && height >= 0 && width <= kODGWorldMaxDimension && height <= kODGWorldMaxDimension &&
              world->bitsPerPixel > 0 && world->bitsPerPixel <= 64;
  world->rowBytes = sane ? computeODGWorldRowBytes(width, world->bitsPerPixel) : -1;
  // A refused size has a row size of -1, so the count is -1 too and pixels keeps the null that
  // calloc gave it. Bad sizes and short memory thus leave through the same branch below.
  SInt64 count = checkedByteCount(world->rowBytes, height);
  if (count >= 0) world->pixels = allocatePixelBuffer(count);
  if (!world->pixels) {
    std::free(world);
    return kODGWorldBufferFailed;
  }
  *outWorld = world;
  return noErr;
}

int resizeODGWorldHeight(ODGWorld* world, SInt64 height) {
  // A world whose buffer was handed over is refused: realloc of null would return a new block
  // whose kept rows are never cleared.
  if (!world || !world->pixels || height < 0 || height > kODGWorldMaxDimension) return kODGWorldBufferFailed;
  const SInt64 count = checkedByteCount(world->rowBytes, height);
  if (count < 0) return kODGWorldBufferFailed;
  if (height == world->height) return noErr;
  const SInt64 kept = std::min(height, world->height) * world->rowBytes;
  // A large buffer is its own mapping: growing and shrinking it moves no pixel.
  auto* pixels = static_cast<UInt8*>(std::realloc(world->pixels, std::size_t(count + kODGWorldSlackBytes)));
  // A failed realloc leaves the old block valid, so the record is changed only after this test.
  if (!pixels) return kODGWorldBufferFailed;
  // realloc does not clear what it adds. With 40 bytes a row, growing from 4 rows to 6 clears from
  // byte 160 to the end of the slack; shrinking to 2 clears from byte 80, where the slack now
  // covers old pixels.
  std::memset(pixels + kept, 0, std::size_t(count + kODGWorldSlackBytes - kept));
  world->pixels = pixels;
  world->height = height;
  return noErr;
}

int growODGWorldToHoldRow(ODGWorld* world, SInt64 row, SInt64 limit) {
  if (!world || row < 0 || row >= limit) return kODGWorldBufferFailed;
  if (row < world->height) return noErr;
  // Doubling keeps reallocations few when rows come one by one, and row + 1 serves an empty world
  // or a far jump. At height 10 with limit 100, row 10 gives 20 rows and row 50 gives 51; at
  // height 64, row 64 gives 100, not 128.
  const SInt64 height = std::min(limit, std::max(row + 1, 2 * world->height));
  return resizeODGWorldHeight(world, height);
}

void flipODGWorldRows(ODGWorld* world) {
  if (!world || !world->pixels || world->height < 2) return;
  // Whole strides are swapped, padding included. The middle row of an odd height stays: of 5 rows,
  // 0 trades with 4 and 1 with 3.
  for (SInt64 i = 0; i < world->height / 2; ++i) {
    UInt8* a = world->pixels + i * world->rowBytes;
    std::swap_ranges(a, a + world->rowBytes, world->pixels + (world->height - 1 - i) * world->rowBytes);
  }
}

void flipODGWorldColumns(ODGWorld* world) {
  if (!world || !world->pixels || world->width < 2 || world->bitsPerPixel <= 0) return;
  const SInt64 bits = world->bitsPerPixel;
  for (SInt64 y = 0; y < world->height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    if (bits % 8 == 0) {
      // A pixel moves as one group of n bytes, so the byte order inside it is kept.
      const SInt64 n = bits / 8;
      for (SInt64 a = 0, b = world->width - 1; a < b; ++a, --b)
        std::swap_ranges(row + a * n, row + a * n + n, row + b * n);
      continue;
    }
    // Pixels of 1, 2 or 4 bits, the first in a byte's high bits.
    const auto get = [&](SInt64 x) {
      // At 2 bits, pixel 1 starts at bit 2, so its byte is shifted right by 8 - 2 - 2 = 4 and
      // masked with 3: 0x1B gives 1.
      const SInt64 bit = x * bits;
      return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
    };
    const auto put = [&](SInt64 x, int v) {
      const SInt64 bit = x * bits;
      const int shift = int(8 - bits - bit % 8);
      // Only the pixel's own bits are cleared before the new value goes in; neighbours and padding
      // in the same byte stay.
      row[bit / 8] = UInt8((row[bit / 8] & ~(((1 << bits) - 1) << shift)) | (v << shift));
    };
    for (SInt64 a = 0, b = world->width - 1; a < b; ++a, --b) {
      // Both values are read before either is written, because the two pixels may share a byte.
      const int va = get(a), vb = get(b);
      put(a, vb);
      put(b, va);
    }
  }
}

int disposeODGWorld(ODGWorld** world) {
  if (world && *world) {
    // After takeODGWorldPixels this pointer is null and free does nothing, so the new owner's
    // buffer survives the disposal of the record.
    std::free((*world)->pixels);
    std::free(*world);
    *world = nullptr;
  }
  return noErr;
}

UInt8* takeODGWorldPixels(ODGWorld* world) {
  if (!world) return nullptr;
  UInt8* pixels = world->pixels;
  world->pixels = nullptr;
  return pixels;
}

void freeODGWorldPixels(void* pixels) { std::free(pixels); }

int createODGWorldFromRows(ODGWorld** outWorld, SInt64 width, SInt64 height, SInt64 bitsPerPixel,
                           const RGBColor* /*palette*/, const void* sourceRows, SInt64 sourceRowBytes) {
  if (!outWorld) return paramErr;
  *outWorld = nullptr;
  if (sourceRowBytes < 0 || (!sourceRows && height > 0)) return paramErr;
  const bool from24 = bitsPerPixel == 24;
  int err = createODGWorld(outWorld, width, height, from24 ? 32 : bitsPerPixel);
  // Zero rows are valid and the source may then be null, so the function returns before it touches
  // the source.
  if (err != noErr || height <= 0) return err;

  ODGWorld* world = *outWorld;
  const auto* src = static_cast<const UInt8*>(sourceRows);
  UInt8* dst = world->pixels;
  if (from24) {
    // A source row shorter than its pixels gives only the pixels it holds.
    const SInt64 pixels = std::min(width, sourceRowBytes / 3);
    for (SInt64 y = 0; y < height; ++y, src += sourceRowBytes, dst += world->rowBytes) {
      const UInt8* s = src;
      UInt8* d = dst;
      for (SInt64 x = 0; x < pixels; ++x, s += 3, d += 4) {
        // d[0] is not written and stays 0 from the cleared buffer.
        d[1] = s[0];
        d[2] = s[1];
        d[3] = s[2];
      }
    }
  } else {
    // A narrower source row leaves the end of the world's row zero; a wider one loses its excess,
    // while src still advances by the full source stride.
    const SInt64 count = std::min(sourceRowBytes, world->rowBytes);
    for (SInt64 y = 0; y < height; ++y, src += sourceRowBytes, dst += world->rowBytes)
      std::memmove(dst, src, static_cast<std::size_t>(count));
  }
  return noErr;
}

ODGWorld* duplicateODGWorld(const ODGWorld* world) {
  if (!world) return nullptr;
  ODGWorld* copy = nullptr;
  if (createODGWorld(&copy, world->width, world->height, world->bitsPerPixel) != noErr) return nullptr;
  // A world relabelled by setODGWorldBitsPerPixel keeps its old row bytes, so the
  // copy's rows may be shorter or longer: each row copies the smaller of the two.
  const auto rowLength = static_cast<std::size_t>(std::min(world->rowBytes, copy->rowBytes));
  for (SInt64 y = 0; y < world->height; ++y)
    std::memcpy(copy->pixels + y * copy->rowBytes, world->pixels + y * world->rowBytes, rowLength);
  return copy;
}

UInt8* getODGWorldPixels(const ODGWorld* world) { return world->pixels; }

SInt64 getODGWorldRowBytes(const ODGWorld* world) { return world->rowBytes; }

SInt64 getODGWorldBitsPerPixel(const ODGWorld* world) { return world ? world->bitsPerPixel : 0; }

void setODGWorldBitsPerPixel(ODGWorld* world, SInt64 bitsPerPixel) { world->bitsPerPixel = bitsPerPixel; }

void getODGWorldSize(const ODGWorld* world, SInt64* outWidth, SInt64* outHeight) {
  if (outWidth) *outWidth = world ? world->width : 0;
  if (outHeight) *outHeight = world ? world->height : 0;
}

void getODGWorldBounds(const ODGWorld* world, LongRectangleS* outBounds) {
  if (!outBounds) return;
  *outBounds = {0, 0, 0, 0};
  if (world) {
    // The casts lose nothing for a world made by createODGWorld, whose sizes end at the largest
    // SInt32.
    outBounds->right = static_cast<SInt32>(world->width);
    outBounds->bottom = static_cast<SInt32>(world->height);
  }
}

// The stored stride is used, so the count still matches the buffer after the depth was relabelled.
SInt64 getODGWorldByteCount(const ODGWorld* world) { return world ? world->height * world->rowBytes : 0; }

bool odgWorldHasIndexPast(const ODGWorld* world, SInt64 entries) {
  if (!world || !world->pixels) return false;
  const SInt64 bits = world->bitsPerPixel;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return false;
  // A palette this long covers every index the depth can express, 16 entries at 4 bits for
  // example, so no pixel need be read.
  if (entries >= (SInt64(1) << bits)) return false;
  const unsigned mask = (1u << bits) - 1;
  const SInt64 perByte = 8 / bits;
  for (SInt64 y = 0; y < world->height; ++y) {
    const UInt8* row = world->pixels + y * world->rowBytes;
    if (bits == 8) {
      // For an empty range max_element returns the end, which must not be read; hence the width
      // test first.
      if (world->width > 0 && *std::max_element(row, row + world->width) >= entries) return true;
      continue;
    }
    for (SInt64 x = 0; x < world->width; ++x) {
      // The leftmost pixel has the top bits: at 2 bits, x = 5 lies in byte 1 with shift 8 - 2 × (1
      // + 1) = 4.
      const unsigned shift = unsigned(8 - bits * (x % perByte + 1));
      if (SInt64(row[x / perByte] >> shift & mask) >= entries) return true;
    }
  }
  return false;
}

ReducedBitmap* createGrayReducedBitmap(const BitmapPixels& bitmap) {
  if (bitmap.bitsPerPixel != 32 || !isScannable(bitmap, 4)) return nullptr;
  // The whole bitmap is checked before anything is allocated, so a refusal has nothing to free.
  for (SInt64 y = 0; y < bitmap.height; ++y) {
    const UInt8* p = bitmap.data + y * bitmap.rowBytes;
    for (SInt64 x = 0; x < bitmap.width; ++x, p += 4)
      if (p[1] != p[2] || p[1] != p[3]) return nullptr;
  }
  // Grey rows are not padded to words as world rows are: the stride is the width itself.
  ReducedBitmap* grey = allocateReducedBitmap(bitmap.width, bitmap.height, bitmap.width, 8);
  if (!grey) return nullptr;
  for (SInt64 y = 0; y < bitmap.height; ++y) {
    // The offset of 1 starts at red, which stands for all three colours after the scan above; byte
    // 0 is dropped.
    const UInt8* p = bitmap.data + y * bitmap.rowBytes + 1;
    UInt8* d = grey->data + y * grey->rowBytes;
    for (SInt64 x = 0; x < bitmap.width; ++x, p += 4) d[x] = *p;
  }
  return grey;
}

ReducedBitmap* createBilevelReducedBitmap(const BitmapPixels& bitmap) {
  if (bitmap.bitsPerPixel != 8 || !isScannable(bitmap, 1)) return nullptr;
  // Only pure black and white are bilevel: a save that rounds near-black or near-white
  // greys to them would lose those values without a word.
  for (SInt64 y = 0; y < bitmap.height; ++y) {
    const UInt8* p = bitmap.data + y * bitmap.rowBytes;
    for (SInt64 x = 0; x < bitmap.width; ++x)
      if (p[x] != 0 && p[x] != 255) return nullptr;
  }
  ReducedBitmap* bilevel =
      allocateReducedBitmap(bitmap.width, bitmap.height, computeODGWorldRowBytes(bitmap.width, 1), 1);
  if (!bilevel) return nullptr;
  for (SInt64 y = 0; y < bitmap.height; ++y) {
    const UInt8* p = bitmap.data + y * bitmap.rowBytes;
    UInt8* d = bilevel->data + y * bilevel->rowBytes;
    // Only white sets a bit in the cleared row: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. After the
    // scan above, 128 merely separates 0 from 255.
    for (SInt64 x = 0; x < bitmap.width; ++x)
      if (p[x] >= 128) d[x >> 3] |= UInt8(0x80 >> (x & 7));
  }
  return bilevel;
}

void invertReducedBitmap(ReducedBitmap* bitmap) {
  if (!bitmap || !bitmap->data) return;
  UInt8* p = bitmap->data;
  // Rows are inverted by whole strides, so padding bits past the width flip as well; the slack
  // does not.
  const SInt64 count = bitmap->height * bitmap->rowBytes;
  for (SInt64 i = 0; i < count; ++i) p[i] = UInt8(~p[i]);
}

UInt8* getReducedBitmapData(const ReducedBitmap* bitmap) { return bitmap ? bitmap->data : nullptr; }

SInt64 getReducedBitmapRowBytes(const ReducedBitmap* bitmap) { return bitmap ? bitmap->rowBytes : 0; }

void disposeReducedBitmap(ReducedBitmap** bitmap) {
  if (!bitmap || !*bitmap) return;
  std::free((*bitmap)->data);
  std::free(*bitmap);
  *bitmap = nullptr;
}

}  // namespace od
