// The panels' controllers without a toolkit: each edits one effect of the composer's
// stack through its setters and tells its listener which key changed; the composer
// records the change and schedules the preview. Controllers are found by the class name
// the effect gives, in a registry filled at start.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffectTypes.h"

namespace od {

class ODImageAdjustmentController : public std::enable_shared_from_this<ODImageAdjustmentController> {
 public:
  using Ptr = std::shared_ptr<ODImageAdjustmentController>;
  using Factory = std::function<Ptr(const ODImageEffectPtr&)>;
  /// Heard after every write to the effect, with the key written (also when unchanged).
  using EffectChanged = std::function<void(const std::string& key)>;

  virtual ~ODImageAdjustmentController() = default;

  /// The controller registered under the effect's controller class name; none for an
  /// unknown name.
  static Ptr imageAdjustmentControllerWithAdjustment(const ODImageEffectPtr& effect);
  static void registerControllerClass(const std::string& className, Factory factory);
  /// Registers the controllers of the nine effects (once per process).
  static void registerControllerClasses();

  const std::string& title() const { return title_; }
  const ODImageEffectPtr& imageAdjustment() const { return effect_; }
  virtual void setImageAdjustment(ODImageEffectPtr effect) { effect_ = std::move(effect); }
  /// The controller's own presentation back to its start (the base has none).
  virtual void reset() {}
  /// Drops what was derived from the image or the effect (the slider panels keep none).
  virtual void invalidateDataPresentation() {}
  /// The name of the panel the controller's view shows ("…ImageAdjustment").
  virtual std::string nibName() const { return {}; }

  void setEffectChanged(EffectChanged listener) { effectChanged_ = std::move(listener); }
  /// The composer's undo for edits beyond the effect's keys: an edit of several writes as
  /// one step (a drag, a curve applied to all channels), and a registration of its own.
  struct UndoHooks {
    std::function<void()> beginGroup, endGroup;
    std::function<void(std::function<void()>)> registerUndo;
  };
  void setUndoHooks(UndoHooks hooks) { undoHooks_ = std::move(hooks); }
  /// Brackets an edit that writes several times (nested brackets count once).
  void beginEditing();
  void endEditing();
  /// The effect's settings were set from outside the panel (undo, a reset): what the
  /// panel shows follows. The base takes the effect again.
  virtual void effectSettingsChanged() { setImageAdjustment(imageAdjustment()); }
  /// Turns the effect on or off (the item's switch).
  void setEffectActive(bool active);

 protected:
  void initWithImageAdjustment(ODImageEffectPtr effect);
  void registerUndo(std::function<void()> action) {
    if (undoHooks_.registerUndo) undoHooks_.registerUndo(std::move(action));
  }
  void noteEffectChanged(const std::string& key) {
    if (effectChanged_) effectChanged_(key);
  }

 private:
  std::string title_;
  ODImageEffectPtr effect_;
  EffectChanged effectChanged_;
  UndoHooks undoHooks_;
  int editing_ = 0;
};

/// A panel without editors of its own yet: the item's header, switch and revert work.
class ODPlainImageAdjustmentController : public ODImageAdjustmentController {
 public:
  static Ptr create(const ODImageEffectPtr& effect, std::string nib);
  std::string nibName() const override { return nib_; }

 private:
  std::string nib_;
};

class ODBrightnessContrastImageAdjustmentController : public ODImageAdjustmentController {
 public:
  static Ptr create(const ODImageEffectPtr& effect);
  std::string nibName() const override { return "ODBrightnessContrastImageAdjustment"; }

  std::int64_t currentFacetIndex() const { return facet_; }
  void setCurrentFacetIndex(std::int64_t facet);
  /// The stored values of the current facet (0 all, 1 red, 2 green, 3 blue); other
  /// facets read 0 and write nothing.
  std::int64_t brightness() const;
  std::int64_t contrast() const;
  std::int64_t hue() const;
  void setBrightness(std::int64_t value);
  void setContrast(std::int64_t value);
  void setHue(std::int64_t value);

  void setImageAdjustment(ODImageEffectPtr effect) override;
  void reset() override { setCurrentFacetIndex(0); }
  /// The effect's key changed (one of the twelve observed): the shown values are read
  /// again only when the key belongs to the current facet.
  void effectValueChanged(const std::string& key);
  /// Heard when the three shown values must be read again.
  void setValuesChanged(std::function<void()> listener) { valuesChanged_ = std::move(listener); }
  /// The twelve keys whose changes the controller follows.
  static const std::vector<std::string>& observedKeys();
  /// The facet a key belongs to; -1 for other keys.
  static int facetOfKey(const std::string& key);

 private:
  void upadateValues();
  ODImageEffectBrightnessContrast* effect() const;
  std::int64_t* slot(int which) const;
  void write(int which, std::int64_t value, const char* kind);
  std::int64_t facet_ = 0;
  std::function<void()> valuesChanged_;
};

class ODHighlightsShadowsImageAdjustmentController : public ODImageAdjustmentController {
 public:
  static constexpr int kShadowsTag = 100;
  static constexpr int kHighlightsTag = 101;
  static constexpr double kStep = 0.05;
  static Ptr create(const ODImageEffectPtr& effect);
  std::string nibName() const override { return "ODHighlightsShadowsImageAdjustment"; }

  void sliderAskEncreaseValue(int sliderTag, int steps) { changeSliderValue(sliderTag, true, steps * kStep); }
  void sliderAskDecreaseValue(int sliderTag, int steps) { changeSliderValue(sliderTag, false, steps * kStep); }
  /// One arrow change of the slider with that tag, held to its limits; an unchanged value
  /// writes nothing.
  void changeSliderValue(int sliderTag, bool isUp, double step);
  /// A slider or field: the value written as it is (the view holds it to the limits).
  void setValue(int sliderTag, double value);
  double value(int sliderTag) const;
  static double minimum(int sliderTag) { return sliderTag == kHighlightsTag ? 0.0 : -0.3; }
  static double maximum(int sliderTag) { return sliderTag == kHighlightsTag ? 1.6 : 1.0; }

 private:
  ODImageEffectHighlightsShadows* effect() const;
};

class ODSharpenEdgesImageAdjustmentController : public ODImageAdjustmentController {
 public:
  static Ptr create(const ODImageEffectPtr& effect);
  std::string nibName() const override { return "ODSharpenEdgesImageAdjustment"; }

  std::int64_t maxSharpenValue() const { return maxSharpen_; }
  void setImageAdjustment(ODImageEffectPtr effect) override;
  /// The limit follows the method (1000 normal, 50 the other); the other method lowers
  /// a larger sharpness to 50.
  void validateValues();
  void sliderAskEncreaseValue(int steps) { changeSliderValue(true, steps); }
  void sliderAskDecreaseValue(int steps) { changeSliderValue(false, steps); }
  /// One arrow change, held to 0…max, always written.
  void changeSliderValue(bool isUp, std::int64_t steps);
  void setSharpness(std::int64_t value);
  void setMethod(std::int64_t method);
  std::int64_t sharpness() const;
  std::int64_t method() const;
  /// Heard when the limit changes.
  void setMaximumChanged(std::function<void()> listener) { maximumChanged_ = std::move(listener); }

 private:
  ODImageEffectSharpenEdges* effect() const;
  std::int64_t maxSharpen_ = 1000;
  std::function<void()> maximumChanged_;
};

}  // namespace od
