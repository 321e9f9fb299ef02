/*
 * Holds the settings of an export preset and moves them between memory, keyed archives and preset
 * files, with index and naming rules for lists of presets. What depends on the save format comes
 * from a process-wide set of hooks behind a mutex; a hook may be unset, so each is tested before
 * it is called. Saving archives the object and writes the bytes atomically. Loading goes the other
 * way, and decode replaces or drops bad fields with a log line instead of refusing the preset. A
 * new preset takes its option defaults from the hooks, so they must be set before presets are
 * made.
 */
#include "Batch/Editor/ODExportPresets.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "Platform/Foundation/URLBookmarks.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// The largest preset file read: presets hold a few settings, a list some hundreds.
constexpr std::size_t kMaximumPresetFileSize = std::size_t(8) << 20;
// Presets beyond this count are left out when a list is read.
constexpr std::size_t kMaximumPresetCount = 10000;

std::mutex hooksMutex;
// Returns the shared object itself, so callers must hold hooksMutex.
ODAdjustmentsExportPreset::FormatOptionHooks& hooksStore() {
  static ODAdjustmentsExportPreset::FormatOptionHooks hooks;
  return hooks;
}
// Hands out a copy, so that hooks run without the lock and may themselves replace the hooks.
ODAdjustmentsExportPreset::FormatOptionHooks currentHooks() {
  std::lock_guard lock(hooksMutex);
  return hooksStore();
}

// deepCopy works on a PropertyValue, hence the wrapping. Nested arrays and dictionaries are then
// not shared between two presets, and editing one leaves the other alone.
ODOrderedDictionary deepCopied(const ODOrderedDictionary& d) {
  const PropertyValue copied = deepCopy(PropertyValue(std::make_shared<ODOrderedDictionary>(d)));
  const ODOrderedDictionary* result = copied.asDictionary();
  return result ? *result : ODOrderedDictionary();
}

void log(const std::string& text) { hostServices().log(text); }

// Only the first "%@" is replaced, and one inside the value is not expanded again. A format
// without it comes back unchanged.
std::string withValue(std::string format, const std::string& value) {
  const std::size_t at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

// These kinds count as interchangeable, so a stored integer 1 is accepted where the default is the
// boolean true.
bool isNumeric(PropertyValue::Kind kind) {
  return kind == PropertyValue::Kind::boolean || kind == PropertyValue::Kind::integer ||
         kind == PropertyValue::Kind::real;
}

// Options whose stored value has another kind than the format's default take the
// default, so that the option dialogs and writers never meet a string for a number.
void repairOptionTypes(ODAdjustmentsExportPreset& preset, const ODAdjustmentsExportPreset::FormatOptionHooks& hooks) {
  if (!hooks.setInitialDefaults) return;
  ODOrderedDictionary defaults;
  hooks.setInitialDefaults(defaults, preset.dstFormatType);
  // Walks the defaults, not the stored options: an option the format has no default for stays as
  // it is, and a missing option is not added here.
  for (std::size_t i = 0; i < defaults.count(); ++i) {
    const std::string& key = *defaults.keyAtIndex(i);
    const PropertyValue& wanted = *defaults.valueAtIndex(i);
    const PropertyValue* stored = preset.dstFormatOptions.objectForKey(key);
    if (!stored) continue;
    // With a real default of 0.8, a stored integer 1 is kept, while the string "1" is replaced by
    // 0.8.
    const bool fits = stored->kind() == wanted.kind() || (isNumeric(stored->kind()) && isNumeric(wanted.kind()));
    if (fits) continue;
    log("Export preset \u201c" + preset.name + "\u201d: the option " + key + " has the wrong type; its default is used");
    preset.dstFormatOptions.setObject(wanted, key);
  }
}

std::vector<std::string> allowedClasses() {
  // The classes passed to the unarchiver for both single presets and lists. If encodeWithCoder
  // starts to write another class, it has to be named here too.
  return {"ODAdjustmentsExportPreset", "NSObject", "NSArray", "NSMutableArray", "NSDictionary",
          "NSMutableDictionary", "NSString", "NSMutableString", "NSNumber", "NSData", "NSMutableData"};
}

}  // namespace

void ODAdjustmentsExportPreset::setFormatOptionHooks(FormatOptionHooks hooks) {
  std::lock_guard lock(hooksMutex);
  hooksStore() = std::move(hooks);
}

ODAdjustmentsExportPreset::ODAdjustmentsExportPreset() { restoreToDefaults(); }

