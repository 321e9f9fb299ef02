#include "Backend/Shared/Batch/ConcatAndSplit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringConversions.h"

namespace od {
namespace {

/// The save dispatch's arguments of a batch output: unattended, report mode 1.
constexpr SInt32 kBatchSaveReportMode = 1;
/// File error 0 of a canvas that cannot be made, reported with this mode.
constexpr int kCanvasErrorReportMode = 1;
/// Output names are kept within these many characters.
constexpr std::size_t kShortNameLimit = 31;
constexpr std::size_t kCutNameLength = 30;
/// No canvas side may pass what a bitmap context can address.
constexpr SInt64 kMaxConcatSide = INT32_MAX;

/// The first bytes of the name, never cutting inside a character.
void cutName(std::string* name, std::size_t bytes) { name->resize(utf8PrefixLength(*name, bytes)); }

struct ConcatSettings {
  SInt32 kind = kConcatGrid;
  SInt64 perRow = 0;
  SInt64 perColumn = 0;
  bool rowByRow = true;
  bool resize = false;
};

ConcatSettings readConcatSettings(ODBContextManager* context) {
  ConcatSettings s;
  if (const T_ParameterRec* p = context->paramPtr()) {
    s.kind = getParamConvertAndModifyConcatKind(p);
    s.perRow = getParamConvertAndModifyConcatImagesPerRow(p);
    s.perColumn = getParamConvertAndModifyConcatImagesPerColumn(p);
    s.rowByRow = getParamConvertAndModifyConcatLineOrder(p) != 0;
  }
  s.resize = standardUserDefaultFlag(context, "ODConcatResize");
  return s;
}

/// The first image of a canvas sets the canvas up; false when it cannot be made. A
/// grid without rows or columns has no canvas.
bool startCanvas(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                 ODDocumentData* image, const ConcatSettings& settings) {
  const T_BildRecS* s = image->bildPtr();
  record->ConcatAkt = 0;
  record->ConcatBreite = SInt32(s->Breite);
  record->ConcatHoehe = SInt32(s->Hoehe);
  std::memcpy(record->ConcatNameStr, entry->targetName, sizeof record->ConcatNameStr);
  record->ConcatBitsProPixel = SInt32(s->BitsProPixel);
  record->bitsPerPixel = UInt64(std::max<SInt64>(s->BitsProPixel, 0));
  std::memcpy(record->ConcatPaletteArr, s->Palette, sizeof record->ConcatPaletteArr);
  record->ConcatXDpi = s->Xdpi;
  record->ConcatYDpi = s->Ydpi;
  record->ConcatMitAlpha = 0;

  SInt64 width = s->Breite, height = s->Hoehe;
  if (settings.kind == kConcatGrid) {
    const bool fits = settings.perRow >= 1 && settings.perColumn >= 1 && width <= kMaxConcatSide / settings.perRow &&
                      height <= kMaxConcatSide / settings.perColumn;
    width = fits ? width * settings.perRow : 0;
    height = fits ? height * settings.perColumn : 0;
  }
  if (width >= 1 && height >= 1)
    record->context = createBitmapContextForDepth(std::size_t(width), std::size_t(height),
                                                  std::size_t(record->bitsPerPixel), kDepthContextPremultipliedAlpha);
  if (record->context) return true;
  reportFileError(context, noErr, std::string(), kCanvasErrorReportMode);
  return false;
}

/// The canvas made larger: its contents keep their place at the top left, the new area
/// is white without alpha and clear with it. False (the canvas as it was) when the
/// larger one cannot be made.
bool growCanvas(T_MehrfachKonvertRecS* record, SInt64 width, SInt64 height) {
  CGContextRef canvas = record->context;
  if (SInt64(CGBitmapContextGetWidth(canvas)) == width && SInt64(CGBitmapContextGetHeight(canvas)) == height)
    return true;
  if (width < 1 || height < 1 || width > kMaxConcatSide || height > kMaxConcatSide) return false;
  CGContextRef larger = ODQCreateExtendedCanvasContext(canvas, CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
  if (!larger) return false;
  // The canvas always has an alpha channel, so the new area comes clear; unless the
  // images brought transparency it is white, as the first image's canvas was: clear
  // area would be written as black beside the smaller images of a strip.
  if (!record->ConcatMitAlpha) {
    const CGFloat oldWidth = CGFloat(CGBitmapContextGetWidth(canvas)), oldHeight = CGFloat(CGBitmapContextGetHeight(canvas));
    CGContextSetFillColorWithColor(larger, CGColorGetConstantColor(kCGColorWhite));
    CGContextFillRect(larger, CGRectMake(oldWidth, 0, CGFloat(width) - oldWidth, CGFloat(height)));
    CGContextFillRect(larger, CGRectMake(0, 0, oldWidth, CGFloat(height) - oldHeight));
  }
  CGContextRelease(canvas);
  record->context = larger;
  return true;
}

/// Where the image of width x height goes on the canvas; grows a strip's canvas first.
/// False when the canvas would have to grow and cannot.
bool placeImage(T_MehrfachKonvertRecS* record, const ConcatSettings& settings, SInt64 width, SInt64 height,
                CGRect* place) {
  const SInt64 cellWidth = record->ConcatBreite, cellHeight = record->ConcatHoehe;
  const SInt64 canvasWidth = SInt64(CGBitmapContextGetWidth(record->context));
  const SInt64 canvasHeight = SInt64(CGBitmapContextGetHeight(record->context));
  const SInt64 n = record->ConcatAkt;
  *place = CGRectMake(0, 0, CGFloat(cellWidth), CGFloat(cellHeight));
  if (settings.kind == kConcatGrid) {
    // The grid fills from the top left, row by row or column by column.
    SInt64 column, row;
    if (settings.rowByRow) {
      column = n % settings.perRow;
      row = n / settings.perRow;
    } else {
      column = n / settings.perColumn;
      row = n % settings.perColumn;
    }
    place->origin.x = CGFloat(column * cellWidth);
    place->origin.y = CGFloat(canvasHeight - (row + 1) * cellHeight);
    return true;
  }
  if (n == 0) return true;  // the canvas has the first image's size already

  SInt64 newWidth = canvasWidth, newHeight = canvasHeight;
  if (settings.kind == kConcatHorizontalStrip) {
    if (settings.resize) {
      const SInt64 drawn = cellHeight * width / height;
      *place = CGRectMake(CGFloat(canvasWidth), 0, CGFloat(drawn), CGFloat(cellHeight));
      newWidth = canvasWidth + drawn;
    } else {
      newHeight = std::max(canvasHeight, height);
      *place = CGRectMake(CGFloat(canvasWidth), CGFloat(double(newHeight - height) * 0.5), CGFloat(width),
                          CGFloat(height));
      newWidth = canvasWidth + width;
    }
  } else if (settings.resize) {
    const SInt64 drawn = height * cellWidth / width;
    *place = CGRectMake(0, 0, CGFloat(cellWidth), CGFloat(drawn));
    newHeight = canvasHeight + drawn;
  } else {
    newWidth = std::max(canvasWidth, width);
    *place = CGRectMake(CGFloat(double(newWidth - width) * 0.5), 0, CGFloat(width), CGFloat(height));
    newHeight = canvasHeight + height;
  }
  return growCanvas(record, newWidth, newHeight);
}

}  // namespace

bool addImageToConcatCanvas(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                            SInt32* number, SInt16 destinationFormat, T_SavePrefsRecS* savePrefs,
                            const FSRef* destinationFolder, ODUserDefaultsStore* saveOptions) {
  if (!context || !record || !entry) return false;
  FSRef file{};
  std::shared_ptr<ODDocumentData> image;
  if (makeFSRefOfBatchEntry(entry, &file) == noErr) image = openBatchSourceSilently(context, file);
  const SInt64 width = image ? image->bildPtr()->Breite : 0, height = image ? image->bildPtr()->Hoehe : 0;
  if (!image || width < 1 || height < 1 || !getCurrentImageContext(image.get())) return !context->abortValue;

  const ConcatSettings settings = readConcatSettings(context);
  if (!record->context && !startCanvas(context, record, entry, image.get(), settings)) return false;
  if (getCurrentAlphaContext(image.get())) record->ConcatMitAlpha = 1;

  CGRect place;
  if (!placeImage(record, settings, width, height, &place)) {
    reportFileError(context, noErr, std::string(), kCanvasErrorReportMode);
    return false;
  }
  CGContextRef canvas = record->context;
  if (record->ConcatAkt == 0) {
    const CGRect all = ODQGetBitmapContextBounds(canvas);
    if (record->ConcatMitAlpha) {
      CGContextClearRect(canvas, all);
    } else {
      CGContextSetFillColorWithColor(canvas, CGColorGetConstantColor(kCGColorWhite));
      CGContextFillRect(canvas, all);
    }
  }
  // A smaller image keeps its own size at the top left of its place; a larger one is
  // drawn scaled into the place.
  if (place.size.width > CGFloat(width)) place.size.width = CGFloat(width);
  if (place.size.height > CGFloat(height)) {
    place.origin.y += place.size.height - CGFloat(height);
    place.size.height = CGFloat(height);
  }
  if (CGPtr<CGImage> picture{createCompositeImage(image.get())})
    ODQDrawImageInBands(canvas, picture.get(), place);
  ++record->ConcatAkt;

  if (settings.kind == kConcatGrid && settings.perRow * settings.perColumn == record->ConcatAkt) {
    writeConcatCanvas(context, record, destinationFormat, number ? *number : 0, savePrefs, saveOptions,
                      destinationFolder);
    record->ConcatAkt = 0;
  }
  return true;
}

void writeConcatCanvas(ODBContextManager* context, T_MehrfachKonvertRecS* record, SInt16 destinationFormat,
                       SInt32 number, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* saveOptions,
                       const FSRef* destinationFolder) {
  if (!record || !record->context) return;
  // The canvas goes with this call whether it is written or not.
  const CGPtr<CGContext> canvas(record->context);
  record->context = nullptr;
  if (!context || !destinationFolder) return;

  std::string name = stringWithPascalString(record->ConcatNameStr);
  if (number != 0) name += std::to_string(number);
  if (standardUserDefaultFlag(context, "ODConvertAndModifyChangeExtension"))
    limitNameWithFormatExtension(&name, destinationFormat);
  if (name.size() > kShortNameLimit) cutName(&name, kCutNameLength);

  SInt64 uniFlag = 0;
  HFSUniStr255 uniName{};
  UInt8 stop = 0;
  const UInt8 mayWrite =
      resolveExistingTargetFile(context, destinationFolder, &name, &uniFlag, &uniName, &stop, record);
  if (stop) context->abortValue = true;
  if (!mayWrite) return;

  // The document carries the canvas's own size and depth: the saved file is the whole
  // canvas, not the first image's share of it.
  const std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context);
  T_BildRecS* r = setImageDimensions(document.get(), SInt64(CGBitmapContextGetWidth(canvas.get())),
                                     SInt64(CGBitmapContextGetHeight(canvas.get())));
  r->displayXFak = 1.0;
  r->displayYFak = 1.0;
  r->Xdpi = record->ConcatXDpi;
  r->Ydpi = record->ConcatYDpi;
  r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(canvas.get()));
  r->FarbModus = 4;
  std::memcpy(r->Palette, record->ConcatPaletteArr, sizeof record->ConcatPaletteArr);
  r->HFarbe = RGBColor{65535, 65535, 65535};
  setCurrentContextsFromBitmap(document.get(), canvas.get(), record->ConcatMitAlpha != 0, false);
  const std::string finalName = uniFlag ? createCFStringFromHFSUniStr(&uniName) : name;
  document->setFileURL(POSIXPathOfFSRef(destinationFolder) + "/" + finalName);
  r->UniValid = 0;
  if (setDocumentFormatCode(document.get(), destinationFormat))
    saveImageDocument(context, document.get(), name, nullptr, &uniName, &uniFlag, *destinationFolder, false, true,
                      false, false, kBatchSaveReportMode, false, savePrefs, saveOptions);
}

