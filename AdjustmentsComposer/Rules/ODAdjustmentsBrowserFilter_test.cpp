/*
 * Drives the filter through menu positions and cell tags, and checks three places where a choice
 * can land: the data sources, the stored label mask and the title or menu state read back. Two
 * recording targets stand in for the data sources; the first also supplies titles and states, the
 * second shows that writes reach beyond the first. The stored mask is static state outside the
 * filter object, so the fixture clears it around each test. The two title tests call free
 * functions and need no fixture.
 */
#include "AdjustmentsComposer/Rules/ODAdjustmentsBrowserFilter.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Keeps the last value handed over and counts the setter calls, so a test can tell a rewrite of
// the same value from no call.
struct RecordingTarget : ODAdjustmentsBrowserFilterTarget {
  std::int32_t rating = 0;
  std::int64_t label = 0;
  int ratingSets = 0, labelSets = 0;
  std::int32_t filterByRating() const override { return rating; }
  void setFilterByRating(std::int32_t r) override {
    rating = r;
    ++ratingSets;
  }
  std::int64_t filterByLabel() const override { return label; }
  void setFilterByLabel(std::int64_t m) override {
    label = m;
    ++labelSets;
  }
};

// The label mask lives in the user defaults and would leak from one test into the next, so it is
// removed before and after each.
class AdjustmentsBrowserFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserDefaults::standardUserDefaults().removeObjectForKey(kODAdjustmentsBrowserFilterByLabelsKey);
    filter.setDataSources({&first, &second});
  }
  void TearDown() override {
    UserDefaults::standardUserDefaults().removeObjectForKey(kODAdjustmentsBrowserFilterByLabelsKey);
  }
  // Declared before the filter and so destroyed after it: the filter holds plain pointers to both.
  RecordingTarget first, second;
  ODAdjustmentsBrowserFilter filter;
};

