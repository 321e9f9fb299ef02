/*
 * Keeps four tone panels in step with the effects they edit: levels, curves, colour balance and
 * white correction. A panel edit arrives through a view callback or a setter, is written into the
 * effect and is reported with its key through noteEffectChanged. Changes from outside arrive
 * through effectSettingsChanged, which refreshes what the panel shows. Views are held as raw
 * pointers and their callbacks capture the controller, so a view must be let go before it is
 * destroyed. Automatic levels, curve edits and curves files are bracketed by beginEditing and
 * endEditing to count as one step.
 */
#include "AdjustmentsComposer/Rules/ODToneAdjustmentControllers.h"

#include <algorithm>
#include <cmath>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

// Each string must equal the controller class name its effect gives, because the registry finds
// the factory by that name and an unknown name yields no controller.
void registerToneControllerClasses() {
  ODImageAdjustmentController::registerControllerClass("ODLevelsImageAdjustmentController",
                                                       ODLevelsImageAdjustmentController::create);
  ODImageAdjustmentController::registerControllerClass("ODCurvesImageAdjustmentController",
                                                       ODCurvesImageAdjustmentController::create);
  ODImageAdjustmentController::registerControllerClass("ODColorBalanceImageAdjustmentController",
                                                       ODColorBalanceImageAdjustmentController::create);
  ODImageAdjustmentController::registerControllerClass("ODWhiteCorrectionImageAdjustmentController",
                                                       ODWhiteCorrectionImageAdjustmentController::create);
}

// ---- Levels ---------------------------------------------------------------------------------

ODImageAdjustmentController::Ptr ODLevelsImageAdjustmentController::create(const ODImageEffectPtr& effect) {
  auto controller = std::make_shared<ODLevelsImageAdjustmentController>();
  controller->initWithImageAdjustment(effect);
  return controller;
}

// The view callbacks hold a bare this, so they are cleared here; a view that outlives the
// controller would otherwise call into freed memory.
ODLevelsImageAdjustmentController::~ODLevelsImageAdjustmentController() { setLevelsViews(nullptr, nullptr); }

double ODLevelsImageAdjustmentController::mediumForGrey(double low, double grey, double high) {
  // Equal or crossed knobs, or a NaN, leave no span to divide by and give the neutral medium 1.
  if (!(high > low)) return 1.0;
  // With low 0, high 255 and grey 51 the fraction is 0.2, so the medium is 2 - 0.4 = 1.6.
  return 2.0 - 2.0 * (grey - low) / (high - low);
}

double ODLevelsImageAdjustmentController::greyForMedium(double medium, double low, double high) {
  // The inverse of mediumForGrey: medium 1.6 between 0 and 255 gives 255 * 0.4 / 2 = 51.
  const double grey = low + (high - low) * (2.0 - medium) / 2.0;
  // std::clamp would let a NaN through, so a medium that is not finite puts the knob half way.
  if (!std::isfinite(grey)) return low + (high - low) / 2;
  // When the knobs are less than two levels apart, low + 1 lies above high - 1, and std::clamp
  // needs ordered bounds. The min keeps them so: low 10 and high 11 give 10 for both.
  return std::clamp(grey, std::min(low + 1, high - 1), high - 1);
}

// Null when there is no effect or it is of another kind; the callers test for this before they
// read or write.
ODImageEffectLevels* ODLevelsImageAdjustmentController::effect() const {
  return dynamic_cast<ODImageEffectLevels*>(imageAdjustment().get());
}

// The old views are disconnected before the new ones are taken, so only the current pair can write
// to the effect. Either view may be null, and the rest of the class tests for each separately.
void ODLevelsImageAdjustmentController::setLevelsViews(ODLevelsViewState* input, ODOutLevelsViewState* output) {
  if (input_) input_->changed = nullptr;
  if (output_) output_->changed = nullptr;
  input_ = input;
  output_ = output;
  if (input_) input_->changed = [this] { levelsViewChanged(); };
  if (output_) output_->changed = [this] { levelsViewChanged(); };
  effectSettingsChanged();
}

