// The composer's effect presets: the process-wide store (the user's list in
// $XDG_DATA_HOME/Ordalith/EffectPresets, else the list the program ships), the entries of
// the presets menu of the adjustments list, and the rules of the presets manager dialog
// (new preset from the current effects, duplicates, unique names, moving rows, factory
// reset), which edits a deep copy so that Cancel leaves the store as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffectsNamed.h"

namespace od {

class ODEffectPresetsManager {
 public:
  static constexpr const char* kFolderName = "EffectPresets";
  static constexpr const char* kUserPresetsFile = "CustomPresets.EffectPresetList";
  static constexpr const char* kPredefinedPresetsFile = "PredefinedPresets.EffectPresetList";

  /// The one store, made once (thread-safe): the user's file, else the shipped presets,
  /// else an empty list.
  static ODEffectPresetsManager& sharedManager();

  const std::vector<ODImageEffectsNamed::Ptr>& userEffectsList() const { return userEffectsList_; }
  void setUserEffectsList(std::vector<ODImageEffectsNamed::Ptr> list) { userEffectsList_ = std::move(list); }
  /// Reads the files again (as on creation).
  void reload();

  /// The lists of the two files; none when a file is missing or cannot be read.
  static std::optional<std::vector<ODImageEffectsNamed::Ptr>> unarchiveUserPresets();
  static std::optional<std::vector<ODImageEffectsNamed::Ptr>> unarchivePredefinedPresets();
  static std::string userPresetsPath();

  /// Writes the list beside the user's file and renames it over; false with a message
  /// naming the file in *error (the folder or the file could not be written), the list
  /// in memory kept.
  bool saveUserPresets(std::string* error = nullptr) const;

  /// One entry of the presets menu.
  struct MenuEntry {
    enum class Kind { preset, separator, saveAsPreset, editPresets };
    Kind kind;
    std::string title;
    ODImageEffectsNamed::Ptr preset;
    /// The action the item sends: "applyEffectsPreset:", "saveEffectsAsPreset:", "editPresets:".
    std::string action;
  };
  /// The presets in list order, a separator when there is one, then "Save as Preset..."
  /// and "Edit Presets...".
  std::vector<MenuEntry> buildPresetsMenu() const;

 private:
  ODEffectPresetsManager();
  std::vector<ODImageEffectsNamed::Ptr> userEffectsList_;
};

/// The presets manager's working list.
class ODEffectPresetsEditing {
 public:
  /// A deep copy (every preset copied) of the store's list.
  ODEffectPresetsEditing();
  explicit ODEffectPresetsEditing(const std::vector<ODImageEffectsNamed::Ptr>& list);

  std::vector<ODImageEffectsNamed::Ptr>& presetList() { return presetList_; }
  const std::vector<ODImageEffectsNamed::Ptr>& presetList() const { return presetList_; }

  /// A copy of the effects without the inactive ones and those at their defaults, named
  /// nextPresetName, appended; the new preset.
  ODImageEffectsNamed::Ptr addNewPresetWithEffects(const ODImageEffects& effects);
  /// A copy of the preset at the index, named nextPresetName, appended; none outside.
  ODImageEffectsNamed::Ptr duplicatePreset(std::size_t index);
  /// The shipped presets (an empty list when they cannot be read).
  void resetToFactoryDefaults();
  /// Removes the effect of the type from the preset at the index.
  void removeEffect(std::size_t presetIndex, unsigned type);
  void removePresets(const std::vector<std::size_t>& indexes);

  ODImageEffectsNamed::Ptr presetNamed(const std::string& name) const;
  /// The name when free, else "%@ %d" with 1 to 999, the first free; the one with 999
  /// when all are taken.
  std::string uniquePresetNameForName(const std::string& name) const;
  std::string nextPresetName() const;

  /// A drop is taken only from this table and between rows.
  static bool validateDrop(bool fromThisTable, bool betweenRows);
  /// The contiguous destination of moving the (ascending, unique) indexes to the row: the
  /// row lowered by the moved indexes above it.
  static std::vector<std::size_t> destinationIndexes(const std::vector<std::size_t>& indexes, std::int64_t row);
  /// Moves the presets at the indexes to the row (0 when negative); false when nothing
  /// moves (the destination equals the source, or an index is outside the list).
  bool movePresetsAtIndexes(std::vector<std::size_t> indexes, std::int64_t row);

  /// OK: the store takes the list and saves it; false with the message when the save
  /// failed (the store then holds the list in memory).
  bool performOk(std::string* error = nullptr);

 private:
  std::vector<ODImageEffectsNamed::Ptr> presetList_;
};

}  // namespace od
