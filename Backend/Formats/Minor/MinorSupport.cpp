#include "Backend/Formats/Minor/MinorSupport.h"

#include <algorithm>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"

namespace od {

ODGWorld* startMinorWorld(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bits) {
  if (!codecCreateWorld(args, width, height, bits)) return nullptr;
  startLoadTiming(args.document);
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = bits;
  return rec->BildODGWorldPtr;
}

bool minorDataCanFill(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bits, SInt64 mostPixels) {
  if (width > 0 && height > 0 && width <= std::max<SInt64>(mostPixels, 0) / height) return true;
  if (pictureBytesWithinBudget(width, height, layerBitsForWorld(bits), kReaderWorldBytesWithoutData) >= 0) return true;
  reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
  return false;
}

void finishMinorWorld(const CodecReadArgs& args, std::string_view name, OSType type, bool rgb16) {
  codecSetFormat(args.document, name, type);
  stopLoadTiming(args.document);
  // A 16-bit colour world becomes an RGB layer: the record's depth tells the layer's model.
  if (rgb16) args.document->bildPtr()->BitsProPixel = 32;
  commitODGWorldToCurrentLayerWithMode(args.document, false, false, !rgb16);
}

void finishMinorWorldWithAlpha(const CodecReadArgs& args, std::string_view name, OSType type, bool hasAlpha) {
  codecSetFormat(args.document, name, type);
  stopLoadTiming(args.document);
  commitODGWorldToCurrentLayer(args.document, hasAlpha, false);
}

MinorWriterAlpha minorWriterAlpha(const CodecWriteArgs& args, SInt64 width, SInt64 height) {
  MinorWriterAlpha a;
  if (!args.alpha || SInt64(CGBitmapContextGetWidth(args.alpha)) < width ||
      SInt64(CGBitmapContextGetHeight(args.alpha)) < height)
    return a;
  const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(args.alpha));
  if (bits != 8 && bits != 16) return a;
  a.data = static_cast<const UInt8*>(CGBitmapContextGetData(args.alpha));
  a.rowBytes = SInt64(CGBitmapContextGetBytesPerRow(args.alpha));
  a.step = bits / 8;
  return a;
}

std::string minorExtension(const CodecReadArgs& args) { return getUpperCaseExtension(args.fileName); }

}  // namespace od
