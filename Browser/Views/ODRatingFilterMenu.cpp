/*
 * Builds the rating filter menu and translates between its positions and the data source's filters
 * in both directions. A position counts every entry, separators included, and the same number goes
 * to the callback, into the filter and into the question of which item is ticked. The order of the
 * groups and titles therefore fixes the numbers, and must change together with the constants.
 */
#include "Browser/Views/ODRatingFilterMenu.h"

#include <QAction>
#include <QMenu>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

// Adds one group and its separator. first must equal the number of entries already in the menu:
// six rating titles take 0 to 5, the separator takes 6, and the next group starts at 7. Each item
// keeps its own copy of the callback, which may be empty; choosing an item then does nothing.
void addFilterItems(QMenu* menu, int first, std::initializer_list<const char*> titles,
                    const std::function<void(int)>& chosen) {
  int position = first;
  for (const char* title : titles) {
    QAction* item = menu->addAction(QString::fromStdString(getLocalizedString(title)));
    QObject::connect(item, &QAction::triggered, item, [chosen, position] {
      if (chosen) chosen(position);
    });
    ++position;
  }
  menu->addSeparator();
}

}  // namespace

void addFilterByRatingItemsToMenu(QMenu* menu, bool fileAndFolders, bool geotags,
                                  const std::function<void(int)>& chosen) {
  addFilterItems(menu, 0,
                 {"All ratings", "\u2605 or better", "\u2605\u2605 or better", "\u2605\u2605\u2605 or better",
                  "\u2605\u2605\u2605\u2605 or better", "\u2605\u2605\u2605\u2605\u2605"},
                 chosen);
  // Returns even when geotags is set, since that group's positions are right only with the files
  // and folders group before it.
  if (!fileAndFolders) return;
  addFilterItems(menu, kODFilterFilesAndFolders, {"Files and folders", "Files only"}, chosen);
  if (geotags)
    addFilterItems(menu, kODFilterGeotaggedAndUntagged, {"Geotagged and untagged", "Geotagged only", "Untagged only"},
                   chosen);
}

void addFilterByRatingItemsToMenu(QMenu* menu, const std::function<void(int)>& chosen) {
  addFilterByRatingItemsToMenu(menu, true, true, chosen);
  addFilterItems(menu, kODFilterAllFiles, {"All Files", "Damaged Files", "Files with Warnings"}, chosen);
}

void applyFilterMenuPosition(ODItemDataSource& source, int position) {
  // In the rating group the position is the number of stars, so 4 filters for four stars or
  // better.
  if (position >= 0 && position <= 5) source.setFilterByRating(position);
  else if (position == kODFilterFilesAndFolders || position == kODFilterFilesOnly) source.setFilterByFileFolder(position);
  else if (position >= kODFilterGeotaggedAndUntagged && position <= kODFilterUntaggedOnly) source.setFilterByGPS(position);
  else if (position >= kODFilterAllFiles && position <= kODFilterFilesWithWarnings) source.setFilterByImageVerify(position);
}

bool isFilterMenuPositionChosen(const ODItemDataSource& source, int position) {
  // Every group ticks one choice: the filter in force, else the one that lets everything
  // through ("All ratings", "Files and folders", "Geotagged and untagged", "All Files").
  const auto within = [](std::int32_t value, int first, int last) { return value >= first && value <= last; };
  const std::int32_t rating = source.filterByRating(), kind = source.filterByFileFolder(), gps = source.filterByGPS(),
                     verify = source.filterByImageVerify();
  // With a rating filter of 3, position 3 is ticked and 0 is not; a value outside 1 to 5 ticks
  // position 0. The groups below fall back to their first item in the same way.
  if (within(position, kODFilterAllRatings, 5))
    return position == (within(rating, 1, 5) ? rating : kODFilterAllRatings);
  if (position == kODFilterFilesAndFolders || position == kODFilterFilesOnly)
    return position == (kind == kODFilterFilesOnly ? kODFilterFilesOnly : kODFilterFilesAndFolders);
  if (within(position, kODFilterGeotaggedAndUntagged, kODFilterUntaggedOnly))
    return position ==
           (within(gps, kODFilterGeotaggedOnly, kODFilterUntaggedOnly) ? gps : kODFilterGeotaggedAndUntagged);
  if (within(position, kODFilterAllFiles, kODFilterFilesWithWarnings))
    return position == (within(verify, kODFilterDamagedFiles, kODFilterFilesWithWarnings) ? verify : kODFilterAllFiles);
  return false;
}

}  // namespace od
