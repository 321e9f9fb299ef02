// The browser's rating filter menu: its items are told apart by position, which is also
// the value the data source's filters take.
#pragma once

#include <functional>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

class QMenu;

namespace od {

/// "All ratings", "★ or better" … "★★★★★" and a separator (positions 0–6); with
/// fileAndFolders "Files and folders", "Files only" and a separator (7–9); with geotags,
/// which counts on the group before it, "Geotagged and untagged", "Geotagged only",
/// "Untagged only" and a separator (10–13). The menu is expected empty; chosen hears the
/// chosen item's position.
void addFilterByRatingItemsToMenu(QMenu* menu, bool fileAndFolders, bool geotags,
                                  const std::function<void(int position)>& chosen);
/// Every group above, then "All Files", "Damaged Files", "Files with Warnings" and a
/// separator (14–17).
void addFilterByRatingItemsToMenu(QMenu* menu, const std::function<void(int position)>& chosen);
/// Sets the filter the position stands for; separators change nothing.
void applyFilterMenuPosition(ODItemDataSource& source, int position);
/// Whether the position's item is the data source's current choice in its group.
bool isFilterMenuPositionChosen(const ODItemDataSource& source, int position);

}  // namespace od
