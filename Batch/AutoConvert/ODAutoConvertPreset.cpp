/*
 * Turns watched-folder presets into keyed archives and back, and keeps the process-wide list
 * together with the file behind it. Encoding and decoding share one set of keys, and a decoded
 * preset starts blank, so it holds just what the archive gave it. The store reads the user's file
 * when it is constructed and falls back to the predefined one; what it found there decides through
 * two flags whether savePresets may write, has to reload first, or must refuse. The store's mutex
 * covers the list in memory, not the disk work. The format option hooks have a mutex of their own.
 */
#include "Batch/AutoConvert/ODAutoConvertPreset.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/URLBookmarks.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

std::mutex gFormatOptionsMutex;
ODAutoConvertFormatOptions gFormatOptions;

// Hands out a copy so that the hooks run with the mutex released; a hook that installed new
// options while it was held would lock the same mutex twice.
ODAutoConvertFormatOptions currentFormatOptions() {
  std::lock_guard guard(gFormatOptionsMutex);
  return gFormatOptions;
}

// Runs during static initialisation. The name must equal the first one archiveClassNames returns,
// or stored presets would not find their decoder.
const bool gPresetClassRegistered = [] {
  KeyedUnarchiver::registerClass("ODAutoConvertPreset", &ODAutoConvertPreset::decode);
  return true;
}();

/// A folder as the archive keeps it: the absolute path's UTF-8 bytes.
PropertyValue::Data folderBookmark(const std::string& path) { return PropertyValue::Data(path.begin(), path.end()); }

/// The folder a stored bookmark names while it exists as a folder; empty otherwise.
/// Older bookmarks hold a "file://" URL.
std::string folderOfBookmark(const std::optional<PropertyValue>& value) {
  // A missing key and a value that is not data both count as no folder.
  if (!value || !value->asData()) return {};
  const PropertyValue::Data& bytes = *value->asData();
  std::string path(bytes.begin(), bytes.end());
  // Paths written by folderBookmark are absolute and start with "/", so they never match this
  // prefix and pass through unchanged.
  if (path.rfind("file://", 0) == 0) path = pathByResolvingBookmarkData(bytes).value_or(std::string());
  // File system calls stop at a zero byte: "/in", a zero byte and "x" would be tested as "/in"
  // while the longer string was returned. Relative paths are refused because they would depend on
  // the working directory.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) ? path : std::string();
}

// Copies entry by entry in index order, so the copy keeps the key order, and each value goes
// through deepCopy so that nested containers are not shared.
ODOrderedDictionary deepCopyDictionary(const ODOrderedDictionary& dictionary) {
  ODOrderedDictionary copy;
  for (std::size_t i = 0; i < dictionary.count(); ++i) copy.setObject(deepCopy(dictionary.allValues()[i]), dictionary.allKeys()[i]);
  return copy;
}

// Empty stands for a missing, unreadable, oversized or truly empty file alike;
// unarchivePresetsAtPath treats them all as no archive. The size is checked before reading, so
// that an oversized file is not pulled into memory.
std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaximumKeyedArchiveSize) return {};
  UserFileInput in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void setAutoConvertFormatOptions(ODAutoConvertFormatOptions options) {
  std::lock_guard guard(gFormatOptionsMutex);
  gFormatOptions = std::move(options);
}

// ---- The preset ---------------------------------------------------------------------

ODAutoConvertPreset::ODAutoConvertPreset() { restoreToDefaults(); }

void ODAutoConvertPreset::restoreToDefaults() {
  name_ = "AutoConvert";
  // On a new preset the type is still 0, so this call also runs the addDefaults hook; on one that
  // is already JPEG it returns at once.
  setDstFormatType(kODAutoConvertJPEGFormat);
  // Cleared only after the format is set, because addDefaults may just have filled in the user's
  // last values, and setInitialDefaults is to start from nothing.
  dstFormatOptions_ = ODOrderedDictionary();
  if (const auto hooks = currentFormatOptions(); hooks.setInitialDefaults)
    hooks.setInitialDefaults(dstFormatOptions_, kODAutoConvertJPEGFormat);
  wwwReady_ = false;
  batches_.clear();
  useBatches_ = false;
}

void ODAutoConvertPreset::setDstFormatType(std::int32_t formatType) {
  // Setting the same format again leaves the options untouched: the hook is not asked, so a key
  // that was taken out does not come back.
  if (formatType == dstFormatType_) return;
  dstFormatType_ = formatType;
  if (const auto hooks = currentFormatOptions(); hooks.addDefaults) hooks.addDefaults(dstFormatOptions_, formatType);
}

