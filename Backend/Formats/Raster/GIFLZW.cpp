/*
 * Codes and decodes the pixel data of GIF images, and writes a deflate-coded variant cut into the
 * same kind of sub-blocks. On the LZW writing side, the encoder finds strings, emitGIFCode packs
 * their codes into bytes, and GIFCodePacker gathers sub-blocks until a portion goes to the sink;
 * finishGIFCodes must come last or the tail is lost. On the reading side, every entry point ends
 * in decodeGIFLZWData, which uses the table blocks as scratch memory. Encoder and decoder each
 * grow the code width by their own count of entries, and the two rules must stay in step.
 */
#include "Backend/Formats/Raster/GIFLZW.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

/// Closed sub-blocks are handed to the sink once this many bytes have gathered.
constexpr std::size_t kSinkPortion = 64 * 1024;

/// Pixel x of a row of 1, 2, 4 or 8-bit pixels, the leftmost in the most significant bits.
inline UInt8 pixelAt(const UInt8* row, SInt32 bitsPerPixel, SInt64 x) {
  // With 2-bit pixels, x = 5 is in byte 1 at shift 6 - 2 * 1 = 4. Every other depth falls to the
  // 1-bit case, so callers check the depth first.
  switch (bitsPerPixel) {
    case 8: return row[x];
    case 4: return UInt8((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
    case 2: return UInt8((row[x >> 2] >> (6 - 2 * (x & 3))) & 0x03);
    default: return UInt8((row[x >> 3] >> (7 - (x & 7))) & 0x01);
  }
}

// The sink holds copies of the pointer, fork number and alert mode, so the context must outlive
// it.
GIFBlockSink forkSink(ODBContextManager* context, FSIORefNum fork, int alertMode) {
  return [=](const UInt8* bytes, std::size_t count) {
    return writeForkBytesReportingError(context, fork, UInt32(count), bytes, alertMode);
  };
}

}  // namespace

// ---- Packing ----------------------------------------------------------------------------

GIFCodePacker::GIFCodePacker(GIFBlockSink s) : sink(std::move(s)) {
  // At most one sub-block of 256 bytes is added between two size checks, so the extra 512 bytes
  // keep the buffer from growing. The 0 holds the place of a length that is known only when the
  // block closes.
  pending.reserve(kSinkPortion + 512);
  pending.push_back(0);  // length byte of the open sub-block
}

// pending is kept as closed sub-blocks, then one length byte, then blockLength data bytes. Once
// the sink has failed it is not called again, but closed blocks are still dropped, so memory stays
// bounded while the encoder runs on.
void GIFCodePacker::flushClosedBlocks() {
  // Everything but the open sub-block (its length byte and blockLength data bytes).
  const std::size_t closed = pending.size() - std::size_t(blockLength) - 1;
  if (closed == 0) return;
  if (success && !sink(pending.data(), closed)) success = false;
  pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(closed));
}

namespace {

inline void putCodeByte(GIFCodePacker* p, UInt8 byte) {
  p->pending.push_back(byte);
  if (++p->blockLength == 255) {
    // With 255 data bytes in place, the length byte is 256 from the end. A new open block is
    // started before any flush, because flushClosedBlocks counts on one being there.
    p->pending[p->pending.size() - 256] = 255;
    p->blockLength = 0;
    p->pending.push_back(0);
    if (p->pending.size() >= kSinkPortion) p->flushClosedBlocks();
  }
}

}  // namespace

// Codes are packed from the low bits up. Clear 4, pixel 1 and end 5 at width 3 give 4 | 1 << 3 | 5
// << 6 = 0x14C: byte 0x4C goes out and one bit stays for finishGIFCodes. Fewer than 8 bits are
// ever left over, so the next code always fits.
void emitGIFCode(GIFCodePacker* packer, UInt32 code, SInt32 codeWidth) {
  packer->bits |= UInt64(code) << packer->bitCount;
  packer->bitCount += codeWidth;
  while (packer->bitCount >= 8) {
    putCodeByte(packer, UInt8(packer->bits));
    packer->bits >>= 8;
    packer->bitCount -= 8;
  }
}

