#include "Backend/Formats/Raster/PC/PCXCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt64 kPCXHeaderBytes = 128;
constexpr SInt64 kPCXEndPaletteBytes = 768;

/// The built-in palette of version 3 files.
constexpr UInt8 kPCXDefaultPalette[16][3] = {
    {0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},   {255, 0, 0},     {187, 0, 0},
    {119, 119, 0},   {204, 204, 204}, {68, 68, 68},    {119, 119, 255}, {119, 255, 119}, {119, 255, 255},
    {255, 119, 119}, {187, 119, 119}, {255, 255, 0},   {255, 255, 255}};

UInt32 pcxLE16(const UInt8* p) { return UInt32(p[0] | p[1] << 8); }

void setPCXEntry256(RGBColor* c, UInt8 r, UInt8 g, UInt8 b) {
  c->red = UInt16(r << 8);
  c->green = UInt16(g << 8);
  c->blue = UInt16(b << 8);
}

bool isPCXBlack(const RGBColor& c) { return c.red == 0 && c.green == 0 && c.blue == 0; }
constexpr UInt8 kPCXPaletteMarker = 12;

/// Whether the file ends in a whole 256-colour palette: its marker, then 768 bytes.
bool pcxEndPaletteWhole(const UInt8* data, SInt64 length) {
  return length >= kPCXHeaderBytes + kPCXEndPaletteBytes + 1 &&
         data[length - kPCXEndPaletteBytes - 1] == kPCXPaletteMarker;
}

bool isPCXWhite(const RGBColor& c) { return (c.red >> 8) == 255 && (c.green >> 8) == 255 && (c.blue >> 8) == 255; }

/// The palette of a depth of 1 to 8 bits; answers whether the file counts as version 3.
bool readPCXPalette(const UInt8* data, SInt64 length, SInt32 depth, bool version3, RGBColor* palette) {
  clearPalette(palette);
  if (depth <= 7) {
    const SInt32 count = SInt32(1) << depth;
    bool allEqual = true;
    for (SInt32 i = 0; i < count && i < 16; ++i) {
      const UInt8* e = data + 16 + 3 * i;
      setPCXEntry256(&palette[i], e[0], e[1], e[2]);
      if (std::memcmp(e, data + 16, 3) != 0) allEqual = false;
    }
    if (allEqual && depth > 1) version3 = true;
    if (depth == 1) {
      RGBColor& a = palette[0];
      RGBColor& b = palette[1];
      const RGBColor black{0, 0, 0}, white{65535, 65535, 65535};
      if (a.red == b.red && a.green == b.green && a.blue == b.blue) {
        a = black;
        b = white;
      } else if (isPCXBlack(a)) {
        b = white;
      } else if (isPCXWhite(a)) {
        b = black;
      } else if (isPCXBlack(b)) {
        a = white;
      } else {
        a = black;
        b = white;
      }
    }
  } else if (length >= kPCXHeaderBytes + kPCXEndPaletteBytes) {
    const UInt8* e = data + length - kPCXEndPaletteBytes;
    for (int i = 0; i < 256; ++i) setPCXEntry256(&palette[i], e[3 * i], e[3 * i + 1], e[3 * i + 2]);
  } else {
    // Too short to hold an end palette behind its header: a grey ramp.
    fillGrayPalette(palette, 8, false);
  }
  if (version3)
    for (int i = 0; i < 16; ++i)
      assignRGBColor8(&palette[i], kPCXDefaultPalette[i][0], kPCXDefaultPalette[i][1], kPCXDefaultPalette[i][2]);
  return version3;
}

