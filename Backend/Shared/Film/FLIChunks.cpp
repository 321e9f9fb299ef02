#include "Backend/Shared/Film/FLIChunks.h"

#include <cstring>

#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

/// A bounded little-endian cursor over one sub-chunk's data.
struct ChunkCursor {
  const UInt8* p;
  SInt64 n;
  SInt64 at = 0;
  bool has(SInt64 count) const { return count >= 0 && at <= n - count; }
  UInt8 u8() { return p[at++]; }
  SInt16 s16() {
    const SInt16 v = SInt16(UInt16(p[at] | p[at + 1] << 8));
    at += 2;
    return v;
  }
};

/// The bytes of a row that hold pixels (the world's row bytes may pad further).
SInt64 rowPixelBytes(const ODGWorld* w) { return w->width * (w->bitsPerPixel / 8); }

void decodePalettePackets(const UInt8* data, SInt64 size, RGBColor* palette, bool sixBit) {
  ChunkCursor c{data, size};
  if (!c.has(2)) return;
  const SInt64 packets = UInt16(c.s16());
  SInt64 index = 0;
  for (SInt64 k = 0; k < packets; ++k) {
    if (!c.has(2)) return;
    index += c.u8();
    SInt64 count = c.u8();
    if (count == 0) count = 256;
    for (SInt64 i = 0; i < count; ++i, ++index) {
      if (!c.has(3)) return;
      UInt8 rgb[3] = {c.u8(), c.u8(), c.u8()};
      if (sixBit)
        for (UInt8& v : rgb) v = UInt8(((v & 63) * 4) + ((v & 63) / 16));
      if (index < 256) assignRGBColor8(&palette[index], rgb[0], rgb[1], rgb[2]);
    }
  }
}

/// The packets of one delta line: a column skip byte and a signed count of units of
/// Unit bytes, copied (count ≥ 0) or one unit repeated (count < 0). Units that would pass
/// the row's limit are dropped; false when the data ended.
template <int Unit>
bool decodeDeltaPackets(ChunkCursor& c, UInt8* out, SInt64 limit, SInt64 packets) {
  SInt64 x = 0;
  for (SInt64 k = 0; k < packets; ++k) {
    if (!c.has(2)) return false;
    x += c.u8();
    const SInt8 count = SInt8(c.u8());
    if (count >= 0) {
      if (!c.has(Unit * SInt64(count))) return false;
      for (int i = 0; i < count; ++i, x += Unit, c.at += Unit)
        if (x + Unit <= limit) std::memcpy(out + x, c.p + c.at, Unit);
    } else {
      if (!c.has(Unit)) return false;
      const UInt8* unit = c.p + c.at;
      c.at += Unit;
      for (int i = 0; i < -count; ++i, x += Unit)
        if (x + Unit <= limit) std::memcpy(out + x, unit, Unit);
    }
  }
  return true;
}

}  // namespace

void decodeFLIColor256(const UInt8* data, SInt64 size, RGBColor* palette) {
  decodePalettePackets(data, size, palette, false);
}

void decodeFLIColor64(const UInt8* data, SInt64 size, RGBColor* palette) {
  decodePalettePackets(data, size, palette, true);
}

void decodeFLIDeltaWords(const UInt8* data, SInt64 size, ODGWorld* world) {
  ChunkCursor c{data, size};
  if (!c.has(2)) return;
  const SInt64 lines = UInt16(c.s16());
  const SInt64 limit = rowPixelBytes(world);
  SInt64 row = 0;
  for (SInt64 line = 0; line < lines; ++line) {
    SInt64 packets = 0;
    for (;;) {
      if (!c.has(2)) return;
      const SInt16 w = c.s16();
      const UInt16 top = UInt16(w) & 0xC000;
      if (top == 0xC000) {
        row -= w;  // a negative count of lines to skip
      } else if (top != 0) {
        if (row >= 0 && row < world->height && world->rowBytes > 0)
          world->pixels[row * world->rowBytes + limit - 1] = UInt8(w & 0xFF);
      } else {
        packets = w;
        break;
      }
    }
    if (row >= world->height) return;
    if (!decodeDeltaPackets<2>(c, world->pixels + row * world->rowBytes, limit, packets)) return;
    ++row;
  }
}