// Pads the last byte with zero bits and fills in the length of a short final block. The
// placeholder of the empty open block stays in pending, so the zero-length block that ends GIF
// image data is not sent from here.
void finishGIFCodes(GIFCodePacker* packer) {
  if (packer->bitCount > 0) {
    putCodeByte(packer, UInt8(packer->bits));
    packer->bits = 0;
    packer->bitCount = 0;
  }
  if (packer->blockLength > 0) {
    packer->pending[packer->pending.size() - std::size_t(packer->blockLength) - 1] = UInt8(packer->blockLength);
    packer->blockLength = 0;
    packer->pending.push_back(0);  // an empty open block, dropped below
  }
  packer->flushClosedBlocks();
}

// ---- Encoding ---------------------------------------------------------------------------

bool encodeGIFLZWBlocks(const UInt8* rows, SInt64 sourceRowBytes, SInt32 sourceBitsPerPixel, SInt32 width,
                        SInt32 height, SInt32 codeSize, ProgressReporter* progress, const GIFBlockSink& sink) {
  // Greedy LZW: current is the longest known string so far, and a code goes out only when the next
  // pixel makes it unknown. An empty image yields just the clear and end codes.
  if (!rows || width < 0 || height < 0) return false;
  if (sourceBitsPerPixel != 1 && sourceBitsPerPixel != 2 && sourceBitsPerPixel != 4 && sourceBitsPerPixel != 8)
    return false;
  // A code size of 1 is raised to 2, giving clear 4, end 5, first free code 6 and width 3.
  const SInt32 c = std::clamp<SInt32>(codeSize, 2, 8);
  const UInt32 clearCode = 1u << c, endCode = clearCode + 1, firstFree = clearCode + 2;
  const SInt32 initialWidth = c + 1;
  // Keeps each pixel among the root codes; a larger value would collide with the clear and end
  // codes or with table entries.
  const UInt32 pixelMask = clearCode - 1;

  // The string table as a hash of (prefix code << 8 | pixel) to code. Which lookup finds
  // a string does not change the code stream: the longest known string is always taken.
  constexpr UInt32 kSlotBits = 14, kSlots = 1u << kSlotBits;
  // A slot packs 12 bits of prefix code, 8 of pixel and 12 of the string's code into 32 bits. 0
  // can mark an empty slot because string codes start at 6 or higher. Probing stops only at a
  // match or an empty slot, so kSlots must stay above the number of strings held.
  std::vector<UInt32> slots;
  std::vector<UInt8> unpacked;
  try {
    slots.assign(kSlots, 0);
    if (sourceBitsPerPixel != 8) unpacked.resize(std::size_t(width));
  } catch (const std::bad_alloc&) {
    return false;
  }

  GIFCodePacker packer(sink);
  SInt32 codeWidth = initialWidth;
  UInt32 nextFree = firstFree;
  emitGIFCode(&packer, clearCode, codeWidth);
  // Lives outside the row loop because a string may run on from one row into the next; -1 means no
  // pixel has been taken yet.
  SInt64 current = -1;
  UInt8 cancel = 0;

  for (SInt32 y = 0; y < height && !cancel; ++y) {
    const UInt8* source = rows + SInt64(y) * sourceRowBytes;
    if (sourceBitsPerPixel != 8) {
      for (SInt32 x = 0; x < width; ++x) unpacked[std::size_t(x)] = pixelAt(source, sourceBitsPerPixel, x);
      source = unpacked.data();
    }
    SInt32 x = 0;
    if (current < 0 && width > 0) current = source[x++] & pixelMask;
    for (; x < width; ++x) {
      const UInt32 k = source[x] & pixelMask;
      const UInt32 key = UInt32(current) << 8 | k;
      UInt32 h = (key * 2654435761u) >> (32 - kSlotBits);
      UInt32 slot;
      while ((slot = slots[h]) != 0 && (slot >> 12) != key) h = (h + 1) & (kSlots - 1);
      if (slot != 0) {
        current = slot & 0xFFF;
        continue;
      }
      slots[h] = key << 12 | nextFree;
      ++nextFree;
      emitGIFCode(&packer, UInt32(current), codeWidth);
      // The decoder is one entry behind, so the width grows one entry later than the number alone
      // would suggest. From width 3, entries 6 and 7 keep it; entry 8 makes nextFree 9 > 8 and the
      // next code has 4 bits. Using >= here would put the two sides out of step.
      if (codeWidth <= 11 && nextFree > (1u << codeWidth)) ++codeWidth;
      // The clear code goes out at the old width, because the decoder resets its width only after
      // reading it.
      if (nextFree >= UInt32(kGIFLZWTableSize)) {
        emitGIFCode(&packer, clearCode, codeWidth);
        codeWidth = initialWidth;
        std::fill(slots.begin(), slots.end(), 0);
        nextFree = firstFree;
      }
      // The pixel that broke the match starts the next string, after a clear as well.
      current = k;
    }
    // A cancel ends the loop before the next row. The stream is still closed and flushed, but the
    // result is false.
    if (height > 0) reportProgressStoreCancelByte(progress, SInt32(SInt64(y + 1) * 100 / height), &cancel);
  }
  if (current >= 0) emitGIFCode(&packer, UInt32(current), codeWidth);
  emitGIFCode(&packer, endCode, codeWidth);
  finishGIFCodes(&packer);
  return packer.success && !cancel;
}

