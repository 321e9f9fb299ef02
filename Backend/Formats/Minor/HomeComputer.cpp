/*
 * Decodes raw pictures of a Minolta camera, the MSX, the C64 and the ZX Spectrum. The two readers
 * recognise a file by its extension, length or first byte, start a world, fill it row by row and
 * finish it only when all rows are done. The C64 and Spectrum decoders, like the MSX group
 * decoder, work on plain buffers without any length check, so their callers must supply full-sized
 * ones.
 */
#include "Backend/Formats/Minor/HomeComputer.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

// ---- Minolta RD-175 -----------------------------------------------------------------------

constexpr SInt64 kRD175SensorRows = 494, kRD175RowBytes = 768, kRD175Header = 512;

struct RD175Rows {
  SInt64 green1, redBlue, green2;
};

// Rows 0 to 491 are spread over six interleaved groups of 82 rows (82 * 768 = 62976 bytes): i % 6
// picks the group, i / 6 the row in it. Row 8 is row 1 of group 2, so green1 starts at 2 * 125952
// + 768 + 512 = 253184. The last two rows do not fill a group and follow at the end.
RD175Rows rd175RowOffsets(SInt64 i) {
  if (i >= 492) return {768 * i + 755712 + kRD175Header, 768 * i + 757248 + kRD175Header, 768 * i + 758784 + kRD175Header};
  const SInt64 q = i / 6, m = i % 6;
  return {m * 125952 + q * 768 + kRD175Header, m * 125952 + 62976 + q * 768 + kRD175Header,
          755712 + m * 62976 + q * 768 + kRD175Header};
}

// ---- MSX ---------------------------------------------------------------------------------

constexpr SInt64 kMSXWidth = 256, kMSXHeight = 212, kMSXHeader = 7;

// Six-bit two's complement: 31 stays 31, 32 becomes -32 and 63 becomes -1.
SInt64 signedSix(SInt64 v) { return v > 31 ? v - 64 : v; }

// The file's extension exactly as written.
std::string extensionAsWritten(const std::string& name) {
  // A dot before the last slash belongs to a folder, so "a.b/pic" has no extension.
  const std::size_t dot = name.rfind('.'), slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot + 1);
}

// ---- ZX Spectrum ---------------------------------------------------------------------------

// The Spectrum's colours: each component off (0) or on, at 0xD7 for normal colours and
// 0xFF for bright ones, as the machine's video levels are commonly given.
constexpr UInt8 kSpectrumColours[16][3] = {
    {0, 0, 0},       {0, 0, 0xD7},    {0xD7, 0, 0},    {0xD7, 0, 0xD7}, {0, 0xD7, 0},    {0, 0xD7, 0xD7},
    {0xD7, 0xD7, 0}, {0xD7, 0xD7, 0xD7}, {0, 0, 0},    {0, 0, 0xFF},    {0xFF, 0, 0},    {0xFF, 0, 0xFF},
    {0, 0xFF, 0},    {0, 0xFF, 0xFF}, {0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF}};

}  // namespace

bool readMinoltaRD175Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || minorExtension(args) != "MDC") return false;
  // The layout needs every byte up to its end: shorter files are someone else's.
  if (args.length < kRD175FileBytes) return false;
  ODGWorld* world = startMinorWorld(args, 2 * kRD175RowBytes, 2 * kRD175SensorRows, 32);
  if (!world) return false;
  const UInt8* b = args.bytes;
  for (SInt64 i = 0; i < kRD175SensorRows; ++i) {
    const RD175Rows r = rd175RowOffsets(i);
    UInt8* top = world->pixels + 2 * i * world->rowBytes;
    for (SInt64 k = 0; k < kRD175RowBytes; ++k) {
      // Red and blue alternate along their row, so neighbours share a pair: k = 4 and 5 both take
      // red from byte 4 and blue from byte 5. Each k fills two output pixels that differ only in
      // green.
      const SInt64 even = k - k % 2;
      const UInt8 red = b[r.redBlue + even], blue = b[r.redBlue + even + 1];
      UInt8* p = top + 8 * k;
      p[0] = 0, p[1] = red, p[2] = b[r.green1 + k], p[3] = blue;
      p[4] = 0, p[5] = red, p[6] = b[r.green2 + k], p[7] = blue;
    }
    std::memcpy(top + world->rowBytes, top, std::size_t(world->rowBytes));
  }
  finishMinorWorld(args, "Minolta RD-175", FOUR_CHAR_CODE(".MDC"));
  return true;
}

// Each byte has its own y in the top five bits; the low three bits of the four bytes join into one
// k and one j for the group. With y = 10, j = -4 and k = 3, red is 6, green 13 and blue (50 + 8 -
// 3) / 4 = 13.
void decodeMSXYJKGroup(const UInt8 group[4], std::uint16_t out[4]) {
  const SInt64 k = signedSix((group[1] & 7) * 8 + (group[0] & 7));
  const SInt64 j = signedSix((group[3] & 7) * 8 + (group[2] & 7));
  for (int i = 0; i < 4; ++i) {
    const SInt64 y = group[i] >> 3;
    const SInt64 red = std::clamp<SInt64>(y + j, 0, 31), green = std::clamp<SInt64>(y + k, 0, 31);
    const SInt64 sum = 5 * y - 2 * j - k;
    const SInt64 blue = sum < 0 ? 0 : sum > 124 ? 31 : sum / 4;
    out[i] = std::uint16_t(red << 10 | green << 5 | blue);
  }
}

