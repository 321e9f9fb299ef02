/*
 * Runs the palette rules over one table of depths and indexes, then checks the tolerance limits
 * and the index text.
 */
#include "Effects/Dialogs/States/ODPaletteChoiceRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace od {
namespace {

using PaletteChoice = ODPaletteChoiceRules;

TEST(ODPaletteChoiceRules, GridSizesAndIndexesFollowTheDepth) {
  // held is the index expected back: at 4 bits the last entry is 15, so 16 becomes 15 and 10
  // stays.
  struct Case {
    int bits, elements, rows;
    bool palette;
    std::int64_t index, held;
  } cases[] = {{1, 2, 1, true, 5, 1},        {2, 4, 1, true, -3, 0},     {4, 16, 2, true, 10, 10},
               {4, 16, 2, true, 16, 15},     {8, 256, 8, true, 300, 255}, {8, 256, 8, true, -2, 0},
               {8, 256, 8, true, std::numeric_limits<std::int64_t>::max(), 255},
               // Depths without a grid of their own still hold their index to the table.
               {3, 0, 0, true, 9, 7},        {24, 0, 0, false, 300, 0},  {32, 0, 0, false, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, index " << c.index);
    EXPECT_EQ(PaletteChoice::numberOfElements(c.bits), c.elements);
    EXPECT_EQ(PaletteChoice::numberOfRows(c.bits), c.rows);
    EXPECT_EQ(PaletteChoice::isPaletteDisplay(c.bits), c.palette);
    // The largest 64-bit index must end at 255; narrowed to 32 bits before the clamp it would be
    // -1 and end at 0.
    EXPECT_EQ(PaletteChoice::clampIndex(c.index, c.bits), c.held);
  }
  EXPECT_EQ(PaletteChoice::clampTolerance(300), 255);
  EXPECT_EQ(PaletteChoice::clampTolerance(-4), 0);
  EXPECT_EQ(PaletteChoice::indexText(17, 8), "Index: 17");
  EXPECT_EQ(PaletteChoice::indexText(17, 24), "");
}

}  // namespace
}  // namespace od
