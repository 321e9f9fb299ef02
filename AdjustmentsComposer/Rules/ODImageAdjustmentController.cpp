/*
 * Creates the controller that fits an effect and carries values between the controls and the
 * effect's fields. A registry maps class names to factories, and an effect names the class it
 * wants, so a class must be registered before it can be found. The factories here create a
 * controller and attach the effect through initWithImageAdjustment. Setters write the field first
 * and then report its key through noteEffectChanged, so whoever reacts reads the new value.
 * Without an effect of the expected type, the typed controllers read 0 and ignore writes.
 */
#include "AdjustmentsComposer/Rules/ODImageAdjustmentController.h"

#include <algorithm>
#include <mutex>

#include "AdjustmentsComposer/Rules/ODCropAndStraightenImageAdjustmentController.h"
#include "AdjustmentsComposer/Rules/ODBrightnessWithCurveImageAdjustmentController.h"
#include "AdjustmentsComposer/Rules/ODToneAdjustmentControllers.h"

namespace od {

namespace {

// A static inside a function is created on first use, so registering works even while other files'
// static objects are still being initialized.
std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers must hold registryMutex while they use the map.
std::map<std::string, ODImageAdjustmentController::Factory>& registry() {
  static std::map<std::string, ODImageAdjustmentController::Factory> factories;
  return factories;
}

}  // namespace

// ---- Base ---------------------------------------------------------------------------------

ODImageAdjustmentController::Ptr ODImageAdjustmentController::imageAdjustmentControllerWithAdjustment(
    const ODImageEffectPtr& effect) {
  if (!effect) return nullptr;
  Factory factory;
  {
    // The lock covers the lookup only. The factory is copied out and called after the release, so
    // a factory that itself uses the registry does not block on this non-recursive mutex.
    std::lock_guard lock(registryMutex());
    const auto found = registry().find(effect->controllerClassName());
    if (found == registry().end()) return nullptr;
    factory = found->second;
  }
  return factory(effect);
}

// A second registration under the same name replaces the first. The function takes the lock
// itself, so it must not be called with registryMutex held.
void ODImageAdjustmentController::registerControllerClass(const std::string& className, Factory factory) {
  std::lock_guard lock(registryMutex());
  registry()[className] = std::move(factory);
}

void ODImageAdjustmentController::registerControllerClasses() {
  static std::once_flag once;
  // Runs once per process, so a repeated call does not overwrite factories registered later.
  // Inside, the order counts, because the last registration of a name wins.
  std::call_once(once, [] {
    registerControllerClass("ODBrightnessContrastImageAdjustmentController",
                            ODBrightnessContrastImageAdjustmentController::create);
    registerControllerClass("ODHighlightsShadowsImageAdjustmentController",
                            ODHighlightsShadowsImageAdjustmentController::create);
    registerControllerClass("ODSharpenEdgesImageAdjustmentController", ODSharpenEdgesImageAdjustmentController::create);
    registerToneControllerClasses();
    // The other effects' editors are panels with their header only for now.
    for (const char* name : {"ODBrightnessWithCurveImageAdjustmentController",
                             "ODCropAndStraightenImageAdjustmentController"}) {
      std::string nib(name);
      // Cuts the 10 characters of "Controller": "ODCropAndStraightenImageAdjustmentController"
      // becomes "ODCropAndStraightenImageAdjustment".
      nib.resize(nib.size() - std::string("Controller").size());
      // The name is captured by value because the factory outlives this pass of the loop.
      registerControllerClass(name, [nib](const ODImageEffectPtr& effect) {
        return ODPlainImageAdjustmentController::create(effect, nib);
      });
    }
    // Has to stay behind the loop, which has just stored a plain panel under the crop controller's
    // name.
    registerCropControllerClass();
    // Brightness with curve has its editor now: it takes the plain panel's place.
    registerControllerClass("ODBrightnessWithCurveImageAdjustmentController",
                            ODBrightnessWithCurveImageAdjustmentController::create);
  });
}

void ODImageAdjustmentController::initWithImageAdjustment(ODImageEffectPtr effect) {
  // The title is read before the next line moves the pointer away.
  title_ = effect ? effect->name() : std::string();
  setImageAdjustment(std::move(effect));
}

// Calls may be nested, and only the outermost pair reaches the hooks: two begins and two ends give
// one beginGroup and one endGroup, hence a single undo group. The depth is counted even when no
// hook is set.
void ODImageAdjustmentController::beginEditing() {
  if (editing_++ == 0 && undoHooks_.beginGroup) undoHooks_.beginGroup();
}

void ODImageAdjustmentController::endEditing() {
  // A surplus call is ignored, which keeps the depth from falling below zero and upsetting the
  // next pair.
  if (editing_ == 0) return;
  if (--editing_ == 0 && undoHooks_.endGroup) undoHooks_.endGroup();
}

void ODImageAdjustmentController::setEffectActive(bool active) {
  if (!effect_) return;
  effect_->setIsActive(active);
  noteEffectChanged("isActive");
}

ODImageAdjustmentController::Ptr ODPlainImageAdjustmentController::create(const ODImageEffectPtr& effect,
                                                                        std::string nib) {
  auto controller = std::make_shared<ODPlainImageAdjustmentController>();
  controller->nib_ = std::move(nib);
  controller->initWithImageAdjustment(effect);
  return controller;
}

// ---- Brightness and contrast ----------------------------------------------------------------

ODImageAdjustmentController::Ptr ODBrightnessContrastImageAdjustmentController::create(
    const ODImageEffectPtr& effect) {
  auto controller = std::make_shared<ODBrightnessContrastImageAdjustmentController>();
  controller->initWithImageAdjustment(effect);
  return controller;
}

// The order is part of the logic: three blocks of four, each All, R, G, B. facetOfKey and write
// compute with these positions, and the rows in slot follow the same order.
const std::vector<std::string>& ODBrightnessContrastImageAdjustmentController::observedKeys() {
  static const std::vector<std::string> keys = {"brightnessAll", "brightnessR", "brightnessG", "brightnessB",
                                                "contrastAll",   "contrastR",   "contrastG",   "contrastB",
                                                "hueAll",        "hueR",        "hueG",        "hueB"};
  return keys;
}

// The facet is the position within a block of four: "contrastG" is at 6, and 6 % 4 = 2. A key that
// is not listed gives -1.
int ODBrightnessContrastImageAdjustmentController::facetOfKey(const std::string& key) {
  const auto& keys = observedKeys();
  const auto found = std::find(keys.begin(), keys.end(), key);
  if (found == keys.end()) return -1;
  return static_cast<int>((found - keys.begin()) % 4);
}

ODImageEffectBrightnessContrast* ODBrightnessContrastImageAdjustmentController::effect() const {
  return dynamic_cast<ODImageEffectBrightnessContrast*>(imageAdjustment().get());
}

void ODBrightnessContrastImageAdjustmentController::setImageAdjustment(ODImageEffectPtr newEffect) {
  // The base stores the effect first, so that the refresh below reads the new effect and not the
  // previous one.
  ODImageAdjustmentController::setImageAdjustment(std::move(newEffect));
  reset();
  upadateValues();
}

// The facet is stored unchecked. slot tests the range, so with a facet of 7 the values read as 0
// and writes do nothing.
void ODBrightnessContrastImageAdjustmentController::setCurrentFacetIndex(std::int64_t facet) {
  facet_ = facet;
  upadateValues();
}

// which: 0 brightness, 1 contrast, 2 hue.
std::int64_t* ODBrightnessContrastImageAdjustmentController::slot(int which) const {
  // The result points into the effect itself, so it must not be kept beyond the effect's life.
  // Only the facet is range-checked; the first index has to be 0 to 2.
  auto* e = effect();
  if (!e || facet_ < 0 || facet_ > 3) return nullptr;
  std::int64_t* table[3][4] = {{&e->brightnessAll, &e->brightnessR, &e->brightnessG, &e->brightnessB},
                               {&e->contrastAll, &e->contrastR, &e->contrastG, &e->contrastB},
                               {&e->hueAll, &e->hueR, &e->hueG, &e->hueB}};
  return table[which][facet_];
}

std::int64_t ODBrightnessContrastImageAdjustmentController::brightness() const {
  const auto* p = slot(0);
  return p ? *p : 0;
}
std::int64_t ODBrightnessContrastImageAdjustmentController::contrast() const {
  const auto* p = slot(1);
  return p ? *p : 0;
}
std::int64_t ODBrightnessContrastImageAdjustmentController::hue() const {
  const auto* p = slot(2);
  return p ? *p : 0;
}

// Setting the contrast with facet 2 writes contrastG and takes key 1 * 4 + 2 = 6, "contrastG". The
// key belongs to the current facet, so effectValueChanged goes on to refresh the display.
void ODBrightnessContrastImageAdjustmentController::write(int which, std::int64_t value, const char*) {
  std::int64_t* p = slot(which);
  if (!p) return;
  *p = value;
  const std::string key = observedKeys()[static_cast<std::size_t>(which * 4 + facet_)];
  noteEffectChanged(key);
  effectValueChanged(key);
}

void ODBrightnessContrastImageAdjustmentController::setBrightness(std::int64_t value) { write(0, value, "brightness"); }
void ODBrightnessContrastImageAdjustmentController::setContrast(std::int64_t value) { write(1, value, "contrast"); }
void ODBrightnessContrastImageAdjustmentController::setHue(std::int64_t value) { write(2, value, "hue"); }

// Refreshes only for the facet on show: a change of "brightnessR" while facet 0 is selected is
// passed over, as is a key that is not listed.
void ODBrightnessContrastImageAdjustmentController::effectValueChanged(const std::string& key) {
  const int facet = facetOfKey(key);
  if (facet >= 0 && facet == facet_) upadateValues();
}

void ODBrightnessContrastImageAdjustmentController::upadateValues() {
  if (valuesChanged_) valuesChanged_();
}

// ---- Highlights and shadows -------------------------------------------------------------------

ODImageAdjustmentController::Ptr ODHighlightsShadowsImageAdjustmentController::create(
    const ODImageEffectPtr& effect) {
  auto controller = std::make_shared<ODHighlightsShadowsImageAdjustmentController>();
  controller->initWithImageAdjustment(effect);
  return controller;
}

ODImageEffectHighlightsShadows* ODHighlightsShadowsImageAdjustmentController::effect() const {
  return dynamic_cast<ODImageEffectHighlightsShadows*>(imageAdjustment().get());
}

// An unknown tag reads as 0, just like a missing effect.
double ODHighlightsShadowsImageAdjustmentController::value(int tag) const {
  const auto* e = effect();
  if (!e) return 0;
  return tag == kHighlightsTag ? e->highlights : tag == kShadowsTag ? e->shadows : 0;
}

// An unknown tag changes nothing and sends no notification.
void ODHighlightsShadowsImageAdjustmentController::setValue(int tag, double newValue) {
  auto* e = effect();
  if (!e) return;
  if (tag == kHighlightsTag) {
    e->highlights = newValue;
    noteEffectChanged("highlights");
  } else if (tag == kShadowsTag) {
    e->shadows = newValue;
    noteEffectChanged("shadows");
  }
}

void ODHighlightsShadowsImageAdjustmentController::changeSliderValue(int tag, bool isUp, double step) {
  if (tag != kHighlightsTag && tag != kShadowsTag) return;
  const double current = value(tag);
  double next = isUp ? current + step : current - step;
  // A step past either end lands on the limit. Already at the limit, the result equals the current
  // value and nothing is reported.
  next = std::clamp(next, minimum(tag), maximum(tag));
  // An unordered comparison counts as a change.
  if (next == current) return;
  setValue(tag, next);
}

// ---- Sharpen edges -----------------------------------------------------------------------------

ODImageAdjustmentController::Ptr ODSharpenEdgesImageAdjustmentController::create(const ODImageEffectPtr& effect) {
  auto controller = std::make_shared<ODSharpenEdgesImageAdjustmentController>();
  controller->initWithImageAdjustment(effect);
  return controller;
}

ODImageEffectSharpenEdges* ODSharpenEdgesImageAdjustmentController::effect() const {
  return dynamic_cast<ODImageEffectSharpenEdges*>(imageAdjustment().get());
}

void ODSharpenEdgesImageAdjustmentController::setImageAdjustment(ODImageEffectPtr newEffect) {
  // The effect must be in place before the check, since a new effect can bring another method and
  // with it another maximum.
  ODImageAdjustmentController::setImageAdjustment(std::move(newEffect));
  validateValues();
}

std::int64_t ODSharpenEdgesImageAdjustmentController::sharpness() const { return effect() ? effect()->sharpness : 0; }
std::int64_t ODSharpenEdgesImageAdjustmentController::method() const { return effect() ? effect()->method : 0; }

// Keeps maximum and value in line with the method: 1000 for method 0, otherwise 50. Going from
// method 0 with sharpness 300 to method 1 sets the maximum to 50, calls maximumChanged_ and then
// lowers the sharpness to 50. Going back raises the maximum but does not restore the 300.
void ODSharpenEdgesImageAdjustmentController::validateValues() {
  auto* e = effect();
  if (!e) return;
  const std::int64_t limit = e->method == 0 ? 1000 : 50;
  if (limit != maxSharpen_) {
    maxSharpen_ = limit;
    if (maximumChanged_) maximumChanged_();
  }
  if (e->method != 0 && e->sharpness > 50) setSharpness(50);
}

// Stores the value as given; changeSliderValue and validateValues limit it before they call. It
// does not call validateValues in turn, so there is no recursion.
void ODSharpenEdgesImageAdjustmentController::setSharpness(std::int64_t value) {
  auto* e = effect();
  if (!e) return;
  e->sharpness = value;
  noteEffectChanged("sharpness");
}

void ODSharpenEdgesImageAdjustmentController::setMethod(std::int64_t value) {
  auto* e = effect();
  if (!e) return;
  e->method = value;
  // The method is reported before the check, so a lowered sharpness is reported after the change
  // that caused it.
  noteEffectChanged("method");
  validateValues();
}

void ODSharpenEdgesImageAdjustmentController::changeSliderValue(bool isUp, std::int64_t steps) {
  if (!effect()) return;
  std::int64_t next = isUp ? sharpness() + steps : sharpness() - steps;
  // With a method other than 0, 45 plus 10 steps gives 55, cut to 50. The limit is the one
  // validateValues last stored, which is why each change of method or effect has to pass through
  // it.
  next = std::clamp<std::int64_t>(next, 0, maxSharpen_);
  // Called even when the value stays the same, so a step at the limit still sends a notification,
  // unlike in the highlights and shadows controller.
  setSharpness(next);
}

}  // namespace od
