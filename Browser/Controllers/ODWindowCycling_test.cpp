#include "Browser/Controllers/ODWindowCycling.h"

#include <gtest/gtest.h>

namespace od {
namespace {

// Windows in the program's order; false marks a panel or dialog.
TEST(WindowCycling, TakesTheEligibleWindowsInTheirOrder) {
  struct Case {
    std::vector<bool> eligible;
    std::optional<std::size_t> key;
    bool forward;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      // Three image windows, a panel, then the key browser last.
      {{true, true, true, false, true}, 4, true, 0},
      {{true, true, true, false, true}, 4, false, 2},
      {{true, true, true, false, true}, 0, false, 4},
      {{true, false, true}, 0, true, 2},  // the panel between is passed over
      {{true}, 0, true, 0},               // one window: itself
      {{true}, 0, false, 0},
      {{true, false}, 1, true, std::nullopt},  // a panel is key
      {{true, true}, std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cycledWindowIndex(c.eligible, c.key, c.forward), c.expected)
        << "key " << (c.key ? long(*c.key) : -1) << (c.forward ? " forward" : " back");
}

TEST(WindowCycling, HasWindowsToCycleThroughFromTwoEligibleOnes) {
  EXPECT_TRUE(windowsToCycleThrough({true, false, true}));
  EXPECT_FALSE(windowsToCycleThrough({true}));          // one window: nowhere to go
  EXPECT_FALSE(windowsToCycleThrough({true, false}));   // beside a panel only
  EXPECT_FALSE(windowsToCycleThrough({}));
}

}  // namespace
}  // namespace od
