#include "Backend/Formats/Minor/DDSACE.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <zlib.h>

#include "Backend/Formats/Further/DXTBlocks.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

UInt32 le32(const UInt8* p) { return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24; }

constexpr SInt64 kDDSHeaderEnd = 128;

// Bytes one face's first level takes in the layout; -1 when it does not fit.
SInt64 faceBytes(int layout, SInt64 width, SInt64 height) {
  switch (layout) {
    case kDDSDXT1: return dxtBlockDataBytes(width, height, 1);
    case kDDSDXT3: return dxtBlockDataBytes(width, height, 2);
    case kDDSDXT5: return dxtBlockDataBytes(width, height, 3);
    case kDDSBGRA:
    case kDDSRGBA: return width * height * 4;
    case kDDSBGR: return width * height * 3;
    case kDDSGrey:
    case kDDSPalette8: return width * height;
    case kDDS16: return width * height * 2;
    default: return -1;
  }
}

// The bytes of the palette of an 8-bit indexed layout (256 entries of R, G, B and a
// fourth byte), which comes once before the faces.
constexpr SInt64 kDDSPaletteBytes = 1024;

// A component of a 16-bit pixel under its mask, widened to 0...255 (0 for no mask).
struct MaskedComponent {
  UInt32 mask = 0;
  int shift = 0;
  UInt32 top = 0;
  explicit MaskedComponent(UInt32 m) : mask(m & 0xFFFF) {
    if (!mask) return;
    shift = std::countr_zero(mask);
    top = mask >> shift;
  }
  UInt8 operator()(UInt32 v) const { return top ? UInt8((((v & mask) >> shift) * 255 + top / 2) / top) : 0; }
};

// The masks a 16-bit layout's header gives: red, green, blue and alpha.
struct Masks16 {
  UInt32 red = 0, green = 0, blue = 0, alpha = 0;
};

// One face's uncompressed rows into the world's columns from column on.
void decodePlainFace(const UInt8* src, int layout, const Masks16& masks, const UInt8* palette, SInt64 width,
                     SInt64 height, ODGWorld* world, SInt64 column) {
  const MaskedComponent red(masks.red), green(masks.green), blue(masks.blue), alpha(masks.alpha);
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* d = world->pixels + y * world->rowBytes + column * 4;
    switch (layout) {
      case kDDSBGRA:
        for (SInt64 x = 0; x < width; ++x, src += 4, d += 4) d[0] = src[3], d[1] = src[2], d[2] = src[1], d[3] = src[0];
        break;
      case kDDSRGBA:
        for (SInt64 x = 0; x < width; ++x, src += 4, d += 4) d[0] = src[3], d[1] = src[0], d[2] = src[1], d[3] = src[2];
        break;
      case kDDSBGR:
        for (SInt64 x = 0; x < width; ++x, src += 3, d += 4) d[0] = 0, d[1] = src[2], d[2] = src[1], d[3] = src[0];
        break;
      case kDDSGrey:
        // The luminance under its mask (all the byte without one), and the alpha under
        // its own (A4L4: the high four bits).
        for (SInt64 x = 0; x < width; ++x, ++src, d += 4) {
          d[0] = masks.alpha ? alpha(*src) : 0;
          d[1] = d[2] = d[3] = masks.red ? red(*src) : *src;
        }
        break;
      case kDDSPalette8:
        for (SInt64 x = 0; x < width; ++x, ++src, d += 4) {
          const UInt8* entry = palette + 4 * *src;
          d[0] = 0, d[1] = entry[0], d[2] = entry[1], d[3] = entry[2];
        }
        break;
      case kDDS16:
        // Each component where the header's masks put it (5-6-5, 1-5-5-5, 4-4-4-4 ...).
        for (SInt64 x = 0; x < width; ++x, src += 2, d += 4) {
          const UInt32 v = UInt32(src[0]) | UInt32(src[1]) << 8;
          d[0] = masks.alpha ? alpha(v) : 0;
          d[1] = red(v), d[2] = green(v), d[3] = blue(v);
        }
        break;
      default: break;
    }
  }
}

}  // namespace

