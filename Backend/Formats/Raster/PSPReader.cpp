/*
 * Turns a PSP file held in memory into the pixels of the document's ODGWorld, in two passes. The
 * first walks the blocks and gathers dimensions, compression, palette and each channel's position
 * without unpacking any pixels; the second unpacks those channels into the world. The document
 * stays unchanged until the walk's findings have passed the checks on structure, depth and size.
 * Damage found after the first finished layer still yields a picture, along with the corrupt-file
 * message and the failure flag.
 */
#include "Backend/Formats/Raster/PSPReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/LittleEndianFields.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr char kPSPSignature[] = "Paint Shop Pro Image File";
constexpr UInt32 kPSPBlockMark = 0x7E424B00;

/// The file's little-endian fields by position (0 for bytes past the end), with the
/// block marks, which are stored big-endian.
struct PSPBytes : LittleEndianFields {
  // Compares count with n - at rather than at + count with n, so a huge count from the file cannot
  // overflow the sum.
  bool inside(SInt64 at, SInt64 count) const { return at >= 0 && count >= 0 && at <= n && count <= n - at; }
  SInt32 s32(SInt64 at) const { return SInt32(u32(at)); }
  UInt32 mark(SInt64 at) const {
    return inside(at, 4) ? UInt32(p[at]) << 24 | UInt32(p[at + 1]) << 16 | UInt32(p[at + 2]) << 8 | p[at + 3] : 0;
  }
};

/// A block or sub-block header: false when it carries no mark (also four bytes on) or
/// a negative length. *at moves to the header found.
bool readPSPBlockHeader(const PSPBytes& b, SInt64* at, UInt32* id, SInt64* length) {
  if (b.mark(*at) != kPSPBlockMark) {
    if (b.mark(*at + 4) != kPSPBlockMark) return false;
    *at += 4;
  }
  *id = b.u16(*at + 4);
  *length = b.s32(*at + 6);
  // Ten bytes make up a header: mark at 0, id at 4, length at 6. Callers therefore find the
  // block's data at *at + 10.
  return *length >= 0 && b.inside(*at, 10);
}

/// Four 32-bit numbers: left, top, right, bottom; the cursor passes them.
PSPRect readPSPRect(const PSPBytes& b, SInt64* cursor) {
  const SInt64 at = *cursor;
  *cursor += 16;
  return PSPRect{b.s32(at), b.s32(at + 4), b.s32(at + 8), b.s32(at + 12)};
}

/// A 16-bit length and that many bytes, one character each; the cursor passes them.
void readPSPString(const PSPBytes& b, SInt64* cursor, std::string* text) {
  const SInt64 n = b.u16(*cursor);
  *cursor += 2;
  // The cursor moves by the stated length even when the bytes run past the end; the text then
  // stays as it was and later reads there give 0.
  if (b.inside(*cursor, n)) text->append(reinterpret_cast<const char*>(b.p + *cursor), std::size_t(n));
  *cursor += n;
}

// The position counts from the start of the file, and the length is that of the data as stored,
// before unpacking.
struct PSPChannelRef {
  SInt64 position = 0, length = 0;
};

struct PSPLayer {
  std::string name;
  // An all-zero image rectangle marks a layer without channel data; saved is the rectangle the
  // channel bytes are drawn into.
  PSPRect image, saved;
  UInt8 opacity = 255;
  SInt32 channelCount = 0;
  // Indexed by the type stored in the file. Types 1 to 3 go to bytes 1 to 3 of a 32-bit pixel;
  // type 0 goes to byte 0, or is the sole plane at 8 bits and below.
  PSPChannelRef channels[4];
};

/// What the walk found.
struct PSPWalk {
  SInt64 width = 0, height = 0;
  int compression = 0;
  SInt32 depth = 0, layerCount = 0;
  bool sawLayerBank = false, structuralError = false, firstLayerComplete = false;
  std::vector<PSPLayer> layers;
};

