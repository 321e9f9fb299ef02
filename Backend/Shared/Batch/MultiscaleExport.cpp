/*
 * Turns one source picture into up to twenty scaled copies, driven by numbered settings in the
 * context's user defaults. A run has two phases: the names of the active items are first built and
 * checked against the inputs, each other and the disk, and only a plan without a refusal reaches
 * the writing loop. That loop opens the source afresh for each planned item, brings it to a common
 * colour form, scales it, optionally converts and sharpens it, and hands it to the PNG, GIF or
 * JPEG writer. The settings are read again while writing, so they must not change between the
 * phases.
 */
#include "Backend/Shared/Batch/MultiscaleExport.h"

#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Utils/Files/PlainFileNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/Raster/GIFWriter.h"
#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Effects/FilterDocuments/FilterDocuments.h"
#include "Effects/MatrixFilters.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

// The writers' messages go where a batch's go ("Error: …" and the run's report), not
// to a slideshow's.
constexpr int kMultiscaleSilentReportMode = kReportToBatch;
constexpr SInt32 kMultiscaleScalingMethod = 2;
// Texts of the item dictionary hold at most 255 bytes.
constexpr std::size_t kItemTextBytes = 255;

// The index is zero-based and unpadded: itemKey("Active", 3) gives
// "ODConvertAndModifyMultiscaleActive3". Stored items are found by this spelling, so changing it
// loses them.
std::string itemKey(const char* what, int index) {
  return std::string("ODConvertAndModifyMultiscale") + what + std::to_string(index);
}

// Without a context there is no store; the getters below then answer 0, false or an empty value,
// and the setters do nothing.
ODUserDefaultsStore* multiscaleDefaultsOf(ODBContextManager* context) { return context ? context->stdUserDefaults() : nullptr; }

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty search text is found at every position, so the loop would not end.
  if (what.empty()) return;
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again: "a" by "aa" turns "banana" into "baanaanaa" and stops.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The scale of one item by its method; margins cut or pad to the exact size. False when
// the scaler did not make the size asked for (a size beyond any canvas): the unscaled
// picture must not be written under the scaled copy's name.
bool scaleItem(ODBContextManager* context, ODDocumentData* item, std::int64_t method, std::int64_t width,
               std::int64_t height) {
  T_BildRecS* r = item->bildPtr();
  // Leaves before the divisions below would divide by zero; such a picture counts as scaled.
  if (r->Breite <= 0 || r->Hoehe <= 0) return true;
  const double fx = double(width) / double(r->Breite);
  const double fy = double(height) / double(r->Hoehe);
  // Copied before scaling, because r is the live record and its sides change with the picture.
  const double oldWidth = double(r->Breite), oldHeight = double(r->Hoehe);
  bool scaled = true;
  // The side the scaler was asked for is reached to within a pixel of rounding.
  auto near = [](double side, double wanted) { return std::fabs(side - wanted) <= 1.0; };
  // A factor that is not positive asks for no scaling and leaves scaled true: method 1 with width
  // 0 keeps the source's size.
  auto scaleBy = [&](double x, double y) {
    if (!(x > 0 && y > 0)) return;
    scaleDocumentImage(context, item, 0, 0, false, false, x, y, kMultiscaleSilentReportMode, kMultiscaleScalingMethod, false);
    // A side such as 333 x 0.5 = 166.5 cannot be met exactly, hence the tolerance of one pixel.
    scaled = scaled && near(double(r->Breite), oldWidth * x) && near(double(r->Hoehe), oldHeight * y);
  };
  // Positive differences pad and negative ones cut. Half goes to the top and left, truncated
  // toward zero, and the rest to the bottom and right, so the sum is exact: from 267 to 200 wide,
  // dx is -67, left -33 and right -34.
  auto toExactSize = [&](bool pad, RGBColor fill) {
    const SInt64 dy = height - r->Hoehe;
    const SInt64 dx = width - r->Breite;
    const SInt32 top = SInt32(std::trunc(double(dy) * 0.5));
    const SInt32 left = SInt32(std::trunc(double(dx) * 0.5));
    // HFarbe carries the fill only for the length of the margin call and then gets its old value
    // back.
    const RGBColor kept = r->HFarbe;
    if (pad) r->HFarbe = fill;
    changeCanvasMarginsWithOptions(context, item, top, SInt32(dy) - top, left, SInt32(dx) - left, false, true, false,
                                   kMultiscaleSilentReportMode, 0, false, false);
    r->HFarbe = kept;
    // No tolerance here, since whole pixels were added or cut.
    scaled = scaled && r->Breite == width && r->Hoehe == height;
  };
  // Methods 0, 4, 5 and 7 keep the proportions. The larger factor covers the wanted box and the
  // overhang is cut (0); the smaller one fits inside it, and the gap is filled black (4), white
  // (5) or left out (7). For 400x300 into 100x100 the factors are 0.25 and 0.333: method 7 gives
  // 100x75, and method 4 adds 12 rows above and 13 below.
  switch (method) {
    case 0: scaleBy(std::max(fx, fy), std::max(fx, fy)); if (scaled) toExactSize(false, {}); break;
    case 1: scaleBy(fx, fx); break;
    case 2: scaleBy(fy, fy); break;
    case 3:
      // Method 3 sets both sides independently, so proportions may change: 400x300 to 100x50 uses
      // 0.25 across and 0.167 down. If either side is not positive, the picture stays as it is and
      // still counts as scaled.
      if (width > 0 && height > 0) {
        scaleDocumentImage(context, item, width, height, true, false, 0, 0, kMultiscaleSilentReportMode,
                           kMultiscaleScalingMethod, false);
        scaled = r->Breite == width && r->Hoehe == height;
      }
      break;
    case 4: scaleBy(std::min(fx, fy), std::min(fx, fy)); if (scaled) toExactSize(true, {0, 0, 0}); break;
    case 5: scaleBy(std::min(fx, fy), std::min(fx, fy)); if (scaled) toExactSize(true, {65535, 65535, 65535}); break;
    case 7: scaleBy(std::min(fx, fy), std::min(fx, fy)); break;
    default: break;  // 6 and unknown methods: no scaling
  }
  return scaled;
}

}  // namespace

