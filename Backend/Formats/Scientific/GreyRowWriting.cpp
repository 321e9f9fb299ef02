/*
 * Streams an image to an open fork one row at a time: each row is converted to 8-bit grey, passed
 * through the caller's encoder and written before the next one starts. The caller's buffers
 * therefore need to hold a single row only, however tall the image is.
 */
#include "Backend/Formats/Scientific/GreyRowWriting.h"

#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

bool writeGreyRows(const CodecWriteArgs& args, FSIORefNum fork, UInt8* grey, SInt64 rowBytes,
                   const std::function<const UInt8*(UInt8* grey)>& encode, bool bottomUp) {
  const SInt64 width = SInt64(CGBitmapContextGetWidth(args.image));
  const SInt64 height = SInt64(CGBitmapContextGetHeight(args.image));
  const SInt64 bpp = SInt64(CGBitmapContextGetBitsPerPixel(args.image));
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(args.image));
  const std::size_t sourceRowBytes = CGBitmapContextGetBytesPerRow(args.image);
  for (SInt64 y = 0; y < height; ++y) {
    // With bottomUp an image of height 3 is read in the order 2, 1, 0; progress still counts
    // written rows from the first.
    convertRowToGray8(base + std::size_t(bottomUp ? height - 1 - y : y) * sourceRowBytes, std::size_t(width), bpp, grey);
    if (!writeForkBytesReportingError(args.context, fork, UInt32(rowBytes), encode(grey), args.alertKind))
      return false;
    if (args.progress) {
      UInt8 cancel = 0;
      reportProgressStoreCancelByte(args.progress, SInt32((y + 1) * 100 / height), &cancel);
      if (cancel) return false;
    }
  }
  return true;
}

}  // namespace od