void ODLevelsImageAdjustmentController::setImageData(const ODComposerImagePtr& image) {
  // Setting the same image again skips the histogram update. The image is held weakly, so the
  // controller does not keep it alive.
  if (image == imageData_.lock()) return;
  imageData_ = image;
  if (input_) input_->updateHistograms();
}

// The base effectSettingsChanged calls setImageAdjustment, so the override called here must not
// call its base version, or the two would recurse without end.
void ODLevelsImageAdjustmentController::setImageAdjustment(ODImageEffectPtr newEffect) {
  ODImageAdjustmentController::setImageAdjustment(std::move(newEffect));
  effectSettingsChanged();
}

double ODLevelsImageAdjustmentController::medium() const {
  return input_ ? mediumForGrey(input_->low(), input_->medium(), input_->high()) : 1.0;
}

void ODLevelsImageAdjustmentController::write(const char* key, std::int64_t* slot, std::int64_t value) {
  *slot = value;
  noteEffectChanged(key);
}

// Only values that differ are written and reported, so moving one knob does not record the
// untouched ones. The medium depends on all three input knobs and can therefore change when only
// low or high moves.
void ODLevelsImageAdjustmentController::levelsViewChanged() {
  ODImageEffectLevels* e = effect();
  if (!e || syncing_) return;
  if (input_) {
    const auto low = std::int64_t(input_->low()), high = std::int64_t(input_->high());
    if (e->low != low) write("low", &e->low, low);
    if (e->high != high) write("high", &e->high, high);
    // Taken from the knobs before they settle on whole levels, which keeps the grey knob's
    // relative place. Low 10.6, grey 105.3 and high 200 give medium 1; low then settles on 10 and
    // grey on 105.
    const double m = medium();
    if (e->medium != m) {
      e->medium = m;
      noteEffectChanged("medium");
    }
  }
  if (output_) {
    const auto outLow = std::int64_t(output_->outlow()), outHigh = std::int64_t(output_->outhigh());
    if (e->outLow != outLow) write("outLow", &e->outLow, outLow);
    if (e->outHigh != outHigh) write("outHigh", &e->outHigh, outHigh);
  }
  // The effect's whole levels go back: a knob dropped between two levels settles on the
  // lower one.
  effectSettingsChanged();
}

void ODLevelsImageAdjustmentController::effectSettingsChanged() {
  const ODImageEffectLevels* e = effect();
  if (!e || syncing_) return;
  // While this is set, levelsViewChanged returns at once, so a change callback raised by the
  // setters below cannot write half-updated knobs back into the effect.
  syncing_ = true;
  if (input_) {
    if (input_->low() != double(e->low)) input_->setLow(double(e->low));
    if (input_->high() != double(e->high)) input_->setHigh(double(e->high));
    // The grey knob is placed last and from the view's own limits, because its position is
    // relative to the low and high just set.
    const double grey = greyForMedium(e->medium, input_->low(), input_->high());
    if (input_->medium() != grey) input_->setMedium(grey);
  }
  if (output_) {
    if (output_->outlow() != double(e->outLow)) output_->setOutlow(double(e->outLow));
    if (output_->outhigh() != double(e->outHigh)) output_->setOuthigh(double(e->outHigh));
  }
  syncing_ = false;
}

void ODLevelsImageAdjustmentController::autoLevels(AutoLevels which) {
  const ODComposerImagePtr image = imageData_.lock();
  ODImageEffectLevels* e = effect();
  if (!image || !e || !input_) return;
  // Both sides are widened before multiplying: 50000 by 50000 pixels is 2.5 billion, more than a
  // signed 32-bit integer holds.
  const std::int64_t pixels = std::int64_t(image->imageWidth()) * std::int64_t(image->imageHeight());
  // The calculation works on copies that start at the effect's values, so a limit it leaves alone
  // is put back unchanged. It must finish before the knobs move, since their callbacks rewrite the
  // effect.
  std::int64_t low = e->low, high = e->high;
  const std::int32_t* histogram = input_->values().data();
  switch (which) {
    case AutoLevels::both:
      image->calculateAutoLevels(histogram, &low, &high, pixels);
      break;
    case AutoLevels::white:
      image->calculateAutoWhiteLevels(histogram, &low, &high, pixels);
      break;
    case AutoLevels::black:
      image->calculateAutoBlackLevels(histogram, &low, &high, pixels);
      break;
  }
  // The automatic result is one step, whatever the knobs pass through.
  beginEditing();
  // For both and white the knobs first open to the full range, then take the result. The effect is
  // never written directly here; it follows through the view's change callback.
  if (which != AutoLevels::black) {
    input_->setLow(0);
    input_->setHigh(255);
  }
  input_->setLow(double(low));
  input_->setHigh(double(high));
  endEditing();
}