std::shared_ptr<ODAutoConvertPreset> ODAutoConvertPreset::copy() const {
  // The default constructor has already filled in name, format and JPEG options, so a field added
  // to the class also needs a line below, or the copy silently keeps the default.
  auto preset = std::make_shared<ODAutoConvertPreset>();
  preset->name_ = name_;
  preset->active_ = active_;
  preset->srcFolder_ = srcFolder_;
  preset->removeProcessed_ = removeProcessed_;
  preset->dstFolder_ = dstFolder_;
  preset->setDstFormatType(dstFormatType_);
  // Has to follow setDstFormatType, which can add default keys; the assignment replaces them,
  // leaving exactly the options of the source.
  preset->dstFormatOptions_ = deepCopyDictionary(dstFormatOptions_);
  preset->wwwReady_ = wwwReady_;
  preset->batches_.clear();
  for (const ODOrderedDictionary& batch : batches_) preset->batches_.push_back(deepCopyDictionary(batch));
  preset->useBatches_ = useBatches_;
  return preset;
}

std::string ODAutoConvertPreset::description() const {
  std::string text = getLocalizedString("Destination Folder: %@");
  // The path replaces the placeholder wherever the translation puts it; a translation without one
  // simply shows no path.
  if (const std::size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, dstFolder_);
  text += "\n";
  text += getLocalizedString("Format: ");
  // A format type the collection does not know, or one without a text name, leaves the "Format: "
  // label with nothing after it.
  if (const ODOrderedDictionary* format = ODSaveTypesCollection::sharedCollection().dictionaryForFormatType(dstFormatType_))
    if (const PropertyValue* name = format->objectForKey("Name"); name && name->asString()) text += *name->asString();
  if (wwwReady_) text += "\n" + getLocalizedString("WWW Ready");
  return text;
}

// The keys and value kinds are the stored format, so a renamed key would read back as absent from
// existing files. The two web and batch flags are written as integers 0 or 1, the other two as
// booleans.
void ODAutoConvertPreset::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(PropertyValue(name_), "name");
  coder.encodeBool(active_, "active");
  coder.encodeValueObject(PropertyValue(folderBookmark(srcFolder_)), "srcFolderUrl");
  coder.encodeBool(removeProcessed_, "removeProcessed");
  coder.encodeValueObject(PropertyValue(folderBookmark(dstFolder_)), "dstFolderUrl");
  coder.encodeValueObject(PropertyValue(std::int64_t(dstFormatType_)), "dstFormatType");
  coder.encodeValueObject(PropertyValue(std::make_shared<ODOrderedDictionary>(dstFormatOptions_)), "dstFormatOptions");
  coder.encodeValueObject(PropertyValue(std::int64_t(wwwReady_ ? 1 : 0)), "wwwReady");
  PropertyValue::Array batches;
  for (const ODOrderedDictionary& batch : batches_) batches.emplace_back(std::make_shared<ODOrderedDictionary>(batch));
  coder.encodeValueObject(PropertyValue(std::move(batches)), "batches");
  coder.encodeValueObject(PropertyValue(std::int64_t(useBatches_ ? 1 : 0)), "useBatches");
}

std::shared_ptr<ArchivableObject> ODAutoConvertPreset::decode(KeyedUnarchiver& coder) {
  // No defaults: a key the archive lacks leaves its field empty, false or 0.
  auto preset = std::make_shared<ODAutoConvertPreset>(Empty{});
  // Accepts a flag or number in whichever kind the archive holds: true gives 1, integer 11 gives
  // 11, real 11.0 gives 11 with any fraction cut off. A missing key or another kind gives 0.
  const auto numberOf = [&coder](const char* key) -> std::int64_t {
    const auto value = coder.decodeValueObject(key);
    if (!value) return 0;
    if (const bool* b = value->asBool()) return *b ? 1 : 0;
    if (const std::int64_t* i = value->asInteger()) return *i;
    if (const double* d = value->asReal()) return std::int64_t(*d);
    return 0;
  };
  preset->name_ = coder.decodeString("name");
  preset->active_ = coder.decodeBool("active");
  preset->srcFolder_ = folderOfBookmark(coder.decodeValueObject("srcFolderUrl"));
  preset->removeProcessed_ = coder.decodeBool("removeProcessed");
  preset->dstFolder_ = folderOfBookmark(coder.decodeValueObject("dstFolderUrl"));
  // Assigned directly rather than through setDstFormatType, so that no hook adds keys to the
  // options the archive stored.
  preset->dstFormatType_ = std::int32_t(numberOf("dstFormatType"));
  if (const auto options = coder.decodePropertyListValue("dstFormatOptions"); options && options->asDictionary())
    preset->dstFormatOptions_ = *options->asDictionary();
  preset->wwwReady_ = numberOf("wwwReady") != 0;
  // Entries that are not dictionaries are skipped, and the others keep their order.
  if (const auto batches = coder.decodePropertyListValue("batches"); batches && batches->asArray())
    for (const PropertyValue& batch : *batches->asArray())
      if (const ODOrderedDictionary* d = batch.asDictionary()) preset->batches_.push_back(*d);
  preset->useBatches_ = numberOf("useBatches") != 0;
  return preset;
}

