// The WPG reader and its bridge to libwpg.
#include "Backend/Formats/Document/WPGReader.h"

#include <librevenge-stream/librevenge-stream.h>
#include <libwpg/libwpg.h>

#include <algorithm>

#include "Backend/Formats/Document/WPGPainter.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"

namespace od {

namespace {

/// The parse into a painter of the resolution; the painter's bitmap handed out on success.
WPGParseResult parseWPGToContext(const UInt8* bytes, SInt64 length, double resolution, CGContextRef* out,
                                 ODBContextManager* backend) {
  if (!bytes || length <= 0 || length > SInt64(0x7FFFFFFF)) return WPGParseResult::Failed;
  ODWPGPainter painter(resolution, backend);
  librevenge::RVNGStringStream input(bytes, unsigned(length));
  const bool parsed = libwpg::WPGraphics::parse(&input, &painter, libwpg::WPG_AUTODETECT);
  if (painter.overBudget()) return WPGParseResult::OverBudget;
  if (!parsed || !painter.context()) return WPGParseResult::Failed;
  *out = CGContextRetain(painter.context());
  return WPGParseResult::Drawn;
}

}  // namespace

WPGParseResult ODWPGBridge::parse(const UInt8* bytes, SInt64 length, double resolution, CGContextRef* context,
                                  ODBContextManager* backend) {
  if (!context) return WPGParseResult::Failed;
  *context = nullptr;
  return parseWPGToContext(bytes, length, resolution, context, backend);
}

bool readWPGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode) {
  if (!document || !bytes || upperCaseExtension(fileName) != "WPG") return false;
  startLoadTiming(document);
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const SInt64 setting = defaults && !defaults->objectForKey("ODWPGImportResolution").isNull()
                             ? defaults->integerForKey("ODWPGImportResolution")
                             : 72;
  const double resolution = double(std::clamp<SInt64>(setting, 1, 4800));
  // A compound-document wrapper stands before the drawing.
  if (length >= 3 && bytes[0] == 0xD0 && bytes[1] == 0xCF && bytes[2] == 0x11) bytes += kWPGWrapperLength, length -= kWPGWrapperLength;
  CGContextRef bitmap = nullptr;
  const WPGParseResult result = length > 0 ? ODWPGBridge::parse(bytes, length, resolution, &bitmap, context)
                                           : WPGParseResult::Failed;
  if (result != WPGParseResult::Drawn) {
    stopLoadTiming(document);
    if (result == WPGParseResult::OverBudget) reportFileError(context, -41, "", reportMode);
    return false;
  }
  T_BildRecS* rec = document->bildPtr();
  rec->BitsProPixel = SInt16(CGBitmapContextGetBitsPerPixel(bitmap));
  setImageDimensions(document, SInt64(CGBitmapContextGetWidth(bitmap)), SInt64(CGBitmapContextGetHeight(bitmap)));
  rec->Xdpi = rec->Ydpi = resolution;
  getStr255("WPG", rec->Verfahren);
  setCurrentContextsFromBitmap(document, bitmap, true, false);
  CGContextRelease(bitmap);
  rec->Format = FOUR_CHAR_CODE("WPGf");
  stopLoadTiming(document);
  return true;
}

bool readWPGImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  std::string name = r.name;
  if (name.empty() && r.file) name = getNameStringOfFSRef(r.file);
  return readWPGImage(r.context, r.document, *r.data, *r.length, name, r.reportMode);
}

}  // namespace od
