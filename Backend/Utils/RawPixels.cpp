/*
 * Works on raw pixel rows in memory: copies blocks out of and into larger row buffers, fills and
 * copies rectangles at 1 to 32 bits per pixel, and expands a row to four bytes per pixel. The
 * rectangle functions first clip to the target's bounds and then pick a template for the depth, so
 * the inner loops need no bounds or depth checks. Their pixel access goes through one pair of read
 * and write helpers, which fixes the bit and byte order in one place. Unsupported depths do
 * nothing.
 */
#include "Backend/Utils/RawPixels.h"

#include <algorithm>
#include <cstring>

namespace od {
namespace {

// The part [lo, hi) of start .. start + length - 1 that lies in 0 .. limit - 1.
struct Span {
  // Half-open, so hi - lo is the length; the default value is empty.
  SInt64 lo = 0;
  SInt64 hi = 0;
  bool empty() const { return hi <= lo; }
};

// A start of -3 with length 10 and limit 5 gives [0, 5). A start at or past the limit gives hi <=
// lo, for example [8, 5), which empty() reports, so callers must ask before using the bounds.
Span clipSpan(SInt64 start, SInt64 length, SInt64 limit) {
  if (length <= 0 || limit <= 0) return {};
  SInt64 end = 0;
  // A sum past the 64-bit range is held at the maximum, and the minimum with limit then brings it
  // down. Without this a huge length could wrap to a negative end and lose the whole span.
  if (__builtin_add_overflow(start, length, &end)) end = INT64_MAX;  // length > 0: only upward
  return {std::max<SInt64>(start, 0), std::min(end, limit)};
}

// One pixel of a row at depth Bits, read or written in place; packed depths put the
// leftmost pixel in the most significant bits, 16 and 32 bits are high byte first.
template <int Bits>
inline UInt32 getPixel(const UInt8* row, SInt64 c) {
  // Column 10 at 1 bit lies in byte 1, shifted down by 7 - 2 = 5. The deeper packed formats work
  // alike: column 5 at 2 bits is in byte 1 with a shift of 4.
  if constexpr (Bits == 1) return (row[c >> 3] >> (7 - (c & 7))) & 1u;
  if constexpr (Bits == 2) return (row[c >> 2] >> (6 - 2 * (c & 3))) & 3u;
  if constexpr (Bits == 4) return (row[c >> 1] >> ((c & 1) ? 0 : 4)) & 15u;
  if constexpr (Bits == 8) return row[c];
  if constexpr (Bits == 16) return UInt32(row[2 * c]) << 8 | row[2 * c + 1];
  if constexpr (Bits == 32) {
    const UInt8* p = row + 4 * c;
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
  }
}

// Packed depths share their byte with neighbouring pixels, so the write clears just its own bits
// and puts the new ones in. At 2 bits, column 1 has a shift of 8 - 2 - 2 = 4 and touches only the
// mask 0x30.
template <int Bits>
inline void putPixel(UInt8* row, SInt64 c, UInt32 v) {
  if constexpr (Bits < 8) {
    constexpr int perByte = 8 / Bits;
    constexpr UInt32 mask = (1u << Bits) - 1;
    const int shift = 8 - Bits - Bits * int(c % perByte);
    UInt8& b = row[c / perByte];
    b = UInt8((b & ~(mask << shift)) | ((v & mask) << shift));
  }
  if constexpr (Bits == 8) row[c] = UInt8(v);
  if constexpr (Bits == 16) {
    row[2 * c] = UInt8(v >> 8);
    row[2 * c + 1] = UInt8(v);
  }
  if constexpr (Bits == 32) {
    UInt8* p = row + 4 * c;
    p[0] = UInt8(v >> 24);
    p[1] = UInt8(v >> 16);
    p[2] = UInt8(v >> 8);
    p[3] = UInt8(v);
  }
}

// Keeps the low Bits bits, so 0x1FF becomes 0xFF at depth 8. Depth 32 has its own branch because
// shifting a 32-bit one by 32 is undefined in C++.
template <int Bits>
constexpr UInt32 truncateToDepth(UInt32 v) {
  if constexpr (Bits == 32)
    return v;
  else
    return v & ((1u << Bits) - 1);
}

template <int Bits>
void fillRows(Span cols, Span rows, UInt8* buffer, SInt64 rowBytes, UInt32 value) {
  const UInt32 v = truncateToDepth<Bits>(value);
  for (SInt64 r = rows.lo; r < rows.hi; ++r) {
    UInt8* row = buffer + r * rowBytes;
    // One byte per pixel lets a row be set in one call. The 16-bit and 32-bit values have a fixed
    // high-byte-first order and the packed ones share bytes, so these go pixel by pixel.
    if constexpr (Bits == 8) {
      std::memset(row + cols.lo, int(v), static_cast<std::size_t>(cols.hi - cols.lo));
    } else {
      for (SInt64 c = cols.lo; c < cols.hi; ++c) putPixel<Bits>(row, c, v);
    }
  }
}

// The spans are in destination coordinates, while the source block begins at the rectangle's own
// corner (x, y). Subtracting that corner keeps the picture in place when its left or top is
// clipped: with x = -3, destination column 0 reads source column 3.
template <int Bits>
void copyRowsKeyed(Span cols, Span rows, SInt64 x, SInt64 y, const UInt8* source, SInt64 sourceRowBytes,
                   UInt8* destination, SInt64 destinationRowBytes, bool useKey, UInt32 key) {
  // The key is cut to the depth because the pixels read are never wider; otherwise a key with
  // higher bits set could not match. Matching pixels are skipped, which leaves the destination
  // showing through.
  const UInt32 k = truncateToDepth<Bits>(key);
  for (SInt64 r = rows.lo; r < rows.hi; ++r) {
    const UInt8* src = source + (r - y) * sourceRowBytes;
    UInt8* dst = destination + r * destinationRowBytes;
    for (SInt64 c = cols.lo; c < cols.hi; ++c) {
      const UInt32 v = getPixel<Bits>(src, c - x);
      if (useKey && v == k) continue;
      putPixel<Bits>(dst, c, v);
    }
  }
}

// 5-bit component to 8 bits, so that 31 becomes 255.
inline UInt8 widen5(UInt32 c) { return UInt8((c << 3) | (c >> 2)); }

// Copies one ready-made four-byte entry per pixel. An index of Bits bits is below 1 << Bits, so it
// stays within the entries the caller filled.
template <int Bits>
void unpackIndexedRow(const UInt8* src, UInt8* dst, SInt64 pixels, const UInt8 (*colours)[4]) {
  for (SInt64 i = 0; i < pixels; ++i, dst += 4) std::memcpy(dst, colours[getPixel<Bits>(src, i)], 4);
}

}  // namespace

// The block is packed, its rows blockRowBytes apart, while the source steps by its full row
// length. A null pointer, a negative position or an empty size copies nothing; the upper bounds
// are not known here, so the caller must keep the block inside the source.
void copyBlockFromRows(const void* sourceRows, SInt64 sourceRowBytes, void* block, SInt64 blockColumn,
                       SInt64 blockRow, SInt64 rowCount, SInt64 blockRowBytes) {
  if (!sourceRows || !block || sourceRowBytes < 0 || blockColumn < 0 || blockRow < 0 || rowCount <= 0 ||
      blockRowBytes <= 0)
    return;
  // blockColumn counts whole block widths, not pixels or bytes: column 2 of blocks 16 bytes wide
  // begins 32 bytes into the row. blockRow counts single pixel rows.
  const auto* src = static_cast<const UInt8*>(sourceRows) + blockRow * sourceRowBytes + blockColumn * blockRowBytes;
  auto* dst = static_cast<UInt8*>(block);
  for (SInt64 i = 0; i < rowCount; ++i, src += sourceRowBytes, dst += blockRowBytes)
    std::memmove(dst, src, static_cast<std::size_t>(blockRowBytes));
}

// The reverse of copyBlockFromRows, with the same offsets, so a block written with the same
// arguments returns to the place it was read from.
void copyBlockToRows(void* destinationRows, SInt64 destinationRowBytes, const void* block, SInt64 blockColumn,
                     SInt64 blockRow, SInt64 rowCount, SInt64 blockRowBytes) {
  if (!destinationRows || !block || destinationRowBytes < 0 || blockColumn < 0 || blockRow < 0 || rowCount <= 0 ||
      blockRowBytes <= 0)
    return;
  auto* dst = static_cast<UInt8*>(destinationRows) + blockRow * destinationRowBytes + blockColumn * blockRowBytes;
  const auto* src = static_cast<const UInt8*>(block);
  for (SInt64 i = 0; i < rowCount; ++i, dst += destinationRowBytes, src += blockRowBytes)
    std::memmove(dst, src, static_cast<std::size_t>(blockRowBytes));
}

void fillPixelRect(SInt64 bitsPerPixel, SInt64 x, SInt64 y, SInt64 rectWidth, SInt64 rectHeight,
                   SInt64 bufferWidth, SInt64 bufferHeight, void* buffer, SInt64 rowBytes, UInt32 value) {
  // After clipping, columns and rows are never negative and stay below the buffer's size. The
  // buffer must really hold bufferHeight rows of rowBytes, each wide enough for bufferWidth pixels
  // at this depth.
  const Span cols = clipSpan(x, rectWidth, bufferWidth);
  const Span rows = clipSpan(y, rectHeight, bufferHeight);
  if (!buffer || cols.empty() || rows.empty()) return;
  auto* b = static_cast<UInt8*>(buffer);
  switch (bitsPerPixel) {
    case 1: return fillRows<1>(cols, rows, b, rowBytes, value);
    case 2: return fillRows<2>(cols, rows, b, rowBytes, value);
    case 4: return fillRows<4>(cols, rows, b, rowBytes, value);
    case 8: return fillRows<8>(cols, rows, b, rowBytes, value);
    case 16: return fillRows<16>(cols, rows, b, rowBytes, value);
    case 32: return fillRows<32>(cols, rows, b, rowBytes, value);
    default: return;
  }
}

void copyPixelRectKeyed(SInt64 bitsPerPixel, SInt64 x, SInt64 y, SInt64 rectWidth, SInt64 rectHeight,
                        const void* sourceBlock, SInt64 sourceRowBytes, SInt64 destinationWidth,
                        SInt64 destinationHeight, void* destination, SInt64 destinationRowBytes, bool useKey,
                        UInt32 key) {
  // Only the destination is clipped. The source has no size of its own here and must cover the
  // part of the rectangle that remains visible.
  const Span cols = clipSpan(x, rectWidth, destinationWidth);
  const Span rows = clipSpan(y, rectHeight, destinationHeight);
  if (!sourceBlock || !destination || cols.empty() || rows.empty()) return;
  const auto* s = static_cast<const UInt8*>(sourceBlock);
  auto* d = static_cast<UInt8*>(destination);
  switch (bitsPerPixel) {
    case 1: return copyRowsKeyed<1>(cols, rows, x, y, s, sourceRowBytes, d, destinationRowBytes, useKey, key);
    case 2: return copyRowsKeyed<2>(cols, rows, x, y, s, sourceRowBytes, d, destinationRowBytes, useKey, key);
    case 4: return copyRowsKeyed<4>(cols, rows, x, y, s, sourceRowBytes, d, destinationRowBytes, useKey, key);
    case 8: return copyRowsKeyed<8>(cols, rows, x, y, s, sourceRowBytes, d, destinationRowBytes, useKey, key);
    case 16: return copyRowsKeyed<16>(cols, rows, x, y, s, sourceRowBytes, d, destinationRowBytes, useKey, key);
    case 32: return copyRowsKeyed<32>(cols, rows, x, y, s, sourceRowBytes, d, destinationRowBytes, useKey, key);
    default: return;
  }
}

// Each output pixel is four bytes: an unused byte, then red, green and blue. The amount written is
// bounded by both the source bytes and pixelCount, whichever ends first.
void unpackRowToXRGB(SInt64 bitsPerPixel, const RGBColor* palette, const void* sourceRow, void* destination,
                     SInt64 sourceBytes, bool useTransparentIndex, SInt64 transparentIndex, SInt64 pixelCount) {
  if (!sourceRow || !destination || sourceBytes <= 0 || pixelCount <= 0) return;
  const auto* src = static_cast<const UInt8*>(sourceRow);
  auto* dst = static_cast<UInt8*>(destination);
  switch (bitsPerPixel) {
    // The source already has the output layout and is copied as it is, unused byte included. With
    // 10 source bytes, a pixelCount of 3 copies all 10 and a pixelCount of 2 copies 8. Comparing
    // in pixels means that pixelCount * 4 is computed only when it is small.
    case 32: {
      // The destination holds pixelCount pixels; a longer source stops there.
      const SInt64 count = pixelCount >= (sourceBytes + 3) / 4 ? sourceBytes : pixelCount * 4;
      std::memmove(dst, src, static_cast<std::size_t>(count));
      return;
    }
    case 16: {
      // An odd last byte is half a pixel and is dropped by the division.
      const SInt64 pixels = std::min(sourceBytes / 2, pixelCount);
      for (SInt64 i = 0; i < pixels; ++i, src += 2, dst += 4) {
        const UInt32 v = UInt32(src[0]) << 8 | src[1];  // high byte first, as in the world
        dst[0] = 0;
        // Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; the top bit is ignored. A
        // component of 16 becomes 128 | 4 = 132.
        dst[1] = widen5((v >> 10) & 31);
        dst[2] = widen5((v >> 5) & 31);
        dst[3] = widen5(v & 31);
      }
      return;
    }
    case 1:
    case 2:
    case 4:
    case 8: {
      if (!palette) return;
      const int bits = int(bitsPerPixel);
      // The palette must hold this many colours, since all are read even if the row uses only a
      // few.
      const int entries = 1 << bits;
      UInt8 colours[256][4];
      for (int i = 0; i < entries; ++i) {
        colours[i][0] = 0;
        // Palette components have 16 bits, of which the high byte is kept.
        colours[i][1] = UInt8(palette[i].red >> 8);
        colours[i][2] = UInt8(palette[i].green >> 8);
        colours[i][3] = UInt8(palette[i].blue >> 8);
      }
      // The transparent index is shown as white. An index outside the palette is ignored, which
      // also keeps the write inside the table.
      if (useTransparentIndex && transparentIndex >= 0 && transparentIndex < entries) {
        colours[transparentIndex][1] = colours[transparentIndex][2] = colours[transparentIndex][3] = 255;
      }
      const SInt64 perByte = 8 / bits;
      // The division avoids multiplying a large sourceBytes. At 1 bit with 10 pixels wanted, 10 /
      // 8 is 1: two source bytes exceed that and give 10 pixels, while one byte gives 8.
      const SInt64 pixels = sourceBytes > pixelCount / perByte ? pixelCount : sourceBytes * perByte;
      switch (bits) {
        case 1: return unpackIndexedRow<1>(src, dst, pixels, colours);
        case 2: return unpackIndexedRow<2>(src, dst, pixels, colours);
        case 4: return unpackIndexedRow<4>(src, dst, pixels, colours);
        // Only depth 8 reaches the default, as the outer switch admits just 1, 2, 4 and 8.
        default: return unpackIndexedRow<8>(src, dst, pixels, colours);
      }
    }
    default: return;
  }
}

}  // namespace od