int ddsLayoutOf(const UInt8* b, SInt64 length, int* faces) {
  if (!b || length < kDDSHeaderEnd || std::memcmp(b, "DDS ", 4) != 0) return kDDSNone;
  const UInt32 flags = le32(b + 8), pixelFlags = le32(b + 80), bitCount = le32(b + 88);
  const UInt32 red = le32(b + 92), green = le32(b + 96), blue = le32(b + 100), caps2 = le32(b + 112);
  // Every writer sets the flags that say the header holds a width and a height (the DDS
  // decoders refuse a header without them); the others may be left out.
  if ((flags & 0x6) != 0x6) return kDDSNone;
  const UInt8* code = b + 84;
  int layout = kDDSNone;
  if (std::memcmp(code, "DXT1", 4) == 0) layout = kDDSDXT1;
  else if (std::memcmp(code, "DXT3", 4) == 0) layout = kDDSDXT3;
  else if (std::memcmp(code, "DXT5", 4) == 0) layout = kDDSDXT5;
  else if (bitCount == 32 && (pixelFlags & 0x41) == 0x41 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF)
    layout = kDDSBGRA;
  else if (bitCount == 24 && (pixelFlags & 0x41) == 0x40 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF)
    layout = kDDSBGR;
  // Luminance is 0x20000; 0x20 is an 8-bit index into the palette that follows the header.
  else if (bitCount == 8 && (pixelFlags & 0x20000)) layout = kDDSGrey;
  else if (bitCount == 8 && (pixelFlags & 0x20)) layout = kDDSPalette8;
  else if (bitCount == 32 && (pixelFlags & 0x41) == 0x41 && red == 0xFF && green == 0xFF00 && blue == 0xFF0000)
    layout = kDDSRGBA;
  if (layout != kDDSDXT1 && layout != kDDSDXT3 && layout != kDDSDXT5 && bitCount == 16 && (flags & 4) &&
      (pixelFlags & 0x40)) {
    // A 16-bit layout is read by its masks: one with no colour mask, or masks that
    // overlap, is one this reader cannot read.
    const UInt32 alpha = (pixelFlags & 1) ? le32(b + 104) : 0;
    const UInt32 masks[] = {red, green, blue, alpha};
    UInt32 seen = 0;
    bool sound = (red | green | blue) != 0 && ((red | green | blue | alpha) >> 16) == 0;
    for (UInt32 m : masks) {
      if (seen & m) sound = false;
      seen |= m;
    }
    layout = sound ? kDDS16 : kDDSNone;
  }
  int n = 1;
  if (caps2 & 0x200) n = std::popcount(caps2 & 0xFC00u);
  if (n < 1) n = 1;
  *faces = n;
  return layout;
}

int decodeDDSSurface(const UInt8* b, SInt64 length, SInt64* width, SInt64* height, ODGWorld** world, int* layout) {
  int faces = 1;
  *layout = ddsLayoutOf(b, length, &faces);
  if (*layout == kDDSNone) return 0;
  const SInt64 w = le32(b + 16), h = le32(b + 12);
  SInt64 start = SInt64(le32(b + 4)) + 4;
  if (w == 0 || h == 0 || start < kDDSHeaderEnd || start > length) return 0;
  const UInt8* palette = nullptr;
  if (*layout == kDDSPalette8) {
    if (length - start < kDDSPaletteBytes) return 0;
    palette = b + start;
    start += kDDSPaletteBytes;
  }
  const SInt64 need = faceBytes(*layout, w, h);
  if (need <= 0 || w * faces > kODGWorldMaxDimension) return 0;
  // The faces follow each other, each with its whole mip chain, all of which the data
  // must hold (a texture cut inside its smaller levels is cut all the same).
  const SInt64 levels = (le32(b + 8) & 0x20000) ? std::clamp<SInt64>(le32(b + 28), 1, 64) : 1;
  SInt64 chain = 0;
  for (SInt64 level = 0; level < levels; ++level) {
    const SInt64 bytes = faceBytes(*layout, std::max<SInt64>(1, w >> std::min<SInt64>(level, 62)),
                                   std::max<SInt64>(1, h >> std::min<SInt64>(level, 62)));
    if (bytes <= 0 || chain > length) return 0;
    chain += bytes;
  }
  if (chain > (length - start) / faces) return 0;
  const int created = createODGWorld(world, w * faces, h, 32);
  if (created != 0) return created;
  const Masks16 masks{le32(b + 92), le32(b + 96), le32(b + 100), (le32(b + 80) & 1) ? le32(b + 104) : 0};
  for (int face = 0; face < faces; ++face) {
    const UInt8* src = b + start + chain * face;
    bool decoded = true;
    UInt8* into = (*world)->pixels + face * w * 4;
    switch (*layout) {
      case kDDSDXT1: decoded = decodeDXT1Image(src, need, into, w, h, (*world)->rowBytes, false); break;
      case kDDSDXT3: decoded = decodeDXT3Image(src, need, into, w, h, (*world)->rowBytes, false); break;
      case kDDSDXT5: decoded = decodeDXT5Image(src, need, into, w, h, (*world)->rowBytes, false); break;
      default: decodePlainFace(src, *layout, masks, palette, w, h, *world, face * w); break;
    }
    if (!decoded) {
      disposeODGWorld(world);
      return 0;
    }
  }
  *width = w * faces;
  *height = h;
  return 1;
}