bool encodeGIFLZW(ODBContextManager* context, FSIORefNum fork, SInt32 sourceBitsPerPixel, SInt64 sourceRowBytes,
                  const UInt8* rows, SInt32 width, SInt32 height, int alertMode, ProgressReporter* progress,
                  SInt32 codeSize) {
  return encodeGIFLZWBlocks(rows, sourceRowBytes, sourceBitsPerPixel, width, height, codeSize, progress,
                            forkSink(context, fork, alertMode));
}

bool encodeJIFDeflateBlocks(SInt32 bitsPerPixel, SInt64 rowBytes, const UInt8* rows, SInt32 width, SInt32 height,
                            const GIFBlockSink& sink) {
  // Packs the whole image into one bit run, deflates it in a single call, and passes all
  // sub-blocks to the sink at once. No zero-length block is added at the end.
  if (!rows || width < 0 || height < 0 || rowBytes < 0) return false;
  if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8) return false;
  const UInt64 pixels = UInt64(width) * UInt64(height);
  const UInt64 packedLength = (pixels * UInt64(bitsPerPixel) + 7) / 8;
  const UInt64 capacity = packedLength + packedLength / 2 + 102400;
  // deflateBuffer takes 32-bit lengths, so a larger image is refused before the casts below could
  // cut its size.
  if (capacity > 0xFFFFFFFFull) return false;
  std::vector<UInt8> packed, compressed;
  try {
    packed.assign(std::size_t(packedLength), 0);
    compressed.resize(std::size_t(capacity));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // One continuous run: row r + 1 starts right after the last pixel of row r.
  if (bitsPerPixel == 8) {
    // Copying width bytes per row drops any padding between the source rows.
    for (SInt32 y = 0; y < height; ++y)
      std::memcpy(packed.data() + std::size_t(y) * std::size_t(width), rows + SInt64(y) * rowBytes, std::size_t(width));
  } else {
    UInt64 bit = 0;
    for (SInt32 y = 0; y < height; ++y) {
      const UInt8* row = rows + SInt64(y) * rowBytes;
      for (SInt32 x = 0; x < width; ++x, bit += UInt64(bitsPerPixel)) {
        const UInt8 v = pixelAt(row, bitsPerPixel, x);
        // Relies on packed starting as zeros. With 2-bit pixels and width 3, the first pixel of
        // row 1 has bit = 6 and shift 8 - 2 - 6 = 0, so it shares byte 0 with row 0.
        packed[std::size_t(bit >> 3)] |= UInt8(v << (8 - bitsPerPixel - int(bit & 7)));
      }
    }
  }
  UInt32 length = 0;
  if (!deflateBuffer(packed.data(), compressed.data(), UInt32(packedLength), &length, UInt32(capacity))) return false;

  // Sub-blocks of at most 255 bytes; a multiple of 255 ends with a full one.
  std::vector<UInt8> blocks;
  blocks.reserve(std::size_t(length) + std::size_t(length) / 255 + 1);
  // A length of 600 gives blocks of 255, 255 and 90 bytes, 603 bytes with their length bytes.
  for (UInt32 at = 0; at < length;) {
    const UInt32 n = std::min<UInt32>(255, length - at);
    blocks.push_back(UInt8(n));
    blocks.insert(blocks.end(), compressed.begin() + at, compressed.begin() + at + n);
    at += n;
  }
  return blocks.empty() || sink(blocks.data(), blocks.size());
}

// Progress is not reported on this path, so it cannot be cancelled either.
bool encodeJIFDeflate(ODBContextManager* context, FSIORefNum fork, SInt32 bitsPerPixel, SInt64 rowBytes,
                      const UInt8* rows, SInt32 width, SInt32 height, int alertMode, ProgressReporter* /*progress*/) {
  return encodeJIFDeflateBlocks(bitsPerPixel, rowBytes, rows, width, height, forkSink(context, fork, alertMode));
}

