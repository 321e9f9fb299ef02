/*
 * Checks the tool and mode tables, the routing of a click to its tracker and the tool groups
 * against literal expectations. The tests call free functions with plain numbers, need no view or
 * window and share no state, so their order does not matter. Two of them walk a table of cases and
 * name the failing row through SCOPED_TRACE; the other walks the number ranges themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "Views/ImageViews/ODToolIdentifiers.h"

namespace od {
namespace {

// A std::string must not be built from a null pointer, so null becomes a word first. Comparing
// strings also makes EXPECT_EQ look at the text and not at the addresses of two literals.
std::string orNone(const char* s) { return s ? s : "none"; }

// The tracker a click reaches: Space's hand over anything, Option's eyedropper over the
// current tool, the special mode before the tool, and nothing for tool 7, numbers past 34
// and the special kinds without a tracker.
TEST(ToolIdentifiers, ClicksReachTheTrackerOfTheEffectiveToolOrMode) {
  struct Case {
    std::int32_t tool, special;
    bool space, option;
    const char* tracker;
  };
  const Case cases[] = {
      {11, 0, true, false, "trackMouseForHandToolWithEvent"},
      {11, 0, true, true, "trackMouseForHandToolWithEvent"},
      {11, 0, false, true, "trackMouseForEyedropperToolWithEvent"},
      {11, 0, false, false, "trackMouseForOneClickToolWithEvent"},
      {5, 0, false, false, "trackMouseForSelectionToolWithEvent"},
      {0, 0, false, false, "trackMouseForTextToolWithEvent"},
      {7, 0, false, false, nullptr},
      {35, 0, false, false, nullptr},
      {-1, 0, false, false, nullptr},
      {9, 5, false, false, "trackMouseForUnskewWithEvent"},
      {9, 5, true, false, "trackMouseForHandToolWithEvent"},
      {9, 2, false, false, nullptr},
      {9, 10, false, false, nullptr},
      {9, -1, false, false, nullptr},
      {9, 12, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tool " << c.tool << " kind " << c.special << " space " << c.space
                                      << " option " << c.option);
    EXPECT_EQ(orNone(trackerForClick(c.tool, c.special, c.space, c.option)), orNone(c.tracker));
  }
  // With both flags set the result is 1 and not 10, which pins the order of the two tests inside
  // effectiveToolNumber.
  EXPECT_EQ(effectiveToolNumber(22, true, true), 1);
  EXPECT_EQ(effectiveToolNumber(22, false, true), 10);
  EXPECT_EQ(effectiveToolNumber(22, false, false), 22);
}

TEST(ToolIdentifiers, TablesNameEveryToolAndMode) {
  for (std::int32_t t = 0; t <= 34; ++t) {
    const ODToolDescription* d = toolDescription(t);
    // ASSERT and not EXPECT: the next line dereferences the pointer, so a null has to end the test
    // here.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->number, t);
  }
  EXPECT_EQ(orNone(toolDescription(3)->settings), "ODSelectionOptionsDialog");
  EXPECT_EQ(orNone(toolDescription(28)->settings), "ODSoftBrushPalette");
  EXPECT_EQ(orNone(toolDescription(13)->settings), "none");
  for (std::int32_t k = -1; k <= 11; ++k) EXPECT_EQ(specialToolKindDescription(k)->kind, k);
  EXPECT_EQ(orNone(specialToolKindDescription(7)->title), "Rotation");
  EXPECT_EQ(orNone(specialToolKindDescription(10)->title), "Adjust");
  EXPECT_EQ(orNone(specialToolKindDescription(2)->title), "none");
  EXPECT_EQ(specialToolKindDescription(-2), nullptr);
}

TEST(ToolIdentifiers, GroupsHoldTheirNumbers) {
  struct Case {
    const char* name;
    // A plain function pointer lets one loop run each group's predicate over the same numbers.
    bool (*member)(std::int32_t);
    std::vector<std::int32_t> tools;
  };
  const Case cases[] = {
      {"arrow keys move the selection", isArrowKeySelectionTool, {2, 3, 4, 6}},
      {"a selection stops scrolling", isSelectionKeepingArrowKeysTool, {2, 3, 4, 20, 25}},
      {"selection tracker", isSelectionTrackerTool, {2, 3, 4, 5, 6}},
      {"shapes", isShapeTool, {14, 15, 16, 17, 18, 19}},
      {"brushes", isBrushTool, {28, 29, 30, 31, 32, 33}},
      {"one click", isOneClickTool, {11, 21, 26, 27}},
      {"text tracker", isTextTrackerTool, {0, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> members;
    // The walk runs two numbers past either end of 0 to 34, so a predicate that accepts a number
    // that is no tool fails as well. It goes upward, which is why the expected lists are sorted.
    for (std::int32_t t = -2; t <= 36; ++t)
      if (c.member(t)) members.push_back(t);
    EXPECT_EQ(members, c.tools);
  }
}

}  // namespace
}  // namespace od