// The store gets a deep copy, so later changes to the caller's dictionary do not reach the
// settings. An index outside 0 to 19 is ignored without a report.
void setConvertAndModifyMultiscaleDictionary(ODBContextManager* context, const PropertyValue& dictionary, int index) {
  if (ODUserDefaultsStore* d = multiscaleDefaultsOf(context); d && index >= 0 && index < kMultiscaleItemCount)
    d->setObject(deepCopy(dictionary), itemKey("Dictionary", index));
}

PropertyValue convertAndModifyMultiscaleDictionaryWithIndex(ODBContextManager* context, int index) {
  ODUserDefaultsStore* d = multiscaleDefaultsOf(context);
  return d ? d->objectForKey(itemKey("Dictionary", index)) : PropertyValue();
}

// The flag is kept apart from the dictionary, so switching an item off leaves its sizes in place
// for later.
void setConvertAndModifyMultiscaleItemActive(ODBContextManager* context, bool active, int index) {
  if (ODUserDefaultsStore* d = multiscaleDefaultsOf(context); d && index >= 0 && index < kMultiscaleItemCount)
    d->setBool(active, itemKey("Active", index));
}

bool convertAndModifyMultiscaleIsActiveItemWithIndex(ODBContextManager* context, int index) {
  ODUserDefaultsStore* d = multiscaleDefaultsOf(context);
  return d && d->boolForKey(itemKey("Active", index));
}

std::int64_t convertAndModifyMultiscaleScaleType(ODBContextManager* context) {
  ODUserDefaultsStore* d = multiscaleDefaultsOf(context);
  return d ? d->integerForKey("ODConvertAndModifyMultiscaleScaleType") : 0;
}
std::int64_t convertAndModifyMultiscaleInsertKind(ODBContextManager* context) {
  ODUserDefaultsStore* d = multiscaleDefaultsOf(context);
  return d ? d->integerForKey("ODConvertAndModifyMultiscaleInsertKind") : 0;
}
// The stored integer is narrowed to its low eight bits: 301 would read as 45, the character "-".
UInt8 convertAndModifyMultiscaleInsertChar(ODBContextManager* context) {
  ODUserDefaultsStore* d = multiscaleDefaultsOf(context);
  return d ? UInt8(d->integerForKey("ODConvertAndModifyMultiscaleInsertChar")) : 0;
}
bool convertAndModifyMultiscaleNeedsConvertToSRGB(ODBContextManager* context) {
  ODUserDefaultsStore* d = multiscaleDefaultsOf(context);
  return d && d->boolForKey("ODConvertAndModifyMultiscaleNeedsConvertToSRGB");
}

