/*
 * Turns lists of named effect sets into keyed archives and reads them back. Reading admits the
 * effect set's class names plus the preset's own, then picks the presets out of the decoded array;
 * an unreadable archive gives no list at all, which differs from an empty one.
 */
#include "AdjustmentsComposer/Effects/ODImageEffectsNamed.h"

#include <mutex>

#include "Backend/Utils/HostServices.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {
namespace {

// A list holds some dozens of presets; anything far beyond is no list of ours.
constexpr std::size_t kMaximumPresets = 10000;

// registerArchiveClasses has a once flag of its own; the one here covers the preset class alone.
void registerClasses() {
  ODImageEffects::registerArchiveClasses();
  static std::once_flag once;
  std::call_once(once, [] { KeyedUnarchiver::registerClass("ODImageEffectsNamed", ODImageEffectsNamed::decode); });
}

}  // namespace

ODImageEffectsNamed::Ptr ODImageEffectsNamed::copy() const {
  auto c = std::make_shared<ODImageEffectsNamed>();
  c->name_ = name_;
  // Goes through the set's own copy, as copying the pointer would share the effects.
  if (effects_) c->effects_ = std::make_shared<ODImageEffects>(effects_->copy());
  return c;
}

void ODImageEffectsNamed::encodeWithCoder(KeyedArchiver& coder) const {
  if (name_) coder.encodeValueObject(PropertyValue(*name_), "name");
  coder.encodeObject(effects_, "effects");
}

std::shared_ptr<ArchivableObject> ODImageEffectsNamed::decode(KeyedUnarchiver& coder) {
  auto preset = std::make_shared<ODImageEffectsNamed>();
  // A missing name, or a value that is no text, leaves the preset nameless instead of failing.
  if (const auto name = coder.decodeValueObject("name"); name && name->asString()) preset->setName(*name->asString());
  preset->setEffects(std::dynamic_pointer_cast<ODImageEffects>(coder.decodeObject("effects")));
  return preset;
}

std::vector<std::uint8_t> ODImageEffectsNamed::archivedListData(const std::vector<Ptr>& list) {
  ArchivedArray array;
  for (const auto& p : list)
    if (p) array.objects.push_back(p);
  return KeyedArchiver::archivedDataWithRootObject(array);
}

std::optional<std::vector<ODImageEffectsNamed::Ptr>> ODImageEffectsNamed::presetListWithData(
    const std::vector<std::uint8_t>& data) {
  registerClasses();
  std::vector<std::string> allowed = ODImageEffects::archivedClassNames();
  allowed.push_back("ODImageEffectsNamed");
  auto array = std::dynamic_pointer_cast<ArchivedArray>(unarchiveObjectOfClasses(data, allowed));
  if (!array) return std::nullopt;
  std::vector<Ptr> list;
  for (const auto& object : array->objects) {
    auto preset = std::dynamic_pointer_cast<const ODImageEffectsNamed>(object);
    if (!preset) {
      hostServices().log("Effect presets: an entry that is no effect preset is left out");
      continue;
    }
    // Entries left out above do not count, and presets beyond the limit are dropped without a log
    // line.
    if (list.size() >= kMaximumPresets) break;
    // The array hands out const pointers, while the list is one of presets that can be changed.
    list.push_back(std::const_pointer_cast<ODImageEffectsNamed>(preset));
  }
  return list;
}

}  // namespace od
