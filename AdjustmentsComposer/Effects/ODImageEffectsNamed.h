// An effect preset: a set of adjustment effects under the name the presets menu and the
// presets manager show. Lists of them are what the effect-preset store keeps in keyed
// archives, the user's list and the one the program ships.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

class ODImageEffectsNamed : public ArchivableObject {
 public:
  using Ptr = std::shared_ptr<ODImageEffectsNamed>;

  ODImageEffectsNamed() = default;
  /// A preset with the name and no effects.
  explicit ODImageEffectsNamed(std::string name) : name_(std::move(name)) {}

  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> name) { name_ = std::move(name); }
  const std::shared_ptr<ODImageEffects>& effects() const { return effects_; }
  void setEffects(std::shared_ptr<ODImageEffects> effects) { effects_ = std::move(effects); }

  /// The same name and copies of the effects (not applied): the copy shares no effect.
  Ptr copy() const;

  // Keyed coding: the name under "name", the effect set under "effects".
  std::vector<std::string> archiveClassNames() const override { return {"ODImageEffectsNamed", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

  /// The archive of a list of presets.
  static std::vector<std::uint8_t> archivedListData(const std::vector<Ptr>& list);
  /// The presets of a list archive; an entry that is no preset is dropped (logged). None
  /// when the bytes are no such archive or name other classes.
  static std::optional<std::vector<Ptr>> presetListWithData(const std::vector<std::uint8_t>& data);

 private:
  std::optional<std::string> name_;
  std::shared_ptr<ODImageEffects> effects_;
};

}  // namespace od
