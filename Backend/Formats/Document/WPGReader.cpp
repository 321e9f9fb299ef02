// The WPG reader and its bridge to libwpg, which runs in the WPG decoder process
// (WPGDecoder/).
#include "Backend/Formats/Document/WPGReader.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/DecoderProcesses.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Formats/Document/WPGDecoder/WPGDecoderProtocol.h"

namespace od {

namespace {

// The decoder process, beside the running program or in the build tree.
std::string wpgDecoderPath() {
  // The path is worked out on the first call and kept for the life of the process, so later
  // drawings reuse it.
  static const std::string path = decoderprocess::decoderProgramPath(OD_WPG_DECODER_NAME, OD_WPG_DECODER_BUILD_PATH);
  return path;
}

UInt64 wpgLE(const UInt8* p, int bytes) { return decoderprocess::loadLE(p, bytes); }

/// libwpg and our painter in the decoder process: its bitmap rebuilt here.
WPGParseResult parseInDecoder(const UInt8* bytes, SInt64 length, double resolution, CGContextRef* out,
                              ODBContextManager* backend) {
  // The decoder gets the resolution as its one argument and the drawing as its input. Its answer
  // is a header followed by the pixel rows, and nothing in that answer is used until the checks
  // below have passed.
  ToolTask task;
  task.launchPath = wpgDecoderPath();
  if (!ownHelperPresent(backend, task.launchPath.c_str(), OD_WPG_DECODER_NAME, "WPG", 1)) return WPGParseResult::Failed;
  char number[32];
  // readWPGImage passes whole numbers from 1 to 4800, which six significant digits print exactly:
  // 144 goes out as "144".
  std::snprintf(number, sizeof number, "%.6g", resolution);
  task.arguments = {number};
  const ToolData input(bytes, bytes + length);
  std::optional<ToolData> answer, errors;
  int status = -1;
  {
    // The page is held to the painter's pixel budget; the process to that and its input.
    const SInt64 budget = SInt64(kWPGMaxPixels) * 4;
    // The budget is in bytes, four for each pixel: 2^28 pixels make 2^30 bytes. The inner block
    // ends this object's life right after the run, so later children are started without it.
    const ScopedChildAddressSpace space(decoderprocess::kOwnProgramsSanitized ? 0 : helperAddressSpace(budget, length));
    status = runTask(&task, &input, &answer, &errors);
  }
  // The size test has to come first, because the comparison reads four bytes of the answer and the
  // fields after it are read without further tests.
  if (status != 0 || !answer || answer->size() < wpgdecoder::kHeaderBytes ||
      !std::equal(answer->begin(), answer->begin() + 4, wpgdecoder::kMagic))
    return WPGParseResult::Failed;
  // Fields by offset: 4 result, 8 width, 12 height, each of 4 bytes, then 16 the pixel byte count
  // in 8 bytes.
  const UInt8* header = answer->data();
  const UInt64 result = wpgLE(header + 4, 4), width = wpgLE(header + 8, 4), height = wpgLE(header + 12, 4);
  const UInt64 total = wpgLE(header + 16, 8);
  // Taken before the size checks, which would otherwise turn an oversized page into a plain
  // failure and lose the error report in readWPGImage.
  if (result == 2) return WPGParseResult::OverBudget;
  // The header must agree with itself and with the bytes received: a 144 x 72 page needs a total
  // of 41472 and exactly that many bytes after the header.
  if (result != 0 || width == 0 || height == 0 || total != width * height * 4 ||
      total != answer->size() - wpgdecoder::kHeaderBytes)
    return WPGParseResult::Failed;
  CGContextRef bitmap = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (!bitmap) return WPGParseResult::Failed;
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(bitmap));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(bitmap);
  // Rows are packed in the answer, width * 4 bytes apart, while the bitmap has its own row length,
  // so each row is copied separately.
  for (UInt64 y = 0; y < height; ++y)
    std::memcpy(base + y * rowBytes, answer->data() + wpgdecoder::kHeaderBytes + y * width * 4, std::size_t(width) * 4);
  *out = bitmap;
  return WPGParseResult::Drawn;
}

}  // namespace

WPGParseResult ODWPGBridge::parse(const UInt8* bytes, SInt64 length, double resolution, CGContextRef* context,
                                  ODBContextManager* backend) {
  if (!context) return WPGParseResult::Failed;
  *context = nullptr;
  // The null store above precedes this test, so a caller that passed a context finds null in it
  // after every result except Drawn.
  if (!bytes || length <= 0 || length > SInt64(0x7FFFFFFF)) return WPGParseResult::Failed;
  return parseInDecoder(bytes, length, resolution, context, backend);
}

bool readWPGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode) {
  if (!document || !bytes || upperCaseExtension(fileName) != "WPG") return false;
  startLoadTiming(document);
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  // An unset preference differs from a stored 0: unset, or no context at all, gives 72, while 0 is
  // raised to 1 by the clamp.
  const SInt64 setting = defaults && !defaults->objectForKey("ODWPGImportResolution").isNull()
                             ? defaults->integerForKey("ODWPGImportResolution")
                             : 72;
  const double resolution = double(std::clamp<SInt64>(setting, 1, 4800));
  // A compound-document wrapper stands before the drawing.
  if (length >= 3 && bytes[0] == 0xD0 && bytes[1] == 0xCF && bytes[2] == 0x11) bytes += kWPGWrapperLength, length -= kWPGWrapperLength;
  CGContextRef bitmap = nullptr;
  // A file that ends with its wrapper has a length of 1536 - 1536 = 0 here and fails without
  // starting the decoder.
  const WPGParseResult result = length > 0 ? ODWPGBridge::parse(bytes, length, resolution, &bitmap, context)
                                           : WPGParseResult::Failed;
  if (result != WPGParseResult::Drawn) {
    stopLoadTiming(document);
    // Only the oversized page is reported; other failures just return false. Apart from the load
    // timing, the document has not been touched yet.
    if (result == WPGParseResult::OverBudget) reportFileError(context, -41, "", reportMode);
    return false;
  }
  T_BildRecS* rec = document->bildPtr();
  rec->BitsProPixel = SInt16(CGBitmapContextGetBitsPerPixel(bitmap));
  setImageDimensions(document, SInt64(CGBitmapContextGetWidth(bitmap)), SInt64(CGBitmapContextGetHeight(bitmap)));
  rec->Xdpi = rec->Ydpi = resolution;
  getStr255("WPG", rec->Verfahren);
  setCurrentContextsFromBitmap(document, bitmap, true, false);
  // Gives up the reference that parse handed over, after the document has been set from the
  // bitmap.
  CGContextRelease(bitmap);
  rec->Format = FOUR_CHAR_CODE("WPGf");
  stopLoadTiming(document);
  return true;
}

bool readWPGImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  std::string name = r.name;
  // The extension decides whether the file is read, so a request without a name takes it from the
  // file reference.
  if (name.empty() && r.file) name = getNameStringOfFSRef(r.file);
  return readWPGImage(r.context, r.document, *r.data, *r.length, name, r.reportMode);
}

}  // namespace od
