/*
 * Reads IFF pictures: finds the FORM, walks its chunks up to the body, then decodes that body row
 * by row into a pixel world and commits it to the document. The chunk readers fill one
 * ILBMReadState and the document's palette, and the row functions draw on both, so header, colour
 * map and display mode count when they stand before the body. Planar rows are unpacked into
 * planes, gathered into one byte per pixel and turned into indexed or direct colour; 24 planes
 * skip the middle step. readIFFImage then corrects the aspect and hands over to the animation or
 * colour-cycling film.
 */
#include "Backend/Formats/Retro/IFFReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt64 kFormSearch = 499;

/// A 12-bit Amiga colour 0x0RGB as RGB555: each 4-bit channel v as (v × 2) + (v >> 3).
UInt16 amigaColorToRGB555(UInt32 word) {
  // Repeating the top bit below makes 15 reach 31 while 0 stays 0: 0x0F80 gives 31, 17, 0.
  const auto five = [](UInt32 v) { return UInt16((v * 2) + (v >> 3)); };
  return UInt16(five((word >> 8) & 15) << 10 | five((word >> 4) & 15) << 5 | five(word & 15));
}

UInt16 paletteToRGB555(const RGBColor& c) {
  return UInt16(((c.red >> 1) & 0x7C00) | ((c.green >> 6) & 0x03E0) | (c.blue >> 11));
}

inline void store16(UInt8* out, SInt64 x, UInt16 v) {
  out[2 * x] = UInt8(v >> 8);
  out[2 * x + 1] = UInt8(v);
}

// The sixteen colours for row y. Rows past the last table keep using it, and null means fewer than
// 16 colours were read. With one table for two lines, row 5 uses table 2.
const UInt16* lineTable(const ILBMReadState& s, SInt64 y) {
  const SInt64 line = s.paletteEveryTwoLines ? y / 2 : y;
  const SInt64 palettes = SInt64(s.lineColors.size()) / 16;
  if (palettes == 0) return nullptr;
  return s.lineColors.data() + 16 * std::min(line, palettes - 1);
}

}  // namespace

// ---- Chunk readers ---------------------------------------------------------------------

void readBitmapHeaderChunk(const UInt8* d, SInt64 size, ILBMReadState& s) {
  // A short header is ignored and leaves sawHeader as it was; without any usable header
  // readIFFImage refuses the file.
  if (size < 20) return;
  s.width = SInt16(retroBE16(d));
  s.height = SInt16(retroBE16(d + 2));
  s.planeCount = d[8];
  s.masking = d[9];
  s.compressed = d[10] == 1;
  s.unknownCompression = d[10] > 1;
  s.aspectX = d[14];
  s.aspectY = d[15];
  // width may be rounded up later for HAM and per-line palettes; bodyWidth keeps the header's
  // value as the base for that.
  s.bodyWidth = s.width;
  const SInt64 p = s.planeCount;
  // Depths are lifted to ones a world can have: 3 planes to 4 bits, 5 to 7 planes to 8, 24 to 32.
  // No planes gives 0, which ends the read after the chunk scan.
  s.pixelBits = p == 3 ? 4 : (p >= 5 && p <= 7) ? 8 : p == 24 ? 32 : p;
  s.sawHeader = true;
}

// The still picture passes fill, so entries past a short map become black. Animation frames pass
// false, which keeps those entries from the frame before, and a changed flag that is set when a
// stored colour differs but is not cleared here.
void readColorMapChunk(const UInt8* d, SInt64 size, ILBMReadState& s, RGBColor* palette, bool fill, bool* changed) {
  const SInt64 count = std::min<SInt64>(size / 3, 256);
  s.colorCount = size / 3;
  for (SInt64 i = 0; i < 256; ++i) {
    if (i < count) {
      RGBColor c;
      assignRGBColor8(&c, d[3 * i], d[3 * i + 1], d[3 * i + 2]);
      if (changed && (c.red != palette[i].red || c.green != palette[i].green || c.blue != palette[i].blue))
        *changed = true;
      palette[i] = c;
    } else if (fill) {
      palette[i] = RGBColor{0, 0, 0};
    }
  }
  // A two-colour map is black and white, whatever its colours: the lighter red first.
  if (fill && s.colorCount == 2) {
    const bool whiteFirst = palette[0].red >= palette[1].red;
    palette[whiteFirst ? 0 : 1] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    palette[whiteFirst ? 1 : 0] = RGBColor{0, 0, 0};
  }
  s.sawPalette = true;
}

