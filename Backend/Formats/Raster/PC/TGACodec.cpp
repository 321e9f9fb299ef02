#include "Backend/Formats/Raster/PC/TGACodec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt64 kTGAHeaderBytes = 18;
constexpr SInt32 kTGAUnknownCompressionMessage = 19;

struct TGAHeader {
  UInt8 idLength, mapType, imageType;
  SInt64 firstEntry, mapLength;
  UInt8 entrySize;
  SInt64 xOrigin, yOrigin, width, height;
  UInt8 depth, descriptor;
};

TGAHeader readTGAHeader(const UInt8* p) {
  const auto u16 = [p](int at) { return SInt64(p[at] | p[at + 1] << 8); };
  const auto s16 = [p](int at) { return SInt64(SInt16(UInt16(p[at] | p[at + 1] << 8))); };
  return TGAHeader{p[0], p[1], p[2], u16(3), s16(5), p[7], s16(8), s16(10), u16(12), u16(14), p[16], p[17]};
}

bool passesTGAHeaderTest(const TGAHeader& h) {
  switch (h.imageType) {
    case 1: case 2: case 3: case 9: case 10: case 11: case 32: case 33: break;
    default: return false;
  }
  switch (h.depth) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: case 48: break;
    default: return false;
  }
  return h.mapLength < 1024 && h.yOrigin < h.height && h.xOrigin < h.width && h.width >= 1 && h.width <= 15999 &&
         h.height >= 1 && h.height <= 15999;
}

bool tgaRowReaderTakes(const TGAHeader& h) { return od::tgaRowReaderTakes(h.imageType, h.mapType, h.depth); }

/// Grey pictures of 16 bits a pixel: a grey byte and an alpha byte, read as true colour.
bool isTGAGreyAlpha(const TGAHeader& h) { return (h.imageType == 3 || h.imageType == 11) && h.depth == 16; }

/// Whether colour-map entries of this many bits are read: 15, 16, 24 and 32 as the format
/// gives them, and 8 as grey levels (as Pillow and ImageMagick take them).
bool tgaMapEntriesRead(SInt64 entrySize) {
  return entrySize == 8 || entrySize == 15 || entrySize == 16 || entrySize == 24 || entrySize == 32;
}

/// The colour map into the palette from the first entry's index on; answers the offset
/// behind it. Bytes beyond the data read as 0.
SInt64 readTGAColorMap(const UInt8* data, SInt64 length, SInt64 at, const TGAHeader& h, RGBColor* palette) {
  const auto byteAt = [&](SInt64 i) -> UInt32 { return i >= 0 && i < length ? data[i] : 0; };
  const SInt64 entryBytes = (h.entrySize + 7) / 8;
  for (SInt64 i = 0; i < h.mapLength; ++i, at += entryBytes) {
    const SInt64 index = h.firstEntry + i;
    if (index >= 256) continue;
    UInt8 r, g, b;
    if (entryBytes == 1) {
      r = g = b = UInt8(byteAt(at));
    } else if (entryBytes == 2) {
      const UInt32 v = byteAt(at) | byteAt(at + 1) << 8;
      const auto widen = [](UInt32 c) { return UInt8(c * 8 + c / 4); };
      r = widen((v >> 10) & 31);
      g = widen((v >> 5) & 31);
      b = widen(v & 31);
    } else {
      b = UInt8(byteAt(at));
      g = UInt8(byteAt(at + 1));
      r = UInt8(byteAt(at + 2));
    }
    assignRGBColor8(&palette[index], r, g, b);
  }
  return at;
}

/// One file pixel of 2, 3 or 4 bytes as the world's 4 bytes (alpha or 0, red, green,
/// blue); 5-bit components widened by bit replication.
inline void putTGAPixel(const UInt8* s, int bytes, bool greyAlpha, UInt8* d) {
  if (greyAlpha) {
    // A grey level, then its alpha.
    d[0] = s[1];
    d[1] = d[2] = d[3] = s[0];
  } else if (bytes == 2) {
    const UInt32 v = UInt32(s[0] | s[1] << 8);
    d[0] = 0;
    d[1] = UInt8(((v >> 10) & 31) * 8 + ((v >> 10) & 31) / 4);
    d[2] = UInt8(((v >> 5) & 31) * 8 + ((v >> 5) & 31) / 4);
    d[3] = UInt8((v & 31) * 8 + (v & 31) / 4);
  } else {
    d[0] = bytes == 4 ? s[3] : 0;
    d[1] = s[2];
    d[2] = s[1];
    d[3] = s[0];
  }
}

