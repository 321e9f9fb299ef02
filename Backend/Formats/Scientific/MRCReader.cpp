#include "Backend/Formats/Scientific/MRCReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Scientific/HeaderWords.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt64 kMRCHeaderBytes = 1024;
constexpr SInt64 kMaxMRCFrames = 4097;

using MRCHeader = HeaderWords;

double mrcSample(const MRCHeader& h, const UInt8* at, SInt64 mode) {
  if (mode == 0) return at[0];
  const HeaderWords word{at, h.little};
  if (mode == 1) return double(word.s16(0));
  const UInt32 bits = word.u32(0);
  float f;
  std::memcpy(&f, &bits, 4);
  return double(f);
}

// Section k into the 8-bit world, the file's first row at the bottom.
void decodeSection(const MRCHeader& h, const UInt8* section, SInt64 nx, SInt64 ny, SInt64 mode, SInt64 bytes,
                   double minimum, double scale, ODGWorld* world) {
  for (SInt64 y = 0; y < ny; ++y) {
    UInt8* row = world->pixels + (ny - 1 - y) * world->rowBytes;
    const UInt8* src = section + y * nx * bytes;
    if (mode == 0) {
      std::memcpy(row, src, std::size_t(nx));
    } else if (mode >= 3) {
      std::memset(row, 0, std::size_t(nx));  // complex values are not shown
    } else {
      for (SInt64 x = 0; x < nx; ++x) {
        const double v = std::round((mrcSample(h, src + x * bytes, mode) - minimum) * scale);
        row[x] = v >= 0 ? UInt8(std::min(v, 255.0)) : 0;
      }
    }
  }
}

}  // namespace

bool readMRCImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kMRCHeaderBytes || getUpperCaseExtension(args.fileName) != "MRC")
    return false;
  MRCHeader h{args.bytes, false};
  h.little = h.u32(0) > 10000;
  const SInt64 nx = h.s32(0), ny = h.s32(4), mode = h.s32(12), next = h.s32(92);
  SInt64 nz = h.s32(8);
  static constexpr SInt64 kBytes[] = {1, 2, 4, 2, 4};
  if (nx < 1 || ny < 1 || nz < 1 || mode < 0 || mode > 4 || next < 0 || next > args.length - kMRCHeaderBytes)
    return false;
  const SInt64 bytes = kBytes[mode];
  const SInt64 start = kMRCHeaderBytes + next;
  const SInt64 available = args.length - start;
  if (nx > available || ny > available) return false;
  const SInt64 section = nx * ny * bytes;
  // A stack the data does not hold is taken at half its sections, or a quarter.
  auto fits = [&](SInt64 sections) { return sections >= 1 && section <= available / sections; };
  if (!fits(nz)) nz /= 2;
  if (!fits(nz)) nz /= 2;
  if (!fits(nz)) {
    // Not even the first section's data: the file is cut short, not of no format.
    reportIncompleteImageData(args.fileName);
    return false;
  }
  if (!layerFitsDataBudget(nx, ny, 8, args.length)) {
    reportPictureSizeRefused(args.context, args.fileName, nx, ny, args.alertKind);
    return false;
  }

  T_BildRecS* rec = args.document->bildPtr();
  const SInt64 labels = std::min<SInt64>(h.s32(220), 10);
  for (SInt64 k = 0; k < labels; ++k) {
    const char* label = reinterpret_cast<const char*>(args.bytes + 224 + 80 * k);
    appendStringToComment(std::string(label, strnlen(label, 80)), true, &rec->KommentarPtr, false);
  }
  // The range of the first section maps to 0..255 (a flat section is black).
  double minimum = 0, scale = 1;
  if (mode == 1 || mode == 2) {
    double lo = 32000, hi = -32000;
    for (SInt64 i = 0; i < nx * ny; ++i) {
      const double v = mrcSample(h, args.bytes + start + i * bytes, mode);
      if (std::isnan(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    minimum = lo;
    scale = hi > lo ? 255.0 / (hi - lo) : 0;
  }
  if (!codecCreateWorld(args, nx, ny, 8)) return false;
  setImageDimensions(args.document, nx, ny);
  rec->BitsProPixel = 8;
  fillGrayPalette(rec->Palette, 8, false);
  startLoadTiming(args.document);
  decodeSection(h, args.bytes + start, nx, ny, mode, bytes, minimum, scale, rec->BildODGWorldPtr);
  if (codecRowCancelled(args, 1, nz)) return false;
  commitODGWorldToCurrentLayer(args.document, false, false);

  // Every further section a frame, as many as the film table and one picture's budget hold.
  const SInt64 frames = std::min({nz, kMaxMRCFrames, std::max<SInt64>(readerMemoryCeiling() / (nx * ny * 4), 1)});
  for (SInt64 k = 1; k < frames; ++k) {
    ODGWorld* world = nullptr;
    if (createODGWorld(&world, nx, ny, 8) != 0) break;
    decodeSection(h, args.bytes + start + k * section, nx, ny, mode, bytes, minimum, scale, world);
    insertFilmFrameFromODGWorld(args.context, world, args.document);
    disposeODGWorld(&world);
    if (codecRowCancelled(args, k + 1, frames)) {
      setCurrentImageContext(args.document, nullptr);
      return false;
    }
  }
  if (frames > 1) {
    rec->FilmTyp = FOUR_CHAR_CODE(".MRC");
    rec->DelayZeit = 500;
  }
  codecSetFormat(args.document, "MRC", FOUR_CHAR_CODE(".MRC"));
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