void readDisplayModeChunk(const UInt8* d, SInt64 size, ILBMReadState& s) {
  if (size < 4) return;
  const UInt32 mode = retroBE32(d);
  s.hasDisplayMode = true;
  s.interlaced = mode & 0x4;
  s.extraHalfBrite = mode & 0x80;
  s.ham = mode & 0x800;
  s.hiRes = mode & 0x8000;
}

void readColorRangeChunk(const UInt8* d, SInt64 size, ILBMReadState& s) {
  if (size < 8) return;
  const SInt64 low = d[6], high = d[7];
  // Ranges of one colour or in reverse order are dropped, so the film builder can count on high -
  // low + 1 being at least 2; ten are kept at most.
  if (high > low && s.ranges.size() < 10) s.ranges.push_back({low, high, SInt64(retroBE16(d + 2))});
}

void readLineColorTable(const UInt8* d, SInt64 size, ILBMReadState& s, bool isCTBL) {
  s.hasLinePalettes = true;
  s.isCTBL = isCTBL;
  // SHAM has one 16-bit word in front of its colours, CTBL has none. A chunk no longer than that
  // leaves size at or below zero, and the loop stores nothing.
  if (!isCTBL) d += 2, size -= 2;
  s.lineColors.clear();
  for (SInt64 i = 0; i + 1 < size; i += 2) s.lineColors.push_back(amigaColorToRGB555(retroBE16(d + i)));
}

void readResolutionChunk(const UInt8* d, SInt64 size, ILBMReadState& s) {
  if (size != 4) return;
  s.dpiX = SInt16(retroBE16(d));
  s.dpiY = SInt16(retroBE16(d + 2));
}

void readAnimHeaderChunk(const UInt8* d, SInt64 size, ILBMReadState& s) {
  if (size < 24) return;
  s.animOperation = d[0];
  s.animBits = retroBE32(d + 20);
}

// ---- Rows --------------------------------------------------------------------------------

bool unpackByteRun1(const UInt8* b, SInt64* at, SInt64 end, bool compressed, UInt8* out, SInt64 count,
                    bool* crossed) {
  // Fills one row of count bytes and moves *at past what was read; true means the row is complete.
  // A code n below 128 is followed by n + 1 literal bytes, above 128 by one byte repeated 257 - n
  // times, and 128 does nothing: 02 AA BB CC FE 11 gives AA BB CC 11 11 11. A run longer than the
  // row's rest is cut at the row's end and told through crossed.
  SInt64 done = 0, p = *at;
  if (!compressed) {
    const SInt64 n = std::min(count, end - p);
    std::memcpy(out, b + p, std::size_t(std::max<SInt64>(n, 0)));
    *at = p + std::max<SInt64>(n, 0);
    return n == count;
  }
  while (done < count) {
    if (p >= end) break;
    const UInt8 n = b[p++];
    if (n < 128) {
      const SInt64 run = std::min<SInt64>(n + 1, end - p);
      const SInt64 put = std::min(run, count - done);
      if (crossed && n + 1 > count - done) *crossed = true;
      std::memcpy(out + done, b + p, std::size_t(put));
      // p moves by the whole run, including bytes that did not fit, so that the next code is found
      // in its place.
      p += run, done += put;
      if (run < n + 1) break;
    } else if (n > 128) {
      if (p >= end) break;
      const SInt64 put = std::min<SInt64>(257 - n, count - done);
      if (crossed && 257 - n > count - done) *crossed = true;
      std::memset(out + done, b[p++], std::size_t(put));
      done += put;
    }
  }
  *at = p;
  return done == count;
}

// The planes of a row follow one another, each packed by itself. The row is cleared first, so when
// the data ends inside it the rest shows as zeros and not as the row before.
bool unpackPlanarRow(const UInt8* b, SInt64* at, SInt64 end, const ILBMReadState& s, UInt8* planar,
                     bool* crossed) {
  const SInt64 rowBytes = ilbmPlaneRowBytes(s.width);
  std::memset(planar, 0, std::size_t(rowBytes * s.planeCount));
  for (SInt64 p = 0; p < s.planeCount; ++p)
    if (!unpackByteRun1(b, at, end, s.compressed, planar + p * rowBytes, rowBytes, crossed)) return false;
  // A mask plane follows the colour planes in each row. It is unpacked and dropped, because the
  // next row starts after it.
  if (s.masking == 1) {
    std::vector<UInt8> mask(static_cast<std::size_t>(rowBytes));
    if (!unpackByteRun1(b, at, end, s.compressed, mask.data(), rowBytes, crossed)) return false;
  }
  return true;
}

