/*
 * Carries decoded pixels into a document and brings a document's image back out for the writers. A
 * reader either hands over finished rows with retroCommitRows, or fills the record's world itself
 * and calls retroCommitWorld. For an animation it calls retroStartFilm once, then draws each world
 * into a context with retroDrawWorld and stores it with retroSetFrame. A writer starts with
 * retroOpenSource, which settles depth, palette and row layout, and asks retroWriteCancelled
 * between rows.
 */
#include "Backend/Formats/Retro/RetroSupport.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

// Takes what follows the last dot: "walk.tar.gz" gives "GZ", and a name ending in a dot gives "".
// The lambda takes unsigned char because toupper is undefined for negative values.
std::string retroExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return {};
  std::string e = fileName.substr(dot + 1);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return e;
}

SInt64 retroFilmBudget(SInt64 dataLength) {
  return std::min({decodeBudgetForData(dataLength), readerMemoryCeiling(), SInt64(1) << 30});
}

void retroCommitWorld(ODDocumentData* document, bool withAlpha) {
  T_BildRecS* rec = document->bildPtr();
  const bool color16 = rec->BildODGWorldPtr && rec->BildODGWorldPtr->bitsPerPixel == 16;
  // Only the record's depth changes, and before the commit; the world itself stays at 16 bits.
  if (color16) rec->BitsProPixel = 32;
  commitODGWorldToCurrentLayerWithMode(document, withAlpha, false, false);
}

bool retroCommitRows(const CodecReadArgs& args, const UInt8* rows, SInt64 rowBytes, SInt64 width, SInt64 height,
                     SInt64 bits) {
  // Size and depth are written to the record only once the world exists, so a failure here leaves
  // them as they were.
  if (!codecCreateWorld(args, width, height, bits)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = bits;
  ODGWorld* w = rec->BildODGWorldPtr;
  // The two row strides may differ by padding. Copying the smaller one keeps both the read and the
  // write inside their rows; with source rows of 5 bytes and world rows of 8, 5 are copied.
  const SInt64 n = std::min(rowBytes, w->rowBytes);
  for (SInt64 y = 0; y < height; ++y) std::memcpy(w->pixels + y * w->rowBytes, rows + y * rowBytes, std::size_t(n));
  retroCommitWorld(args.document);
  return true;
}

RetroContext retroDrawWorld(ODDocumentData* document, const ODGWorld* world, const RGBColor* palette) {
  // A frame whose palette has colours is drawn in colour even when the document's first
  // picture was grey (a later colour map may bring them).
  bool colored = world->bitsPerPixel > 8;
  // Stops at the first entry that is not grey: (10,10,10) is grey, (10,10,11) is colour. All 256
  // entries count, even those a 1-bit world cannot reach, so the palette must be full length.
  for (int i = 0; i < 256 && !colored; ++i)
    colored = palette[i].red != palette[i].green || palette[i].green != palette[i].blue;
  const std::size_t w = std::size_t(world->width), h = std::size_t(world->height);
  RetroContext c(colored ? ODQCreateXRGBBitmapContext(w, h) : createContextLikeDocument(document, w, h, false));
  if (c) drawODGWorldWithOptions(world, palette, false, c.get(), false);
  return c;
}

bool retroStartFilm(ODDocumentData* document) {
  T_BildRecS* rec = document->bildPtr();
  // The old film goes first, so a failed allocation leaves the document without any film. The
  // count restarts at 0 and grows in retroSetFrame.
  disposeFilmFrames(&rec->FilmPtr, &rec->FilmBilderAnz, &rec->FilmTyp);
  rec->FilmPtr = allocateFilmTable();
  rec->FilmBilderAnz = 0;
  return rec->FilmPtr != nullptr;
}

// Needs a film table from a successful retroStartFilm and a non-null context. The index is not
// checked here, so the caller keeps it within the table.
void retroSetFrame(ODDocumentData* document, SInt64 index, CGContextRef context, SInt32 delay,
                   const RGBColor* palette, UInt8 customColors) {
  T_BildRecS* rec = document->bildPtr();
  T_FrameRecS& f = rec->FilmPtr->BildArr[index];
  setLongRectangle(&f.FrameRect, 0, 0, SInt32(CGBitmapContextGetWidth(context)),
                   SInt32(CGBitmapContextGetHeight(context)));
  // Takes the record's depth at this moment, so a commit that raises it to 32 has to come before
  // the frame is stored.
  f.FrameBitsProPixel = SInt32(rec->BitsProPixel);
  f.Gueltig = 1;
  f.DelayZeit = delay;
  f.UserInput = 0;
  f.DisposalMethod = 2;
  f.FrameCustomColorTable = customColors;
  if (palette) f.FramePalettePtr = copyFramePalette(palette);
  setFilmFrameContext(document, index, context);
  // The count is the highest index stored plus one; storing an earlier frame again does not lower
  // it.
  if (rec->FilmBilderAnz <= index) rec->FilmBilderAnz = SInt32(index + 1);
}

// At 4 bits the values 3 and 10 become the byte 0x3A.
void retroPackRow(const UInt8* values, SInt64 count, SInt64 bits, UInt8* row) {
  if (bits == 8) {
    std::memcpy(row, values, std::size_t(count));
    return;
  }
  const SInt64 perByte = 8 / bits;
  const UInt8 mask = UInt8((1 << bits) - 1);
  // The loop below only sets bits, so the row must start at zero. The size rounds up: 5 values at
  // 2 bits need (5 + 3) / 4 = 2 bytes.
  std::memset(row, 0, std::size_t((count + perByte - 1) / perByte));
  for (SInt64 x = 0; x < count; ++x)
    row[x / perByte] |= UInt8((values[x] & mask) << (8 - bits * (1 + x % perByte)));
}

}  // namespace od