/// The scanline's bytes as the world row's pixels.
void putPCXScanline(const UInt8* line, UInt8* row, SInt64 width, SInt64 bytesPerLine, SInt64 rowBytes,
                    SInt32 bitsPerPixel, SInt32 planes) {
  if (bitsPerPixel == 8 && planes >= 3) {
    // A fourth plane is the alpha (as ImageMagick, GraphicsMagick and Pillow take it).
    for (SInt64 i = 0; i < width; ++i) {
      row[4 * i] = planes == 4 ? line[3 * bytesPerLine + i] : 0;
      row[4 * i + 1] = line[i];
      row[4 * i + 2] = line[bytesPerLine + i];
      row[4 * i + 3] = line[2 * bytesPerLine + i];
    }
  } else if (bitsPerPixel == 1 && planes > 1) {
    // Plane p holds bit p of each index: two planes make 2-bit pixels, three or four
    // make 4-bit ones.
    std::memset(row, 0, std::size_t(rowBytes));
    for (SInt64 i = 0; i < width; ++i) {
      const SInt64 byte = i >> 3;
      const int shift = 7 - int(i & 7);
      UInt8 v = 0;
      for (int p = 0; p < planes; ++p) v |= UInt8(((line[p * bytesPerLine + byte] >> shift) & 1) << p);
      if (planes == 2)
        row[i >> 2] |= UInt8(v << (6 - 2 * (i & 3)));
      else
        row[i >> 1] |= (i & 1) ? v : UInt8(v << 4);
    }
  } else {
    std::memcpy(row, line, std::size_t(std::min(bytesPerLine, rowBytes)));
  }
}

}  // namespace

SInt64 decodePCXRows(const CodecReadArgs& args, const UInt8* data, SInt64 length, SInt64 width, SInt64 height,
                     SInt64 bytesPerLine, SInt32 bitsPerPixel, SInt32 planes, bool* cancelled,
                     SInt64* consumed, bool* runPastLine) {
  *cancelled = false;
  if (consumed) *consumed = 0;
  if (runPastLine) *runPastLine = false;
  const SInt64 lineBytes = bytesPerLine * planes;
  std::vector<UInt8> line(std::size_t(lineBytes), 0);
  SInt64 at = 0, row = 0, filled = 0;
  while (row < height) {
    // Fill one scanline (the planes of one row together); a run never goes on past it.
    while (filled < lineBytes) {
      if (at >= length) break;
      const UInt8 b = data[at++];
      if (b >= 0xC0) {
        if (at >= length) break;
        const UInt8 runByte = data[at++];
        const SInt64 n = b & 0x3F;
        if (n > lineBytes - filled) {
          if (runPastLine) *runPastLine = true;
          return row;
        }
        std::memset(line.data() + filled, runByte, std::size_t(n));
        filled += n;
      } else {
        line[std::size_t(filled++)] = b;
      }
    }
    if (filled < lineBytes) break;  // the data ended
    // The world grows with the rows that arrive: a header's height buys nothing.
    if (!codecWorldHoldRow(args, row, height)) return -1;
    const ODGWorld* world = args.document->bildPtr()->BildODGWorldPtr;
    putPCXScanline(line.data(), world->pixels + row * world->rowBytes, width, bytesPerLine, world->rowBytes,
                   bitsPerPixel, planes);
    filled = 0;
    ++row;
    if (consumed) *consumed = at;
    if (codecRowCancelled(args, row, height)) {
      *cancelled = true;
      return row;
    }
  }
  return row;
}

bool pcxPageWhole(const UInt8* page, SInt64 length) {
  if (!page || length < kPCXHeaderBytes || page[0] != 0x0A) return false;
  const SInt64 height = SInt64(pcxLE16(page + 10)) - SInt64(pcxLE16(page + 6)) + 1;
  const SInt64 lineBytes = SInt64(pcxLE16(page + 66)) * std::max<SInt64>(page[65], 1);
  if (height < 1 || lineBytes < 1) return false;
  // The run-length stream walked as decodePCXRows reads it, nothing written.
  SInt64 at = kPCXHeaderBytes;
  for (SInt64 row = 0; row < height; ++row) {
    for (SInt64 filled = 0; filled < lineBytes;) {
      if (at >= length) return false;
      const UInt8 b = page[at++];
      if (b < 0xC0) {
        ++filled;
        continue;
      }
      if (at >= length) return false;
      ++at;
      filled += b & 0x3F;
      if (filled > lineBytes) return false;
    }
  }
  // A 256-colour page with bytes after its rows holds its palette at its end, as
  // readPCXImage reads it: without the marker there the palette is cut.
  const bool paletted = page[3] == 8 && page[65] <= 1;
  return !paletted || at >= length || pcxEndPaletteWhole(page, length);
}

