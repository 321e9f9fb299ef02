#include "Backend/Formats/Scientific/RadianceHDR.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

// A cursor over the file's bytes; get() is -1 past the end.
struct RGBEStream {
  const UInt8* bytes;
  SInt64 length;
  SInt64 at = 0;
  int get() { return at < length ? bytes[at++] : -1; }
  void unget() { --at; }
};

// "#?", then up to the first F, the next "=", the end of that line and one byte more.
bool checkRadianceHeader(RGBEStream& s) {
  if (s.get() != '#' || s.get() != '?') return false;
  for (int c = s.get();; c = s.get()) {
    if (c < 0) return false;
    if (c == 'F') break;
  }
  for (int c = s.get();; c = s.get()) {
    if (c < 0) return false;
    if (c == '=') break;
  }
  for (int c = s.get();; c = s.get()) {
    if (c < 0) return false;
    if (c == '\n' || c == '\r') break;
  }
  return s.get() >= 0;
}

// Reads lines (pieces of at most 32 characters) until one whose second character is Y or
// X (a resolution line of either major axis; reading on past an X-major line would eat
// the pixels), ten lines, or the end of the data; the last one read is parsed.
bool readResolutionLine(RGBEStream& s, int* orientation, SInt64* length, SInt64* count) {
  std::string line;
  for (int lines = 0; lines < 10; ++lines) {
    line.clear();
    int c = s.get();
    if (c < 0) break;
    while (c >= 0 && c != '\n' && c != '\r' && line.size() < 32) {
      line.push_back(char(c));
      if (line.size() < 32) c = s.get();
    }
    if (line.size() >= 2 && (line[1] == 'Y' || line[1] == 'X')) break;
  }
  return parseResolutionString(line, orientation, length, count);
}

// Flat pixels from the stream into line[from, width): repeat markers 1, 1, 1, n repeat the
// previous pixel n << shift times, the shift growing by 8 for each marker that follows one.
bool readFlatRGBEScanline(RGBEStream& s, UInt8* line, SInt64 from, SInt64 width) {
  int shift = 0;
  for (SInt64 x = from; x < width;) {
    UInt8 p[4];
    for (UInt8& b : p) {
      const int c = s.get();
      if (c < 0) return false;
      b = UInt8(c);
    }
    if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
      // A marker before any pixel repeats black.
      UInt8 previous[4] = {0, 0, 0, 0};
      if (x > 0) std::memcpy(previous, line + 4 * (x - 1), 4);
      const SInt64 repeats = shift < 32 ? SInt64(p[3]) << shift : width;
      for (SInt64 n = 0; n < repeats && x < width; ++n, ++x) std::memcpy(line + 4 * x, previous, 4);
      shift += 8;
    } else {
      std::memcpy(line + 4 * x, p, 4);
      ++x;
      shift = 0;
    }
  }
  return true;
}

// One scanline of width pixels, run-length coded by planes or flat.
bool readRGBEScanline(RGBEStream& s, UInt8* line, SInt64 width) {
  if (width < 8 || width > 0x7fff) return readFlatRGBEScanline(s, line, 0, width);
  const int first = s.get();
  if (first < 0) return false;
  if (first != 2) {
    s.unget();
    return readFlatRGBEScanline(s, line, 0, width);
  }
  int b[3];
  for (int& v : b)
    if ((v = s.get()) < 0) return false;
  if (b[0] != 2 || (b[1] & 0x80)) {
    line[0] = 2, line[1] = UInt8(b[0]), line[2] = UInt8(b[1]), line[3] = UInt8(b[2]);
    return readFlatRGBEScanline(s, line, 1, width);
  }
  if ((b[1] << 8 | b[2]) != width) return false;
  for (int plane = 0; plane < 4; ++plane) {
    for (SInt64 x = 0; x < width;) {
      int code = s.get();
      if (code < 0) return false;
      if (code > 128) {
        const int value = s.get();
        code -= 128;
        // A run past the scanline's end is damage.
        if (value < 0 || code > width - x) return false;
        for (; code > 0; --code) line[4 * x++ + plane] = UInt8(value);
      } else {
        if (code > width - x) return false;
        for (; code > 0; --code) {
          const int value = s.get();
          if (value < 0) return false;
          line[4 * x++ + plane] = UInt8(value);
        }
      }
    }
  }
  return true;
}

}  // namespace

void setRGBEGamma(RGBEGammaTable* table, double gamma) {
  for (int j = 0; j < 32; ++j)
    for (int k = 0; k < 256; ++k)
      (*table)[std::size_t(j)][std::size_t(k)] =
          UInt8(std::min(255.0, 256.0 * std::pow((k + 0.5) / std::ldexp(1.0, 8 + j), 1.0 / gamma)));
}

