// The special modes' guards and keys without a window: which mode asks, what a guard
// does with each state, and which key with which modifiers applies or resets.
#include <gtest/gtest.h>

#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Controllers/ImageWindow/ODSpecialModeRules.h"

namespace od {
namespace {

// Runs each state through both guards, since the same state can pass one and not the other: kind 5
// without changes goes ahead on navigation but is left first on closing.
TEST(SpecialModeRules, GuardsAskOnlyForUnappliedChangesOfTheFourModes) {
  using G = ODSpecialModeGuard;
  struct Case {
    std::int32_t kind;
    // changing reaches only closeGuard; navigationGuard has no such argument, so the two rows for
    // kind 5 with changes differ only in the close result.
    bool changes, filter, changing;
    G navigation, close;
  };
  const Case cases[] = {
      {0, true, true, false, G::proceed, G::proceed},
      {-1, true, true, false, G::proceed, G::proceed},
      {5, true, false, false, G::ask, G::ask},
      {5, true, false, true, G::ask, G::proceed},  // the replacement's own close
      {5, false, false, false, G::proceed, G::cancelThenProceed},
      {9, true, false, false, G::proceed, G::cancelThenProceed},  // no filter chosen yet
      {9, true, true, false, G::ask, G::ask},
      {10, false, false, false, G::proceed, G::cancelThenProceed},
      {10, true, false, false, G::ask, G::ask},
      {11, true, false, false, G::ask, G::ask},
      {11, false, false, false, G::proceed, G::cancelThenProceed},
      {8, true, false, false, G::proceed, G::cancelThenProceed},  // no question of its own
  };
  for (const Case& c : cases) {
    // Adds the row's state to a failure, as the rows have no names.
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " changes " << c.changes << " filter " << c.filter);
    EXPECT_EQ(navigationGuard(c.kind, c.changes, c.filter), c.navigation);
    EXPECT_EQ(closeGuard(c.kind, c.changing, c.changes, c.filter), c.close);
  }
  EXPECT_EQ(specialModeQuestion(5), "Would you like to apply the unskew?");
  EXPECT_EQ(specialModeQuestion(9), "Would you like to apply the Core Image Filter?");
  EXPECT_EQ(specialModeQuestion(10), "Would you like to apply the adjustment ?");
  EXPECT_EQ(specialModeQuestion(11), "Would you like to apply the transform?");
  // Kind 8 is a mode that is on but has no question, which is why its row never expects ask.
  EXPECT_FALSE(specialModeQuestion(8));
}

// Pairs each key with modifiers that count and modifiers that cancel it: Return applies alone but
// does nothing with Control or Command, and Delete with both Control and Option does nothing.
TEST(SpecialModeRules, KeysApplyAndResetByTheirModifiers) {
  using K = ODSpecialModeKey;
  struct Case {
    std::uint32_t key;
    bool control, option, command;
    K expected;
  };
  const Case cases[] = {
      {13, false, false, false, K::apply},          {3, false, false, false, K::apply},
      {13, true, false, false, K::none},            {13, false, false, true, K::none},
      {127, false, false, false, K::reset},         {127, true, false, false, K::reset},
      {63272, true, false, false, K::reset},        {63272, false, false, false, K::none},
      {127, false, true, false, K::resetToCorners}, {63272, false, true, false, K::resetToCorners},
      {127, true, true, false, K::none},            {127, false, false, true, K::none},
      {'a', false, false, false, K::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(specialModeKey(c.key, c.control, c.option, c.command), c.expected)
        << c.key << " control " << c.control << " option " << c.option << " command " << c.command;
}

// The job carries count x 16 bytes; a count the data does not hold is refused.
TEST(SpecialModeRules, UnskewJobPointsRoundTripAndHostileCountsAreRefused) {
  // Fractional coordinates show that the values come back exactly, not rounded to whole pixels.
  const std::vector<CGPoint> points = {{1.5, 2}, {300, 4}, {290.25, 200}, {3, 180}};
  const ODUnskewJob job = unskewJobForPoints(points);
  EXPECT_EQ(job.count, 4);
  // Four points of two 8-byte coordinates each: 4 * 16 = 64.
  EXPECT_EQ(job.pointsData.size(), 64u);
  EXPECT_EQ(unskewJobPoints(job), points);
  // Three ways a count can disagree with the 64 bytes: 5 would need 80, -1 is negative, and 2^60
  // times 16 is 2^64, which wraps to 0 in 64-bit arithmetic, so a check that only multiplies could
  // miss it.
  for (std::int64_t count : {std::int64_t(5), std::int64_t(-1), std::int64_t(1) << 60}) {
    ODUnskewJob bad = job;
    bad.count = count;
    EXPECT_FALSE(unskewJobPoints(bad)) << count;
  }
  ODUnskewJob shortData = job;
  // One byte short while the count still says 4, so the last point would be incomplete.
  shortData.pointsData.resize(63);
  EXPECT_FALSE(unskewJobPoints(shortData));
}

}  // namespace
}  // namespace od
