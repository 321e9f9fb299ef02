/*
 * Checks the input and output levels views with plain numbers, then the levels dialog that drives
 * both. The view tests set values or feed presses and drags and read back where the limits left
 * them. The dialog tests go through the dialog's setters and compare view positions, field texts,
 * change counts and the posted notice.
 */
#include "Effects/Dialogs/States/ODLevelsViewState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/Dialogs/States/ODLevelsDialogState.h"

namespace od {
namespace {

double maxHeight(const std::vector<ODLine>& bars) {
  double m = 0;
  for (const ODLine& l : bars) m = std::max(m, l.to.y);
  return m;
}

TEST(ODLevelsViewState, SettersClampAndKeepTheMidtonesPlace) {
  ODLevelsViewState v(11, 9);
  // Black stops two below white, at 255 - 2 = 253, which leaves 254 as the only whole position for
  // the midtone.
  v.setLow(300);  // white at 255
  EXPECT_EQ(v.low(), 253);
  EXPECT_EQ(v.medium(), 254);

  ODLevelsViewState w(11, 9);
  w.setMedium(200);  // a quarter of the way down from white
  w.setLow(100);
  EXPECT_DOUBLE_EQ((w.high() - w.medium()) / (w.high() - w.low()), 55.0 / 255.0);
  w.setHigh(-4);  // stops two above black
  EXPECT_EQ(w.high(), 102);
  EXPECT_EQ(w.medium(), 101);
  w.setMedium(w.low());
  EXPECT_EQ(w.medium(), w.low() + 1);

  // A drag of the black knob keeps the ratio taken at the press.
  ODLevelsViewState d(10, 8);
  d.setMedium(191.25);  // ratio 0.25
  // The left knob covers 0 to 10, so a press at 3 hits it and keeps the offset 0 - 3. The last
  // drag gives 120.7 - 3 = 117.7, stored as 117, and the midtone lands on 255 - 138 × 0.25 =
  // 220.5.
  ASSERT_TRUE(d.mouseDown({3, 2}));
  EXPECT_EQ(d.selectedKnob(), ODLevelsViewState::kLeft);
  for (double x : {40.0, 80.0, 120.7}) d.mouseDragged(x);
  EXPECT_EQ(d.low(), 117);  // 120.7 - 3 offset, truncated
  EXPECT_DOUBLE_EQ(d.medium(), 255 - (255 - 117) * 0.25);
  d.mouseUp();
  // Above the knob strip nothing is picked; where knobs overlap the middle one wins.
  EXPECT_FALSE(d.mouseDown({120, 9}));
  d.setMedium(118);
  EXPECT_EQ(d.selectKnobWithLocation({119, 1}), ODLevelsViewState::kMiddle);
}

TEST(ODLevelsViewState, HistogramCapIsTheSumOverFortyAndOneColourDrawsNothing) {
  ODLevelsViewState::Histogram flat{};
  flat[0] = 5000;  // a black picture
  EXPECT_TRUE(ODLevelsViewState::calculatePathForValues(flat).empty());

  ODLevelsViewState::Histogram even{};
  even.fill(10);
  const auto bars = ODLevelsViewState::calculatePathForValues(even);
  ASSERT_EQ(bars.size(), 256u);
  EXPECT_DOUBLE_EQ(maxHeight(bars), 128);  // cap = min(2550 / 40, 10) = 10

  ODLevelsViewState::Histogram spike = even;
  spike[100] = 4000;  // cap = (2550 + 3990) / 40 = 163
  const auto clipped = ODLevelsViewState::calculatePathForValues(spike);
  // The cap is a whole number: 6540 / 40 = 163.5 is used as 163. The spike's bar is about 3141
  // high, as the path does not cut it at 128.
  EXPECT_DOUBLE_EQ(clipped[100].to.y, 4000 / (163.0 / 128));
  EXPECT_DOUBLE_EQ(clipped[5].to.y, 10 / (163.0 / 128));
}

TEST(ODOutLevelsViewState, EachEndStopsTwoFromTheOther) {
  ODOutLevelsViewState v(11, 9);
  v.setOutlow(100);
  // The press at 256 keeps the offset -1, so the drag to 10 asks for 9 and stops at 100 + 2.
  ASSERT_TRUE(v.mouseDown({256, 3}));  // the white knob at 255
  v.mouseDragged(10);
  EXPECT_EQ(v.outhigh(), 102);
  v.mouseUp();
  v.setOutlow(500);
  EXPECT_EQ(v.outlow(), 100);
}

class LevelsDialogTest : public testsupport::DataBridgeCommands {};

TEST_F(LevelsDialogTest, GammaFieldsResetAndNotices) {
  ODLevelsViewState levels(11, 9);
  ODOutLevelsViewState out(11, 9);
  auto doc = picture();
  ODLevelsDialogState dialog(&levels, &out, doc);
  int changes = 0;
  std::array<std::string, 5> fields;
  dialog.parametersDidChange = [&] { ++changes; };
  dialog.fieldsChanged = [&](const auto& f) { fields = f; };

  dialog.setLow(40);
  dialog.setHigh(240);
  // Gamma g sits at high - g / 2 × (high - low): between 40 and 240, 1 gives 140 and 0.5 gives
  // 190. Gamma 3 would give -60 and is held one above black, at 41.
  dialog.setMedium(1);
  EXPECT_DOUBLE_EQ(levels.medium(), 140);
  dialog.setMedium(0.5);
  EXPECT_DOUBLE_EQ(levels.medium(), 190);
  dialog.setMedium(3);
  EXPECT_EQ(levels.medium(), 41);
  EXPECT_EQ(changes, 5);
  dialog.setLow(40);  // the same value: nothing
  EXPECT_EQ(changes, 5);
  dialog.setOutHigh(200);
  EXPECT_EQ(fields[4], "200");
  EXPECT_EQ(changes, 6);

  std::vector<ODNotificationCenter::UserInfo> notices;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODLevelsDidChange, ODNotificationCenter::InfoObserver([&](const auto& n) { notices.push_back(n.userInfo); }));
  dialog.postFullScreenPreviewNotificationIfNeed(false);
  EXPECT_TRUE(notices.empty());
  dialog.postFullScreenPreviewNotificationIfNeed(true);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(*userInfoValue<long long>(notices[0], "low"), 40);
  EXPECT_EQ(*userInfoValue<long long>(notices[0], "high"), 240);
  EXPECT_EQ(*userInfoValue<long long>(notices[0], "outhigh"), 200);
  EXPECT_EQ(*userInfoValue<long long>(notices[0], "outlow"), 0);
  // The notice carries the gamma of the held position, 2 × (240 - 41) / 200 = 1.99, not the 3
  // asked for.
  EXPECT_NEAR(*userInfoValue<double>(notices[0], "medium"), 2 - 2 * 1.0 / 200, 1e-9);
  // The observer holds a reference to the local notices, so it must be gone before they are.
  ODNotificationCenter::defaultCenter().removeObserver(token);