void ODAdjustmentsExportPreset::restoreToDefaults() {
  name = getLocalizedString("New Export Preset");
  // 2 means that the folder is selected later, as description() words it.
  dstFolderType = 2;
  dstFolderUrl.clear();
  dstFormatType = 11;
  // The options are emptied and the format set before the hook runs, because the hook fills them
  // for that format and nothing of an earlier one should remain.
  dstFormatOptions = ODOrderedDictionary();
  if (const FormatOptionHooks hooks = currentHooks(); hooks.setInitialDefaults)
    hooks.setInitialDefaults(dstFormatOptions, dstFormatType);
  wwwReady = false;
  ODOrderedDictionary scale = ODScaleBatchController::defaultBatchProperties();
  scale.setObject(true, "active");
  // The single scale function stands first, which description() relies on when it prints the front
  // entry as the scale.
  batches = {scale};
}

void ODAdjustmentsExportPreset::setDstFormatType(std::int32_t type) {
  if (type == dstFormatType) return;
  dstFormatType = type;
  // Unlike restoreToDefaults, this passes on the existing options without clearing them. Choosing
  // the current format again returns early and leaves them untouched.
  if (const FormatOptionHooks hooks = currentHooks(); hooks.addDefaults) hooks.addDefaults(dstFormatOptions, type);
}

std::shared_ptr<ODAdjustmentsExportPreset> ODAdjustmentsExportPreset::copy() const {
  // The batches are appended below, so the copy has to start without any; the default constructor
  // would already bring its own scale function.
  auto c = std::make_shared<ODAdjustmentsExportPreset>(Blank{});
  c->name = name;
  c->dstFolderType = dstFolderType;
  c->dstFolderUrl = dstFolderUrl;
  c->dstFormatType = dstFormatType;
  c->dstFormatOptions = deepCopied(dstFormatOptions);
  c->wwwReady = wwwReady;
  for (const auto& b : batches) c->batches.push_back(deepCopied(b));
  return c;
}

std::string ODAdjustmentsExportPreset::description() const {
  const FormatOptionHooks hooks = currentHooks();
  std::vector<std::string> lines;
  // A folder type above 2 matches no branch and adds no line.
  if (dstFolderType == 0)
    lines.push_back(getLocalizedString("Destination Folder: same as source"));
  else if (dstFolderType == 1)
    lines.push_back(withValue(getLocalizedString("Destination Folder: %@"), dstFolderUrl));
  else if (dstFolderType == 2)
    lines.push_back(getLocalizedString("Destination Folder: select later"));
  lines.push_back(getLocalizedString("Format: ") + (hooks.formatName ? hooks.formatName(dstFormatType) : std::string()));
  if (wwwReady) lines.push_back(getLocalizedString("WWW Ready"));
  if (!batches.empty()) {
    const std::string scale = hooks.batchDescription ? hooks.batchDescription(batches.front()) : std::string();
    lines.push_back(withValue(getLocalizedString("Scale: %@"), scale));
  }
  std::string text;
  // The break goes before each line but the first, so the text has no trailing newline.
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

void ODAdjustmentsExportPreset::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(PropertyValue(name), "name");
  // The type is unsigned in memory but stored signed; a value too large for that comes back
  // negative, and decode turns it into 2.
  coder.encodeInteger(std::int64_t(dstFolderType), "dstFolderType");
  // The folder is stored as a bookmark, not as a path. If none can be made the entry is left out,
  // and the preset is read back without a folder.
  if (!dstFolderUrl.empty())
    if (const auto bookmark = bookmarkDataForPath(dstFolderUrl)) coder.encodeValueObject(PropertyValue(*bookmark), "dstFolderUrl");
  coder.encodeInteger(dstFormatType, "dstFormatType");
  coder.encodeValueObject(PropertyValue(std::make_shared<ODOrderedDictionary>(dstFormatOptions)), "dstFormatOptions");
  coder.encodeBool(wwwReady, "wwwReady");
  PropertyValue::Array list;
  for (const auto& b : batches) list.push_back(PropertyValue(std::make_shared<ODOrderedDictionary>(b)));
  coder.encodeValueObject(PropertyValue(std::move(list)), "batches");
}

