#include "Batch/Editor/ODRunOptionStates.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {

namespace {

/// A region list file larger than this is no list a user made.
constexpr std::uintmax_t kRegionFileLimit = 1u << 20;

std::int64_t regionInteger(const ODOrderedDictionary& entry, const char* key, bool* ok) {
  const PropertyValue* v = entry.objectForKey(key);
  if (v && v->asInteger()) return *v->asInteger();
  if (v && v->asReal() && *v->asReal() >= -1e12 && *v->asReal() <= 1e12) return std::int64_t(*v->asReal());
  *ok = false;
  return 0;
}

/// The region of one entry of a list; nothing when the entry is no dictionary of the
/// four edges and the name.
std::optional<ODRunRegion> regionOfEntry(const PropertyValue& value, const std::string& nameKey) {
  const ODOrderedDictionary* entry = value.asDictionary();
  if (!entry) return std::nullopt;
  bool ok = true;
  ODRunRegion r;
  r.left = regionInteger(*entry, "left", &ok);
  r.top = regionInteger(*entry, "top", &ok);
  r.right = regionInteger(*entry, "right", &ok);
  r.bottom = regionInteger(*entry, "bottom", &ok);
  const PropertyValue* name = entry->objectForKey(nameKey);
  r.name = name && name->asString() ? *name->asString() : std::string();
  if (!ok) return std::nullopt;
  return r;
}

PropertyValue regionListValue(const std::vector<ODRunRegion>& regions, const std::string& nameKey) {
  PropertyValue::Array array;
  for (const ODRunRegion& r : regions) {
    auto entry = ODOrderedDictionary::dictionary();
    entry->setObject(PropertyValue(r.left), "left");
    entry->setObject(PropertyValue(r.top), "top");
    entry->setObject(PropertyValue(r.right), "right");
    entry->setObject(PropertyValue(r.bottom), "bottom");
    entry->setObject(PropertyValue(r.name), nameKey);
    array.push_back(PropertyValue(entry));
  }
  return PropertyValue(std::move(array));
}

void resetParam(T_ParameterRec* p, void (*set)(T_ParameterRec*, SInt32), SInt32 value) { set(p, value); }

}  // namespace

// ---- Rename ---------------------------------------------------------------

bool renameOKEnabled(const RenameSettings& s) {
  const std::int64_t switches[] = {s.addIndex,   s.changeIndex, s.changeName,   s.addBeforeName, s.addAfterName,
                                   s.addDate,    s.webSafeLower, s.unixUpLo,    s.macOS89,       s.windows,
                                   s.uppercase,  s.firstCharUppercase, s.lowercase, s.wordCase,   s.removeText,
                                   s.removeBegin, s.removeEnd,  s.addTimecode,  s.addDICOM,      s.replace,
                                   s.changeExtension, s.withEXIF, s.titleCase,  s.sentenceCase};
  for (const std::int64_t on : switches)
    if (on) return true;
  return s.regularExpression || s.replaceRange || s.insertAt;
}