// HAM and per-line palettes cannot be shown through one palette, so their worlds hold direct
// colour: 32 bits for 8 planes, 16 otherwise.
SInt64 ilbmWorldBits(const ILBMReadState& s) {
  if (s.ham || s.hasLinePalettes) return s.planeCount == 8 ? 32 : 16;
  return s.pixelBits;
}

// Each pixel either takes a table colour or changes one component of the pixel to its left, so cur
// carries through the row and starts from colour 0. Bits 4 and 5 choose: 0 table, 1 blue, 2 red, 3
// green. 0x2F sets red to 31 and keeps the other two.
void renderHAM6(const UInt16* table, const UInt8* chunky, SInt64 width, UInt8* out) {
  UInt16 cur = table[0];
  for (SInt64 x = 0; x < width; ++x) {
    const UInt8 v = chunky[x], d = v & 15;
    const UInt16 five = UInt16((d * 2) + (d >> 3));
    switch ((v >> 4) & 3) {
      case 0: cur = table[d]; break;
      case 1: cur = UInt16((cur & ~0x001F) | five); break;
      case 2: cur = UInt16((cur & ~0x7C00) | five << 10); break;
      default: cur = UInt16((cur & ~0x03E0) | five << 5); break;
    }
    store16(out, x, cur);
  }
}

void renderHAM6FromPalette(const RGBColor* palette, const UInt8* chunky, SInt64 width, UInt8* out) {
  UInt16 table[16];
  for (int i = 0; i < 16; ++i) table[i] = paletteToRGB555(palette[i]);
  renderHAM6(table, chunky, width, out);
}

// As renderHAM6, with the choice in the top two of eight bits and a 6-bit value widened to 8: 63
// becomes 252 + 3 = 255, 32 becomes 130.
void renderHAM8(const RGBColor* palette, const UInt8* chunky, SInt64 width, UInt8* out) {
  UInt8 r = UInt8(palette[0].red >> 8), g = UInt8(palette[0].green >> 8), bl = UInt8(palette[0].blue >> 8);
  for (SInt64 x = 0; x < width; ++x, out += 4) {
    const UInt8 v = chunky[x], d = v & 63, six = UInt8((d * 4) + (d >> 4));
    switch (v >> 6) {
      case 0: r = UInt8(palette[d].red >> 8), g = UInt8(palette[d].green >> 8), bl = UInt8(palette[d].blue >> 8); break;
      case 1: bl = six; break;
      case 2: r = six; break;
      default: g = six; break;
    }
    out[0] = 0, out[1] = r, out[2] = g, out[3] = bl;
  }
}

void renderSHAM(const ILBMReadState& s, const UInt8* chunky, SInt64 y, UInt8* out) {
  static const UInt16 black[16] = {};
  const UInt16* t = lineTable(s, y);
  renderHAM6(t ? t : black, chunky, s.width, out);
}

void renderLinePalettes(const ILBMReadState& s, const UInt8* chunky, SInt64 y, UInt8* out) {
  static const UInt16 black[16] = {};
  const UInt16* t = lineTable(s, y);
  if (!t) t = black;
  for (SInt64 x = 0; x < s.width; ++x) {
    const UInt8 v = chunky[x];
    // Indices from 16 up show entry v & 15 at half brightness. The mask clears the bit each
    // component shifts into its neighbour: 0x7FFF becomes 0x3DEF, 15 in each.
    store16(out, x, v < 16 ? t[v] : UInt16((t[v & 15] >> 1) & 0x3DEF));
  }
}

void chunkyRowToWorld(const ILBMReadState& s, const UInt8* chunky, SInt64 y, const RGBColor* palette,
                      ODGWorld* world) {
  UInt8* out = world->pixels + y * world->rowBytes;
  if (s.ham || s.hasLinePalettes) {
    // Eight planes are tested first because ilbmWorldBits gives them a 32-bit world, which
    // renderHAM8 fills; the other three write 16-bit pixels.
    if (s.planeCount == 8)
      renderHAM8(palette, chunky, s.width, out);
    else if (s.hasLinePalettes && s.ham)
      renderSHAM(s, chunky, y, out);
    else if (s.hasLinePalettes)
      renderLinePalettes(s, chunky, y, out);
    else
      renderHAM6FromPalette(palette, chunky, s.width, out);
    return;
  }
  retroPackRow(chunky, s.width, world->bitsPerPixel, out);
}

