#include "Backend/Formats/Minor/Legacy/PackedReaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/PICTReader.h"
#include "Backend/Formats/CodecServices/CodecServices.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt64 kMSPHeader = 32;

/// A 6-bit palette component as 8 bits.
UInt8 packedSixBit(UInt8 v) { return UInt8((v & 63) * 4 + (v & 63) / 16); }

/// MSP's run-length rows: each row's packed length from the table at 32, the packets
/// behind the table; values are stored inverted. A row of length 0 is black. False when
/// the table or a row's packets end before the row is made.
bool decodeMSPRunRows(const CodecReadArgs& args, ODGWorld* world, SInt64 height, SInt64 rowBytes) {
  const UInt8* b = args.bytes;
  const SInt64 end = args.length;
  SInt64 at = kMSPHeader + 2 * height;
  bool whole = true;
  for (SInt64 y = 0; y < height; ++y) {
    if (kMSPHeader + 2 * y + 2 > end) return false;
    const SInt64 rowLength = minorLE16(b + kMSPHeader + 2 * y);
    UInt8* row = world->pixels + y * world->rowBytes;
    if (rowLength == 0) {
      std::memset(row, 0xFF, std::size_t(rowBytes));
      continue;
    }
    const SInt64 rowEnd = std::min(end, at + rowLength);
    SInt64 made = 0, p = at;
    while (made < rowBytes && p < rowEnd) {
      const UInt8 n = b[p++];
      if (n != 0) {
        for (SInt64 i = 0; i < n && p < rowEnd; ++i, ++p)
          if (made < rowBytes) row[made++] = UInt8(~b[p]);
      } else {
        if (p + 2 > rowEnd) break;
        const UInt8 count = b[p], value = UInt8(~b[p + 1]);
        p += 2;
        for (SInt64 i = 0; i < count && made < rowBytes; ++i) row[made++] = value;
      }
    }
    if (made < rowBytes || at + rowLength > end) whole = false;
    at += rowLength;
  }
  return whole;
}

}  // namespace

bool readMSPImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kMSPHeader) return false;
  const bool danM = std::memcmp(args.bytes, "DanM", 4) == 0, linS = std::memcmp(args.bytes, "LinS", 4) == 0;
  if (!danM && !linS) return false;
  // The header's sixteen words XOR to 0 (its checksum word makes them): a header that
  // no longer does is damaged, and its sizes are not trusted.
  UInt32 checksum = 0;
  for (SInt64 i = 0; i < kMSPHeader; i += 2) checksum ^= minorLE16(args.bytes + i);
  if (checksum != 0) {
    refuseDamagedFile(args.context, args.fileName, "its header's checksum does not hold", args.alertKind);
    return false;
  }
  const SInt64 width = minorLE16(args.bytes + 4), height = minorLE16(args.bytes + 6);
  if (width < 1 || height < 1) return false;
  const SInt64 rowBytes = (width + 7) / 8;
  ODGWorld* world = startMinorWorld(args, width, height, 1);
  if (!world) return false;
  loadSystemPalette(1, args.document->bildPtr()->Palette);
  // The published layout: "DanM" stores its rows as they are, "LinS" packs them. A
  // "DanM" file too short for its rows was read as packed data before and still is.
  const bool packed = linS || args.length - kMSPHeader < rowBytes * height;
  bool whole = true;
  if (packed) {
    whole = decodeMSPRunRows(args, world, height, rowBytes);
    if (!whole && danM) {
      // Not packed rows after all: a plain file cut short, whose rows that arrived show.
      for (SInt64 y = 0; y < height; ++y) {
        UInt8* row = world->pixels + y * world->rowBytes;
        const SInt64 from = kMSPHeader + y * rowBytes, n = std::clamp<SInt64>(args.length - from, 0, rowBytes);
        std::memset(row, 0xFF, std::size_t(rowBytes));
        for (SInt64 i = 0; i < n; ++i) row[i] = UInt8(~args.bytes[from + i]);
      }
    }
  } else {
    for (SInt64 y = 0; y < height; ++y) {
      UInt8* row = world->pixels + y * world->rowBytes;
      const UInt8* src = args.bytes + kMSPHeader + y * rowBytes;
      for (SInt64 i = 0; i < rowBytes; ++i) row[i] = UInt8(~src[i]);
    }
  }
  finishMinorWorld(args, "MSP", FOUR_CHAR_CODE("MSPp"));
  if (!whole) reportIncompleteImageData(args.fileName);
  return true;
}

