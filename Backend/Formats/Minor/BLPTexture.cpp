/*
 * Decodes the first mipmap of a BLP texture into the document. readBLPTexture chooses a reader by
 * the first four bytes and makes sure the fixed header is present, which the readers rely on when
 * they fetch its fields. readBLP1 either joins a split JPEG stream for the JPEG reader or reads
 * palette pixels; readBLP2 reads DXT blocks or palette pixels and may flip the rows. For pixels
 * decoded here, the header is checked before a world is started, then the world is filled and
 * finished. Pixel data that ends early still counts as read, with a report of incomplete data.
 */
#include "Backend/Formats/Minor/BLPTexture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Further/DXTBlocks.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

// Both headers end in two tables of 64 bytes, the mipmap offsets and then their sizes: 28 + 128 =
// 156 here and 20 + 128 = 148 for BLP2.
constexpr SInt64 kBLP1Header = 156;
constexpr SInt64 kBLP2Header = 148;
constexpr SInt64 kPaletteBytes = 256 * 4;
constexpr SInt64 kBLP1Indices = kBLP1Header + kPaletteBytes;  // 1,180

// The first mipmap's place, within the data; false when it lies outside.
bool firstMipmap(const CodecReadArgs& args, SInt64 offsetsAt, SInt64* offset, SInt64* size) {
  *offset = minorLE32(args.bytes + offsetsAt);
  *size = minorLE32(args.bytes + offsetsAt + 64);
  // The offset is compared first so that the subtraction cannot go negative. With 1,000 bytes of
  // data and an offset of 900, sizes up to 100 pass. An offset of 0 is refused.
  return *offset > 0 && *offset <= args.length && *size <= args.length - *offset;
}

void declineCoding(const CodecReadArgs& args, const std::string& what) {
  if (!args.context) return;
  const std::string name = args.fileName.empty() ? std::string() : "\"" + args.fileName + "\" ";
  reportMessageByMode(*args.context, "The BLP texture " + name + "uses " + what + ", which cannot be read.",
                      SInt16(args.alertKind));
}

// Palette pixels: the colour from the entry's blue, green and red bytes, the opacity by
// alphaKind: 0 opaque, 1, 4 or 8 bits a pixel of the plane at alphaAt (low bits first),
// -1 the entry's fourth byte inverted. Rows the data do not reach stay black.
bool readPalettePixels(const CodecReadArgs& args, ODGWorld* world, const UInt8* palette, SInt64 indicesAt,
                       int alphaKind) {
  const SInt64 width = world->width, height = world->height, n = width * height;
  const UInt8* b = args.bytes;
  // The alpha plane follows the last index directly: for 3 × 2 pixels it starts 6 bytes after
  // indicesAt.
  const SInt64 alphaAt = indicesAt + n;
  bool whole = true;
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 rowAt = indicesAt + y * width;
    // Rows are taken whole or not at all, so the index read below needs no check for each pixel.
    if (rowAt + width > args.length) {
      whole = false;
      break;
    }
    UInt8* out = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x, out += 4) {
      const UInt8* e = palette + 4 * b[rowAt + x];
      // World pixels are stored as alpha, red, green, blue, while the palette entry starts with
      // blue.
      out[1] = e[2], out[2] = e[1], out[3] = e[0];
      UInt8 a = 255;
      const SInt64 i = y * width + x;
      if (alphaKind == -1) {
        a = UInt8(~e[3]);
      } else if (alphaKind > 0) {
        // Bits are counted through the whole picture, with no padding at row ends. At 4 bits and
        // width 3, pixel (2, 1) has i = 5 and bit 20, which is the upper half of plane byte 2.
        const SInt64 bit = i * alphaKind, at = alphaAt + bit / 8;
        if (at >= args.length) {
          whole = false;
          // A pixel beyond the end of the plane keeps its colour and is opaque; only the result
          // tells that data ran out.
          a = 255;
        } else if (alphaKind == 8) {
          a = b[at];
        } else if (alphaKind == 4) {
          // The factor 17 spreads 0 to 15 over the full range: 15 becomes 255 and 8 becomes 136.
          a = UInt8(((b[at] >> (bit % 8)) & 15) * 17);
        } else {
          a = (b[at] >> (bit % 8)) & 1 ? 255 : 0;
        }
      }
      out[0] = a;
    }
  }
  return whole;
}