void uncheckAllRenameOptions(ODBContextManager* context) {
  if (!context) return;
  if (T_ParameterRec* p = context->paramPtr()) {
    void (*const off[])(T_ParameterRec*, SInt32) = {
        setParamRenameAddIndex, setParamRenameIndexOffset, setParamRenameIndexDigits, setParamRenameIndexRemoveMoreDigits,
        setParamRenameSubtractIndex, setParamRenameAddIndexPosition, setParamRenameIndexInsertSeparator,
        setParamRenameChangeIndex, setParamRenameRemoveExistingIndex, setParamRenameRemoveIndexWhere,
        setParamRenameIndexResetDate, setParamRenameIndexResetTime, setParamRenameIndexResetFolder,
        setParamRenameUseGlobalIndex, setParamRenameGlobalIndex, setParamRenameChangeName, setParamRenameAddBeforeName,
        setParamRenameAddAfterName, setParamRenameRemoveText, setParamRenameRemoveBegin, setParamRenameRemoveEnd,
        setParamRenameReplace, setParamRenameWithEXIF, setParamRenameUppercase, setParamRenameLowercase,
        setParamRenameFirstCharUppercase, setParamRenameWordCase, setParamRenameTitelCase, setParamRenameSentenceCase,
        setParamRenameMacOS89, setParamRenameWindows, setParamRenameUNIX, setParamRenameUNIXUpLo,
        setParamRenameChangeExtension, setParamRenameChangeExtensionFirst, setParamRenameAddDate,
        setParamRenameAddDateKindFirst, setParamRenameAddDateWhereFirst, setParamRenameAddDateWithSpace,
        setParamRenameAddTimecode, setParamRenameAddDICOM, setParamRenameLabel, setParamRenameLabelCaseSensitive};
    for (auto* set : off) resetParam(p, set, 0);
    for (auto* set : {setParamRenameIndexStep, setParamRenameRemoveBegin1, setParamRenameRemoveBegin2,
                      setParamRenameRemoveEnd1, setParamRenameRemoveEnd2, setParamRenameFilesFolders})
      resetParam(p, set, 1);
    for (int i = 0; i < 6; ++i) setParamRenameLabelKind(p, i, 0);
  }
  ODUserDefaultsStore* d = context->stdUserDefaults();
  if (!d) return;
  for (const char* key : {"ODRenameSeparator", "ODRenNameStr", "ODRenameBefore", "ODRenameAfter", "ODRenameRemove",
                          "ODRenameFind", "ODRenameReplace", "ODRenameReplaceWith", "ODRenameInsertStr",
                          "ODRenameRegularExpressionPattern", "ODRenameRegularExpressionWith", "ODRenEndungStr",
                          "ODRenDateStr"})
    d->setObject(PropertyValue(std::string()), key);
  for (int i = 1; i <= 6; ++i) d->setObject(PropertyValue(std::string()), "ODRenameExtension" + std::to_string(i));
  d->setObject(PropertyValue(std::string("&name.&extension")), "ODRenameDefaultEXIF");
  d->setObject(PropertyValue(std::string("YYYY-MM-DD hh.mm.ss")), "ODDateFormat");
  for (const char* key : {"ODRenameLimitRange", "ODRenameInsertAt"}) d->setBool(false, key);
  d->setInteger(1, "ODRenameLimitRangeFrom");
  d->setInteger(4, "ODRenameLimitRangeTo");
  d->setInteger(0, "ODRenameReplaceRange");
  d->setInteger(0, "ODRenameReplaceFrom");
  d->setInteger(2, "ODRenameReplaceTo");
  d->setInteger(1, "ODRenameInsertPosition");
  d->setInteger(0, "ODRenameRegularExpression");
}

std::vector<bool> clashingPreviewRows(const std::vector<std::string>& names) {
  std::map<std::string, int> counts;
  for (const std::string& n : names) ++counts[n];
  std::vector<bool> clashing;
  clashing.reserve(names.size());
  for (const std::string& n : names) clashing.push_back(counts[n] > 1);
  return clashing;
}

std::string metadataPlaceholderOfTitle(const std::string& title) {
  const std::size_t open = title.find('(');
  // Between the "(" and the title's last character (its closing parenthesis).
  if (open == std::string::npos || open + 2 > title.size()) return {};
  return title.substr(open + 1, title.size() - open - 2);
}