bool readAliasPIXImage(const CodecReadArgs& args, bool probing) {
  if (!args.document || !args.bytes || args.length < 10) return false;
  const UInt8* b = args.bytes;
  const SInt64 width = minorBE16(b), height = minorBE16(b + 2), depth = minorBE16(b + 8);
  if (width < 1 || width > 8096 || height < 1 || height > 8096 || (depth != 8 && depth != 24)) return false;
  if (probing) {
    const std::string ext = minorExtension(args);
    if (ext != "PIX" && ext != "MASK" && args.fileType != FOUR_CHAR_CODE("PIX ") &&
        args.fileType != FOUR_CHAR_CODE("APIX"))
      return false;
  }
  ODGWorld* world = startMinorWorld(args, width, height, depth == 8 ? 8 : 32);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  for (int i = 0; i < 256; ++i) assignRGBColor8(&palette[i], UInt8(i), UInt8(i), UInt8(i));
  const SInt64 packet = depth == 8 ? 2 : 4, total = width * height;
  SInt64 made = 0, at = 10;
  std::string damage;
  for (; at + packet <= args.length && made < total; at += packet) {
    // Runs lie within their row (the writers start each row with a new run): a run of
    // no pixels, or one past its row's end, is damage, and the rows before it are what
    // the file holds.
    const SInt64 count = b[at];
    if (count == 0 || made % width + count > width) {
      damage = count == 0 ? "a run holds no pixels" : "a run goes on past its row's end";
      break;
    }
    for (SInt64 i = 0; i < count; ++i, ++made) {
      UInt8* row = world->pixels + (made / width) * world->rowBytes;
      const SInt64 x = made % width;
      if (depth == 8) {
        row[x] = b[at + 1];
      } else {
        row[4 * x] = 0, row[4 * x + 1] = b[at + 3], row[4 * x + 2] = b[at + 2], row[4 * x + 3] = b[at + 1];
      }
    }
  }
  // The file is its runs and nothing after them: runs that fill the picture before the
  // data ends were miscounted (a count damaged, a slice written twice), and the pixels
  // they drew are not the file's.
  if (damage.empty() && made == total && at < args.length) damage = "its runs fill the picture before its data ends";
  // Runs the data end before: the part that arrived is shown and the load marked damaged.
  if (!damage.empty())
    reportDamagedImageData(args.context, args.fileName, damage, args.alertKind);
  else if (made < total)
    reportIncompleteImageData(args.fileName);
  finishMinorWorld(args, "ALIAS pix", FOUR_CHAR_CODE("APIX"));
  return true;
}