  dialog.resetValues();
  EXPECT_EQ(fields, (std::array<std::string, 5>{"0", "1.00", "255", "0", "255"}));
  // No levels applied before: the values stay reset.
  dialog.setLastValues();
  EXPECT_EQ(dialog.fieldTexts(), (std::array<std::string, 5>{"0", "1.00", "255", "0", "255"}));
  EXPECT_TRUE(dialog.canFullScreenPreview());
}

TEST_F(LevelsDialogTest, AutomaticLevelsOnOneColourKeepTheGapOfTwo) {
  ODLevelsViewState levels(11, 9);
  ODOutLevelsViewState out(11, 9);
  auto doc = modelOf(testsupport::rgbContext(20, 10, [](std::size_t, std::size_t) { return std::array<std::uint8_t, 3>{90, 90, 90}; }));
  ODLevelsDialogState dialog(&levels, &out, doc);
  // Creating the dialog has already filled the histogram. The 20 × 10 pixels count once each in
  // the combined values, hence 200 and not 600.
  EXPECT_EQ(levels.values()[90], 200);
  dialog.autoLevels();
  EXPECT_EQ(dialog.high() - dialog.low(), 2);
  EXPECT_GE(dialog.low(), 88);
  EXPECT_LE(dialog.high(), 92);
}

}  // namespace
}  // namespace od
