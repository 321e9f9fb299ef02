/*
 * Reads lists of named effect presets from disk, keeps one in memory for the whole process, turns
 * it into menu entries and applies edits to a separate working list. The store tries the user's
 * file first and the shipped one second; a failed read is an empty optional, which is not the same
 * as an empty list. An editing object starts from deep copies of the store's presets, so its
 * changes stay private until performOk hands the list back and has it written. Row operations
 * expect indexes into the list as it stands before the change.
 */
#include "AdjustmentsComposer/Rules/ODEffectPresets.h"

#include <algorithm>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

// 16 shifted left by 20 is 16,777,216 bytes (16 MiB), given to readPresetFile with each path.
constexpr std::size_t kMaximumPresetFileSize = std::size_t(16) << 20;

// Gives nullopt for an empty path, an unreadable file and undecodable data, but logs only the
// last, so a user without a presets file causes no message here.
std::optional<std::vector<ODImageEffectsNamed::Ptr>> readList(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const auto bytes = readPresetFile(path, kMaximumPresetFileSize);
  if (!bytes) return std::nullopt;
  auto list = ODImageEffectsNamed::presetListWithData(*bytes);
  if (!list) hostServices().log("The effect presets " + path + " cannot be read");
  return list;
}

// Null entries are dropped, so the copy can be shorter than the source and an index into one need
// not fit the other.
std::vector<ODImageEffectsNamed::Ptr> deepCopy(const std::vector<ODImageEffectsNamed::Ptr>& list) {
  std::vector<ODImageEffectsNamed::Ptr> copied;
  for (const auto& p : list)
    if (p) copied.push_back(p->copy());
  return copied;
}

}  // namespace

ODEffectPresetsManager& ODEffectPresetsManager::sharedManager() {
  static ODEffectPresetsManager manager;  // made once, also with several threads asking
  return manager;
}

ODEffectPresetsManager::ODEffectPresetsManager() { reload(); }

// Replaces the list in memory, so changes that were not saved are lost. An empty list read from
// the user's file still counts as found and does not bring the shipped presets back.
void ODEffectPresetsManager::reload() {
  if (auto user = unarchiveUserPresets())
    userEffectsList_ = std::move(*user);
  else if (auto factory = unarchivePredefinedPresets())
    userEffectsList_ = std::move(*factory);
  else
    userEffectsList_.clear();
}

std::string ODEffectPresetsManager::userPresetsPath() { return presetFilePath(kFolderName, kUserPresetsFile); }

std::optional<std::vector<ODImageEffectsNamed::Ptr>> ODEffectPresetsManager::unarchiveUserPresets() {
  return readList(userPresetsPath());
}

std::optional<std::vector<ODImageEffectsNamed::Ptr>> ODEffectPresetsManager::unarchivePredefinedPresets() {
  return readList(resourcesFilePath(kPredefinedPresetsFile));
}

bool ODEffectPresetsManager::saveUserPresets(std::string* error) const {
  const std::string folder = presetsFolderPath(kFolderName, error);
  // An empty folder means failure. Going on would build the path "/CustomPresets.EffectPresetList"
  // at the root of the file system.
  if (folder.empty()) return false;
  return writePresetFileAtomically(folder + "/" + kUserPresetsFile, ODImageEffectsNamed::archivedListData(userEffectsList_),
                                   error);
}

// The entries share their preset objects with the store rather than holding copies. A preset
// without a name gets an empty title.
std::vector<ODEffectPresetsManager::MenuEntry> ODEffectPresetsManager::buildPresetsMenu() const {
  std::vector<MenuEntry> menu;
  for (const auto& p : userEffectsList_)
    if (p) menu.push_back({MenuEntry::Kind::preset, p->name().value_or(""), p, "applyEffectsPreset:"});
  // Tests the menu, not the stored list, so a list of nothing but null entries gets no separator
  // either.
  if (!menu.empty()) menu.push_back({MenuEntry::Kind::separator, "", nullptr, ""});
  menu.push_back({MenuEntry::Kind::saveAsPreset, getLocalizedString("Save as Preset..."), nullptr, "saveEffectsAsPreset:"});
  menu.push_back({MenuEntry::Kind::editPresets, getLocalizedString("Edit Presets..."), nullptr, "editPresets:"});
  return menu;
}

ODEffectPresetsEditing::ODEffectPresetsEditing()
    : ODEffectPresetsEditing(ODEffectPresetsManager::sharedManager().userEffectsList()) {}

ODEffectPresetsEditing::ODEffectPresetsEditing(const std::vector<ODImageEffectsNamed::Ptr>& list)
    : presetList_(deepCopy(list)) {}

// The effects are copied before the unused ones are removed, which leaves the caller's set as it
// was. The returned pointer is the object in the list, so changes made through it show there.
ODImageEffectsNamed::Ptr ODEffectPresetsEditing::addNewPresetWithEffects(const ODImageEffects& effects) {
  auto set = std::make_shared<ODImageEffects>(effects.copy());
  set->removeUnusedEffects();
  auto preset = std::make_shared<ODImageEffectsNamed>(nextPresetName());
  preset->setEffects(std::move(set));
  presetList_.push_back(preset);
  return preset;
}