void setConvertAndModifyMultiscaleScaleType(ODBContextManager* context, std::int64_t type) {
  if (ODUserDefaultsStore* d = multiscaleDefaultsOf(context)) d->setInteger(type, "ODConvertAndModifyMultiscaleScaleType");
}
void setConvertAndModifyMultiscaleInsertKind(ODBContextManager* context, std::int64_t kind) {
  if (ODUserDefaultsStore* d = multiscaleDefaultsOf(context)) d->setInteger(kind, "ODConvertAndModifyMultiscaleInsertKind");
}
void setConvertAndModifyMultiscaleInsertChar(ODBContextManager* context, UInt8 character) {
  if (ODUserDefaultsStore* d = multiscaleDefaultsOf(context))
    d->setInteger(character, "ODConvertAndModifyMultiscaleInsertChar");
}
void setConvertAndModifyMultiscaleNeedsConvertToSRGB(ODBContextManager* context, bool convert) {
  if (ODUserDefaultsStore* d = multiscaleDefaultsOf(context))
    d->setBool(convert, "ODConvertAndModifyMultiscaleNeedsConvertToSRGB");
}

bool loadMultiscaleItemsFromPropertyList(ODBContextManager* context, const std::uint8_t* bytes, std::size_t length,
                                         std::string* problem) {
  std::string why;
  // The whole list is parsed before the first item is touched, which is what leaves the items
  // unchanged on failure.
  const std::optional<PropertyValue> list = propertyListFromData(bytes, length, &why);
  const PropertyValue::Array* items = list ? list->asArray() : nullptr;
  if (!items) {
    // A saved batch is a keyed archive, a dictionary: read, but no list of sizes.
    if (problem)
      *problem = list ? "holds no array of sizes (dictionaries of method, width, height and addToName); a saved "
                        "batch is no such list"
                      : why;
    return false;
  }
  // Runs over all twenty items whatever the list's length. Of 25 entries the last five are not
  // read; with 3 entries, items 3 to 19 are switched off but keep their old dictionaries.
  for (int i = 0; i < kMultiscaleItemCount; ++i) {
    if (std::size_t(i) < items->size()) {
      const PropertyValue& entry = (*items)[std::size_t(i)];
      // An entry that is no dictionary becomes an empty item (all defaults).
      setConvertAndModifyMultiscaleDictionary(
          context, entry.asDictionary() ? entry : PropertyValue(ODOrderedDictionary::dictionary()), i);
      setConvertAndModifyMultiscaleItemActive(context, true, i);
    } else {
      setConvertAndModifyMultiscaleItemActive(context, false, i);
    }
  }
  return true;
}

bool multiscaleFileName(const std::string& base, const std::string& addToName, std::int64_t insertKind,
                        UInt8 insertChar, const std::string& extension, const std::string& replace,
                        const std::string& with, std::string* folderOut, std::string* nameOut) {
  // Both output pointers must be valid. When the folder is refused, nameOut is left untouched;
  // when the finished name is refused, it holds that name.
  std::string suffix = addToName;
  folderOut->clear();
  // Only the first slash separates the folder. In "a/b/c" the suffix is "b/c", whose slash gets
  // into the name and is refused by the last check.
  if (const std::size_t slash = addToName.find('/'); slash != std::string::npos) {
    *folderOut = addToName.substr(0, slash);
    suffix = addToName.substr(slash + 1);
    // The subfolder is one plain name inside the destination; "..", an absolute path
    // or a further separator would write elsewhere.
    if (!isPlainFileName(*folderOut)) return false;
  }
  std::string name = base;
  // The last occurrence counts. Kind 0, or a base without the character, gives npos, and the
  // suffix is appended instead.
  const std::size_t at = insertKind != 0 ? base.rfind(char(insertChar)) : std::string::npos;
  if (at != std::string::npos)
    name.insert(at + 1, suffix);
  else
    name += suffix;
  name += extension;
  // Works on base, suffix and extension together, but not on the folder. The name is checked only
  // after this step, because the replacement text may itself bring in a slash or turn the name
  // into "..".
  replaceAll(name, replace, with);
  *nameOut = name;
  return isPlainFileName(name);
}

