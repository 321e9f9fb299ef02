// The tone dialogs over the user defaults: arrow keys over their sliders store at once
// with one notice per change, a damaged stored value shows clamped, Reset and the
// highlights dialog's start-from-neutral switch.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <limits>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Searches all descendants of the window. A slider and its text field carry the same tag, so the
// type W is what tells them apart; without a match the result is null and the caller's dereference
// would crash the test.
template <typename W>
W* taggedChild(QObject* window, int tag) {
  for (W* w : window->findChildren<W*>())
    if (w->property("tag").toInt() == tag) return w;
  return nullptr;
}

// Counts the posts of one named notice while it lives. The observer holds this object's address,
// so a NoticeCount must stay where it was made, and the destructor has to unregister before that
// address goes stale.
struct NoticeCount {
  explicit NoticeCount(const std::string& name)
      : token(ODNotificationCenter::defaultCenter().addObserver(name, [this](const std::string&, const void*) { ++n; })) {}
  ~NoticeCount() { ODNotificationCenter::defaultCenter().removeObserver(token); }
  int n = 0;
  ODNotificationCenter::Token token;
};

TEST(ToneSettingsDialog, ColourBalanceArrowsDamagedValuesAndReset) {
  ensureTestApplication();
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // The values are stored before the dialog is made: 0.45 is in range, 1e300 has to come back as
  // the 0.50 limit and the NaN as 0.00.
  d.setDouble(0.45, "ODColorBalanceShadowCyanRed");
  d.setDouble(1e300, "ODColorBalanceMidtonesCyanRed");
  d.setDouble(std::numeric_limits<double>::quiet_NaN(), "ODColorBalanceHighlightsYellowBlue");
  d.setBool(false, "ODColorBalancePreserveLuminosity");
  ODColorBalanceDialog dialog;
  ASSERT_TRUE(dialog.window());
  dialog.prepareToShow();
  QWidget* w = dialog.window();
  EXPECT_EQ(taggedChild<QLineEdit>(w, 200)->text(), "0.50");
  EXPECT_EQ(taggedChild<QLineEdit>(w, 302)->text(), "0.00");
  EXPECT_EQ(taggedChild<QSlider>(w, 100)->value(), 45);

  NoticeCount notices("ODColorBalanceDidChange");
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  auto* slider = taggedChild<QSlider>(w, 100);
  // The arrow keys reach a slider while the pointer is over it.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(slider, &enter);
  QCoreApplication::sendEvent(slider, &up);
  // From 0.45 the step would pass the limit, so it stops at 0.5; the second press then has nothing
  // left to change.
  EXPECT_FLOAT_EQ(float(d.doubleForKey("ODColorBalanceShadowCyanRed")), 0.5f);
  EXPECT_EQ(taggedChild<QLineEdit>(w, 100)->text(), "0.50");
  EXPECT_EQ(notices.n, 1);
  QCoreApplication::sendEvent(slider, &up);
  EXPECT_EQ(notices.n, 1) << "at the end of the range nothing is posted";

  dialog.reset();
  EXPECT_EQ(notices.n, 2);
  EXPECT_TRUE(d.boolForKey("ODColorBalancePreserveLuminosity"));
  // The box is looked up by its title because it has no tag, and it must follow the flag that
  // reset writes straight to the defaults.
  for (QCheckBox* box : w->findChildren<QCheckBox*>())
    if (box->text() == "Preserve luminosity") {
      EXPECT_TRUE(box->isChecked());
    }
  for (const char* key : {"ODColorBalanceShadowCyanRed", "ODColorBalanceMidtonesCyanRed"})
    EXPECT_EQ(d.doubleForKey(key), 0) << key;
  EXPECT_EQ(taggedChild<QLineEdit>(w, 200)->text(), "0.00");

  // Cancel keeps what was chosen: only OK applies it to the document.
  dialog.setValue("ODColorBalanceMidtonesYellowBlue", -0.2);
  dialog.performCancel();
  EXPECT_FLOAT_EQ(float(d.doubleForKey("ODColorBalanceMidtonesYellowBlue")), -0.2f);
}

TEST(ToneSettingsDialog, HighlightsStartFromNeutralWhenAsked) {
  ensureTestApplication();
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setDouble(1.3, "ODHighlightsValue");
  d.setDouble(-0.2, "ODShadowsValue");
  {
    // The inner scope ends this dialog before the next is made, so the second one can only learn
    // of the switch through the user defaults.
    ODHighlightsShadowsDialog kept;
    ASSERT_TRUE(kept.window());
    kept.prepareToShow();
    EXPECT_FLOAT_EQ(float(kept.highlights()), 1.3f);
    NoticeCount notices("ODHighlightsShadowsDidChange");
    kept.setResetValuesUponNextUsage(true);
    EXPECT_EQ(notices.n, 0) << "the switch is stored without a notice";
    // -5 is far below the range and is held at -0.3, which still counts as one change from -0.2.
    kept.setValue("ODShadowsValue", -5);
    EXPECT_FLOAT_EQ(float(kept.shadows()), -0.3f);
    EXPECT_EQ(notices.n, 1);
  }
  ODHighlightsShadowsDialog fresh;
  ASSERT_TRUE(fresh.window());
  fresh.prepareToShow();
  EXPECT_EQ(fresh.highlights(), 1);
  EXPECT_EQ(fresh.shadows(), 0);
  EXPECT_EQ(taggedChild<QLineEdit>(fresh.window(), 101)->text(), "1.00");
  // The defaults are shared by the whole process; a switch left on would make later dialogs open
  // with neutral values.
  d.setBool(false, "ODHighlightsShadowsResetValuesUponNextUsage");
}

}  // namespace
}  // namespace od
