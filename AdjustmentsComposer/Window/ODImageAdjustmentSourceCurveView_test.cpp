#include "AdjustmentsComposer/Window/ODImageAdjustmentSourceCurveView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"
#include "Effects/Dialogs/States/ODCurveDialogRules.h"
#include "Effects/ODCurvesBridge.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

class BrightnessCurvePanel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  void SetUp() override {
    effect = std::make_shared<ODImageEffectBrightnessWithCurve>();
    controller = std::dynamic_pointer_cast<ODBrightnessWithCurveImageAdjustmentController>(
        ODBrightnessWithCurveImageAdjustmentController::create(effect));
    ASSERT_NE(controller, nullptr);
    controller->setEffectChanged([this](const std::string& key) { written.push_back(key); });
    panel.reset(makeControllerView(controller));
    ASSERT_NE(panel, nullptr);
    view = panel->findChild<ODImageAdjustmentSourceCurveView*>();
    ASSERT_NE(view, nullptr);
  }
  std::shared_ptr<ODImageEffectBrightnessWithCurve> effect;
  std::shared_ptr<ODBrightnessWithCurveImageAdjustmentController> controller;
  std::unique_ptr<QWidget> panel;
  ODImageAdjustmentSourceCurveView* view = nullptr;
  std::vector<std::string> written;
};

// The composer's panel shows the effect's curve in the dark look with its result curve;
// the Strength slider changes the result curve and the effect's brightness, not the
// curve. The editor's reset commits its five-point curve to the effect, and the dialog's
// own brightness curve (the core's) is neither read nor written.
TEST_F(BrightnessCurvePanel, StrengthAndResetReachTheEffectOnly) {
  EXPECT_EQ(view->state().look().gridOffset, 11.5);
  EXPECT_EQ(view->state().look().gradientFieldSize, 8);
  EXPECT_TRUE(view->drawResultSpline());
  EXPECT_EQ(view->points(), effect->curve);

  const std::vector<CGPoint> stored = {{0, 0}, {70, 20}, {255, 255}};
  ODCurvesBridge::setPointsCountOfBrightnessCurveToValue(SInt32(stored.size()));
  for (std::size_t i = 0; i < stored.size(); ++i)
    ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(int(i), stored[i]);

  const std::vector<CGPoint> bent = {{0, 0}, {60, 120}, {255, 255}};
  effect->curve = bent;
  controller->effectSettingsChanged();  // as after an undo
  EXPECT_EQ(view->points(), bent);

  QSlider* strength = panel->findChild<QSlider*>();
  ASSERT_NE(strength, nullptr);
  strength->setValue(30);
  EXPECT_EQ(effect->brightness, 30);
  EXPECT_EQ(view->brightness(), 30);
  EXPECT_EQ(effect->curve, bent);
  EXPECT_EQ(view->resultPoints(), brightnessCurveResultPoints(bent, 30));
  EXPECT_EQ(written, (std::vector<std::string>{"brightness"}));

  written.clear();
  view->reset();
  const std::vector<CGPoint> fivePoints = {{0, 0}, {45, 57}, {90, 115}, {153, 191}, {255, 255}};
  EXPECT_EQ(effect->curve, fivePoints);
  EXPECT_EQ(written, (std::vector<std::string>{"curve"}));
  EXPECT_EQ(ODCurvesBridge::brightnessCurvePointsList(), stored);
}

// The Strength field takes whole numbers typed into it and refuses a fraction whole:
// "1.5" leaves the strength as it was (never 15).
TEST_F(BrightnessCurvePanel, StrengthFieldRefusesFractions) {
  auto* field = panel->findChild<QSpinBox*>();
  ASSERT_NE(field, nullptr);
  struct Case {
    const char* typed;
    std::int64_t strength;
  };
  panel->findChild<QSlider*>()->setValue(12);
  for (const Case& c : {Case{"1.5", 12}, Case{"-7", -7}, Case{"2,5", -7}, Case{"40", 40}, Case{".", 40}}) {
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(c.typed));
    QTest::keyClick(field, Qt::Key_Return);
    field->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(effect->brightness, c.strength) << c.typed;
    EXPECT_EQ(field->value(), c.strength) << c.typed;
  }
}

}  // namespace
}  // namespace od