bool readMSXImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  // 7 header bytes and 256 * 212 pixels make 54279; the 8 extra bytes of the longer form are not
  // read. Both screen kinds share these sizes, so the extension, in capitals, decides between
  // them.
  if (!args.document || !b || (args.length != 54279 && args.length != 54287) || b[0] != 0xFE) return false;
  const std::string ext = extensionAsWritten(args.fileName);
  const bool screen12 = ext == "SCC" || ext == "S12";
  ODGWorld* world = startMinorWorld(args, kMSXWidth, kMSXHeight, screen12 ? 16 : 8);
  if (!world) return false;
  if (!screen12) {
    RGBColor* palette = args.document->bildPtr()->Palette;
    for (int v = 0; v < 256; ++v) {
      const int g = v >> 5, r = (v >> 2) & 7, bl = v & 3;
      // Repeats the three bits to fill the byte: 5 gives 182 and 7 gives 255.
      const auto widen = [](int c) { return UInt8(c << 5 | c << 2 | c >> 1); };
      assignRGBColor8(&palette[v], widen(r), widen(g), UInt8(bl * 85));
    }
  }
  for (SInt64 y = 0; y < kMSXHeight; ++y) {
    const UInt8* row = b + kMSXHeader + y * kMSXWidth;
    UInt8* out = world->pixels + y * world->rowBytes;
    if (!screen12) {
      std::memcpy(out, row, kMSXWidth);
    } else {
      for (SInt64 x = 0; x < kMSXWidth; x += 4) {
        std::uint16_t px[4];
        decodeMSXYJKGroup(row + x, px);
        for (int i = 0; i < 4; ++i) out[2 * (x + i)] = UInt8(px[i] >> 8), out[2 * (x + i) + 1] = UInt8(px[i]);
      }
    }
    if (codecRowCancelled(args, y + 1, kMSXHeight)) return false;
  }
  finishMinorWorld(args, "MSX", FOUR_CHAR_CODE("MSX "), screen12);
  return true;
}

// Writes 4-bit colour indices, the left pixel in the high half. They are ORed in, so out must be
// zeroed beforehand; an unknown mode leaves it untouched. Mode 1 reads background up to byte 205,
// mode 2 only byte 0, and modes 3 and 4 none.
void decodeC64Bitmap(int mode, const UInt8* bitmap, const UInt8* screen, const UInt8* colour, const UInt8* background,
                     UInt8* out) {
  if (mode < 1 || mode > 4) return;
  const bool hires = mode == 4;
  const SInt64 width = hires ? 320 : 160, rows = mode == 3 ? 400 : 200, rowBytes = width / 2;
  const SInt64 cellWidth = hires ? 8 : 4;
  for (SInt64 r = 0; r < rows; ++r) {
    // Except in mode 2, each of the eight rows of a cell has its own 2048-byte screen bank: row
    // 10, column 2 reads 2 * 2048 + 42 = 4138.
    const SInt64 bank = mode == 2 ? 0 : r % 8;
    UInt8* line = out + r * rowBytes;
    for (SInt64 x = 0; x < width; ++x) {
      const SInt64 column = x / cellWidth, cell = (r / 8) * 40 + column;
      const UInt8 bits = bitmap[r % 8 + column * 8 + (r / 8) * 320];
      const UInt8 screenByte = screen[bank * 2048 + cell];
      int c;
      if (hires) {
        const bool set = (bits >> (7 - x % 8)) & 1;
        c = x < 24 ? 15 : set ? screenByte >> 4 : screenByte & 15;
      } else {
        const int v = (bits >> (6 - 2 * (x % 4))) & 3;
        const UInt8 colourByte = colour[mode == 3 ? (cell & 1023) : cell];
        static constexpr int kEdge[4] = {-1, 15, 15, 9};
        // Modes 1 and 3 show fixed colours in the first 12 pixels of a row.
        const bool edge = x < 12 && mode != 2;
        if (edge && v != 0) c = kEdge[v];
        else if (edge && mode == 3) c = 0;
        else if (v == 0) c = mode == 3 ? 0 : background[mode == 1 ? r + 6 : 0];
        else if (v == 1) c = screenByte >> 4;
        else if (v == 2) c = screenByte & 15;
        else c = colourByte & 15;
      }
      UInt8& o = line[x / 2];
      o = x % 2 ? UInt8(o | (c & 15)) : UInt8(o | (c & 15) << 4);
    }
  }
}

// Within each third of 64 rows, the first rows of all eight character lines are stored before
// their second rows: y = 1 maps to 8, y = 8 to 1 and y = 75 to 64 + 24 + 1 = 89.
int mapSpectrumRow(int y) {
  const int s = y / 64 * 64;
  return s + ((y - s) % 8) * 8 + (y - s) / 8;
}

// Reads 6144 bitmap bytes and 768 attributes, one for each 8 by 8 cell. Byte 0 of every output
// pixel is left as it was.
void decodeSpectrumScreen(const UInt8* screen, UInt8* pixels, SInt64 rowBytes) {
  for (int y = 0; y < 192; ++y) {
    const UInt8* bits = screen + mapSpectrumRow(y) * 32;
    const UInt8* attributes = screen + 6144 + (y / 8) * 32;
    UInt8* out = pixels + y * rowBytes;
    for (int x = 0; x < 256; ++x, out += 4) {
      const UInt8 a = attributes[x / 8];
      const int bright = (a >> 6) & 1;
      // A set bit takes the low three bits plus the bright bit; a clear one takes bits 3 to 6,
      // where bright is already the 8. Attribute 0x47 gives 15 or 8, and bit 7 is ignored.
      const int index = (bits[x / 8] >> (7 - x % 8)) & 1 ? (a & 7) + 8 * bright : (a >> 3) & 15;
      out[1] = kSpectrumColours[index][0], out[2] = kSpectrumColours[index][1], out[3] = kSpectrumColours[index][2];
    }
  }
}

}  // namespace od
