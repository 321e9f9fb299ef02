/*
 * Keeps adjustment effects in an ordered list and carries that list between XMP properties, keyed
 * archives and pixels. The set decides the order and which effects take part; the effect objects,
 * told apart by a type number from 1 to 9, read, write and apply their own values. Reading starts
 * from the unapplied flag and the stored type list. Applying neither looks at applied_ nor changes
 * it, so a caller sets it before writing; the flag then becomes "False" and the next reader finds
 * nothing to do.
 */
#include "AdjustmentsComposer/Effects/ODImageEffects.h"

#include <algorithm>
#include <mutex>

#include "AdjustmentsComposer/Effects/EffectStorage.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {

using namespace effectstorage;

namespace {
// Opens the stored effects for reading when it is true; its mere presence, even as "False", keeps
// updateWithXMP from taking a Camera Raw crop.
constexpr const char* kUnappliedKey = "od:UnappliedEffects";
constexpr const char* kOrderKey = "od:EffectsOrder";
// Counts the positions read, not the types kept, so repeated or out-of-range items use up places
// too.
constexpr std::size_t kMaxStoredOrderItems = 9;
}  // namespace

ODImageEffectPtr ODImageEffects::effectOfType(unsigned type) {
  switch (type) {
    case kEffectBrightnessContrast: return std::make_shared<ODImageEffectBrightnessContrast>();
    case kEffectBrightnessWithCurve: return std::make_shared<ODImageEffectBrightnessWithCurve>();
    case kEffectLevels: return std::make_shared<ODImageEffectLevels>();
    case kEffectHighlightsShadows: return std::make_shared<ODImageEffectHighlightsShadows>();
    case kEffectWhiteCorrection: return std::make_shared<ODImageEffectWhiteCorrection>();
    case kEffectCurves: return std::make_shared<ODImageEffectCurves>();
    case kEffectColorBalance: return std::make_shared<ODImageEffectColorBalance>();
    case kEffectSharpenEdges: return std::make_shared<ODImageEffectSharpenEdges>();
    case kEffectCropAndStraighten: return std::make_shared<ODImageEffectCropAndStraighten>();
    default: return nullptr;
  }
}

ODImageEffects ODImageEffects::defaultEffectSet() {
  ODImageEffects set;
  for (unsigned type : kCreationOrder) set.addEffect(effectOfType(type));
  return set;
}

bool ODImageEffects::xmpDataHasUnappliedEffects(const ODXMPMetaData& xmp) { return readTrue(xmp, kUnappliedKey); }

void ODImageEffects::markImageEffectsInXMPMetaObject(ODXMPMetaData& xmp, bool applied) {
  xmp.setProperty(applied ? "False" : "True", kUnappliedKey, ns());
}

std::vector<unsigned> ODImageEffects::storedTypeList(const ODXMPMetaData& xmp) {
  std::vector<unsigned> types;
  // Needed because marking a picture as applied leaves its order list in place.
  if (!xmpDataHasUnappliedEffects(xmp)) return types;
  std::string item;
  for (std::size_t index = 1; index <= kMaxStoredOrderItems; ++index) {
    if (!xmp.getArrayItem(&item, kOrderKey, std::int64_t(index), ns())) break;
    // Text without a number reads as 0 and falls to the range check, so "x" is skipped like "0" or
    // "12".
    const std::int64_t type = ODXMPMetaData::integerValueOfText(item);
    if (type < 1 || type > 9) continue;
    // A type listed twice would otherwise become two effects and be applied twice; its first place
    // counts.
    if (std::find(types.begin(), types.end(), unsigned(type)) == types.end()) types.push_back(unsigned(type));
  }
  return types;
}

ODImageEffects::ODImageEffects(const ODXMPMetaData& xmp, CGSize imageSize) { readFromXMP(xmp, imageSize); }

