// The brightness with curve panel's controller: the effect's curve and strength shown in
// the panel's curve editor (the curve and the result curve the strength makes of it), a
// committed edit of the editor written to the effect's curve, the strength from the
// panel's control to the effect's brightness. The composer records each write as a step
// and previews it; an undone step shows in the editor again.
#pragma once

#include <cstdint>
#include <vector>

#include "AdjustmentsComposer/Rules/ODImageAdjustmentController.h"

namespace od {

/// What the controller asks of the panel's curve editor.
class ODBrightnessCurveEditor {
 public:
  virtual ~ODBrightnessCurveEditor() = default;
  /// The editable curve (0 to 255 coordinates).
  virtual void setCurvePoints(const std::vector<CGPoint>& points) = 0;
  virtual std::vector<CGPoint> curvePoints() = 0;
  /// The strength the result curve is drawn for.
  virtual void setBrightness(std::int64_t brightness) = 0;
  virtual void setDrawResultSpline(bool on) = 0;
};

class ODBrightnessWithCurveImageAdjustmentController : public ODImageAdjustmentController {
 public:
  static Ptr create(const ODImageEffectPtr& effect);
  /// The same with the panel's name.
  static Ptr imageAdjustmentControllerWithAdjustment(const ODImageEffectPtr& effect) { return create(effect); }
  ~ODBrightnessWithCurveImageAdjustmentController() override;
  std::string nibName() const override { return "ODBrightnessWithCurveImageAdjustment"; }

  /// The panel's editor (none to let go): it shows the effect's curve and strength with
  /// its result curve on, and tells curveViewDidUpdate after each committed edit.
  void setSourceCurveView(ODBrightnessCurveEditor* view);
  void setImageAdjustment(ODImageEffectPtr effect) override;
  /// The effect's curve or strength changed from outside (undo, a reset): the editor follows.
  void effectSettingsChanged() override;

  /// The strength the panel's control sets (-100 to 100).
  std::int64_t brightness() const;
  void setBrightness(std::int64_t brightness);
  /// A committed edit of the editor (a finished drag, a reset, a revert): the editor's
  /// points become the effect's curve.
  void curveViewDidUpdate();

  static constexpr std::int64_t kMinimumBrightness = -100, kMaximumBrightness = 100;

 private:
  ODImageEffectBrightnessWithCurve* effect() const;
  void showEffectInView();
  ODBrightnessCurveEditor* _sourceCurveView = nullptr;
};

}  // namespace od