// ---- Curves ---------------------------------------------------------------------------------

ODImageAdjustmentController::Ptr ODCurvesImageAdjustmentController::create(const ODImageEffectPtr& effect) {
  auto controller = std::make_shared<ODCurvesImageAdjustmentController>();
  controller->initWithImageAdjustment(effect);
  return controller;
}

ODCurvesImageAdjustmentController::~ODCurvesImageAdjustmentController() { setCurvesView(nullptr); }

ODImageEffectCurves* ODCurvesImageAdjustmentController::effect() const {
  return dynamic_cast<ODImageEffectCurves*>(imageAdjustment().get());
}

// With a null view this only disconnects the old one, which is what the destructor relies on.
void ODCurvesImageAdjustmentController::setCurvesView(ODCurvesViewState* view) {
  if (view_) {
    view_->updatePoints = nullptr;
    view_->didUpdate = nullptr;
  }
  view_ = view;
  if (!view_) return;
  view_->updatePoints = [this] { updateCurvesViewPoints(); };
  view_->didUpdate = [this] { curvesViewDidUpdate(); };
  updateCurvesViewPoints();
}

void ODCurvesImageAdjustmentController::setImageData(const ODComposerImagePtr& image) {
  if (image == imageData_.lock()) return;
  imageData_ = image;
  if (view_) view_->updateHistograms();
}

// A newly set effect brings the editor back to the combined curve. effectSettingsChanged does not
// come this way, so an undo leaves the editor on the channel being edited.
void ODCurvesImageAdjustmentController::setImageAdjustment(ODImageEffectPtr newEffect) {
  ODImageAdjustmentController::setImageAdjustment(std::move(newEffect));
  reset();
  updateCurvesViewPoints();
}

// Touches only the combined curve and the editor's index; the effect's channel curves stay as they
// are.
void ODCurvesImageAdjustmentController::reset() {
  allPoints_ = defaultAllCurve();
  if (view_ && view_->currentCurveIndex() != 0) view_->setCurrentCurveIndex(0);
  updateCurvesViewPoints();
}

// The channels must match point for point. If all three share a curve and only red is then edited,
// the combined curve falls back to the identity.
void ODCurvesImageAdjustmentController::invalidateDataPresentation() {
  const ODImageEffectCurves* e = effect();
  if (e && e->hasNonDefaultSettings() && e->redCurve == e->greenCurve && e->redCurve == e->blueCurve)
    allPoints_ = e->redCurve;
  else
    allPoints_ = defaultAllCurve();
  if (view_ && (view_->currentCurveIndex() < 1 || view_->currentCurveIndex() > 3)) view_->setPoints(allPoints_);
}

void ODCurvesImageAdjustmentController::setAllPoints(std::vector<CGPoint> points) {
  std::vector<CGPoint> old = std::move(allPoints_);
  allPoints_ = std::move(points);
  // The undo action holds the controller weakly, so it does not keep a closed panel alive and does
  // nothing once the controller is gone. Undoing calls setAllPoints again, which registers the
  // opposite step and so gives redo.
  std::weak_ptr<ODImageAdjustmentController> self = weak_from_this();
  registerUndo([self, old] {
    if (auto c = std::static_pointer_cast<ODCurvesImageAdjustmentController>(self.lock())) c->setAllPoints(old);
  });
  if (view_ && (view_->currentCurveIndex() < 1 || view_->currentCurveIndex() > 3)) view_->setPoints(allPoints_);
}

