#include "Backend/Formats/Minor/Unix/SunRaster.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr UInt32 kSunMagic = 0x59A66A95;
constexpr SInt64 kSunHeaderBytes = 32;
constexpr SInt32 kUnknownCompressionMessage = 47;

enum : UInt32 { kOld = 0, kStandard = 1, kByteEncoded = 2, kRGB = 3 };

/// The byte-encoded stream, decoded a row at a time: a run may go on into the next row.
struct ByteDecoder {
  const UInt8* b;
  SInt64 at, length;
  SInt64 pending = 0;
  UInt8 value = 0;
  /// Fills up to n bytes; answers how many the data gave.
  SInt64 fill(UInt8* out, SInt64 n) {
    SInt64 k = 0;
    while (k < n) {
      if (pending > 0) {
        const SInt64 m = std::min(pending, n - k);
        std::memset(out + k, value, std::size_t(m));
        k += m, pending -= m;
        continue;
      }
      if (at >= length) break;
      const UInt8 c = b[at++];
      if (c != 0x80) {
        out[k++] = c;
        continue;
      }
      if (at >= length) break;
      const UInt8 count = b[at++];
      if (count == 0) {
        out[k++] = 0x80;
        continue;
      }
      if (at >= length) break;
      value = b[at++];
      pending = SInt64(count) + 1;
    }
    return k;
  }
};


}  // namespace

SInt64 decodeSunByteEncoding(const UInt8* data, SInt64 length, SInt64 count, std::vector<UInt8>* out) {
  ByteDecoder d{data, 0, length};
  out->assign(std::size_t(std::max<SInt64>(count, 0)), 0);
  out->resize(std::size_t(d.fill(out->data(), count)));
  return d.at;
}

bool readSunRasterImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 length = args.length;
  if (!args.document || !b || length <= 100 || minorBE32(b) != kSunMagic) return false;
  const SInt64 width = minorBE32(b + 4), height = minorBE32(b + 8), fileDepth = minorBE32(b + 12);
  const SInt64 dataLength = minorBE32(b + 16), mapLength = minorBE32(b + 28);
  const UInt32 type = minorBE32(b + 20);
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  // A colour map of no kind the format has (none, RGB or raw), bytes of a map it says it
  // does not have, or an RGB map that is not three planes of entries: the header is damaged.
  const UInt32 mapType = minorBE32(b + 24);
  if (mapType > 2) {
    refuseDamagedFile(args.context, args.fileName, "its colour map is of no kind the format has", args.alertKind);
    return false;
  }
  if ((mapType == 0 && mapLength != 0) || (mapType == 1 && mapLength % 3 != 0)) {
    refuseDamagedFile(args.context, args.fileName, "its colour map's length does not fit its colour map's kind",
                      args.alertKind);
    return false;
  }
  // A type the format never had (old, standard, byte-encoded, RGB, TIFF, IFF and the
  // experimental 0xFFFF are its types): the header is damaged.
  if (type > 5 && type != 0xFFFF) {
    refuseDamagedFile(args.context, args.fileName, "its type is none the format has", args.alertKind);
    return false;
  }
  if (fileDepth != 1 && fileDepth != 8 && fileDepth != 16 && fileDepth != 24 && fileDepth != 32) return false;
  const SInt64 depth = fileDepth == 16 ? 8 : fileDepth >= 24 ? 32 : fileDepth;
  // Rows of the file and of the record, both padded to 16 bits.
  const SInt64 fileRow = (width * fileDepth + 15) / 16 * 2;
  const SInt64 recordRow = (width * depth + 15) / 16 * 2;
  const SInt64 dataStart = kSunHeaderBytes + mapLength;
  if (dataStart > length) return false;  // a colour map that the file does not hold
  const bool raw = type == kOld || type == kStandard || type == kRGB ||
                   (type != kByteEncoded && dataLength == height * recordRow);
  if (!raw && type != kByteEncoded) {
    // No picture is made of data whose coding is not known.
    if (args.context)
      reportNumberedMessage(*args.context, kUnknownCompressionMessage, args.fileName, "", SInt16(args.alertKind));
    return false;
  }
  // Raw rows are the rows the data holds; a run of three bytes makes at most 256.
  const SInt64 data = length - dataStart;
  const SInt64 rows = raw ? data / fileRow + 1 : (data / 3 + 1) * 256 / fileRow + 1;
  if (!minorDataCanFill(args, width, height, depth, rows > 0x7FFFFFFF / width ? 0x7FFFFFFF : rows * width))
    return false;
  ODGWorld* world = startMinorWorld(args, width, height, depth);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  if (mapLength >= 3) {
    const SInt64 n = mapLength / 3;
    for (SInt64 i = 0; i < std::min<SInt64>(n, 256); ++i)
      assignRGBColor8(&palette[i], b[kSunHeaderBytes + i], b[kSunHeaderBytes + n + i], b[kSunHeaderBytes + 2 * n + i]);
  } else if (mapLength == 0) {
    if (depth == 8) fillGrayPalette(palette, 8, false);
    if (depth == 1) loadSystemPalette(1, palette);
  }

  const bool rgbOrder = type == kRGB;
  std::vector<UInt8> rowBuffer(static_cast<std::size_t>(fileRow));
  ByteDecoder decoder{b, dataStart, length};
  bool whole = true;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* src = nullptr;
    if (raw) {
      const SInt64 at = dataStart + y * fileRow;
      if (at + fileRow <= length) {
        src = b + at;
      } else {
        const SInt64 have = std::clamp<SInt64>(length - at, 0, fileRow);
        std::memcpy(rowBuffer.data(), b + std::min(at, length), std::size_t(have));
        std::memset(rowBuffer.data() + have, 0, std::size_t(fileRow - have));
        src = rowBuffer.data();
        whole = false;
      }
    } else {
      const SInt64 have = decoder.fill(rowBuffer.data(), fileRow);
      if (have < fileRow) {
        std::memset(rowBuffer.data() + have, 0, std::size_t(fileRow - have));
        whole = false;
      }
      src = rowBuffer.data();
    }
    UInt8* dest = world->pixels + y * world->rowBytes;
    switch (fileDepth) {
      case 1:
      case 8: std::memcpy(dest, src, std::size_t(std::min(recordRow, SInt64(world->rowBytes)))); break;
      case 16:
        for (SInt64 x = 0; x < width; ++x) dest[x] = src[2 * x + 1];
        break;
      default: {
        const SInt64 step = fileDepth / 8, skip = fileDepth == 32 ? 1 : 0;
        for (SInt64 x = 0; x < width; ++x) {
          const UInt8* p = src + x * step + skip;
          UInt8* o = dest + 4 * x;
          // 32-bit pixels lead with their opacity (ImageMagick's), or with a pad byte
          // that is the same everywhere, which gives no alpha.
          o[0] = skip ? p[-1] : 0;
          o[1] = rgbOrder ? p[0] : p[2];
          o[2] = p[1];
          o[3] = rgbOrder ? p[2] : p[0];
        }
      }
    }
    // The rest of the rows lie beyond the data: they stay black.
    if (!whole) break;
  }
  // An index past an RGB colour map has no colour (it shows black): the data is damaged.
  const bool indexPast = whole && minorBE32(b + 24) == 1 && (fileDepth == 1 || fileDepth == 8) &&
                         odgWorldHasIndexPast(world, mapLength / 3);
  if (fileDepth == 32) {
    codecSetFormat(args.document, "SUN", FOUR_CHAR_CODE("SUNn"));
    stopLoadTiming(args.document);
    commitODGWorldToCurrentLayer(args.document, true, true);
  } else {
    finishMinorWorld(args, "SUN", FOUR_CHAR_CODE("SUNn"));
  }
  if (!whole) reportIncompleteImageData(args.fileName);
  else if (indexPast)
    reportDamagedImageData(args.context, args.fileName, "a pixel's index lies past its colour map", args.alertKind);
  return true;
}