void planarRowToWorld(const ILBMReadState& s, const UInt8* planar, SInt64 y, const RGBColor* palette, UInt8* chunky,
                      ODGWorld* world) {
  const SInt64 rowBytes = ilbmPlaneRowBytes(s.width);
  // Planes 0 to 7 are red, 8 to 15 green, 16 to 23 blue, each from the lowest bit up. The pixels
  // go straight to the world, so chunky is not touched.
  if (s.planeCount == 24) {
    UInt8* out = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < s.width; ++x) {
      UInt8 c[3] = {0, 0, 0};
      const SInt64 byte = x >> 3;
      const UInt8 bit = UInt8(0x80 >> (x & 7));
      for (SInt64 p = 0; p < 24; ++p)
        if (planar[p * rowBytes + byte] & bit) c[p / 8] |= UInt8(1 << (p % 8));
      out[4 * x] = 0, out[4 * x + 1] = c[0], out[4 * x + 2] = c[1], out[4 * x + 3] = c[2];
    }
    return;
  }
  // Gathers one bit per plane into an index: a pixel set in planes 0 and 2 becomes 5. Pixel 10 is
  // found in byte 1 under mask 0x20.
  std::memset(chunky, 0, std::size_t(s.width));
  for (SInt64 p = 0; p < s.planeCount && p < 8; ++p) {
    const UInt8* line = planar + p * rowBytes;
    const UInt8 value = UInt8(1 << p);
    for (SInt64 x = 0; x < s.width; ++x)
      if (line[x >> 3] & (0x80 >> (x & 7))) chunky[x] |= value;
  }
  chunkyRowToWorld(s, chunky, y, palette, world);
}

// ---- The picture -------------------------------------------------------------------------

namespace {

/// Plane counts the body decoder places: 1 to 8 and 24 (a per-line or HAM picture
/// further needs 4, 6 or 8).
bool planeCountReadable(const ILBMReadState& s, bool pbm) {
  if (pbm) return s.planeCount == 8;
  return (s.planeCount >= 1 && s.planeCount <= 8) || s.planeCount == 24;
}

/// The first colour index past what the map gives a pixel, or 256 when every index has a
/// colour (no map, per-line palettes, true colour, or a map as long as the planes index).
/// HAM pixels index the map only through their base colours.
SInt64 firstIndexPastMap(const ILBMReadState& s) {
  if (!s.sawPalette || s.hasLinePalettes || s.planeCount > 8) return 256;
  // Four planes index 16 colours; with a map of 10 the result is 10, so indices 10 to 15 count as
  // past it.
  if (s.colorCount >= (SInt64(1) << s.planeCount)) return 256;
  return s.colorCount;
}

bool rowIndexPastMap(const ILBMReadState& s, const UInt8* chunky, SInt64 past) {
  if (past >= 256) return false;
  for (SInt64 x = 0; x < s.width; ++x) {
    unsigned v = chunky[x];
    if (s.ham) {
      const unsigned baseBits = s.planeCount == 8 ? 6 : 4;
      // Pixels with their control bits set change a component and use no map entry.
      if (v >> baseBits) continue;
    } else if (s.extraHalfBrite && s.planeCount == 6) {
      v &= 31;  // entries 32 to 63 are the halves of 0 to 31
    }
    if (SInt64(v) >= past) return true;
  }
  return false;
}

void refuse(const CodecReadArgs& args, OSErr error) {
  reportFileError(args.context, error, args.fileName, args.alertKind);
}

}  // namespace