/// Packs pixel value v at position x of a packed row of depth bits.
inline void packTGAIndex(UInt8* row, SInt64 x, int depth, UInt8 v) {
  if (depth == 8) {
    row[x] = v;
    return;
  }
  const SInt64 perByte = 8 / depth;
  const int shift = int(8 - depth * (1 + x % perByte));
  const UInt8 mask = UInt8(((1 << depth) - 1) << shift);
  row[x / perByte] = UInt8((row[x / perByte] & ~mask) | ((v << shift) & mask));
}

std::string tgaUpperExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// The row readers: each fills the world's rows in file order from data[at], growing the
// world as the rows arrive (a header's height buys nothing), and answers the rows that
// arrived (a row begun counts), or -1 when they grew beyond what the data can buy (the
// world freed, the size reported). *whole is false when the data ended first.

/// Row y of the world, made room for first; null when refused.
UInt8* tgaRow(const CodecReadArgs& args, const TGAHeader& h, SInt64 y) {
  if (!codecWorldHoldRow(args, y, h.height)) return nullptr;
  const ODGWorld* world = args.document->bildPtr()->BildODGWorldPtr;
  return world->pixels + y * world->rowBytes;
}

/// Types 1 and 3: packed rows copied as they are; a row that does not lie wholly inside
/// the data is not copied.
SInt64 readTGAMappedRows(const CodecReadArgs& args, SInt64 at, const TGAHeader& h, bool* whole) {
  const SInt64 rowLength = computePackedRowBytes(h.depth, h.width);
  for (SInt64 y = 0; y < h.height; ++y, at += rowLength) {
    if (at + rowLength > args.length) {
      *whole = false;
      return y;
    }
    UInt8* row = tgaRow(args, h, y);
    if (!row) return -1;
    std::memcpy(row, args.bytes + at, std::size_t(rowLength));
  }
  return h.height;
}

/// Types 9 and 11: one byte a pixel, packed into rows of the file's depth; packets go
/// on over row ends.
SInt64 readTGAMappedRLE(const CodecReadArgs& args, SInt64 at, const TGAHeader& h, bool* whole, bool* overrun,
                        SInt64* end) {
  const UInt8* data = args.bytes;
  const SInt64 length = args.length;
  SInt64 x = 0, y = 0;
  UInt8* row = nullptr;
  while (y < h.height) {
    if (at >= length || ((data[at] & 0x80) && at + 1 >= length)) break;
    const UInt8 head = data[at++];
    const SInt64 count = (head & 0x7F) + 1;
    const bool run = head & 0x80;
    for (SInt64 i = 0; i < count; ++i) {
      if (y == h.height) {
        *overrun = true;  // the packet goes on past the last pixel
        break;
      }
      if (!run && at >= length) break;
      if (x == 0 && !(row = tgaRow(args, h, y))) return -1;
      const UInt8 v = run ? data[at] : data[at++];
      packTGAIndex(row, x, h.depth, v);
      if (++x == h.width) {
        x = 0;
        ++y;
      }
    }
    if (run) ++at;
  }
  *whole = y == h.height;
  *end = at;
  return x > 0 ? y + 1 : y;
}

/// Type 2 (and grey with alpha): pixels of 2, 3 or 4 bytes; nothing is read behind the data.
SInt64 readTGATrueColorRows(const CodecReadArgs& args, SInt64 at, const TGAHeader& h, bool* whole) {
  const int bytes = h.depth / 8;
  for (SInt64 y = 0; y < h.height; ++y) {
    if (at + bytes > args.length) {
      *whole = false;
      return y;
    }
    UInt8* row = tgaRow(args, h, y);
    if (!row) return -1;
    for (SInt64 x = 0; x < h.width; ++x, at += bytes) {
      if (at + bytes > args.length) {
        *whole = false;
        return y + 1;
      }
      putTGAPixel(args.bytes + at, bytes, isTGAGreyAlpha(h), row + 4 * x);
    }
  }
  return h.height;
}

