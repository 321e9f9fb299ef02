#include "Browser/Metadata/ODBrowserPreviewRules.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/OrderedDictionary.h"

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
  // A pane not laid out yet: the growing preview still starts at a finite 2 x 2 square.
  EXPECT_TRUE(sameRect(previewViewInitialFrameAtIndex(CGSize{0, 0}, 2, 1), CGRectMake(-1, -1, 2, 2)));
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

using Tabs = std::vector<ODPreviewTabEntry>;

std::vector<std::int64_t> ids(const Tabs& list) {
  std::vector<std::int64_t> out;
  for (const ODPreviewTabEntry& e : list) out.push_back(e.id);
  return out;
}

PropertyValue entry(PropertyValue id, PropertyValue use) {
  auto d = ODOrderedDictionary::dictionary();
  d->setObject(std::move(id), "ID");
  d->setObject(std::move(use), "Use");
  return PropertyValue(d);
}

TEST(BrowserPreviewRules, AStoredTabListIsReadSafely) {
  const Tabs factory = previewTabList(PropertyValue());
  EXPECT_EQ(ids(factory), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(previewTabTags(factory), (std::vector<std::int64_t>{0, 1, 3, 5}));
  EXPECT_EQ(previewTabList(PropertyValue(previewTabListValue(factory))), factory);
  EXPECT_EQ(previewTabList(PropertyValue("tabs")), factory);
  // Repeated, unknown and malformed entries go; the missing tabs follow, not in use.
  const Tabs read = previewTabList(PropertyValue(PropertyValue::Array{
      entry(6, true), entry(6, false), entry(9, true), entry(0, true), entry("3", true), PropertyValue(5),
      entry(2, std::int64_t(1)), entry(7, PropertyValue())}));
  EXPECT_EQ(read, (Tabs{{6, true}, {2, true}, {7, false}, {1, false}, {3, false}, {4, false}, {5, false}}));
  EXPECT_EQ(previewTabTags(read), (std::vector<std::int64_t>{0, 6, 2}));
}

TEST(BrowserPreviewRules, TheFirstTabFallsBackToTheImage) {
  const std::vector<std::int64_t> tags{0, 1, 3, 5};
  EXPECT_EQ(previewDefaultTab(3, tags), 3);
  EXPECT_EQ(previewDefaultTab(2, tags), 0);  // not in use
  EXPECT_EQ(previewDefaultTab(9, tags), 0);  // no such tab
}

TEST(BrowserPreviewRules, TabsMoveAsABlockAndStepAmongTheShownOnes) {
  const Tabs factory = previewTabList(PropertyValue());
  struct Case {
    std::vector<std::size_t> rows;
    std::size_t drop;
    std::vector<std::int64_t> order;
  } cases[] = {
      {{4}, 0, {5, 1, 2, 3, 4, 6, 7}},      // the map to the top
      {{4}, 4, {1, 2, 3, 4, 5, 6, 7}},      // onto the gap above itself
      {{4}, 5, {1, 2, 3, 4, 5, 6, 7}},      // and below itself
      {{0, 2}, 7, {2, 4, 5, 6, 7, 1, 3}},   // two rows to the end, in their order
      {{1, 5}, 4, {1, 3, 4, 2, 6, 5, 7}},   // rows on both sides of the drop
      {{9}, 0, {1, 2, 3, 4, 5, 6, 7}},      // no such row
  };
  for (const Case& c : cases) EXPECT_EQ(ids(movePreviewTabs(factory, c.rows, c.drop)), c.order) << c.drop;
  // One step passes the hidden tabs between two shown ones.
  EXPECT_EQ(ids(stepPreviewTab(factory, 5, -1)), (std::vector<std::int64_t>{1, 2, 5, 3, 4, 6, 7}));
  EXPECT_EQ(ids(stepPreviewTab(factory, 1, +1)), (std::vector<std::int64_t>{2, 3, 1, 4, 5, 6, 7}));
  EXPECT_EQ(stepPreviewTab(factory, 1, -1), factory);
  EXPECT_EQ(stepPreviewTab(factory, 5, +1), factory);
  EXPECT_EQ(stepPreviewTab(factory, 8, -1), factory);
}

}  // namespace
}  // namespace od