namespace {

// What the planning phase decided for one item. The writing loop takes name, folder and format
// from here, so it writes exactly the names that were checked.
struct PlannedItem {
  // Zero-based, as in the settings keys; messages show it plus one.
  int index;
  std::string folderName, name;
  // Both false means JPEG.
  bool gif, png;
};

// The names of every active item, before any is written: each is checked against every
// input of the run (the source, under any name), every name made before it in the run
// and what is there now (only nothing, or a regular file the run may replace). False with
// the reason when one may not be written; nothing has been written then.
bool planMultiscaleItems(ODBContextManager* context, const FSRef* sourceFile, const FSRef* destinationFolder,
                         const MultiscaleRunChecks& checks, std::vector<PlannedItem>* planned, std::string* problem) {
  const std::int64_t scaleType = convertAndModifyMultiscaleScaleType(context);
  const std::string base = batchBaseName(getNameStringOfFSRef(sourceFile));
  const std::string folderPath = POSIXPathOfFSRef(destinationFolder);
  // Everything the run reads, with the source added to the caller's list; no planned path may be
  // one of these files.
  std::vector<std::string> inputs = checks.otherInputs;
  inputs.push_back(POSIXPathOfFSRef(sourceFile));
  std::vector<std::string> made;
  for (int i = 0; i < kMultiscaleItemCount; ++i) {
    if (!convertAndModifyMultiscaleIsActiveItemWithIndex(context, i)) continue;
    const PropertyValue settings = convertAndModifyMultiscaleDictionaryWithIndex(context, i);
    // Scale type 1 makes item 0 a GIF and the others JPEG, 2 and above make PNG of every item, and
    // the remaining values make JPEG.
    PlannedItem item{i, {}, {}, i == 0 && scaleType == 1, scaleType >= 2};
    const bool plain = multiscaleFileName(
        base, batchSettingText(settings, "addToName", kItemTextBytes), convertAndModifyMultiscaleInsertKind(context),
        convertAndModifyMultiscaleInsertChar(context), item.gif ? ".gif" : item.png ? ".png" : ".jpg",
        batchSettingText(settings, "replace", kItemTextBytes), batchSettingText(settings, "with", kItemTextBytes),
        &item.folderName, &item.name);
    const std::string entry = "entry " + std::to_string(i + 1);
    if (!plain) {
      if (problem) *problem = entry + " names a file outside the destination folder";
      return false;
    }
    const std::string path =
        folderPath + (folderPath.empty() || folderPath.back() == '/' ? "" : "/") +
        (item.folderName.empty() ? std::string() : item.folderName + "/") + item.name;
    for (const std::string& input : inputs)
      if (!input.empty() && isSameFile(path, input)) {
        if (problem) *problem = entry + " would write " + path + ", which is the file " + input + " that the run reads";
        return false;
      }
    // Compared as text, since the files planned earlier need not exist yet.
    if (std::find(made.begin(), made.end(), path) != made.end()) {
      if (problem) *problem = entry + " would write " + path + " a second time (two entries make one name)";
      return false;
    }
    if (const std::string kind = outputFileProblem(path); !kind.empty()) {
      if (problem) *problem = entry + ": " + outputFileProblemText(path, kind);
      return false;
    }
    struct stat there {};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    if (checks.refuseExisting && ::lstat(path.c_str(), &there) == 0) {
      if (problem) *problem = entry + " would replace " + path + ", which exists; remove it or give another name";
      return false;
    }
    made.push_back(path);
    planned->push_back(item);
  }
  return true;
}

}  // namespace

