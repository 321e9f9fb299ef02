// An image's adjustments: an ordered set of effects, stored in the picture's XMP (the
// od namespace, with the Camera Raw crop keys mirrored for other programs) and applied
// in set order. Callers that meet stored adjustments follow one sequence: make the set
// from the XMP and the image size, apply it, mark it applied, write it back, so that
// the same adjustments are never applied twice.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffect.h"
#include "AdjustmentsComposer/Effects/ODImageEffectTypes.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageEffects : public ArchivableObject {
 public:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  /// The order the default set adds its effects in.
  static constexpr unsigned kCreationOrder[9] = {9, 5, 1, 4, 2, 3, 6, 7, 8};
  /// The order sortInDefaultOrder gives (highlights and shadows after levels).
  static constexpr unsigned kDefaultOrder[9] = {9, 5, 1, 2, 3, 4, 6, 7, 8};

  /// A new active effect with default settings; none outside 1 to 9.
  static ODImageEffectPtr effectOfType(unsigned type);
  /// One effect of each type, in kCreationOrder.
  static ODImageEffects defaultEffectSet();
  /// "od:UnappliedEffects" is present and "True" in any letter case.
  static bool xmpDataHasUnappliedEffects(const ODXMPMetaData& xmp);
  /// "od:UnappliedEffects" "False" when applied, else "True"; nothing else changes.
  static void markImageEffectsInXMPMetaObject(ODXMPMetaData& xmp, bool applied);
  /// The stored type list: read only under "od:UnappliedEffects" "True", at most nine
  /// items, types 1 to 9 once each, in stored order.
  static std::vector<unsigned> storedTypeList(const ODXMPMetaData& xmp);

  ODImageEffects() = default;
  /// The set stored in the XMP for an image of that size (possibly empty).
  ODImageEffects(const ODXMPMetaData& xmp, CGSize imageSize);

  /// The stored effects with non-default settings replace the set's, when there are
  /// any; a crop in pixels becomes relative with the image size.
  void readFromXMP(const ODXMPMetaData& xmp, CGSize imageSize);
  /// The stored values update the set's effects of the listed types (moved to their
  /// stored places with changeOrder); without od keys at all, a Camera Raw crop not
  /// yet applied goes into a default crop effect.
  void updateWithXMP(const ODXMPMetaData& xmp, bool changeOrder, CGSize imageSize);
  /// The set's state, its used effects in set order and, with a crop effect, the
  /// Camera Raw crop keys. The size plays no part.
  void writeToXMPMetaObject(ODXMPMetaData& xmp, CGSize imageSize) const;

  /// Each effect of the other set updates the first effect of its type here.
  void updateWithEffects(const ODImageEffects& other);
  void reset();
  /// Some effect is active with non-default settings.
  bool hasUnappliedEffects() const;
  void sortByType();
  void sortInDefaultOrder();
  void removeUnusedEffects();

  /// Applies the used effects in set order to the document in the core.
  void applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const;
  void applyToBildPtr(ODDocumentData* document, ODBContextManager* context, const std::set<unsigned>& types) const;
  /// The context with the used effects applied, owned by the caller: the given one
  /// retained once more when nothing changes its size, a new one after a crop; null
  /// when a needed context cannot be made.
  CGContextRef createContextApplyToContext(CGContextRef context) const;
  CGContextRef createContextApplyToContext(CGContextRef context, const std::set<unsigned>& types) const;

  std::size_t indexOfEffectByType(unsigned type) const;
  ODImageEffectBase* fetchEffectOfType(unsigned type) const;
  ODImageEffectCropAndStraighten* cropEffect() const;
  void removeEffectOfType(unsigned type);
  void addEffect(ODImageEffectPtr effect);
  /// A set of copies of the effects in the same order; not applied.
  ODImageEffects copy() const;

  std::vector<ODImageEffectPtr>& effects() { return effects_; }
  const std::vector<ODImageEffectPtr>& effects() const { return effects_; }
  void setEffects(std::vector<ODImageEffectPtr> effects) { effects_ = std::move(effects); }
  bool applied() const { return applied_; }
  void setApplied(bool applied) { applied_ = applied; }

  // Keyed coding: the used effects under "ODEffects"; applied is not coded.
  std::vector<std::string> archiveClassNames() const override { return {"ODImageEffects", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  /// The set of an archive written by encodeWithCoder; none when the bytes are no such
  /// archive or name classes other than the effects'.
  static std::shared_ptr<ODImageEffects> unarchive(const std::vector<std::uint8_t>& data);
  /// Registers the decoders of the set and the nine effects (once per process).
  static void registerArchiveClasses();
  /// Every class name an archive of a set may hold.
  static std::vector<std::string> archivedClassNames();

 private:
  void sortBySequence(const unsigned (&sequence)[9]);
  std::vector<ODImageEffectPtr> effects_;
  bool applied_ = false;
};

}  // namespace od
