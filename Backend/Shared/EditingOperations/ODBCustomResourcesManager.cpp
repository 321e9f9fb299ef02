/*
 * Keeps an ordered list of custom pattern images, each backed by a file in the custom images
 * folder. Adding a pattern first puts its TIFF there and then appends an entry holding just the
 * file name; pixels are loaded when an image is first asked for. A pattern is addressed by its
 * position in the list, both in the index an add reports and in the lookup that sharedInstance
 * installs. Saving archives the names, and restoring replaces the list with those whose files can
 * still be read.
 */
#include "Backend/Shared/EditingOperations/ODBCustomResourcesManager.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/EditingOperations/ClipboardData.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

std::string folderPath(int kind) { return getSupportFolderURL(kind); }

// The part after the last slash, or the whole path without one: "/a/b.tiff" gives "b.tiff".
std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part before the last slash, without it: "/a/b.tiff" gives "/a". A path with no slash gives
// an empty string.
std::string parentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// ---- Pattern images ----------------------------------------------------------------------------

bool ODCustomPatternImage::isSafeFileName(const std::string& name) { return isPlainFileName(name); }

// Empty when there is no folder or the name is not a plain file name. Callers take empty as "no
// file", so the name check also covers entries added without one.
std::string ODCustomPatternImage::fileURL() const {
  const std::string folder = folderPath(kSupportFolderCustomImages);
  return folder.empty() || !isSafeFileName(fileName_) ? std::string() : folder + "/" + fileName_;
}

CGImageRef ODCustomPatternImage::image() {
  // Loaded once it loads: a file that is missing or unreadable now is tried again at the
  // next call (it may be copied into the folder meanwhile).
  if (!image_) {
    const std::string path = fileURL();
    if (!path.empty()) image_ = CGPtr<CGImage>(ODCreateImageFromFile(path));
    // The mask is derived from the loaded image in the same step, so both stay cached together for
    // the life of this object.
    if (image_) maskImage_ = CGPtr<CGImage>(ODQCreateImageMask(image_.get()));
  }
  // Borrowed: the pattern keeps ownership, and the pointer is null while the file does not load.
  return image_.get();
}

CGImageRef ODCustomPatternImage::maskImage() {
  // Called for its side effect, since loading the image is what creates the mask.
  image();
  return maskImage_.get();
}

void ODCustomPatternImage::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(PropertyValue(fileName_), "fileName");
}

// ---- The store ---------------------------------------------------------------------------------

void ODBCustomResourcesManager::registerArchiveClasses() {
  static std::once_flag once;
  // Runs once per process, so every restore can call this without registering the classes again.
  std::call_once(once, [] {
    KeyedUnarchiver::registerClass("ODCustomPatternImage",
                                   [](KeyedUnarchiver& coder) -> std::shared_ptr<ArchivableObject> {
                                     const std::string name = coder.decodeString("fileName");
                                     // Names from the archive are plain file names of the
                                     // pattern folder; anything that would lead out of it is refused.
                                     if (!ODCustomPatternImage::isSafeFileName(name)) return nullptr;
                                     return std::make_shared<ODCustomPatternImage>(name);
                                   });
    KeyedUnarchiver::registerClass("ODBCustomResourcesManager",
                                   [](KeyedUnarchiver& coder) -> std::shared_ptr<ArchivableObject> {
                                     auto store = std::make_shared<ODBCustomResourcesManager>();
                                     auto patterns = coder.decodeObjectArray(kCustomPatternsKey);
                                     // An archive without the pattern array gives no store at all,
                                     // unlike one with an empty array, which gives an empty store.
                                     if (!patterns) return nullptr;
                                     for (const auto& object : *patterns)
                                       if (auto p = std::dynamic_pointer_cast<ODCustomPatternImage>(object))
                                         store->customPatterns_.push_back(p);
                                     return store;
                                   });
  });
}

ODBCustomResourcesManager& ODBCustomResourcesManager::sharedInstance() {
  // Allocated once and not deleted, because the lookup installed below holds the raw pointer for
  // as long as it may be called.
  static ODBCustomResourcesManager* store = [] {
    auto* s = new ODBCustomResourcesManager();
    setCustomPatternLookup([s](std::size_t index, ODCustomPatternImages* out) {
      // Answers false for an index past the end or an image that does not load, leaving out
      // unwritten. On success the two pointers are borrowed from the pattern.
      if (index >= s->customPatterns_.size()) return false;
      ODCustomPatternImage& p = *s->customPatterns_[index];
      if (!p.image()) return false;
      out->image = p.image();
      out->maskImage = p.maskImage();
      return true;
    });
    return s;
  }();
  return *store;
}

void ODBCustomResourcesManager::notify(Event event, const std::string& name) const {
  // Without an observer, changes go unreported.
  if (observer_) observer_(event, name);
}

void ODBCustomResourcesManager::encodeWithCoder(KeyedArchiver& coder) const {
  // The coder takes pointers to const base objects, so the list is copied into that form; the
  // patterns themselves are shared, not duplicated.
  std::vector<std::shared_ptr<const ArchivableObject>> objects(customPatterns_.begin(), customPatterns_.end());
  coder.encodeObjectArray(objects, kCustomPatternsKey);
}

std::uint64_t ODBCustomResourcesManager::addCustomPatternWithName(const std::string& fileName) {
  // Taken before the append, so it is the new entry's position: with three patterns stored, the
  // answer is 3. Names are not compared, and adding one twice makes two entries.
  const std::uint64_t index = customPatterns_.size();
  notify(Event::willChange, kCustomPatternsKey);
  customPatterns_.push_back(std::make_shared<ODCustomPatternImage>(fileName));
  notify(Event::didChange, kCustomPatternsKey);
  notify(Event::posted, kCustomPatternsUpdatedNotification);
  return index;
}