void decodeFLIDeltaBytes(const UInt8* data, SInt64 size, ODGWorld* world) {
  ChunkCursor c{data, size};
  if (!c.has(4)) return;
  const SInt64 first = UInt16(c.s16()), lines = UInt16(c.s16());
  const SInt64 limit = rowPixelBytes(world);
  for (SInt64 i = 0; i < lines; ++i) {
    const SInt64 row = first + i;
    if (row >= world->height || !c.has(1)) return;
    const SInt64 packets = c.u8();
    if (!decodeDeltaPackets<1>(c, world->pixels + row * world->rowBytes, limit, packets)) return;
  }
}

void decodeFLIBlack(ODGWorld* world) {
  std::memset(world->pixels, 0, std::size_t(world->rowBytes * world->height));
}

namespace {

/// The byte runs of types 15 and 25: per row a count byte (skipped), then signed
/// counts of pixels of pixelBytes bytes, negative copied, positive repeated.
template <typename Store>
void decodeRunRows(const UInt8* data, SInt64 size, ODGWorld* world, SInt64 pixelBytes, Store store) {
  ChunkCursor c{data, size};
  for (SInt64 row = 0; row < world->height; ++row) {
    if (!c.has(1)) return;
    c.at += 1;
    UInt8* out = world->pixels + row * world->rowBytes;
    SInt64 done = 0;
    while (done < world->width) {
      if (!c.has(1)) return;
      const SInt8 count = SInt8(c.u8());
      if (count < 0) {
        if (!c.has(-SInt64(count) * pixelBytes)) return;
        for (int i = 0; i < -count; ++i, ++done) {
          if (done < world->width) store(out + done * pixelBytes, data + c.at);
          c.at += pixelBytes;
        }
      } else {
        if (!c.has(pixelBytes)) return;
        for (int i = 0; i < count; ++i, ++done)
          if (done < world->width) store(out + done * pixelBytes, data + c.at);
        c.at += pixelBytes;
      }
    }
  }
}

}  // namespace

void decodeFLIByteRun(const UInt8* data, SInt64 size, ODGWorld* world) {
  if (world->bitsPerPixel != 8) return;
  decodeRunRows(data, size, world, 1, [](UInt8* to, const UInt8* from) { *to = *from; });
}

void decodeFLICopy(const UInt8* data, SInt64 size, ODGWorld* world) {
  const SInt64 width = rowPixelBytes(world);
  for (SInt64 row = 0; row < world->height; ++row) {
    const SInt64 at = row * width;
    if (at > size - width) return;
    std::memcpy(world->pixels + row * world->rowBytes, data + at, std::size_t(width));
  }
}

void decodeFLIPostageStamp() {}

void decodeFLIHighColorRun(const UInt8* data, SInt64 size, ODGWorld* world, SInt64 encodingFLH) {
  if (world->bitsPerPixel != 16) return;
  decodeRunRows(data, size, world, 2, [encodingFLH](UInt8* to, const UInt8* from) {
    UInt8 b0 = from[0], b1 = from[1];
    convertFLHPixel(encodingFLH, &b0, &b1);
    to[0] = b0, to[1] = b1;
  });
}

void convertFLHPixel(SInt64 encodingFLH, UInt8* b0, UInt8* b1) {
  UInt8 low = *b0, high = *b1;
  switch (encodingFLH) {
    case 0:
      *b0 = high & 0x7F, *b1 = low;
      return;
    case 2:
      std::swap(low, high);
      [[fallthrough]];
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
    case kFLIColor256: decodeFLIColor256(data, size, palette); return true;
    case kFLIColor64: decodeFLIColor64(data, size, palette); return true;
    case kFLIDeltaFLC: decodeFLIDeltaWords(data, size, world); break;
    case kFLIDeltaFLI: decodeFLIDeltaBytes(data, size, world); break;
    case kFLIBlack: decodeFLIBlack(world); break;
    case kFLIByteRun: decodeFLIByteRun(data, size, world); break;
    case kFLICopy: decodeFLICopy(data, size, world); break;
    case kFLIPostageStamp: decodeFLIPostageStamp(); break;
    case kFLIHighColorRun: decodeFLIHighColorRun(data, size, world, encodingFLH); break;
    default: break;
  }
  return false;
}

}  // namespace od
