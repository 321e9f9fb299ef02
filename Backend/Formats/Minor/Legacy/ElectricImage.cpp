/*
 * Reads and writes ElectricImage files, which hold a version, a picture count and then pictures
 * back to back, each with its own header, palette and data. The reader turns the first picture
 * into the document's image; later ones become film frames, and each header's data size says where
 * the next picture starts. The writer goes the other way: it normalises an image to 8-bit or
 * 32-bit rows, appends one picture after another to a memory buffer and writes that buffer in one
 * go. Both share one unit scheme, in which a unit is a byte of packed indices or one whole pixel.
 */
#include "Backend/Formats/Minor/Legacy/ElectricImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr UInt32 kEIVersion = 5, kEIMaxPictures = 2047;
// The file head is a 16-bit version and a 32-bit count. A picture head is followed by a 4-byte
// data size and a 4-byte palette head, so colour entries start 32 bytes after the picture does.
constexpr SInt64 kEIFileHead = 6, kEIPictureHead = 24, kEIPaletteHead = 4;
constexpr SInt32 kEIFrameDelay = 30;

// One picture's header as parsed, with dataStart, dataSize and next as file offsets and lengths in
// bytes. The size and next are taken from the file unchecked and may reach past its end, so users
// clamp them first.
struct EIPicture {
  SInt32 top = 0, left = 0, bottom = 0, right = 0;
  int depth = 0, paletteFlag = 0, compression = 0, alpha = 0;
  SInt64 dataStart = 0, dataSize = 0, next = 0;
  RGBColor palette[256] = {};
  SInt64 width() const { return SInt64(right) - left; }
  SInt64 height() const { return SInt64(bottom) - top; }
  // The depth of the bitmap in memory: 24-bit pictures are unpacked into four-byte X, R, G, B
  // pixels, other depths keep their own.
  SInt64 bits() const { return depth == 24 ? 32 : depth; }
};

// Goes through SInt16 to keep the sign: 0xFFF6 is -10, so rectangles may start left of or above
// the origin.
SInt32 eiSigned16(const UInt8* p) { return SInt32(SInt16(UInt16(minorBE16(p)))); }

/// The picture header, data size and palette at pos; false when they do not fit the file.
bool readEIPictureHead(const UInt8* b, SInt64 length, SInt64 pos, EIPicture* p) {
  // Compares against what is left after pos instead of adding to pos; the fixed parts take 32
  // bytes.
  if (pos < 0 || length - pos < kEIPictureHead + 4 + kEIPaletteHead) return false;
  const UInt8* h = b + pos;
  // Bytes 14 to 21 are skipped; the writer below puts the same rectangle there a second time.
  p->top = eiSigned16(h + 4), p->left = eiSigned16(h + 6), p->bottom = eiSigned16(h + 8), p->right = eiSigned16(h + 10);
  p->depth = h[12], p->paletteFlag = h[13], p->compression = h[22], p->alpha = h[23];
  p->dataSize = minorBE32(h + 24);
  // A negative entry count is taken as an empty palette.
  const SInt64 count = std::max<SInt32>(0, eiSigned16(h + 28));
  const SInt64 paletteAt = pos + kEIPictureHead + 4 + kEIPaletteHead;
  if (length - paletteAt < 3 * count) return false;
  // The table holds 256 entries; entries beyond them are passed over.
  std::fill(std::begin(p->palette), std::end(p->palette), RGBColor{});
  for (SInt64 i = 0; i < std::min<SInt64>(count, 256); ++i) {
    const UInt8* e = b + paletteAt + 3 * i;
    assignRGBColor8(&p->palette[i], e[0], e[1], e[2]);
  }
  // Counts all entries, also those beyond 256 that were not kept. With 300 entries in a picture at
  // offset 6, the palette starts at 38 and the data at 938.
  p->dataStart = paletteAt + 3 * count;
  p->next = p->dataStart + p->dataSize;
  return true;
}

