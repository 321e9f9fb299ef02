#include "Backend/Formats/Raster/GIFReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Raster/GIFLZW.h"
#include "Backend/Formats/TIFF/DeflateRows.h"
#include "Backend/Shared/Film/FrameComposition.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/FirstPictureJob.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/ImageIO/GIFFrames.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr OSType kGIFFilm = FOUR_CHAR_CODE("GIFf");
constexpr OSType kJIFFormat = FOUR_CHAR_CODE("JIFf");
/// Delay of images before any graphic control extension gave one.
constexpr SInt32 kDefaultGIFDelay = 200;

bool hasGIFSignature(const UInt8* bytes, SInt64 length) {
  return length >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

SInt32 readLE16(const UInt8* p) { return SInt32(p[0] | p[1] << 8); }

/// What one file shares between its images.
struct GIFFile {
  ODBContextManager* context;
  ODDocumentData* document;
  const UInt8* bytes;
  SInt64 length;
  SInt32 globalBits;
  UInt8 background;
  SInt32 carriedDelay;
  bool lzw;
  int mode;
  GIFDecoderTables* tables;
  std::string fileName;
  bool globalTable = false;  // the screen descriptor brings a colour table
};

/// One image as readGIFImageBlock delivers it.
struct GIFImage {
  ODGWorld* world = nullptr;
  SInt32 left = 0, top = 0, width = 0, height = 0;
  T_FrameRecS frame{};
  UInt8 localTable = 0;
  /// The code data ended (or broke) before the image was full: the rest is background.
  bool partial = false;
  /// It broke: a code the table cannot hold.
  bool damaged = false;
  /// An index past its colour table, which names no colour.
  bool indexPast = false;
};

/// A comment extension's sub-blocks from *cursor into the record's comment: each
/// sub-block's text without line feeds. The cursor ends on the terminator (or the end).
void appendGIFCommentBlocks(const UInt8* b, SInt64 n, SInt64* cursor, T_BildRecS* r) {
  while (*cursor < n && b[*cursor] != 0) {
    const SInt64 size = b[*cursor];
    const SInt64 start = *cursor + 1, end = std::min(start + size, n);
    std::vector<UInt8> text;
    for (SInt64 i = start; i < end; ++i)
      if (b[i] != 10) text.push_back(b[i]);
    if (!text.empty()) appendBytesToComment(text.data(), SInt64(text.size()), false, &r->KommentarPtr, false);
    *cursor = start + size;
  }
}

/// Handles one extension whose label byte is at *cursor; false when the data ends inside
/// it (the cursor is then past the end).
bool readGIFExtension(GIFFile& f, SInt64* cursor, bool firstImage, T_FrameRecS* frame) {
  const UInt8* b = f.bytes;
  const SInt64 n = f.length;
  if (*cursor >= n) return false;
  const UInt8 label = b[(*cursor)++];
  T_BildRecS* r = f.document->bildPtr();
  switch (label) {
    case 0xF9: {  // graphic control
      if (*cursor >= n) return false;
      const SInt64 size = b[*cursor];
      const SInt64 fields = *cursor + 1;
      if (size >= 4 && fields + 4 <= n) {
        const UInt8 flags = b[fields];
        frame->DelayZeit = readLE16(b + fields + 1) * 10;
        frame->FrameTransparentIndex = b[fields + 3];
        frame->DisposalMethod = (flags >> 2) & 7;
        frame->UserInput = (flags >> 1) & 1;
        frame->FrameTransparentAktiv = flags & 1;
        if (firstImage) {
          if (flags & 1) {
            r->TransparentIndex = b[fields + 3];
            r->TransparentAktiv = 1;
          }
          f.carriedDelay = frame->DelayZeit;
        }
      }
      // The block (any size) and whatever sub-blocks follow it up to the terminator.
      *cursor = fields + size;
      break;
    }
    case 0xFF: {  // application
      if (*cursor >= n) return false;
      const SInt64 idLength = b[*cursor];
      const SInt64 id = *cursor + 1;
      *cursor = id + idLength;
      if (*cursor >= n) return false;
      if (idLength == 11 && std::memcmp(b + id, "NETSCAPE2.0", 11) == 0 && b[*cursor] == 3 && *cursor + 4 <= n) {
        r->FilmLoopAnz = SInt16(readLE16(b + *cursor + 2));
        r->FilmLoop = 1;
      }
      break;
    }
    case 0xFE:
      appendGIFCommentBlocks(b, n, cursor, r);
      break;
    default: break;
  }
  if (!skipGIFSubBlocks(b, n, cursor)) return false;
  ++*cursor;
  return true;
}

/// Reads the colour table of 2^bits entries at *cursor into palette (8-bit values);
/// false when the data ends inside it.
bool readGIFColourTable(const UInt8* b, SInt64 n, SInt64* cursor, SInt32 bits, RGBColor* palette) {
  const SInt64 entries = SInt64(1) << bits;
  if (*cursor + 3 * entries > n) return false;
  for (SInt64 i = 0; i < entries; ++i) {
    const UInt8* p = b + *cursor + 3 * i;
    palette[i] = RGBColor{p[0], p[1], p[2]};
  }
  *cursor += 3 * entries;
  return true;
}

/// The extensions in front of one image and the image. Fills image (its world holds one
/// byte a pixel) and palette (256 entries, 16-bit components); *cursor ends on the next
/// block. False when no image was read.
bool readGIFImageBlock(GIFFile& f, SInt64* cursor, bool firstImage, GIFImage* image, RGBColor* palette) {
  const UInt8* b = f.bytes;
  const SInt64 n = f.length;
  T_BildRecS* r = f.document->bildPtr();
  image->frame.DelayZeit = f.carriedDelay;
  while (*cursor < n && b[*cursor] == 0x21) {
    ++*cursor;
    if (!readGIFExtension(f, cursor, firstImage, &image->frame)) return false;
  }
  if (*cursor >= n || b[*cursor] != 0x2C) return false;
  // A block the data ends inside leaves the cursor at the end.
  if (*cursor + 10 > n) {
    *cursor = n;
    return false;
  }
  const UInt8* d = b + *cursor;
  image->left = readLE16(d + 1);
  image->top = readLE16(d + 3);
  // Width and height are taken as signed 16-bit numbers; zero or negative is no image.
  image->width = SInt16(readLE16(d + 5));
  image->height = SInt16(readLE16(d + 7));
  const UInt8 flags = d[9];
  *cursor += 10;
  if (image->width <= 0 || image->height <= 0) return false;
  SInt32 bits = (flags & 7) + 1;

  std::fill(palette, palette + 256, RGBColor{0, 0, 0});
  if (flags & 0x80) {
    if (!readGIFColourTable(b, n, cursor, bits, palette)) {
      *cursor = n;
      return false;
    }
    image->localTable = 1;
  } else {
    bits = f.globalBits;
    std::copy(f.tables->globalPalette, f.tables->globalPalette + (SInt64(1) << bits), palette);
    if (bits != r->BitsProPixel && r->FilmPtr) image->localTable = 1;
  }
  widenPaletteComponents(bits, palette);

  // The code size and the data sub-blocks joined into one run; a sub-block reaching past
  // the end of the file is cut there and ends the data, and the image is cut even when
  // its pixels came before the end.
  if (*cursor >= n) return false;
  const SInt32 codeSize = b[(*cursor)++];
  std::vector<UInt8> run;
  bool subBlockCut = false;
  while (*cursor < n && b[*cursor] != 0) {
    const SInt64 start = *cursor + 1, end = std::min(start + b[*cursor], n);
    subBlockCut = subBlockCut || start + b[*cursor] > n;
    run.insert(run.end(), b + start, b + end);
    *cursor = end;
  }
  if (*cursor < n) ++*cursor;  // the terminator

  r->Format = f.lzw ? kGIFFilm : kJIFFormat;
  // The world follows the data: a header cannot buy a buffer its data could never fill.
  const SInt64 pixels = SInt64(image->width) * image->height;
  if (pixels > kGIFMaxPixelCount || !layerFitsDataBudget(image->width, image->height, 8, n)) {
    reportPictureSizeRefused(f.context, f.fileName, image->width, image->height, f.mode);
    return false;
  }
  const int created = createODGWorld(&image->world, image->width, image->height, 8);
  if (created != 0) {
    reportFileError(f.context, memFullErr, f.fileName, f.mode);
    return false;
  }
  ODGWorld* world = image->world;
  const SInt64 byteCount = world->rowBytes * world->height;
  std::memset(world->pixels, f.background, std::size_t(byteCount));

  bool read = true;
  if (f.lzw) {
    // Code sizes outside 1 to 8 would index past the decoder's tables: such data is not
    // decoded, the image keeps its background and is damaged.
    if (!isGIFCodeSizeDecodable(codeSize)) {
      image->damaged = true;
    } else {
      const SInt32 clearCode = SInt32(1) << codeSize;
      const SInt32 startWidth = f.tables->widths[codeSize];
      const int decoded = decodeGIFLZWRows(run.data(), world->pixels, startWidth, (SInt32(1) << startWidth) - 1,
                                           clearCode + 2, SInt64(run.size()), clearCode, clearCode + 1, codeSize,
                                           f.tables->widths, f.tables->masks, f.tables->prefix, f.tables->suffix,
                                           f.tables->stack, image->width, image->height, world->rowBytes);
      image->partial = decoded != 0 || subBlockCut;
      image->damaged = decoded == 2;
      // A colour table smaller than the code size's literals: an index past its end has
      // no colour (giftopnm and ImageMagick refuse such a file).
      if (!image->damaged && !image->partial && codeSize > bits && bits < 8 && ((flags & 0x80) || f.globalTable))
        image->indexPast = odgWorldHasIndexPast(world, SInt64(1) << bits);
    }
  } else if (codeSize == 1 || codeSize == 2 || codeSize == 4 || codeSize == 8) {
    read = inflateSampleRows(run.data(), world->pixels, SInt64(run.size()), codeSize, image->width, image->height,
                             world->rowBytes, 8, false, 1, false, 0, 1, false);
  }
  if (flags & 0x40) deinterlaceGIFRows(world->pixels, world->rowBytes, image->height, byteCount);
  if (!read) disposeODGWorld(&image->world);
  return read;
}

bool enlargeFramesPreference(ODBContextManager* context) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p ? getParamGIFEnlargeFrames(p) != 0 : true;
}

}  // namespace

