#include "Effects/Dialogs/States/ODBrightnessDialogState.h"

#include <gtest/gtest.h>

#include <vector>

namespace od {
namespace {

using S = ODBrightnessDialogState;

TEST(ODBrightnessDialogState, LinkedRowMovesByTheSameAmountAndClamps) {
  S s;
  s.setValue(S::brightnessGreen, 150);
  s.shouldLinkSliders = true;
  std::vector<S::Property> told;
  s.didChangeProperty = [&](S::Property p) { told.push_back(p); };
  ASSERT_TRUE(s.setValue(S::brightnessRed, 180));
  EXPECT_EQ(s.value(S::brightnessRed), 180);
  EXPECT_EQ(s.value(S::brightnessGreen), 200);
  EXPECT_EQ(s.value(S::brightnessBlue), 180);
  EXPECT_EQ(told, (std::vector<S::Property>{S::brightnessGreen, S::brightnessBlue}));
  // Back by 80: the clamped green does not return to where it was.
  s.setValue(S::brightnessRed, 100);
  EXPECT_EQ(s.value(S::brightnessGreen), 120);
  EXPECT_EQ(s.value(S::brightnessBlue), 100);
  // Other rows and the saturation are not linked.
  EXPECT_EQ(s.value(S::contrastRed), 100);
  s.setValue(S::hueBlue, -40);
  EXPECT_EQ(s.value(S::hueRed), -40);
  EXPECT_EQ(s.value(S::hueGreen), -40);
  s.setValue(S::hueGreen, -50);  // -43 at most: the others move by 3
  EXPECT_EQ(s.value(S::hueRed), -43);
  EXPECT_EQ(s.value(S::hueBlue), -43);
}

TEST(ODBrightnessDialogState, SettersClampAndIgnoreNoChange) {
  struct Case {
    S::Property p;
    long long typed;
    int stored;
  } cases[] = {{S::brightnessRed, 250, 200}, {S::contrastBlue, -5, 0},   {S::hueGreen, 60, 43},
               {S::hueRed, -1000, -43},      {S::saturation, 201, 200}, {S::saturation, 1LL << 40, 200}};
  for (const Case& c : cases) {
    S s;
    EXPECT_TRUE(s.setValue(c.p, c.typed));
    EXPECT_EQ(s.value(c.p), c.stored) << S::propertyName(c.p);
    EXPECT_FALSE(s.setValue(c.p, c.typed)) << "the clamped value again changes nothing";
  }
}

TEST(ODBrightnessDialogState, ArrowStepsByTagStopAtTheEnds) {
  S s;
  EXPECT_TRUE(s.changeProperty(100, true, 10));
  EXPECT_EQ(s.value(S::brightnessRed), 110);
  EXPECT_TRUE(s.changeProperty(302, false, 1));
  EXPECT_EQ(s.value(S::hueBlue), -1);
  s.setValue(S::saturation, 195);
  EXPECT_TRUE(s.changeProperty(400, true, 10));
  EXPECT_EQ(s.value(S::saturation), 200);
  EXPECT_FALSE(s.changeProperty(400, true, 10)) << "at the end nothing changes";
  s.setValue(S::contrastGreen, 0);
  EXPECT_FALSE(s.changeProperty(201, false, 1));
  EXPECT_FALSE(s.changeProperty(103, true, 1)) << "no slider has that tag";
  for (const auto& [tag, p] : S::propertiesAndSliderTags()) EXPECT_EQ(S::sliderTagOf(p), tag);
}

TEST(ODBrightnessDialogState, GreyImageMirrorsTheRedRowAndKeepsTheHues) {
  S::Values last = S::defaultValues();
  last[S::brightnessRed] = 150;
  last[S::brightnessGreen] = 20;
  last[S::contrastRed] = 80;
  last[S::hueRed] = 20;
  last[S::saturation] = 40;
  S::setLastValues(last);

  S grey;
  grey.isMonochromeImage = true;
  grey.setValue(S::hueRed, 5);
  grey.setValue(S::brightnessRed, 130);
  EXPECT_EQ(grey.value(S::brightnessGreen), 130);
  EXPECT_EQ(grey.value(S::brightnessBlue), 130);
  grey.restoreLastValues();
  EXPECT_EQ(grey.value(S::brightnessRed), 150);
  EXPECT_EQ(grey.value(S::brightnessGreen), 150);
  EXPECT_EQ(grey.value(S::contrastBlue), 80);
  EXPECT_EQ(grey.value(S::hueRed), 5) << "hues stay on a grey image";
  EXPECT_EQ(grey.value(S::saturation), 100);

  S colour;
  colour.restoreLastValues();
  EXPECT_EQ(colour.values(), last);
  S::setLastValues(S::defaultValues());
}

TEST(ODBrightnessDialogState, ResetGivesTheDefaultsAndRereadsTheLink) {
  S s;
  s.setValue(S::contrastRed, 7);
  s.setValue(S::hueGreen, 9);
  int notices = 0;
  s.didChangeProperty = [&](S::Property) { ++notices; };
  s.setupInitialValues(true);
  EXPECT_EQ(s.values(), S::defaultValues());
  EXPECT_TRUE(s.shouldLinkSliders);
  EXPECT_EQ(notices, S::propertyCount);
  s.setupInitialValues(false);
  EXPECT_FALSE(s.shouldLinkSliders);
}

}  // namespace
}  // namespace od