bool eiDepthKnown(int depth) { return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 24; }

// Alert kinds 3 and 4 suppress the message, as does a missing context.
void tellEI(const CodecReadArgs& args, const std::string& message) {
  if (args.context && args.alertKind != 3 && args.alertKind != 4)
    reportMessageByMode(*args.context, message, SInt16(args.alertKind));
}

/// The image's rows in a form the writer stores: 8-bit indices or grey levels as they
/// are, anything else as 32-bit (X, R, G, B) rows.
struct EIRows {
  // Owns the converted bitmap, if one was needed. Otherwise base points into the caller's image,
  // which must then outlive this object.
  CGPtr<CGContext> copy;
  const UInt8* base = nullptr;
  SInt64 rowBytes = 0, width = 0, height = 0;
  int depth = 24;
  bool grey = false;
  // On failure base stays null, which is the only sign of it; callers must test base before using
  // the rows.
  EIRows(CGContextRef image, SInt64 w, SInt64 h) : width(w), height(h) {
    if (!image || w < 1 || h < 1) return;
    CGContextRef source = image;
    const bool fits = SInt64(CGBitmapContextGetWidth(image)) >= w && SInt64(CGBitmapContextGetHeight(image)) >= h;
    const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(image));
    const CGColorSpaceModel model = CGColorSpaceGetModel(CGBitmapContextGetColorSpace(image));
    // Only an 8-bit image that covers the wanted size keeps its samples. A 32-bit RGB one is used
    // in place too, but stays at depth 24; the rest is redrawn.
    if (fits && bits == 8 && (model == kCGColorSpaceModelIndexed || model == kCGColorSpaceModelMonochrome)) {
      depth = 8;
      grey = model == kCGColorSpaceModelMonochrome;
    } else if (!fits || bits != 32 || model != kCGColorSpaceModelRGB) {
      copy = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(std::size_t(w), std::size_t(h)));
      if (!copy) return;
      const CGRect whole = CGRectMake(0, 0, CGFloat(w), CGFloat(h));
      ODQCopyContextRect(image, copy.get(), nullptr, whole, whole);
      source = copy.get();
    }
    base = static_cast<const UInt8*>(CGBitmapContextGetData(source));
    rowBytes = SInt64(CGBitmapContextGetBytesPerRow(source));
  }
};

void eiPut16(std::vector<UInt8>& out, UInt32 v) { out.push_back(UInt8(v >> 8)), out.push_back(UInt8(v)); }
void eiPut32(std::vector<UInt8>& out, UInt32 v) { eiPut16(out, v >> 16), eiPut16(out, v & 0xFFFF); }

