// Sorting the selected files into subfolders beside them (by date, by day, by extension
// or by name prefix) in the background; the folder is refreshed at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace od {

class ODBrowserContainer;

/// The sorts of the menu, with their kinds in the core's dispatcher.
enum class ODSubfolderSort { byNamePrefix = 0, byDate = 1, byDay = 2, byExtension = 3 };

struct ODSortIntoSubfoldersServices {
  /// Sorts the files (on the worker thread).
  std::function<void(const std::vector<std::string>& paths, int kind)> sort;
};

void installSortIntoSubfoldersServices(ODSortIntoSubfoldersServices services);

/// The command over the selected paths; nothing without a selection or a shown folder.
void sortSelectedIntoSubfolders(ODBrowserContainer& container, const std::vector<std::string>& selected,
                                ODSubfolderSort sort);

}  // namespace od