ODImageEffectsNamed::Ptr ODEffectPresetsEditing::duplicatePreset(std::size_t index) {
  if (index >= presetList_.size() || !presetList_[index]) return nullptr;
  auto copy = presetList_[index]->copy();
  // The name is chosen while the copy is still outside the list, so the name it inherited is
  // counted only for the original.
  copy->setName(nextPresetName());
  presetList_.push_back(copy);
  return copy;
}

// Changes the working list only. Reading the file creates new objects, so no deep copy is needed
// here.
void ODEffectPresetsEditing::resetToFactoryDefaults() {
  presetList_ = ODEffectPresetsManager::unarchivePredefinedPresets().value_or(std::vector<ODImageEffectsNamed::Ptr>());
}

void ODEffectPresetsEditing::removeEffect(std::size_t presetIndex, unsigned type) {
  if (presetIndex >= presetList_.size() || !presetList_[presetIndex] || !presetList_[presetIndex]->effects()) return;
  presetList_[presetIndex]->effects()->removeEffectOfType(type);
}

// Erases from the highest index down so that the lower ones stay valid: {0, 2} on A B C D removes
// C, then A, and leaves B D. Duplicates go first, as {1, 1} would otherwise take C along with B.
// Indexes past the end are ignored.
void ODEffectPresetsEditing::removePresets(const std::vector<std::size_t>& indexes) {
  std::vector<std::size_t> sorted = indexes;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
    if (*it < presetList_.size()) presetList_.erase(presetList_.begin() + std::ptrdiff_t(*it));
}

// Returns the first match in list order. A preset without a name never matches, not even an empty
// string.
ODImageEffectsNamed::Ptr ODEffectPresetsEditing::presetNamed(const std::string& name) const {
  for (const auto& p : presetList_)
    if (p && p->name() && *p->name() == name) return p;
  return nullptr;
}

std::string ODEffectPresetsEditing::uniquePresetNameForName(const std::string& name) const {
  if (!presetNamed(name)) return name;
  const std::string format = getLocalizedString("%@ %d");
  std::string candidate;
  for (int counter = 1; counter <= 999; ++counter) {
    candidate = format;
    // The placeholders are searched for rather than assumed in place, so a translated format may
    // put the number before the name.
    if (const std::size_t at = candidate.find("%@"); at != std::string::npos) candidate.replace(at, 2, name);
    if (const std::size_t at = candidate.find("%d"); at != std::string::npos)
      candidate.replace(at, 2, std::to_string(counter));
    if (!presetNamed(candidate)) return candidate;
  }
  return candidate;
}

std::string ODEffectPresetsEditing::nextPresetName() const {
  return uniquePresetNameForName(getLocalizedString("Custom Preset"));
}

bool ODEffectPresetsEditing::validateDrop(bool fromThisTable, bool betweenRows) { return fromThisTable && betweenRows; }

// The row counts positions before anything is removed. For {0, 2} and row 4 both indexes lie
// above, so the target is 4 - 2 = 2 and the result {2, 3}. Indexes must be unique: {0, 0} with row
// 1 would subtract 2 from 1 and wrap around.
std::vector<std::size_t> ODEffectPresetsEditing::destinationIndexes(const std::vector<std::size_t>& indexes,
                                                                    std::int64_t row) {
  std::size_t target = row < 0 ? 0 : std::size_t(row);
  const std::size_t above = std::size_t(std::count_if(indexes.begin(), indexes.end(), [&](std::size_t i) { return i < target; }));
  target -= above;
  std::vector<std::size_t> destination(indexes.size());
  for (std::size_t i = 0; i < destination.size(); ++i) destination[i] = target + i;
  return destination;
}

bool ODEffectPresetsEditing::movePresetsAtIndexes(std::vector<std::size_t> indexes, std::int64_t row) {
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  // After sorting, the last index is the largest, so this one comparison covers them all.
  if (indexes.empty() || indexes.back() >= presetList_.size()) return false;
  std::vector<std::size_t> destination = destinationIndexes(indexes, row);
  // Index 2 dropped at row 3 gives 3 - 1 = 2, its own place. Rows with gaps differ from their
  // contiguous destination and still move: {0, 2} to row 0 becomes {0, 1}.
  if (destination == indexes) return false;
  // A drop below the end lands at the end.
  const std::size_t remaining = presetList_.size() - indexes.size();
  // With four presets, index 1 and row 40 give 39, while only 3 remain after removal, so the
  // insertion point becomes 3. Unclamped, the iterator below would lie past the end.
  if (destination.front() > remaining)
    for (std::size_t i = 0; i < destination.size(); ++i) destination[i] = remaining + i;
  std::vector<ODImageEffectsNamed::Ptr> moved;
  // The pointers are collected before the erasing starts, because each erase shifts the entries
  // behind it.
  for (std::size_t i : indexes) moved.push_back(presetList_[i]);
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) presetList_.erase(presetList_.begin() + std::ptrdiff_t(*it));
  // The destination already discounts the removed rows, so it is a position in the shortened list.
  presetList_.insert(presetList_.begin() + std::ptrdiff_t(destination.front()), moved.begin(), moved.end());
  return true;
}

bool ODEffectPresetsEditing::performOk(std::string* error) {
  ODEffectPresetsManager& manager = ODEffectPresetsManager::sharedManager();
  manager.setUserEffectsList(presetList_);
  // The store now holds the very objects edited here. Fresh copies replace them in the working
  // list, so later edits do not reach the store before the next OK.
  presetList_ = deepCopy(presetList_);
  return manager.saveUserPresets(error);
}

}  // namespace od
