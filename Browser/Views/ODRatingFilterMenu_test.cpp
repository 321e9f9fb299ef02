// The rating filter menu: its items by position in each form, and each position's choice
// landing in the data source's filter of its group.
#include "Browser/Views/ODRatingFilterMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

std::vector<QString> titles(const QMenu& menu) {
  std::vector<QString> list;
  for (QAction* a : menu.actions()) list.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
  return list;
}

TEST(RatingFilterMenu, PositionsInEachForm) {
  ensureTestApplication();
  const std::vector<QString> ratings = {"All ratings",        "\u2605 or better",         "\u2605\u2605 or better",
                                        "\u2605\u2605\u2605 or better", "\u2605\u2605\u2605\u2605 or better",
                                        "\u2605\u2605\u2605\u2605\u2605", "-"};
  QMenu plain, kinds, full;
  addFilterByRatingItemsToMenu(&plain, false, false, {});
  EXPECT_EQ(titles(plain), ratings);
  addFilterByRatingItemsToMenu(&kinds, true, false, {});
  auto expected = ratings;
  expected.insert(expected.end(), {"Files and folders", "Files only", "-"});
  EXPECT_EQ(titles(kinds), expected);

  std::vector<int> heard;
  addFilterByRatingItemsToMenu(&full, [&heard](int position) { heard.push_back(position); });
  expected.insert(expected.end(), {"Geotagged and untagged", "Geotagged only", "Untagged only", "-", "All Files",
                                   "Damaged Files", "Files with Warnings", "-"});
  EXPECT_EQ(titles(full), expected);
  for (int position : {0, 3, 8, 11, 16}) full.actions()[position]->trigger();
  EXPECT_EQ(heard, (std::vector<int>{0, 3, 8, 11, 16}));
}

TEST(RatingFilterMenu, EachPositionSetsItsGroupsFilter) {
  auto source = ODItemDataSource::make();
  // One tick in every group: nothing filtered (as at launch) ticks the choices that let
  // everything through; a filter ticks itself in place of its group's.
  const auto ticked = [&source] {
    std::vector<int> list;
    for (int position = 0; position < 18; ++position)
      if (isFilterMenuPositionChosen(*source, position)) list.push_back(position);
    return list;
  };
  EXPECT_EQ(ticked(),
            (std::vector<int>{0, kODFilterFilesAndFolders, kODFilterGeotaggedAndUntagged, kODFilterAllFiles}));
  applyFilterMenuPosition(*source, kODFilterDamagedFiles);
  EXPECT_EQ(ticked(),
            (std::vector<int>{0, kODFilterFilesAndFolders, kODFilterGeotaggedAndUntagged, kODFilterDamagedFiles}));
  for (int position : {4, 8, 12, 15}) applyFilterMenuPosition(*source, position);
  applyFilterMenuPosition(*source, 6);  // a separator changes nothing
  EXPECT_EQ(source->filterByRating(), 4);
  EXPECT_EQ(source->filterByFileFolder(), kODFilterFilesOnly);
  EXPECT_EQ(source->filterByGPS(), kODFilterUntaggedOnly);
  EXPECT_EQ(source->filterByImageVerify(), kODFilterDamagedFiles);
  for (int position = 0; position < 18; ++position)
    EXPECT_EQ(isFilterMenuPositionChosen(*source, position), position == 4 || position == 8 || position == 12 || position == 15)
        << position;
}

}  // namespace
}  // namespace od
