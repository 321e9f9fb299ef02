// The effect dialogs' sliders under the arrow keys (the step each takes, the range's
// ends refreshing nothing), the values they open with, and the edge-sharpening method
// switch lowering the strength's ceiling with one refresh.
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
  // Turning the full-screen preview on can itself post a notice, so the count is set back to 0
  // once the switch is on. The observer captures this object's address, so it must not be copied
  // or moved while subscribed.
  explicit Refreshes(ODValueEffectDialog& d)
      : dialog(d),
        token(ODNotificationCenter::defaultCenter().addObserver(d.notificationName(),
                                                                [this](const std::string&, const void*) { ++n; })) {
    d.setIsFullScreenPreview(true);
    n = 0;
  }
  ~Refreshes() {
    // Unsubscribing comes first, so switching the preview off cannot call into an object that is
    // going away.
    ODNotificationCenter::defaultCenter().removeObserver(token);
    dialog.setIsFullScreenPreview(false);
  }
  ODValueEffectDialog& dialog;
  ODNotificationCenter::Token token;
  int n = 0;
};

// Finds the slider by its "tag" property and sends it an enter event and then the key, as if the
// pointer rested on it. The events are delivered directly and synchronously, so the window needs
// neither focus nor showing.
void pressOver(QWidget* window, int tag, Qt::Key key) {
  QSlider* slider = nullptr;
  for (QSlider* s : window->findChildren<QSlider*>())
    if (s->property("tag").toInt() == tag) slider = s;
  // A failed assertion leaves only this helper. The calling test goes on and reports the failure
  // with the tag.
  ASSERT_TRUE(slider) << tag;
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(slider, &enter);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(slider, &press);
}

// The full-screen switch lives in the parameter record the started core provides.
class EffectValueDialogs : public testsupport::DataBridgeCommands {};

TEST_F(EffectValueDialogs, UnsharpArrowStepsAndRangeEnds) {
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
    // Each row gives the start, the key, the expected value and the expected number of refreshes.
    // Right moves the radius from 2 to 2.1 and Down moves the amount from 55 to 45. A step past
    // the end is cut to it and still counts once (99.5 to 100), while a press at the end changes
    // nothing and counts 0.
    int refreshes;
  } cases[] = {{"radius", 100, 0.1, Qt::Key_Left, 0.1, 0},     {"radius", 100, 99.5, Qt::Key_Up, 100, 1},
               {"radius", 100, 2, Qt::Key_Right, 2.1, 1},      {"amount", 101, 55, Qt::Key_Down, 45, 1},
               {"threshold", 102, 250, Qt::Key_Up, 255, 1},    {"threshold", 102, 255, Qt::Key_Up, 255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " from " << c.start);
    d.setValue(c.key, c.start);
    // Setting the start value may post a notice of its own, so the counter is cleared right before
    // the key press.
    refreshes.n = 0;
    pressOver(d.window(), c.tag, c.key_);
    EXPECT_DOUBLE_EQ(d.doubleValue(c.key), c.after);
    EXPECT_EQ(refreshes.n, c.refreshes);
  }
}

TEST_F(EffectValueDialogs, SecondMethodCapsTheStrengthWithOneRefresh) {
  ensureTestApplication();
  ODSharpenEdgesDialog d;
  ASSERT_TRUE(d.window());
  d.setupInitialValues();
  // Starts on the normal method with a strength of 400, which is above the other method's ceiling
  // of 50, so the switch below has something to cut.
  d.setValue("isNormalMethod", 1);
  d.setValue("sharpen", 400);
  Refreshes refreshes(d);
  QCheckBox* method = d.window()->findChild<QCheckBox*>();
  // The box is picked by its label; the first one found is kept only when no label matches.
  for (QCheckBox* b : d.window()->findChildren<QCheckBox*>())
    if (b->text() == "Normal method") method = b;
  ASSERT_TRUE(method);
  method->setChecked(false);
  EXPECT_EQ(d.sharpen(), 50);
  EXPECT_EQ(d.maxSharpenValue(), 50);
  // The method change and the cut from 400 to 50 together must give a single notice.
  EXPECT_EQ(refreshes.n, 1);
  pressOver(d.window(), 100, Qt::Key_Up);
  EXPECT_EQ(d.sharpen(), 50);
  EXPECT_EQ(refreshes.n, 1) << "at the second method's ceiling the up arrow refreshes nothing";
  // Going back raises the ceiling to 1000 but does not bring 400 back. The strength stays at 50,
  // and the next Up reaching 60 shows that the limit is really lifted.
  method->setChecked(true);
  EXPECT_EQ(d.maxSharpenValue(), 1000);
  EXPECT_EQ(d.sharpen(), 50);
  pressOver(d.window(), 100, Qt::Key_Up);
  EXPECT_EQ(d.sharpen(), 60);
}

