#include "Backend/Formats/Minor/DecoderReaders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Further/B3D/B3DReader.h"
#include "Backend/Formats/Further/ChyronIMDecoder.h"
#include "Backend/Formats/Further/CodecGlue.h"
#include "Backend/Formats/Further/IMQDecoder.h"
#include "Backend/Formats/Further/PaperPort/PaperPortMAX.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

namespace {

/// Whether byte 0 of the world's pixels says anything: neither all opaque nor all 0
/// (a file that leaves it unset).
bool worldCarriesOpacity(const ODGWorld* w) {
  bool sawOpaque = false, sawClear = false, sawOther = false;
  for (SInt64 y = 0; y < w->height && !sawOther; ++y) {
    const UInt8* p = w->pixels + y * w->rowBytes;
    for (SInt64 x = 0; x < w->width; ++x) {
      const UInt8 a = p[4 * x];
      sawOpaque |= a == 255, sawClear |= a == 0, sawOther |= a != 0 && a != 255;
    }
  }
  return sawOther || (sawOpaque && sawClear);
}

/// Hands a decoded 32-bit world to the record and commits it.
bool adoptDecodedWorld(const CodecReadArgs& args, ODGWorld* world, std::string_view name, OSType type,
                       bool hasAlpha) {
  T_BildRecS* rec = args.document->bildPtr();
  disposeODGWorld(&rec->BildODGWorldPtr);
  rec->BildODGWorldPtr = world;
  startLoadTiming(args.document);
  setImageDimensions(args.document, world->width, world->height);
  rec->BitsProPixel = 32;
  finishMinorWorldWithAlpha(args, name, type, hasAlpha);
  return true;
}

}  // namespace

bool readChyronIMImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 2 || args.bytes[0] != 0xCC || args.bytes[1] != 0xDD)
    return false;
  if (minorExtension(args) != "IM") return false;
  ODGWorld* world = nullptr;
  SInt64 width = 0, height = 0, bits = 0;
  bool cut = false;
  const int result = decodeChyronIMImage(args.bytes, args.length, &world, &width, &height, &bits, &cut);
  if (result == kODGWorldBufferFailed) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  if (result != 0 || !world) return false;
  if (cut) reportIncompleteImageData(args.fileName);
  return adoptDecodedWorld(args, world, "Chyron Liberty Paint", FOUR_CHAR_CODE(".IM "), worldCarriesOpacity(world));
}

bool readIMQImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || minorExtension(args) != "IMQ") return false;
  // The picture is decoded aside first: a file that is no IMQ leaves the record as it was.
  std::vector<UInt8> picture(std::size_t(kIMQSide * kIMQSide), 0);
  SInt64 lines = 0;
  if (decodeIMQImage(args.bytes, args.length, picture.data(), kIMQSide, &lines) != 1) return false;
  ODGWorld* world = startMinorWorld(args, kIMQSide, kIMQSide, 8);
  if (!world) return false;
  fillGrayPalette(args.document->bildPtr()->Palette, 8, false);
  for (SInt64 y = 0; y < kIMQSide; ++y)
    std::memcpy(world->pixels + y * world->rowBytes, picture.data() + y * kIMQSide, std::size_t(kIMQSide));
  if (lines < kIMQSide) reportIncompleteImageData(args.fileName);
  finishMinorWorld(args, "IMQ", FOUR_CHAR_CODE("IMQ "));
  return true;
}

bool readB3DImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8 || std::memcmp(args.bytes, "AC4D", 4) != 0) return false;
  ODGWorld* world = nullptr;
  bool hasAlpha = false, truncated = false;
  // The file itself where the road names it, else the bytes it read.
  const std::string path = args.file ? POSIXPathOfFSRef(args.file) : std::string();
  const bool read = !path.empty() ? forwardToB3DReader(path, &world, &hasAlpha, &truncated)
                                  : readB3DData(args.bytes, args.length, &world, &hasAlpha, &truncated);
  if (!world) return false;
  // A file cut short keeps the rows that arrived and says so; any other failure is no
  // picture.
  if (!read && !truncated) {
    disposeODGWorld(&world);
    return false;
  }
  if (truncated) reportIncompleteImageData(args.fileName);
  return adoptDecodedWorld(args, world, "BodyPaint 3D", FOUR_CHAR_CODE("AC4D"), hasAlpha);
}

namespace {

/// Closes the document when the reader leaves.
struct MAXDocumentCloser {
  max_info* max = nullptr;
  ~MAXDocumentCloser() { closePaperPortDocument(max); }
};

}  // namespace

bool readPaperPortMAX(const CodecReadArgs& args) {
  if (!args.document || !args.file) return false;
  MAXDocumentCloser open;
  openPaperPortDocument(POSIXPathOfFSRef(args.file), &open.max);
  SInt32 pages = getPaperPortPageCount(open.max), page = 0;
  if (pages < 1) return false;
  if (pages >= 2 && args.subImageState && !args.firstOnly)
    choosePageToOpen(args.context, &pages, &page, SInt16(args.alertKind), args.subImageState);
  page = std::clamp<SInt32>(page, 0, getPaperPortPageCount(open.max) - 1);
  SInt32 width = 0, height = 0, depth = 0, resolution = 0;
  const UInt8* data = nullptr;
  SInt64 dataLength = 0;
  bool complete = true;
  decodePaperPortPage(open.max, page, &width, &height, &depth, &data, &dataLength, &resolution, &complete);
  // A page whose tiles could not all be read still opens with those that could.
  if (!data || width <= 0 || height <= 0) return false;
  if (depth >= 2 && depth <= 7) depth = 8;
  if (depth != 1 && depth != 8 && depth != 24) return false;
  const SInt64 bits = depth == 24 ? 32 : depth;
  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  if (bits <= 8) fillGrayPalette(rec->Palette, SInt32(bits), false);
  const SInt64 rowLength = dataLength / height;
  const SInt64 copied = std::min<SInt64>(rowLength, world->rowBytes);
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* from = data + y * rowLength;
    UInt8* to = world->pixels + y * world->rowBytes;
    if (bits <= 8) {
      // The page stores 0 as white: its rows inverted over a black-first grey palette.
      for (SInt64 x = 0; x < copied; ++x) to[x] = UInt8(~from[x]);
    } else {
      for (SInt64 x = 0; x < width && 4 * x + 3 < rowLength; ++x)
        for (int k = 0; k < 4; ++k) to[4 * x + k] = from[4 * x + 3 - k];
    }
  }
  if (resolution > 0) rec->Xdpi = rec->Ydpi = double(resolution);
  if (!complete) reportIncompleteImageData(args.fileName);
  finishMinorWorld(args, "PaperPort (.MAX)", FOUR_CHAR_CODE("MAXD"));
  if (pages >= 2) {
    // The window's page field shows the page and moves to the others.
    rec = args.document->bildPtr();
    rec->Seiten = pages;
    rec->AktSeite = page;
  }
  return true;
}

}  // namespace od