bool pcxLayoutTaken(int bitsPerPixel, int planes) {
  // Only the layouts a merge handles: one plane, two to four 1-bit planes, 8 bits in 3 or 4.
  const bool onePlane = planes == 1 && (bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8);
  return onePlane || (bitsPerPixel == 1 && planes >= 2 && planes <= 4) ||
         (bitsPerPixel == 8 && (planes == 3 || planes == 4));
}

bool readPCXImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 4) return false;
  const UInt8* h = args.bytes;
  if (args.length < kPCXHeaderBytes) {
    // The first bytes of a PCX header (maker, version, run-length coding, bits a pixel)
    // and the file ends before the rest: a cut PCX file, not one of no format.
    const UInt8 bits = h[3];
    if ((h[0] == 0x0A || h[0] == 0xCD) && (h[1] == 0 || h[1] == 2 || h[1] == 3 || h[1] == 5) && h[2] == 1 &&
        (bits == 1 || bits == 2 || bits == 4 || bits == 8))
      refuseDamagedFile(args.context, args.fileName, "it ends inside its header", args.alertKind);
    return false;
  }
  const UInt8 maker = h[0], version = h[1], encoding = h[2], bits = h[3];
  SInt32 planes = h[65];
  if (planes == 0) planes = 1;
  if ((maker != 0x0A && maker != 0xCD) || (version != 0 && version != 2 && version != 3 && version != 5) ||
      encoding != 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8) || planes > 4)
    return false;
  const SInt64 xmin = pcxLE16(h + 4), ymin = pcxLE16(h + 6), xmax = pcxLE16(h + 8), ymax = pcxLE16(h + 10);
  const SInt64 width = xmax - xmin + 1, height = ymax - ymin + 1;
  const SInt64 bytesPerLine = pcxLE16(h + 66);
  if (width < 1 || height < 1) return false;
  if (!pcxLayoutTaken(bits, planes)) return false;
  const bool rgb = bits == 8 && planes >= 3;
  // A scanline must hold the row's pixels.
  if (bytesPerLine < (width * (planes == 1 ? bits : bits == 8 ? 8 : 1) + 7) / 8) return false;

  ODDocumentData* document = args.document;
  T_BildRecS* rec = document->bildPtr();
  // Three 1-bit planes index 8 colours, held in 4-bit pixels.
  const SInt32 indexBits = SInt32(bits) * planes;
  const SInt32 depth = rgb ? 32 : indexBits == 3 ? 4 : indexBits;
  const SInt64 xdpi = pcxLE16(h + 12), ydpi = pcxLE16(h + 14);
  startLoadTiming(document);
  setImageDimensions(document, width, height);
  rec->BitsProPixel = depth;
  rec->Xdpi = xdpi < 30 || xdpi > 1000 ? 72 : double(xdpi);
  rec->Ydpi = ydpi < 30 || ydpi > 1000 ? 72 : double(ydpi);
  codecSetFormat(document, maker == 0xCD ? "SCR" : "PCX", FOUR_CHAR_CODE("PCXx"));
  bool inverted = false;
  if (depth <= 8) {
    readPCXPalette(h, args.length, indexBits, version == 3, rec->Palette);
    inverted = normalizeBilevelPalette(depth, rec->Palette);
  }

  if (!codecCreateWorldForArrivingRows(args, width, height, depth)) {
    stopLoadTiming(document);
    return false;
  }
  bool cancelled = false, runPastLine = false;
  SInt64 consumed = 0;
  const SInt64 rows = decodePCXRows(args, args.bytes + kPCXHeaderBytes, args.length - kPCXHeaderBytes, width, height,
                                    bytesPerLine, bits, planes, &cancelled, &consumed, &runPastLine);
  stopLoadTiming(document);
  if (cancelled || rows < 0) {
    setCurrentImageContext(document, nullptr);
    return false;
  }
  // A picture whose data ended early is the rows that arrived.
  codecEndWorldAtRow(args, rows);
  ODGWorld* world = rec->BildODGWorldPtr;
  if (inverted)
    for (SInt64 i = 0, n = world->rowBytes * world->height; i < n; ++i) world->pixels[i] = UInt8(~world->pixels[i]);
  // A 256-colour palette lies behind the pixel data, after its marker byte 12. When the
  // last 768 bytes are not it, the end of the file is missing and they would be pixel
  // bytes taken as colours: the entries that arrived are kept, the rest black, and the
  // file is damaged.
  // A file that ends with its pixel data has no palette: grey, as a short one.
  bool paletteCut = false;
  const SInt64 marker = kPCXHeaderBytes + consumed;
  if (depth == 8 && rows == height && marker < args.length && !pcxEndPaletteWhole(args.bytes, args.length)) {
    paletteCut = true;
    clearPalette(rec->Palette);
    if (args.bytes[marker] == kPCXPaletteMarker) {
      const SInt64 entries = std::min<SInt64>((args.length - marker - 1) / 3, 256);
      const UInt8* e = args.bytes + marker + 1;
      for (SInt64 i = 0; i < entries; ++i) setPCXEntry256(&rec->Palette[i], e[3 * i], e[3 * i + 1], e[3 * i + 2]);
    }
  }
  // The file ends with its last row: it has no palette at all, and its bytes before the
  // end are pixels, not colours. Its samples show as grey levels, as Pillow shows them,
  // but the colours they index are lost: the file is damaged.
  const bool noPalette = depth == 8 && planes == 1 && rows == height && marker >= args.length;
  if (noPalette) fillGrayPalette(rec->Palette, 8, false);
  // The rows end where the palette's marker stands: rows that end elsewhere (inside the
  // palette, or before bytes that are no marker) were decoded from damaged runs.
  const bool rowsMissPalette = depth == 8 && rows == height && !paletteCut && !noPalette &&
                               (marker > args.length - kPCXEndPaletteBytes - 1 ||
                                args.bytes[marker] != kPCXPaletteMarker);
  commitODGWorldToCurrentLayer(document, rgb && planes == 4, false);
  if (runPastLine)
    reportDamagedImageData(args.context, args.fileName, "a run goes on past its scanline's end", args.alertKind);
  else if (rows < height)
    reportIncompleteImageData(args.fileName);
  else if (paletteCut)
    reportDamagedImageData(args.context, args.fileName, "its 256-colour palette is cut short", args.alertKind);
  else if (noPalette)
    reportDamagedImageData(args.context, args.fileName, "its 256-colour palette is missing", args.alertKind);
  else if (rowsMissPalette)
    reportDamagedImageData(args.context, args.fileName, "its rows do not end at its 256-colour palette",
                           args.alertKind);
  return true;
}