std::string ODBCustomResourcesManager::makePatternFilePath() {
  const std::string folder = folderPath(kSupportFolderCustomImages);
  if (folder.empty()) return {};
  // The file already exists when its path is returned, so a caller that fails later has to remove
  // it. An empty result means no name could be claimed.
  return makeUniqueTempURL(false, folder, "pattern_", ".tiff").value_or(std::string());
}

bool ODBCustomResourcesManager::addCustomPatternWithTIFFData(const std::vector<std::uint8_t>* data,
                                                             std::uint64_t* resultIndex) {
  if (!data) return false;
  const std::string path = makePatternFilePath();
  if (path.empty()) return false;
  // The name is claimed by an empty file; the bytes take its place in one rename, so
  // a failed write never leaves a half pattern behind.
  if (!replaceFileContents(path, data->data(), data->size(), LinkAtTarget::replaced)) {
    std::remove(path.c_str());
    return false;
  }
  const std::uint64_t index = addCustomPatternWithName(baseName(path));
  // Written only on success; a caller that does not need the index passes null.
  if (resultIndex) *resultIndex = index;
  return true;
}

bool ODBCustomResourcesManager::addCustomPatternWithBildPtr(ODBContextManager* context, ODDocumentData* document,
                                                            std::uint64_t* resultIndex) {
  if (!document) return false;
  const std::string path = makePatternFilePath();
  if (path.empty()) return false;
  FSRef folder{};
  // The TIFF writers take a folder reference and a name rather than a path, so the claimed path is
  // split into those two parts.
  if (FSRefFromPOSIXPath(parentFolder(path), &folder) != noErr) {
    std::remove(path.c_str());
    return false;
  }
  const std::string name = baseName(path);
  bool written = false;
  // A selection limits the pattern to the selected part; otherwise the current layer's image is
  // written whole. With neither, written stays false and the claimed file is removed below.
  if (hasSelectionRegion(document)) {
    written = writeSelectionAsTIFF(context, document, false, &folder, name);
  } else if (CGContextRef image = getCurrentImageContext(document)) {
    if (getCurrentAlphaContext(document)) mergeAlphaIntoImageContext(document);
    ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
    const PropertyValue saved = defaults ? defaults->objectForKey(kSaveTIFFCompressionKey) : PropertyValue();
    // The writer receives this same defaults store, so the compression setting is changed just for
    // this write. The value read beforehand is put back whether the write reports success or
    // failure.
    if (defaults) defaults->setInteger(1, kSaveTIFFCompressionKey);
    const T_BildRecS* r = document->bildPtr();
    written = writeSingleTIFFFile(context, document, image, SInt64(CGBitmapContextGetWidth(image)),
                                  SInt64(CGBitmapContextGetHeight(image)), name, r->Xdpi, r->Ydpi, &folder, defaults,
                                  0, nullptr, nullptr, nullptr);
    if (defaults) defaults->setObject(saved, kSaveTIFFCompressionKey);
  }
  if (!written) {
    std::remove(path.c_str());
    return false;
  }
  // The entry is appended only once the file is written, so a failed write leaves the list and its
  // observers alone.
  const std::uint64_t index = addCustomPatternWithName(name);
  if (resultIndex) *resultIndex = index;
  return true;
}

bool ODBCustomResourcesManager::restore() {
  const std::string folder = folderPath(kSupportFolderApplication);
  if (folder.empty()) return false;
  UserFileInput in(folder + "/" + kCustomResourcesFileName, std::ios::binary);
  if (!in) return false;
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return restoreFromData(data);
}

bool ODBCustomResourcesManager::restoreFromData(const std::vector<std::uint8_t>& data) {
  // Must come before unarchiving, which needs the class names registered to build the objects.
  registerArchiveClasses();
  auto archived = KeyedUnarchiver::unarchiveObjectOfClass<ODBCustomResourcesManager>(data);
  // Data that does not decode leaves the present list as it was and sends no notifications.
  if (!archived) return false;
  std::vector<std::shared_ptr<ODCustomPatternImage>> kept;
  for (const auto& pattern : archived->customPatterns_) {
    const std::string path = pattern->fileURL();
    // Patterns whose file is gone or unreadable are dropped, and later ones move up: if the second
    // of three is missing, the third goes from index 2 to index 1.
    if (!path.empty() && access(path.c_str(), R_OK) == 0) kept.push_back(pattern);
  }
  notify(Event::willChange, kCustomPatternsKey);
  // Replaces the list rather than merging into it, so patterns added before the restore are no
  // longer listed.
  customPatterns_ = std::move(kept);
  notify(Event::didChange, kCustomPatternsKey);
  notify(Event::posted, kCustomPatternsUpdatedNotification);
  return true;
}

bool ODBCustomResourcesManager::save() {
  const std::string folder = folderPath(kSupportFolderApplication);
  if (folder.empty()) return false;
  const std::vector<std::uint8_t> data = KeyedArchiver::archivedDataWithRootObject(*this);
  // An empty archive counts as failure and is not written, so a previously saved file is not
  // replaced by nothing.
  return !data.empty() && replaceFileContents(folder + "/" + kCustomResourcesFileName, data.data(), data.size(),
                                                 kOwnPropertyList);
}

}  // namespace od