/// One picture: header, data size, palette, rows (run-length units of one row each).
void appendEIPicture(std::vector<UInt8>& out, const EIRows& rows, const LongRectangleS& rect,
                     const RGBColor* palette, int compression, bool withAlpha, const UInt8* opacity,
                     SInt64 opacityRowBytes, SInt64 opacityStep) {
  const int depth = rows.depth;
  // The alpha byte is written only for 24-bit pictures; indexed and grey ones drop the opacity. It
  // also sets the unit size below, so header and data agree.
  const UInt8 alphaByte = withAlpha && depth == 24 ? 8 : 0;
  eiPut32(out, 0);
  // The rectangle is stored twice, with the depth and the palette flag between the two copies.
  for (int twice = 0; twice < 2; ++twice) {
    eiPut16(out, UInt32(UInt16(SInt16(rect.top))));
    eiPut16(out, UInt32(UInt16(SInt16(rect.left))));
    eiPut16(out, UInt32(UInt16(SInt16(rect.bottom))));
    eiPut16(out, UInt32(UInt16(SInt16(rect.right))));
    if (twice == 0) out.push_back(UInt8(depth)), out.push_back(depth <= 8 ? 1 : 0);
  }
  out.push_back(UInt8(compression));
  out.push_back(alphaByte);
  // The size is not known until the rows are packed, so four zero bytes hold its place and are
  // filled in at the end. An offset is kept, not a pointer, because the vector may move as it
  // grows.
  const std::size_t sizeAt = out.size();
  eiPut32(out, 0);
  if (depth <= 8) {
    eiPut16(out, 256);
    eiPut16(out, 0);
    for (int i = 0; i < 256; ++i) {
      // A grey image has no palette of its own, so it gets a ramp in which index i is the grey
      // level i.
      if (rows.grey) {
        out.insert(out.end(), {UInt8(i), UInt8(i), UInt8(i)});
      } else {
        out.insert(out.end(), {UInt8(palette[i].red >> 8), UInt8(palette[i].green >> 8), UInt8(palette[i].blue >> 8)});
      }
    }
  } else {
    // A 24-bit picture still carries a palette head, here with one black entry, so the reader
    // finds its data 35 bytes after the picture's start.
    eiPut16(out, 1);
    eiPut16(out, 0);
    out.insert(out.end(), {0, 0, 0});
  }
  const std::size_t dataAt = out.size();
  const SInt64 unitBytes = depth <= 8 ? 1 : alphaByte ? 4 : 3;
  // One row of units at a time, however wide the picture is.
  std::vector<UInt8> units(std::size_t(rows.width * unitBytes));
  for (SInt64 y = 0; y < rows.height; ++y) {
    const UInt8* row = rows.base + y * rows.rowBytes;
    if (depth <= 8) {
      std::memcpy(units.data(), row, std::size_t(rows.width));
    } else {
      UInt8* u = units.data();
      for (SInt64 x = 0; x < rows.width; ++x, u += unitBytes) {
        UInt8* colour = u;
        if (alphaByte) {
          // The save road's alpha is inverted (255 transparent); the file stores opacity.
          u[0] = opacity ? UInt8(255 - opacity[y * opacityRowBytes + x * opacityStep + opacityStep - 1]) : 255;
          ++colour;
        }
        // Byte 0 of a 32-bit pixel is the unused X, so the colours are bytes 1 to 3.
        colour[0] = row[4 * x + 1], colour[1] = row[4 * x + 2], colour[2] = row[4 * x + 3];
      }
    }
    if (compression == 0) {
      out.insert(out.end(), units.begin(), units.end());
      continue;
    }
    // Each run is a count byte, length minus one, and the unit once: A A A B becomes 2 A 0 B. With
    // at most 127 units the count byte stays below 128, the range the reader takes as a repeat.
    // Runs end with the row, and a lone unit is written as a run of one.
    for (SInt64 x = 0; x < rows.width;) {
      const UInt8* unit = units.data() + x * unitBytes;
      SInt64 run = 1;
      while (run < 127 && x + run < rows.width && std::memcmp(unit, unit + run * unitBytes, std::size_t(unitBytes)) == 0)
        ++run;
      out.push_back(UInt8(run - 1));
      out.insert(out.end(), unit, unit + unitBytes);
      x += run;
    }
  }
  const UInt32 dataSize = UInt32(out.size() - dataAt);
  // Fills in the data size held open above, high byte first.
  for (int i = 0; i < 4; ++i) out[sizeAt + std::size_t(i)] = UInt8(dataSize >> (24 - 8 * i));
}

}  // namespace

