/*
 * Turns one source into several files, several files into one picture, or the frames of a run into
 * a movie. Crop and collage share one path: settings are unarchived from the user defaults, the
 * export choice is checked before a picture is opened, pixels are copied into the bitmap of a
 * fresh document, and one export routine writes it. Stored rectangles count rows from the top and
 * Quartz from the bottom, so both runs flip them before drawing. An unusable entry is skipped and
 * the rest go on.
 */
#include "Backend/Shared/Batch/MultiOutputKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "Backend/Formats/CodecServices/SaveFileBytes.h"
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Formats/Save/MovieExport.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {
namespace {

constexpr int kOutputKindsSilentReportMode = 2;
// One ID serves both lookups below, because resource IDs need to be unique only within a type.
constexpr SInt16 kCustomIconID = -16455;

ODUserDefaultsStore* outputKindsDefaultsOf(ODBContextManager* context) { return context ? context->stdUserDefaults() : nullptr; }

/// The dictionaries of a keyed archive of an array stored under key; empty when absent.
std::vector<PropertyValue> archivedEntries(ODBContextManager* context, const std::string& key) {
  ODUserDefaultsStore* d = outputKindsDefaultsOf(context);
  if (!d) return {};
  const PropertyValue stored = d->objectForKey(key);
  const std::vector<std::uint8_t>* data = stored.asData();
  if (!data || data->empty()) return {};
  const std::optional<PropertyValue> value = KeyedUnarchiver::unarchiveValueWithData(*data);
  const PropertyValue::Array* array = value ? value->asArray() : nullptr;
  if (!array) return {};
  std::vector<PropertyValue> entries;
  for (const PropertyValue& entry : *array)
    if (entry.asDictionary()) entries.push_back(entry);
  return entries;
}

// Also validates the choice: outside 0 to 2 the result is null, and both runs stop on that. The
// cases must stay in step with the switch in writeExport, or the ending would not fit the format.
const char* exportExtension(std::int64_t exportAs) {
  switch (exportAs) {
    case 0: return "tif";
    case 1: return "png";
    case 2: return "jpg";
    default: return nullptr;
  }
}

/// Writes the document's picture as TIFF, PNG or JPEG by the export choice.
void writeExport(ODBContextManager* context, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions,
                 ODDocumentData* document, std::int64_t exportAs, const std::string& name, const FSRef* folder) {
  T_BildRecS* r = document->bildPtr();
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  switch (exportAs) {
    case 0:
      writeTIFFImage(context, document, image, r->Breite, r->Hoehe, name, r->Xdpi, r->Ydpi, folder, formatOptions,
                     kOutputKindsSilentReportMode, nullptr, nullptr, nullptr);
      break;
    case 1:
      writePNGImage(context, document, image, getCurrentAlphaContext(document), r->Breite, r->Hoehe, folder, name,
                    kOutputKindsSilentReportMode, nullptr, nullptr, false, false, 0, false);
      break;
    case 2: {
      // The JPEG writer takes a pointer it could change, so it gets a copy and the caller's record
      // keeps its values for the next entry or source.
      T_SavePrefsRecS prefs = savePrefs ? *savePrefs : T_SavePrefsRecS{};
      writeJPEGImage(context, document, image, r->Breite, r->Hoehe, name, *folder, false, false, kOutputKindsSilentReportMode,
                     nullptr, name, &prefs, nullptr, formatOptions, false);
      break;
    }
    default: break;
  }
}

}  // namespace

// Opens the source once and makes a separate document for each entry, so an entry that fails does
// not touch the others.
void runMulticrop(ODBContextManager* context, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions,
                  const FSRef* sourceFile, const FSRef* destinationFolder) {
  if (!sourceFile || !destinationFolder) return;
  const std::vector<PropertyValue> entries = archivedEntries(context, "ODMulticropSettings");
  if (entries.empty()) return;
  // Dereferenced without a test: entries can only be non-empty when the defaults exist.
  const std::int64_t exportAs = outputKindsDefaultsOf(context)->integerForKey("ODMulticropExportAs");
  const char* extension = exportExtension(exportAs);
  if (!extension) return;
  const std::shared_ptr<ODDocumentData> source = openBatchSourceSilently(context, *sourceFile);
  if (!source) return;
  const T_BildRecS* s = source->bildPtr();
  CGContextRef sourceImage = getCurrentImageContext(source.get());
  CGContextRef sourceAlpha = getCurrentAlphaContext(source.get());
  if (!sourceImage) return;
  const std::string base = batchBaseName(getNameStringOfFSRef(sourceFile));
  for (const PropertyValue& entry : entries) {
    // The rectangle from the top left, cut to the picture.
    const std::int64_t left = std::max<std::int64_t>(batchSettingInteger(entry, "left"), 0);
    const std::int64_t top = std::max<std::int64_t>(batchSettingInteger(entry, "top"), 0);
    const std::int64_t right = std::min<std::int64_t>(batchSettingInteger(entry, "right"), s->Breite);
    const std::int64_t bottom = std::min<std::int64_t>(batchSettingInteger(entry, "bottom"), s->Hoehe);
    // On a 400 x 300 picture the entry 10, 20, 110, 70 gives 100 x 50. An entry from 500 to 600
    // has its right edge cut to 400, so its width is 400 - 500 = -100 and the check below drops
    // it.
    const std::int64_t width = right - left, height = bottom - top;
    const std::string name = base + batchSettingText(entry, "addToName") + "." + extension;
    // Tested before a bitmap is made, because the casts to std::size_t further down would turn a
    // negative size into a huge one.
    if (width <= 0 || height <= 0 || !isPlainFileName(name)) continue;

    auto crop = ODDocumentData::create(context);
    T_BildRecS* c = setImageDimensions(crop.get(), width, height);
    c->BitsProPixel = s->BitsProPixel;
    c->HFarbe = RGBColor{65535, 65535, 65535};
    c->VFarbe = RGBColor{0, 0, 0};
    c->ProfileValid = s->ProfileValid;
    c->FarbModus = s->FarbModus;
    c->Xdpi = s->Xdpi;
    c->Ydpi = s->Ydpi;
    crop->setProfileURL(source->profileURL());
    CGPtr<CGContext> image(createBitmapContextForDepth(std::size_t(width), std::size_t(height), std::size_t(s->BitsProPixel),
                                                 s->BitsProPixel <= 16 ? kDepthContextGray : 0));
    if (!image) continue;
    // Quartz rectangles count rows from the bottom.
    const CGRect from = CGRectMake(CGFloat(left), CGFloat(s->Hoehe - top - height), CGFloat(width), CGFloat(height));
    const CGRect to = CGRectMake(0, 0, CGFloat(width), CGFloat(height));
    ODQCopyContextRect(sourceImage, image.get(), nullptr, from, to);
    setCurrentImageContext(crop.get(), image.get());
    if (sourceAlpha) {
      CGPtr<CGContext> alpha(ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height),
                                                           s->BitsProPixel == 32 ? 8 : 16, kODQModelGray, false));
      if (alpha) {
        ODQCopyContextRect(sourceAlpha, alpha.get(), nullptr, from, to);
        setCurrentAlphaContext(crop.get(), alpha.get());
        // The merge is handed only the document, so both contexts have to be set on it first. When
        // the alpha bitmap can't be made, the crop is still written, without alpha.
        mergeAlphaIntoImageContext(crop.get());
      }
    }
    writeExport(context, savePrefs, formatOptions, crop.get(), exportAs, name, destinationFolder);
  }
}