TEST(AdjustmentsBrowserFilterTitle, SumsUpRatingAndLabelFilters) {
  // Edge masks: 255 counts as no filter, 254 lacks one bit of it and does filter, and 256 sets
  // only bit 8, the ninth cell, which is neither 0 nor 255.
  struct Case {
    std::int32_t rating;
    std::int64_t labels;
    const char* title;
  } cases[] = {
      {0, 0, "Show All"},         {0, 255, "Show All"},          {3, 0, "Filter by Rating"},
      {5, 255, "Filter by Rating"}, {0, 8, "Filter by Label"},   {0, 254, "Filter by Label"},
      {2, 8, "Complex Filter"},   {1, 256, "Complex Filter"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(adjustmentsFilterTitle(c.rating, c.labels), c.title) << c.rating << " " << c.labels;
}

TEST(AdjustmentsBrowserFilterTitle, MenuTitlesByPosition) {
  // The index is the menu position, so the empty strings at 0 and 8 must stay in place.
  const char* expected[] = {"", "All ratings", "\u2605 or better", "\u2605\u2605 or better",
                            "\u2605\u2605\u2605 or better", "\u2605\u2605\u2605\u2605 or better",
                            "\u2605\u2605\u2605\u2605\u2605", "All labels", ""};
  for (int p = 0; p <= 8; ++p) EXPECT_EQ(adjustmentsFilterMenuTitle(p), expected[p]) << p;
}

TEST_F(AdjustmentsBrowserFilterTest, RatingPositionsReachEveryDataSource) {
  // Position p gives rating p − 1: 6 gives 5, 4 gives 3, 1 gives 0. The rows from 0 on lie outside
  // 1 to 6 and are refused.
  struct Case {
    int position;
    bool acted;
    std::int32_t rating;
  } cases[] = {{6, true, 5}, {4, true, 3}, {1, true, 0}, {0, false, 0}, {7, false, 0}, {-1, false, 0}, {9, false, 0}};
  for (const Case& c : cases) {
    // Reset for each row, or a refused position would seem to set the rating left by the row
    // before. Position 1 also ends at 0; only the returned flag tells it from a refusal.
    first.rating = second.rating = 0;
    EXPECT_EQ(filter.filterByRatingDidChange(c.position), c.acted) << c.position;
    EXPECT_EQ(first.rating, c.rating) << c.position;
    EXPECT_EQ(second.rating, c.rating) << c.position;
  }
  filter.filterByRatingDidChange(4);
  EXPECT_EQ(filter.popupTitle(), "Filter by Rating");
}

TEST_F(AdjustmentsBrowserFilterTest, AllLabelsTogglesBetweenNoneAndEvery) {
  // Writes the stored mask alone; the targets hear of labels only through the filter's own
  // methods.
  ODAdjustmentsBrowserFilter::setLabels(255);
  filter.filterByLabelsDidChange(kODFilterMenuAllLabelsPosition);
  EXPECT_EQ(ODAdjustmentsBrowserFilter::labels(), 0);
  EXPECT_EQ(first.label, 0);
  EXPECT_EQ(second.label, 0);
  for (bool selected : filter.menuState().cellSelected) EXPECT_FALSE(selected);

  filter.filterByLabelsDidChange(kODFilterMenuAllLabelsPosition);
  EXPECT_EQ(ODAdjustmentsBrowserFilter::labels(), 255);
  EXPECT_EQ(first.label, 255);
  EXPECT_EQ(second.label, 255);
  const auto state = filter.menuState();
  // Stops at tag 7, since 255 covers bits 0 to 7; the cell with tag 8 is not asserted.
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(state.cellSelected[std::size_t(t)]) << t;
  EXPECT_TRUE(state.allLabelsOn);
  // With rating 0, the full mask 255 reads the same as no label filter.
  EXPECT_EQ(filter.popupTitle(), "Show All");

  // A mask other than 255 turns into 255.
  ODAdjustmentsBrowserFilter::setLabels(8);
  filter.filterByLabelsDidChange(kODFilterMenuAllLabelsPosition);
  EXPECT_EQ(ODAdjustmentsBrowserFilter::labels(), 255);
}

TEST_F(AdjustmentsBrowserFilterTest, LabelCellFlipsItsBit) {
  // Tag 3 flips bit 3 of an empty mask, giving 8. That filters, so "All labels" is off and the
  // call returns false.
  EXPECT_FALSE(filter.labelsDidChange(3));
  EXPECT_EQ(ODAdjustmentsBrowserFilter::labels(), 8);
  EXPECT_EQ(first.label, 8);
  EXPECT_EQ(second.label, 8);
  EXPECT_EQ(filter.popupTitle(), "Filter by Label");
  // Set directly on the target: the title is worked out from the first data source at each call,
  // with no notice needed.
  first.rating = 2;
  EXPECT_EQ(filter.popupTitle(), "Complex Filter");
  // The same cell again clears its bit: no label filter, "All labels" on.
  EXPECT_TRUE(filter.labelsDidChange(3));
  EXPECT_EQ(first.label, 0);
  // Tags outside the grid change nothing.
  first.labelSets = 0;
  filter.labelsDidChange(9);
  filter.labelsDidChange(-1);
  EXPECT_EQ(first.labelSets, 0);
  EXPECT_EQ(ODAdjustmentsBrowserFilter::labels(), 0);
}

TEST_F(AdjustmentsBrowserFilterTest, GridItemHandsTheStoredLabels) {
  // Bits 1 and 4, stored without telling the targets; choosing the grid item is what passes them
  // on.
  ODAdjustmentsBrowserFilter::setLabels(0b10010);
  filter.filterByLabelsDidChange(kODFilterMenuLabelGridPosition);
  EXPECT_EQ(first.label, 0b10010);
  EXPECT_EQ(second.label, 0b10010);
  // Other positions leave the labels alone.
  first.labelSets = 0;
  // Position 3 is a rating item. The call count is checked, as a rewrite of the same mask would
  // not show in the value.
  filter.filterByLabelsDidChange(3);
  EXPECT_EQ(first.labelSets, 0);
}

TEST_F(AdjustmentsBrowserFilterTest, OpeningTheMenuFollowsTheFirstDataSource) {
  // Differs from the first target's mask on purpose, to show which of the two wins when the menu
  // opens.
  ODAdjustmentsBrowserFilter::setLabels(1);
  first.rating = 3;
  first.label = 0b101000;
  const auto state = filter.menuWillOpen();
  EXPECT_EQ(ODAdjustmentsBrowserFilter::labels(), 0b101000);
  // Rating 3 ticks position 4 alone; the array starts at position 1, hence p − 1.
  for (int p = 1; p <= 6; ++p) EXPECT_EQ(state.ratingOn[std::size_t(p - 1)], p == 4) << p;
  for (int t = 0; t < kODFilterLabelCellCount; ++t)
    EXPECT_EQ(state.cellSelected[std::size_t(t)], t == 3 || t == 5) << t;
  EXPECT_FALSE(state.allLabelsOn);
  EXPECT_TRUE(state.gridOn);

  first.label = 255;
  const auto all = filter.menuWillOpen();
  EXPECT_TRUE(all.allLabelsOn);
  EXPECT_FALSE(all.gridOn);
}

TEST_F(AdjustmentsBrowserFilterTest, WithoutDataSourcesNothingIsFiltered) {
  ODAdjustmentsBrowserFilter empty;
  ODAdjustmentsBrowserFilter::setLabels(8);
  EXPECT_EQ(empty.popupTitle(), "");
  // True means that the position is a rating item, not that a data source received it.
  EXPECT_TRUE(empty.filterByRatingDidChange(6));
  // The toggle works on the stored mask even without targets: 8 is not 255, so it becomes 255, and
  // opening the menu leaves that alone.
  empty.filterByLabelsDidChange(kODFilterMenuAllLabelsPosition);
  empty.menuWillOpen();
  // The stored labels are not taken from a data source that is not there.
  EXPECT_EQ(ODAdjustmentsBrowserFilter::labels(), 255);
}

TEST_F(AdjustmentsBrowserFilterTest, LabelsSurviveARestartAndForeignValuesKeepToTheGrid) {
  filter.labelsDidChange(3);
  filter.labelsDidChange(5);
  // Asserted because the reread below relies on the values having been written out.
  ASSERT_TRUE(UserDefaults::standardUserDefaults().synchronize());
  UserDefaults reread(UserDefaults::kApplicationDomain);
  // Cells 3 and 5 add up: 8 + 32 = 40.
  EXPECT_EQ(reread.integerForKey(kODAdjustmentsBrowserFilterByLabelsKey), 0b101000);
  // A foreign stored value is read within the grid's bits.
  UserDefaults::standardUserDefaults().setObject(PropertyValue(std::int64_t(-1)), kODAdjustmentsBrowserFilterByLabelsKey);
  // −1 has all 64 bits set; reading keeps bits 0 to 8, one for each of the nine cells.
  EXPECT_EQ(ODAdjustmentsBrowserFilter::labels(), 0x1FF);
}

}  // namespace
}  // namespace od