bool readBLP1(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const UInt32 compression = minorLE32(b + 4);
  const SInt64 width = minorLE32(b + 12), height = minorLE32(b + 16);
  const UInt32 type = minorLE32(b + 20);
  if (compression > 1 || width < 1 || height < 1 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  SInt64 offset = 0, size = 0;
  if (compression == 0) {
    // The JPEG's tables are shared by every mipmap: the stream is they and the mipmap.
    if (!firstMipmap(args, 28, &offset, &size)) return false;
    const SInt64 headerSize = minorLE32(b + kBLP1Header);
    // The caller has checked for at least 160 bytes, so the right side is not negative, and the
    // copy of the shared header stays within the data.
    if (headerSize > args.length - (kBLP1Header + 4)) return false;
    std::vector<UInt8> jpeg;
    jpeg.reserve(std::size_t(headerSize + size));
    jpeg.insert(jpeg.end(), b + kBLP1Header + 4, b + kBLP1Header + 4 + headerSize);
    jpeg.insert(jpeg.end(), b + offset, b + offset + size);
    // readJPEGImage takes its length as SInt32, so the joined stream has to fit one.
    if (jpeg.empty() || jpeg.size() >= 0x7FFFFFFF) return false;
    if (!readJPEGImage(args.context, args.document, jpeg.data(), SInt32(jpeg.size()), nullptr,
                       FOUR_CHAR_CODE("JPEG"), 0, false, 0, SInt16(args.alertKind), 0, false, 0, 0))
      return false;
    // Set after the JPEG has been read, so that the document ends up as BLP.
    codecSetFormat(args.document, "BLP", FOUR_CHAR_CODE("BLP1"));
    return true;
  }
  // The palette must be complete before a world is started; missing indices after it only make the
  // picture incomplete.
  if (args.length < kBLP1Indices) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  // Types 3 and 4 carry an alpha plane of a byte a pixel, type 5 its alpha in the
  // palette; other types are palette pictures without alpha.
  const int alphaKind = type == 3 || type == 4 ? 8 : type == 5 ? -1 : 0;
  const bool whole = readPalettePixels(args, world, b + kBLP1Header, kBLP1Indices, alphaKind);
  finishMinorWorldWithAlpha(args, "BLP", FOUR_CHAR_CODE("BLP1"), alphaKind != 0);
  if (!whole) reportIncompleteImageData(args.fileName);
  return true;
}

bool readBLP2(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const UInt32 type = minorLE32(b + 4);
  const int compression = b[8], alphaDepth = b[9], alphaType = b[10];
  const SInt64 width = minorLE32(b + 12), height = minorLE32(b + 16);
  if (type != 1 || width < 1 || height < 1 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    declineCoding(args, "texture type " + std::to_string(type));
    return false;
  }
  int kind = -1;  // DXTBlocks' kinds: 0 DXT1, 1 DXT1 with alpha, 2 DXT3, 3 DXT5
  if (compression == 2) {
    if (alphaDepth == 0) kind = 0;
    if (alphaDepth == 1) kind = 1;
    if (alphaDepth == 8 && alphaType == 1) kind = 2;
    if (alphaDepth == 8 && alphaType == 7) kind = 3;
  }
  const bool palette = compression == 1 && (alphaDepth == 0 || alphaDepth == 1 || alphaDepth == 4 || alphaDepth == 8);
  if (kind < 0 && !palette) {
    declineCoding(args, "compression " + std::to_string(compression) + " with alpha depth " +
                            std::to_string(alphaDepth) + " and alpha type " + std::to_string(alphaType));
    return false;
  }
  SInt64 offset = 0, size = 0;
  if (!firstMipmap(args, 20, &offset, &size)) return false;
  // A DXT1 block of 4 × 4 pixels takes 8 bytes, so 64 × 4 pixels need 128. Too small a mipmap is
  // declined here, before there is a world.
  const SInt64 need = kind >= 0 ? dxtBlockDataBytes(width, height, kind) : 0;
  if (kind >= 0 && (need < 0 || need > size)) return false;
  if (palette && args.length < kBLP2Header + kPaletteBytes) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  bool whole = true;
  if (kind >= 0) {
    using Decoder = bool (*)(const UInt8*, SInt64, UInt8*, SInt64, SInt64, SInt64, bool);
    // Indexed by kind, so the order must match the numbering above. Kinds 0 and 1 share a decoder
    // and differ only in whether alpha is kept at the end.
    static constexpr Decoder kDecoders[4] = {decodeDXT1Image, decodeDXT1Image, decodeDXT3Image, decodeDXT5Image};
    whole = kDecoders[kind](b + offset, size, world->pixels, width, height, world->rowBytes, false);
  } else {
    // The depths let through above, 0, 1, 4 and 8, are also the alphaKind values of
    // readPalettePixels, so the depth is passed on unchanged.
    whole = readPalettePixels(args, world, b + kBLP2Header, offset, alphaDepth);
  }
  const T_ParameterRec* p = args.context ? args.context->paramPtr() : nullptr;
  // Done once all rows are in place; alpha lies in the same four bytes as the colour and turns
  // with it.
  if (p && getParamBLPMirrorVertically(p)) flipODGWorldRows(world);
  // For palettes kind is still -1 and passes the first test, so the second is needed to leave out
  // alpha at depth 0.
  finishMinorWorldWithAlpha(args, "BLP", FOUR_CHAR_CODE("BLP2"), kind != 0 && !(palette && alphaDepth == 0));
  if (!whole) reportIncompleteImageData(args.fileName);
  return true;
}

}  // namespace

bool readBLPTexture(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 4) return false;
  // Four bytes beyond the header are required because readBLP1 reads the JPEG header's length
  // there.
  if (std::memcmp(args.bytes, "BLP1", 4) == 0) return args.length >= kBLP1Header + 4 && readBLP1(args);
  if (std::memcmp(args.bytes, "BLP2", 4) == 0) return args.length >= kBLP2Header && readBLP2(args);
  return false;
}

}  // namespace od
