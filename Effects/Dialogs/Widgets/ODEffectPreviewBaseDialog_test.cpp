#include "Effects/Dialogs/Widgets/ODEffectPreviewBaseDialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/Dialogs/Widgets/ODLevelsDialog.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

class EffectPreviewControls : public testsupport::DataBridgeCommands {
 protected:
  /// A levels dialog on the picture, prepared and shown as a modal run shows it.
  std::unique_ptr<ODLevelsDialog> shown(const std::shared_ptr<ODImageDocumentDataBridge>& doc) {
    auto dialog = std::make_unique<ODLevelsDialog>();
    dialog->setDocumentData(doc);
    EXPECT_TRUE(dialog->window());
    dialog->prepareToShow();
    dialog->window()->show();
    QCoreApplication::processEvents();
    return dialog;
  }
};

// The real window offscreen: the zoom pop-up and the zoom property follow each other, the
// hide-preview switch shrinks the window by the pane and a reopened dialog starts so,
// and the full-screen switch posts the flag and the dialog's values.
TEST_F(EffectPreviewControls, ZoomHidePreviewAndFullScreenControlsAreBoundBothWays) {
  ensureTestApplication();
  ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_TRUE(bridge);
  bridge->setValueForKey(PropertyValue(false), "isShowPreviewForEffectDialogs");
  bridge->setValueForKey(PropertyValue(false), "isFullScreenPreview");
  auto doc = picture(400, 300);
  auto dialog = shown(doc);
  QDialog* w = dialog->window();
  const double side = dialog->geometry().imagePreviewRect().size.width;

  // The navigator shows a reduced copy, yet its clicks land on pixels of the full image.
  ODImageNavigatorPreviewView* navigator = dialog->navigatorPreviewView();
  ASSERT_TRUE(navigator->image());
  EXPECT_LE(double(CGImageGetWidth(navigator->image())), 122 * navigator->devicePixelRatioF());
  EXPECT_EQ(navigator->imageWidth(), 400);
  const CGRect placed = navigator->imageRect();
  const double ratio = navigator->devicePixelRatioF();
  const QPointF nearTopLeft(placed.origin.x / ratio + 3,
                            navigator->height() - (placed.origin.y + placed.size.height) / ratio + 3);
  QTest::mousePress(navigator, Qt::LeftButton, Qt::NoModifier, nearTopLeft.toPoint());
  QTest::mouseRelease(navigator, Qt::LeftButton, Qt::NoModifier, nearTopLeft.toPoint());
  EXPECT_EQ(dialog->geometry().imageSourceRect().origin.x, 0);  // centred on the click, held inside
  EXPECT_EQ(dialog->geometry().imageSourceRect().origin.y, 0);
  const QPointF middle(placed.origin.x / ratio + placed.size.width / ratio / 2,
                       navigator->height() - (placed.origin.y + placed.size.height / 2) / ratio);
  const CGPoint pixel = navigator->imagePointFromViewPoint({middle.x(), navigator->height() - middle.y()});
  EXPECT_NEAR(pixel.x, 200, 3);
  EXPECT_NEAR(pixel.y, 150, 3);
  EXPECT_EQ(dialog->zoomPopUp()->currentData().toDouble(), 1.0);

  // Pop-up to property: 200 % halves the square and the after bitmap follows.
  dialog->zoomPopUp()->setCurrentIndex(dialog->zoomPopUp()->findData(2.0));
  EXPECT_EQ(dialog->zoom(), 2);
  EXPECT_EQ(dialog->geometry().imagePreviewRect().size.width, side / 2);
  ASSERT_TRUE(dialog->afterBitmapData());
  EXPECT_EQ(double(CGBitmapContextGetWidth(dialog->afterBitmapData())), side / 2);
  // Property to pop-up, a zoom not offered leaves it blank.
  dialog->setZoom(0.5);
  EXPECT_EQ(dialog->zoomPopUp()->currentText(), "50 %");
  dialog->setZoom(3);
  EXPECT_EQ(dialog->zoomPopUp()->currentIndex(), -1);
  dialog->setZoom(0);  // ignored
  EXPECT_EQ(dialog->zoom(), 3);

  // Hide preview: the pane goes, the window loses its height, the choice is stored.
  const int tall = w->height(), pane = dialog->previewContainerView()->height();
  ASSERT_GT(pane, 100);
  QTest::mouseClick(dialog->hidePreviewCheckBox(), Qt::LeftButton);
  EXPECT_TRUE(dialog->isPreviewHidden());
  EXPECT_FALSE(dialog->previewContainerView()->isVisible());
  EXPECT_EQ(w->height(), tall - pane);
  EXPECT_EQ(bridge->valueForKey("isShowPreviewForEffectDialogs"), PropertyValue(true));
  dialog->setIsPreviewHidden(false);  // and back, the check box following
  EXPECT_FALSE(dialog->hidePreviewCheckBox()->isChecked());
  EXPECT_EQ(w->height(), tall);
  dialog->setIsPreviewHidden(true);
  dialog->prepareToClose();
  dialog.reset();
  auto reopened = shown(doc);
  EXPECT_TRUE(reopened->isPreviewHidden());
  EXPECT_TRUE(reopened->hidePreviewCheckBox()->isChecked());
  EXPECT_FALSE(reopened->previewContainerView()->isVisible());
  EXPECT_LE(reopened->window()->height(), tall - pane);

  // Full screen: the flag's notice, then the dialog's values.
  std::vector<std::string> notices;
  std::int64_t low = -1;
  auto& centre = ODNotificationCenter::defaultCenter();
  const auto flagToken = centre.addObserver(
      ODEffectPreviewSwitches::kFlagDidChange,
      ODNotificationCenter::Observer([&](const std::string& n, auto) { notices.push_back(n); }));
  const auto levelsToken = centre.addObserver(
      kODLevelsDidChange, ODNotificationCenter::InfoObserver([&](const ODNotificationCenter::Notification& n) {
        notices.push_back(n.name);
        if (const auto* v = userInfoValue<long long>(n.userInfo, "low")) low = *v;
      }));
  EXPECT_TRUE(reopened->fullScreenPreviewCheckBox()->isEnabled());
  QTest::mouseClick(reopened->fullScreenPreviewCheckBox(), Qt::LeftButton);
  EXPECT_TRUE(reopened->isFullScreenPreview());
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], ODEffectPreviewSwitches::kFlagDidChange);
  EXPECT_EQ(notices[1], kODLevelsDidChange);
  reopened->lowTextField()->setText("40");
  emit reopened->lowTextField()->editingFinished();
  EXPECT_EQ(low, 40);  // every change is announced while full screen
  reopened->setIsFullScreenPreview(false);
  EXPECT_FALSE(reopened->fullScreenPreviewCheckBox()->isChecked());
  centre.removeObserver(flagToken);
  centre.removeObserver(levelsToken);
  reopened->prepareToClose();
  bridge->setValueForKey(PropertyValue(false), "isFullScreenPreview");
}

}  // namespace
}  // namespace od