// Null entries are dropped, so the copy can be shorter than the list and its indexes can differ.
ODAutoConvertPresetList copyPresetList(const ODAutoConvertPresetList& list) {
  ODAutoConvertPresetList copy;
  for (const auto& preset : list)
    if (preset) copy.push_back(preset->copy());
  return copy;
}

// With "Web" and "Web 1" in the list, "Web" gives "Web 2": the plain name is taken, then number 1,
// and number 2 is free. The comparison is exact, so "web" counts as free.
std::string uniquePresetNameForName(const ODAutoConvertPresetList& list, const std::string& name) {
  const auto taken = [&list](const std::string& candidate) {
    for (const auto& preset : list)
      if (preset && preset->name() == candidate) return true;
    return false;
  };
  if (!taken(name)) return name;
  std::string candidate;
  for (int number = 1; number <= 999; ++number) {
    // Fetched anew in each round, because the replacements below use up the placeholders.
    candidate = getLocalizedString("%@ %d");
    if (const std::size_t at = candidate.find("%@"); at != std::string::npos) candidate.replace(at, 2, name);
    if (const std::size_t at = candidate.find("%d"); at != std::string::npos)
      candidate.replace(at, 2, std::to_string(number));
    if (!taken(candidate)) return candidate;
  }
  return candidate;
}

// ---- The store ----------------------------------------------------------------------

ODAutoConvertPresetsManager& ODAutoConvertPresetsManager::sharedManager() {
  // The initialiser runs once even when several threads arrive together, so the files are read a
  // single time.
  static ODAutoConvertPresetsManager* manager = [] {
    auto* shared = new ODAutoConvertPresetsManager(userStorePath(), predefinedPresetsPath());  // process lifetime
    return shared;
  }();
  return *manager;
}

std::string ODAutoConvertPresetsManager::userStorePath() {
  const std::string folder = getSupportFolderURL(1);
  return (folder.empty() ? std::string() : folder) + "/AutoConvert/AutoConvert.ConvertPresetList";
}

// An empty result means the resources folder was not found; unarchivePresetsAtPath then logs and
// answers none, as for a missing file.
std::string ODAutoConvertPresetsManager::predefinedPresetsPath() {
  FSRef resources{};
  if (getResourcesFolderFSRef(&resources) != noErr) return {};
  UInt8 path[4096] = {};
  if (FSRefMakePath(&resources, path, sizeof path) != noErr) return {};
  return std::string(reinterpret_cast<const char*>(path)) + "/Batch/PredefinedPresets.ConvertPresetList";
}

// An archive with no presets gives an empty list, which differs from none. One object of another
// class rejects the whole file, including presets already collected, so a partial list never
// passes for the stored one.
std::optional<ODAutoConvertPresetList> ODAutoConvertPresetsManager::unarchivePresetsAtPath(const std::string& path) {
  (void)gPresetClassRegistered;
  const std::vector<std::uint8_t> bytes = path.empty() ? std::vector<std::uint8_t>() : readWholeFile(path);
  std::shared_ptr<ArchivedArray> root;
  if (!bytes.empty()) root = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedArray>(bytes);
  ODAutoConvertPresetList list;
  bool valid = bool(root);
  if (root)
    for (const auto& object : root->objects) {
      auto preset = std::dynamic_pointer_cast<const ODAutoConvertPreset>(object);
      if (!preset) {
        valid = false;
        break;
      }
      // decode creates the preset as a non-const object, so casting const away is allowed, and the
      // list needs presets that can be edited.
      list.push_back(std::const_pointer_cast<ODAutoConvertPreset>(preset));
    }
  if (!valid) {
    hostServices().log("Unarchive of stored AutoConvert at path " + path + " failed. Defaults will be used.");
    return std::nullopt;
  }
  return list;
}