void ODImageEffects::readFromXMP(const ODXMPMetaData& xmp, CGSize imageSize) {
  if (!xmpDataHasUnappliedEffects(xmp)) return;
  // The new list is built aside and replaces effects_ only when something was kept, so a set that
  // already had effects holds on to them if the XMP yields none.
  std::vector<ODImageEffectPtr> kept;
  for (unsigned type : storedTypeList(xmp)) {
    ODImageEffectPtr effect = effectOfType(type);
    effect->readFromXMP(xmp);
    if (!effect->hasNonDefaultSettings()) continue;
    if (auto* crop = dynamic_cast<ODImageEffectCropAndStraighten*>(effect.get())) {
      // For 400 x 300 pixels, stored top 30, left 40, bottom 60 and right 80 become the edges 0.1,
      // 0.1, 0.8 and 0.8; bottom and right count from the far sides, as in 1 - 60 / 300.
      crop->convertToRelativeWithImageSize(imageSize);
      // A crop in pixels that leaves nothing of the picture reads as no crop.
      if (!crop->hasNonDefaultSettings()) continue;
    }
    kept.push_back(std::move(effect));
  }
  if (!kept.empty()) effects_ = std::move(kept);
}

// Overwrites values inside the effects already here, so pointers to them stay good, and adds none
// for a listed type the set lacks. With changeOrder, the set {9, 5, 1} and the stored list {1, 9}
// give {1, 9, 5}.
void ODImageEffects::updateWithXMP(const ODXMPMetaData& xmp, bool changeOrder, CGSize imageSize) {
  if (xmpDataHasUnappliedEffects(xmp)) {
    const std::vector<unsigned> types = storedTypeList(xmp);
    for (std::size_t position = 0; position < types.size(); ++position) {
      const std::size_t index = indexOfEffectByType(types[position]);
      if (index == kNotFound) continue;
      // Holds a reference of its own, so the effect survives the erase below.
      ODImageEffectPtr effect = effects_[index];
      effect->readFromXMP(xmp);
      if (auto* crop = dynamic_cast<ODImageEffectCropAndStraighten*>(effect.get()))
        crop->convertToRelativeWithImageSize(imageSize);
      if (changeOrder && index != position) {
        effects_.erase(effects_.begin() + std::ptrdiff_t(index));
        // A place beyond the end of a smaller set is its end.
        const std::size_t at = std::min(position, effects_.size());
        effects_.insert(effects_.begin() + std::ptrdiff_t(at), effect);
      }
    }
  }
  // Another program's crop, taken only from XMP that holds none of our own keys.
  if (xmp.getString(nullptr, kUnappliedKey, ns())) return;
  ODImageEffectCropAndStraighten* crop = cropEffect();
  if (!crop || crop->hasNonDefaultSettings()) return;
  const std::string crs = ODXMPMetaData::cameraRawNamespace();
  std::string applied;
  // The key must be present and not true: a crop already cut into the pixels would be cut a second
  // time.
  if (!xmp.getString(&applied, "crs:AlreadyApplied", crs) || isTrueText(applied)) return;
  if (!readTrue(xmp, "crs:HasCrop", crs)) return;
  auto value = [&](const char* key) {
    double v = 0;
    return xmp.getDouble(&v, key, crs) ? v : 0.0;
  };
  crop->topX = value("crs:CropTop");
  crop->bottomX = value("crs:CropBottom");
  crop->leftX = value("crs:CropLeft");
  crop->rightX = value("crs:CropRight");
  crop->angle = value("crs:CropAngle");
  if (!crop->isUsableCrop()) crop->reset();
}