// ---- Decoding ---------------------------------------------------------------------------

bool allocateGIFDecoderTables(ODBContextManager* context, int alertMode, GIFDecoderTables* tables) {
  if (!tables) return false;
  *tables = GIFDecoderTables{};
  // Indexed by the minimum code size: the first code width is one bit more, except that size 1
  // starts at 3 like size 2, matching the encoder's clamp.
  static constexpr UInt16 kWidths[9] = {0, 3, 3, 4, 5, 6, 7, 8, 9};
  std::copy(std::begin(kWidths), std::end(kWidths), tables->widths);
  for (SInt32 w = 3; w <= kGIFLZWMaxCodeWidth; ++w) tables->masks[w] = (SInt32(1) << w) - 1;
  constexpr std::uint64_t kTableBytes = (kGIFLZWTableSize + 1) * sizeof(UInt16);
  void* prefix = nullptr;
  void* suffix = nullptr;
  void* stack = nullptr;
  void* palette = nullptr;
  const SInt32 alertKind = alertMode;
  // The pointers reach tables only when all four blocks exist, so a caller never gets a
  // half-filled set. On failure the chain stops, and the blocks obtained so far are released
  // below.
  if (allocateBlockWithAlert(context, &prefix, kTableBytes, 32, alertKind) &&
      allocateBlockWithAlert(context, &suffix, kTableBytes, 32, alertKind) &&
      allocateBlockWithAlert(context, &stack, kTableBytes, 32, alertKind) &&
      allocateBlockWithAlert(context, &palette, 256 * sizeof(RGBColor), 0, alertKind)) {
    tables->prefix = static_cast<UInt16*>(prefix);
    tables->suffix = static_cast<UInt16*>(suffix);
    tables->stack = static_cast<UInt16*>(stack);
    tables->globalPalette = static_cast<RGBColor*>(palette);
    return true;
  }
  freeSizedBlockRaw(&prefix);
  freeSizedBlockRaw(&suffix);
  freeSizedBlockRaw(&stack);
  freeSizedBlockRaw(&palette);
  return false;
}

void freeGIFDecoderTables(GIFDecoderTables* tables) {
  if (!tables) return;
  freeSizedBlock(&tables->prefix);
  freeSizedBlock(&tables->suffix);
  freeSizedBlock(&tables->stack);
  freeSizedBlock(&tables->globalPalette);
}

