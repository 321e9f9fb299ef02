/*
 * Reads and writes IBL, QTL and Cybook pages, and writes Chyron pictures and 16 x 16 icons. The
 * readers check the size against the bytes present before they start a world, fill it row by row
 * and then hand it to the shared finishing call. The writers bring the image to 32-bit X, R, G, B
 * rows, directly or through a white canvas, build the whole file in memory and write it in one
 * call at the end. The document's alpha reaches them inverted, 0 for opaque, and is turned round
 * where a format stores opacity.
 */
#include "Backend/Formats/Minor/Legacy/IBLT2BChyron.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Raster/PC/IconWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

namespace {

// Four pixels share a byte, so a row is 24 bytes and the page 96 x 144 / 4 = 3,456.
constexpr SInt64 kT2BWidth = 96, kT2BHeight = 144, kT2BBytes = kT2BWidth * kT2BHeight / 4;

/// The image as 32-bit (X, R, G, B) rows: the context itself, or a copy of another kind.
struct XRGBRows {
  // Owns the pixels base points to when a copy was needed, so the struct must live as long as base
  // is used.
  CGPtr<CGContext> copy;
  // Stays null when the copy could not be made; callers test it before reading rows.
  const UInt8* base = nullptr;
  SInt64 rowBytes = 0;
  XRGBRows(CGContextRef image, SInt64 width, SInt64 height) {
    CGContextRef source = image;
    // A 32-bit context larger than asked for is used directly, with its own rowBytes; a smaller
    // one would be read past its edge and is therefore copied.
    if (CGBitmapContextGetBitsPerPixel(image) != 32 || SInt64(CGBitmapContextGetWidth(image)) < width ||
        SInt64(CGBitmapContextGetHeight(image)) < height) {
      copy = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
      if (!copy) return;
      const CGRect whole = CGRectMake(0, 0, CGFloat(width), CGFloat(height));
      ODQCopyContextRect(image, copy.get(), nullptr, whole, whole);
      source = copy.get();
    }
    base = static_cast<const UInt8*>(CGBitmapContextGetData(source));
    rowBytes = SInt64(CGBitmapContextGetBytesPerRow(source));
  }
};

/// The opacity (0 to 255) of the save road's inverted alpha at (x, y); 255 without one.
struct Opacity {
  const UInt8* base = nullptr;
  SInt64 rowBytes = 0, step = 1;
  Opacity(CGContextRef alpha, SInt64 width, SInt64 height) {
    // An alpha smaller than the picture is ignored as a whole, so base stays null and each pixel
    // counts as opaque.
    if (!alpha || SInt64(CGBitmapContextGetWidth(alpha)) < width || SInt64(CGBitmapContextGetHeight(alpha)) < height)
      return;
    const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(alpha));
    if (bits != 8 && bits != 16) return;
    base = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
    rowBytes = SInt64(CGBitmapContextGetBytesPerRow(alpha));
    step = bits / 8;
  }
  // Takes the last byte of each sample: with 16 bits, x = 3 reads byte 2 x 3 + 1 = 7 of the row. A
  // stored 0 gives 255.
  UInt8 at(SInt64 x, SInt64 y) const { return base ? UInt8(255 - base[y * rowBytes + x * step + step - 1]) : 255; }
};

void putLE16(std::vector<UInt8>& b, std::size_t at, UInt32 v) {
  b[at] = UInt8(v);
  b[at + 1] = UInt8(v >> 8);
}
void putLE32(std::vector<UInt8>& b, std::size_t at, UInt32 v) {
  putLE16(b, at, v & 0xFFFF);
  putLE16(b, at + 2, v >> 16);
}

}  // namespace

// ---- IBL and QTL --------------------------------------------------------------------------

bool readIBLQTLImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8) return false;
  const std::string ext = minorExtension(args);
  if (ext != "IBL" && ext != "QTL") return false;
  const SInt64 width = minorBE32(args.bytes), height = minorBE32(args.bytes + 4);
  // The pixels must be there: a header claiming 2^31 pixels in a few bytes buys nothing.
  if (width <= 0 || height <= 0 || (args.length - 8) / 2 / width < height) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  // Spreads five bits over eight so that 31 becomes 248 + 7 = 255 and 16 becomes 132. Shifting
  // right by three gives the five bits back, so reading and writing again keeps the colours.
  const auto five = [](UInt32 v) { return UInt8(v * 8 + v / 4); };
  bool someClear = false, someSet = false;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* s = args.bytes + 8 + 2 * y * width;
    UInt8* d = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x, s += 2, d += 4) {
      const UInt32 v = minorBE16(s);
      const bool opaque = v & 0x8000;
      someSet = someSet || opaque;
      someClear = someClear || !opaque;
      d[0] = opaque ? 255 : 0;
      d[1] = five((v >> 10) & 31);
      d[2] = five((v >> 5) & 31);
      d[3] = five(v & 31);
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  // An alpha of one value only (all opaque or all clear) says nothing: none is kept.
  finishMinorWorldWithAlpha(args, "IBL / QTL", ext == "IBL" ? FOUR_CHAR_CODE(".IBL") : FOUR_CHAR_CODE(".QTL"),
                            someSet && someClear);
  return true;
}

