// The sharpening dialogs' sliders under the arrow keys (the step each tag takes, the
// range's ends refreshing nothing) and the edge-sharpening method switch lowering the
// strength's ceiling with one refresh.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QSlider>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// Counts the dialog's full-screen notices: one per preview refresh while the
// full-screen preview is on.
struct Refreshes {
  // The observer holds this object's address, so the counter must stay where it was built. Notices
  // sent by switching the preview on are discarded by the reset to 0.
  explicit Refreshes(ODValueEffectDialog& d)
      : dialog(d),
        token(ODNotificationCenter::defaultCenter().addObserver(d.notificationName(),
                                                                [this](const std::string&, const void*) { ++n; })) {
    d.setIsFullScreenPreview(true);
    n = 0;
  }
  // The observer goes first, so switching the preview off no longer reaches the counter. The tests
  // declare the counter after the dialog, which therefore still exists here.
  ~Refreshes() {
    ODNotificationCenter::defaultCenter().removeObserver(token);
    dialog.setIsFullScreenPreview(false);
  }
  ODValueEffectDialog& dialog;
  ODNotificationCenter::Token token;
  int n = 0;
};

// Finds the slider by its "tag" property and sends it an enter event, then the key. sendEvent
// delivers at once, so the caller can check the result on return.
void pressOver(QWidget* window, int tag, Qt::Key key) {
  QSlider* slider = nullptr;
  for (QSlider* s : window->findChildren<QSlider*>())
    if (s->property("tag").toInt() == tag) slider = s;
  // A failure here leaves only this helper; the calling test runs on.
  ASSERT_TRUE(slider) << tag;
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(slider, &enter);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(slider, &press);
}

// The full-screen switch lives in the parameter record the started core provides.
class SharpeningDialogs : public testsupport::DataBridgeCommands {};

// Each row gives a start value, a key, the value expected after it and the number of refreshes.
// For the radius, Right adds 0.1 (2 to 2.1) but Up takes 99.5 to 100, so Up steps further. The
// threshold goes from 250 to its end at 255 with one refresh; from 255 it stays and refreshes
// nothing.
TEST_F(SharpeningDialogs, UnsharpArrowStepsAndRangeEnds) {
  ensureTestApplication();
  ODUnsharpMaskDialog d;
  ASSERT_TRUE(d.window());
  d.setupInitialValues();
  Refreshes refreshes(d);
  struct Case {
    const char* key;
    int tag;
    double start;
    Qt::Key key_;
    double after;
    int refreshes;
  } cases[] = {{"radius", 100, 0.1, Qt::Key_Left, 0.1, 0},     {"radius", 100, 99.5, Qt::Key_Up, 100, 1},
               {"radius", 100, 2, Qt::Key_Right, 2.1, 1},      {"amount", 101, 55, Qt::Key_Down, 45, 1},
               {"threshold", 102, 250, Qt::Key_Up, 255, 1},    {"threshold", 102, 255, Qt::Key_Up, 255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " from " << c.start);
    d.setValue(c.key, c.start);
    // Cleared after the start value is set, so that only the key press is counted.
    refreshes.n = 0;
    pressOver(d.window(), c.tag, c.key_);
    EXPECT_DOUBLE_EQ(d.doubleValue(c.key), c.after);
    EXPECT_EQ(refreshes.n, c.refreshes);
  }
}

// Unticking the method cuts the strength from 400 to the ceiling of 50. Ticking it again raises
// the ceiling to 1000 but leaves the strength at 50, and the next Up gives 60.
TEST_F(SharpeningDialogs, SecondMethodCapsTheStrengthWithOneRefresh) {
  ensureTestApplication();
  ODSharpenEdgesDialog d;
  ASSERT_TRUE(d.window());
  d.setupInitialValues();
  // The method comes before the strength, because 400 fits only under the normal method's ceiling.
  // Both are set before counting begins.
  d.setValue("isNormalMethod", 1);
  d.setValue("sharpen", 400);
  Refreshes refreshes(d);
  // The first check box found is a fallback, replaced by the one with the matching label.
  QCheckBox* method = d.window()->findChild<QCheckBox*>();
  for (QCheckBox* b : d.window()->findChildren<QCheckBox*>())
    if (b->text() == "Normal method") method = b;
  ASSERT_TRUE(method);
  method->setChecked(false);
  EXPECT_EQ(d.sharpen(), 50);
  EXPECT_EQ(d.maxSharpenValue(), 50);
  EXPECT_EQ(refreshes.n, 1);
  pressOver(d.window(), 100, Qt::Key_Up);
  EXPECT_EQ(d.sharpen(), 50);
  EXPECT_EQ(refreshes.n, 1) << "at the second method's ceiling the up arrow refreshes nothing";
  method->setChecked(true);
  EXPECT_EQ(d.maxSharpenValue(), 1000);
  EXPECT_EQ(d.sharpen(), 50);
  pressOver(d.window(), 100, Qt::Key_Up);
  EXPECT_EQ(d.sharpen(), 60);
}

}  // namespace
}  // namespace od
