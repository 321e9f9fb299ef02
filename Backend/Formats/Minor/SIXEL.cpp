#include "Backend/Formats/Minor/SIXEL.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Drawing/ODQColorConversions.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr int kESC = 27;

bool skippable(UInt8 c) { return c == 13 || c == 12; }

// The next byte after a number, CRs and form feeds skipped; -1 at the end.
int peekAfterNumber(const UInt8* b, SInt64* at, SInt64 length) {
  while (*at < length && skippable(b[*at])) ++*at;
  return *at < length ? b[*at] : -1;
}

struct SixelScan {
  SInt64 width = 0;   // largest column count
  SInt64 bands = 0;   // largest band number
  SInt64 lastBand = 0;
  SInt64 lastBandRows = 0;  // rows the band under way at the end reaches (0 to 6)
  int bits = 1;
  SInt64 statedWidth = 0, statedHeight = 0;  // raster attributes, 0 when absent
  bool terminated = false;  // the string terminator came: the data did not end first
};

void raiseDepth(SixelScan& s, SInt64 n) {
  if (n > 15) s.bits = 8;
  else if (n > 3) s.bits = std::max(s.bits, 4);
  else if (n > 1) s.bits = std::max(s.bits, 2);
}

// A colour command after '#': n, or n ; u ; a ; b ; c. Registers above 255 are left alone
// (the palette has 256 entries). Gives the register or -1.
SInt64 readColorCommand(const UInt8* b, SInt64* at, SInt64 length, RGBColor* palette) {
  const SInt64 n = readSIXELNumber(b, at, length);
  if (peekAfterNumber(b, at, length) != ';') return n <= 255 ? n : -1;
  SInt64 v[4] = {};
  for (SInt64& value : v) {
    if (peekAfterNumber(b, at, length) != ';') break;
    ++*at;
    value = readSIXELNumber(b, at, length);
  }
  if (n > 255) return -1;
  if (palette) {
    if (v[0] == 2) {
      const auto level = [](SInt64 p) { return UInt8(std::clamp<SInt64>(p * 255 / 100, 0, 255)); };
      assignRGBColor8(&palette[n], level(v[1]), level(v[2]), level(v[3]));
    } else {
      const auto fraction = [](SInt64 num, SInt64 den) {
        return std::uint16_t(std::clamp<SInt64>(num * 65535 / den, 0, 65535));
      };
      HSVColor hsv;
      hsv.hue = fraction((v[1] + 240) % 360, 360);
      hsv.value = fraction(std::min<SInt64>(v[2], 100), 100);
      hsv.saturation = fraction(std::min<SInt64>(v[3], 100), 100);
      ODQConvertHSVColorToRGB(hsv, &palette[n]);
    }
  }
  return n;
}

// Raster attributes after '"': Pan ; Pad ; Ph ; Pv. Only the size is kept.
void readRasterAttributes(const UInt8* b, SInt64* at, SInt64 length, SixelScan* scan) {
  SInt64 v[4] = {};
  for (int i = 0; i < 4; ++i) {
    v[i] = readSIXELNumber(b, at, length);
    if (i == 3 || peekAfterNumber(b, at, length) != ';') break;
    ++*at;
  }
  if (scan && v[2] > 0 && v[3] > 0) scan->statedWidth = v[2], scan->statedHeight = v[3];
}

// One pass from start: measuring (pixels null) or drawing.
void sixelPass(const UInt8* b, SInt64 start, SInt64 length, SixelScan* scan, RGBColor* palette, UInt8* pixels,
               SInt64 rowBytes, int bits, SInt64 width, SInt64 height) {
  SInt64 x = 0, band = 0, bandRows = 0;
  int color = 1;
  // The lowest row a sixel of the band under way sets, counted from the band's top.
  const auto reach = [&](int c) {
    for (int bit = 5; bit >= 0; --bit)
      if ((c - 63) & (1 << bit)) {
        bandRows = std::max<SInt64>(bandRows, bit + 1);
        return;
      }
  };
  const auto measure = [&] {
    if (!scan) return;
    scan->width = std::max(scan->width, x);
    scan->bands = std::max(scan->bands, band);
  };
  for (SInt64 at = start; at < length;) {
    const int c = b[at++];
    if (c >= 63 && c <= 126) {
      if (pixels) drawSixel(pixels, rowBytes, bits, width, height, x, band, c, color);
      reach(c);
      ++x;
    } else if (c == '!') {
      const SInt64 n = readSIXELNumber(b, &at, length);
      const int s = peekAfterNumber(b, &at, length);
      if (s < 0) break;
      ++at;
      if (s >= 63 && s <= 126 && n >= 1) {
        if (pixels)
          for (SInt64 i = 0, last = std::min(n, width - x); i < last; ++i)
            drawSixel(pixels, rowBytes, bits, width, height, x + i, band, s, color);
        reach(s);
        x += n;
      }
    } else if (c == '#') {
      const SInt64 n = readColorCommand(b, &at, length, pixels ? nullptr : palette);
      if (n >= 0) {
        if (scan) raiseDepth(*scan, n);
        color = int(n);
      }
    } else if (c == '"') {
      readRasterAttributes(b, &at, length, pixels ? nullptr : scan);
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
      bandRows = 0;
    } else if (c == kESC) {
      if (at < length && b[at] == '\\') {
        if (scan) scan->terminated = true;
        break;
      }
      ++at;
    } else if (c == 0x9C) {  // the string terminator in its 8-bit form
      if (scan) scan->terminated = true;
      break;
    }
    measure();
  }
  if (scan) scan->lastBand = band, scan->lastBandRows = bandRows;
}

}  // namespace

