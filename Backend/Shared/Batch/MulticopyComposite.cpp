/*
 * Assembles one TIFF from the same picture in several sibling folders: each settings entry names a
 * folder and the rectangle to take from its copy. The source only locates the set; in each listed
 * folder its counterpart is found by name, or else by the number after a hash sign. The first one
 * that opens fixes the size, depth and resolution of the canvas, and each rectangle is copied to
 * the place it came from.
 */
#include "Backend/Shared/Batch/MulticopyComposite.h"

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Counts accepted dictionaries, not array elements, so other values in the array use up no place.
constexpr std::size_t kMulticopyEntries = 20;

struct MulticopyEntry {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  std::string folderName;
};

// Reals are cut toward zero, so 10.9 becomes 10; a missing key or another type reads as 0.
std::int64_t entryInteger(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  if (const std::int64_t* i = v ? v->asInteger() : nullptr) return *i;
  if (const double* r = v ? v->asReal() : nullptr) return std::int64_t(*r);
  return 0;
}

std::string entryText(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  const std::string* s = v ? v->asString() : nullptr;
  return s ? *s : std::string();
}

std::vector<MulticopyEntry> multicopyEntries(ODUserDefaultsStore* defaults) {
  std::vector<MulticopyEntry> entries;
  if (!defaults) return entries;
  const PropertyValue stored = defaults->objectForKey("ODMulticopySettings");
  const PropertyValue::Data* data = stored.asData();
  const std::optional<PropertyValue> value = data ? KeyedUnarchiver::unarchiveValueWithData(*data) : std::nullopt;
  const PropertyValue::Array* array = value ? value->asArray() : nullptr;
  for (std::size_t i = 0; array && i < array->size() && entries.size() < kMulticopyEntries; ++i)
    if (const ODOrderedDictionary* d = (*array)[i].asDictionary())
      entries.push_back({entryInteger(*d, "left"), entryInteger(*d, "top"), entryInteger(*d, "right"),
                         entryInteger(*d, "bottom"), entryText(*d, "folderName")});
  return entries;
}

// The name is joined to a path, so a slash or a dot name would lead out of the sibling level.
bool isPlainFolderComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

// Needs exactly one hash sign with text on both sides; otherwise the largest integer comes back as
// the mark for no number. shot#007.tif gives 7, and shot#12b.tif gives 12 because parsing stops at
// the first non-digit.
std::int64_t numberAfterHash(const std::string& name) {
  const std::string base = fs::path(name).stem().string();
  const std::size_t hash = base.find('#');
  if (hash == std::string::npos || base.find('#', hash + 1) != std::string::npos || hash == 0 ||
      hash + 1 == base.size())
    return std::numeric_limits<std::int64_t>::max();
  return std::strtoll(base.c_str() + hash + 1, nullptr, 10);
}

// Callers must not pass the no-number mark, which would match any name without a number. Several
// matches are not told apart: the first in directory order wins, and that order is unspecified. A
// read error ends the search with an empty name.
std::string collectMatchingNumberedName(const std::string& folder, std::int64_t number) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (numberAfterHash(name) == number) return name;
  }
  return {};
}

// Only the last extension is replaced: a.b.jpg becomes a.b.tif.
std::string multicopyCompositeName(const std::string& sourceName) {
  return fs::path(sourceName).stem().string() + ".tif";
}