/// Type 10 (and 11 with alpha): a run packet's value converted once and repeated; packets go on over row ends.
SInt64 readTGATrueColorRLE(const CodecReadArgs& args, SInt64 at, const TGAHeader& h, bool* whole, bool* overrun,
                           SInt64* end) {
  const UInt8* data = args.bytes;
  const SInt64 length = args.length;
  const int bytes = h.depth / 8;
  SInt64 x = 0, y = 0;
  UInt8* row = nullptr;
  bool ended = false;
  while (y < h.height && !ended) {
    if (at >= length) break;
    const UInt8 head = data[at++];
    const SInt64 count = (head & 0x7F) + 1;
    const bool run = head & 0x80;
    UInt8 value[4] = {0, 0, 0, 0};
    if (run) {
      if (at + bytes > length) break;
      putTGAPixel(data + at, bytes, isTGAGreyAlpha(h), value);
      at += bytes;
    }
    for (SInt64 i = 0; i < count; ++i) {
      if (y == h.height) {
        *overrun = true;  // the packet goes on past the last pixel
        break;
      }
      if (!run && at + bytes > length) {
        ended = true;
        break;
      }
      if (x == 0 && !(row = tgaRow(args, h, y))) return -1;
      UInt8* d = row + 4 * x;
      if (run) {
        std::memcpy(d, value, 4);
      } else {
        putTGAPixel(data + at, bytes, isTGAGreyAlpha(h), d);
        at += bytes;
      }
      if (++x == h.width) {
        x = 0;
        ++y;
      }
    }
  }
  *whole = y == h.height;
  *end = at;
  return x > 0 ? y + 1 : y;
}

/// Where the image data of a file with a version 2 footer ends: at its extension or
/// developer area, whichever comes first after the data's start, else at the footer;
/// -1 without a footer (the data may end anywhere).
SInt64 tgaImageDataBound(const UInt8* data, SInt64 length, SInt64 dataStart) {
  static constexpr char kSignature[] = "TRUEVISION-XFILE.";  // and its NUL: 18 bytes
  constexpr SInt64 kFooterBytes = 26;
  if (length < kTGAHeaderBytes + kFooterBytes || std::memcmp(data + length - 18, kSignature, 18) != 0) return -1;
  const SInt64 footer = length - kFooterBytes;
  const auto u32 = [&](SInt64 at) {
    return SInt64(data[at]) | SInt64(data[at + 1]) << 8 | SInt64(data[at + 2]) << 16 | SInt64(data[at + 3]) << 24;
  };
  SInt64 bound = footer;
  for (const SInt64 area : {u32(footer), u32(footer + 4)})
    if (area >= dataStart && area < bound) bound = area;
  return bound;
}

/// Starts the load's timing and makes the world; false (reported) when it cannot be had.
bool createTGAWorld(const CodecReadArgs& args, const TGAHeader& h, SInt32 worldBits) {
  startLoadTiming(args.document);
  if (codecCreateWorldForArrivingRows(args, h.width, h.height, worldBits)) return true;
  stopLoadTiming(args.document);
  return false;
}

}  // namespace

bool tgaRowReaderTakes(int imageType, int mapType, int depth) {
  const bool mappedDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8;
  switch (imageType) {
    case 1: return mapType <= 1 && mappedDepth;
    case 3: return mapType <= 1 && (mappedDepth || depth == 16);
    case 2: case 10: return mapType <= 1 && (depth == 16 || depth == 24 || depth == 32);
    case 9: return (mapType == 0 && mappedDepth) || (mapType == 1 && depth == 8);
    case 11: return (mapType == 0 && (mappedDepth || depth == 16)) || (mapType == 1 && depth == 8);
    default: return false;
  }
}