SInt64 readSIXELNumber(const UInt8* bytes, SInt64* at, SInt64 length) {
  while (*at < length && skippable(bytes[*at])) ++*at;
  SInt64 value = 0;
  bool leading = true;
  for (int n = 0; n < 8 && *at < length; ++n) {
    const UInt8 c = bytes[*at];
    if (c >= '0' && c <= '9') {
      if (leading) value = value * 10 + (c - '0');
    } else if (c == '.') {
      leading = false;
    } else {
      break;
    }
    ++*at;
  }
  return value;
}

void drawSixel(UInt8* pixels, SInt64 rowBytes, int bits, SInt64 width, SInt64 height, SInt64 x, SInt64 band, int c,
               int color) {
  if (color == 0 || x < 0 || x >= width) return;
  const int six = c - 63;
  for (int bit = 0; bit < 6; ++bit) {
    if (!(six & (1 << bit))) continue;
    const SInt64 y = band * 6 + bit;
    if (y >= height) break;
    UInt8* row = pixels + y * rowBytes;
    switch (bits) {
      case 1: row[x >> 3] |= UInt8(0x80 >> (x & 7)); break;
      case 2: row[x >> 2] |= UInt8((color & 3) << (6 - 2 * (x & 3))); break;
      case 4: {
        UInt8& p = row[x >> 1];
        p = (x & 1) ? UInt8((p & 0xF0) | (color & 15)) : UInt8((p & 0x0F) | (color & 15) << 4);
        break;
      }
      default: row[x] = UInt8(color); break;
    }
  }
}

bool readSIXELImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 length = args.length;
  if (!args.document || !b || length < 2) return false;
  SInt64 at;
  if (b[0] == kESC && b[1] == 'P') at = 2;
  else if (b[0] == 0x90 && getUpperCaseExtension(args.fileName) == "SIX") at = 1;
  else return false;
  for (int i = 0; i < 3; ++i) {
    readSIXELNumber(b, &at, length);
    if (peekAfterNumber(b, &at, length) != ';') break;
    ++at;
  }
  if (peekAfterNumber(b, &at, length) != 'q') return false;
  const SInt64 start = at + 1;

  RGBColor palette[256] = {};
  palette[1] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  SixelScan scan;
  sixelPass(b, start, length, &scan, palette, nullptr, 0, 1, 0, 0);
  SInt64 width = scan.width, height = 6 * scan.bands;
  // Without a stated size the picture ends with what its last band draws: writers end
  // the data there without a graphics new line (a 61-row picture is 10 bands and one
  // row), and counting only the finished bands would lose that row.
  if (scan.lastBandRows > 0) height = 6 * scan.lastBand + scan.lastBandRows;
  if (scan.statedWidth > 0) {
    // Raster attributes give the picture's least extent: sixels beyond it still draw,
    // and the picture grows to hold them, as libsixel and ImageMagick read them. A last
    // band whose sixels set only the rows inside the stated height (writers end there)
    // adds none.
    if (scan.lastBandRows > 0) height = std::max(height, 6 * scan.lastBand + scan.lastBandRows);
    width = std::max(width, scan.statedWidth);
    height = std::max(height, scan.statedHeight);
  }
  if (width < 1 || height < 1) return false;

  ODGWorld* world = startMinorWorld(args, width, height, scan.bits);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  std::memcpy(rec->Palette, palette, sizeof palette);
  sixelPass(b, start, length, nullptr, nullptr, world->pixels, world->rowBytes, scan.bits, width, height);
  codecSetFormat(args.document, "SIXEL", FOUR_CHAR_CODE("SIXE"));
  stopLoadTiming(args.document);
  commitODGWorldToCurrentLayer(args.document, false, false);
  // Data that end before the string terminator were cut: the bands drawn so far are all
  // that arrived.
  if (!scan.terminated) reportIncompleteImageData(args.fileName);
  return true;
}

}  // namespace od