// Failures come in two kinds. A refused plan or a source that does not open ends the run at once,
// while an item that cannot be scaled, placed or written only clears complete, and the loop goes
// on with the next one.
bool runMultiscale(ODBContextManager* context, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions,
                   const FSRef* sourceFile, const FSRef* destinationFolder, const MultiscaleRunChecks& checks,
                   std::string* problem) {
  if (!sourceFile || !destinationFolder) return false;
  std::vector<PlannedItem> planned;
  if (!planMultiscaleItems(context, sourceFile, destinationFolder, checks, &planned, problem)) return false;
  bool complete = true;
  const std::int64_t scaleType = convertAndModifyMultiscaleScaleType(context);
  for (const PlannedItem& plan : planned) {
    const int i = plan.index;
    // Each item starts from the source as read, with its own metadata and pixels.
    const std::shared_ptr<ODDocumentData> item = openBatchSourceSilently(context, *sourceFile);
    // Files written for earlier items stay in place.
    if (!item) return false;
    // Scale type 2 is the one that keeps transparency for its PNG files; for the others the
    // picture is laid onto the background first.
    if (scaleType != 2) flattenAlphaOntoBackground(context, item.get(), false);
    T_BildRecS* r = item->bildPtr();
    // Brings every picture to one form before scaling: FarbModus 5 goes through the colour mode
    // change, other depths than 32 and 64 bits become 32, and 64-bit pictures keep their depth.
    // FarbModus is 4 afterwards in each case.
    if (r->FarbModus == 5)
      setDocColorMode(context, item.get(), 4, 8, 1);
    else if (r->BitsProPixel != 32 && r->BitsProPixel != 64)
      convertCurrentImageTo32Bit(context, item.get(), false, false, 0);
    r->FarbModus = 4;

    const PropertyValue settings = convertAndModifyMultiscaleDictionaryWithIndex(context, i);
    const std::int64_t width = batchSettingInteger(settings, "width", 0), height = batchSettingInteger(settings, "height", 0);
    // The defaults are method 3 and 0 x 0, so an item with an empty dictionary passes unscaled and
    // is written at the source's size. Of several scaling failures only the first is kept in
    // problem.
    if (!scaleItem(context, item.get(), batchSettingInteger(settings, "method", 3), width, height)) {
      // Not written: the picture as read is no scaled copy.
      if (problem && problem->empty())
        *problem = "entry " + std::to_string(i + 1) + " (" + plan.name + ") could not be scaled to " +
                   std::to_string(width) + " x " + std::to_string(height) + "; it is not written";
      complete = false;
      continue;
    }
    if (convertAndModifyMultiscaleNeedsConvertToSRGB(context)) {
      const ProfileLocations& locations = profileLocations();
      // The profile locator may be unset or give no path; the picture then keeps its own profile
      // and is still written.
      const std::string sRGB = locations.sRGBProfileURL ? locations.sRGBProfileURL() : std::string();
      if (!sRGB.empty()) convertDocumentToProfile(context, item.get(), sRGB);
    }
    // Sharpening follows scaling, so its strength applies to the pixels of the final size; 0 or
    // less skips it.
    const std::int64_t sharpen = batchSettingInteger(settings, "sharpen", 0);
    if (sharpen > 0)
      applyMatrixFilterWithStrength(context, item.get(), sharpen, kFilterKindSharpenSquare, false,
                                    getCurrentImageContext(item.get()));

    const std::string& name = plan.name;
    // Starts as the destination and is replaced only when the item names a subfolder, which is
    // created on demand. Failure here costs this item alone.
    FSRef folder = *destinationFolder;
    if ((!plan.folderName.empty() && createFolderIfNeeded(destinationFolder, plan.folderName, &folder) != noErr) ||
        !isFSRefFolder(&folder)) {
      complete = false;
      continue;
    }

    // The writers put the file in place through a temporary and a rename of their own.
    CGContextRef image = getCurrentImageContext(item.get());
    const SInt64 w = r->Breite, h = r->Hoehe;
    bool written = false;
    if (plan.png) {
      mergeAlphaIntoImageContext(item.get());
      written = writePNGImage(context, item.get(), image, getCurrentAlphaContext(item.get()), w, h, &folder, name,
                              kMultiscaleSilentReportMode, nullptr, nullptr, false, false, 0, false);
    } else if (plan.gif) {
      written = writeGIFImage(context, item.get(), image, nullptr, w, h, &folder, name, true, false, true,
                              formatOptions, kMultiscaleSilentReportMode, nullptr, nullptr, false);
    } else {
      // savePrefs reaches only this writer, so its JPEG settings have no effect on the GIF and PNG
      // branches.
      written = writeJPEGImage(context, item.get(), image, w, h, name, folder, false, false, kMultiscaleSilentReportMode,
                               nullptr, name, savePrefs, nullptr, formatOptions, false);
    }
    // One failed item keeps the result false, even if later ones succeed.
    complete = complete && written;
  }
  return complete;
}

bool exportMultiscaleImages(ODBContextManager* context, T_SavePrefsRecS* savePrefs,
                            ODUserDefaultsStore* formatOptions, const FSRef* sourceFile,
                            const FSRef* destinationFolder, const MultiscaleRunChecks& checks, std::string* problem) {
  return runMultiscale(context, savePrefs, formatOptions, sourceFile, destinationFolder, checks, problem);
}

}  // namespace od