// Scales by the larger of the two ratios, so the part fills the slot both ways and sticks out in
// one. A 400 x 300 part in a 200 x 200 slot has ratios 0.5 and 0.667: the width grows to 0.667 *
// 200 / 0.5 = 266.7 and x moves left by 33.3. With equal ratios the slot itself comes back.
CollageRect coverSlot(double left, double top, double right, double bottom, double partWidth, double partHeight) {
  CollageRect rect{left, top, right - left, bottom - top};
  // An empty part or slot would lead to a division by zero below; the slot is returned as given,
  // even with a negative size.
  if (partWidth <= 0 || partHeight <= 0 || rect.width <= 0 || rect.height <= 0) return rect;
  const double sx = rect.width / partWidth, sy = rect.height / partHeight;
  if (sx > sy) {
    const double grown = sx * rect.height / sy;
    rect.y -= (grown - rect.height) / 2;
    rect.height = grown;
  } else if (sx < sy) {
    const double grown = sy * rect.width / sx;
    rect.x -= (grown - rect.width) / 2;
    rect.width = grown;
  }
  return rect;
}

// The source gives the set its name; its own pixels are used only if an entry has an empty suffix,
// which makes the part name equal to the source name.
void runMulticollage(ODBContextManager* context, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions,
                     const FSRef* sourceFile, const FSRef* destinationFolder) {
  if (!sourceFile || !destinationFolder) return;
  const std::vector<PropertyValue> entries = archivedEntries(context, "ODMulticollageSettings");
  if (entries.empty()) return;
  ODUserDefaultsStore* defaults = outputKindsDefaultsOf(context);
  const std::int64_t exportAs = defaults->integerForKey("ODMulticollageExportAs");
  const PropertyValue overlayValue = defaults->objectForKey("ODMulticollageOverlay");
  const std::string overlayName = overlayValue.asString() ? *overlayValue.asString() : std::string();
  const std::string sourceName = getNameStringOfFSRef(sourceFile);
  // The overlay and the part files are no subjects of their own.
  if (sourceName == overlayName) return;
  for (const PropertyValue& entry : entries) {
    const std::string suffix = batchSettingText(entry, "suffix");
    // Looks for the suffix anywhere in the name: with the suffix _a, holiday_a.png is taken for a
    // part of holiday.png. An empty suffix is exempt, since it is found in every name and would
    // stop the run for all sources.
    if (!suffix.empty() && sourceName.find(suffix) != std::string::npos) return;
  }
  const char* extension = exportExtension(exportAs);
  if (!extension || !isPlainFileName(overlayName)) return;
  FSRef folder;
  if (getParentFSRef(sourceFile, &folder) != noErr) return;
  const std::string folderPath = POSIXPathOfFSRef(&folder);
  FSRef overlayRef;
  if (FSRefFromPOSIXPath(folderPath + "/" + overlayName, &overlayRef) != noErr) return;
  const std::shared_ptr<ODDocumentData> overlay = openBatchSourceSilently(context, overlayRef);
  if (!overlay || !getCurrentImageContext(overlay.get())) return;
  const SInt64 W = overlay->bildPtr()->Breite, H = overlay->bildPtr()->Hoehe;
  CGPtr<CGContext> canvas(ODQCreateXRGBBitmapContext(std::size_t(W), std::size_t(H)));
  if (!canvas) return;
  // Cleared to black, so a slot whose part is missing shows black through the overlay and not
  // leftover memory.
  std::fill_n(static_cast<UInt8*>(CGBitmapContextGetData(canvas.get())), ODQGetBitmapContextDataSize(canvas.get()), 0);

  std::string base, sourceExtension;
  splitFileName(sourceName, &base, &sourceExtension);
  for (const PropertyValue& entry : entries) {
    // The part keeps the source's extension: holiday.png with _a leads to holiday_a.png, so a
    // holiday_a.jpg is not found.
    const std::string partName = base + batchSettingText(entry, "suffix") + (sourceExtension.empty() ? "" : ".") +
                                 sourceExtension;
    FSRef partRef;
    // A part that is missing or can't be opened leaves its slot empty; the collage is written even
    // when no part is found.
    if (!isPlainFileName(partName) || FSRefFromPOSIXPath(folderPath + "/" + partName, &partRef) != noErr) continue;
    const std::shared_ptr<ODDocumentData> part = openBatchSourceSilently(context, partRef);
    CGContextRef partImage = part ? getCurrentImageContext(part.get()) : nullptr;
    if (!partImage) continue;
    const CollageRect r = coverSlot(double(batchSettingInteger(entry, "left")), double(batchSettingInteger(entry, "top")),
                                    double(batchSettingInteger(entry, "right")), double(batchSettingInteger(entry, "bottom")),
                                    double(CGBitmapContextGetWidth(partImage)),
                                    double(CGBitmapContextGetHeight(partImage)));
    // Top-down slot rectangles into the canvas's upward axis; not clipped to the slot.
    const CGRect into = CGRectMake(r.x, double(H) - r.y - r.height, r.width, r.height);
    ODQCopyContextRect(partImage, canvas.get(), nullptr, ODQGetBitmapContextBounds(partImage), into);
  }
  // Must come after the parts, as the overlay's opaque areas hide what hangs out of the slots.
  // With alpha it is drawn through that mask; without it the plain copy covers the whole canvas,
  // parts included.
  CGContextRef overlayImage = getCurrentImageContext(overlay.get());
  if (CGContextRef overlayAlpha = getCurrentAlphaContext(overlay.get()))
    ODQDrawContextThroughMask(overlayImage, overlayAlpha, canvas.get(), nullptr, ODQGetBitmapContextBounds(canvas.get()));
  else
    ODQCopyContextRect(overlayImage, canvas.get(), nullptr, ODQGetBitmapContextBounds(overlayImage),
                       ODQGetBitmapContextBounds(canvas.get()));

  auto collage = ODDocumentData::create(context);
  T_BildRecS* c = setImageDimensions(collage.get(), W, H);
  c->BitsProPixel = 32;
  c->HFarbe = RGBColor{65535, 65535, 65535};
  c->VFarbe = RGBColor{0, 0, 0};
  c->ProfileValid = overlay->bildPtr()->ProfileValid;
  c->FarbModus = 4;
  c->Xdpi = overlay->bildPtr()->Xdpi;
  c->Ydpi = overlay->bildPtr()->Ydpi;
  collage->setProfileURL(overlay->profileURL());
  setCurrentImageContext(collage.get(), canvas.get());
  writeExport(context, savePrefs, formatOptions, collage.get(), exportAs, base + "." + extension, destinationFolder);
}