bool writeIBLQTLImage(const CodecWriteArgs& args, bool ibl) {
  const SInt64 width = args.width, height = args.height;
  if (!args.image || width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  XRGBRows rows(args.image, width, height);
  if (!rows.base) return false;
  const Opacity opacity(args.alpha, width, height);
  std::vector<UInt8> file(std::size_t(8 + 2 * width * height));
  // Big-endian: i = 0 takes the top byte, shifted by 24, and i = 3 the lowest.
  for (int i = 0; i < 4; ++i) {
    file[std::size_t(i)] = UInt8(width >> (24 - 8 * i));
    file[std::size_t(4 + i)] = UInt8(height >> (24 - 8 * i));
  }
  UInt8* out = file.data() + 8;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* p = rows.base + y * rows.rowBytes;
    for (SInt64 x = 0; x < width; ++x, p += 4, out += 2) {
      // Components lose their low three bits without rounding (24 becomes 3). Bit 15 needs full
      // opacity, so even 254 is written as clear.
      const UInt32 v = UInt32(p[1] >> 3) << 10 | UInt32(p[2] >> 3) << 5 | UInt32(p[3] >> 3) |
                       (opacity.at(x, y) == 255 ? 0x8000u : 0u);
      out[0] = UInt8(v >> 8);
      out[1] = UInt8(v);
    }
  }
  return codecWriteFile(args, ibl ? FOUR_CHAR_CODE(".IBL") : FOUR_CHAR_CODE(".QTL"), file.data(), SInt64(file.size()));
}

// ---- Cybook T2B ---------------------------------------------------------------------------

bool readT2BImage(const CodecReadArgs& args) {
  // The exact length is the only sign of this format that is tested; no extension or signature is
  // looked at.
  if (!args.document || !args.bytes || args.length != kT2BBytes) return false;
  ODGWorld* world = startMinorWorld(args, kT2BWidth, kT2BHeight, 8);
  if (!world) return false;
  fillGrayPalette(args.document->bildPtr()->Palette, 8, false);
  for (SInt64 y = 0; y < kT2BHeight; ++y) {
    UInt8* d = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < kT2BWidth; ++x) {
      const UInt8 b = args.bytes[y * 24 + x / 4];
      // The leftmost pixel sits in the top two bits: 0x1B is 0, 1, 2, 3 and gives 0, 85, 170 and
      // 255, which are indices into the grey palette.
      d[x] = UInt8(((b >> (6 - 2 * (x % 4))) & 3) * 85);
    }
  }
  finishMinorWorld(args, "Cybook t2b", FOUR_CHAR_CODE(".T2B"));
  return true;
}

bool writeT2BImage(const CodecWriteArgs& args) {
  if (!args.image) return false;
  // The page is painted white first: the margins a fitted picture leaves are paper.
  CGPtr<CGContext> page(createFittedWhiteCanvas(args.image, kT2BWidth, kT2BHeight));
  if (!page) return false;
  const UInt8* base = static_cast<const UInt8*>(CGBitmapContextGetData(page.get()));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(page.get()));
  std::vector<UInt8> file(std::size_t(kT2BBytes), 0);
  for (SInt64 y = 0; y < kT2BHeight; ++y)
    for (SInt64 x = 0; x < kT2BWidth; ++x) {
      const UInt8* p = base + y * rowBytes + 4 * x;
      // The weights add up to 100, so l is the grey value times 100, from 0 to 25,500.
      const UInt32 l = 30u * p[1] + 59u * p[2] + 11u * p[3];
      // Grey 100 gives 10,000 and level 1; 192 gives 19,200 and level 2; 193 gives 19,300 and
      // level 3.
      const UInt8 level = l < 6500 ? 0 : l < 12900 ? 1 : l > 19299 ? 3 : 2;
      // The four pixels are joined with OR, which relies on the buffer starting as zeros.
      file[std::size_t(y * 24 + x / 4)] |= UInt8(level << (6 - 2 * (x % 4)));
    }
  return codecWriteFile(args, FOUR_CHAR_CODE(".T2B"), file.data(), SInt64(file.size()));
}

// ---- Chyron Liberty Paint -----------------------------------------------------------------