std::shared_ptr<ArchivableObject> ODAdjustmentsExportPreset::decode(KeyedUnarchiver& coder) {
  auto preset = std::make_shared<ODAdjustmentsExportPreset>(Blank{});
  preset->name = coder.decodeString("name");
  // Used in log messages only; the preset keeps its empty name.
  const std::string shown = preset->name.empty() ? std::string("(unnamed)") : preset->name;
  const std::int64_t folderType = coder.decodeInteger("dstFolderType");
  // A negative count is no folder kind: such a preset asks for its folder.
  preset->dstFolderType = folderType < 0 ? 2 : std::uint64_t(folderType);
  // A missing entry is normal and stays silent; only a bookmark that is there but gives no path is
  // logged.
  if (const std::optional<PropertyValue> value = coder.decodeValueObject("dstFolderUrl")) {
    const PropertyValue::Data* bookmark = value->asData();
    const std::optional<std::string> path = bookmark ? pathByResolvingBookmarkData(*bookmark) : std::nullopt;
    if (path)
      preset->dstFolderUrl = *path;
    else
      log("Export preset \u201c" + shown + "\u201d: its destination folder cannot be found; it has none");
  }
  const std::int64_t format = coder.decodeInteger("dstFormatType");
  // The range is tested on the 64-bit number, before the cast could change it. Whether a format
  // exists for a number within the range is not tested here.
  if (format < 0 || format > INT32_MAX) {
    log("Export preset \u201c" + shown + "\u201d: the format " + std::to_string(format) + " is no save format; JPEG is used");
    preset->dstFormatType = 11;
  } else {
    preset->dstFormatType = std::int32_t(format);
  }
  const std::optional<PropertyValue> options = coder.decodePropertyListValue("dstFormatOptions");
  if (options && options->asDictionary()) {
    preset->dstFormatOptions = deepCopied(*options->asDictionary());
  } else {
    // Only options that are present but unreadable are logged. An archive without them gets the
    // defaults quietly.
    if (coder.containsValueForKey("dstFormatOptions"))
      log("Export preset \u201c" + shown + "\u201d: its save options cannot be read; the defaults are used");
    // The defaults depend on the format, so dstFormatType has to be decoded before the options.
    if (const FormatOptionHooks hooks = currentHooks(); hooks.setInitialDefaults)
      hooks.setInitialDefaults(preset->dstFormatOptions, preset->dstFormatType);
  }
  // Comes after both branches, when format and options are final, so that the kinds are compared
  // with the defaults of the right format.
  repairOptionTypes(*preset, currentHooks());
  preset->wwwReady = coder.decodeBool("wwwReady");
  const std::optional<PropertyValue> batches = coder.decodePropertyListValue("batches");
  if (batches && batches->asArray()) {
    for (const PropertyValue& b : *batches->asArray()) {
      // A bad entry is skipped by itself; the others keep their order.
      if (const ODOrderedDictionary* d = b.asDictionary())
        preset->batches.push_back(deepCopied(*d));
      else
        log("Export preset \u201c" + shown + "\u201d: a batch function that is no dictionary is left out");
    }
  } else if (coder.containsValueForKey("batches")) {
    log("Export preset \u201c" + shown + "\u201d: its batch functions cannot be read; it has none");
  }
  return preset;
}

void ODAdjustmentsExportPreset::registerArchiveClass() {
  static std::once_flag once;
  // The unarchiving functions call this first, so that the class name is known whichever of them
  // runs first. Later calls, also from other threads, register nothing again.
  std::call_once(once, [] { KeyedUnarchiver::registerClass("ODAdjustmentsExportPreset", decode); });
}

std::vector<std::uint8_t> ODAdjustmentsExportPreset::archivedData(const ODAdjustmentsExportPreset& preset) {
  return KeyedArchiver::archivedDataWithRootObject(preset);
}

std::shared_ptr<ODAdjustmentsExportPreset> ODAdjustmentsExportPreset::presetWithData(
    const std::vector<std::uint8_t>& data) {
  registerArchiveClass();
  // The cast gives null when the root object is of another kind, such as the array of a preset
  // list.
  return std::dynamic_pointer_cast<ODAdjustmentsExportPreset>(unarchiveObjectOfClasses(data, allowedClasses()));
}

std::vector<std::uint8_t> ODAdjustmentsExportPreset::archivedListData(
    const std::vector<std::shared_ptr<ODAdjustmentsExportPreset>>& list) {
  ArchivedArray array;
  for (const auto& p : list)
    if (p) array.objects.push_back(p);
  return KeyedArchiver::archivedDataWithRootObject(array);
}

std::optional<std::vector<std::shared_ptr<ODAdjustmentsExportPreset>>> ODAdjustmentsExportPreset::presetListWithData(
    const std::vector<std::uint8_t>& data) {
  registerArchiveClass();
  std::shared_ptr<ArchivedArray> array =
      std::dynamic_pointer_cast<ArchivedArray>(unarchiveObjectOfClasses(data, allowedClasses()));
  // None means that the data holds no list at all; an empty vector means a list that was read and
  // has no presets.
  if (!array) return std::nullopt;
  std::vector<std::shared_ptr<ODAdjustmentsExportPreset>> list;
  for (const auto& object : array->objects) {
    auto preset = std::dynamic_pointer_cast<const ODAdjustmentsExportPreset>(object);
    if (!preset) {
      log("Export presets: an entry that is no export preset is left out");
      continue;
    }
    if (list.size() >= kMaximumPresetCount) break;
    // The array holds pointers to const, but decode created the presets as non-const objects, so
    // removing the const is valid and lets callers edit them.
    list.push_back(std::const_pointer_cast<ODAdjustmentsExportPreset>(preset));
  }
  return list;
}