std::optional<std::int64_t> renameEmptiedFieldValue(const std::string& key) {
  static const std::map<std::string, std::int64_t> values = {{"ODRenameReplaceFrom", 0},
                                                             {"ODRenameReplaceTo", 0},
                                                             {"ODRenameLimitRangeFrom", 0},
                                                             {"ODRenameLimitRangeTo", 1},
                                                             {"ODRenameInsertPosition", 1}};
  const auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

// ---- Region lists ---------------------------------------------------------

void ODRegionList::setItems(std::vector<ODRunRegion> items) {
  items_ = std::move(items);
  selected_ = -1;
}

void ODRegionList::selectRow(int row) { selected_ = row >= 0 && std::size_t(row) < items_.size() ? row : -1; }

ODRunRegion* ODRegionList::selectedItem() { return selected_ >= 0 ? &items_[std::size_t(selected_)] : nullptr; }

bool ODRegionList::addItem() {
  if (!canAddItemNewItem()) return false;
  items_.push_back(ODRunRegion{});
  selected_ = int(items_.size()) - 1;
  return true;
}

bool ODRegionList::removeItem() {
  if (selected_ < 0) return false;
  const int row = selected_;
  const int last = int(items_.size()) - 1;
  const int next = items_.size() < 2 ? -1 : row == last ? row - 1 : row;
  items_.erase(items_.begin() + row);
  selected_ = next;
  return true;
}

std::string ODRegionList::positionText(const ODRunRegion& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "),(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

std::string regionProblem(const ODRunRegion& r) {
  const std::string where = ODRegionList::positionText(r);
  if (r.left < 0 || r.top < 0 || r.right > kODRegionLimit || r.bottom > kODRegionLimit)
    return "The region " + where + " lies beyond 32000 pixels.";
  if (r.right <= r.left || r.bottom <= r.top) return "The region " + where + " has no width or no height.";
  if (r.name.find('/') != std::string::npos || r.name.find('\0') != std::string::npos)
    return "The name \"" + r.name + "\" of the region " + where + " may not hold \"/\".";
  return {};
}

std::vector<std::uint8_t> archivedRegions(const std::vector<ODRunRegion>& regions, const std::string& nameKey) {
  return KeyedArchiver::archivedDataWithRootValue(regionListValue(regions, nameKey));
}

std::vector<ODRunRegion> unarchivedRegions(const std::vector<std::uint8_t>& data, const std::string& nameKey) {
  std::vector<ODRunRegion> regions;
  if (data.empty()) return regions;
  const std::optional<PropertyValue> value = KeyedUnarchiver::unarchiveValueWithData(data);
  const PropertyValue::Array* array = value ? value->asArray() : nullptr;
  if (!array) return regions;
  for (const PropertyValue& entry : *array) {
    const std::optional<ODRunRegion> r = regionOfEntry(entry, nameKey);
    if (r && regionProblem(*r).empty()) regions.push_back(*r);
  }
  return regions;
}

std::optional<std::vector<ODRunRegion>> readRegionFile(const std::string& path, const std::string& nameKey,
                                                       std::string* error) {
  const auto fail = [&](const std::string& why) -> std::optional<std::vector<ODRunRegion>> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return fail("The file \"" + path + "\" cannot be read.");
  if (size > kRegionFileLimit) return fail("The file \"" + path + "\" is too large for a region list.");
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::optional<PropertyValue> value = propertyListFromData(bytes);
  const PropertyValue::Array* array = value ? value->asArray() : nullptr;
  if (!array) return fail("The file \"" + path + "\" holds no region list.");
  std::vector<ODRunRegion> regions;
  for (const PropertyValue& entry : *array) {
    const std::optional<ODRunRegion> r = regionOfEntry(entry, nameKey);
    if (!r) return fail("The file \"" + path + "\" holds an entry that is no region.");
    if (const std::string why = regionProblem(*r); !why.empty()) return fail(why);
    regions.push_back(*r);
  }
  return regions;
}

bool writeRegionFile(const std::string& path, const std::vector<ODRunRegion>& regions, const std::string& nameKey,
                     std::string* error) {
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(regionListValue(regions, nameKey), PropertyListFormat::xml);
  if (!bytes.empty() && replaceFileContents(path, bytes.data(), bytes.size())) return true;
  if (error) *error = "The file \"" + path + "\" could not be written.";
  return false;
}

std::string regionSettingsFolder(const std::string& kind) {
  const std::string root = getSupportFolderURL(1);
  if (root.empty() || !isPlainFileName(kind)) return {};
  const std::string folder = root + "/" + kind;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

}  // namespace od