// The target name is settled first, because resolving it may change the name or call the movie
// off; the frames are joined under that name, and a rename follows when an old file has to give
// way.
void writeCompositeMovie(ODBContextManager* context, T_MehrfachKonvertRecS* record, const FSRef* destinationFolder,
                         const std::string& name) {
  if (!context || !record || !destinationFolder || record->qtindex <= 0) return;
  std::string target = name;
  SInt64 uniFlag = 0;
  HFSUniStr255 uniName{};
  UInt8 stop = 0;
  if (!resolveExistingTargetFile(context, destinationFolder, &target, &uniFlag, &uniName, &stop, record)) return;
  ODUserDefaultsStore* defaults = outputKindsDefaultsOf(context);
  const double rate = defaults ? defaults->doubleForKey("kODConvertAndModifyMovieFrameRate") : 0;
  // A rate of 25 gives 600 / 25 = 24 units and 7 gives 85.7, rounded to 86. A rate of 2000 would
  // round to 0, so 1 is the least. Without a usable rate a frame lasts 60 units, the same as 10
  // frames a second.
  const SInt64 duration = rate > 0 && std::isfinite(rate) ? std::max<SInt64>(1, std::llround(600.0 / rate)) : 60;
  // The run keeps 1,024 delays; frames past them take the frame rate's duration.
  std::vector<SInt64> delays;
  if (record->delayArrValid) {
    const SInt32 kept = std::min<SInt32>(record->qtindex, SInt32(std::size(record->delayArr)));
    for (SInt32 i = 0; i < kept; ++i) delays.push_back(movieDurationForDelay(record->delayArr[i]));
  }
  const SInt64 compression = defaults ? defaults->integerForKey("ODConvertAndModifyMovieCompression") : 0;
  const bool written = buildMovieFromFrameFiles(destinationFolder, target, record->qtindex, duration, compression,
                                                record->delayArrValid ? &delays : nullptr);
  // Written under a temporary name when the existing file is to be replaced.
  if (written && uniFlag == 1) {
    const std::string folder = POSIXPathOfFSRef(destinationFolder);
    // Done only after a successful build, so a failed one does not replace the existing file. The
    // name comes from uniName because target holds the temporary one.
    std::rename((folder + "/" + target).c_str(), (folder + "/" + createCFStringFromHFSUniStr(&uniName)).c_str());
  }
}

