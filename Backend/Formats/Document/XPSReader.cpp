/*
 * Turns one page of an XPS file into a document's image through the function table of the XPS
 * module. readXPSDocument counts the pages, settles which one to open, has it rendered into an
 * XRGB bitmap and then fills the image record from that bitmap. The module draws the page itself
 * but calls back into allocateXRGB for the destination, so the bitmap belongs to this side
 * throughout. The table is obtained once and shared by the calls that need it; without it the page
 * count is 0 and the reader declines the file.
 */
#include "Backend/Formats/Document/XPSReader.h"

#include <algorithm>

#include "Backend/Formats/Document/XPSModule/XPSModule.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od {
namespace {

/// The XPS module's table, loaded on the first XPS file; null (said once on standard
/// error) when it cannot be loaded.
const xpsmodule::Table* xpsTable() {
  // The initializer runs once, and a null result is kept as well, so a module that failed to load
  // is not tried again by this process.
  static const xpsmodule::Table* loaded = [] {
#if OD_XPS_ON_DEMAND
    // The entry is looked up by name at run time, where the compiler cannot check its type; this
    // ties the declared function to the pointer type used for the call.
    static_assert(std::is_same_v<decltype(odXPSModuleTable), OwnModuleEntry>,
                  "the module's entry is called through an OwnModuleEntry pointer");
    std::string why;
    const void* table =
        loadOwnModuleTable(OD_XPS_MODULE_NAME, OD_XPS_MODULE_BUILD_PATH, "odXPSModuleTable", &why);
#else
    const void* table = odXPSModuleTable();
    const std::string why = "no table";
#endif
    return checkedOwnModuleTable<xpsmodule::Table>(table, xpsmodule::kTableVersion,
                                                   "XPS files cannot be read: the XPS module", why);
  }();
  return loaded;
}

// The callback handed to renderPage. Its context is the address of the caller's CGContextRef, and
// the bitmap is stored there at once, so the caller can release it even if rendering does not
// succeed afterwards.
std::uint8_t* allocateXRGB(void* context, int width, int height, std::size_t* rowBytes) {
  auto* bitmap = static_cast<CGContextRef*>(context);
  *bitmap = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (!*bitmap) return nullptr;
  *rowBytes = CGBitmapContextGetBytesPerRow(*bitmap);
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(*bitmap));
}

}  // namespace

SInt32 ODXPSImport::pagesOfXPSDocument(const std::string& path) {
  const xpsmodule::Table* table = xpsTable();
  return table && !path.empty() ? table->pageCount(path.c_str()) : 0;
}

CGContextRef ODXPSImport::bitmapFromXPSDocument(const std::string& path, SInt32 pageIndex, double resolution,
                                                bool* overBudget) {
  if (overBudget) *overBudget = false;
  const xpsmodule::Table* table = xpsTable();
  if (!table || path.empty()) return nullptr;
  CGContextRef bitmap = nullptr;
  const int result = table->renderPage(path.c_str(), pageIndex, resolution, kXPSMaxPixels, &allocateXRGB, &bitmap);
  if (result == xpsmodule::kRendered) return bitmap;
  // A bitmap can exist without a rendered page: if its data pointer is null, the module takes that
  // as giving up and returns kNoPage.
  if (bitmap) CGContextRelease(bitmap);
  // Tells a page that is too large from one that is missing or cannot be drawn, since null is
  // returned for both.
  if (overBudget) *overBudget = result == xpsmodule::kTooLarge;
  return nullptr;
}

CGImageRef ODXPSImport::imageFromXPSDocument(const std::string& path, SInt32 pageIndex, double resolution) {
  CGContextRef bitmap = bitmapFromXPSDocument(path, pageIndex, resolution);
  if (!bitmap) return nullptr;
  CGImageRef image = CGBitmapContextCreateImage(bitmap);
  CGContextRelease(bitmap);
  return image;
}

bool readXPSDocument(ODBContextManager* context, ODDocumentData* document, const UInt8* /*bytes*/,
                     SInt64 /*length*/, const std::string& fileName, SInt32 alertKind, FSRef file,
                     void* subImageState, bool firstPageOnly) {
  if (!document) return false;
  std::string name = fileName;
  if (name.empty()) name = getNameStringOfFSRef(&file);
  if (upperCaseExtension(name) != "XPS") return false;
  // The library opens the file by path, so the reference must lead to a real file even when the
  // caller already holds the bytes.
  const std::string path = POSIXPathOfFSRef(&file);
  startLoadTiming(document);
  const SInt32 total = ODXPSImport::pagesOfXPSDocument(path);
  if (total < 1) {
    stopLoadTiming(document);
    return false;
  }
  SInt32 count = total, page = 0;
  // A single page or a preview skips the choice and opens page 0. The chooser gets pointers to
  // both values and may change either.
  if (count >= 2 && !firstPageOnly)
    choosePageToOpen(context, &count, &page, SInt16(alertKind), static_cast<SubImageState*>(subImageState));
  // Held to the file's own total and not to count, which the chooser may have changed: with 3
  // pages, a page of 5 becomes 2.
  page = std::clamp(page, 0, total - 1);
  constexpr double kResolution = 72;
  bool overBudget = false;
  CGContextRef bitmap = ODXPSImport::bitmapFromXPSDocument(path, page, kResolution, &overBudget);
  if (!bitmap) {
    // Each way out after startLoadTiming has to stop the timing, here before the error report.
    stopLoadTiming(document);
    if (overBudget) reportFileError(context, -41, name, alertKind);
    return false;
  }
  T_BildRecS* rec = document->bildPtr();
  rec->BitsProPixel = SInt16(CGBitmapContextGetBitsPerPixel(bitmap));
  setImageDimensions(document, SInt64(CGBitmapContextGetWidth(bitmap)), SInt64(CGBitmapContextGetHeight(bitmap)));
  setCurrentContextsFromBitmap(document, bitmap, true, false);
  CGContextRelease(bitmap);
  // Fetched again so that the fields below go to the record the document has after its contexts
  // were set.
  rec = document->bildPtr();
  rec->Xdpi = rec->Ydpi = kResolution;
  getStr255("XPS", rec->Verfahren);
  rec->Format = FOUR_CHAR_CODE(".XPS");
  // AktSeite counts from 0. For a single page both fields are left as they were.
  if (count >= 2) {
    rec->Seiten = count;
    rec->AktSeite = page;
  }
  stopLoadTiming(document);
  return true;
}

bool readXPSImageRequest(DetectionRequest& r) {
  if (!r.document || !r.file) return false;
  // Missing bytes are no obstacle here, as the reader ignores them; the document and the file
  // reference are what it cannot do without.
  const UInt8* bytes = r.data ? *r.data : nullptr;
  return readXPSDocument(r.context, r.document, bytes, r.length ? *r.length : 0, r.name, r.reportMode, *r.file,
                         r.subImageState, r.preview);
}

}  // namespace od
