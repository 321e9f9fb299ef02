/*
 * Decodes the sub-chunks of FLIC animation frames into the pixels of an ODGWorld and a palette of
 * 256 colours. decodeFLIChunk picks the decoder by type, and the packed kinds read their data
 * through a ChunkCursor, asking for the bytes before taking them. The delta kinds write only what
 * changed, so the world must still hold the frame before. A decoder that answers false stops where
 * it is, and what it has already written stays.
 */
#include "Backend/Shared/Film/FLIChunks.h"

#include <cstring>

#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

/// A bounded little-endian cursor over one sub-chunk's data.
struct ChunkCursor {
  // u8 and s16 do not check the end themselves; has must have confirmed the bytes first.
  const UInt8* p;
  SInt64 n;
  SInt64 at = 0;
  // Written with a subtraction so that a large count cannot overflow at + count.
  bool has(SInt64 count) const { return count >= 0 && at <= n - count; }
  UInt8 u8() { return p[at++]; }
  // Low byte first: 34 12 in the data gives 0x1234.
  SInt16 s16() {
    const SInt16 v = SInt16(UInt16(p[at] | p[at + 1] << 8));
    at += 2;
    return v;
  }
};

/// The bytes of a row that hold pixels (the world's row bytes may pad further).
SInt64 rowPixelBytes(const ODGWorld* w) { return w->width * (w->bitsPerPixel / 8); }

bool decodePalettePackets(const UInt8* data, SInt64 size, RGBColor* palette, bool sixBit) {
  ChunkCursor c{data, size};
  if (!c.has(2)) return false;
  // Going through UInt16 keeps counts above 32767 from turning negative.
  const SInt64 packets = UInt16(c.s16());
  SInt64 index = 0;
  for (SInt64 k = 0; k < packets; ++k) {
    if (!c.has(2)) return false;
    // The skip counts from the end of the packet before. Skip 2 with 3 colours fills entries 2 to
    // 4; a following skip of 1 then starts at 6.
    index += c.u8();
    SInt64 count = c.u8();
    // One byte cannot hold 256, so 0 stands for a full table.
    if (count == 0) count = 256;
    if (!c.has(3 * count)) return false;
    // Colours past the table's 256 entries name no entry; FFmpeg passes over them too.
    for (SInt64 i = 0; i < count; ++i, ++index) {
      UInt8 rgb[3] = {c.u8(), c.u8(), c.u8()};
      // Widens 6 bits to 8 so that the ends of the range are kept: 63 gives 252 + 3 = 255, 32
      // gives 128 + 2 = 130.
      if (sixBit)
        for (UInt8& v : rgb) v = UInt8(((v & 63) * 4) + ((v & 63) / 16));
      if (index < 256) assignRGBColor8(&palette[index], rgb[0], rgb[1], rgb[2]);
    }
  }
  return true;
}

/// The packets of one delta line: a column skip byte and a signed count of units of
/// Unit bytes, copied (count ≥ 0) or one unit repeated (count < 0). False when the data
/// ended or a packet would pass the row's limit (nothing past it is written).
template <int Unit>
bool decodeDeltaPackets(ChunkCursor& c, UInt8* out, SInt64 limit, SInt64 packets) {
  SInt64 x = 0;
  for (SInt64 k = 0; k < packets; ++k) {
    if (!c.has(2)) return false;
    // The skip is in bytes even when the units are words.
    x += c.u8();
    const SInt8 count = SInt8(c.u8());
    const SInt64 units = count >= 0 ? count : -SInt64(count);
    // Tested before anything is written. With a limit of 320, three words at x = 316 would end at
    // 322 and are refused.
    if (x + Unit * units > limit) return false;
    if (count >= 0) {
      if (!c.has(Unit * units)) return false;
      std::memcpy(out + x, c.p + c.at, std::size_t(Unit * units));
      c.at += Unit * units;
      x += Unit * units;
    } else {
      if (!c.has(Unit)) return false;
      // The unit is read once and written repeatedly: with words, a count of -3 takes 2 bytes and
      // fills 6.
      const UInt8* unit = c.p + c.at;
      c.at += Unit;
      for (SInt64 i = 0; i < units; ++i, x += Unit) std::memcpy(out + x, unit, Unit);
    }
  }
  return true;
}

}  // namespace

