/*
 * Checks the arrow steps, the range ends and the rounding of stored values against worked numbers.
 */
#include "Effects/Dialogs/States/ODSharpeningDialogRules.h"

#include <gtest/gtest.h>

namespace od::sharpening {
namespace {

TEST(SharpeningDialogRules, ArrowStepsStopAtTheRanges) {
  // steps is scaled by the rule's own step: 3 - 10 × 1 = -7 stops at 0.1, while 2.0 + 1 × 0.1
  // gives 2.1.
  struct Case {
    bool unsharp;
    int tag;
    double current;
    bool up;
    int steps;
    double expected;
  } cases[] = {
      {true, 100, 0.1, false, 1, 0.1},   {true, 100, 99.5, true, 10, 100}, {true, 100, 2.0, true, 1, 2.1},
      {true, 101, 1, false, 10, 1},      {true, 101, 55, true, 1, 56},     {true, 102, 250, true, 10, 255},
      {false, 100, 199.5, true, 1, 200}, {false, 100, 3, false, 10, 0.1},  {false, 101, 1, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.unsharp ? "unsharp " : "contrast ") << c.tag << " " << c.current);
    const auto rule = c.unsharp ? unsharpMaskRule(c.tag) : localContrastRule(c.tag);
    // The rule is optional, so a missing one must end the test before it is read below.
    ASSERT_TRUE(rule);
    EXPECT_DOUBLE_EQ(steppedValue(*rule, c.current, c.up, c.steps), c.expected);
  }
  EXPECT_FALSE(unsharpMaskRule(103));
  EXPECT_FALSE(localContrastRule(102));
}

TEST(SharpeningDialogRules, StoredValuesAndMethodCeilings) {
  EXPECT_DOUBLE_EQ(storedHundredths(1.234), 1.23);
  // std::round takes halves away from zero, so 55.5 becomes 56.
  EXPECT_DOUBLE_EQ(storedWhole(55.5), 56);
  EXPECT_EQ(maxSharpenValue(true), 1000);
  EXPECT_EQ(maxSharpenValue(false), 50);
}

}  // namespace
}  // namespace od::sharpening