bool readTGAImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kTGAHeaderBytes) return false;
  const TGAHeader h = readTGAHeader(args.bytes);
  if (!passesTGAHeaderTest(h)) return false;
  if (tgaUpperExtension(args.fileName) == "ICO") return false;
  if (h.imageType == 32 || h.imageType == 33) {
    if (args.context)
      reportNumberedMessage(*args.context, kTGAUnknownCompressionMessage, args.fileName, "", SInt16(args.alertKind));
    return false;
  }
  if (!tgaRowReaderTakes(h)) return false;

  ODDocumentData* document = args.document;
  T_BildRecS* rec = document->bildPtr();
  const bool greyAlpha = isTGAGreyAlpha(h);
  const bool mapped = h.imageType != 2 && h.imageType != 10 && !greyAlpha;
  // 5-5-5 pixels are widened to 32 bits as they are read: the layer shows colour.
  const SInt32 worldBits = mapped ? h.depth : 32;
  setImageDimensions(document, h.width, h.height);
  rec->BitsProPixel = worldBits;
  SInt64 at = kTGAHeaderBytes + h.idLength;
  if (mapped) {
    // A colour map whose first entry lies beyond every index the pixels can hold serves
    // none of them: the header is damaged, and the picture would be made up.
    if (h.mapType == 1 && h.mapLength > 0 && h.firstEntry >= (SInt64(1) << std::min<SInt64>(h.depth, 8))) {
      refuseDamagedFile(args.context, args.fileName,
                        "its colour map starts at entry " + std::to_string(h.firstEntry) + ", beyond the " +
                            std::to_string(SInt64(1) << std::min<SInt64>(h.depth, 8)) + " its pixels can name",
                        args.alertKind);
      return false;
    }
    if (h.mapType == 1 && !tgaMapEntriesRead(h.entrySize)) {
      // No colour the pixels name would be right (12-bit entries have no layout of the
      // format's).
      refuseDamagedFile(args.context, args.fileName,
                        "its colour map's entries are " + std::to_string(h.entrySize) +
                            " bits, a size Ordalith does not read",
                        args.alertKind);
      return false;
    }
    if (h.mapType == 1) {
      clearPalette(rec->Palette);
      at = readTGAColorMap(args.bytes, args.length, at, h, rec->Palette);
    } else {
      fillGrayPalette(rec->Palette, h.depth, false);
    }
  } else if (h.mapType == 1) {
    at += std::max<SInt64>(0, h.mapLength) * h.entrySize / 8;
  }
  if (!createTGAWorld(args, h, worldBits)) return false;
  bool whole = true, overrun = false;
  SInt64 rows, end = -1;
  const SInt64 dataStart = at;
  if (greyAlpha) {
    rows = h.imageType == 3 ? readTGATrueColorRows(args, at, h, &whole)
                            : readTGATrueColorRLE(args, at, h, &whole, &overrun, &end);
  } else {
    switch (h.imageType) {
      case 1: case 3: rows = readTGAMappedRows(args, at, h, &whole); break;
      case 9: case 11: rows = readTGAMappedRLE(args, at, h, &whole, &overrun, &end); break;
      case 2: rows = readTGATrueColorRows(args, at, h, &whole); break;
      default: rows = readTGATrueColorRLE(args, at, h, &whole, &overrun, &end); break;
    }
  }
  // Packets that fill the picture before the data that a footer bounds is used up: their
  // counts are damaged (the packets drawn past the damage are other pixels than the file's).
  const SInt64 bound = end >= 0 ? tgaImageDataBound(args.bytes, args.length, dataStart) : -1;
  const bool packetsShort = whole && !overrun && bound >= 0 && end < bound;
  if (rows < 0) {
    stopLoadTiming(document);
    return false;
  }
  // A picture whose data ended early is the rows that arrived.
  codecEndWorldAtRow(args, rows);
  ODGWorld* world = rec->BildODGWorldPtr;

  if (h.idLength > 0) {
    const SInt64 available = std::clamp<SInt64>(args.length - kTGAHeaderBytes, 0, h.idLength);
    const UInt8* id = args.bytes + kTGAHeaderBytes;
    const SInt64 textLength = SInt64(std::find(id, id + available, 0) - id);
    if (textLength > 0) appendBytesToComment(id, textLength, false, &rec->KommentarPtr, false);
  }
  // An index outside the colour map (past its end, or below its first entry) has no
  // colour (it shows black): the data is damaged.
  const auto indexBelowMap = [&] {
    if (h.firstEntry <= 0 || world->bitsPerPixel != 8) return false;
    for (SInt64 y = 0; y < world->height; ++y) {
      const UInt8* row = world->pixels + y * world->rowBytes;
      if (world->width > 0 && *std::min_element(row, row + world->width) < h.firstEntry) return true;
    }
    return false;
  };
  const bool indexPast =
      mapped && h.mapType == 1 &&
      (odgWorldHasIndexPast(world, h.firstEntry + std::max<SInt64>(h.mapLength, 0)) || indexBelowMap());
  // 32-bit map entries with the descriptor's attribute bits carry an alpha each: the
  // indices become the entries' colours and alpha, which an indexed picture cannot hold.
  const bool mapAlpha = mapped && h.mapType == 1 && h.entrySize == 32 && h.depth == 8 && (h.descriptor & 0x0F) != 0;
  if (mapAlpha) {
    UInt8 alphaOf[256];
    std::fill(std::begin(alphaOf), std::end(alphaOf), UInt8(255));
    const SInt64 mapAt = kTGAHeaderBytes + h.idLength;
    for (SInt64 i = 0; i < h.mapLength && h.firstEntry + i < 256; ++i) {
      const SInt64 byte = mapAt + 4 * i + 3;
      alphaOf[h.firstEntry + i] = byte < args.length ? args.bytes[byte] : 0;
    }
    ODGWorld* colour = nullptr;
    if (createODGWorld(&colour, world->width, world->height, 32) != 0) {
      stopLoadTiming(document);
      return false;
    }
    for (SInt64 y = 0; y < world->height; ++y) {
      const UInt8* from = world->pixels + y * world->rowBytes;
      UInt8* to = colour->pixels + y * colour->rowBytes;
      for (SInt64 x = 0; x < world->width; ++x) {
        const RGBColor& c = rec->Palette[from[x]];
        to[4 * x] = alphaOf[from[x]];
        to[4 * x + 1] = UInt8(c.red >> 8);
        to[4 * x + 2] = UInt8(c.green >> 8);
        to[4 * x + 3] = UInt8(c.blue >> 8);
      }
    }
    disposeODGWorld(&rec->BildODGWorldPtr);
    rec->BildODGWorldPtr = colour;
    rec->BitsProPixel = 32;
    world = colour;
  }
  // The descriptor's origin: bit 5 the top row first, bit 4 the right column first.
  if (!(h.descriptor & 0x20)) flipODGWorldRows(world);
  if (h.descriptor & 0x10) flipODGWorldColumns(world);
  stopLoadTiming(document);
  commitODGWorldToCurrentLayer(document, h.depth == 32 || greyAlpha || mapAlpha, true);
  codecSetFormat(document, "TGA", FOUR_CHAR_CODE("TPIC"));
  if (!whole)
    reportIncompleteImageData(args.fileName);
  else if (overrun)
    // Runs that do not end with the picture: their counts are damaged, and so is what
    // they drew before.
    reportDamagedImageData(args.context, args.fileName, "a run-length packet goes on past its last pixel",
                           args.alertKind);
  else if (packetsShort)
    reportDamagedImageData(args.context, args.fileName,
                           "its run-length packets fill the picture before its image data ends", args.alertKind);
  else if (indexPast)
    reportDamagedImageData(args.context, args.fileName, "a pixel's index lies outside its colour map", args.alertKind);
  return true;
}

