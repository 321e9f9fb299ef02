#include "Backend/Formats/Minor/DDSACE.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Backend/Formats/Further/DXTBlocks.h"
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
    case kDDSGrey: return width * height;
    case kDDS16: return width * height * 2;
    default: return -1;
  }
}

UInt8 widen5(UInt32 v) { return UInt8(v << 3 | v >> 2); }
UInt8 widen6(UInt32 v) { return UInt8(v << 2 | v >> 4); }

// One face's uncompressed rows into the world's columns from column on.
void decodePlainFace(const UInt8* src, int layout, UInt32 redMask, SInt64 width, SInt64 height, ODGWorld* world,
                     SInt64 column) {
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
        for (SInt64 x = 0; x < width; ++x, ++src, d += 4) d[0] = 0, d[1] = d[2] = d[3] = *src;
        break;
      case kDDS16:
        for (SInt64 x = 0; x < width; ++x, src += 2, d += 4) {
          const UInt32 v = UInt32(src[0]) | UInt32(src[1]) << 8;
          d[0] = 0;
          if (redMask == 0x7C00) {
            d[1] = widen5((v >> 10) & 31), d[2] = widen5((v >> 5) & 31), d[3] = widen5(v & 31);
          } else {
            // 5-6-5, the other common 16-bit layout.
            d[1] = widen5((v >> 11) & 31), d[2] = widen6((v >> 5) & 63), d[3] = widen5(v & 31);
          }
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
  const UInt8* code = b + 84;
  int layout = kDDSNone;
  if (std::memcmp(code, "DXT1", 4) == 0) layout = kDDSDXT1;
  else if (std::memcmp(code, "DXT3", 4) == 0) layout = kDDSDXT3;
  else if (std::memcmp(code, "DXT5", 4) == 0) layout = kDDSDXT5;
  else if (bitCount == 32 && (pixelFlags & 0x41) == 0x41 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF)
    layout = kDDSBGRA;
  else if (bitCount == 24 && (pixelFlags & 0x41) == 0x40 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF)
    layout = kDDSBGR;
  else if (bitCount == 8 && (pixelFlags & 0x20)) layout = kDDSGrey;
  else if (bitCount == 32 && (pixelFlags & 0x41) == 0x41 && red == 0xFF && green == 0xFF00 && blue == 0xFF0000)
    layout = kDDSRGBA;
  if (layout != kDDSDXT1 && layout != kDDSDXT3 && layout != kDDSDXT5 && bitCount == 16 && (flags & 4) &&
      (pixelFlags & 0x40))
    layout = kDDS16;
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
  const SInt64 start = SInt64(le32(b + 4)) + 4;
  if (w == 0 || h == 0 || start < kDDSHeaderEnd || start > length) return 0;
  // Every face's first level must lie inside its share of the data.
  const SInt64 need = faceBytes(*layout, w, h);
  const SInt64 share = (length - start) / faces;
  if (need <= 0 || need > share || w * faces > kODGWorldMaxDimension) return 0;
  const int created = createODGWorld(world, w * faces, h, 32);
  if (created != 0) return created;
  const UInt32 redMask = le32(b + 92);
  for (int face = 0; face < faces; ++face) {
    const UInt8* src = b + start + (length - start) * face / faces;
    bool decoded = true;
    UInt8* into = (*world)->pixels + face * w * 4;
    switch (*layout) {
      case kDDSDXT1: decoded = decodeDXT1Image(src, need, into, w, h, (*world)->rowBytes, false); break;
      case kDDSDXT3: decoded = decodeDXT3Image(src, need, into, w, h, (*world)->rowBytes, false); break;
      case kDDSDXT5: decoded = decodeDXT5Image(src, need, into, w, h, (*world)->rowBytes, false); break;
      default: decodePlainFace(src, *layout, redMask, w, h, *world, face * w); break;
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
  commitODGWorldToCurrentLayer(args.document, true, true);
  codecSetFormat(args.document, "DDS", FOUR_CHAR_CODE(".dds"));
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
