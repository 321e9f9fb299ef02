#include "Backend/Formats/Scientific/EXRReader.h"

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/ImageIO/ImageIOReading.h"

#include <cstring>

namespace od {

namespace {

/// Whether a single-part header (its attributes from byte 8 on) names rip-mapped tiles:
/// levels of every width and height apart.
bool namesRipMappedTiles(const UInt8* bytes, SInt64 length) {
  SInt64 at = 8;
  for (int count = 0; count < 4096 && at < length; ++count) {
    if (bytes[at] == 0) return false;  // the header's end
    const SInt64 name = at;
    while (at < length && bytes[at] != 0) ++at;
    const SInt64 type = ++at;
    while (at < length && bytes[at] != 0) ++at;
    if (++at + 4 > length) return false;
    const UInt32 size = UInt32(bytes[at]) | UInt32(bytes[at + 1]) << 8 | UInt32(bytes[at + 2]) << 16 |
                        UInt32(bytes[at + 3]) << 24;
    at += 4;
    if (size > UInt64(length - at)) return false;
    const auto is = [&](SInt64 from, const char* text) {
      const std::size_t n = std::strlen(text);
      return from + SInt64(n) < length && std::memcmp(bytes + from, text, n + 1) == 0;
    };
    if (is(name, "tiles") && is(type, "tiledesc") && size >= 9) return (bytes[at + 8] & 0x0F) == 2;
    at += SInt64(size);
  }
  return false;
}

}  // namespace

bool readEXRImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || getUpperCaseExtension(args.fileName) != "EXR") return false;
  if (args.length > 8 && namesRipMappedTiles(args.bytes, args.length)) {
    // OpenEXR's own check of the file (its core decoder's) fails on every rip-mapped file,
    // sound ones too, and without that check damaged files would be read past their
    // buffers: such a file is refused by name, not read unchecked.
    if (args.context) {
      const std::string name = args.fileName.substr(args.fileName.rfind('/') + 1);
      reportMessageByMode(*args.context,
                          "The OpenEXR file \"" + name + "\" holds rip-mapped tiles, which Ordalith does not read: "
                          "OpenEXR's own check of such a file fails, whether it is sound or not.",
                          SInt16(args.alertKind));
    }
    if (args.cancelOut) *args.cancelOut = 1;
    return false;
  }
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