bool readTGAImageRequest(DetectionRequest& request) { return readTGAImage(codecReadArgsFrom(request)); }

void registerTGAProbeReader() { registerProbeReader(probeRowForReader("readTGAImage"), readTGAImageRequest); }

// ---- Writing ----------------------------------------------------------------------------

void encodeTGARow(const UInt8* pixels, SInt64 count, int bytesPerPixel, std::vector<UInt8>* out) {
  const std::size_t n = std::size_t(bytesPerPixel);
  const auto same = [&](SInt64 a, SInt64 b) {
    return std::memcmp(pixels + a * bytesPerPixel, pixels + b * bytesPerPixel, n) == 0;
  };
  SInt64 i = 0;
  while (i < count) {
    SInt64 run = 1;
    while (i + run < count && run < 128 && same(i, i + run)) ++run;
    if (run >= 2) {
      out->push_back(UInt8(0x80 + run - 1));
      out->insert(out->end(), pixels + i * bytesPerPixel, pixels + (i + 1) * bytesPerPixel);
      i += run;
      continue;
    }
    SInt64 raw = 1;
    while (i + raw < count && raw < 128 && (i + raw + 1 >= count || !same(i + raw, i + raw + 1))) ++raw;
    out->push_back(UInt8(raw - 1));
    out->insert(out->end(), pixels + i * bytesPerPixel, pixels + (i + raw) * bytesPerPixel);
    i += raw;
  }
}