// Returns -1 when cancelled, 0 when the data ended early, 1 for a whole body, 2 when runs and rows
// do not match and 3 when an index is past the map; where several hold, 2 wins over 3 and 3 over
// 0. decodeILBMBody turns 0, 2 and 3 into reports and still keeps the picture.
int unpackPlanarBody(const CodecReadArgs& args, const ILBMReadState& s, SInt64 at, SInt64 end, ODGWorld* world) {
  std::vector<UInt8> planar(static_cast<std::size_t>(ilbmPlaneRowBytes(s.width) * s.planeCount));
  std::vector<UInt8> chunky(static_cast<std::size_t>(s.width + 16));
  const RGBColor* palette = args.document->bildPtr()->Palette;
  bool whole = true, crossed = false, pastMap = false;
  const SInt64 past = firstIndexPastMap(s);
  // The row in which the data ended is still drawn, then whole ends the loop.
  for (SInt64 y = 0; y < s.height && whole; ++y) {
    whole = unpackPlanarRow(args.bytes, &at, end, s, planar.data(), &crossed);
    planarRowToWorld(s, planar.data(), y, palette, chunky.data(), world);
    pastMap = pastMap || rowIndexPastMap(s, chunky.data(), past);
    if (codecRowCancelled(args, y + 1, s.height)) return -1;
  }
  // A body holds its rows and at most a pad byte: more is a row too many (a doubled slice).
  return crossed || (whole && end - at > 1) ? 2 : pastMap ? 3 : whole ? 1 : 0;
}

int unpackPBMBody(const CodecReadArgs& args, const ILBMReadState& s, SInt64 at, SInt64 end, ODGWorld* world) {
  // Rows of a PBM body are padded to an even number of bytes; a body the header calls
  // uncompressed is read raw.
  const SInt64 rowBytes = (s.width + 1) & ~SInt64(1);
  std::vector<UInt8> row(static_cast<std::size_t>(rowBytes));
  const RGBColor* palette = args.document->bildPtr()->Palette;
  bool whole = true, crossed = false, pastMap = false;
  const SInt64 past = firstIndexPastMap(s);
  for (SInt64 y = 0; y < s.height && whole; ++y) {
    std::fill(row.begin(), row.end(), 0);
    whole = unpackByteRun1(args.bytes, &at, end, s.compressed, row.data(), rowBytes, &crossed);
    chunkyRowToWorld(s, row.data(), y, palette, world);
    pastMap = pastMap || rowIndexPastMap(s, row.data(), past);
    if (codecRowCancelled(args, y + 1, s.height)) return -1;
  }
  return crossed || (whole && end - at > 1) ? 2 : pastMap ? 3 : whole ? 1 : 0;
}

namespace {

bool decodeILBMBody(const CodecReadArgs& args, ILBMReadState& s, SInt64 bodyAt, bool pbm, double* aspect) {
  T_BildRecS* rec = args.document->bildPtr();
  codecSetFormat(args.document, "IFF/ILBM", FOUR_CHAR_CODE("ILBM"));
  if (s.hasLinePalettes) {
    // An interlaced picture may carry one table for two lines: 400 rows need 6400 colours for a
    // table each, so 3200 mean that rows share.
    if (s.interlaced && s.height * 16 != SInt64(s.lineColors.size())) s.paletteEveryTwoLines = true;
    s.pixelBits = 8;
  }
  if (s.width <= 0 || s.height <= 0) {
    refuse(args, paramErr);
    return false;
  }
  if (!planeCountReadable(s, pbm)) {
    refuse(args, paramErr);
    return false;
  }
  // ByteRun1 is the only coding an ILBM body has; any other is none a reader knows.
  if (s.unknownCompression) {
    refuseDamagedFile(args.context, args.fileName, "its header's compression type is unknown", args.alertKind);
    return false;
  }
  if (s.hasLinePalettes || s.ham) {
    if (s.planeCount != 4 && s.planeCount != 6 && s.planeCount != 8) {
      reportNumberedMessage(*args.context, 16, args.fileName, "", SInt16(args.alertKind));
      s.isAnimation = false;
      return false;
    }
    // These pictures keep the padding pixels up to a multiple of 16: 330 becomes 336. The rows'
    // byte length stays the same, as planes are padded to 16 pixels anyway.
    s.width = (s.bodyWidth + 15) / 16 * 16;
    if (s.width < s.height && s.planeCount <= 7) *aspect = 2.0 / 3.0;
  }
  setImageDimensions(args.document, s.width, s.height);
  if (!codecCreateWorld(args, s.width, s.height, ilbmWorldBits(s))) return false;
  rec->BitsProPixel = s.pixelBits;
  ODGWorld* world = rec->BildODGWorldPtr;
  startLoadTiming(args.document);
  // Extra Half-Brite: entries 32 to 63 are the halves of 0 to 31.
  if (s.hasDisplayMode && s.planeCount == 6 && s.colorCount == 64 && !s.ham && !s.hiRes) {
    for (int i = 0; i < 32; ++i)
      rec->Palette[32 + i] = RGBColor{UInt16(rec->Palette[i].red >> 1), UInt16(rec->Palette[i].green >> 1),
                                      UInt16(rec->Palette[i].blue >> 1)};
    if (s.width < s.height) *aspect = 2.0 / 3.0;
  }
  const SInt64 bodySize = retroBE32(args.bytes + bodyAt + 4);
  SInt64 at = bodyAt + 8;
  const SInt64 end = std::min<SInt64>(args.length, at + bodySize);
  const int result = pbm ? unpackPBMBody(args, s, at, end, world) : unpackPlanarBody(args, s, at, end, world);
  if (result < 0) return false;
  if (result == 2)
    reportDamagedImageData(args.context, args.fileName, "the runs of its body do not match its rows",
                           args.alertKind);
  if (result == 3)
    reportDamagedImageData(args.context, args.fileName, "a pixel's colour index is past its colour map",
                           args.alertKind);
  if (result == 0) reportIncompleteImageData(args.fileName);
  // The pixels are direct colour now, so the depth is the world's and not the header's.
  if (s.ham || s.hasLinePalettes) rec->BitsProPixel = world->bitsPerPixel;
  stopLoadTiming(args.document);
  return true;
}

/// The picture's pixel aspect applied by replication (2/3 doubles the width).
void correctPixelAspect(const CodecReadArgs& args, double aspect) {
  T_BildRecS* rec = args.document->bildPtr();
  SInt64 w = rec->Breite, h = rec->Hoehe;
  // Either way one side is stretched and the other kept: 320 wide at 2/3 becomes 320 * (4/3) /
  // (2/3) = 640.
  if (aspect > 4.0 / 3.0)
    h = std::lround(aspect * double(h) / (4.0 / 3.0));
  else
    w = std::lround(double(w) * (4.0 / 3.0) / aspect);
  // Over the budget, or when scaling fails, the picture stays at its unscaled size.
  if (!layerFitsDataBudget(w, h, 32, args.length)) return;
  RetroContext scaled(createScaledContext(args.context, getCurrentImageContext(args.document), w, h, 32, 1, false));
  if (!scaled) return;
  setCurrentImageContext(args.document, scaled.get());
  setImageDimensions(args.document, w, h);
}

}  // namespace

