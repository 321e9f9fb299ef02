#include "AdjustmentsComposer/Rules/ODBrightnessWithCurveImageAdjustmentController.h"

#include <gtest/gtest.h>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Rules/ODComposerStack.h"
#include "Bridge/Undo/ODUndoManager.h"

namespace od {
namespace {

// The panel's editor as the controller sees it, noting what it is given.
struct NotedEditor : ODBrightnessCurveEditor {
  std::vector<CGPoint> points;
  std::int64_t brightness = -999;
  bool result = false;
  int shown = 0;
  void setCurvePoints(const std::vector<CGPoint>& p) override {
    points = p;
    ++shown;
  }
  std::vector<CGPoint> curvePoints() override { return points; }
  void setBrightness(std::int64_t b) override { brightness = b; }
  void setDrawResultSpline(bool on) override { result = on; }
};

struct CurveFixture {
  ODImageEffects effects = [] {
    ODImageEffects e = ODImageEffects::defaultEffectSet();
    e.sortInDefaultOrder();
    return e;
  }();
  ODUndoManager undo;
  ODComposerAdjustmentStack stack{effects, undo, [] {
                                    ODComposerAdjustmentStack::Hooks h;
                                    h.imageLoaded = [] { return true; };
                                    return h;
                                  }()};
  CurveFixture() { stack.addControllersForImageAdjustments(); }
  std::shared_ptr<ODBrightnessWithCurveImageAdjustmentController> controller() {
    for (const auto& c : stack.effectControllers())
      if (auto t = std::dynamic_pointer_cast<ODBrightnessWithCurveImageAdjustmentController>(c)) return t;
    return nullptr;
  }
  ODImageEffectBrightnessWithCurve* effect() {
    return static_cast<ODImageEffectBrightnessWithCurve*>(effects.fetchEffectOfType(kEffectBrightnessWithCurve));
  }
};

// The editor shows the effect's curve and strength with the result curve on; a strength
// change reaches the result curve and the effect but leaves the curve; a committed edit
// becomes the effect's curve as one undo step, and undoing it shows the previous points.
TEST(ComposerBrightnessWithCurve, EditorFollowsTheEffectAndWritesItsCurve) {
  CurveFixture f;
  auto controller = f.controller();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->nibName(), "ODBrightnessWithCurveImageAdjustment");
  ODImageEffectBrightnessWithCurve* e = f.effect();
  ASSERT_NE(e, nullptr);
  NotedEditor editor;
  controller->setSourceCurveView(&editor);
  EXPECT_EQ(editor.points, e->curve);
  EXPECT_EQ(editor.brightness, e->brightness);
  EXPECT_TRUE(editor.result);

  const std::vector<CGPoint> curve = e->curve;
  controller->setBrightness(40);
  EXPECT_EQ(e->brightness, 40);
  EXPECT_EQ(editor.brightness, 40);
  EXPECT_EQ(e->curve, curve);
  controller->setBrightness(500);
  EXPECT_EQ(e->brightness, 100);

  const std::vector<CGPoint> bent = {{0, 0}, {100, 160}, {255, 255}};
  editor.points = bent;
  const std::size_t steps = f.undo.undoCount();
  controller->curveViewDidUpdate();
  EXPECT_EQ(e->curve, bent);
  EXPECT_EQ(f.undo.undoCount(), steps + 1);
  EXPECT_EQ(e->brightness, 100);

  ASSERT_TRUE(f.undo.undo());
  EXPECT_EQ(e->curve, curve);
  EXPECT_EQ(editor.points, curve) << "the editor shows the curve the undo gave back";
  ASSERT_TRUE(f.undo.undo());
  ASSERT_TRUE(f.undo.undo());
  EXPECT_EQ(editor.brightness, ODImageEffectBrightnessWithCurve::brightnessDefaultValue());

  controller->setSourceCurveView(nullptr);
  controller->curveViewDidUpdate();  // no editor: nothing written
  EXPECT_EQ(e->curve, curve);
}

}  // namespace
}  // namespace od