namespace {

/// What the writer decided about the image.
struct TGAOutput {
  SInt32 bits = 0;
  bool grey = false, colourMapped = false, rle = false, invert = false;
  UInt8 imageType = 0;
  RGBColor palette[256];
};

/// The image ID of the comment: a comment under 255 bytes whole, a longer one's
/// DESCRIPTION value (else its first bytes), at most 254 bytes, then a zero byte.
std::vector<UInt8> tgaImageID(const void* comment) {
  std::vector<UInt8> id;
  if (!comment) return id;
  const std::uint64_t size = getSizedBlockSize(comment);
  const UInt8* text = static_cast<const UInt8*>(comment);
  if (size < 255) {
    id.assign(text, text + size);
  } else {
    unsigned char value[256] = {0};
    getCommentKeyValue(comment, "DESCRIPTION", value);
    if (value[0] > 0)
      id.assign(value + 1, value + 1 + std::min<int>(value[0], 254));
    else
      id.assign(text, text + 254);
  }
  id.push_back(0);
  return id;
}

/// The 18-byte header, the image ID and (for colour-mapped output) the colour map.
void writeTGAHeader(const CodecWriteArgs& args, const TGAOutput& out, std::vector<UInt8>* file) {
  const std::vector<UInt8> id = tgaImageID(args.document ? args.document->bildPtr()->KommentarPtr : nullptr);
  const SInt64 entries = out.colourMapped ? SInt64(1) << out.bits : 0;
  const UInt8 header[18] = {UInt8(id.size()), UInt8(out.colourMapped ? 1 : 0), out.imageType, 0, 0,
                            UInt8(entries), UInt8(entries >> 8), UInt8(out.colourMapped ? 24 : 0), 0, 0, 0, 0,
                            UInt8(args.width), UInt8(args.width >> 8), UInt8(args.height), UInt8(args.height >> 8),
                            UInt8(out.bits), UInt8(out.bits == 32 ? 8 : out.bits == 16 ? 1 : 0)};
  file->assign(header, header + 18);
  file->insert(file->end(), id.begin(), id.end());
  for (SInt64 i = 0; i < entries; ++i)
    file->insert(file->end(), {UInt8(out.palette[i].blue >> 8), UInt8(out.palette[i].green >> 8),
                               UInt8(out.palette[i].red >> 8)});
}

/// The rows from the bottom up, each coded by itself; false when the user stopped.
bool writeTGAPixelRows(const CodecWriteArgs& args, const UInt8* pixels, SInt64 sourceRowBytes, const TGAOutput& out,
                       std::vector<UInt8>* file) {
  const SInt64 width = args.width, height = args.height;
  const int outBytes = out.bits <= 8 ? 1 : out.bits / 8;
  const SInt64 packed = computePackedRowBytes(out.bits, width);
  std::vector<UInt8> row(std::size_t(out.bits <= 8 ? packed : width * outBytes));
  file->reserve(std::size_t(file->size() + height * (row.size() + row.size() / 64 + 2)));
  for (SInt64 y = height - 1; y >= 0; --y) {
    const UInt8* s = pixels + y * sourceRowBytes;
    if (out.bits <= 8) {
      for (SInt64 i = 0; i < packed; ++i) row[std::size_t(i)] = out.invert ? UInt8(~s[i]) : s[i];
    } else if (out.bits == 16) {
      for (SInt64 x = 0; x < width; ++x) {
        row[std::size_t(2 * x)] = s[2 * x + 1];
        row[std::size_t(2 * x + 1)] = s[2 * x];
      }
    } else {
      for (SInt64 x = 0; x < width; ++x) {
        UInt8* d = &row[std::size_t(x * outBytes)];
        d[0] = s[4 * x + 3];
        d[1] = s[4 * x + 2];
        d[2] = s[4 * x + 1];
        if (outBytes == 4) d[3] = s[4 * x];
      }
    }
    if (out.rle)
      encodeTGARow(row.data(), width, outBytes, file);
    else
      file->insert(file->end(), row.begin(), row.end());
    if (args.progress) {
      UInt8 cancel = 0;
      reportProgressStoreCancelByte(args.progress, SInt32((height - y) * 100 / height), &cancel);
      if (cancel) return false;
    }
  }
  return true;
}

}  // namespace