bool writeSunRasterImage(const CodecWriteArgs& args) {
  RetroSource s;
  if (!retroOpenSource(args, &s) || args.width > 0x7FFFFFFF || args.height > 0x7FFFFFFF) return false;
  const SInt64 width = args.width, height = args.height;
  // Palette and grey pictures go out as indices with their colour map, others as 24-bit
  // blue, green, red.
  const bool indexed = !s.indices.empty() || s.bits <= 8;
  const SInt64 depth = indexed ? 8 : 24;
  const SInt64 rowBytes = indexed ? (width + 1) / 2 * 2 : 3 * width + (width & 1);
  SInt64 dataBytes = 0;
  if (__builtin_mul_overflow(rowBytes, height, &dataBytes) || dataBytes > 0xFFFFFFFFll - 800) return false;

  std::vector<UInt8> file;
  file.reserve(std::size_t(kSunHeaderBytes + (indexed ? 768 : 0) + dataBytes));
  for (const SInt64 v : {SInt64(kSunMagic), width, height, depth, dataBytes, SInt64(kStandard), SInt64(indexed ? 1 : 0),
                         SInt64(indexed ? 768 : 0)})
    putBE32(file, UInt32(v));
  if (indexed) {
    const SInt64 entries = SInt64(1) << std::clamp<SInt64>(s.bits, 1, 8);
    for (int plane = 0; plane < 3; ++plane)
      for (SInt64 i = 0; i < 256; ++i) {
        const RGBColor& c = s.palette[i];
        const UInt16 v = plane == 0 ? c.red : plane == 1 ? c.green : c.blue;
        file.push_back(i < entries ? UInt8(v >> 8) : 0);
      }
  }
  std::vector<UInt8> expanded(indexed ? 0 : static_cast<std::size_t>(4 * width));
  for (SInt64 y = 0; y < height; ++y) {
    const std::size_t start = file.size();
    if (indexed) {
      const UInt8* row = s.pixels + y * s.rowBytes;
      for (SInt64 x = 0; x < width; ++x) file.push_back(s.index(row, x));
    } else {
      expandRowToRGB32(s, y, expanded.data());
      for (SInt64 x = 0; x < width; ++x) file.insert(file.end(), {expanded[4 * x + 3], expanded[4 * x + 2], expanded[4 * x + 1]});
    }
    file.resize(start + std::size_t(rowBytes), 0);
    if (retroWriteCancelled(args, y, height)) return false;
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("SUNn"), file.data(), SInt64(file.size()));
}

}  // namespace od