bool readPCXImageRequest(DetectionRequest& request) { return readPCXImage(codecReadArgsFrom(request)); }

void registerPCXProbeReader() { registerProbeReader(probeRowForReader("readPCXImage"), readPCXImageRequest); }

// ---- Writing ----------------------------------------------------------------------------

void encodePCXPlaneRow(const UInt8* bytes, SInt64 n, std::vector<UInt8>* out) {
  SInt64 i = 0;
  while (i < n) {
    const UInt8 b = bytes[i];
    SInt64 run = 1;
    while (i + run < n && run < 63 && bytes[i + run] == b) ++run;
    if (run >= 2) {
      out->push_back(UInt8(0xC0 + run));
      out->push_back(b);
    } else if (b > 0x3F) {
      out->push_back(0xC1);
      out->push_back(b);
    } else {
      out->push_back(b);
    }
    i += run;
  }
}

namespace {

/// What the writer decided about the image.
struct PCXOutput {
  SInt32 imageBits = 0;
  UInt8 fileBits = 0;
  SInt32 planes = 1;
  SInt64 bytesPerLine = 0;
  bool pad = false;              // a zero byte after each plane's coded bytes
  bool invertedBilevel = false;  // 1-bit pixels whose entry 0 is white go out inverted
  // The document's alpha (inverted: 255 transparent), a fourth 8-bit plane of 32-bit
  // pixels; null without one.
  const UInt8* alpha = nullptr;
  SInt64 alphaRowBytes = 0, alphaStep = 1;
  RGBColor palette[256];
};

/// The 128-byte header: version 5, run-length coding, the header palette up to 7 bits.
void writePCXHeader(const CodecWriteArgs& args, const PCXOutput& out, std::vector<UInt8>* file) {
  file->assign(std::size_t(kPCXHeaderBytes), 0);
  UInt8* h = file->data();
  const auto put16 = [h](std::size_t at, SInt64 v) {
    h[at] = UInt8(v);
    h[at + 1] = UInt8(v >> 8);
  };
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = out.fileBits;
  put16(8, args.width - 1);
  put16(10, args.height - 1);
  const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
  put16(12, std::clamp<SInt64>(std::lround(rec ? rec->Xdpi : 72), 0, 65535));
  put16(14, std::clamp<SInt64>(std::lround(rec ? rec->Ydpi : 72), 0, 65535));
  if (out.imageBits <= 7) {
    for (int i = 0; i < (1 << out.imageBits) && i < 16; ++i) {
      RGBColor c = out.palette[i];
      if (out.invertedBilevel) c = i == 0 ? RGBColor{0, 0, 0} : RGBColor{65535, 65535, 65535};
      h[16 + 3 * i] = UInt8(c.red >> 8);
      h[17 + 3 * i] = UInt8(c.green >> 8);
      h[18 + 3 * i] = UInt8(c.blue >> 8);
    }
  }
  h[65] = UInt8(out.planes);
  put16(66, out.bytesPerLine);
  put16(68, 1);
}

/// One plane: the row's packed bytes.
void writePCXPackedRow(const UInt8* row, const PCXOutput& out, SInt64 width, std::vector<UInt8>& plane,
                       std::vector<UInt8>* file) {
  const SInt64 packed = computePackedRowBytes(out.imageBits, width);
  for (SInt64 i = 0; i < packed; ++i) plane[std::size_t(i)] = out.invertedBilevel ? UInt8(~row[i]) : row[i];
  encodePCXPlaneRow(plane.data(), packed, file);
  if (out.pad) file->push_back(0);
}

/// Three 8-bit planes, red, green and blue, of 32-bit pixels, and the alpha's fourth.
void writePCXRGBRow(const UInt8* row, const UInt8* alpha, const PCXOutput& out, SInt64 width,
                    std::vector<UInt8>& plane, std::vector<UInt8>* file) {
  for (int p = 0; p < out.planes; ++p) {
    for (SInt64 x = 0; x < width; ++x)
      plane[std::size_t(x)] =
          p < 3 ? row[4 * x + 1 + p] : UInt8(255 - alpha[x * out.alphaStep + out.alphaStep - 1]);
    encodePCXPlaneRow(plane.data(), width, file);
    if (out.pad) file->push_back(0);
  }
}

/// Four 1-bit planes of 4-bit pixels (2-bit rows widened first): plane p holds bit p.
void writePCXFourPlaneRow(const UInt8* row, const PCXOutput& out, SInt64 width, std::vector<UInt8>& plane,
                          std::vector<UInt8>& widened, std::vector<UInt8>* file) {
  const UInt8* nibbles = row;
  if (out.imageBits == 2) {
    expand2BitTo4BitPixels(row, widened.data(), computePackedRowBytes(2, width));
    nibbles = widened.data();
  }
  for (int p = 0; p < 4; ++p) {
    std::fill(plane.begin(), plane.end(), 0);
    for (SInt64 x = 0; x < width; ++x) {
      const UInt8 v = (x & 1) ? nibbles[x >> 1] & 0x0F : nibbles[x >> 1] >> 4;
      if ((v >> p) & 1) plane[std::size_t(x >> 3)] |= UInt8(0x80 >> (x & 7));
    }
    encodePCXPlaneRow(plane.data(), out.bytesPerLine, file);
  }
}

}  // namespace

