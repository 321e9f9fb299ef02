// The brightness with curve panel of the composer's list: its curve editor is the
// application's source curve editor in the composer's dark look, fed by the panel's
// controller instead of the core's brightness curve, and a strength slider.
#pragma once

#include <memory>

#include "AdjustmentsComposer/Rules/ODBrightnessWithCurveImageAdjustmentController.h"
#include "Effects/Dialogs/Widgets/ODSourceCurveView.h"

namespace od {

class ODImageAdjustmentSourceCurveView : public ODSourceCurveView, public ODBrightnessCurveEditor {
  Q_OBJECT

 public:
  /// The composer's look: the curves editor's dark one, a dark grey result curve and a
  /// white diagonal dashed 2 on, 3 off.
  static ODCurvesViewLook classLook();
  static ODSourceCurveLook classSourceLook();
  explicit ODImageAdjustmentSourceCurveView(QWidget* parent = nullptr);

  /// Nothing is read from the core's brightness curve: the controller supplies the points.
  void checkoutPoints() {}
  /// Nothing is written to the core's brightness curve: the delegate is told.
  void commitPoints() { submitChanges(); }

  void setCurvePoints(const std::vector<CGPoint>& points) override;
  std::vector<CGPoint> curvePoints() override { return points(); }
  void setBrightness(std::int64_t brightness) override { ODSourceCurveView::setBrightness(brightness); }
  void setDrawResultSpline(bool on) override { ODSourceCurveView::setDrawResultSpline(on); }
};

}  // namespace od