bool skipGIFSubBlocks(const UInt8* bytes, SInt64 length, SInt64* cursor) {
  while (*cursor < length && bytes[*cursor] != 0) *cursor += SInt64(bytes[*cursor]) + 1;
  if (*cursor < length) return true;
  *cursor = length;
  return false;
}

bool deinterlaceGIFRows(UInt8* pixels, SInt64 rowBytes, SInt64 height, SInt64 byteCount) {
  if (!pixels || rowBytes <= 0 || height <= 0 || byteCount < rowBytes * height) return true;
  std::vector<UInt8> ordered(std::size_t(rowBytes * height));
  static constexpr SInt64 kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  SInt64 source = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (SInt64 y = kStart[pass]; y < height; y += kStep[pass], ++source)
      std::memcpy(ordered.data() + y * rowBytes, pixels + source * rowBytes, std::size_t(rowBytes));
  std::memcpy(pixels, ordered.data(), ordered.size());
  return true;
}

void flattenJIFFramesToStill(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (r->FilmTyp != kGIFFilm || !r->FilmPtr || !p || !getParamGIFItsAGif(p)) return;
  const SInt32 count = std::clamp(r->FilmBilderAnz, 0, kMaxFilmFrames);
  for (SInt32 i = 0; i < count; ++i)
    if (r->FilmPtr->BildArr[i].DelayZeit != 0) return;
  ContextPtr still(ODQCreateXRGBBitmapContext(std::size_t(r->Breite), std::size_t(r->Hoehe)));
  if (!still) return;
  for (SInt32 i = 0; i < count; ++i) {
    T_FrameRecS& frame = r->FilmPtr->BildArr[i];
    CGContextRef pixels = frame.frameContext;
    if (pixels) {
      const LongRectangleS& fr = frame.FrameRect;
      const CGRect place = CGRectMake(CGFloat(fr.left), CGFloat(r->Hoehe - fr.bottom), CGFloat(fr.right - fr.left),
                                      CGFloat(fr.bottom - fr.top));
      const CGRect source = CGRectMake(0, 0, place.size.width, place.size.height);
      if (frame.FrameTransparentAktiv && !ODQHasBitmapContextAlpha(pixels)) {
        RGBColor key = frame.FrameTransparentRGB;
        if (ODQIsBitmapContextGray(pixels) && frame.FramePalettePtr)
          key = frame.FramePalettePtr[std::clamp(frame.FrameTransparentIndex, 0, 255)];
        CGPtr<CGColor> colour(CGColorCreateGenericRGB(key.red / 65535.0, key.green / 65535.0, key.blue / 65535.0, 1));
        ODQCopyContextRectMaskingColor(pixels, still.get(), nullptr, colour.get(), source, place);
      } else {
        ODQCopyContextRect(pixels, still.get(), nullptr, source, place);
      }
    }
  }
  disposeFilmFrames(&r->FilmPtr, &r->FilmBilderAnz, &r->FilmTyp);
  getStr255("Itsagif", r->Verfahren);
  r->BitsProPixel = 32;
  setCurrentImageContext(document, still.get());
}