/// One layer sub-block with its channels; false on a structural error.
bool readPSPLayer(const PSPBytes& b, SInt64* at, SInt64 bankEnd, PSPWalk* w) {
  UInt32 id = 0;
  SInt64 length = 0;
  if (!readPSPBlockHeader(b, at, &id, &length) || id != 4) return false;
  const SInt64 start = *at + 10;
  const SInt64 layerEnd = start + length;
  PSPLayer layer;
  SInt64 p = start;
  // The layer data opens with its own length, which leads to the bitmap information behind it,
  // however many fields lie between.
  const SInt64 infoEnd = start + SInt64(b.u32(p));
  p += 4;
  readPSPString(b, &p, &layer.name);
  p += 1;  // the layer type
  layer.image = readPSPRect(b, &p);
  layer.saved = readPSPRect(b, &p);
  layer.opacity = UInt8(b.u8(p));
  SInt64 next = layerEnd;
  if (infoEnd > 0 && infoEnd + 8 < b.n) {
    const SInt64 bitmapEnd = infoEnd + SInt64(b.u32(infoEnd));
    layer.channelCount = SInt32(b.u16(infoEnd + 6));
    next = bitmapEnd;
  }
  const PSPRect& r = layer.image;
  const bool empty = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
  if (empty) {
    next = layerEnd;
  } else {
    // Channels lie back to back, so each one's end is where the next header is looked for. With a
    // header at 1000, chunk is 1010; a chunk header length of 16 and 500 stored bytes give data at
    // 1026 and the next channel at 1526.
    for (SInt32 c = 0; c < layer.channelCount; ++c) {
      if (next > bankEnd) return false;
      if (!readPSPBlockHeader(b, &next, &id, &length) || id != 5) return false;
      const SInt64 chunk = next + 10;
      const SInt64 compressed = SInt64(b.u32(chunk + 4));
      const UInt32 type = b.u16(chunk + 14);
      const SInt64 dataStart = chunk + SInt64(b.u32(chunk));
      // Other types are stepped over but not kept, which also keeps the index within the four
      // slots.
      if (type <= 3) layer.channels[type] = PSPChannelRef{dataStart, compressed};
      next = dataStart + compressed;
      if (next > b.n) return false;
    }
  }
  w->layers.push_back(std::move(layer));
  if (w->layers.size() == 1) w->firstLayerComplete = true;
  *at = std::max(next, start);
  return true;
}

// Handles the blocks in file order and skips unknown ids by their length. Block 0 has to precede
// the layer bank: until it is read layerCount is 0 and the bank's loop takes no layers.
void walkPSPBlocks(const PSPBytes& b, PSPWalk* w, RGBColor* palette) {
  SInt64 at = 36;
  while (at < b.n) {
    UInt32 id = 0;
    SInt64 length = 0;
    if (!readPSPBlockHeader(b, &at, &id, &length)) {
      w->structuralError = true;
      return;
    }
    const SInt64 data = at + 10, end = data + length;
    if (id == 0) {
      w->width = b.u32(data + 4);
      w->height = b.u32(data + 8);
      w->compression = int(b.u16(data + 21));
      w->depth = SInt32(b.u16(data + 23));
      w->layerCount = SInt32(b.u16(data + 40));
    } else if (id == 2) {
      // Capped at the 256 entries the caller's array holds. Each entry takes four bytes; the first
      // three are passed on in reverse order and the fourth is ignored.
      const SInt64 count = std::min<SInt64>(b.u32(data + 4), 256);
      const SInt64 entries = data + SInt64(b.u32(data));
      for (SInt64 i = 0; i < count && b.inside(entries + 4 * i, 4); ++i)
        assignRGBColor8(&palette[i], b.p[entries + 4 * i + 2], b.p[entries + 4 * i + 1],
                        b.p[entries + 4 * i]);
    } else if (id == 3) {
      w->sawLayerBank = true;
      SInt64 p = data;
      while (SInt32(w->layers.size()) < kPSPMaxLayers && SInt32(w->layers.size()) < w->layerCount && p < end &&
             p < b.n) {
        if (!readPSPLayer(b, &p, end, w)) {
          w->structuralError = true;
          return;
        }
      }
    } else if (id == 16) {
      // These images are not kept; their headers are merely checked, and a bad one counts as a
      // structural error.
      SInt64 p = data + SInt64(b.u32(data));
      const SInt64 images = b.u32(data + 4);
      for (SInt64 i = 0; i < images && p < end; ++i) {
        UInt32 sub = 0;
        SInt64 subLength = 0;
        if (!readPSPBlockHeader(b, &p, &sub, &subLength) || sub != 17) {
          w->structuralError = true;
          return;
        }
        p += 10 + subLength;
      }
    }
    at = end;
  }
}

}  // namespace