#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

bool retroOpenSource(const CodecWriteArgs& args, RetroSource* s) {
  if (!args.image || args.width < 1 || args.height < 1) return false;
  // A larger image is accepted, and just args.width by args.height of it is used; a smaller one
  // would be read past its end.
  if (SInt64(CGBitmapContextGetWidth(args.image)) < args.width ||
      SInt64(CGBitmapContextGetHeight(args.image)) < args.height)
    return false;
  s->width = args.width, s->height = args.height;
  s->bits = SInt64(CGBitmapContextGetBitsPerPixel(args.image));
  CGContextRef image = args.image;
  if (s->bits != 1 && s->bits != 2 && s->bits != 4 && s->bits != 8 && s->bits != 16 && s->bits != 32) {
    s->copy.reset(ODQCreateXRGBBitmapContext(std::size_t(args.width), std::size_t(args.height)));
    if (!s->copy) return false;
    const CGRect whole = CGRectMake(0, 0, CGFloat(args.width), CGFloat(args.height));
    ODQCopyContextRect(args.image, s->copy.get(), nullptr, whole, whole);
    image = s->copy.get();
    s->bits = 32;
  }
  // These rows belong to the image or to s->copy, so the caller's image must outlive the source.
  s->pixels = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  s->rowBytes = SInt64(CGBitmapContextGetBytesPerRow(image));
  if (!s->pixels) return false;
  CGColorSpaceRef space = CGBitmapContextGetColorSpace(image);
  s->gray = space && CGColorSpaceGetModel(space) == kCGColorSpaceModelMonochrome;
  // The layers hold palette pictures in colour or grey: a document of 1 to 8 bits whose
  // every pixel is one of its palette's colours goes out as those indices at its depth.
  const SInt64 depth = args.document ? args.document->bildPtr()->BitsProPixel : 0;
  if (depth >= 1 && depth <= 8 && (s->bits == 32 || (s->bits == 8 && s->gray))) {
    const RGBColor* palette = args.document->bildPtr()->Palette;
    std::unordered_map<UInt32, UInt8> lookup;
    // Runs from the highest index down so that the lowest wins for a repeated colour: if entries 0
    // and 5 are both black, black goes out as 0.
    for (SInt64 i = (SInt64(1) << depth) - 1; i >= 0; --i) lookup[rgbColorToRGB24(palette[i]) & 0xFFFFFF] = UInt8(i);
    std::vector<UInt8> indices(std::size_t(args.width * args.height));
    bool all = true;
    for (SInt64 y = 0; y < args.height && all; ++y) {
      const UInt8* row = s->pixels + y * s->rowBytes;
      for (SInt64 x = 0; x < args.width && all; ++x) {
        // Byte 0 of a 32-bit pixel is skipped. A grey byte is spread over the three channels, so
        // 0x80 becomes 0x808080.
        const UInt32 rgb = s->bits == 32 ? UInt32(row[4 * x + 1]) << 16 | UInt32(row[4 * x + 2]) << 8 | row[4 * x + 3]
                                         : UInt32(row[x]) * 0x010101u;
        const auto found = lookup.find(rgb);
        // One colour outside the palette ends both loops, and the image then goes out at its own
        // depth.
        all = found != lookup.end();
        if (all) indices[std::size_t(y * args.width + x)] = found->second;
      }
    }
    if (all) {
      s->indices = std::move(indices);
      s->pixels = s->indices.data();
      s->rowBytes = args.width;
      // The bits now give the palette's depth although each row holds one byte per pixel. Pixels
      // must therefore be fetched through index(), which looks at the indices vector before it
      // unpacks.
      s->bits = depth;
      s->gray = false;
      std::copy(palette, palette + 256, s->palette);
      return true;
    }
  }
  // Images of 16 and 32 bits carry their own colours, so their palette stays zeroed.
  if (s->bits <= 8) {
    if (s->gray)
      fillGrayPalette(s->palette, SInt32(s->bits), false);
    else if (args.document)
      std::copy(args.document->bildPtr()->Palette, args.document->bildPtr()->Palette + 256, s->palette);
    else
      fillGrayPalette(s->palette, SInt32(s->bits), false);
  }
  return true;
}

bool retroWriteCancelled(const CodecWriteArgs& args, SInt64 row, SInt64 height) {
  // A single row would divide by zero below. For 200 rows, row 0 reports 0, row 100 reports 50 and
  // row 199 reports 100.
  if (!args.progress || height <= 1) return false;
  UInt8 cancel = 0;
  reportProgressStoreCancelByte(args.progress, SInt32(row * 100 / (height - 1)), &cancel);
  return cancel != 0;
}

}  // namespace od