void limitNameWithFormatExtension(std::string* name, SInt32 saveFormat) {
  if (!name) return;
  const std::string extension = getSaveFormatExtension(saveFormat).value_or("");
  if (extension.empty()) return;
  std::string base, old;
  splitFileName(*name, &base, &old);
  if (base.size() + extension.size() > kShortNameLimit)
    cutName(&base, extension.size() < kCutNameLength ? kCutNameLength - extension.size() : 0);
  *name = base + "." + extension;
}

bool splitListedFile(ODBContextManager* context, const T_BatchFileRecS* entry, SInt16 destinationFormat,
                     T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* saveOptions, const FSRef* destinationFolder) {
  if (!context || !entry || !destinationFolder) return false;
  FSRef file{};
  if (makeFSRefOfBatchEntry(entry, &file) != noErr) return false;
  const std::shared_ptr<ODDocumentData> document = openBatchSourceSilently(context, file);
  if (!document) return false;
  // -1: the save dispatch writes the image as pieces by the segment settings.
  context->setSplit(-1);
  HFSUniStr255 uniName{};
  SInt64 uniValid = getFSRefHFSName(&file, &uniName) == noErr ? 1 : 0;
  if (!setDocumentFormatCode(document.get(), destinationFormat)) return false;
  return saveImageDocument(context, document.get(), stringWithPascalString(entry->sourceName), nullptr, &uniName,
                           &uniValid, *destinationFolder, false, true, false, false, kBatchSaveReportMode, true,
                           savePrefs, saveOptions);
}

}  // namespace od