// Unpacks one channel and spreads its bytes over the world, stride bytes apart, starting at
// destinationOffset within the pixel. Parts of the rectangle outside the world are clipped.
void decodePSPChannel(const UInt8* data, SInt64 length, SInt64 destinationOffset, SInt64 stride,
                      SInt64 channelOffset, SInt64 compressedLength, const PSPRect& rect, int compression,
                      SInt64 depth, SInt64 worldWidth, SInt64 worldHeight, SInt64 rowBytes, UInt8* pixels) {
  // Widened to 64 bits before subtracting, since extreme 32-bit edges from the file would
  // overflow.
  const SInt64 w = SInt64(rect.right) - rect.left, h = SInt64(rect.bottom) - rect.top;
  if (w <= 0 || h <= 0 || channelOffset < 0 || channelOffset > length) return;
  // Above 8 bits a channel holds one byte per pixel; otherwise a row is packed pixels, and at 1
  // bit it is padded to an even byte count.
  SInt64 channelRowBytes = depth > 8 ? w : computePackedRowBytes(depth, w);
  if (depth == 1) channelRowBytes += channelRowBytes & 1;
  const SInt64 leftEdge = depth > 8 ? SInt64(rect.left) * 4 : rect.left > 0 ? computePackedRowBytes(depth, rect.left) : 0;
  // The decoded channel is held to what the file's data may buy.
  if (pictureBytesWithinBudget(channelRowBytes, h, 8, std::min(readerMemoryCeiling(), decodeBudgetForData(length))) < 0)
    return;
  const SInt64 size = channelRowBytes * h;
  const SInt64 available = std::min(compressedLength, length - channelOffset);
  const UInt8* source = data + channelOffset;
  std::vector<UInt8> decoded;
  const UInt8* rows = nullptr;
  SInt64 rowsLength = 0;
  if (compression == 2) {
    // Zero-filled first, so data that ends early or fails to inflate leaves zeros in the remaining
    // rows.
    decoded.assign(std::size_t(size), 0);
    z_stream* z = createZStream();
    if (z && beginInflateZStream(z) == Z_OK) {
      setZStreamInput(z, source, std::uint32_t(std::min<SInt64>(available, 0x7FFFFFFF)));
      setZStreamOutput(z, decoded.data(), std::uint32_t(size));
      inflateZStream(z);
      endInflateZStream(z);
    }
    disposeZStream(&z);
    rows = decoded.data();
    rowsLength = size;
  } else if (compression == 1) {
    decoded.assign(std::size_t(size), 0);
    SInt64 in = 0, out = 0;
    while (out < size && in < available) {
      const UInt8 c = source[in++];
      // Run-length code: 131 followed by 7 writes three 7s, while 3 copies the next three bytes.
      // The codes 0 and 128 write nothing. Both kinds are cut to the space left in decoded.
      if (c > 128) {
        if (in >= available) break;
        const UInt8 v = source[in++];
        const SInt64 n = std::min<SInt64>(c - 128, size - out);
        std::memset(decoded.data() + out, v, std::size_t(n));
        out += n;
      } else if (c > 0 && c < 128) {
        const SInt64 n = std::min<SInt64>({c, size - out, available - in});
        std::memcpy(decoded.data() + out, source + in, std::size_t(n));
        out += n;
        in += c;
      }
    }
    rows = decoded.data();
    rowsLength = size;
  } else if (compression == 0) {
    // Uncompressed rows are read straight from the file's data, so they may run short; the loop
    // below stops at rowsLength.
    rows = source;
    rowsLength = available;
  } else {
    return;
  }
  const SInt64 worldRowLength = depth > 8 ? worldWidth * 4 : computePackedRowBytes(depth, worldWidth);
  for (SInt64 r = 0; r < h; ++r) {
    const SInt64 y = SInt64(rect.top) + r;
    if (y < 0 || y >= worldHeight) continue;
    UInt8* row = pixels + y * rowBytes;
    for (SInt64 i = 0; i < channelRowBytes; ++i) {
      const SInt64 from = r * channelRowBytes + i;
      if (from >= rowsLength) return;
      // For a 32-bit world with left 10, destinationOffset 2 and stride 4, i = 3 gives 2 + 40 + 12
      // = 54, which is byte 2 of pixel 13.
      const SInt64 x = destinationOffset + leftEdge + i * stride;
      if (x < 0 || x >= worldRowLength) continue;
      row[x] = rows[from];
    }
  }
}