bool decodeFLIColor256(const UInt8* data, SInt64 size, RGBColor* palette) {
  return decodePalettePackets(data, size, palette, false);
}

bool decodeFLIColor64(const UInt8* data, SInt64 size, RGBColor* palette) {
  return decodePalettePackets(data, size, palette, true);
}

bool decodeFLIDeltaWords(const UInt8* data, SInt64 size, ODGWorld* world) {
  ChunkCursor c{data, size};
  if (!c.has(2)) return false;
  // Counts only lines that carry packets; the skip words between them are not included.
  const SInt64 lines = UInt16(c.s16());
  const SInt64 limit = rowPixelBytes(world);
  SInt64 row = 0;
  for (SInt64 line = 0; line < lines; ++line) {
    SInt64 packets = 0;
    // Several control words may come before a line's packets. The top two bits tell them apart,
    // and only a word with both clear, the packet count, ends the loop.
    for (;;) {
      if (!c.has(2)) return false;
      const SInt16 w = c.s16();
      const UInt16 top = UInt16(w) & 0xC000;
      if (top == 0xC000) {
        // 0xFFFD is -3 and moves down three rows. w is negative here, so row can only grow.
        row -= w;  // a negative count of lines to skip
      } else if (top != 0) {
        // Packets write two bytes at a time, so the last byte of an odd width comes in a word of
        // its own. Skips may have passed the last row, hence the test.
        if (row >= 0 && row < world->height && world->rowBytes > 0)
          world->pixels[row * world->rowBytes + limit - 1] = UInt8(w & 0xFF);
      } else {
        packets = w;
        break;
      }
    }
    if (row >= world->height) return false;
    if (!decodeDeltaPackets<2>(c, world->pixels + row * world->rowBytes, limit, packets)) return false;
    ++row;
  }
  return true;
}

bool decodeFLIDeltaBytes(const UInt8* data, SInt64 size, ODGWorld* world) {
  ChunkCursor c{data, size};
  if (!c.has(4)) return false;
  const SInt64 first = UInt16(c.s16()), lines = UInt16(c.s16());
  const SInt64 limit = rowPixelBytes(world);
  for (SInt64 i = 0; i < lines; ++i) {
    // The rows follow each other without gaps; an unchanged one has a packet count of 0.
    const SInt64 row = first + i;
    if (row >= world->height || !c.has(1)) return false;
    const SInt64 packets = c.u8();
    if (!decodeDeltaPackets<1>(c, world->pixels + row * world->rowBytes, limit, packets)) return false;
  }
  return true;
}

// Sets every byte to 0, row padding included; in an 8-bit world that is palette entry 0, whatever
// colour it holds.
void decodeFLIBlack(ODGWorld* world) {
  std::memset(world->pixels, 0, std::size_t(world->rowBytes * world->height));
}

namespace {

/// The byte runs of types 15 and 25: per row a count byte (skipped), then signed
/// counts of pixels of pixelBytes bytes, negative copied, positive repeated. False when
/// the data ends before the rows do or a run goes on past its row's end.
template <typename Store>
bool decodeRunRows(const UInt8* data, SInt64 size, ODGWorld* world, SInt64 pixelBytes, Store store) {
  ChunkCursor c{data, size};
  for (SInt64 row = 0; row < world->height; ++row) {
    if (!c.has(1)) return false;
    // The row ends when its width is filled, so the packet count is not needed.
    c.at += 1;
    UInt8* out = world->pixels + row * world->rowBytes;
    SInt64 done = 0;
    while (done < world->width) {
      if (!c.has(1)) return false;
      const SInt8 count = SInt8(c.u8());
      const SInt64 pixels = count < 0 ? -SInt64(count) : count;
      if (done + pixels > world->width) return false;
      // The sign means the opposite of that in the delta packets: here negative copies and
      // positive repeats.
      if (count < 0) {
        if (!c.has(pixels * pixelBytes)) return false;
        for (SInt64 i = 0; i < pixels; ++i, ++done, c.at += pixelBytes) store(out + done * pixelBytes, data + c.at);
      } else {
        if (!c.has(pixelBytes)) return false;
        for (SInt64 i = 0; i < pixels; ++i, ++done) store(out + done * pixelBytes, data + c.at);
        c.at += pixelBytes;
      }
    }
  }
  return true;
}

}  // namespace