// Without an effect a channel index leaves the editor's points alone, while an index outside 1 to
// 3 shows the combined curve.
void ODCurvesImageAdjustmentController::updateCurvesViewPoints() {
  if (!view_) return;
  const ODImageEffectCurves* e = effect();
  switch (view_->currentCurveIndex()) {
    case 1:
      if (e) view_->setPoints(e->redCurve);
      break;
    case 2:
      if (e) view_->setPoints(e->greenCurve);
      break;
    case 3:
      if (e) view_->setPoints(e->blueCurve);
      break;
    default:
      view_->setPoints(allPoints_);
  }
}

// The index must be 1 to 3 and is not checked here; both arrays are in the order red, green, blue.
// The key is reported even when the points are unchanged.
void ODCurvesImageAdjustmentController::setChannel(int index, const std::vector<CGPoint>& points) {
  ODImageEffectCurves* e = effect();
  if (!e) return;
  static const char* const keys[] = {"redCurve", "greenCurve", "blueCurve"};
  std::vector<CGPoint>* slots[] = {&e->redCurve, &e->greenCurve, &e->blueCurve};
  *slots[index - 1] = points;
  noteEffectChanged(keys[index - 1]);
}

void ODCurvesImageAdjustmentController::curvesViewDidUpdate() {
  if (!view_ || !effect()) return;
  // Points and index are copied first, because setAllPoints hands points back to the view during
  // the edit.
  const std::vector<CGPoint> points = view_->points();
  const int index = view_->currentCurveIndex();
  // One edit is one step, however many curves it sets.
  beginEditing();
  if (index >= 1 && index <= 3) {
    setChannel(index, points);
    // Comes after the channel is written, since the combined curve is worked out from the three
    // channels as they now stand.
    invalidateDataPresentation();
  } else {
    setAllPoints(points);
    for (int channel = 1; channel <= 3; ++channel) setChannel(channel, points);
  }
  endEditing();
}

// Without an effect only the combined curve is returned, a list takeCurvesFromFile would refuse as
// too short.
std::vector<std::vector<CGPoint>> ODCurvesImageAdjustmentController::curvesForFile() const {
  const ODImageEffectCurves* e = effect();
  if (!e) return {allPoints_};
  return {allPoints_, e->redCurve, e->greenCurve, e->blueCurve};
}

bool ODCurvesImageAdjustmentController::takeCurvesFromFile(const std::vector<std::vector<CGPoint>>& curves) {
  if (curves.size() < 4 || !effect()) return false;
  // All four curves are checked before the first write, so a bad blue curve cannot leave red and
  // green already replaced. Curves past the fourth are ignored.
  for (std::size_t i = 0; i < 4; ++i)
    if (!ODImageEffectCurves::isToneCurve(curves[i])) return false;
  beginEditing();
  setAllPoints(curves[0]);
  for (int channel = 1; channel <= 3; ++channel) setChannel(channel, curves[std::size_t(channel)]);
  endEditing();
  // setAllPoints refreshes the editor only on the combined curve; this also covers an editor
  // showing a channel.
  updateCurvesViewPoints();
  return true;
}

// ---- Colour balance -------------------------------------------------------------------------

ODImageAdjustmentController::Ptr ODColorBalanceImageAdjustmentController::create(const ODImageEffectPtr& effect) {
  auto controller = std::make_shared<ODColorBalanceImageAdjustmentController>();
  controller->initWithImageAdjustment(effect);
  return controller;
}

const std::vector<std::string>& ODColorBalanceImageAdjustmentController::observedKeys() {
  // The order is a contract: a key stands at facet * 3 + axis, which facetOfKey and setValue both
  // compute with, and it must match the table in slot.
  static const std::vector<std::string> keys = {
      "allCyanRed",      "allMagentaGreen",      "allYellowBlue",      "shadowsCyanRed",
      "shadowsMagentaGreen", "shadowsYellowBlue", "midtonesCyanRed",    "midtonesMagentaGreen",
      "midtonesYellowBlue",  "highlightsCyanRed", "highlightsMagentaGreen", "highlightsYellowBlue"};
  return keys;
}

int ODColorBalanceImageAdjustmentController::facetOfKey(const std::string& key) {
  const auto& keys = observedKeys();
  const auto found = std::find(keys.begin(), keys.end(), key);
  // For example, "midtonesMagentaGreen" is at position 7, and 7 / 3 gives facet 2.
  return found == keys.end() ? -1 : int((found - keys.begin()) / 3);
}