// Unpacks raw or run-length data into pixels and returns the number of units stored, 0 for
// unusable arguments. The data is one stream of units without row marks; short data leaves the
// remaining pixels as they were. The caller's buffer must hold height rows of rowBytes.
SInt64 unpackElectricImageRows(int compression, int alphaByte, int depth, const UInt8* data, SInt64 length,
                               UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height) {
  if (!eiDepthKnown(depth) || width < 1 || height < 1 || length <= 0) return 0;
  const bool runs = compression == 1;
  // In run-length data any non-zero alpha byte means four-byte units; in raw data only the value 8
  // does.
  const SInt64 unitBytes = depth <= 8 ? 1 : depth == 16 ? 2 : (runs ? alphaByte != 0 : alphaByte == 8) ? 4 : 3;
  const SInt64 unitsPerRow = depth <= 8 ? computePackedRowBytes(depth, width) : width;
  // Where a unit goes in its pixel: three-byte units fill bytes 1 to 3.
  const SInt64 pixelBytes = depth <= 8 ? 1 : depth == 16 ? 2 : 4;
  // Three-byte units leave byte 0 of the pixel untouched.
  const SInt64 skip = unitBytes == 3 ? 1 : 0;
  const SInt64 total = unitsPerRow * height;
  SInt64 produced = 0, at = 0;
  // The place follows from the running count alone: with 4 units per row, unit number 5 goes to
  // row 1, column 1. A run may therefore cross a row end, and units beyond the last row are
  // dropped.
  const auto store = [&](const UInt8* unit) {
    if (produced >= total) return;
    const SInt64 y = produced / unitsPerRow, x = produced % unitsPerRow;
    std::memcpy(pixels + y * rowBytes + x * pixelBytes + skip, unit, std::size_t(unitBytes));
    ++produced;
  };
  if (!runs) {
    while (produced < total && length - at >= unitBytes) store(data + at), at += unitBytes;
    return produced;
  }
  while (produced < total && at < length) {
    const UInt8 h = data[at++];
    // A count byte below 128 repeats the next unit h + 1 times; from 128 on, h - 127 separate
    // units follow. So 2 A gives A A A, 129 A B gives A B, and 255 announces 128 units.
    if (h < 128) {
      if (length - at < unitBytes) break;
      for (int i = 0; i <= h; ++i) store(data + at);
      at += unitBytes;
    } else {
      for (int i = 0; i < h - 127 && length - at >= unitBytes; ++i) store(data + at), at += unitBytes;
    }
  }
  return produced;
}