int decodeGIFLZWData(const UInt8* data, SInt64 length, UInt8* rows, SInt64 rowBytes, SInt32 width, SInt32 height,
                     SInt32 firstWidth, SInt32 clearCode, SInt32 endCode, const GIFDecoderTables* tables) {
  // Returns 0 once all rows are filled, 1 for unusable arguments or data that ends early, and 2
  // for a code that cannot be valid. Pixels written before an error stay in rows. The data must be
  // bare code bytes, with the sub-block length bytes already removed, since every byte is read as
  // code bits.
  if (!data || length <= 0 || !rows || width <= 0 || height <= 0 || rowBytes < width || !tables || !tables->prefix ||
      !tables->suffix || !tables->stack)
    return 1;
  // Only the code sizes the tables are made for: clear codes 2 to 256, widths 3 to 9.
  if (clearCode < 2 || clearCode > 256 || (clearCode & (clearCode - 1)) != 0 || endCode != clearCode + 1 ||
      firstWidth < 3 || firstWidth > 9 || (SInt32(1) << firstWidth) <= endCode)
    return 1;
  UInt16* const prefix = tables->prefix;
  UInt16* const suffix = tables->suffix;
  UInt16* const stack = tables->stack;
  const SInt32 firstFree = endCode + 1;

  SInt32 codeWidth = firstWidth;
  SInt32 mask = (SInt32(1) << codeWidth) - 1;
  SInt32 nextFree = firstFree;
  SInt32 oldCode = -1;
  SInt32 firstChar = 0;
  UInt32 bits = 0;
  SInt32 bitCount = 0;
  SInt64 at = 0;

  // String lengths by code: roots are one pixel long.
  UInt16 lengths[kGIFLZWTableSize] = {};
  std::fill(lengths, lengths + clearCode, UInt16(1));

  UInt8* row = rows;
  SInt32 x = 0, y = 0;
  for (;;) {
    // Bytes enter above the bits still waiting, the mirror of emitGIFCode.
    while (bitCount < codeWidth) {
      if (at >= length) return 1;
      bits |= UInt32(data[at++]) << bitCount;
      bitCount += 8;
    }
    const SInt32 code = SInt32(bits & UInt32(mask));
    bits >>= codeWidth;
    bitCount -= codeWidth;

    // Old table entries are left in place. They cannot be reached, because codes past nextFree are
    // rejected until new entries overwrite them.
    if (code == clearCode) {
      codeWidth = firstWidth;
      mask = (SInt32(1) << codeWidth) - 1;
      nextFree = firstFree;
      oldCode = -1;
      continue;
    }
    // An end code before the last row is a cut stream: the rows beyond it never came.
    if (code == endCode) return 1;

    // The first code after a clear has no previous string to extend, so it adds no entry; this is
    // the one-entry lag the encoder allows for.
    if (oldCode < 0) {
      if (code >= clearCode) return 2;  // only roots exist right after a clear
      row[x] = UInt8(code);
      firstChar = code;
      oldCode = code;
      if (++x == width) {
        x = 0;
        if (++y == height) return 0;
        row += rowBytes;
      }
      continue;
    }
    // With a full table, decoding goes on using the entries it has until a clear code arrives.
    const bool tableFull = nextFree >= kGIFLZWTableSize;
    // A code past the newest entry is none the table can hold: the stream is damaged.
    if (code > nextFree || (code == nextFree && tableFull)) return 2;
    // A code equal to the next free one is the previous string and its first pixel.
    const bool repeatsPrevious = code == nextFree;
    // If the previous string was A B and the code is the next free one, the string is A B A:
    // length 2 + 1, last pixel firstChar, and the rest found by walking oldCode.
    const SInt32 length = repeatsPrevious ? lengths[oldCode] + 1 : lengths[code];
    SInt32 walk = repeatsPrevious ? oldCode : code;
    if (length <= width - x) {
      // The string fits the row: written from its end backwards, straight into place.
      UInt8* p = row + x + length - 1;
      if (repeatsPrevious) *p-- = UInt8(firstChar);
      while (walk > endCode && p > row + x) {
        *p-- = UInt8(suffix[walk]);
        walk = prefix[walk];
      }
      // The walk has to reach a root exactly at the string's first place; otherwise the recorded
      // length and the prefix chain disagree.
      if (walk >= clearCode || p != row + x) return 2;
      *p = UInt8(walk);
      x += length;
    } else {
      // Across rows: through the stack. Every entry's prefix is a smaller code, so the
      // walk ends at a root; the bound keeps the stack inside its block whatever happens.
      SInt32 depth = 0;
      // Pixels are pushed last to first, so the repeated first pixel goes in before the walk.
      if (repeatsPrevious) stack[depth++] = UInt16(firstChar);
      while (walk > endCode) {
        if (depth >= kGIFLZWTableSize) return 2;
        stack[depth++] = suffix[walk];
        walk = prefix[walk];
      }
      if (walk >= clearCode) return 2;
      // depth can equal kGIFLZWTableSize here, so the stack needs one entry more than there are
      // codes, as allocateGIFDecoderTables provides.
      stack[depth++] = UInt16(walk);
      while (depth > 0) {
        // With width 10, x = 8 and 5 pixels stacked, 2 finish this row and 3 start the next. A
        // string may span several rows; pixels beyond the last row are dropped.
        const SInt32 run = std::min(depth, width - x);
        for (SInt32 i = 0; i < run; ++i) row[x + i] = UInt8(stack[depth - 1 - i]);
        depth -= run;
        x += run;
        if (x == width) {
          x = 0;
          if (++y == height) return 0;
          row += rowBytes;
        }
      }
    }
    // walk has ended on the root that starts this string. The new entry is the previous string
    // plus that pixel.
    firstChar = walk;
    if (!tableFull) {
      prefix[nextFree] = UInt16(oldCode);
      suffix[nextFree] = UInt16(firstChar);
      lengths[nextFree] = UInt16(lengths[oldCode] + 1);
      ++nextFree;
      // Entry 7 makes nextFree 8 > mask 7, so the next code has 4 bits. At the largest width it
      // stops growing.
      if (nextFree > mask && codeWidth < kGIFLZWMaxCodeWidth) {
        ++codeWidth;
        mask = (SInt32(1) << codeWidth) - 1;
      }
    }
    oldCode = code;
    // Only the direct path can leave x at the row's end; the stack path has already wrapped it.
    if (x == width) {
      x = 0;
      if (++y == height) return 0;
      row += rowBytes;
    }
  }
}