ODImageEffectColorBalance* ODColorBalanceImageAdjustmentController::effect() const {
  return dynamic_cast<ODImageEffectColorBalance*>(imageAdjustment().get());
}

void ODColorBalanceImageAdjustmentController::setImageAdjustment(ODImageEffectPtr newEffect) {
  ODImageAdjustmentController::setImageAdjustment(std::move(newEffect));
  reset();
  upadateValues();
}

// Any index is accepted and announced; outside 0 to 3 the listener then reads zeros.
void ODColorBalanceImageAdjustmentController::setCurrentFacetIndex(std::int64_t facet) {
  facet_ = facet;
  upadateValues();
}

// The pointer leads into the effect itself, so use it at once and do not keep it beyond a change
// of effect.
double* ODColorBalanceImageAdjustmentController::slot(Axis axis) const {
  ODImageEffectColorBalance* e = effect();
  if (!e || facet_ < 0 || facet_ > 3 || axis < 0 || axis > 2) return nullptr;
  double* table[4][3] = {{&e->allCyanRed, &e->allMagentaGreen, &e->allYellowBlue},
                         {&e->shadowsCyanRed, &e->shadowsMagentaGreen, &e->shadowsYellowBlue},
                         {&e->midtonesCyanRed, &e->midtonesMagentaGreen, &e->midtonesYellowBlue},
                         {&e->highlightsCyanRed, &e->highlightsMagentaGreen, &e->highlightsYellowBlue}};
  return table[facet_][axis];
}

double ODColorBalanceImageAdjustmentController::value(Axis axis) const {
  const double* p = slot(axis);
  return p ? *p : 0.0;
}

void ODColorBalanceImageAdjustmentController::setValue(Axis axis, double value) {
  double* p = slot(axis);
  if (!p) return;
  *p = value;
  // A non-null slot proves facet and axis are in range, so the position stays within 0 to 11:
  // facet 2 with axis 1 gives 7.
  const std::string& key = observedKeys()[std::size_t(facet_ * 3 + axis)];
  noteEffectChanged(key);
  effectValueChanged(key);
}

// This key belongs to no facet, so the composer hears of it but no value is announced.
void ODColorBalanceImageAdjustmentController::setPreserveLuminosity(bool on) {
  if (ODImageEffectColorBalance* e = effect()) {
    e->preserveLuminosity = on;
    noteEffectChanged("preserveLuminosity");
  }
}

void ODColorBalanceImageAdjustmentController::effectValueChanged(const std::string& key) {
  if (facetOfKey(key) == facet_) upadateValues();
}

// Only names are sent; the listener reads the numbers back through the value getters, which follow
// the current facet.
void ODColorBalanceImageAdjustmentController::upadateValues() {
  if (!announced_) return;
  for (const char* name : {"valueCyanRed", "valueMagentaGreen", "valueYellowBlue"}) announced_(name);
}

// ---- White correction -----------------------------------------------------------------------

ODImageAdjustmentController::Ptr ODWhiteCorrectionImageAdjustmentController::create(const ODImageEffectPtr& effect) {
  auto controller = std::make_shared<ODWhiteCorrectionImageAdjustmentController>();
  controller->initWithImageAdjustment(effect);
  return controller;
}

ODImageEffectWhiteCorrection* ODWhiteCorrectionImageAdjustmentController::effect() const {
  return dynamic_cast<ODImageEffectWhiteCorrection*>(imageAdjustment().get());
}

// A null color is stored and reported like any other, and that is how the correction is removed.
void ODWhiteCorrectionImageAdjustmentController::setColor(std::shared_ptr<ArchivedColor> color) {
  if (ODImageEffectWhiteCorrection* e = effect()) {
    e->color = std::move(color);
    noteEffectChanged("color");
  }
}

std::shared_ptr<ArchivedColor> ODWhiteCorrectionImageAdjustmentController::color() const {
  const ODImageEffectWhiteCorrection* e = effect();
  return e ? e->color : nullptr;
}

}  // namespace od