bool readPCPaintImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 19) return false;
  const UInt8* b = args.bytes;
  if (minorLE16(b) != 0x1234 || b[11] != 255) return false;
  SInt64 width = minorLE16(b + 2);
  const SInt64 height = minorLE16(b + 4), bits = b[10];
  if (width < 1 || height < 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8)) return false;
  const SInt64 unit = 8 / bits;
  width = (width + unit - 1) / unit * unit;
  const SInt64 paletteLength = minorLE16(b + 15);
  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  if (bits == 8) {
    clearPalette(palette);
    for (int i = 0; i < 256 && 3 * i + 3 <= paletteLength && 17 + 3 * i + 3 <= args.length; ++i) {
      const UInt8* e = b + 17 + 3 * i;
      assignRGBColor8(&palette[i], packedSixBit(e[0]), packedSixBit(e[1]), packedSixBit(e[2]));
    }
  } else {
    loadSystemPalette(SInt32(bits), palette);
  }
  const SInt64 rowBytes = width * bits / 8;
  SInt64 at = 17 + paletteLength;
  SInt64 blocks = at + 2 <= args.length ? minorLE16(b + at) : 0;
  at += 2;
  // The unpacked bytes fill the rows from the bottom up; packets may cross rows and
  // blocks, and bytes past the top row are dropped.
  SInt64 row = height - 1, column = 0;
  bool cancelled = false;
  const auto put = [&](UInt8 v) {
    if (row < 0) return;
    world->pixels[row * world->rowBytes + column] = v;
    if (++column == rowBytes) {
      column = 0;
      --row;
      // A cancel frees the world: nothing is written after it.
      if (codecRowCancelled(args, height - row - 1, height)) cancelled = true, row = -1;
    }
  };
  for (; blocks > 0 && at + 5 <= args.length && row >= 0; --blocks) {
    const SInt64 size = minorLE16(b + at);
    const UInt8 marker = b[at + 4];
    if (size < 5) break;
    const SInt64 end = std::min(args.length, at + size);
    SInt64 p = at + 5;
    while (p < end && row >= 0) {
      const UInt8 v = b[p++];
      if (v != marker) {
        put(v);
        continue;
      }
      if (p >= end) break;
      SInt64 count = b[p++];
      if (count == 0) {
        if (p + 2 > end) break;
        count = minorLE16(b + p);
        p += 2;
      }
      if (p >= end) break;
      const UInt8 value = b[p++];
      for (SInt64 i = 0; i < count && row >= 0; ++i) put(value);
    }
    at += size;
  }
  if (cancelled) return false;
  finishMinorWorld(args, "PIC (PC Paint)", FOUR_CHAR_CODE("PC P"));
  // Rows the blocks never reached: the data ended (or its blocks did) before the picture.
  if (row >= 0) reportIncompleteImageData(args.fileName);
  return true;
}

namespace {

/// Bit i of a bitmap that starts at p (the most significant bit first).
inline int bayoBit(const UInt8* p, SInt64 i) { return (p[i / 8] >> (7 - i % 8)) & 1; }

/// One coded line of a BAYO tile into out (width pixels); false when its bytes run
/// past end. *at moves past the line.
bool decodeBAYOLine(const UInt8* b, SInt64* at, SInt64 end, UInt8* out, SInt64 width) {
  SInt64 p = *at;
  if (p + 2 > end) return false;
  const UInt8 mode = b[p] >> 6, count = b[p + 1];
  p += 2;
  if (mode == 0) {
    if (p + width > end) return false;
    std::memcpy(out, b + p, std::size_t(width));
    *at = p + width;
    return true;
  }
  if (mode == 3) {
    *at = p;
    return true;
  }
  // The run lengths (3 or 4 bits each), then a flag bitmap, then the values.
  const SInt64 numberBytes = mode == 1 ? (8 * SInt64(count) + 2) / 3 : (SInt64(count) + 1) / 2;
  const SInt64 flagBytes = (SInt64(count) + 7) / 8;
  if (p + numberBytes + flagBytes > end) return false;
  const UInt8* numbers = b + p;
  const UInt8* flags = numbers + numberBytes;
  SInt64 v = p + numberBytes + flagBytes, x = 0;
  for (SInt64 j = 0; j < count; ++j) {
    SInt64 n;
    if (mode == 1) {
      n = 4 * bayoBit(numbers, 3 * j) + 2 * bayoBit(numbers, 3 * j + 1) + bayoBit(numbers, 3 * j + 2);
    } else {
      n = j % 2 ? numbers[j / 2] & 15 : numbers[j / 2] >> 4;
    }
    ++n;
    if (bayoBit(flags, j)) {
      if (v >= end) return false;
      for (SInt64 i = 0; i < n; ++i, ++x)
        if (x < width) out[x] = b[v];
      ++v;
    } else {
      if (v + n > end) return false;
      for (SInt64 i = 0; i < n; ++i, ++x)
        if (x < width) out[x] = b[v + i];
      v += n;
    }
  }
  *at = v;
  return true;
}

}  // namespace