bool writePCXImage(const CodecWriteArgs& args) {
  const SInt64 width = args.width, height = args.height;
  if (!args.image || width < 1 || height < 1 || width > 65535 || height > 65535) return false;
  if (SInt64(CGBitmapContextGetWidth(args.image)) < width || SInt64(CGBitmapContextGetHeight(args.image)) < height)
    return false;
  PCXOutput out;
  out.imageBits = SInt32(CGBitmapContextGetBitsPerPixel(args.image));
  CGPtr<CGContext> copy;
  CGContextRef image = args.image;
  if (out.imageBits != 1 && out.imageBits != 2 && out.imageBits != 4 && out.imageBits != 8 && out.imageBits != 32) {
    // 16- and 64-bit pictures go as 8-bit colour planes from a 32-bit copy.
    copy = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
    if (!copy) return false;
    const CGRect whole = CGRectMake(0, 0, CGFloat(width), CGFloat(height));
    ODQCopyContextRect(args.image, copy.get(), nullptr, whole, whole);
    image = copy.get();
    out.imageBits = 32;
  }
  const UInt8* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  const SInt64 sourceRowBytes = SInt64(CGBitmapContextGetBytesPerRow(image));
  if (!pixels) return false;

  CGColorSpaceRef space = CGBitmapContextGetColorSpace(image);
  const bool greyPixels = space && CGColorSpaceGetModel(space) == kCGColorSpaceModelMonochrome;
  if (greyPixels && out.imageBits <= 8) {
    // Grey pixels are their own levels, black first.
    fillGrayPalette(out.palette, out.imageBits, false);
  } else if (args.document) {
    std::copy(args.document->bildPtr()->Palette, args.document->bildPtr()->Palette + 256, out.palette);
  } else {
    fillGrayPalette(out.palette, std::min(out.imageBits, 8), false);
  }
  const bool fourPlanes = out.imageBits == 2 || out.imageBits == 4;
  const bool threePlanes = out.imageBits == 32;
  out.fileBits = fourPlanes ? 1 : threePlanes ? 8 : UInt8(out.imageBits);
  out.planes = fourPlanes ? 4 : threePlanes ? 3 : 1;
  if (threePlanes && args.alpha && SInt64(CGBitmapContextGetWidth(args.alpha)) >= width &&
      SInt64(CGBitmapContextGetHeight(args.alpha)) >= height) {
    const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(args.alpha));
    out.alpha = static_cast<const UInt8*>(CGBitmapContextGetData(args.alpha));
    if ((bits == 8 || bits == 16) && out.alpha) {
      out.alphaRowBytes = SInt64(CGBitmapContextGetBytesPerRow(args.alpha));
      out.alphaStep = bits / 8;
      out.planes = 4;
    } else {
      out.alpha = nullptr;
    }
  }
  out.invertedBilevel = out.imageBits == 1 && isPCXWhite(out.palette[0]);
  if (fourPlanes) {
    out.bytesPerLine = (width + 7) / 8;
  } else {
    out.bytesPerLine = threePlanes ? width : computePackedRowBytes(out.imageBits, width);
    out.pad = out.bytesPerLine & 1;
    out.bytesPerLine += out.pad ? 1 : 0;
  }

  std::vector<UInt8> file;
  writePCXHeader(args, out, &file);
  const SInt64 packedBytes = computePackedRowBytes(out.imageBits, width);
  std::vector<UInt8> plane(std::size_t(std::max<SInt64>(out.bytesPerLine, packedBytes * 2) + 8), 0);
  std::vector<UInt8> widened(std::size_t(packedBytes * 2 + 8), 0);
  file.reserve(std::size_t(kPCXHeaderBytes + height * out.bytesPerLine * out.planes / 2 + 1024));
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* row = pixels + y * sourceRowBytes;
    if (threePlanes)
      writePCXRGBRow(row, out.alpha ? out.alpha + y * out.alphaRowBytes : nullptr, out, width, plane, &file);
    else if (fourPlanes)
      writePCXFourPlaneRow(row, out, width, plane, widened, &file);
    else
      writePCXPackedRow(row, out, width, plane, &file);
    if (args.progress) {
      UInt8 cancel = 0;
      reportProgressStoreCancelByte(args.progress, SInt32((y + 1) * 100 / height), &cancel);
      if (cancel) return false;
    }
  }
  if (out.imageBits == 8) {
    file.push_back(0x0C);
    for (int i = 0; i < 256; ++i)
      file.insert(file.end(), {UInt8(out.palette[i].red >> 8), UInt8(out.palette[i].green >> 8),
                               UInt8(out.palette[i].blue >> 8)});
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("PCXx"), file.data(), SInt64(file.size()));
}

}  // namespace od
