/*
 * Gives the readers a common start and end around their own decoding, and gives writers a view of
 * the alpha. A reader may first ask whether its data can fill the picture, then has the world
 * made, fills its pixels and calls one of the finishing functions, which names the format, stops
 * the timing and commits the world to the layer. The world is passed along through the document's
 * record.
 */
#include "Backend/Formats/Minor/MinorSupport.h"

#include <algorithm>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

ODGWorld* startMinorWorld(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bits) {
  if (!codecCreateWorld(args, width, height, bits)) return nullptr;
  startLoadTiming(args.document);
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = bits;
  // This is the record's own world, not a copy; finishMinorWorld565 may dispose of it, so the
  // pointer is not to be used after finishing.
  return rec->BildODGWorldPtr;
}

bool minorDataCanFill(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bits, SInt64 mostPixels) {
  // Dividing avoids the overflow that width * height could run into. With mostPixels 1000 and
  // height 30 the limit is 33: width 33 passes (990 pixels), 34 does not (1020).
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

void finishMinorWorld565(const CodecReadArgs& args, std::string_view name, OSType type) {
  T_BildRecS* rec = args.document->bildPtr();
  ODGWorld* words = rec->BildODGWorldPtr;
  ODGWorld* rgb = nullptr;
  if (words && words->bitsPerPixel == 16 && createODGWorld(&rgb, words->width, words->height, 32) == 0) {
    // Repeating the top bits keeps both ends of the range exact: 31 gives 248 | 7 = 255, and 16
    // gives 128 | 4 = 132. The mask drops the neighbouring component's bits, so callers only
    // shift.
    const auto widen5 = [](UInt32 c) { return UInt8((c & 31) << 3 | (c & 31) >> 2); };
    const auto widen6 = [](UInt32 c) { return UInt8((c & 63) << 2 | (c & 63) >> 4); };
    for (SInt64 y = 0; y < words->height; ++y) {
      const UInt8* in = words->pixels + y * words->rowBytes;
      UInt8* out = rgb->pixels + y * rgb->rowBytes;
      for (SInt64 x = 0; x < words->width; ++x, in += 2, out += 4) {
        const UInt32 v = minorBE16(in);
        out[0] = 0, out[1] = widen5(v >> 11), out[2] = widen6(v >> 5), out[3] = widen5(v);
      }
    }
    // From here words points to a disposed world; the new one takes its place before the commit.
    disposeODGWorld(&rec->BildODGWorldPtr);
    rec->BildODGWorldPtr = rgb;
    rec->BitsProPixel = 32;
    finishMinorWorld(args, name, type);
    return;
  }
  // No room for the wider world: the words as x-5-5-5, green's lowest bit dropped.
  if (words && words->bitsPerPixel == 16)
    for (SInt64 y = 0; y < words->height; ++y)
      for (SInt64 x = 0; x < words->width; ++x) {
        UInt8* p = words->pixels + y * words->rowBytes + 2 * x;
        // Rewritten in place, as both layouts take two bytes: 0xFFE0 (full red and green) becomes
        // 0x7FE0.
        const UInt32 w = minorBE16(p), v = (w >> 11) << 10 | ((w >> 6) & 0x1F) << 5 | (w & 0x1F);
        p[0] = UInt8(v >> 8), p[1] = UInt8(v);
      }
  finishMinorWorld(args, name, type, true);
}

void finishMinorWorldWithAlpha(const CodecReadArgs& args, std::string_view name, OSType type, bool hasAlpha) {
  codecSetFormat(args.document, name, type);
  stopLoadTiming(args.document);
  commitODGWorldToCurrentLayer(args.document, hasAlpha, false);
}

MinorWriterAlpha minorWriterAlpha(const CodecWriteArgs& args, SInt64 width, SInt64 height) {
  MinorWriterAlpha a;
  // Refusing a smaller context keeps opacity() inside the buffer for every pixel of the picture.
  if (!args.alpha || SInt64(CGBitmapContextGetWidth(args.alpha)) < width ||
      SInt64(CGBitmapContextGetHeight(args.alpha)) < height)
    return a;
  const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(args.alpha));
  if (bits != 8 && bits != 16) return a;
  a.data = static_cast<const UInt8*>(CGBitmapContextGetData(args.alpha));
  a.rowBytes = SInt64(CGBitmapContextGetBytesPerRow(args.alpha));
  // With 16 bits the step is 2 and opacity() reads each sample's second byte: x = 3 reads offset
  // 7.
  a.step = bits / 8;
  return a;
}

std::string minorExtension(const CodecReadArgs& args) { return getUpperCaseExtension(args.fileName); }

}  // namespace od
