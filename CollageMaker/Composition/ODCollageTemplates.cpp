/*
 * Turns archived layout records into the data for six template places, and folders of mask
 * pictures into small previews. File bytes go through loading and decoding to a list of records,
 * which is then filtered by kind, orientation and slide count, with random layouts in the places
 * left over. Masks pass from the folder walk through preview making to a callback that can end the
 * scan. The two asynchronous loaders run the same synchronous code on one shared queue and post
 * results to the main thread, watching a load object that the caller has to keep.
 */
#include "CollageMaker/Composition/ODCollageTemplates.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/SerialQueue.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "CollageMaker/Model/ODCollageArchive.h"
#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"
#include "Effects/Dialogs/States/ODEdgesAndFramesRules.h"

namespace od {

namespace {

// The shipped collection is a few kilobytes; a file far larger is not one.
constexpr std::size_t kMaximumPresetFileBytes = 4 << 20;
// In pixels; it is both the size asked of the loader and the limit fittedPreview puts on what
// comes back.
constexpr double kMaskPreviewSide = 500;

// Whether a name of the path below the mask folder ("sub/name") is hidden.
bool isHiddenBelowFolder(const std::string& relative) {
  // Tests the first character of each path component: in "sub/.x" the slash is at 3, so at becomes
  // 4 and finds the dot, while the dot inside "a.b" is passed over.
  for (std::size_t at = 0; at < relative.size();) {
    if (relative[at] == '.') return true;
    const std::size_t slash = relative.find('/', at);
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return false;
}

// The preview made no larger than the mask list shows, the aspect kept.
CGPtr<CGImage> fittedPreview(CGPtr<CGImage> image) {
  const double w = double(CGImageGetWidth(image.get())), h = double(CGImageGetHeight(image.get()));
  if (w <= kMaskPreviewSide && h <= kMaskPreviewSide) return image;
  // The smaller factor makes both sides fit: 2000 x 1000 gives min(0.25, 0.5) = 0.25 and so 500 x
  // 250.
  const double scale = std::min(kMaskPreviewSide / w, kMaskPreviewSide / h);
  // A very thin picture would otherwise lose a side: 4000 x 2 scales by 0.125, and a height of
  // 0.25 rounds to 0, for which no bitmap can be made.
  const std::size_t fw = std::max<std::size_t>(1, std::size_t(std::lround(w * scale)));
  const std::size_t fh = std::max<std::size_t>(1, std::size_t(std::lround(h * scale)));
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> context(CGBitmapContextCreate(nullptr, fw, fh, 8, 0, rgb.get(), kCGImageAlphaPremultipliedFirst));
  if (!context) return {};
  CGContextSetInterpolationQuality(context.get(), kCGInterpolationHigh);
  CGContextDrawImage(context.get(), CGRectMake(0, 0, double(fw), double(fh)), image.get());
  return CGPtr<CGImage>(CGBitmapContextCreateImage(context.get()));
}

// A height of zero or less, and a quotient that is zero, negative, infinite or NaN, count as a
// square page, so the code below gets a finite positive ratio.
double aspectRatioOf(CGSize pageSize) {
  const double r = pageSize.height > 0 ? pageSize.width / pageSize.height : 1;
  return std::isfinite(r) && r > 0 ? r : 1;
}

ODCollageLayoutDataPtr randomData(std::int64_t type, double ratio, std::size_t count) {
  if (type == kODCollageLayoutMosaic) return ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(ratio, count);
  return ODCollageLayoutFreestyleData::randomLayoutDataForPageAspectRatio(ratio, count);
}

// Compares the class of the data with the type number its record claims; null data fails either
// cast and an unknown type matches nothing.
bool dataOfKind(const ODCollageLayoutDataPtr& data, std::int64_t type) {
  if (type == kODCollageLayoutMosaic) return bool(std::dynamic_pointer_cast<ODCollageLayoutMosaicData>(data));
  if (type == kODCollageLayoutFreestyle) return bool(std::dynamic_pointer_cast<ODCollageLayoutFreestyleData>(data));
  return false;
}

}  // namespace

ODCollagePredefinedLayouts decodeCollagePredefinedLayouts(const std::vector<std::uint8_t>& bytes) {
  ODCollagePredefinedLayouts list;
  // A root of another class casts to null, so one record archived on its own gives an empty list,
  // not a list of one.
  auto root = std::dynamic_pointer_cast<ArchivedArray>(unarchiveCollageModelObject(bytes));
  if (!root) return list;
  for (const auto& object : root->objects) {
    auto record = std::dynamic_pointer_cast<const ODCollageLayoutPersistentData>(object);
    // A record is offered only with data of its own kind: its count is the data's.
    if (!record || !dataOfKind(record->data(), record->type())) continue;
    list.push_back(std::const_pointer_cast<ODCollageLayoutPersistentData>(record));
  }
  return list;
}

ODCollagePredefinedLayouts loadCollagePredefinedLayouts(const std::string& path) {
  const std::optional<std::vector<std::uint8_t>> bytes = readPresetFile(path, kMaximumPresetFileBytes);
  // A file that gives no bytes ends here without a log line; the message below is for bytes that
  // were read but held no usable record.
  if (!bytes) return {};
  ODCollagePredefinedLayouts list = decodeCollagePredefinedLayouts(*bytes);
  if (list.empty() && !bytes->empty()) {
    static std::atomic<bool> logged{false};
    // exchange returns the old value, so one caller alone sees false even when threads race. The
    // flag is shared by all paths: a second damaged file is not logged.
    if (!logged.exchange(true)) writeBackendLog("The predefined collage layouts cannot be read; random layouts are offered.", &path);
  }
  return list;
}

std::string collagePredefinedLayoutsPath() {
  FSRef folder;
  if (getResourcesFolderFSRef(&folder) != noErr) return {};
  return POSIXPathOfFSRef(&folder) + "/Collage/od_collage_presets.dat";
}

std::vector<ODCollageLayoutDataPtr> prepareCollageTemplateList(std::int64_t type, CGSize pageSize,
                                                               std::size_t slideCount) {
  std::vector<ODCollageLayoutDataPtr> list;
  const double ratio = aspectRatioOf(pageSize);
  for (std::size_t i = 0; i < kODCollageTemplateCount; ++i) list.push_back(randomData(type, ratio, slideCount));
  return list;
}

void refreshCollageTemplateList(std::vector<ODCollageLayoutDataPtr>& list, std::int64_t type,
                                const ODCollagePredefinedLayouts& predefined, CGSize pageSize, std::size_t slideCount,
                                const std::function<void(std::size_t, const ODCollageLayoutDataPtr&)>& replaced) {
  const double ratio = aspectRatioOf(pageSize);
  const bool landscape = ratio >= 1;
  std::vector<ODCollageLayoutDataPtr> found;
  for (const auto& record : predefined) {
    if (found.size() == kODCollageTemplateCount) break;
    // Only the side of 1 counts, not the distance from the page's ratio: for a 1200 x 800 page a
    // record of ratio 1.0 passes and one of 0.999 does not.
    if (record->type() != type || (record->pageAspectRatio() >= 1) != landscape || record->count() != slideCount)
      continue;
    found.push_back(record->data());
  }
  list.resize(kODCollageTemplateCount);
  for (std::size_t i = 0; i < kODCollageTemplateCount; ++i) {
    // With two matches, places 2 to 5 are random. The callback runs after the place is set, while
    // later places still hold their former data.
    list[i] = i < found.size() ? found[i] : randomData(type, ratio, slideCount);
    if (replaced) replaced(i, list[i]);
  }
}

// ---- Frame masks ------------------------------------------------------------------------

std::vector<std::string> collageFrameMaskFolders() { return ODEdgesAndFramesRules::maskFolders(); }

void scanCollageFrameMasks(const std::vector<std::string>& folders,
                           const std::function<bool(ODImageFileWithPreview)>& found) {
  namespace fs = std::filesystem;
  for (const std::string& folder : folders) {
    // Regular files only (a FIFO or a device would block or never end when read), links
    // only to files inside the folder, by an image extension as written.
    for (const ODEdgeMaskFile& file : ODEdgesAndFramesRules::maskFilesInFolder(folder)) {
      // title is the path below the folder, so a picture inside ".hidden" is dropped although its
      // own name has no leading dot.
      if (isHiddenBelowFolder(file.title)) continue;
      ODDataBridgePtr data = ODLoaderBridge::documentPreviewDataForURL(
          file.path, nullptr, {kMaskPreviewSide, kMaskPreviewSide}, nullptr, nullptr, nullptr);
      CGPtr<CGImage> preview(data ? data->copyCGImageWithAlpha(true, true) : nullptr);
      if (!preview) continue;
      preview = fittedPreview(std::move(preview));
      // stem cuts only the last extension, and a false answer ends the whole scan, not just this
      // folder.
      if (!found(ODImageFileWithPreview{fs::path(file.path).stem().string(), std::move(preview), file.path})) return;
    }
  }
}

// ---- Loading off the main thread ---------------------------------------------------------

namespace {

SerialWorkQueue& templateLoadQueue() {
  // Both loaders share this queue and its jobs run one after another, so a layout load queued
  // behind a long mask scan waits for it.
  static SerialWorkQueue queue("com.quenbright.ordalith9.collage.templates");
  return queue;
}

}  // namespace

ODCollageBackgroundLoadPtr loadCollagePredefinedLayoutsAsync(std::string path,
                                                             std::function<void(ODCollagePredefinedLayouts)> loaded) {
  auto load = std::make_shared<ODCollageBackgroundLoad>();
  // The closures hold a weak pointer because a strong one would keep the load alive, and dropping
  // the caller's reference would then stop nothing.
  std::weak_ptr<ODCollageBackgroundLoad> weak = load;
  templateLoadQueue().async([weak, path = std::move(path), loaded = std::move(loaded)] {
    if (weak.expired()) return;
    auto list = std::make_shared<ODCollagePredefinedLayouts>(loadCollagePredefinedLayouts(path));
    performOnMainThread([weak, list, loaded] {
      // Tested again here, since the load may be dropped or cancelled while the result waits for
      // the main thread.
      if (auto live = weak.lock(); live && !live->cancelled) loaded(std::move(*list));
    });
  });
  return load;
}

ODCollageBackgroundLoadPtr loadFrameMaskImagesAsync(std::vector<std::string> folders,
                                                    std::function<void(ODImageFileWithPreview)> found) {
  auto load = std::make_shared<ODCollageBackgroundLoad>();
  std::weak_ptr<ODCollageBackgroundLoad> weak = load;
  templateLoadQueue().async([weak, folders = std::move(folders), found = std::move(found)] {
    scanCollageFrameMasks(folders, [&](ODImageFileWithPreview mask) {
      auto live = weak.lock();
      // The test comes after a preview is made, so one decoding may still finish once the load is
      // dropped.
      if (!live || live->cancelled) return false;
      auto handed = std::make_shared<ODImageFileWithPreview>(std::move(mask));
      performOnMainThread([weak, handed, found] {
        if (auto still = weak.lock(); still && !still->cancelled) found(std::move(*handed));
      });
      return true;
    });
  });
  return load;
}

}  // namespace od