bool readDDSImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  const std::string ext = getUpperCaseExtension(args.fileName);
  if (ext != "DDS" && ext != "TEX") return false;
  int faces = 1;
  const int layout = ddsLayoutOf(args.bytes, args.length, &faces);
  if (layout == kDDSNone) return false;
  const SInt64 w = le32(args.bytes + 16), h = le32(args.bytes + 12);
  T_BildRecS* rec = args.document->bildPtr();
  disposeODGWorld(&rec->BildODGWorldPtr);
  if (!layerFitsDataBudget(w * faces, h, 32, args.length)) {
    reportPictureSizeRefused(args.context, args.fileName, w * faces, h, args.alertKind);
    return false;
  }
  SInt64 width = 0, height = 0;
  int found = 0;
  ODGWorld* world = nullptr;
  if (decodeDDSSurface(args.bytes, args.length, &width, &height, &world, &found) != 1) {
    // A texture whose faces its data cannot fill is damaged, not someone else's file.
    reportFileError(args.context, -39, args.fileName, args.alertKind);
    return false;
  }
  startLoadTiming(args.document);
  rec->BildODGWorldPtr = world;
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = 32;
  // DXT3 and DXT5 blocks, and a layout with an alpha mask, hold an alpha of the file's
  // own: kept as it is, transparent everywhere too. Other layouts are opaque unless
  // their alpha says otherwise.
  const bool ownAlpha = found == kDDSDXT3 || found == kDDSDXT5 || (le32(args.bytes + 80) & 1) != 0;
  commitODGWorldToCurrentLayer(args.document, true, !ownAlpha);
  codecSetFormat(args.document, "DDS", FOUR_CHAR_CODE(".dds"));
  stopLoadTiming(args.document);
  return true;
}