namespace {

// The readers' films go into a document's frame table whole.
static_assert(kGIFMaxFilmFrames == kMaxFilmFrames && kMaxFilmFrames < kFilmFrameCapacity);
static_assert(GIFFramesRecord::kCapacity == kMaxFilmFrames);

/// What the frames of a film of length bytes may take together.
SInt64 gifFilmBudget(SInt64 length) { return std::min(kGIFMaxFilmBytes, decodeBudgetForData(length)); }

/// The image descriptors of the file, walked over without decoding (each takes at least
/// 11 bytes, so the walk is bounded by the length); the count of a film a reader could
/// not keep whole.
SInt64 countGIFImages(const UInt8* b, SInt64 n) {
  if (n < 13) return 0;
  SInt64 at = 13, images = 0;
  if (b[10] & 0x80) at += 3 * (SInt64(2) << (b[10] & 7));
  while (at < n) {
    if (b[at] == 0x21) {
      at += 2;
    } else if (b[at] == 0x2C) {
      if (at + 10 > n) break;
      const UInt8 flags = b[at + 9];
      at += 10;
      if (flags & 0x80) at += 3 * (SInt64(2) << (flags & 7));
      ++at;  // the code size
      ++images;
    } else {
      break;
    }
    if (!skipGIFSubBlocks(b, n, &at)) break;
    ++at;
  }
  return images;
}

/// Whether an image's place reaches past the logical screen (of a size given): the
/// screen is the picture, so such an image would be shown cropped, and its place or the
/// screen's size is damaged.
bool gifImageOffScreen(const UInt8* b, SInt64 n) {
  if (n < 13 || std::memcmp(b, "JIF99a", 6) == 0) return false;
  const SInt64 screenWidth = readLE16(b + 6), screenHeight = readLE16(b + 8);
  if (screenWidth == 0 || screenHeight == 0) return false;
  SInt64 at = 13;
  if (b[10] & 0x80) at += 3 * (SInt64(2) << (b[10] & 7));
  while (at < n) {
    if (b[at] == 0x21) {
      at += 2;
    } else if (b[at] == 0x2C) {
      if (at + 10 > n) return false;
      const SInt64 left = readLE16(b + at + 1), top = readLE16(b + at + 3);
      if (left + readLE16(b + at + 5) > screenWidth || top + readLE16(b + at + 7) > screenHeight) return true;
      const UInt8 flags = b[at + 9];
      at += 10;
      if (flags & 0x80) at += 3 * (SInt64(2) << (flags & 7));
      ++at;  // the code size
    } else {
      return false;
    }
    if (!skipGIFSubBlocks(b, n, &at)) return false;
    ++at;
  }
  return false;
}

bool decodeGIFImageNamed(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                         int mode, bool previewFlag, SInt32 previewWidth, SInt32 previewHeight,
                         const std::string& fileName) {
  if (!document || !bytes || length < 6) return false;
  const bool jif = std::memcmp(bytes, "JIF99a", 6) == 0;
  if (!jif && !hasGIFSignature(bytes, length)) return false;
  GIFDecoderTables tables;
  if (!allocateGIFDecoderTables(context, mode, &tables)) return false;
  T_BildRecS* r = document->bildPtr();

  getStr255(std::string(reinterpret_cast<const char*>(bytes), 6), r->Verfahren);
  std::fill(r->Palette, r->Palette + kPaletteEntries, RGBColor{0, 0, 0});
  startLoadTiming(document);

  GIFFile f{context, document, bytes, length, 1, 0, kDefaultGIFDelay, !jif, mode, &tables, fileName};
  SInt64 cursor = 13;
  bool firstRead = false;
  if (length >= 13) {
    const UInt8 flags = bytes[10];
    f.globalBits = (flags & 7) + 1;
    f.background = bytes[11];
    f.globalTable = (flags & 0x80) != 0;
    firstRead = true;
    if (flags & 0x80) {
      std::fill(tables.globalPalette, tables.globalPalette + 256, RGBColor{0, 0, 0});
      firstRead = readGIFColourTable(bytes, length, &cursor, f.globalBits, tables.globalPalette);
    }
  }

  GIFImage first;
  if (firstRead) firstRead = readGIFImageBlock(f, &cursor, true, &first, r->Palette);
  if (firstRead && gifImageOffScreen(bytes, length)) {
    disposeODGWorld(&first.world);
    freeGIFDecoderTables(&tables);
    stopLoadTiming(document);
    refuseDamagedFile(context, fileName, "an image of it reaches past its screen", mode);
    return false;
  }
  bool partial = first.partial, damaged = first.damaged, indexPast = first.indexPast;
  if (firstRead) {
    r->BitsProPixel = 8;
    disposeODGWorld(&r->BildODGWorldPtr);
    r->BildODGWorldPtr = first.world;
    first.world = nullptr;
    setImageDimensions(document, first.width, first.height);
    if (r->TransparentAktiv) {
      r->TransparentRGB = r->Palette[std::clamp(r->TransparentIndex, 0, 255)];
      ContextPtr argb(ODQCreateBitmapContextForColorModel(std::size_t(first.width), std::size_t(first.height), 32,
                                                          kODQModelRGB, true));
      if (argb) {
        r->BitsProPixel = 32;
        renderIndexedODGWorldToARGB(r->BildODGWorldPtr, r->Palette, argb.get(), r->TransparentIndex);
        setCurrentImageContext(document, argb.get());
        setCurrentAlphaFromARGBContext(document, false, argb.get());
        disposeODGWorld(&r->BildODGWorldPtr);
      } else {
        commitODGWorldToCurrentLayer(document, false, false);
      }
    } else {
      commitODGWorldToCurrentLayer(document, false, false);
    }
  }

  const bool previewOnly =
      mode == 4 && previewFlag && previewWidth > 0 && previewHeight > 0 && previewWidth <= 512 && previewHeight <= 512;
  auto nextIsBlock = [&] { return cursor < length && (bytes[cursor] == 0x21 || bytes[cursor] == 0x2C); };
  // Frames of the file were left out for want of room (the table or the budget).
  bool cut = false;
  if (firstRead && !previewOnly && nextIsBlock()) {
    disposeFilmFrames(&r->FilmPtr, &r->FilmBilderAnz, &r->FilmTyp);
    r->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
    if (r->FilmPtr) {
      r->FilmPtr->Tempo = 60;
      r->FilmTyp = kGIFFilm;
      r->FilmBilderAnz = 0;
      // The frames are read at their own sizes, each charged its picture; the composites
      // of the whole canvas they become are charged when they are made (a frame that
      // changes nothing costs none), and the canvas, as frame offsets enlarge it, must
      // leave room for the first of them.
      const SInt64 budget = gifFilmBudget(length);
      SInt64 framesBytes = 0;
      LongRectangleS all{0, 0, SInt32(first.width), SInt32(first.height)};
      const bool enlarge = enlargeFramesPreference(context);
      while (nextIsBlock() && r->FilmBilderAnz <= kGIFMaxFilmFrames - 2) {
        const SInt32 index = r->FilmBilderAnz;
        T_FrameRecS& frame = r->FilmPtr->BildArr[index];
        auto* palette = static_cast<RGBColor*>(allocateSizedBlock(kPaletteEntries * sizeof(RGBColor)));
        if (!palette) break;
        GIFImage image;
        if (!readGIFImageBlock(f, &cursor, false, &image, palette)) {
          // The file breaks off inside the block: the frames after it are missing.
          if (cursor >= length) partial = true;
          freeSizedBlock(&palette);
          break;
        }
        const SInt32 relLeft = image.left - first.left, relTop = image.top - first.top;
        LongRectangleS place{0, 0, image.width, image.height};
        if ((relLeft < r->Breite && relTop < r->Hoehe) || enlarge)
          place = LongRectangleS{relLeft, relTop, relLeft + image.width, relTop + image.height};
        const LongRectangleS grown = enlarge ? LongRectangleS{std::min(all.left, place.left), std::min(all.top, place.top),
                                                              std::max(all.right, place.right),
                                                              std::max(all.bottom, place.bottom)}
                                             : all;
        const SInt64 canvasBytes = pictureBytesWithinBudget(SInt64(grown.right) - grown.left,
                                                            SInt64(grown.bottom) - grown.top, 32, budget);
        const SInt64 frameBytes = pictureBytesWithinBudget(image.width, image.height, 32, budget);
        // The canvas (with the image it grows from) and the first composite must fit.
        if (canvasBytes < 0 || canvasBytes > budget / 2 || frameBytes < 0 || framesBytes + frameBytes > budget) {
          disposeODGWorld(&image.world);
          freeSizedBlock(&palette);
          cut = true;
          break;
        }
        framesBytes += frameBytes;
        partial = partial || image.partial;
        damaged = damaged || image.damaged;
        indexPast = indexPast || image.indexPast;
        frame = image.frame;
        frame.FramePalettePtr = palette;
        frame.FrameCustomColorTable = image.localTable;
        frame.Gueltig = 1;
        if (frame.FrameTransparentAktiv)
          frame.FrameTransparentRGB = palette[std::clamp(frame.FrameTransparentIndex, 0, 255)];
        setFilmFrameFromODGWorld(document, index, image.world);
        disposeODGWorld(&image.world);
        frame.FrameRect = place;
        all.left = std::min(all.left, place.left);
        all.top = std::min(all.top, place.top);
        all.right = std::max(all.right, place.right);
        all.bottom = std::max(all.bottom, place.bottom);
        frame.FrameBitsProPixel = 8;
        r->FilmBilderAnz = index + 1;
      }
      // The frame table is full while the file goes on.
      if (nextIsBlock() && r->FilmBilderAnz > kGIFMaxFilmFrames - 2) cut = true;
      const SInt32 count = r->FilmBilderAnz;
      if (count > 0) {
        if (enlarge && (all.right > r->Breite || all.bottom > r->Hoehe || all.left < 0 || all.top < 0)) {
          const SInt32 addLeft = all.left < 0 ? -all.left : 0, addTop = all.top < 0 ? -all.top : 0;
          enlargeCanvasForFrames(document, addLeft, addTop, std::max<SInt64>(0, all.right - r->Breite),
                                 std::max<SInt64>(0, all.bottom - r->Hoehe), r->TransparentIndex);
          for (SInt32 i = 0; i < count; ++i) {
            LongRectangleS& fr = r->FilmPtr->BildArr[i].FrameRect;
            fr = LongRectangleS{fr.left + addLeft, fr.top + addTop, fr.right + addLeft, fr.bottom + addTop};
          }
        }
        // The first image becomes frame 0.
        std::memmove(&r->FilmPtr->BildArr[1], &r->FilmPtr->BildArr[0], sizeof(T_FrameRecS) * std::size_t(count));
        T_FrameRecS& zero = r->FilmPtr->BildArr[0];
        zero = T_FrameRecS{};
        zero.FrameRect = LongRectangleS{0, 0, SInt32(r->Breite), SInt32(r->Hoehe)};
        zero.FrameBitsProPixel = SInt32(r->BitsProPixel);
        ContextPtr copy(copyCurrentImageContext(document));
        setFilmFrameContext(document, 0, copy.get());
        zero.Gueltig = 1;
        zero.DelayZeit = first.frame.DelayZeit;
        zero.UserInput = first.frame.UserInput;
        zero.DisposalMethod = first.frame.DisposalMethod;
        zero.FrameTransparentAktiv = r->TransparentAktiv;
        zero.FrameTransparentIndex = r->TransparentIndex;
        zero.FrameTransparentRGB = r->TransparentRGB;
        zero.FramePalettePtr = static_cast<RGBColor*>(allocateSizedBlock(kPaletteEntries * sizeof(RGBColor)));
        if (zero.FramePalettePtr) std::copy(r->Palette, r->Palette + kPaletteEntries, zero.FramePalettePtr);
        r->FilmBilderAnz = count + 1;
        r->FilmAktBild = 0;
      }
    }
  }
  if (r->FilmTyp == kGIFFilm && r->FilmBilderAnz == 0) disposeFilmFrames(&r->FilmPtr, &r->FilmBilderAnz, &r->FilmTyp);
  stopLoadTiming(document);
  freeGIFDecoderTables(&tables);
  disposeODGWorld(&first.world);

  if (firstRead) {
    // The frames read: the first image and the film's further ones.
    SInt64 kept = r->FilmTyp == kGIFFilm && r->FilmBilderAnz > 0 ? r->FilmBilderAnz : 1;
    if (jif) flattenJIFFramesToStill(context, document);
    if (r->FilmTyp == kGIFFilm) {
      expandFramesToFullCanvas(document, gifFilmBudget(length));
      // The composites of the whole canvas may end the film earlier still.
      if (r->FilmBilderAnz < kept) cut = true;
      kept = r->FilmBilderAnz;
    }
    if (damaged)
      reportDamagedImageData(context, fileName, "its LZW code stream holds a code its table cannot hold", mode);
    else if (indexPast)
      reportDamagedImageData(context, fileName, "a pixel's index lies past its colour table", mode);
    else if (partial)
      reportIncompleteImageData(fileName);
    // (Blocks after the last image, such as a comment, leave no frame out.)
    if (cut) {
      const SInt64 total = countGIFImages(bytes, length);
      if (total > kept) reportShortenedFilm(context, fileName, kept, total, mode);
    }
  }
  return firstRead;
}

}  // namespace