bool writeTGAImage(const CodecWriteArgs& args) {
  const SInt64 width = args.width, height = args.height;
  if (!args.image || width < 1 || height < 1 || width > 65535 || height > 65535) return false;
  if (SInt64(CGBitmapContextGetWidth(args.image)) < width || SInt64(CGBitmapContextGetHeight(args.image)) < height)
    return false;
  ODDocumentData* document = args.document;
  CGContextRef image = args.image;
  TGAOutput out;
  out.bits = SInt32(CGBitmapContextGetBitsPerPixel(image));
  CGPtr<CGContext> reduced;
  if (out.bits != 1 && out.bits != 2 && out.bits != 4 && out.bits != 8 && out.bits != 16 && out.bits != 32) {
    // 16 bits a channel (and any other depth) go out at 8: a 32-bit copy.
    reduced = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
    if (!reduced) return false;
    const CGRect whole = CGRectMake(0, 0, CGFloat(width), CGFloat(height));
    ODQCopyContextRect(image, reduced.get(), nullptr, whole, whole);
    image = reduced.get();
    out.bits = 24;
    // The picture's alpha goes with the copy: a 32-bit file with its alpha.
    if (CGContextRef alpha = document ? getCurrentAlphaContext(document) : nullptr) {
      ODQWriteInvertedMaskIntoAlpha(reduced.get(), alpha);
      out.bits = 32;
    }
  } else if (out.bits == 32 && !(document && hasDocAlphaContext(document))) {
    out.bits = 24;
  }
  const UInt8* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  if (!pixels) return false;

  CGColorSpaceRef space = CGBitmapContextGetColorSpace(image);
  const bool greyLevels = space && CGColorSpaceGetModel(space) == kCGColorSpaceModelMonochrome;
  out.grey = out.bits <= 8 && (greyLevels || (document && isDocumentGray(document)));
  if (document)
    std::copy(document->bildPtr()->Palette, document->bildPtr()->Palette + 256, out.palette);
  else
    fillGrayPalette(out.palette, std::min(out.bits, 8), false);
  out.rle = out.bits >= 8 && codecOptionInteger(args, "ODSaveOptionProcessTGA", 2) != 1;
  if (out.bits <= 8)
    out.imageType = out.grey ? (out.rle ? 11 : 3) : (out.rle ? 9 : 1);
  else
    out.imageType = out.rle ? 10 : 2;
  // Every colour-mapped depth, 1 bit included, carries the map its header announces.
  out.colourMapped = out.bits <= 8 && !out.grey;
  // Grey indices into a ramp that starts with white go out inverted, so that the file
  // holds 0 for black; grey levels are written as they are.
  out.invert = out.grey && !greyLevels && out.palette[0].red != 0;

  std::vector<UInt8> file;
  writeTGAHeader(args, out, &file);
  if (!writeTGAPixelRows(args, pixels, SInt64(CGBitmapContextGetBytesPerRow(image)), out, &file)) return false;
  return codecWriteFile(args, FOUR_CHAR_CODE("TPIC"), file.data(), SInt64(file.size()));
}

}  // namespace od
