/*
 * Moves values both ways between the effect and the curve editor. Attaching an editor, replacing
 * the effect or a change from outside goes through showEffectInView, which fills the editor from
 * the effect. The panel's edits go the other way: the effect is written first, then the changed
 * key is reported through noteEffectChanged. Either side may be absent.
 */
#include "AdjustmentsComposer/Rules/ODBrightnessWithCurveImageAdjustmentController.h"

#include <algorithm>

namespace od {

ODImageAdjustmentController::Ptr ODBrightnessWithCurveImageAdjustmentController::create(const ODImageEffectPtr& effect) {
  auto controller = std::make_shared<ODBrightnessWithCurveImageAdjustmentController>();
  controller->initWithImageAdjustment(effect);
  return controller;
}

ODBrightnessWithCurveImageAdjustmentController::~ODBrightnessWithCurveImageAdjustmentController() = default;

// Null without an effect and also for one of another type, so callers test the result. The pointer
// owns nothing and is looked up afresh for each use.
ODImageEffectBrightnessWithCurve* ODBrightnessWithCurveImageAdjustmentController::effect() const {
  return dynamic_cast<ODImageEffectBrightnessWithCurve*>(imageAdjustment().get());
}

void ODBrightnessWithCurveImageAdjustmentController::showEffectInView() {
  if (!_sourceCurveView) return;
  // Without a matching effect the editor keeps the points and strength it already shows.
  if (const ODImageEffectBrightnessWithCurve* e = effect()) {
    // A stored curve the kernels cannot take is shown as the default one.
    _sourceCurveView->setCurvePoints(e->curveIsUsable() ? e->curve : ODImageEffectBrightnessWithCurve::defaultCurve());
    _sourceCurveView->setBrightness(e->brightness);
  }
  _sourceCurveView->setDrawResultSpline(true);
}

void ODBrightnessWithCurveImageAdjustmentController::setSourceCurveView(ODBrightnessCurveEditor* view) {
  _sourceCurveView = view;
  showEffectInView();
}

void ODBrightnessWithCurveImageAdjustmentController::setImageAdjustment(ODImageEffectPtr newEffect) {
  // The base class must take the effect first, because showEffectInView reads it back through
  // imageAdjustment().
  ODImageAdjustmentController::setImageAdjustment(std::move(newEffect));
  showEffectInView();
}

void ODBrightnessWithCurveImageAdjustmentController::effectSettingsChanged() { showEffectInView(); }

std::int64_t ODBrightnessWithCurveImageAdjustmentController::brightness() const {
  const ODImageEffectBrightnessWithCurve* e = effect();
  return e ? e->brightness : ODImageEffectBrightnessWithCurve::brightnessDefaultValue();
}

void ODBrightnessWithCurveImageAdjustmentController::setBrightness(std::int64_t brightness) {
  ODImageEffectBrightnessWithCurve* e = effect();
  if (!e) return;
  // Out-of-range input is limited, not refused: 500 is stored as 100.
  e->brightness = std::clamp(brightness, kMinimumBrightness, kMaximumBrightness);
  noteEffectChanged("brightness");
  // The strength changes the result curve alone, never the curve.
  if (_sourceCurveView) _sourceCurveView->setBrightness(e->brightness);
}

void ODBrightnessWithCurveImageAdjustmentController::curveViewDidUpdate() {
  ODImageEffectBrightnessWithCurve* e = effect();
  if (!e || !_sourceCurveView) return;
  // The effect gets the points before the change is reported, so whoever is told finds the new
  // curve.
  e->curve = _sourceCurveView->curvePoints();
  noteEffectChanged("curve");
}

}  // namespace od