// The context pointer is cleared after the release, so a second call does not release it twice.
void releaseRunDrawingResources(T_MehrfachKonvertRecS* record) {
  if (!record) return;
  if (record->context) {
    CGContextRelease(record->context);
    record->context = nullptr;
  }
  freeSizedBlock(&record->HTMLPtr);
}

// Parses the fork once and looks up both kinds in it. An absent kind is passed over, so a source
// may yield two files, one or none.
void exportCustomIconFiles(ODBContextManager* context, const FSRef* sourceFile, const FSRef* destinationFolder,
                           const std::string& baseName) {
  if (!sourceFile || !destinationFolder || !isPlainFileName(baseName + ".icns")) return;
  ODUserDefaultsStore* defaults = outputKindsDefaultsOf(context);
  const bool verbose = defaults && defaults->boolForKey("ODUseVerboseConsole");
  ResourceForkMap* map = nullptr;
  if (parseResourceForkMap(sourceFile, &map, verbose, true) != noErr || !map) return;
  const struct {
    OSType type;
    const char* extension;
  } kinds[] = {{FOUR_CHAR_CODE("icns"), ".icns"}, {FOUR_CHAR_CODE("PICT"), ".pict"}};
  for (const auto& kind : kinds) {
    Handle resource = getResourceFromMap(map, kind.type, kCustomIconID);
    if (!resource) continue;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(*resource);
    const std::vector<std::uint8_t> data(bytes, bytes + GetHandleSize(resource));
    DisposeHandle(resource);
    writeBytesAsSaveFile(context, baseName + kind.extension, FOUR_CHAR_CODE("ODLT"), kind.type, destinationFolder,
                         kOutputKindsSilentReportMode, data, nullptr);
  }
  disposeResourceForkMap(&map);
}

}  // namespace od
