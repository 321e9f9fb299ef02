#include "Backend/Formats/Minor/DecoderReaders.h"

#include <cstring>
#include <vector>

#include "Backend/Formats/Further/B3D/B3DReader.h"
#include "Backend/Formats/Further/ChyronIMDecoder.h"
#include "Backend/Formats/Further/IMQDecoder.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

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

bool readBodyPaintImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8 || std::memcmp(args.bytes, "AC4D", 4) != 0) return false;
  ODGWorld* world = nullptr;
  bool hasAlpha = false, truncated = false;
  const bool read = readB3DData(args.bytes, args.length, &world, &hasAlpha, &truncated);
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

}  // namespace od