// Noise, threshold, gamma and median: one slider each, the arrows stepping by 1 (by
// 0.1 for gamma); noise and gamma open at 2 and 1.0, the median at 1, every time.
TEST_F(EffectValueDialogs, SingleValueDialogsOpenAtTheirStartAndStep) {
  ensureTestApplication();
  ODAddNoiseDialog noise;
  ODThresholdDialog threshold;
  ODGammaCorrectionDialog gamma;
  ODMedianDialog median;
  ODValueEffectDialog* dialogs[] = {&noise, &threshold, &gamma, &median};
  for (ODValueEffectDialog* d : dialogs) {
    ASSERT_TRUE(d->window());
    d->setupInitialValues();
  }
  // These values are accepted with OK and must not carry over: the fresh dialogs below still open
  // at 2, 1.0 and 1.
  noise.setValue("variance", 100);
  gamma.setValue("gamma", 2.2);
  median.setMedian(4);
  for (ODValueEffectDialog* d : {static_cast<ODValueEffectDialog*>(&noise), static_cast<ODValueEffectDialog*>(&gamma),
                                 static_cast<ODValueEffectDialog*>(&median)})
    d->performOk();
  ODAddNoiseDialog noise2;
  ODGammaCorrectionDialog gamma2;
  ODMedianDialog median2;
  for (ODValueEffectDialog* d : {static_cast<ODValueEffectDialog*>(&noise2), static_cast<ODValueEffectDialog*>(&gamma2),
                                 static_cast<ODValueEffectDialog*>(&median2)})
    d->setupInitialValues();
  EXPECT_EQ(noise2.resultVariance(), 2);
  EXPECT_EQ(gamma2.resultGamma(), 1.0);
  EXPECT_EQ(median2.median(), 1);
  // The median is held within 1 to 5, so 1000 becomes 5 and -3 becomes 1.
  median.setMedian(1000);
  EXPECT_EQ(median.median(), 5);
  median.setMedian(-3);
  EXPECT_EQ(median.median(), 1);

  struct Case {
    ODValueEffectDialog* dialog;
    const char* key;
    double start;
    Qt::Key press;
    double after;
    int refreshes;
  } cases[] = {
      {&gamma, "gamma", 1.0, Qt::Key_Right, 1.1, 1},     {&gamma, "gamma", 2.5, Qt::Key_Up, 3.0, 1},
      {&gamma, "gamma", 0.05, Qt::Key_Left, 0, 1},       {&noise, "variance", 495, Qt::Key_Up, 500, 1},
      {&threshold, "threshold", 250, Qt::Key_Up, 255, 1}, {&threshold, "threshold", 0, Qt::Key_Left, 0, 0},
      {&median, "median", 1, Qt::Key_Up, 5, 0},          {&median, "median", 1, Qt::Key_Left, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " from " << c.start);
    // The start value is set before the counter exists, so it is not counted as a refresh.
    c.dialog->setValue(c.key, c.start);
    // The median previews in its own pane only: no full-screen notice to count.
    Refreshes refreshes(*c.dialog);
    QSlider* slider = c.dialog->window()->findChild<QSlider*>();
    ASSERT_TRUE(slider);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(slider, &enter);
    QKeyEvent press(QEvent::KeyPress, c.press, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &press);
    EXPECT_DOUBLE_EQ(c.dialog->doubleValue(c.key), c.after);
    // An empty notification name marks a dialog that announces nothing, so only its value is
    // checked.
    if (!c.dialog->notificationName().empty()) {
      EXPECT_EQ(refreshes.n, c.refreshes);
    }
  }
}

}  // namespace
}  // namespace od
