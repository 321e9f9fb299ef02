#include "Browser/Metadata/ODBrowserPreviewRules.h"

#include <gtest/gtest.h>

namespace od {
namespace {

bool sameRect(CGRect a, CGRect b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

TEST(BrowserPreviewRules, CellsSitSideBySideInsetAndNewOnesGrowFromTheirCentre) {
  struct Case {
    CGSize area;
    std::size_t columns, index;
    CGRect frame, initial;
  };
  const Case cases[] = {
      {{600, 400}, 1, 0, {4, 4, 592, 392}, {299, 199, 2, 2}},
      {{600, 400}, 2, 0, {4, 4, 292, 392}, {149, 199, 2, 2}},
      {{600, 400}, 2, 1, {304, 4, 292, 392}, {449, 199, 2, 2}},
      {{600, 300}, 3, 2, {404, 4, 192, 292}, {499, 149, 2, 2}},
  };
  for (const Case& c : cases) {
    const CGRect f = previewViewFrameAtIndex(c.area, c.columns, c.index);
    const CGRect i = previewViewInitialFrameAtIndex(c.area, c.columns, c.index);
    EXPECT_TRUE(sameRect(f, c.frame)) << c.columns << " " << c.index;
    EXPECT_TRUE(sameRect(i, c.initial)) << c.columns << " " << c.index;
    EXPECT_TRUE(previewFrameLiesInArea(f, c.area));
  }
  EXPECT_FALSE(previewFrameLiesInArea(CGRectMake(590, 4, 20, 20), CGSize{600, 400}));
}

TEST(BrowserPreviewRules, ANewSelectionKeepsThePreviewsOfItemsShownBefore) {
  using Plan = std::vector<std::optional<std::size_t>>;
  const std::vector<char> ab{'A', 'B'}, bc{'B', 'C'}, de{'D', 'E'};
  // B moves from 1 to 0 and keeps its preview; C gets a new one.
  EXPECT_EQ(reusedPreviews(ab, bc, 2), (Plan{std::size_t(1), std::nullopt}));
  EXPECT_TRUE(previewLayoutAnimates(ab, bc));
  // A wholly new set: new previews, laid out without animation.
  EXPECT_EQ(reusedPreviews(ab, de, 2), (Plan{std::nullopt, std::nullopt}));
  EXPECT_FALSE(previewLayoutAnimates(ab, de));
  // An old item past the previews that existed has none to give.
  EXPECT_EQ(reusedPreviews(ab, bc, 1), (Plan{std::nullopt, std::nullopt}));
}

TEST(BrowserPreviewRules, PinsGroupItemsByTheirExactCoordinateUpToTheLimit) {
  const auto many = [](std::size_t n) {
    std::vector<CLLocationCoordinate2D> list;
    for (std::size_t i = 0; i < n; ++i) list.push_back({double(i) * 0.5 - 40, 10});
    return list;
  };
  // Two items at one place are one pin; an item without a position has none.
  const auto two = previewMapPinGroups({{48.1, 11.5}, {1000, 1000}, {48.1, 11.5}, {52.5, 13.4}}, true);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::vector<std::vector<std::size_t>>{{0, 2}, {3}}));
  ASSERT_TRUE(previewMapPinGroups(many(99), true));
  EXPECT_EQ(previewMapPinGroups(many(99), true)->size(), 99u);
  // One more leaves the map as it was, unless the pins are not limited.
  EXPECT_FALSE(previewMapPinGroups(many(100), true));
  ASSERT_TRUE(previewMapPinGroups(many(100), false));
  EXPECT_EQ(previewMapPinGroups(many(100), false)->size(), 100u);
}

TEST(BrowserPreviewRules, TheDividerOpensAtTheKeptFraction) {
  EXPECT_DOUBLE_EQ(previewDividerPosition(0.25, 800), 200);
  EXPECT_DOUBLE_EQ(previewDividerPosition(0, 800), 320);
  EXPECT_DOUBLE_EQ(previewDividerPosition(1, 800), 320);
}

}  // namespace
}  // namespace od