namespace {

/// Whether the caller's starting values are those of the minimum code size and its
/// tables (a code width that the tables would give otherwise decodes another stream).
bool gifLZWStartAgrees(SInt32 startWidth, SInt32 startMask, SInt32 firstFree, SInt32 clearCode, SInt32 endCode,
                       SInt32 minimumCodeSize, const UInt16* widthTable, const SInt32* maskTable) {
  // For minimum code size 2, the values must be clear 4, end 5 and first free 6. The size is
  // tested first because it then serves as a shift count and a table index.
  if (!isGIFCodeSizeDecodable(minimumCodeSize) || clearCode != (SInt32(1) << minimumCodeSize) ||
      endCode != clearCode + 1 || firstFree != endCode + 1 || startWidth < 3 || startWidth > kGIFLZWMaxCodeWidth ||
      startMask != (SInt32(1) << startWidth) - 1)
    return false;
  // Either table may be null and is then not compared.
  if (widthTable && widthTable[minimumCodeSize] != startWidth) return false;
  if (maskTable && maskTable[startWidth] != startMask) return false;
  return true;
}

}  // namespace

int decodeGIFLZWRows(const UInt8* data, UInt8* output, SInt32 startWidth, SInt32 startMask, SInt32 firstFree,
                     SInt64 length, SInt32 clearCode, SInt32 endCode, SInt32 minimumCodeSize, const UInt16* widthTable,
                     const SInt32* maskTable, UInt16* prefix, UInt16* suffix, UInt16* stack, SInt32 pixelsPerRow,
                     SInt32 rowCount, SInt64 rowStride) {
  if (!gifLZWStartAgrees(startWidth, startMask, firstFree, clearCode, endCode, minimumCodeSize, widthTable,
                         maskTable))
    return 1;
  // Only borrows the caller's blocks for the call; ownership stays with the caller.
  GIFDecoderTables tables;
  tables.prefix = prefix;
  tables.suffix = suffix;
  tables.stack = stack;
  return decodeGIFLZWData(data, length, output, rowStride, pixelsPerRow, rowCount, startWidth, clearCode, endCode,
                          &tables);
}

int decodeGIFLZWNibbleRows(const UInt8* data, UInt8* output, SInt32 startWidth, SInt32 startMask, SInt32 firstFree,
                           SInt64 length, SInt32 clearCode, SInt32 endCode, SInt32 minimumCodeSize,
                           const UInt16* widthTable, const SInt32* maskTable, UInt16* prefix, UInt16* suffix,
                           UInt16* stack, SInt32 pixelsPerRow, SInt32 rowCount, SInt64 rowStride) {
  // Two pixels share a byte, so 5 pixels need a stride of at least 3.
  if (!output || pixelsPerRow <= 0 || rowCount <= 0 || rowStride < (SInt64(pixelsPerRow) + 1) / 2) return 1;
  // One row of bytes at a time would restart the code stream: the pixels are decoded
  // whole, then packed in place of the caller's rows.
  std::vector<UInt8> pixels(std::size_t(pixelsPerRow) * std::size_t(rowCount), 0);
  const int result = decodeGIFLZWRows(data, pixels.data(), startWidth, startMask, firstFree, length, clearCode,
                                      endCode, minimumCodeSize, widthTable, maskTable, prefix, suffix, stack,
                                      pixelsPerRow, rowCount, pixelsPerRow);
  // Runs whatever the result was: rows decoded before an error still reach the output, and pixels
  // never decoded are written as 0.
  for (SInt32 y = 0; y < rowCount; ++y) {
    const UInt8* from = pixels.data() + std::size_t(y) * std::size_t(pixelsPerRow);
    UInt8* to = output + y * rowStride;
    for (SInt32 x = 0; x < pixelsPerRow; x += 2) {
      // Only the low four bits of a pixel are kept, the left pixel in the high half. With an odd
      // width the last low half is 0.
      const UInt8 high = UInt8(from[x] & 0x0F), low = x + 1 < pixelsPerRow ? UInt8(from[x + 1] & 0x0F) : 0;
      to[x / 2] = UInt8(high << 4 | low);
    }
  }
  return result;
}

}  // namespace od
