#include "Backend/Formats/Raster/BMPReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Backend/Formats/Further/DXTBlocks.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Raster/DIB16Rows.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/LittleEndianFields.h"

namespace od {

namespace {

constexpr SInt32 kShortFileMessage = 107;
constexpr SInt32 k1516BitNote = 23;
/// The compression field holding the letters "DXT1" or "DXT3" in file order.
constexpr UInt32 kCompressionDXT1 = 0x31545844;
constexpr UInt32 kCompressionDXT3 = 0x33545844;

using LEBytes = LittleEndianFields;

bool isAcceptedHeaderSize(UInt32 size) {
  // 108 (the version 4 header) has the layout of the first 108 bytes of 124.
  switch (size) {
    case 12: case 36: case 40: case 48: case 56: case 64: case 68: case 108: case 124: return true;
    default: return false;
  }
}

/// Everything the headers say.
struct BMPHeader {
  SInt64 infoStart = 14;
  UInt32 headerSize = 0;
  SInt64 dataOffset = 0;
  SInt64 width = 0;
  SInt64 height = 0;  // as stored: negative for top-down rows
  SInt32 bitCount = 0;
  UInt32 compression = 0;
  UInt32 xPixelsPerMetre = 0;
  UInt32 yPixelsPerMetre = 0;
  SInt64 coloursUsed = 0;
  UInt32 masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

/// Width of the run of set bits starting at the mask's lowest set bit.
int maskWidth(UInt32 mask) {
  if (mask == 0) return 0;
  while (!(mask & 1)) mask >>= 1;
  int width = 0;
  for (; mask & 1; mask >>= 1) ++width;
  return width;
}

void readInfoHeader(const LEBytes& b, BMPHeader& h) {
  const SInt64 at = h.infoStart;
  if (h.headerSize == 12) {
    const SInt64 w = SInt32(b.u32(at + 4)), ht = SInt32(b.u32(at + 8));
    const SInt32 bits = SInt32(b.u16(at + 14));
    const SInt64 absHeight = ht < 0 ? -ht : ht;
    if (bits > 0 && bits != 256 && w >= 1 && w <= 8191 && absHeight >= 1 && absHeight <= 8191) {
      h.width = w;
      h.height = ht;
      h.bitCount = bits;
    } else {
      h.width = b.u16(at + 4);
      h.height = b.u16(at + 6);
      h.bitCount = SInt32(b.u16(at + 10));
    }
    return;
  }
  h.width = SInt32(b.u32(at + 4));
  h.height = SInt32(b.u32(at + 8));
  h.bitCount = SInt32(b.u16(at + 14));
  h.compression = b.u32(at + 16);
  h.xPixelsPerMetre = b.u32(at + 24);
  h.yPixelsPerMetre = b.u32(at + 28);
  h.coloursUsed = SInt32(b.u32(at + 32));
  // Masks matter for compression 3 only: behind the 40 common bytes in the 48-, 56-,
  // 64-, 108- and 124-byte headers. The 40-byte header has none of its own; its writers
  // put the red, green and blue masks behind it, in front of the pixels.
  if (h.compression == 3 && h.headerSize >= 48 && h.headerSize != 68)
    for (int i = 0; i < 4; ++i) h.masks[i] = b.u32(at + 40 + 4 * i);
  if (h.compression == 3 && h.headerSize == 40 && h.dataOffset >= at + 52)
    for (int i = 0; i < 3; ++i) h.masks[i] = b.u32(at + 40 + 4 * i);
}

void setMethodText(T_BildRecS* rec, std::string_view text) { getStr255(text, rec->Verfahren); }

std::string upperExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = fileName.substr(dot + 1);
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

/// Where the colour table of a palette image ends.
SInt64 colourTableEnd(const BMPHeader& h) {
  const SInt64 slots = SInt64(1) << h.bitCount;
  const SInt64 entries = h.coloursUsed <= 0 || h.coloursUsed > slots ? slots : h.coloursUsed;
  return h.infoStart + h.headerSize + entries * (h.headerSize >= 40 ? 4 : 3);
}

/// The colour table: black entries, then those the data holds (an entry that does not
/// lie wholly inside the data stays black). Answers where the table ends.
SInt64 readColourTable(const LEBytes& b, const BMPHeader& h, RGBColor* palette) {
  const SInt64 slots = SInt64(1) << h.bitCount;
  for (SInt64 i = 0; i < slots; ++i) assignRGBColor8(&palette[i], 0, 0, 0);
  const SInt64 entries = h.coloursUsed <= 0 || h.coloursUsed > slots ? slots : h.coloursUsed;
  const SInt64 entryBytes = h.headerSize >= 40 ? 4 : 3;
  const SInt64 start = h.infoStart + h.headerSize;
  for (SInt64 i = 0; i < entries; ++i) {
    const SInt64 at = start + i * entryBytes;
    if (at + 3 > b.n) break;
    assignRGBColor8(&palette[i], b.p[at + 2], b.p[at + 1], b.p[at]);
  }
  return start + entries * entryBytes;
}

/// One channel of a bit-field mask: where its bits start, how many are kept (the top 8
/// of a wider field) and the 8-bit value of each kept pattern, its bits repeated
/// downwards (v × 255 / (2^bits - 1) for 1, 2, 4 and 8 bits, v << 3 | v >> 2 for 5).
struct MaskChannel {
  int shift = 0;
  UInt32 lowMask = 0;  // 0: the channel is absent
  UInt8 levels[256] = {};
};

MaskChannel maskChannel(UInt32 mask) {
  MaskChannel c;
  int width = maskWidth(mask);
  if (width == 0) return c;
  while (!(mask >> c.shift & 1)) ++c.shift;
  if (width > 8) c.shift += width - 8, width = 8;
  c.lowMask = (UInt32(1) << width) - 1;
  for (UInt32 v = 0; v <= c.lowMask; ++v) {
    UInt32 widened = 0;
    for (int filled = 0; filled < 8; filled += width) widened = widened << width | v;
    c.levels[v] = UInt8(widened >> (((8 + width - 1) / width) * width - 8));
  }
  return c;
}

/// 16- or 32-bit pixels by their red, green, blue and alpha masks into 4-byte world
/// pixels (alpha, or 0 without an alpha mask; red, green, blue); source rows rowStride
/// bytes apart, the file's first row the world's last; pixels beyond the data are 0.
void readMaskedRows(const LEBytes& b, SInt64 dataOffset, SInt64 rowStride, int bytesPerPixel, const UInt32 masks[4],
                    ODGWorld* world) {
  const MaskChannel red = maskChannel(masks[0]), green = maskChannel(masks[1]), blue = maskChannel(masks[2]),
                    alpha = maskChannel(masks[3]);
  const SInt64 width = world->width, height = world->height;
  for (SInt64 r = 0; r < height; ++r) {
    const SInt64 rowStart = dataOffset + r * rowStride;
    UInt8* d = world->pixels + (height - 1 - r) * world->rowBytes;
    const SInt64 available =
        rowStart >= 0 && rowStart < b.n ? std::min(width, (b.n - rowStart) / bytesPerPixel) : 0;
    const UInt8* s = b.p + (available > 0 ? rowStart : 0);
    for (SInt64 x = 0; x < available; ++x, s += bytesPerPixel, d += 4) {
      const UInt32 v = bytesPerPixel == 2 ? UInt32(s[0] | s[1] << 8)
                                          : UInt32(s[0]) | UInt32(s[1]) << 8 | UInt32(s[2]) << 16 | UInt32(s[3]) << 24;
      d[0] = alpha.lowMask ? alpha.levels[v >> alpha.shift & alpha.lowMask] : 0;
      d[1] = red.levels[v >> red.shift & red.lowMask];
      d[2] = green.levels[v >> green.shift & green.lowMask];
      d[3] = blue.levels[v >> blue.shift & blue.lowMask];
    }
    if (available < width) std::memset(d, 0, std::size_t(4 * (width - std::max<SInt64>(available, 0))));
  }
}

/// Palette rows copied as they stand; answers whether a row started beyond the data.
bool readPaletteRows(const LEBytes& b, SInt64 firstRowStart, SInt64 rowStride, ODGWorld* world) {
  bool truncated = false;
  const SInt64 height = world->height;
  for (SInt64 r = 0; r < height; ++r) {
    const SInt64 at = firstRowStart + r * rowStride;
    UInt8* d = world->pixels + (height - 1 - r) * world->rowBytes;
    const SInt64 copied = at >= b.n ? 0 : std::min(rowStride, b.n - at);
    if (copied <= 0) truncated = true;
    else std::memcpy(d, b.p + at, std::size_t(copied));
    std::memset(d + std::max<SInt64>(copied, 0), 0, std::size_t(world->rowBytes - std::max<SInt64>(copied, 0)));
  }
  return truncated;
}

void flipWorldRows(ODGWorld* world) {
  for (SInt64 top = 0, bottom = world->height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(world->pixels + top * world->rowBytes, world->pixels + (top + 1) * world->rowBytes,
                     world->pixels + bottom * world->rowBytes);
}

// ---- The JPEG variant ------------------------------------------------------------------

/// The quantisation tables put in front of the stream's Huffman tables or scan: these
/// streams are written without them.
constexpr UInt8 kPORSTQuantisationSegment[134] = {
    0xFF, 0xDB, 0x00, 0x84, 0x00,
    15, 10, 11, 13, 11, 9, 15, 13, 12, 13, 16, 15, 15, 17, 22, 37, 24, 22, 20, 20, 22, 45, 32, 34, 27, 37, 54, 47,
    57, 56, 53, 47, 52, 51, 60, 67, 86, 73, 60, 63, 81, 64, 51, 52, 75, 102, 75, 81, 89, 91, 96, 97, 96, 58, 72,
    105, 113, 105, 93, 112, 86, 94, 96, 92,
    0x01,
    19, 20, 20, 27, 23, 27, 52, 29, 29, 52, 111, 74, 63, 74, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111,
    111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111,
    111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111, 111};

bool readPORSTImage(ODBContextManager* context, ODDocumentData* document, const LEBytes& b, const BMPHeader& h,
                    int mode) {
  const SInt64 at = h.infoStart;
  if (!b.has(at + 16, "JPEG", 4)) return false;
  T_BildRecS* rec = document->bildPtr();
  setImageDimensions(document, SInt32(b.u32(at + 4)), SInt32(b.u32(at + 8)));
  rec->BitsProPixel = b.u16(at + 14);
  const SInt64 start = h.dataOffset & 0xFFFF;
  if (start >= b.n) return false;

  // Walk the markers to the first Huffman table or scan.
  SInt64 noted = -1;
  for (SInt64 pos = start; pos + 1 < b.n && b.p[pos] == 0xFF;) {
    const UInt8 marker = b.p[pos + 1];
    if (marker == 0xC4 || marker == 0xDA) {
      noted = pos;
      break;
    }
    std::size_t payload = 0, end = 0;
    if (marker == 0xD8 || marker == 0xD9) pos += 2;
    else if (readJPEGSegmentBounds(b.p, std::size_t(b.n), std::size_t(pos), &payload, &end)) pos = SInt64(end);
    else break;
  }
  std::vector<UInt8> stream;
  try {
    stream.reserve(std::size_t(b.n - start + sizeof kPORSTQuantisationSegment));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const SInt64 split = noted >= 0 ? noted : b.n;
  stream.insert(stream.end(), b.p + start, b.p + split);
  if (noted >= 0) stream.insert(stream.end(), std::begin(kPORSTQuantisationSegment), std::end(kPORSTQuantisationSegment));
  stream.insert(stream.end(), b.p + split, b.p + b.n);
  // The whole assembled stream is read, the inserted tables included (counting only the
  // copied bytes would cut the end of the scan off).
  if (!readJPEGImage(context, document, stream.data(), SInt32(stream.size()), nullptr, FOUR_CHAR_CODE("JPEG"), 0,
                     false, 0, SInt16(mode), 0, false, 0, 0))
    return false;
  rec = document->bildPtr();
  setMethodText(rec, "PORST");
  rec->Format = FOUR_CHAR_CODE("PORS");
  return true;
}

/// Whether the layer of these pixels may be made for data of this length.
bool isWorldWithinBounds(SInt64 width, SInt64 height, SInt64 bitsPerPixel, SInt64 dataLength) {
  if (width > kBMPMaxPixelCount / height) return false;
  return layerFitsDataBudget(width, height, bitsPerPixel, dataLength);
}

/// Rows of uncompressed pixels: where the file's first row starts and how far apart the
/// rows lie, for the depths whose rows are stored as they stand (0 apart for run-length
/// and block data, and for depths no road decodes).
struct StoredRows {
  SInt64 firstRowStart = 0;
  SInt64 stride = 0;
  SInt64 rowDataBytes = 0;
};

StoredRows storedRowsOf(const BMPHeader& h, bool dxt, bool sixteenBitIn24, SInt64 tableEnd) {
  StoredRows rows;
  const SInt64 w = h.width;
  const SInt32 bits = h.bitCount;
  const bool runLength = (h.compression == 1 || h.compression == 2) && (bits == 4 || bits == 8);
  if (dxt || runLength) return rows;
  rows.firstRowStart = h.dataOffset;
  if (bits == 1 || bits == 2 || bits == 4 || bits == 8) {
    rows.firstRowStart = std::max(h.dataOffset, tableEnd);
    rows.stride = computeAlignedRowBytes(SInt64(bits), w);
    rows.rowDataBytes = (w * bits + 7) / 8;
  } else if (bits == 15 || bits == 16 || sixteenBitIn24) {
    rows.stride = computeAlignedRowBytes(SInt64(16), w);
    rows.rowDataBytes = 2 * w;
  } else if (bits == 24 && h.compression == 0) {
    rows.stride = (3 * w + 3) / 4 * 4;
    rows.rowDataBytes = 3 * w;
  } else if (bits == 32) {
    rows.stride = rows.rowDataBytes = 4 * w;
  }
  return rows;
}

/// Whether one of the decoding roads below reads pixels of this compression and depth.
/// Compression 4 and 5 hold a JPEG or PNG picture, other codes none this reader knows;
/// 24-bit pixels are read uncompressed only. A file no road reads is refused rather than
/// opened as a black picture.
bool hasDecodingRoad(const BMPHeader& h, bool dxt, bool sixteenBitIn24) {
  if (dxt || sixteenBitIn24) return true;
  const UInt32 c = h.compression;
  if (c != 0 && c != 1 && c != 2 && c != 3 && c != 6) return false;
  // Bit fields describe pixels of 16 or 32 bits only.
  if (c == 3) return h.bitCount == 16 || h.bitCount == 32;
  switch (h.bitCount) {
    case 1: case 2: case 4: case 8: case 15: case 16: case 32: return true;
    case 24: return c == 0;
    default: return false;
  }
}

std::string unreadCompressionText(const BMPHeader& h, const std::string& fileName) {
  const UInt32 c = h.compression;
  std::string how = c == 4   ? "holds a JPEG picture inside"
                    : c == 5 ? "holds a PNG picture inside"
                             : "is compressed in a way (" + std::to_string(c) + ")";
  return "The BMP file \"" + fileName + "\" " + how + " at " + std::to_string(h.bitCount) +
         " bits a pixel, which Ordalith does not read.";
}

/// What a run-length decoding found: the data ran out before the end-of-bitmap code and
/// the last row, or a damage (a run crossing its row, a delta leaving the picture, runs
/// beyond the last row), in words.
struct RLEOutcome {
  bool ranOut = false;
  const char* damage = nullptr;
};

template <bool Nibbles>
RLEOutcome decodeRLERows(ODDocumentData* document, const UInt8* data, SInt64 dataLength, UInt8* destination,
                         SInt64 dataOffset, SInt64 destinationLength, SInt64 rowBytes, SInt64 height, SInt64 width,
                         bool skip, ProgressReporter* progress);

bool readBMPImageChecked(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                         const std::string& fileName, bool skipRunLengthData, int mode, ProgressReporter* progress) {
  if (!document || !data || length < 14) return false;
  const LEBytes b{data, length};
  BMPHeader h;
  SInt64 fileStart = 0;
  if (b.has(0, "BA", 2)) fileStart = 14;
  if (!b.has(fileStart, "BM", 2)) return false;
  h.dataOffset = b.u32(fileStart + 10);
  h.infoStart = fileStart + 14;
  h.headerSize = b.u32(h.infoStart);
  if (!isAcceptedHeaderSize(h.headerSize)) return false;
  if (h.headerSize == 68) return readPORSTImage(context, document, b, h, mode);

  readInfoHeader(b, h);
  SInt64 height = h.height < 0 ? -h.height : h.height;
  // A bitmap without pixels is not one this reader can show.
  if (h.width <= 0 || height <= 0) return false;
  const bool dxt = h.compression == kCompressionDXT1 || h.compression == kCompressionDXT3;
  if (dxt) h.bitCount = 32;
  const bool paletteImage = h.bitCount == 1 || h.bitCount == 2 || h.bitCount == 4 || h.bitCount == 8;
  // Depths no road decodes get a 32-bit world whose pixels stay cleared.
  const SInt64 worldBits = paletteImage ? h.bitCount : 32;

  // Stored rows the data cannot reach are not made: the picture is the rows that arrived
  // (the file's first rows, the bottom of a bottom-up bitmap), at least one.
  const bool plausible = h.width <= kBMPMaxPixelCount / height;
  const bool sixteenBitIn24 =
      plausible && h.bitCount == 24 && h.headerSize == 40 && 2 * h.width * height + 54 == length;
  if (!hasDecodingRoad(h, dxt, sixteenBitIn24)) {
    if (context) reportMessageByMode(*context, unreadCompressionText(h, fileName), SInt16(mode));
    return false;
  }
  bool dataRanOut = false;
  const char* damage = nullptr;
  if (plausible) {
    const StoredRows stored = storedRowsOf(h, dxt, sixteenBitIn24, paletteImage ? colourTableEnd(h) : 0);
    if (stored.stride > 0) {
      const SInt64 available = std::max<SInt64>(length - stored.firstRowStart, 0);
      if (available < (height - 1) * stored.stride + stored.rowDataBytes) {
        dataRanOut = true;
        height = std::clamp<SInt64>((available + stored.stride - 1) / stored.stride, 1, height);
      }
    }
  }
  if (!isWorldWithinBounds(h.width, height, worldBits, length)) {
    reportPictureSizeRefused(context, fileName, h.width, h.height < 0 ? -h.height : h.height, mode);
    return false;
  }

  T_BildRecS* rec = document->bildPtr();
  startLoadTiming(document);
  setImageDimensions(document, h.width, height);
  rec->BitsProPixel = worldBits;
  if (h.xPixelsPerMetre > 100) rec->Xdpi = h.xPixelsPerMetre / 39.37;
  if (h.yPixelsPerMetre > 100) rec->Ydpi = h.yPixelsPerMetre / 39.37;
  const std::string extension = upperExtension(fileName);
  setMethodText(rec, extension == "PIX" ? "PIX-iPod" : extension == "BUM" ? "BUM" : "BMP");

  SInt64 tableEnd = h.infoStart + h.headerSize;
  if (paletteImage) tableEnd = readColourTable(b, h, rec->Palette);
  const bool bilevelInverted = normalizeBilevelPalette(SInt32(worldBits), rec->Palette);

  disposeODGWorld(&rec->BildODGWorldPtr);
  const int created = createODGWorld(&rec->BildODGWorldPtr, h.width, height, worldBits);
  if (created != 0) {
    reportFileError(context, OSErr(created), fileName, mode);
    stopLoadTiming(document);
    return false;
  }
  ODGWorld* world = rec->BildODGWorldPtr;

  // The decoding roads, first fitting first. The world comes cleared, so pixels that no
  // road reaches stay 0.
  SInt32 bitCount = h.bitCount;
  bool truncated = false;
  const int redWidth = maskWidth(h.masks[0]), greenWidth = maskWidth(h.masks[1]),
            blueWidth = maskWidth(h.masks[2]), alphaWidth = maskWidth(h.masks[3]);
  const SInt64 rows16 = computeAlignedRowBytes(SInt64(16), h.width);
  // Bit fields that name their colours decode by them: the masks say where each
  // component lies and how wide it is (guessing the layout from the widths alone read
  // 5-5-5 as 5-6-5, took 1-5-5-5 for 5-5-5-1 and swapped red and blue in 32-bit files
  // with red in the low byte).
  const bool byMasks =
      h.compression == 3 && (bitCount == 16 || bitCount == 32) && (redWidth > 0 || greenWidth > 0 || blueWidth > 0);
  if (sixteenBitIn24) {
    decodeDIB16Rows(data, length, h.dataOffset, rows16, false, DIB16Layout::rgb565, world->pixels, world->width,
                    world->height, world->rowBytes);
  } else if (byMasks) {
    readMaskedRows(b, h.dataOffset, bitCount == 16 ? rows16 : 4 * h.width, bitCount / 8, h.masks, world);
    // Alpha goes to the layer (all 0 or all 255 gives none); without an alpha mask the
    // image is opaque.
    bitCount = alphaWidth > 0 ? 32 : 24;
  } else if (bitCount == 15 || bitCount == 16) {
    decode16BitDIBRows(context, data, length, world->pixels, world->width, world->height, h.dataOffset,
                       world->rowBytes, bitCount, h.compression);
  } else if ((h.compression == 1 || h.compression == 2) && (bitCount == 4 || bitCount == 8)) {
    const RLEOutcome decoded =
        bitCount == 4 ? decodeRLERows<true>(document, data, length, world->pixels, h.dataOffset,
                                            getODGWorldByteCount(world), world->rowBytes, height, h.width,
                                            skipRunLengthData, progress)
                      : decodeRLERows<false>(document, data, length, world->pixels, h.dataOffset,
                                             getODGWorldByteCount(world), world->rowBytes, height, h.width,
                                             skipRunLengthData, progress);
    dataRanOut = decoded.ranOut;
    damage = decoded.damage;
    // Run-length rows are stored bottom-up only: a top-down height is a damaged header.
    if (!damage && h.height < 0) damage = "its run-length rows are given a top-down height";
  } else if (paletteImage) {
    const SInt64 stride = computeAlignedRowBytes(SInt64(bitCount), h.width);
    truncated = readPaletteRows(b, std::max(h.dataOffset, tableEnd), stride, world);
  } else if (bitCount == 32) {
    const SInt64 offset = h.dataOffset, available = length - offset;
    if (dxt) {
      const UInt8* blocks = offset < length ? data + offset : nullptr;
      const bool decoded =
          h.compression == kCompressionDXT3
              ? decodeDXT3Image(blocks, available, world->pixels, h.width, height, world->rowBytes, false)
              : decodeDXT1Image(blocks, available, world->pixels, h.width, height, world->rowBytes, false);
      truncated = !decoded;
    } else {
      readDIB32Rows(data, world->pixels, h.width, height, offset, world->rowBytes, length);
    }
  } else if (bitCount == 24 && h.compression == 0) {
    readDIB24Rows(data, world->pixels, h.width, height, h.dataOffset, world->rowBytes, length);
  }

  // A colour table of more entries than the depth holds, or an index past the entries
  // it holds, is damage (the pixels past it stay black).
  const char* paletteDamage = nullptr;
  if (paletteImage && (h.coloursUsed < 0 || h.coloursUsed > (SInt64(1) << h.bitCount)))
    paletteDamage = "its colour table holds more colours than its depth allows";
  else if (paletteImage && h.coloursUsed > 0 && odgWorldHasIndexPast(world, h.coloursUsed))
    paletteDamage = "a pixel's index lies past its colour table";
  if (!damage) damage = paletteDamage;
  if (bilevelInverted) {
    for (SInt64 i = 0, n = getODGWorldByteCount(world); i < n; ++i) world->pixels[i] = UInt8(~world->pixels[i]);
  }
  // Top-down files end up upright: the rows were stored bottom-up above.
  if (h.height < 0) flipWorldRows(world);

  if (extension == "BUM") {
    rec->Format = FOUR_CHAR_CODE(".bMp");
  } else if (extension == "HCP") {
    rec->Format = FOUR_CHAR_CODE("HCP ");
    bitCount = 24;
  } else {
    rec->Format = FOUR_CHAR_CODE("BMP ");
  }
  commitODGWorldToCurrentLayer(document, bitCount == 32, true);
  stopLoadTiming(document);

  // Palette rows cut off above are rows that started beyond the data.
  if (paletteImage && dataRanOut) truncated = true;
  if (context && truncated)
    reportNumberedMessage(*context, kShortFileMessage, fileName, std::string_view(), SInt16(mode));
  if (damage)
    reportDamagedImageData(context, fileName, damage, mode);
  else if (truncated || dataRanOut)
    reportIncompleteImageData(fileName);
  if (context && (h.bitCount == 15 || h.bitCount == 16)) showNumberedNote(*context, k1516BitNote, fileName, SInt16(mode));
  return true;
}

/// Writes one 8-bit (RLE8) or 4-bit (RLE4) pixel at index, when it lies inside.
template <bool Nibbles>
inline void putRLEPixel(UInt8* destination, SInt64 limit, SInt64 index, UInt8 value) {
  if (index < 0 || index >= limit) return;
  if constexpr (Nibbles) {
    UInt8& byte = destination[index >> 1];
    if (index & 1) byte = UInt8(byte | (value & 15));
    else byte = UInt8(value << 4);
  } else {
    destination[index] = value;
  }
}

template <bool Nibbles>
RLEOutcome decodeRLERows(ODDocumentData* document, const UInt8* data, SInt64 dataLength, UInt8* destination,
                         SInt64 dataOffset, SInt64 destinationLength, SInt64 rowBytes, SInt64 height, SInt64 width,
                         bool skip, ProgressReporter* progress) {
  RLEOutcome outcome;
  if (destination && destinationLength > 0) std::memset(destination, 0, std::size_t(destinationLength));
  if (document) setMethodText(document->bildPtr(), Nibbles ? "RLE4" : "RLE8");
  if (skip || !data || !destination || destinationLength <= 0 || rowBytes <= 0 || height <= 0 || dataOffset < 0)
    return outcome;
  bool ended = false;
  const SInt64 unit = Nibbles ? 2 : 1;  // pixels per byte
  const SInt64 rowPixels = rowBytes * unit, limit = destinationLength * unit;
  // A 4-bit row of odd width may end on a whole byte's second pixel.
  width = std::clamp<SInt64>(Nibbles ? (width + 1) / 2 * 2 : width, 1, rowPixels);
  // x is the column of the next pixel of row (from the bottom): a run past the row's
  // width, a delta out of the picture or pixels after the last row are damage (the
  // pixels still go where they fall inside, as before).
  SInt64 index = rowPixels * (height - 1), row = 0, x = 0, pos = dataOffset;
  // Some encoders write a row's padding to a multiple of 4 pixels as pixels of its last
  // run: a run that ends inside that padding is whole, its pixels past the width dropped.
  const SInt64 paddedWidth = (width + 3) / 4 * 4;
  const auto runFits = [&](SInt64 n) { return x + n <= paddedWidth; };
  const auto damage = [&](const char* what) {
    if (!outcome.damage) outcome.damage = what;
  };
  while (pos + 2 <= dataLength) {
    const UInt8 count = data[pos], value = data[pos + 1];
    pos += 2;
    const bool pixels = count > 0 || value > 2;
    if (pixels && row >= height) {
      damage("its runs hold more rows than the picture");
      break;
    }
    if (count > 0) {
      const bool fits = runFits(count);
      if (!fits) damage("a run crosses the end of its row");
      for (int i = 0; i < count; ++i, ++index)
        if (!fits || x + i < width)
          putRLEPixel<Nibbles>(destination, limit, index, Nibbles ? UInt8((i & 1) ? value & 15 : value >> 4) : value);
      x += count;
    } else if (value == 0) {
      ++row;
      x = 0;
      index = rowPixels * (height - 1 - row);
      reportProgressValue(progress, SInt32(std::min(row, height) * 100 / height));
    } else if (value == 1) {
      ended = true;
      break;
    } else if (value == 2) {
      if (pos + 2 > dataLength) break;
      const SInt64 dx = data[pos], dy = data[pos + 1];
      pos += 2;
      index += dx - dy * rowPixels;
      row += dy;
      x += dx;
      if (x > width || row > height || (row == height && x > 0)) damage("a delta moves out of the picture");
    } else {
      const SInt64 bytes = Nibbles ? (SInt64(value) + 1) / 2 : value;
      const bool fits = runFits(value);
      if (!fits) damage("a run crosses the end of its row");
      if (pos + bytes > dataLength) outcome.ranOut = true;
      for (SInt64 i = 0; i < value; ++i, ++index) {
        const SInt64 at = pos + (Nibbles ? i / 2 : i);
        if (at >= dataLength) break;
        if (fits && x + i >= width) continue;
        putRLEPixel<Nibbles>(destination, limit, index,
                             Nibbles ? UInt8((i & 1) ? data[at] & 15 : data[at] >> 4) : data[at]);
      }
      x += value;
      pos = std::min(dataLength, pos + (bytes + 1) / 2 * 2);
    }
  }
  // A stream that stops without its end-of-bitmap code is cut unless its rows are all
  // there, the last one to its end.
  outcome.ranOut = outcome.ranOut || (!ended && !outcome.damage && (row < height - 1 || (row == height - 1 && x < width)));
  return outcome;
}

/// Bottom-up rows of bytesPerPixel-byte pixels (blue, green, red[, alpha]) into top-down
/// 32-bit rows (alpha or 0, red, green, blue); rows end at the first pixel the data
/// does not hold.
template <int BytesPerPixel>
void readDIBRows(const UInt8* data, UInt8* destination, SInt64 width, SInt64 height, SInt64 dataOffset,
                 SInt64 destinationRowBytes, SInt64 dataLength, SInt64 sourceRowBytes) {
  if (!data || !destination || width <= 0 || height <= 0) return;
  for (SInt64 r = 0; r < height; ++r) {
    const SInt64 rowStart = dataOffset + (height - 1 - r) * sourceRowBytes;
    UInt8* d = destination + r * destinationRowBytes;
    SInt64 x = 0;
    if (rowStart >= 0) {
      const SInt64 available = rowStart < dataLength ? (dataLength - rowStart) / BytesPerPixel : 0;
      const UInt8* s = data + (rowStart < dataLength ? rowStart : 0);
      for (const SInt64 n = std::min(width, available); x < n; ++x, s += BytesPerPixel, d += 4) {
        d[0] = BytesPerPixel == 4 ? s[3] : 0;
        d[1] = s[2];
        d[2] = s[1];
        d[3] = s[0];
      }
    }
    if (x < width) std::memset(d, 0, std::size_t(4 * (width - x)));
  }
}

}  // namespace

bool readBMPImage(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                  const std::string& fileName, bool skipRunLengthData, int mode, ProgressReporter* progress) {
  try {
    return readBMPImageChecked(context, document, data, length, fileName, skipRunLengthData, mode, progress);
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, fileName, mode);
    return false;
  }
}

bool readPhotoLineBMP(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                      const std::string& fileName, bool skipRunLengthData, int mode, ProgressReporter* progress) {
  const LEBytes b{data, length};
  if (!data || length <= 256 || !b.has(0, "FSPA", 4) || !b.has(128, "BM", 2)) return false;
  // The bitmap is read where it lies: the caller's bytes are not moved.
  if (!readBMPImage(context, document, data + 128, length - 128, fileName, skipRunLengthData, mode, progress))
    return false;
  setMethodText(document->bildPtr(), "PhotoLine");
  return true;
}

bool readFormat67Image(const UInt8* data, SInt64 length) {
  const LEBytes b{data, length};
  (void)b.u16(0);
  (void)b.u16(2);
  return false;
}

void decodeRLE8Rows(ODDocumentData* document, const UInt8* data, SInt64 dataLength, UInt8* destination,
                    SInt64 dataOffset, SInt64 destinationLength, SInt64 rowBytes, SInt64 height, bool skip,
                    ProgressReporter* progress) {
  decodeRLERows<false>(document, data, dataLength, destination, dataOffset, destinationLength, rowBytes, height,
                       rowBytes, skip, progress);
}

void decodeRLE4Rows(ODDocumentData* document, const UInt8* data, SInt64 dataLength, UInt8* destination,
                    SInt64 dataOffset, SInt64 destinationLength, SInt64 rowBytes, SInt64 height, bool skip,
                    ProgressReporter* progress) {
  decodeRLERows<true>(document, data, dataLength, destination, dataOffset, destinationLength, rowBytes, height,
                      2 * rowBytes, skip, progress);
}

void readDIB24Rows(const UInt8* data, UInt8* destination, SInt64 width, SInt64 height, SInt64 dataOffset,
                   SInt64 destinationRowBytes, SInt64 dataLength) {
  readDIBRows<3>(data, destination, width, height, dataOffset, destinationRowBytes, dataLength, (3 * width + 3) / 4 * 4);
}

void readDIB32Rows(const UInt8* data, UInt8* destination, SInt64 width, SInt64 height, SInt64 dataOffset,
                   SInt64 destinationRowBytes, SInt64 dataLength) {
  readDIBRows<4>(data, destination, width, height, dataOffset, destinationRowBytes, dataLength, 4 * width);
}

void readDIB16Rows(const UInt8* data, UInt8* destination, SInt64 width, SInt64 height, SInt64 dataOffset,
                   SInt64 destinationRowBytes, SInt64 dataLength) {
  decodeDIB16Rows(data, dataLength, dataOffset, (width * 2 + 3) / 4 * 4, false, DIB16Layout::rgb555, destination, width,
                  height, destinationRowBytes);
}

bool readBMPImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  return readBMPImage(r.context, r.document, *r.data, *r.length, r.name, false, r.reportMode, r.progress);
}

bool readPhotoLineBMPRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  return readPhotoLineBMP(r.context, r.document, *r.data, *r.length, r.name, false, r.reportMode, r.progress);
}

void registerBMPProbeReaders() {
  registerProbeReader(probeRowForReader("readBMPImage"), readBMPImageRequest);
  registerProbeReader(probeRowForReader("readPhotoLineBitmapImage"), readPhotoLineBMPRequest);
}

}  // namespace od
