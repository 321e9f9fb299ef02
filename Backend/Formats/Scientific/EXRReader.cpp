#include "Backend/Formats/Scientific/EXRReader.h"

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/ImageIO/ImageIOReading.h"

namespace od {

bool readEXRImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || getUpperCaseExtension(args.fileName) != "EXR") return false;
  startLoadTiming(args.document);
  ImageIOReadResult result;
  // The picture's 8 bytes a pixel are held to what the data can buy.
  const SInt64 maxPixels = decodeBudgetForData(args.length) / 8;
  // The file's alpha comes apart from its straight colours.
  CGContextRef alpha = nullptr;
  ImageIOReadOptions options;
  options.alphaContext = &alpha;
  const int error = readImageWithImageIO(args.bytes, args.length, &result, true, false, nullptr, 0, 0, true,
                                         maxPixels, options);
  if (error != 0 || !result.context) {
    if (alpha) CGContextRelease(alpha);
    if (error == -108 && result.width > 0)
      reportPictureSizeRefused(args.context, args.fileName, result.width, result.height, args.alertKind);
    else
      reportFileError(args.context, OSErr(error ? error : -11), args.fileName, args.alertKind);
    stopLoadTiming(args.document);
    return false;
  }
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, result.width, result.height);
  rec->BitsProPixel = result.bitsPerPixel;
  rec->Xdpi = result.xResolution;
  rec->Ydpi = result.yResolution;
  setCurrentImageContext(args.document, result.context);
  CGContextRelease(result.context);
  if (alpha) {
    setCurrentAlphaContext(args.document, alpha);
    CGContextRelease(alpha);
  }
  cToPascalString(result.formatName.c_str(), rec->Verfahren);
  // The platform reader gives sRGB numbers (its transfer table): the picture is tagged
  // with what it is in, not with the uncalibrated profile, which brightened every half tone.
  const std::string profile = ODQGetSRGBProfileURL();
  if (!profile.empty()) setDocumentProfileURL(args.document, profile);
  rec->ProfileValid = !profile.empty();
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