// Returns false only until the first picture is in the document. After that, a bad, oversized or
// cancelled later picture just ends the film, and the result is still true.
bool readElectricImageFile(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kEIFileHead) return false;
  const UInt8* b = args.bytes;
  const SInt64 length = args.length;
  const UInt32 count = minorBE32(b + 2);
  if (minorBE16(b) != kEIVersion || count < 1 || count > kEIMaxPictures) return false;
  // The first picture decides: a file whose first picture cannot be read is not opened.
  EIPicture first;
  if (!readEIPictureHead(b, length, kEIFileHead, &first) || first.compression >= 2 || first.paletteFlag > 1 ||
      first.width() < 1 || first.height() < 1)
    return false;
  // Tested after the other header checks, so the message appears only for a file that otherwise
  // looks like this format.
  if (!eiDepthKnown(first.depth)) {
    tellEI(args, "The ElectricImage file \"" + args.fileName + "\" holds pictures of " + std::to_string(first.depth) +
                     " bits per pixel, which cannot be read.");
    return false;
  }
  T_BildRecS* rec = args.document->bildPtr();
  const SInt64 width = first.width(), height = first.height();
  ODGWorld* world = startMinorWorld(args, width, height, first.bits());
  if (!world) return false;
  rec->DelayZeit = kEIFrameDelay;
  std::copy(std::begin(first.palette), std::end(first.palette), rec->Palette);
  // The stated size may exceed the file; the clamp limits unpacking to the bytes present, so a
  // file cut short still opens with the rows it has.
  const SInt64 firstData = std::clamp<SInt64>(length - first.dataStart, 0, first.dataSize);
  unpackElectricImageRows(first.compression, first.alpha, first.depth, b + first.dataStart, firstData, world->pixels,
                          world->rowBytes, width, height);
  if (codecRowCancelled(args, std::min(first.next, length), length)) return false;
  if (first.depth == 24) {
    finishMinorWorldWithAlpha(args, "ElectricImage", FOUR_CHAR_CODE("EIDI"), first.alpha == 8);
  } else {
    finishMinorWorld(args, "ElectricImage", FOUR_CHAR_CODE("EIDI"), first.depth == 16);
  }
  rec->DelayZeit = kEIFrameDelay;

  // Further pictures are frames, as long as the film's memory follows the data.
  SInt64 budget = retroFilmBudget(length), pos = first.next;
  for (UInt32 i = 1; i < count && pos < length; ++i) {
    EIPicture p;
    if (!readEIPictureHead(b, length, pos, &p)) break;
    // Moves on before the checks below, so that "continue" passes over this picture and goes to
    // the next one.
    pos = p.next;
    if (p.compression >= 2) break;
    if (p.paletteFlag > 1) continue;
    if (!eiDepthKnown(p.depth) || p.width() < 1 || p.height() < 1) {
      tellEI(args, "A picture of " + std::to_string(p.depth) + " bits per pixel in the ElectricImage file \"" +
                       args.fileName + "\" cannot be read; the pictures before it are shown.");
      break;
    }
    // Each frame is charged at 32 bits per pixel whatever its own depth.
    const SInt64 bytes = pictureBytesWithinBudget(p.width(), p.height(), 32, budget);
    if (bytes < 0 || SInt64(rec->FilmBilderAnz) + 1 >= kMaxFilmFrames) break;
    budget -= bytes;
    // The film starts only once a second usable picture turns up, so a file with one picture stays
    // a still image. The image already read is copied in as frame 0, along with its transparency.
    if (!rec->FilmPtr) {
      if (!retroStartFilm(args.document)) break;
      CGPtr<CGContext> zero(copyCurrentImageContext(args.document));
      if (!zero) break;
      retroSetFrame(args.document, 0, zero.get(), kEIFrameDelay, rec->Palette);
      T_FrameRecS& f0 = rec->FilmPtr->BildArr[0];
      f0.FrameTransparentAktiv = rec->TransparentAktiv;
      f0.FrameTransparentIndex = rec->TransparentIndex;
      rec->FilmTyp = FOUR_CHAR_CODE("EIDI");
    }
    const SInt64 n = rec->FilmBilderAnz;
    T_FrameRecS& f = rec->FilmPtr->BildArr[n];
    f.DelayZeit = kEIFrameDelay;
    f.Gueltig = 1;
    f.FramePalettePtr = copyFramePalette(p.palette);
    f.FrameBitsProPixel = SInt32(p.bits());
    // The frame keeps the file's rectangle, including an origin other than 0, 0.
    setLongRectangle(&f.FrameRect, p.left, p.top, p.right, p.bottom);
    ODGWorld* frameWorld = nullptr;
    if (createODGWorld(&frameWorld, p.width(), p.height(), p.bits()) != 0) {
      reportFileError(args.context, memFullErr, "", args.alertKind);
      break;
    }
    const SInt64 data = std::clamp<SInt64>(length - p.dataStart, 0, p.dataSize);
    unpackElectricImageRows(p.compression, p.alpha, p.depth, b + p.dataStart, data, frameWorld->pixels,
                            frameWorld->rowBytes, p.width(), p.height());
    setFilmFrameFromODGWorld(args.document, n, frameWorld);
    disposeODGWorld(&frameWorld);
    // Raised only after the frame has its image, so leaving the loop earlier does not count a
    // half-filled entry.
    rec->FilmBilderAnz = SInt32(n + 1);
    UInt8 stop = 0;
    if (args.progress) reportProgressStoreCancelByte(args.progress, SInt32(std::min(pos, length) * 100 / length), &stop);
    if (stop) {
      // Cancelling here keeps the frames read so far.
      if (args.cancelOut) *args.cancelOut = 1;
      break;
    }
  }
  // The document keeps its first picture's size whatever size the frames have.
  setImageDimensions(args.document, width, height);
  return true;
}