// A world of another depth is left unchanged, which does not count as a failure.
bool decodeFLIByteRun(const UInt8* data, SInt64 size, ODGWorld* world) {
  if (world->bitsPerPixel != 8) return true;
  return decodeRunRows(data, size, world, 1, [](UInt8* to, const UInt8* from) { *to = *from; });
}

bool decodeFLICopy(const UInt8* data, SInt64 size, ODGWorld* world) {
  const SInt64 width = rowPixelBytes(world);
  for (SInt64 row = 0; row < world->height; ++row) {
    // The data's rows are packed without the world's padding. With a width of 320 and 640 bytes of
    // data, rows 0 and 1 are copied and row 2 fails.
    const SInt64 at = row * width;
    if (at > size - width) return false;
    std::memcpy(world->pixels + row * world->rowBytes, data + at, std::size_t(width));
  }
  return true;
}

void decodeFLIPostageStamp() {}

bool decodeFLIHighColorRun(const UInt8* data, SInt64 size, ODGWorld* world, SInt64 encodingFLH) {
  if (world->bitsPerPixel != 16) return true;
  // Works on copies because the source is read-only and a repeated pixel is read again for each
  // store.
  return decodeRunRows(data, size, world, 2, [encodingFLH](UInt8* to, const UInt8* from) {
    UInt8 b0 = from[0], b1 = from[1];
    convertFLHPixel(encodingFLH, &b0, &b1);
    to[0] = b0, to[1] = b1;
  });
}

// Leaves a 5-5-5 pixel with its high byte first in b0 and the top bit clear. Both bytes are read
// before either is replaced.
void convertFLHPixel(SInt64 encodingFLH, UInt8* b0, UInt8* b1) {
  UInt8 low = *b0, high = *b1;
  switch (encodingFLH) {
    case 0:
      *b0 = high & 0x7F, *b1 = low;
      return;
    case 2:
      // Encoding 2 has the bytes in the other order; once swapped, it is handled like 1.
      std::swap(low, high);
      [[fallthrough]];
    // Turns 5-6-5 into 5-5-5 by dropping the lowest green bit. Full green 0x07E0 has high 0x07 and
    // low 0xE0, which gives 0x03 and 0x80 | 0x60 = 0xE0, so 0x03E0.
    case 1:
      *b0 = UInt8(high >> 1);
      *b1 = UInt8((high << 7) | (((low >> 6) << 5) & 0x7F) | (low & 0x1F));
      return;
    default:
      *b0 = 0, *b1 = 0;
  }
}

bool decodeFLIChunk(UInt16 type, const UInt8* data, SInt64 size, ODGWorld* world, RGBColor* palette,
                    SInt64 encodingFLH) {
  switch (type) {
    case kFLIColor256: return decodeFLIColor256(data, size, palette);
    case kFLIColor64: return decodeFLIColor64(data, size, palette);
    case kFLIDeltaFLC: return decodeFLIDeltaWords(data, size, world);
    case kFLIDeltaFLI: return decodeFLIDeltaBytes(data, size, world);
    case kFLIBlack: decodeFLIBlack(world); return true;
    case kFLIByteRun: return decodeFLIByteRun(data, size, world);
    case kFLICopy: return decodeFLICopy(data, size, world);
    case kFLIPostageStamp: decodeFLIPostageStamp(); return true;
    case kFLIHighColorRun: return decodeFLIHighColorRun(data, size, world, encodingFLH);
    // Types without a decoder answer true, so they do not stop the caller.
    default: return true;
  }
}

}  // namespace od