bool parseResolutionString(std::string_view line, int* orientation, SInt64* scanlineLength, SInt64* scanlines) {
  const std::size_t x = line.rfind('X'), y = line.rfind('Y');
  if (x == std::string_view::npos || y == std::string_view::npos) return false;
  auto number = [&](std::size_t at) {
    SInt64 v = 0;
    std::size_t i = at + 1;
    while (i < line.size() && line[i] == ' ') ++i;
    bool digits = false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, digits = true)
      v = std::min<SInt64>(v * 10 + (line[i] - '0'), SInt64(1) << 40);
    return digits ? v : 0;
  };
  const SInt64 xSize = number(x), ySize = number(y);
  if (xSize <= 0 || ySize <= 0) return false;
  int o = 0;
  if (y < x) o |= kRGBEYMajor;
  if (x > 0 && line[x - 1] == '-') o |= kRGBEXDecreasing;
  if (y > 0 && line[y - 1] == '-') o |= kRGBEYDecreasing;
  *orientation = o;
  *scanlineLength = (o & kRGBEYMajor) ? xSize : ySize;
  *scanlines = (o & kRGBEYMajor) ? ySize : xSize;
  return true;
}

void convertRGBEToGammaBytes(UInt8* pixels, SInt64 width, const RGBEGammaTable& table) {
  for (SInt64 i = 0; i < width; ++i) {
    UInt8* p = pixels + 4 * i;
    const int x = int(p[3]) - 128;
    for (int c = 0; c < 3; ++c) {
      const int m = p[c];
      UInt8 v;
      if (x > 8) {
        v = 255;
      } else if (x >= 1) {
        const int k = (2 * m + 1) << (x - 1);
        v = k > 255 ? 255 : table[0][std::size_t(k)];
      } else if (x >= -31) {
        v = table[std::size_t(-x)][std::size_t(m)];
      } else if (x >= -39) {
        v = table[31][std::size_t(((m >> (-32 - x)) + 1) >> 1)];
      } else {
        v = 0;
      }
      p[c] = v;
    }
    p[3] = 128;
  }
}

namespace {

// Every scanline into the world's rows in file order, the world growing with the rows
// that arrive (a header's size buys nothing); damage ends the reading, and the picture is
// the scanlines that arrived. Answers the scanlines read, -1 after a cancel or when they
// grew beyond what the data can buy (reported).
SInt64 readRGBEScanlines(RGBEStream& s, const CodecReadArgs& args, SInt64 width, SInt64 height) {
  RGBEGammaTable table;  // one per read: workers read at the same time
  setRGBEGamma(&table, 1.8);
  std::vector<UInt8> line(std::size_t(4 * width));
  for (SInt64 k = 0; k < height; ++k) {
    if (!readRGBEScanline(s, line.data(), width)) {
      reportIncompleteImageData(args.fileName);
      return k;
    }
    if (!codecWorldHoldRow(args, k, height)) return -1;
    const ODGWorld* world = args.document->bildPtr()->BildODGWorldPtr;
    convertRGBEToGammaBytes(line.data(), width, table);
    UInt8* row = world->pixels + k * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x) std::memcpy(row + 4 * x + 1, line.data() + 4 * x, 3);
    if ((k & 63) == 63 && codecRowCancelled(args, k + 1, height)) return -1;
  }
  return height;
}

}  // namespace

bool readRadianceHDRImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || getUpperCaseExtension(args.fileName) != "HDR") return false;
  RGBEStream s{args.bytes, args.length};
  int orientation = 0;
  SInt64 width = 0, height = 0;
  if (!checkRadianceHeader(s) || !readResolutionLine(s, &orientation, &width, &height)) {
    reportFileError(args.context, -1, args.fileName, args.alertKind);
    return false;
  }
  // What the pixels would be misread as: refused by name. Scanlines down the columns
  // (X major) would need the picture turned; XYZE samples are no RGB.
  const std::string_view header(reinterpret_cast<const char*>(args.bytes),
                                std::size_t(std::min<SInt64>(args.length, s.at)));
  const char* refusal = header.find("FORMAT=32-bit_rle_xyze") != std::string_view::npos
                            ? "holds CIE XYZ samples (32-bit_rle_xyze)"
                        : !(orientation & kRGBEYMajor) ? "stores its scanlines as columns (X major)"
                                                       : nullptr;
  if (refusal) {
    if (args.context)
      reportMessageByMode(*args.context,
                          "The Radiance file \"" + args.fileName + "\" " + refusal + ", which Ordalith does not read.",
                          SInt16(args.alertKind));
    return false;
  }
  if (!codecCreateWorldForArrivingRows(args, width, height, 32)) return false;
  startLoadTiming(args.document);
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);

  const SInt64 rows = readRGBEScanlines(s, args, width, height);
  if (rows < 0) return false;
  codecEndWorldAtRow(args, rows);
  // -Y: the first scanline is the top; -X: each scanline runs from the right.
  if (!(orientation & kRGBEYDecreasing)) flipODGWorldRows(rec->BildODGWorldPtr);
  if (orientation & kRGBEXDecreasing) flipODGWorldColumns(rec->BildODGWorldPtr);
  rec->BitsProPixel = 32;
  commitODGWorldToCurrentLayer(args.document, false, false);
  codecSetFormat(args.document, "Radiance (HDRI)", FOUR_CHAR_CODE(".HDR"));
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