bool decodeGIFImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                    int mode, bool previewFlag, SInt32 previewWidth, SInt32 previewHeight) {
  return decodeGIFImageNamed(context, document, bytes, length, mode, previewFlag, previewWidth, previewHeight,
                             std::string());
}

namespace {

/// Whether the code stream of every image the platform's road would read decodes whole
/// here. giflib takes a code past the table's newest entry for a picture and goes on: a
/// file where one does not decode is left to the document's own reader, which opens what
/// decoded and marks the rest missing.
bool gifCodeStreamsDecodeWhole(const UInt8* b, SInt64 n, bool firstOnly) {
  if (n < 13) return false;
  GIFDecoderTables tables;
  if (!allocateGIFDecoderTables(nullptr, 1, &tables)) return false;
  SInt64 at = 13;
  if (b[10] & 0x80) at += 3 * (SInt64(2) << (b[10] & 7));
  bool whole = true;
  std::vector<UInt8> code, pixels;
  while (whole && at < n) {
    if (b[at] == 0x21) {
      at += 2;
      skipGIFSubBlocks(b, n, &at);
      ++at;
      continue;
    }
    if (b[at] != 0x2C || at + 11 > n) break;
    const SInt32 width = SInt32(readLE16(b + at + 5)), height = SInt32(readLE16(b + at + 7));
    const UInt8 flags = b[at + 9];
    at += 10;
    if (flags & 0x80) at += 3 * (SInt64(2) << (flags & 7));
    if (at >= n) break;
    const SInt32 codeSize = b[at++];
    code.clear();
    while (at < n && b[at] != 0) {
      const SInt64 start = at + 1, end = std::min(start + b[at], n);
      // A sub-block the data ends inside: the file is cut, however many pixels came.
      if (start + b[at] > n) whole = false;
      code.insert(code.end(), b + start, b + end);
      at = end;
    }
    ++at;
    // Images the platform refuses for their size are not decoded here either.
    const SInt64 area = SInt64(width) * height;
    if (width > 0 && height > 0 && isGIFCodeSizeDecodable(codeSize) && area <= (SInt64(code.size()) + 1) * 4096) {
      pixels.resize(std::size_t(area));
      const SInt32 clearCode = SInt32(1) << codeSize;
      whole = !code.empty() && decodeGIFLZWData(code.data(), SInt64(code.size()), pixels.data(), width, width, height,
                                                tables.widths[codeSize], clearCode, clearCode + 1, &tables) == 0;
      // An index past a colour table smaller than the code size's literals has no colour:
      // the document's own reader says so.
      const SInt32 tableBits = (flags & 0x80) ? (flags & 7) + 1 : (b[10] & 0x80) ? (b[10] & 7) + 1 : 8;
      if (whole && tableBits < 8 && codeSize > tableBits)
        whole = *std::max_element(pixels.begin(), pixels.end()) < (SInt32(1) << tableBits);
    }
    if (firstOnly) break;
  }
  freeGIFDecoderTables(&tables);
  return whole;
}

/// The comment extensions and the first XMP application extension of the file into the
/// record (the image output gives the pixels alone). The walk stops at the trailer or
/// where the data breaks; what it found by then is kept.
void readGIFMetadata(const UInt8* b, SInt64 n, T_BildRecS* r) {
  if (n < 13) return;
  SInt64 cursor = 13;
  if (b[10] & 0x80) cursor += 3 * (SInt64(1) << ((b[10] & 7) + 1));
  bool haveXMP = false;
  while (cursor < n && b[cursor] != 0x3B) {
    if (b[cursor] == 0x2C) {  // an image: its descriptor, own colour table and code stream
      if (cursor + 11 > n) return;
      const UInt8 flags = b[cursor + 9];
      cursor += 10;
      if (flags & 0x80) cursor += 3 * (SInt64(1) << ((flags & 7) + 1));
      ++cursor;  // the code size
      if (cursor >= n || !skipGIFSubBlocks(b, n, &cursor)) return;
      ++cursor;
      continue;
    }
    if (b[cursor] != 0x21 || cursor + 2 >= n) return;
    const UInt8 label = b[cursor + 1];
    cursor += 2;
    if (label == 0xFE) {
      appendGIFCommentBlocks(b, n, &cursor, r);
    } else if (label == 0xFF && b[cursor] == 11 && cursor + 12 <= n &&
               std::memcmp(b + cursor + 1, kGIFXMPApplication, 11) == 0) {
      // The packet runs raw up to the trailer whose bytes lead any sub-block walk to its
      // terminator.
      const SInt64 start = cursor + 12;
      const UInt8* at =
          haveXMP ? b + n : std::search(b + start, b + n, std::begin(kGIFXMPTrailerStart), std::end(kGIFXMPTrailerStart));
      if (at != b + n && at > b + start) {
        Handle xmp = NewHandle(Size(at - (b + start)));
        if (xmp) {
          std::memcpy(*xmp, b + start, std::size_t(at - (b + start)));
          freeHandleAndClearRef(&r->XMPHdl);
          r->XMPHdl = xmp;
          haveXMP = true;
        }
      }
      cursor = start;
    }
    if (!skipGIFSubBlocks(b, n, &cursor)) return;
    ++cursor;
  }
}

bool readGIFImageReporting(ODBContextManager* context, int mode, ODDocumentData* document, const UInt8* bytes,
                           SInt64 length, const std::string& fileName, const ODUserDefaultsStore* options,
                           bool firstImageOnly) {
  if (!document || !bytes || !hasGIFSignature(bytes, length)) return false;
  startLoadTiming(document);
  if (options && !options->objectForKey("ODLoadOnlyFirstFrame").isNull())
    firstImageOnly = options->boolForKey("ODLoadOnlyFirstFrame");
  // A job that takes only the first picture (a conversion into a format of one picture)
  // composes no frame after it; every image's code stream is still checked, so that
  // damage anywhere in the file is said as when the whole film opens.
  const bool jobFirstOnly = jobTakesOnlyFirstPicture();
  if (gifImageOffScreen(bytes, length) || !gifCodeStreamsDecodeWhole(bytes, length, firstImageOnly && !jobFirstOnly))
    return false;
  firstImageOnly = firstImageOnly || jobFirstOnly;
  auto record = std::make_unique<GIFFramesRecord>();
  if (readGIFFramesThroughImageIO(bytes, std::size_t(length), record.get(), firstImageOnly,
                                  std::uint64_t(decodeBudgetForData(length))) != 0 ||
      record->imageCount <= 0 || !record->contexts[0]) {
    releaseGIFFrames(record.get());
    return false;
  }
  T_BildRecS* r = document->bildPtr();
  CGContextRef first = record->contexts[0];
  if (ODQHasBitmapContextAlpha(first)) {
    setCurrentContextsFromBitmap(document, first, true, true);
  } else if (record->imageCount >= 2) {
    // The frames keep their pixels (frames that change nothing share them): the image gets
    // a copy of its own, or showing another frame would overwrite the first.
    ContextPtr shown(ODQDuplicateBitmapContext(first));
    if (!shown) {
      releaseGIFFrames(record.get());
      return false;
    }
    setCurrentImageContext(document, shown.get());
  } else {
    setCurrentImageContext(document, first);
  }
  const SInt64 width = SInt64(CGBitmapContextGetWidth(first)), height = SInt64(CGBitmapContextGetHeight(first));
  setImageDimensions(document, width, height);
  r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(first));
  r->Xdpi = r->Ydpi = 72;
  getStr255("GIF", r->Verfahren);
  r->Format = kGIFFilm;
  if (record->imageCount >= 2) {
    disposeFilmFrames(&r->FilmPtr, &r->FilmBilderAnz, &r->FilmTyp);
    r->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
    if (r->FilmPtr) {
      r->FilmTyp = kGIFFilm;
      r->FilmBilderAnz = 0;
      for (SInt32 i = 0; i < record->imageCount; ++i) {
        CGContextRef ctx = record->contexts[i];
        T_FrameRecS& frame = r->FilmPtr->BildArr[i];
        frame.FrameRect = LongRectangleS{0, 0, SInt32(CGBitmapContextGetWidth(ctx)),
                                         SInt32(CGBitmapContextGetHeight(ctx))};
        frame.FrameBitsProPixel = SInt32(CGBitmapContextGetBitsPerPixel(ctx));
        setFilmFrameContext(document, i, ctx);
        frame.Gueltig = 1;
        frame.DelayZeit = record->delays[i] == 0 ? 100 : record->delays[i];
        frame.UserInput = 0;
        frame.FrameTransparentAktiv = 0;
        frame.FrameTransparentIndex = 0;
        r->FilmBilderAnz += 1;
      }
      r->FilmLoop = record->loopCount > 0;
      r->FilmLoopAnz = record->loopCount;
      r->FilmAktBild = 0;
    }
  }
  readGIFMetadata(bytes, length, r);
  // The first frames of a longer film: opened, and said so.
  if (record->cutShort)
    reportShortenedFilm(context, fileName, record->imageCount, std::max(record->fileImageCount, record->imageCount + 1),
                        mode);
  releaseGIFFrames(record.get());
  stopLoadTiming(document);
  return true;
}

}  // namespace

bool readGIFImage(ODDocumentData* document, const UInt8* bytes, SInt64 length, const std::string& fileName,
                  const ODUserDefaultsStore* options, bool firstImageOnly) {
  return readGIFImageReporting(nullptr, 1, document, bytes, length, fileName, options, firstImageOnly);
}

bool readGIFImageRequest(DetectionRequest& request) {
  if (!request.data || !*request.data || !request.length || *request.length <= 0) return false;
  return readGIFImageReporting(request.context, request.reportMode, request.document, *request.data, *request.length,
                               request.name, static_cast<const ODUserDefaultsStore*>(request.loadOptions), false);
}

bool decodeGIFImageRequest(DetectionRequest& request) {
  if (!request.data || !*request.data || !request.length || *request.length <= 0) return false;
  return decodeGIFImageNamed(request.context, request.document, *request.data, *request.length, request.reportMode,
                             request.preview, request.previewWidth, request.previewHeight, request.name);
}

void registerGIFProbeReaders() {
  registerProbeReader(probeRowForReader("readGIFImage"), readGIFImageRequest);
  registerProbeReader(probeRowForReader("readGIFFullImage"), decodeGIFImageRequest);
}

}  // namespace od