void packChyronRow(const UInt8* row, SInt64 width, std::vector<UInt8>* codes, std::vector<UInt8>* values) {
  // All four bytes are compared, so a change of opacity alone ends a run.
  const auto pixel = [row](SInt64 x) {
    UInt32 v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
  };
  const auto value = [&](SInt64 x) {
    const UInt8* p = row + 4 * x;
    values->insert(values->end(), {p[1], p[2], p[3], p[0]});
  };
  SInt64 x = 0;
  while (x < width) {
    // Limited to 128 so that run - 1 fits below 0x80: 300 equal pixels give codes 127, 127 and 43
    // with one value each.
    SInt64 run = 1;
    while (x + run < width && run < 128 && pixel(x + run) == pixel(x)) ++run;
    if (run >= 2) {
      codes->push_back(UInt8(run - 1));
      value(x);
      x += run;
      continue;
    }
    // A literal grows while each pixel differs from the one before, so it takes the first pixel of
    // a following pair with it: 1, 2, 3, 3 becomes a literal of three (0x82) and a literal of one
    // (0x80).
    SInt64 count = 1;
    while (x + count < width && count < 128 && pixel(x + count) != pixel(x + count - 1)) ++count;
    codes->push_back(UInt8((count - 1) | 0x80));
    for (SInt64 i = 0; i < count; ++i) value(x + i);
    x += count;
  }
}

bool writeChyronIMImage(const CodecWriteArgs& args) {
  const SInt64 width = args.width, height = args.height;
  // Both sides go into 16-bit header fields.
  if (!args.image || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  CGPtr<CGContext> canvas(createFittedWhiteCanvas(args.image, width, height));
  if (!canvas) return false;
  const UInt8* base = static_cast<const UInt8*>(CGBitmapContextGetData(canvas.get()));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(canvas.get()));
  // Byte 0 of each pixel is its opacity: the document's alpha, opaque without one.
  const Opacity opacity(args.alpha, width, height);
  // codes and values grow over the whole picture, while packets end with their row because rows
  // are packed one at a time.
  std::vector<UInt8> row(std::size_t(4 * width)), codes, values;
  for (SInt64 y = 0; y < height; ++y) {
    std::memcpy(row.data(), base + y * rowBytes, row.size());
    for (SInt64 x = 0; x < width; ++x) row[std::size_t(4 * x)] = opacity.at(x, y);
    packChyronRow(row.data(), width, &codes, &values);
    // A cancel ends the save as a failure: nothing of the new file is kept.
    UInt8 cancel = 0;
    if (args.progress) reportProgressStoreCancelByte(args.progress, SInt32((y + 1) * 100 / height), &cancel);
    if (cancel) return false;
  }
  // Zeros fill the fields not set below; the last field, at 2114, ends exactly at 2118, where the
  // values begin.
  std::vector<UInt8> file(2118, 0);
  putLE16(file, 0, 0xDDCC);
  putLE16(file, 2, 256);
  putLE16(file, 8, 65);
  putLE16(file, 10, 1);
  putLE32(file, 12, 2048);
  putLE16(file, 16, 33);
  putLE16(file, 18, 1);
  putLE32(file, 20, 2060);
  putLE16(file, 26, 1);
  putLE16(file, 2048, 1);
  putLE16(file, 2064, UInt32(width));
  putLE16(file, 2066, UInt32(height));
  putLE16(file, 2068, 15);
  putLE16(file, 2094, UInt32(width));
  putLE16(file, 2096, UInt32(height));
  // Rounded up to a multiple of 256: 256 codes give 256, 257 give 512. The codes themselves are
  // written without padding.
  putLE32(file, 2110, UInt32((codes.size() + 255) / 256 * 256));
  // Where the codes start. It holds only while the values are appended before them, as below.
  putLE32(file, 2114, UInt32(2118 + values.size()));
  file.insert(file.end(), values.begin(), values.end());
  file.insert(file.end(), codes.begin(), codes.end());
  return codecWriteFile(args, FOUR_CHAR_CODE(".IM "), file.data(), SInt64(file.size()));
}

// ---- 16 x 16 icon -------------------------------------------------------------------------

bool writeIcon16Image(const CodecWriteArgs& args) {
  if (!args.image || args.width <= 0 || args.height <= 0) return false;
  CGPtr<CGContext> icon(createFittedWhiteCanvas(args.image, 16, 16));
  if (!icon) return false;
  CGPtr<CGContext> mask;
  if (args.alpha) {
    // The inverted alpha in the same place; the margins are opaque (0) like the paper.
    mask = CGPtr<CGContext>(ODQCreateGrayBitmapContext(16, 16, 8));
    if (!mask) return false;
    std::memset(CGBitmapContextGetData(mask.get()), 0, CGBitmapContextGetBytesPerRow(mask.get()) * 16);
    const FittedPlacement place = fitOntoCanvas(args.width, args.height, 16, 16);
    const CGRect from = CGRectMake(0, 0, CGFloat(args.width), CGFloat(args.height));
    // The rectangle counts from the bottom edge while place.top counts from the top. A 64 x 32
    // image becomes 16 x 8 with top 4, so its lower edge is at 16 - 4 - 8 = 4.
    const CGRect to = CGRectMake(CGFloat(place.left), CGFloat(16 - place.top - place.height), CGFloat(place.width),
                                 CGFloat(place.height));
    ODQCopyContextRect(args.alpha, mask.get(), nullptr, from, to);
  }
  // mask is null when the document has no alpha.
  return writeIconOrCursorFile(args.context, args.document, icon.get(), 16, 16, args.fileName, args.folder, mask.get(),
                               false, args.alertKind, args.progress, args.written);
}

}  // namespace od
