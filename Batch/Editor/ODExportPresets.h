// The export presets of the adjustments export and the rules of their manager: finding
// a preset by name, a unique name for a new one ("New Export Preset", then "... 1",
// "... 2" and so on) and adding a copy of the template preset under that name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODAdjustmentsExportPreset {
 public:
  std::string name;
  std::int64_t destinationFolderKind = 0;
  std::string destinationURL;
  std::int64_t format = 11;
  ODOrderedDictionary formatOptions;
  bool readyForWeb = false;
  /// The batch list: one property dictionary per function.
  std::vector<ODOrderedDictionary> batches;

  /// A new preset with the same settings; the options and batch list are deep copies.
  std::shared_ptr<ODAdjustmentsExportPreset> copy() const;
};

class ODExportPresetsList {
 public:
  std::vector<std::shared_ptr<ODAdjustmentsExportPreset>> presets;
  std::shared_ptr<ODAdjustmentsExportPreset> templatePreset;

  /// The first preset of exactly that name.
  std::shared_ptr<ODAdjustmentsExportPreset> presetNamed(const std::string& name) const;
  /// The name itself when no preset has it, else the name followed by a blank and the
  /// first number from 1 on that no preset has.
  std::string uniquePresetNameForName(const std::string& name) const;
  /// The unique name for "New Export Preset".
  std::string nextPresetName() const;
  /// Appends a copy of the template (a fresh preset without one) named nextPresetName.
  std::shared_ptr<ODAdjustmentsExportPreset> addNewPreset();
};

}  // namespace od