// False when the folder cannot be had or the write fails; error is handed to both steps.
bool ODAdjustmentsExportPreset::storeWithName(const std::string& fileName, std::string* error) const {
  const std::string folder = presetsFolderPath(kFolderName, error);
  if (folder.empty()) return false;
  return writePresetFileAtomically(folder + "/" + fileName, archivedData(*this), error);
}

std::shared_ptr<ODAdjustmentsExportPreset> ODAdjustmentsExportPreset::loadPresetNamed(const std::string& fileName) {
  const std::string path = presetFilePath(kFolderName, fileName);
  const auto bytes = path.empty() ? std::nullopt : readPresetFile(path, kMaximumPresetFileSize);
  // A file that cannot be read gives null without a log line here; only contents that do not
  // decode are logged below.
  if (!bytes) return nullptr;
  auto preset = presetWithData(*bytes);
  if (!preset) log("The export preset " + path + " cannot be read; the defaults are used");
  return preset;
}

bool ODAdjustmentsExportPreset::storeCustomPresets(const std::vector<std::shared_ptr<ODAdjustmentsExportPreset>>& list,
                                                   std::string* error) {
  const std::string folder = presetsFolderPath(kFolderName, error);
  if (folder.empty()) return false;
  // The whole list lives in one file, so every save replaces all custom presets.
  return writePresetFileAtomically(folder + "/" + kCustomPresetsFile, archivedListData(list), error);
}

std::vector<std::shared_ptr<ODAdjustmentsExportPreset>> ODAdjustmentsExportPreset::loadCustomPresets() {
  const std::string path = presetFilePath(kFolderName, kCustomPresetsFile);
  const auto bytes = path.empty() ? std::nullopt : readPresetFile(path, kMaximumPresetFileSize);
  // A missing file and an undecodable one both end in an empty list, but only the second is
  // logged.
  if (!bytes) return {};
  auto list = presetListWithData(*bytes);
  if (!list) {
    log("The export presets " + path + " cannot be read; the list is empty");
    return {};
  }
  return *list;
}

std::int64_t ODExportPresetIndex::validStoredIndex(std::int64_t stored, std::size_t customCount) {
  // Index 1 is a fixed entry and custom presets start at 2, so three custom presets allow 1 to 4,
  // and 5 gives kNone. Testing for at least 1 first keeps a negative number from wrapping to a
  // huge unsigned one.
  return stored >= 1 && std::uint64_t(stored) <= customCount + 1 ? stored : kNone;
}

std::int64_t ODExportPresetIndex::indexAfterManaging(std::optional<std::size_t> selection, std::size_t customCount) {
  // The test for zero also keeps customCount - 1 below from wrapping around.
  if (!selection || customCount == 0) return kNone;
  // A selection past the end falls back to the last preset: position 5 with three presets becomes
  // 2, which is index 4.
  return std::int64_t(std::min(*selection, customCount - 1)) + 2;
}

std::optional<std::size_t> ODExportPresetIndex::customPosition(std::int64_t index, std::size_t customCount) {
  // The inverse of the offset above: with three presets index 4 gives position 2, while index 5
  // gives none. The test against 2 comes first, so the subtraction cannot go negative.
  if (index < 2 || std::uint64_t(index - 2) >= customCount) return std::nullopt;
  return std::size_t(index - 2);
}

std::shared_ptr<ODAdjustmentsExportPreset> ODExportPresetsList::presetNamed(const std::string& name) const {
  // Names are compared exactly, and of several equal ones the first is returned.
  for (const auto& p : presets)
    if (p && p->name == name) return p;
  return nullptr;
}

std::string ODExportPresetsList::uniquePresetNameForName(const std::string& name) const {
  // The counter goes on as far as it must: a taken name is never answered.
  std::string candidate = name;
  // The number is always added to the name as given, not to the last candidate: with "A" and "A 1"
  // taken the answer is "A 2". A taken "A 1" passed in becomes "A 1 1".
  for (std::uint64_t counter = 1; presetNamed(candidate); ++counter)
    candidate = name + " " + std::to_string(counter);
  return candidate;
}

std::string ODExportPresetsList::nextPresetName() const { return uniquePresetNameForName("New Export Preset"); }

std::shared_ptr<ODAdjustmentsExportPreset> ODExportPresetsList::addNewPreset() {
  // The template is copied so that edits to the new preset do not reach it.
  auto preset = templatePreset ? templatePreset->copy() : std::make_shared<ODAdjustmentsExportPreset>();
  // The name is chosen before the preset joins the list; otherwise the search could meet the new
  // preset itself and count its name as taken.
  preset->name = nextPresetName();
  presets.push_back(preset);
  return preset;
}

}  // namespace od
