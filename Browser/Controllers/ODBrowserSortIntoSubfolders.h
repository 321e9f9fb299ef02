// Sorting the selected files into subfolders beside them (by date to the day or the
// month, by day, by the compact date, by extension, by name prefix or by the QR codes
// of a series of scans) in the background; the folder is refreshed at the end. Only
// files move: selected folders and hidden files stay where they are.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"

namespace od {

class ODBrowserContainer;

/// The sorts of the menu, with their kinds in the core's dispatcher.
enum class ODSubfolderSort {
  byNamePrefix = 0,
  byDate = 1,
  byDay = 2,
  byExtension = 3,
  byCompactDate = 4,
  byMonth = 5,
  /// Not a kind of the dispatcher: the QR sort of the services.
  byQRCode = 100
};

struct ODSortIntoSubfoldersServices {
  /// Sorts the files (on the worker thread); *notice names each file left where it was.
  std::function<void(const std::vector<std::string>& paths, int kind, std::string* notice)> sort;
  /// Sorts the files by their QR codes (on the worker thread), reporting progress.
  std::function<void(const std::vector<std::string>& paths, ProgressCallback callback, void* context)> sortByQRCode;
};

void installSortIntoSubfoldersServices(ODSortIntoSubfoldersServices services);

/// The selected paths the sort is given: every entry but folders and hidden files.
std::vector<std::string> filesToSortIntoSubfolders(const std::vector<std::string>& selected);

/// The command over the selected paths; nothing without a file among them or a shown
/// folder.
void sortSelectedIntoSubfolders(ODBrowserContainer& container, const std::vector<std::string>& selected,
                                ODSubfolderSort sort);

}  // namespace od
