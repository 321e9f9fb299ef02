// One adjustment effect of an image's effect set: a fixed type number, its settings,
// an "active" switch, its stored form in the picture's XMP (the od namespace) and the
// ways it applies itself: to the core's document record with a backend context and to
// a bitmap context for previews. The open image applies a set through its data bridge,
// which reads the same effective values the effects hand to the core.
//
// Effects are plain values; one thread uses an effect at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODXMPMetaData;

/// The stored type numbers; part of the stored form, never changed.
enum ODImageEffectType : unsigned {
  kEffectBrightnessContrast = 1,
  kEffectBrightnessWithCurve = 2,
  kEffectLevels = 3,
  kEffectHighlightsShadows = 4,
  kEffectWhiteCorrection = 5,
  kEffectCurves = 6,
  kEffectColorBalance = 7,
  kEffectSharpenEdges = 8,
  kEffectCropAndStraighten = 9,
};

class ODImageEffectBase : public ArchivableObject {
 public:
  ODImageEffectBase() = default;
  ~ODImageEffectBase() override = default;

  virtual unsigned effectType() const { return 0; }
  /// The display name's key (the interface translates it).
  virtual std::string name() const { return {}; }
  /// The class name of the composer's editing controller; empty for the base.
  virtual std::string controllerClassName() const { return {}; }
  /// "isActive" and the names of the settings.
  virtual std::vector<std::string> keysForValuesToObserveForUndo() const { return {"isActive"}; }
  virtual bool hasNonDefaultSettings() const { return false; }
  /// Reads the effect's keys; absent keys leave their settings.
  virtual void readFromXMP(const ODXMPMetaData&) {}
  /// Appends the type to "od:EffectsOrder", then sets or removes the effect's keys.
  virtual void writeToXMP(ODXMPMetaData&) const {}
  /// Takes over "isActive" and, from an effect of the same type, every setting.
  virtual void update(const ODImageEffectBase& other) { isActive_ = other.isActive_; }
  /// Active with default settings.
  virtual void reset() { isActive_ = true; }
  virtual void applyToBildPtr(ODDocumentData*, ODBContextManager*) const {}
  /// The context to continue with, retained for the caller (the same context for
  /// effects that change it in place).
  virtual CGContextRef createContextApplyToContext(CGContextRef context) const { return CGContextRetain(context); }

  bool isActive() const { return isActive_; }
  void setIsActive(bool active) { isActive_ = active; }
  /// Active and with non-default settings: what the set stores and applies.
  bool isUsed() const { return isActive_ && hasNonDefaultSettings(); }

  /// A new effect of the same type with the same state.
  std::shared_ptr<ODImageEffectBase> copy() const;

  // Keyed coding: "ODIsActive", then the settings under the effect's keys. Decoding
  // starts from a reset effect and takes every key, so a missing one gives 0 or NO.
  std::vector<std::string> archiveClassNames() const override;
  void encodeWithCoder(KeyedArchiver& coder) const override;
  virtual void decodeSettings(KeyedUnarchiver& coder) { isActive_ = coder.decodeBool("ODIsActive"); }

 protected:
  /// The archived class name of the effect.
  virtual std::string archiveClassName() const { return "ODImageEffectBase"; }
  virtual void encodeSettings(KeyedArchiver&) const {}
  /// Appends the type number to "od:EffectsOrder".
  void appendOrder(ODXMPMetaData& xmp) const;

 private:
  bool isActive_ = true;
};

using ODImageEffectPtr = std::shared_ptr<ODImageEffectBase>;

}  // namespace od
