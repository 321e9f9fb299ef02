// The Adjust mode with its panels in the real image window (offscreen): Image > Adjust
// opens the standard panel, whose sliders preview through the document data; Cancel
// leaves the picture, Apply changes it as one step; the "Fast Mode" switch moves the
// picture to the filter-chain panel, which previews on the canvas a moment after the
// last change.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/ImageWindow/ODAdjustmentPanels.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowAdjustMode.h"
#include "Controllers/ImageWindow/ODImageWindowEffectsPane.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/Kit/Drawn/ODDrawnSliders.h"

namespace od {
namespace {

using apptest::menuItem;

class AdjustmentPanelsTest : public apptest::ScriptedImageWindowFixture {
 protected:
  void TearDown() override {
    UserDefaults::standardUserDefaults().setBool(false, kAdjustmentFastModeKey);
    apptest::ScriptedImageWindowFixture::TearDown();
  }
  std::vector<std::uint8_t> pixels() { return apptest::documentPixels(document->documentData().get()); }
  /// Image > Adjust; the mode's panels once the pane is in.
  ODAdjustmentPanelsContainer* openAdjust() {
    QAction* item = menuItem(window->window()->menuBar(), "showAdjustPalette:");
    if (!item || !item->isVisible() || !item->isEnabled() || item->text() != QStringLiteral("Adjust")) return nullptr;
    item->trigger();
    drainMainQueue();
    ODEffectsSplitView* split = window->effectsSplitView();
    if (!split || !QTest::qWaitFor([&] { return !split->isSliding(); }, 5000)) return nullptr;
    return dynamic_cast<ODAdjustmentPanelsContainer*>(brightnessContrastViewContainer(*window));
  }
  ODGraySlider* slider(QWidget* view, int tag) {
    for (ODGraySlider* s : view->findChildren<ODGraySlider*>())
      if (s->property("tag").toInt() == tag) return s;
    return nullptr;
  }
  void waitModeEnded() {
    auto data = document->documentData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return data->specialToolKind() == 0; }, 5000));
  }
  ODImageDocumentWindowController* window = nullptr;
};

// The brightness slider at +20 previews through the document data; Cancel leaves the
// picture, its values and its change count as they were. Apply then brightens every
// channel by 20 (held at 255) as one undoable step, marks the picture edited and keeps
// the values for Last Values.
TEST_F(AdjustmentPanelsTest, StandardPanelPreviewsCancelsAndApplies) {
  window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  const std::vector<std::uint8_t> before = pixels();
  const int changes = document->changeCount();

  ODAdjustmentPanelsContainer* panel = openAdjust();
  ASSERT_NE(panel, nullptr);
  QWidget* standard = panel->standardPanel().view();
  ASSERT_TRUE(standard->isVisibleTo(panel->view()));
  EXPECT_FALSE(panel->fastPanel().view()->isVisibleTo(panel->view()));
  ODGraySlider* brightness = slider(standard, 100);
  ASSERT_NE(brightness, nullptr);
  EXPECT_EQ(brightness->value(), 100);
  brightness->setValue(120);
  EXPECT_EQ(data->adjustBrightness(), 120);
  QLineEdit* field = qobject_cast<QLineEdit*>(brightness->parentWidget()->findChildren<QLineEdit*>().value(0));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("20"));
  EXPECT_TRUE(specialModeHasChangesToApply(*window));
  // Typed beyond the field's range: held to it.
  field->setText(QStringLiteral("300"));
  emit field->editingFinished();
  EXPECT_EQ(data->adjustBrightness(), 200);
  brightness->setValue(120);

  cancelSpecialMode(*window);
  waitModeEnded();
  EXPECT_EQ(data->adjustBrightness(), 100);
  EXPECT_EQ(pixels(), before);
  EXPECT_EQ(document->changeCount(), changes);

  panel = openAdjust();
  ASSERT_NE(panel, nullptr);
  brightness = slider(panel->standardPanel().view(), 100);
  ASSERT_NE(brightness, nullptr);
  EXPECT_EQ(brightness->value(), 100) << "a new mode starts at neutral values";
  brightness->setValue(120);
  applySpecialMode(*window, true);
  waitModeEnded();
  EXPECT_EQ(data->adjustBrightness(), 100);
  const std::vector<std::uint8_t> after = pixels();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    ASSERT_EQ(int(after[i]), std::min(255, before[i] + 20)) << "byte " << i;
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODAdjustBrightnessLast"), 120);
  ASSERT_TRUE(document->undoManager()->canUndo());
  document->undoManager()->undo();
  drainMainQueue();
  EXPECT_EQ(pixels(), before);

  // Last Values brings the applied brightness back.
  panel = openAdjust();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(lastValuesSpecialMode(*window));
  EXPECT_EQ(slider(panel->standardPanel().view(), 100)->value(), 120);
  EXPECT_EQ(data->adjustBrightness(), 120);
  cancelSpecialMode(*window);
  waitModeEnded();
}