namespace {

constexpr UInt32 kACEPlainMark = 0x40404040;  // "@@@@"
constexpr SInt64 kACEInflateCeiling = SInt64(256) << 20;

// The DXT1 data's offset by the texture's width.
SInt64 aceDXTOffset(SInt64 width) {
  switch (width) {
    case 32: return 244;
    case 64: return 248;
    case 128: return 252;
    case 256: return 256;
    case 512: return 260;
    case 1024: return 264;
    default: return 240;
  }
}

// 5-6-5 components, and the colours of a DXT1 block as the texture format has them:
// component-wise integer blends, no low bits filled in, the key 0x07E0 for the fourth
// colour of a three-colour block.
struct RGB565 {
  int r, g, b;
};
RGB565 split565(UInt32 c) { return {int(c >> 11) & 31, int(c >> 5) & 63, int(c) & 31}; }

void decodeACEBlock(const UInt8* block, UInt8* rgb, SInt64 rowStride) {
  const UInt32 c0 = UInt32(block[0]) | UInt32(block[1]) << 8, c1 = UInt32(block[2]) | UInt32(block[3]) << 8;
  const RGB565 a = split565(c0), b = split565(c1);
  RGB565 colors[4] = {a, b, {}, {}};
  if (c0 > c1) {
    colors[2] = {(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3};
    colors[3] = {(a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3};
  } else {
    colors[2] = {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2};
    colors[3] = split565(0x07E0);
  }
  // Row r of the block is pixel row -r from the block's lowest row.
  for (int r = 0; r < 4; ++r) {
    const UInt8 bits = block[4 + r];
    UInt8* row = rgb - r * rowStride;
    for (int x = 0; x < 4; ++x) {
      const RGB565& c = colors[(bits >> (2 * x)) & 3];
      row[3 * x] = UInt8(c.r << 3), row[3 * x + 1] = UInt8(c.g << 2), row[3 * x + 2] = UInt8(c.b << 3);
    }
  }
}

}  // namespace

bool inflateACEData(const UInt8* bytes, SInt64 length, std::vector<UInt8>* plain) {
  if (!bytes || length < 16) return false;
  const SInt64 stated = le32(bytes + 8);
  const SInt64 cap = std::min({stated + 1024, 64 * length, kACEInflateCeiling});
  plain->assign(16, '@');
  std::memcpy(plain->data(), "SIMISA", 6);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(bytes + 16);
  z.avail_in = uInt(std::min<SInt64>(length - 16, 0x7FFFFFFF));
  std::vector<UInt8> chunk(SInt64(1) << 16);
  int status = Z_OK;
  bool within = true;
  while (status == Z_OK) {
    z.next_out = chunk.data();
    z.avail_out = uInt(chunk.size());
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = chunk.size() - z.avail_out;
    if (SInt64(plain->size() - 16 + made) > cap) {
      within = false;
      break;
    }
    plain->insert(plain->end(), chunk.begin(), chunk.begin() + long(made));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  return within && status == Z_STREAM_END;
}

bool decodeACETexture(const UInt8* b, SInt64 length, SInt64 budget, ACEPicture* picture) {
  if (!b || length < 40) return false;
  const SInt64 width = le32(b + 24), height = le32(b + 28);
  const UInt32 format = le32(b + 32), channels = le32(b + 36);
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
  if (pictureBytesWithinBudget(width, height, 32, budget) < 0) return false;
  picture->width = width, picture->height = height;
  picture->rgb.assign(std::size_t(width * height * 3), 0);
  UInt8* out = picture->rgb.data();
  const SInt64 stride = width * 3;
  if (format == 18 && (channels == 3 || channels == 4)) {
    const SInt64 at = aceDXTOffset(width) + (channels == 4 ? 16 : 0);
    const SInt64 blockRows = height / 4, blocks = width / 4;
    if (at > length || (length - at) / 8 < blockRows * blocks) return false;
    for (SInt64 by = 0; by < blockRows; ++by)
      for (SInt64 bx = 0; bx < blocks; ++bx)
        decodeACEBlock(b + at + 8 * (by * blocks + bx), out + (height - 1 - 4 * by) * stride + 12 * bx, stride);
    // The key colour (pure bright green) is black.
    for (SInt64 i = 0; i < width * height; ++i) {
      UInt8* p = out + 3 * i;
      if (p[0] == 0 && p[2] == 0 && p[1] >= 241) p[1] = 0;
    }
    return true;
  }
  const SInt64 table = 168 + 16 * SInt64(channels);
  if (channels > 64 || length - table < 8) return false;
  const SInt64 first = 16 + SInt64(le32(b + table));
  const SInt64 maskBytes = (format == 16 && channels == 4) ? (width + 7) / 8 : 0;
  SInt64 rowSize = 3 * width + maskBytes, skip = 0;
  if (format == 17 && channels == 5) {
    rowSize = SInt64(le32(b + table + 4)) - SInt64(le32(b + table));
    skip = rowSize - 4 * width;
    if (skip < 0) return false;
  }
  if (first > length || (length - first) / rowSize < height) return false;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* row = b + first + y * rowSize;
    UInt8* o = out + y * stride;
    for (SInt64 x = 0; x < width; ++x) o[3 * x] = row[x], o[3 * x + 1] = row[width + x], o[3 * x + 2] = row[2 * width + x];
  }
  return true;
}

bool readACEImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 40 || getUpperCaseExtension(args.fileName) != "ACE") return false;
  const UInt8* b = args.bytes;
  SInt64 length = args.length;
  std::vector<UInt8> plain;
  if (le32(b + 8) != kACEPlainMark) {
    // Compressed: inflated in memory, never into a file beside the user's.
    if (!inflateACEData(b, length, &plain)) {
      reportFileError(args.context, -39, args.fileName, args.alertKind);
      return false;
    }
    b = plain.data();
    length = SInt64(plain.size());
  }
  ACEPicture picture;
  if (!decodeACETexture(b, length, decodeBudgetForData(args.length), &picture)) {
    reportFileError(args.context, -39, args.fileName, args.alertKind);
    return false;
  }
  ODGWorld* world = startMinorWorld(args, picture.width, picture.height, 32);
  if (!world) return false;
  for (SInt64 y = 0; y < picture.height; ++y) {
    const UInt8* s = picture.rgb.data() + y * picture.width * 3;
    UInt8* d = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < picture.width; ++x) d[4 * x] = 0, std::memcpy(d + 4 * x + 1, s + 3 * x, 3);
  }
  commitODGWorldToCurrentLayer(args.document, false, false);
  codecSetFormat(args.document, "ACE", FOUR_CHAR_CODE(".ace"));
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