void ODImageEffects::writeToXMPMetaObject(ODXMPMetaData& xmp, CGSize) const {
  // With applied_ set the flag is "False" even if effects are in use, yet their values and order
  // are still written below.
  xmp.setProperty(applied_ ? "False" : (hasUnappliedEffects() ? "True" : "False"), kUnappliedKey, ns());
  // Must come before the loop, because a used effect's writeToXMP appends its type to this list
  // and a second write would otherwise lengthen it.
  xmp.deletePropertyForKey(kOrderKey, ns());
  for (const auto& effect : effects_)
    if (effect->isUsed()) effect->writeToXMP(xmp);
  const ODImageEffectCropAndStraighten* crop = cropEffect();
  if (!crop) return;
  const std::string crs = ODXMPMetaData::cameraRawNamespace();
  xmp.setProperty(boolText(applied_), "crs:AlreadyApplied", crs);
  // Looks at the settings alone, not at isUsed, so a crop that is switched off still reaches the
  // crs keys while its od values are left out.
  if (!crop->hasNonDefaultSettings()) {
    xmp.setProperty("False", "crs:HasCrop", crs);
    return;
  }
  xmp.setProperty("True", "crs:HasCrop", crs);
  xmp.setProperty(doubleText(crop->topX), "crs:CropTop", crs);
  xmp.setProperty(doubleText(crop->bottomX), "crs:CropBottom", crs);
  xmp.setProperty(doubleText(crop->leftX), "crs:CropLeft", crs);
  xmp.setProperty(doubleText(crop->rightX), "crs:CropRight", crs);
  xmp.setProperty(doubleText(crop->angle), "crs:CropAngle", crs);
}

void ODImageEffects::updateWithEffects(const ODImageEffects& other) {
  for (const auto& effect : other.effects_)
    if (ODImageEffectBase* mine = fetchEffectOfType(effect->effectType())) mine->update(*effect);
}

void ODImageEffects::reset() {
  for (const auto& effect : effects_) effect->reset();
}

bool ODImageEffects::hasUnappliedEffects() const {
  return std::any_of(effects_.begin(), effects_.end(), [](const ODImageEffectPtr& e) { return e->isUsed(); });
}

// k is the next place to fill; those before it are settled. Sorting 9, 5, 1, 4, 2, 3 by
// kDefaultOrder moves 2 to place 3, then 3 to place 4, which leaves 4 at place 5. Further effects
// of a type already placed end up behind the sorted ones.
void ODImageEffects::sortBySequence(const unsigned (&sequence)[9]) {
  std::size_t k = 0;
  for (unsigned type : sequence) {
    const std::size_t index = indexOfEffectByType(type);
    if (index == kNotFound) continue;
    if (index != k) {
      ODImageEffectPtr effect = effects_[index];
      effects_.erase(effects_.begin() + std::ptrdiff_t(index));
      // A sequence names each type once, so index is never below k and the erase does not shift
      // the place to insert at.
      effects_.insert(effects_.begin() + std::ptrdiff_t(k), std::move(effect));
    }
    ++k;
  }
}

void ODImageEffects::sortByType() {
  static constexpr unsigned kByType[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  sortBySequence(kByType);
}

void ODImageEffects::sortInDefaultOrder() { sortBySequence(kDefaultOrder); }

void ODImageEffects::removeUnusedEffects() {
  std::erase_if(effects_, [](const ODImageEffectPtr& e) { return !e->isUsed(); });
}

void ODImageEffects::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  for (const auto& effect : effects_)
    if (effect->isUsed()) effect->applyToBildPtr(document, context);
}

void ODImageEffects::applyToBildPtr(ODDocumentData* document, ODBContextManager* context,
                                    const std::set<unsigned>& types) const {
  for (const auto& effect : effects_)
    if (effect->isUsed() && types.count(effect->effectType())) effect->applyToBildPtr(document, context);
}

CGContextRef ODImageEffects::createContextApplyToContext(CGContextRef context) const {
  std::set<unsigned> all;
  for (unsigned t = 1; t <= 9; ++t) all.insert(t);
  return createContextApplyToContext(context, all);
}

CGContextRef ODImageEffects::createContextApplyToContext(CGContextRef context, const std::set<unsigned>& types) const {
  if (!context) return nullptr;
  // This extra reference is the one the caller will own: the loop can release current at each
  // step, and a context no effect touched still comes back with a reference to give up.
  CGContextRef current = CGContextRetain(context);
  for (const auto& effect : effects_) {
    if (!effect->isUsed() || !types.count(effect->effectType())) continue;
    // The result is made before current is released, since the effect works from it; it may be the
    // same context, retained once more.
    CGContextRef next = effect->createContextApplyToContext(current);
    CGContextRelease(current);
    current = next;
    if (!current) return nullptr;
  }
  return current;
}

