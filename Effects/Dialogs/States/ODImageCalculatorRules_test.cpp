#include "Effects/Dialogs/States/ODImageCalculatorRules.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(ODImageCalculatorRules, TheOpenerComesFirstAndTheLastAfterItSecond) {
  struct Case {
    std::vector<bool> movie;
    std::size_t initial;
    std::vector<std::size_t> offered;
    std::size_t first, second;
  } cases[] = {
      // A, B, C opened in that order.
      {{false, false, false}, 0, {0, 1, 2}, 0, 2},  // from A: A and C
      {{false, false, false}, 2, {0, 1, 2}, 2, 0},  // from C: C and A
      {{false, false, false}, 1, {0, 1, 2}, 1, 2},  // from B: B and C
      // A movie between them is not offered.
      {{false, true, false}, 0, {0, 2}, 0, 1},
      {{false, false, true}, 0, {0, 1}, 0, 1},
      // One image alone is both operands.
      {{false}, 0, {0}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto o = ODImageCalculatorRules::operands(c.movie, c.initial);
    EXPECT_EQ(o.offered, c.offered) << c.initial;
    EXPECT_EQ(o.first, c.first) << c.initial;
    EXPECT_EQ(o.second, c.second) << c.initial;
  }
}

}  // namespace
}  // namespace od