void buildMulticopyComposite(ODBContextManager* context, ODUserDefaultsStore* saveOptions, const FSRef* source,
                             const FSRef* destination) {
  if (!context || !source || !destination) return;
  const std::vector<MulticopyEntry> entries = multicopyEntries(context->stdUserDefaults());
  if (entries.empty()) return;
  const fs::path path = POSIXPathOfFSRef(source);
  const std::string folderName = path.parent_path().filename().string();
  // For jobs/A/shot.tif the folder name is A and the siblings are sought in jobs.
  const fs::path siblings = path.parent_path().parent_path();
  bool listed = false;
  for (const MulticopyEntry& e : entries) listed = listed || e.folderName == folderName;
  if (!listed) {
    hostServices().log("[OD] multicopy failed, folder " + folderName + " not found in folder array");
    return;
  }
  std::shared_ptr<ODDocumentData> composite;
  CGContextRef canvas = nullptr;
  SInt64 width = 0, height = 0;
  double xdpi = 72, ydpi = 72;
  for (const MulticopyEntry& e : entries) {
    if (!isPlainFolderComponent(e.folderName)) continue;  // a listed folder is a sibling, never a path
    fs::path sibling = siblings / e.folderName / path.filename();
    hostServices().log("[OD] multicopy processing file " + sibling.string());
    std::error_code ec;
    // An exact name wins; the number is tried only when that file is absent, so left#12.jpg can
    // pair with right#12.tif.
    if (!fs::exists(sibling, ec)) {
      const std::int64_t number = numberAfterHash(path.filename().string());
      if (number == std::numeric_limits<std::int64_t>::max()) continue;
      const std::string match = collectMatchingNumberedName((siblings / e.folderName).string(), number);
      if (match.empty()) continue;
      sibling = siblings / e.folderName / match;
    }
    FSRef ref{};
    if (FSRefFromPOSIXPath(sibling.string(), &ref) != noErr) continue;
    const std::shared_ptr<ODDocumentData> opened = openBatchSourceSilently(context, ref);
    CGContextRef image = opened ? getCurrentImageContext(opened.get()) : nullptr;
    if (!image) continue;
    // Done once, for the first picture that opens, so the order of the entries decides the size
    // and colour properties of the result.
    if (!canvas) {
      const T_BildRecS* r = opened->bildPtr();
      width = r->Breite;
      height = r->Hoehe;
      xdpi = r->Xdpi > 0 ? r->Xdpi : 72;
      ydpi = r->Ydpi > 0 ? r->Ydpi : 72;
      const std::size_t depth = CGBitmapContextGetBitsPerPixel(image);
      canvas = createBitmapContextForDepth(std::size_t(width), std::size_t(height), depth,
                                           depth < 17 ? kDepthContextGray : 0);
      if (!canvas) return;
      composite = ODDocumentData::create(context);
      if (!composite) {
        // canvas is a plain reference, so this exit has to release it by hand, as the end of the
        // function does.
        CGContextRelease(canvas);
        return;
      }
      resetDrawingColors(composite.get());
      installImageContextWithDepth(composite.get(), canvas);
      T_BildRecS* c = composite->bildPtr();
      c->Breite = width;
      c->Hoehe = height;
      c->Xdpi = xdpi;
      c->Ydpi = ydpi;
      c->FarbModus = r->FarbModus;
      c->ProfileValid = r->ProfileValid;
      composite->setProfileURL(opened->profileURL());
    }
    const std::int64_t w = std::llabs(e.right - e.left), h = std::llabs(e.bottom - e.top);
    // With a height of 600, top 100 and bottom 250 give h = 150 and a lower edge at 600 - 100 -
    // 150 = 350.
    const CGRect rect = CGRectMake(CGFloat(e.left), CGFloat(height - e.top - h), CGFloat(w), CGFloat(h));
    ODQCopyContextRect(image, canvas, nullptr, rect, rect);
  }
  // No picture opened, so no file is written.
  if (!canvas) return;
  // Written as TIFF under the source's base name with ".tif", whatever the source's
  // extension was (a TIFF named like a JPEG would mislead every reader).
  const std::string name = multicopyCompositeName(path.filename().string());
  writeTIFFImage(context, composite.get(), canvas, width, height, name, xdpi, ydpi, destination, saveOptions, 0,
                 nullptr, nullptr, nullptr);
  // Released only now, since the writer above still needs it.
  CGContextRelease(canvas);
}

}  // namespace od