std::size_t ODImageEffects::indexOfEffectByType(unsigned type) const {
  for (std::size_t i = 0; i < effects_.size(); ++i)
    if (effects_[i]->effectType() == type) return i;
  return kNotFound;
}

ODImageEffectBase* ODImageEffects::fetchEffectOfType(unsigned type) const {
  const std::size_t i = indexOfEffectByType(type);
  return i == kNotFound ? nullptr : effects_[i].get();
}

ODImageEffectCropAndStraighten* ODImageEffects::cropEffect() const {
  return dynamic_cast<ODImageEffectCropAndStraighten*>(fetchEffectOfType(kEffectCropAndStraighten));
}

void ODImageEffects::removeEffectOfType(unsigned type) {
  const std::size_t i = indexOfEffectByType(type);
  if (i != kNotFound) effects_.erase(effects_.begin() + std::ptrdiff_t(i));
}

void ODImageEffects::addEffect(ODImageEffectPtr effect) {
  // The loops call through the entries without a null test, so the list must hold no null;
  // setEffects takes its list as given.
  if (effect) effects_.push_back(std::move(effect));
}

ODImageEffects ODImageEffects::copy() const {
  ODImageEffects out;
  // A plain C++ copy of the set would share the effect objects through their pointers.
  for (const auto& effect : effects_) out.effects_.push_back(effect->copy());
  return out;
}

void ODImageEffects::encodeWithCoder(KeyedArchiver& coder) const {
  std::vector<std::shared_ptr<const ArchivableObject>> used;
  for (const auto& effect : effects_)
    if (effect->isUsed()) used.push_back(effect);
  coder.encodeObjectArray(used, "ODEffects");
}

namespace {

// Place type - 1 must hold the class of that type, since registerArchiveClasses pairs names and
// types by position.
const char* const kEffectClassNames[] = {
    "ODImageEffectBrightnessContrast", "ODImageEffectBrightnessWithCurve", "ODImageEffectLevels",
    "ODImageEffectHighlightsShadows",  "ODImageEffectWhiteCorrection",     "ODImageEffectCurves",
    "ODImageEffectColorBalance",       "ODImageEffectSharpenEdges",        "ODImageEffectCropAndStraighten"};

std::shared_ptr<ArchivableObject> decodeEffectSet(KeyedUnarchiver& coder) {
  auto set = std::make_shared<ODImageEffects>();
  const auto objects = coder.decodeObjectArray("ODEffects", 64);
  // A missing array gives an empty set instead of a failure, and entries that are no effects are
  // passed over.
  if (objects)
    for (const auto& object : *objects)
      if (auto effect = std::dynamic_pointer_cast<ODImageEffectBase>(object)) set->addEffect(effect);
  return set;
}

}  // namespace

void ODImageEffects::registerArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (unsigned type = 1; type <= 9; ++type) {
      // The type is captured by value because the decoder runs after the loop has ended.
      KeyedUnarchiver::registerClass(kEffectClassNames[type - 1], [type](KeyedUnarchiver& coder) {
        ODImageEffectPtr effect = effectOfType(type);
        effect->decodeSettings(coder);
        return std::shared_ptr<ArchivableObject>(effect);
      });
    }
    KeyedUnarchiver::registerClass("ODImageEffects", decodeEffectSet);
  });
}

std::vector<std::string> ODImageEffects::archivedClassNames() {
  std::vector<std::string> allowed(std::begin(kEffectClassNames), std::end(kEffectClassNames));
  for (const char* name : {"ODImageEffects", "ODImageEffectBase", "NSObject", "NSArray", "NSMutableArray", "NSColor",
                           "NSValue"})
    allowed.push_back(name);
  return allowed;
}

std::shared_ptr<ODImageEffects> ODImageEffects::unarchive(const std::vector<std::uint8_t>& data) {
  // The decoders must be known before the bytes are read. The cast gives null when the root object
  // is something else.
  registerArchiveClasses();
  return std::dynamic_pointer_cast<ODImageEffects>(unarchiveObjectOfClasses(data, archivedClassNames()));
}

}  // namespace od
