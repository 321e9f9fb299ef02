// The four-colour dialog over the user defaults: the colours in use follow the count,
// every change is announced (the count and a loaded range too), Reset keeps the colours,
// and colour-range files go through whole or not at all.
#include "Effects/Dialogs/Widgets/ODFilterFourColorDialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QSlider>
#include <fstream>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/Dialogs/States/ODFourColorRules.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using FourColour = ODFourColorRules;

// Each test starts and ends with no four-colour settings in the standard user defaults. Those
// defaults outlive a single test, so a value left behind would otherwise be read in place of the
// registered one. The notices counter rises with each announcement, and the tests zero it just
// before the step they measure.
class FourColorDialog : public testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    for (const std::string& key : FourColour::settingsKeys()) UserDefaults::standardUserDefaults().removeObjectForKey(key);
    // The observer captures the fixture itself, so TearDown has to remove it by this token.
    // Otherwise a later announcement would count into a destroyed object.
    token_ = ODNotificationCenter::defaultCenter().addObserver(
        "ODFilterFourColorDidChange", [this](const std::string&, const void*) { ++notices; });
  }
  void TearDown() override {
    ODNotificationCenter::defaultCenter().removeObserver(token_);
    for (const std::string& key : FourColour::settingsKeys()) UserDefaults::standardUserDefaults().removeObjectForKey(key);
  }
  int notices = 0;

 private:
  ODNotificationCenter::Token token_;
};

TEST_F(FourColorDialog, CountStepsAndResetAreStoredAndAnnounced) {
  auto dialog = ODFilterFourColorDialog::fourColorDialog();
  ASSERT_NE(dialog->window(), nullptr);
  dialog->prepareToShow();
  EXPECT_EQ(dialog->colorCount(), 4);
  // Colours are numbered from 1 and the bounds array from 0, so colour 1 is checked against the
  // first bound, 50, and colour 4 against the last, 200. No reset has run yet, so the registered
  // bounds have to agree with the reset ones.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(dialog->colorAmount(n), FourColour::kResetBounds[n - 1]);
  EXPECT_EQ(dialog->currentWell(), 1);

  notices = 0;
  dialog->setColorCount(5);
  EXPECT_EQ(notices, 1);
  EXPECT_FALSE(dialog->enabled(7));
  // The well is found by its object name, and the same pointer is checked again once the count is
  // 7. The dialog therefore has to re-enable the existing button, not build a new one.
  auto* well7 = dialog->window()->findChild<QPushButton*>("colour7");
  ASSERT_TRUE(well7);
  EXPECT_FALSE(well7->isEnabled());
  dialog->setColorCount(7);
  EXPECT_TRUE(dialog->enabled(7));
  EXPECT_TRUE(well7->isEnabled());
  dialog->setColorCount(1);  // typed below the range
  // Reading the defaults directly shows that the count was raised to 4 before it was stored, not
  // merely when it is read back.
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODFilterFourColorCount"), 4);

  dialog->setColorAmount(1, 250);
  // Sliders count from 0, so slider 0 moves colour 1: 250 + 10 would be 260, and the bound stops
  // at 255.
  dialog->sliderAskEncreaseValue(0, 10);
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODFilterFourColor1Index"), 255);
  dialog->setColorAmount(2, 5);
  notices = 0;
  // Here 5 - 10 would be -5, so the bound stops at 0. That is still a change and is announced
  // once.
  dialog->sliderAskDecreaseValue(1, 10);
  EXPECT_EQ(dialog->colorAmount(2), 0);
  EXPECT_EQ(notices, 1);
  dialog->sliderAskDecreaseValue(1, 10);  // already at the end: nothing is announced
  EXPECT_EQ(notices, 1);
  dialog->sliderAskEncreaseValue(12, 1);  // no such slider
  EXPECT_EQ(notices, 1);

  dialog->setColor(3, EffectColor{1, 1, 0});
  dialog->setColorAmount(6, 90);
  dialog->reset();
  EXPECT_EQ(dialog->colorCount(), 4);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(dialog->colorAmount(n), FourColour::kResetBounds[n - 1]);
  EXPECT_EQ(dialog->colorAmount(6), 90);
  EXPECT_DOUBLE_EQ(dialog->color(3).red, 1);
  EXPECT_DOUBLE_EQ(dialog->color(3).blue, 0);

  // Cancel leaves the settings as last set.
  dialog->setColorCount(6);
  dialog->performCancel();
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODFilterFourColorCount"), 6);
}

TEST_F(FourColorDialog, RangesLoadWholeOrNotAtAll) {
  test::ScratchFolder folder;
  auto dialog = ODFilterFourColorDialog::fourColorDialog();
  dialog->prepareToShow();
  // These values differ from what Reset leaves (8 against 4, 140 against 150), so the checks after
  // loading can tell the file's values from leftovers.
  dialog->setColorCount(8);
  dialog->setColorAmount(3, 140);
  dialog->setColor(7, EffectColor{0, 1, 0});
  std::string reason;
  const std::string saved = folder.file("eight.colorrange");
  ASSERT_TRUE(dialog->saveSettingsToPath(saved, &reason)) << reason;

  // A range without colour 7 brings back its registered colour; the rest is taken.
  auto plist = FourColour::readColorRange(saved, &reason);
  ASSERT_TRUE(plist);
  auto dict = plist->dictionaryObject();
  dict->removeObjectForKey("ODFilterFourColor7");
  const std::string without = folder.file("without7.colorrange");
  ASSERT_TRUE(FourColour::writeColorRange(without, dict, &reason));
  dialog->reset();
  // Reset keeps the green stored for colour 7, so the registered colour seen after the load can't
  // have come from Reset.
  EXPECT_DOUBLE_EQ(dialog->color(7).green, 1);
  notices = 0;
  ASSERT_TRUE(dialog->loadSettingsFromPath(without, &reason)) << reason;
  // A whole range counts as one change, however many settings it holds.
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(dialog->colorCount(), 8);
  EXPECT_EQ(dialog->colorAmount(3), 140);
  EXPECT_DOUBLE_EQ(dialog->color(7).red, 0.9);
  EXPECT_DOUBLE_EQ(dialog->color(7).green, 0);
  EXPECT_DOUBLE_EQ(dialog->color(7).blue, 0.9);

  // A range with one bad value changes nothing and says why.
  dict->setObject(PropertyValue(std::int64_t(11)), "ODFilterFourColorCount");
  dict->setObject(PropertyValue(std::int64_t(10)), "ODFilterFourColor3Index");
  const std::string bad = folder.file("bad.colorrange");
  // Writing accepts the count of 11, so it is the load that has to refuse it. The bound of 10
  // would show up in colour 3 if values were applied before all were checked.
  ASSERT_TRUE(FourColour::writeColorRange(bad, dict, &reason));
  notices = 0;
  EXPECT_FALSE(dialog->loadSettingsFromPath(bad, &reason));
  EXPECT_NE(reason.find("not a colour range"), std::string::npos) << reason;
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(dialog->colorCount(), 8);
  EXPECT_EQ(dialog->colorAmount(3), 140);
  // A file that is no property list at all.
  std::ofstream(folder.file("text.colorrange")) << "four colours";
  // The temporary stream closes at the end of its own statement, so the text is in the file before
  // the load reads it.
  EXPECT_FALSE(dialog->loadSettingsFromPath(folder.file("text.colorrange"), &reason));
  EXPECT_EQ(dialog->colorCount(), 8);
}

}  // namespace
}  // namespace od