bool readPSPImage(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                  const std::string& fileName, int mode, UInt8* failed) {
  if (!document || !data || length < 36 || std::memcmp(data, kPSPSignature, 25) != 0) return false;
  const PSPBytes b{{data, length}};
  T_BildRecS* rec = document->bildPtr();
  PSPWalk w;
  RGBColor palette[256] = {};
  walkPSPBlocks(b, &w, palette);
  const auto corrupt = [&] {
    if (context) reportNumberedMessage(*context, kPSPCorruptMessage, fileName, "", SInt16(mode));
    if (failed) *failed = 1;
  };
  // 15- and 16-bit pixels are not decoded: such a file would open as a black picture.
  const bool sixteen = w.depth == 15 || w.depth == 16;
  // One finished layer is enough to go on: if the second of three layers is broken, the first is
  // still drawn and the damage is reported at the end.
  if (!w.sawLayerBank || (w.structuralError && !w.firstLayerComplete) || w.layers.empty() || sixteen) {
    corrupt();
    return false;
  }
  // Three 8-bit channels are drawn into four-byte pixels, so depth 24 needs a 32-bit world.
  const SInt64 bits = w.depth == 24 ? 32 : w.depth;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 32) {
    corrupt();
    return false;
  }
  if (!layerFitsDataBudget(w.width, w.height, bits, length)) {
    reportPictureSizeRefused(context, fileName, w.width, w.height, mode);
    return false;
  }
  setImageDimensions(document, w.width, w.height);
  rec->BitsProPixel = bits;
  std::copy(palette, palette + 256, rec->Palette);
  startLoadTiming(document);
  {
    const char name[] = "Paintshop Pro (PSP)";
    // Stored with a leading length byte, here 19, and without the terminating zero.
    rec->Verfahren[0] = UInt8(sizeof name - 1);
    std::memcpy(rec->Verfahren + 1, name, sizeof name - 1);
  }
  disposeODGWorld(&rec->BildODGWorldPtr);
  const int created = createODGWorld(&rec->BildODGWorldPtr, w.width, w.height, bits);
  if (created != 0) {
    reportFileError(context, OSErr(created), "", mode);
    // Every return after startLoadTiming has to stop the timing, this failure included.
    stopLoadTiming(document);
    return false;
  }
  ODGWorld* world = rec->BildODGWorldPtr;
  const PSPLayer& first = w.layers.front();
  if (bits == 32) {
    // Layers are drawn in file order without blending, so a later one replaces the bytes of
    // earlier ones where they overlap. At 8 bits and below just the first layer is drawn.
    for (const PSPLayer& layer : w.layers) {
      for (int c = 1; c <= 3; ++c)
        decodePSPChannel(data, length, c, 4, layer.channels[c].position, layer.channels[c].length, layer.saved,
                         w.compression, bits, world->width, world->height, world->rowBytes, world->pixels);
      if (layer.channelCount == 4)
        decodePSPChannel(data, length, 0, 4, layer.channels[0].position, layer.channels[0].length, layer.saved,
                         w.compression, bits, world->width, world->height, world->rowBytes, world->pixels);
    }
  } else {
    decodePSPChannel(data, length, 0, 1, first.channels[0].position, first.channels[0].length, first.saved,
                     w.compression, bits, world->width, world->height, world->rowBytes, world->pixels);
  }
  rec->Format = FOUR_CHAR_CODE(".PSP");
  commitODGWorldToCurrentLayer(document, bits == 32 && first.channelCount == 4, false);
  stopLoadTiming(document);
  // The picture is already committed, so the call returns true although *failed is set.
  if (w.structuralError) corrupt();
  return true;
}

bool readPSPImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  UInt8 failed = 0;
  std::string name = r.name;
  if (name.empty() && r.file) name = getNameStringOfFSRef(r.file);
  const bool read = readPSPImage(r.context, r.document, *r.data, *r.length, name, r.reportMode, &failed);
  // Depends on failed rather than on read: a damaged file that still opened sets the flag, while a
  // picture refused for its size does not.
  if (failed && r.stopFlag) *r.stopFlag = 1;
  return read;
}

}  // namespace od