// Builds the whole file in memory first, so a frame that cannot be fetched or converted returns
// false before anything is written. The limit of 32767 comes from the rectangle's signed 16-bit
// edges.
bool writeElectricImageFile(const CodecWriteArgs& args, bool currentImageOnly) {
  if (!args.image || args.width < 1 || args.height < 1 || args.width > 32767 || args.height > 32767) return false;
  ODDocumentData* document = args.document;
  const T_BildRecS* rec = document ? document->bildPtr() : nullptr;
  const bool film = !currentImageOnly && rec && isFrameAnimationFilm(document) && rec->FilmPtr && rec->FilmBilderAnz >= 2;
  // Frames past 2047 are left out, since the reader refuses a higher count.
  const SInt64 pictures = film ? std::min<SInt64>(rec->FilmBilderAnz, kEIMaxPictures) : 1;
  const SInt64 kind = codecOptionInteger(args, "ODSaveOptionElectricImageKind", 0);
  const int compression = kind != 0 ? int(kind & 0xFF) : 0;

  const UInt8* opacity = nullptr;
  SInt64 opacityRowBytes = 0, opacityStep = 1;
  // An alpha bitmap smaller than the image, or of another depth than 8 or 16 bits, is ignored and
  // the pictures are written without alpha. The size test keeps the per-pixel lookup inside the
  // bitmap.
  if (args.alpha && SInt64(CGBitmapContextGetWidth(args.alpha)) >= args.width &&
      SInt64(CGBitmapContextGetHeight(args.alpha)) >= args.height) {
    const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(args.alpha));
    if (bits == 8 || bits == 16) {
      opacity = static_cast<const UInt8*>(CGBitmapContextGetData(args.alpha));
      opacityRowBytes = SInt64(CGBitmapContextGetBytesPerRow(args.alpha));
      opacityStep = bits / 8;
    }
  }
  const bool withAlpha = opacity != nullptr;
  static const RGBColor kNoPalette[256] = {};

  std::vector<UInt8> file;
  eiPut16(file, kEIVersion);
  eiPut32(file, UInt32(pictures));
  for (SInt64 i = 0; i < pictures; ++i) {
    // Picture 0 comes from the image passed in, not from film frame 0; only later pictures are
    // fetched from the film.
    CGContextRef image = args.image;
    LongRectangleS rect{};
    setLongRectangle(&rect, 0, 0, SInt32(args.width), SInt32(args.height));
    const RGBColor* palette = rec ? rec->Palette : kNoPalette;
    if (i > 0) {
      image = getFilmFrameContext(document, i);
      const T_FrameRecS& f = rec->FilmPtr->BildArr[i];
      if (!image) return false;
      rect = f.FrameRect;
      // A frame without its own palette uses the document's.
      if (f.FramePalettePtr) palette = f.FramePalettePtr;
    }
    const SInt64 w = SInt64(rect.right) - rect.left, h = SInt64(rect.bottom) - rect.top;
    // A frame is written at the smaller of its rectangle and its bitmap, so no row reads past the
    // bitmap.
    EIRows rows(image, i > 0 ? std::min<SInt64>(w, SInt64(CGBitmapContextGetWidth(image))) : args.width,
                i > 0 ? std::min<SInt64>(h, SInt64(CGBitmapContextGetHeight(image))) : args.height);
    if (!rows.base) return false;
    // Makes the stored rectangle match the rows: a frame from 10 to 110 whose bitmap is 80 wide is
    // written as 10 to 90.
    if (i > 0) rect.right = SInt32(rect.left + rows.width), rect.bottom = SInt32(rect.top + rows.height);
    // The document's alpha belongs to its image; frames are written opaque.
    appendEIPicture(file, rows, rect, palette, compression, withAlpha, i == 0 ? opacity : nullptr, opacityRowBytes,
                    opacityStep);
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("EIDI"), file.data(), SInt64(file.size()));
}

}  // namespace od