// The "Fast Mode" switch while previewing: the standard panel's values leave the
// document data, the fast panel takes the picture, and a change shows on the canvas only
// once 0.1 s passed without another. Apply runs the chain on the full picture; the
// switch back clears the canvas's overlay.
TEST_F(AdjustmentPanelsTest, FastModeSwitchMovesThePreview) {
  window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  const std::vector<std::uint8_t> before = pixels();
  ODAdjustmentPanelsContainer* panel = openAdjust();
  ASSERT_NE(panel, nullptr);
  slider(panel->standardPanel().view(), 101)->setValue(130);
  EXPECT_EQ(data->adjustContrast(), 130);

  QCheckBox* fast = panel->view()->findChild<QCheckBox*>();
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(fast->text(), QStringLiteral("Fast Mode"));
  fast->setChecked(true);
  EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(kAdjustmentFastModeKey));
  EXPECT_EQ(data->adjustContrast(), 100);
  EXPECT_EQ(panel->standardPanel().documentData(), nullptr);
  EXPECT_EQ(panel->fastPanel().documentData(), data);
  ASSERT_TRUE(panel->fastPanel().view()->isVisibleTo(panel->view()));
  ODImageView* canvas = window->imageView();
  ASSERT_NE(canvas, nullptr);
  EXPECT_NE(canvas->originalScaledFilterImage(), nullptr);
  EXPECT_FALSE(specialModeHasChangesToApply(*window));

  ODGraySlider* brightness = slider(panel->fastPanel().view(), 100);
  ASSERT_NE(brightness, nullptr);
  const CIImageRef shownBefore = canvas->outputScaledFilterImage();
  brightness->setValue(10);  // 0.10 in the filter's units
  EXPECT_TRUE(panel->fastPanel().isPreviewPending());
  EXPECT_EQ(canvas->outputScaledFilterImage(), shownBefore);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->fastPanel().isPreviewPending(); }, 3000));
  EXPECT_NE(canvas->outputScaledFilterImage(), shownBefore);
  EXPECT_TRUE(specialModeHasChangesToApply(*window));

  // Back to the standard panel and forth again: the overlay goes with the fast panel.
  fast->setChecked(false);
  EXPECT_EQ(canvas->outputScaledFilterImage(), nullptr);
  EXPECT_EQ(data->adjustContrast(), 130);
  fast->setChecked(true);
  EXPECT_EQ(data->adjustContrast(), 100);

  applySpecialMode(*window, true);
  waitModeEnded();
  EXPECT_EQ(canvas->outputScaledFilterImage(), nullptr);
  const std::vector<std::uint8_t> after = pixels();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    ASSERT_NEAR(int(after[i]), std::min(255, before[i] + 26), 1) << "byte " << i;
  EXPECT_DOUBLE_EQ(UserDefaults::standardUserDefaults().doubleForKey("ODAdjustmentCoreImageBrightness"), 0.1);
}

// While any slider of the panel is dragged the canvas shows the grid, when the window
// options' "show grid" is on; it goes when the drag ends, and never shows with it off.
TEST_F(AdjustmentPanelsTest, GridWhileDragging) {
  window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  ODAdjustmentPanelsContainer* panel = openAdjust();
  ASSERT_NE(panel, nullptr);
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  for (const bool showGrid : {true, false}) {
    SCOPED_TRACE(showGrid);
    prefs->setValueForKey(PropertyValue(showGrid ? 1 : 0), "isOptionsShowGrid");
    ODGraySlider* contrast = slider(panel->standardPanel().view(), 101);
    ASSERT_NE(contrast, nullptr);
    const QPoint middle = contrast->rect().center();
    QTest::mousePress(contrast, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(data->showGridWhileAdjustRotate(), showGrid);
    QTest::mouseRelease(contrast, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_FALSE(data->showGridWhileAdjustRotate());
  }
  cancelSpecialMode(*window);
  waitModeEnded();
}

}  // namespace
}  // namespace od
