// Stepping through the folder of an open image: the folder's names in the order the
// browser would show them (its default sort mode when the preferences ask for it, else
// by file name), and the file before or after the current one with wrap-around. Only
// files the browser would show count; folders, hidden files and links back to the
// current file are passed over. No interface toolkit; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace od {

struct ODFolderStepOptions {
  /// The browser's sort mode (0 to 12); 0 sorts by file name.
  int sortMode = 0;
  /// Digit runs compare by value (img2 before img10).
  bool numberSorting = true;
};

/// The options as the preferences give them: "ODBrowserDefaultSortMode" while
/// "ODUseDefaultBrowserSortingForNextPrevious" is on (else 0), and `useNumberSorting`.
ODFolderStepOptions folderStepOptionsFromPreferences();

/// The names of the folder holding the file, in stepping order; empty when the folder
/// cannot be listed.
std::vector<std::string> sortedDirectoryArr(const std::string& filePath, const ODFolderStepOptions& options);
/// Puts the names (of entries of the folder) into the order of the browser's sort mode;
/// names no browser item can be made for drop out. A mode outside 1 to 12 keeps the
/// listing order.
void sortItems(std::vector<std::string>& names, int mode, const std::string& folder);

/// The file to step to from the current one: direction -1 for the previous, +1 for the
/// next. None when the file is not in its folder or no other file qualifies.
std::optional<std::string> folderStepPath(const std::string& currentPath, int direction,
                                          const ODFolderStepOptions& options);
inline std::optional<std::string> previousImagePath(const std::string& currentPath, const ODFolderStepOptions& o) {
  return folderStepPath(currentPath, -1, o);
}
inline std::optional<std::string> nextImagePath(const std::string& currentPath, const ODFolderStepOptions& o) {
  return folderStepPath(currentPath, +1, o);
}

}  // namespace od