std::optional<ODAutoConvertPresetList> ODAutoConvertPresetsManager::unarchiveUserPresets() {
  return unarchivePresetsAtPath(userStorePath());
}

std::optional<ODAutoConvertPresetList> ODAutoConvertPresetsManager::unarchivePredefinedPresets() {
  return unarchivePresetsAtPath(predefinedPresetsPath());
}

// The root holds the presets themselves, not copies, so they must not change on another thread
// while they are being encoded.
std::vector<std::uint8_t> ODAutoConvertPresetsManager::archivedPresetList(const ODAutoConvertPresetList& list) {
  ArchivedArray root;
  for (const auto& preset : list)
    if (preset) root.objects.push_back(preset);
  return KeyedArchiver::archivedDataWithRootObject(root);
}

ODAutoConvertPresetsManager::ODAutoConvertPresetsManager(std::string userPath, std::string predefinedPath)
    : userPath_(std::move(userPath)), predefinedPath_(std::move(predefinedPath)) {
  // A readable user list wins even when it is empty, so a user who deleted every preset does not
  // get the predefined ones back.
  if (auto user = unarchivePresetsAtPath(userPath_)) {
    presetList_ = std::move(*user);
    return;
  }
  // A list that is there but cannot be read (cut by a crash, another program's file) is
  // kept under a dated name and named to the user; the first edit would replace it.
  std::error_code ec;
  // A file that does not exist is the normal first start: neither flag is set, and the first save
  // creates it.
  if (!userPath_.empty() && std::filesystem::exists(userPath_, ec)) {
    if (setDamagedStoreAside(userPath_, "auto-convert preset list"))
      setAside_ = true;
    else
      unwritable_ = true;
  }
  if (auto predefined = unarchivePresetsAtPath(predefinedPath_)) presetList_ = std::move(*predefined);
}

// The mutex is taken twice and released in between, so that presetList callers do not wait for the
// disk. It is not recursive, so this must not be called with it held.
bool ODAutoConvertPresetsManager::reloadIfRestored() {
  {
    std::lock_guard guard(mutex_);
    if (!setAside_) return false;
  }
  std::error_code ec;
  if (!std::filesystem::exists(userPath_, ec)) return false;
  std::optional<ODAutoConvertPresetList> restored = unarchivePresetsAtPath(userPath_);
  if (!restored) return false;
  std::lock_guard guard(mutex_);
  // Replaces the whole list, so edits made in memory since the start are dropped in favour of the
  // restored file.
  presetList_ = std::move(*restored);
  setAside_ = false;
  return true;
}

std::string ODAutoConvertPresetsManager::savePresets() {
  // Read without the mutex because only the constructor sets it.
  if (unwritable_)
    return "The file " + userPath_ + " could not be read nor set aside, so it is not written over.";
  if (reloadIfRestored())
    return "The file " + userPath_ + " was put back after it had been set aside: it is read again, and the change "
           "is not saved over it.";
  // Taken after the reload check and as a copy, so archiving and writing run without the mutex.
  const ODAutoConvertPresetList list = presetList();
  const std::filesystem::path file(userPath_);
  std::error_code ec;
  if (!std::filesystem::exists(file.parent_path(), ec)) std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return "The folder " + file.parent_path().string() + " cannot be created: " + ec.message();
  const std::vector<std::uint8_t> bytes = archivedPresetList(list);
  // Reset so that a value left by some earlier call is not reported as the reason; if it is still
  // 0 after a failure, the message ends without one.
  errno = 0;
  if (!replaceFileContents(userPath_, bytes.data(), bytes.size(), kOwnPropertyList))
    return "The file " + userPath_ + " cannot be written" + (errno ? std::string(": ") + std::strerror(errno) : ".");
  // Were the flag left set, the next save would take the file just written for one the user
  // restored, reload it and drop the newer edits.
  std::lock_guard guard(mutex_);
  setAside_ = false;  // the file at its place is ours now
  return {};
}

// Copies the pointers, not the presets: adding to or removing from the result leaves the store
// alone, but editing a preset in it changes the stored one.
ODAutoConvertPresetList ODAutoConvertPresetsManager::presetList() const {
  std::lock_guard guard(mutex_);
  return presetList_;
}

// Changes the list in memory only; the file follows when savePresets is called.
void ODAutoConvertPresetsManager::setPresetList(ODAutoConvertPresetList list) {
  std::lock_guard guard(mutex_);
  presetList_ = std::move(list);
}

}  // namespace od