bool readBAYOImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 48 || std::memcmp(args.bytes, "BAYO", 4) != 0) return false;
  const UInt8* b = args.bytes;
  const SInt64 k = minorLE32(b + 8);
  if (k < 1 || k > 8) return false;
  const SInt64 p = minorLE32(b + 44);
  if (p < 0 || p > args.length - (28 + 768)) return false;
  const SInt64 cellWidth = minorLE32(b + p + 16), cellHeight = minorLE32(b + p + 20), tiles = minorLE32(b + p + 24);
  if (cellWidth < 1 || cellHeight < 1 || cellWidth > 65535 || cellHeight > 65535 || tiles < 1) return false;
  const SInt64 tileTable = p + 28 + 768;
  if ((args.length - tileTable) / 4 < tiles) return false;
  const SInt64 d = std::max<SInt64>(1, std::llround(std::sqrt(double(tiles))));
  ODGWorld* world = startMinorWorld(args, d * cellWidth, d * cellHeight, 8);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  clearPalette(palette);
  for (int i = 0; i < 256; ++i) assignRGBColor8(&palette[i], b[p + 28 + 3 * i], b[p + 29 + 3 * i], b[p + 30 + 3 * i]);
  SInt64 at = tileTable + 4 * tiles;
  std::vector<UInt8> line(static_cast<std::size_t>(cellWidth));
  bool ok = true;
  for (SInt64 t = 0; t < std::min(tiles, d * d) && ok; ++t) {
    for (SInt64 l = 0; l < cellHeight; ++l) {
      std::fill(line.begin(), line.end(), UInt8(0));
      ok = decodeBAYOLine(b, &at, args.length, line.data(), cellWidth);
      if (!ok) break;
      const SInt64 y = (t / d) * cellHeight + (cellHeight - 1 - l);
      std::memcpy(world->pixels + y * world->rowBytes + (t % d) * cellWidth, line.data(), line.size());
    }
  }
  finishMinorWorld(args, "BAYO", FOUR_CHAR_CODE("4dda"));
  // A line that does not decode (its data ended or its codes run past it): the lines
  // before it are the picture.
  if (!ok) reportIncompleteImageData(args.fileName);
  return true;
}

bool readArtRagePreview(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || minorExtension(args) != "PTG") return false;
  std::uint64_t offset = 0;
  findArtRagePreview(args.bytes, std::uint64_t(args.length), &offset);
  if (offset == 0 || SInt64(offset) >= args.length) return false;
  const SInt64 rest = std::min<SInt64>(args.length - SInt64(offset), 0x7FFFFFFF);
  if (!readPNGImage(args.context, args.document, args.bytes + offset, SInt32(rest), args.fileName, args.alertKind,
                    args.progress, args.file))
    return false;
  codecSetFormat(args.document, "ArtRage (.PTG, Preview)", FOUR_CHAR_CODE(".PTG"));
  return true;
}

bool read4DImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 5 || args.bytes[0] != 6) return false;
  SInt64 starts[3] = {}, lengths[3] = {};
  SInt64 at = 0;
  for (int i = 0; i < 3; ++i) {
    if (at > args.length - 5) return false;
    const UInt8 type = args.bytes[at];
    const SInt64 length = minorBE32(args.bytes + at + 1);
    if (length > args.length - at - 5) return false;
    if (i == 2 && (length == 0 || type != 6)) return false;
    starts[i] = at + 5, lengths[i] = length;
    at += 5 + length;
  }
  const SInt32 index = nextSubImageIndex(3, args.alertKind, args.subImageState);
  const int chosen = std::clamp<SInt32>(index, 0, 2);
  CodecReadArgs block = args;
  block.bytes = args.bytes + starts[chosen];
  block.length = lengths[chosen];
  // The block is picture data whatever the file is called: the PICT reader examines
  // only data it is told is PICT.
  block.fileType = FOUR_CHAR_CODE("PICT");
  if (!readPICTImage(block)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  rec->Seiten = 3;
  rec->AktSeite = chosen;
  codecSetFormat(args.document, "4D", FOUR_CHAR_CODE("4dda"));
  return true;
}

bool emptyFormatProbe(const CodecReadArgs&) { return false; }

}  // namespace od