bool readIFFImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 12) return false;
  const UInt8* b = args.bytes;
  SInt64 form = -1;
  for (SInt64 at = 0; at < kFormSearch && at + 12 <= args.length; ++at)
    if (retroTag(b + at, "FORM")) {
      form = at;
      break;
    }
  // A FORM that claims more than the data holds is refused without a message.
  if (form < 0 || SInt64(retroBE32(b + form + 4)) + 8 > args.length) return false;
  const SInt64 formEnd = std::min<SInt64>(args.length, form + 8 + retroBE32(b + form + 4));
  ILBMReadState s;
  SInt64 at = form + 12;
  const UInt8* type = b + form + 8;
  if (retroTag(type, "ANIM")) {
    if (!scanAnimSubForms(args, at, formEnd, s)) return false;
    // The first ILBM form supplies the still picture; its pair starts after the type tag, hence
    // the step back by 4.
    at = s.frameForms.front().first;
    type = b + at - 4;
  }
  const bool pbm = retroTag(type, "PBM "), cdi = retroTag(type, "IMAG");
  if (!retroTag(type, "ILBM") && !pbm && !cdi) return false;
  T_BildRecS* rec = args.document->bildPtr();
  rec->FilmBilderAnz = 0;

  // The chunk scan, up to the BODY or IDAT.
  SInt64 bodyAt = -1;
  bool idat = false;
  while (at + 8 <= args.length) {
    const UInt8* id = b + at;
    const SInt64 len = retroBE32(b + at + 4);
    // Stops the scan, so chunks that stand after the body are not read.
    if (retroTag(id, "BODY") || retroTag(id, "IDAT")) {
      bodyAt = at;
      idat = retroTag(id, "IDAT");
      break;
    }
    const UInt8* d = b + at + 8;
    const SInt64 size = std::min<SInt64>(len, args.length - at - 8);
    if (retroTag(id, "BMHD")) readBitmapHeaderChunk(d, size, s);
    else if (retroTag(id, "CMAP")) readColorMapChunk(d, size, s, rec->Palette, true, nullptr);
    else if (retroTag(id, "CAMG")) readDisplayModeChunk(d, size, s);
    else if (retroTag(id, "CRNG")) readColorRangeChunk(d, size, s);
    else if (retroTag(id, "SHAM")) readLineColorTable(d, size, s, false);
    else if (retroTag(id, "CTBL")) readLineColorTable(d, size, s, true);
    else if (retroTag(id, "DPI ")) readResolutionChunk(d, size, s);
    else if (retroTag(id, "ANNO")) appendBytesToComment(d, size, true, &rec->KommentarPtr, false);
    else if (retroTag(id, "ANHD")) readAnimHeaderChunk(d, size, s);
    else if (retroTag(id, "IHDR") && size >= 10) {
      s.width = SInt16(retroBE16(d));
      s.cdiLineSize = retroBE16(d + 2);
      s.height = retroBE16(d + 4);
      s.cdiModel = retroBE16(d + 6);
      s.cdiDepth = retroBE16(d + 8);
      const SInt64 m = s.cdiModel;
      s.pixelBits = m == 1 ? 32 : m == 2 ? 16 : (m == 4 || m == 5) ? 8 : 0;
      s.sawHeader = true;
    } else if (retroTag(id, "PLTE") && size >= 4) {
      // Cleared once, so several PLTE chunks can each fill their own span of the palette.
      if (!s.cdiPaletteCleared) {
        for (RGBColor& c : rec->Palette) c = RGBColor{0, 0, 0};
        s.cdiPaletteCleared = true;
      }
      const SInt64 first = retroBE16(d), count = retroBE16(d + 2);
      for (SInt64 i = 0; i < count && 4 + 3 * i + 3 <= size; ++i)
        if (first + i < 256) assignRGBColor8(&rec->Palette[first + i], d[4 + 3 * i], d[5 + 3 * i], d[6 + 3 * i]);
      s.sawPalette = true;
    }
    // Every chunk is skipped by its length and pad byte; a "DPI " chunk of another
    // length than 4 too, rather than reading its data as chunk heads.
    at += 8 + len + (len & 1);
  }
  if (bodyAt < 0 || s.pixelBits <= 0 || !s.sawHeader) {
    refuse(args, eofErr);
    return false;
  }
  double aspect = 1.0;
  bool read = idat ? readCDIImageData(args, s, bodyAt + 8, std::min<SInt64>(retroBE32(b + bodyAt + 4),
                                                                              args.length - bodyAt - 8))
                   : decodeILBMBody(args, s, bodyAt, pbm, &aspect);
  if (!read) {
    // A failed or cancelled read may have left a half-filled world in the record.
    disposeODGWorld(&rec->BildODGWorldPtr);
    return false;
  }
  if (!s.sawPalette && rec->BildODGWorldPtr->bitsPerPixel <= 8)
    fillGrayPalette(rec->Palette, SInt32(rec->BildODGWorldPtr->bitsPerPixel), rec->BildODGWorldPtr->bitsPerPixel == 1);
  if (s.dpiX > 0) rec->Xdpi = double(s.dpiX);
  if (s.dpiY > 0) rec->Ydpi = double(s.dpiY);
  // The index copy that colour cycling recolours.
  ODGWorld* indices = nullptr;
  // Taken before retroCommitWorld, as is color16 below; the world is not read again here
  // afterwards. Just 8-bit worlds are copied, since the recolouring looks up one index byte per
  // pixel.
  if (!s.ranges.empty() && !s.isAnimation && rec->BildODGWorldPtr->bitsPerPixel == 8)
    indices = duplicateODGWorld(rec->BildODGWorldPtr);
  const bool color16 = rec->BildODGWorldPtr->bitsPerPixel == 16;
  retroCommitWorld(args.document);
  if (color16) rec->BitsProPixel = 32;
  // Not for animations: buildAnimFrames makes its later frames at the unscaled size, and the first
  // one has to match them.
  if (aspect != 1.0 && !s.isAnimation) correctPixelAspect(args, aspect);
  if (s.isAnimation && !pbm && !idat) buildAnimFrames(args, s, bodyAt);
  else if (!s.ranges.empty()) buildColorCycleFilm(args, s, indices);
  disposeODGWorld(&indices);
  // One message for the whole animation, however many frames had an unknown operation.
  if (s.unknownDelta) reportNumberedMessage(*args.context, 123, args.fileName, "", SInt16(args.alertKind));
  return true;
}

}  // namespace od
