#include "Backend/Formats/Retro/FLIC.h"

#include <algorithm>
#include <vector>

#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/Film/FLIChunks.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {
constexpr UInt32 kFLIMagic = 0xAF11, kFLCMagic = 0xAF12, kFLHMagic = 0xAF44;
constexpr UInt32 kFrameType = 0xF1FA;
constexpr SInt64 kHeaderBytes = 128, kFrameHead = 16, kChunkHead = 6;
}  // namespace

void renderIndexedWorldToContext(const ODGWorld* world, CGContextRef context, const RGBColor* palette) {
  UInt8 red[256], green[256], blue[256];
  for (int i = 0; i < 256; ++i)
    red[i] = UInt8(palette[i].red >> 8), green[i] = UInt8(palette[i].green >> 8), blue[i] = UInt8(palette[i].blue >> 8);
  auto* out = static_cast<UInt8*>(CGBitmapContextGetData(context));
  const std::size_t outRow = CGBitmapContextGetBytesPerRow(context);
  for (SInt64 y = 0; y < world->height; ++y) {
    const UInt8* in = world->pixels + y * world->rowBytes;
    UInt8* o = out + std::size_t(y) * outRow;
    for (SInt64 x = 0; x < world->width; ++x, o += 4) o[1] = red[in[x]], o[2] = green[in[x]], o[3] = blue[in[x]];
  }
}

bool readFLIAnimation(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kHeaderBytes) return false;
  const UInt8* b = args.bytes;
  const UInt32 magic = retroLE16(b + 4);
  if (magic != kFLIMagic && magic != kFLCMagic && magic != kFLHMagic) return false;
  const bool high = magic == kFLHMagic;
  const SInt64 frames = SInt64(retroLE16(b + 6)) + 1;
  const SInt64 width = retroLE16(b + 8), height = retroLE16(b + 10);
  const SInt64 depth = high ? 16 : 8;
  if (high && retroLE16(b + 12) != 15 && retroLE16(b + 12) != 16) return false;
  if (width <= 0 || height <= 0) return false;
  // The frame table holds kMaxFilmFrames frames; a file announcing more is not one we read.
  if (frames > kMaxFilmFrames) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  const SInt32 speed = SInt32(retroLE32(b + 16));
  SInt32 delay = magic == kFLIMagic ? SInt32(SInt64(speed) * 1000 / 70) : speed;
  if (delay <= 0) delay = 125;
  SInt64 at = magic == kFLCMagic ? SInt64(retroLE32(b + 80)) : kHeaderBytes;
  if (!retroHas(args, at, kFrameHead) || retroLE16(b + at + 4) != kFrameType || retroLE16(b + at + 6) == 0) return false;
  // The film's rendered frames are held to the budget of the data, as one picture is.
  const SInt64 frameBytes = pictureBytesWithinBudget(width, height, 32, retroFilmBudget(args.length));
  if (frameBytes < 0 || frameBytes > retroFilmBudget(args.length) / frames) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  if (!codecCreateWorld(args, width, height, depth)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  ODGWorld* world = rec->BildODGWorldPtr;
  if (!retroStartFilm(args.document)) {
    disposeODGWorld(&rec->BildODGWorldPtr);
    return false;
  }
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = depth;
  rec->DelayZeit = delay;
  startLoadTiming(args.document);
  loadSystemPalette(8, rec->Palette);
  // Erased to white: index 0 of the system palette, all bits set for 15-bit colour.
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < width * depth / 8; ++x) world->pixels[y * world->rowBytes + x] = high ? (x & 1 ? 0xFF : 0x7F) : 0;
  if (high) showNumberedNote(*args.context, 9, args.fileName, SInt16(args.alertKind));
  const SInt64 encoding = args.context ? args.context->paramPtr()->encodingFLH : 0;
  rec->BitsProPixel = 32;

  SInt64 made = 0;
  // A frame whose sub-chunks do not hold what they announce (a run past its row, data
  // that ends before its rows, more sub-chunks than fit) is damaged: the film keeps the
  // frames before it and that one as it decoded, and says so.
  bool damaged = false;
  // The document's picture is the film's first frame, as every film reader gives it: its
  // indices and palette are kept while the later frames overwrite the buffer.
  std::vector<UInt8> firstPixels;
  RGBColor firstPalette[256];
  for (SInt64 f = 0; f < frames && !damaged; ++f) {
    if (!retroHas(args, at, kFrameHead)) break;
    const SInt64 size = retroLE32(b + at);
    // A frame must hold its head and end inside the data: a size of 0 would read the
    // same frame for ever. GIMP pads a frame of odd length to an even size and leaves
    // the pad byte of the file's last frame unwritten: short by that byte alone, it is whole.
    const bool padLeftOut = size % 2 == 0 && at + size == args.length + 1;
    if (size < kFrameHead || (!retroHas(args, at, size) && !padLeftOut)) break;
    const SInt64 end = std::min<SInt64>(at + size, args.length);
    if (retroLE16(b + at + 4) == kFrameType) {
      const SInt64 chunks = retroLE16(b + at + 6);
      SInt64 c = at + kFrameHead;
      for (SInt64 k = 0; k < chunks && !damaged; ++k) {
        const SInt64 chunkSize = c + kChunkHead <= end ? SInt64(retroLE32(b + c)) : -1;
        damaged = chunkSize < kChunkHead || chunkSize > end - c ||
                  !decodeFLIChunk(UInt16(retroLE16(b + c + 4)), b + c + kChunkHead, chunkSize - kChunkHead, world,
                                  rec->Palette, encoding);
        c += chunkSize;
      }
    }
    at = end;
    RetroContext frame(ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
    if (!frame) break;
    if (high)
      drawODGWorldWithOptions(world, rec->Palette, false, frame.get(), false);
    else
      renderIndexedWorldToContext(world, frame.get(), rec->Palette);
    retroSetFrame(args.document, f, frame.get(), delay);
    rec->FilmPtr->BildArr[f].FrameBitsProPixel = 32;
    ++made;
    if (f == 0 && frames > 1) {
      firstPixels.assign(world->pixels, world->pixels + world->rowBytes * height);
      std::copy(rec->Palette, rec->Palette + 256, firstPalette);
    }
    if (codecRowCancelled(args, f + 1, frames)) {
      disposeFilmFrames(&rec->FilmPtr, &rec->FilmBilderAnz, &rec->FilmTyp);
      return false;
    }
  }
  // The ring frame (the one after the last, back to the first) is the writers' to add:
  // a film whose data ends right after its last frame is whole without it.
  const bool withoutRing = made + 1 == frames && !retroHas(args, at, kFrameHead);
  if (damaged)
    reportDamagedImageData(args.context, args.fileName, "a frame's chunks do not decode whole",
                           args.alertKind);
  else if (made < frames && !withoutRing)
    reportIncompleteImageData(args.fileName);
  rec->FilmBilderAnz = SInt32(made);
  if (made > 1 && !firstPixels.empty()) {
    std::copy(firstPixels.begin(), firstPixels.end(), world->pixels);
    std::copy(firstPalette, firstPalette + 256, rec->Palette);
  }
  retroCommitWorld(args.document);
  rec->BitsProPixel = 32;
  rec->FilmTyp = FOUR_CHAR_CODE("FLI ");
  codecSetFormat(args.document, "FLI/FLC/FLH", FOUR_CHAR_CODE("FLI "));
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
