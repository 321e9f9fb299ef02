#include "Batch/Editor/ODExportPresets.h"

#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

ODOrderedDictionary deepCopied(const ODOrderedDictionary& d) {
  const PropertyValue copied = deepCopy(PropertyValue(std::make_shared<ODOrderedDictionary>(d)));
  const ODOrderedDictionary* result = copied.asDictionary();
  return result ? *result : ODOrderedDictionary();
}

}  // namespace

std::shared_ptr<ODAdjustmentsExportPreset> ODAdjustmentsExportPreset::copy() const {
  auto c = std::make_shared<ODAdjustmentsExportPreset>(*this);
  c->formatOptions = deepCopied(formatOptions);
  c->batches.clear();
  for (const auto& b : batches) c->batches.push_back(deepCopied(b));
  return c;
}

std::shared_ptr<ODAdjustmentsExportPreset> ODExportPresetsList::presetNamed(const std::string& name) const {
  for (const auto& p : presets)
    if (p && p->name == name) return p;
  return nullptr;
}

std::string ODExportPresetsList::uniquePresetNameForName(const std::string& name) const {
  // The counter goes on as far as it must: a taken name is never answered.
  std::string candidate = name;
  for (std::uint64_t counter = 1; presetNamed(candidate); ++counter)
    candidate = name + " " + std::to_string(counter);
  return candidate;
}

std::string ODExportPresetsList::nextPresetName() const { return uniquePresetNameForName("New Export Preset"); }

std::shared_ptr<ODAdjustmentsExportPreset> ODExportPresetsList::addNewPreset() {
  auto preset = templatePreset ? templatePreset->copy() : std::make_shared<ODAdjustmentsExportPreset>();
  preset->name = nextPresetName();
  presets.push_back(preset);
  return preset;
}

}  // namespace od
