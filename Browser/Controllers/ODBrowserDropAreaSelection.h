// The saved selections of the drop area and of the main area: a text file whose first
// line holds "base path:" (the drop area writes "base path:droparea", the main area the
// folder it showed right after it) and then one full path a line, each ended by "\n".
// Writing replaces the file only once the new one is complete; reading takes the
// absolute paths that exist now and counts the others as not found.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// The text of a saved selection of the drop area.
std::string dropAreaSelectionText(const std::vector<std::string>& paths);

struct ODSavedSelection {
  /// The paths found, in the file's order, each once.
  std::vector<std::string> found;
  /// The number of paths the file stored.
  std::size_t stored = 0;
};

/// Limits of a saved selection that is read: its size and its number of lines.
inline constexpr std::size_t kSavedSelectionMaximumBytes = 64u << 20;
inline constexpr std::size_t kSavedSelectionMaximumPaths = 100000;

/// The selection in the text; none for a text that is no saved selection (no
/// "base path:" header, NUL bytes, not UTF-8, too long). A path is found when it is
/// absolute, names no "." or ".." step and exists says so; the header's folder is
/// not used.
std::optional<ODSavedSelection> readSavedSelection(const std::string& text,
                                                   const std::function<bool(const std::string&)>& exists);
/// The file's text, read within the size limit; none when it cannot be read.
std::optional<std::string> readSavedSelectionBytes(const std::string& path);
/// The file's selection, read within the limits; none when it cannot be read.
std::optional<ODSavedSelection> readSavedSelectionFile(const std::string& path);

/// The text of a saved selection of the main area: the folder shown, then the selected
/// items' paths in selection order.
std::string mainAreaSelectionText(const std::string& currentPath, const std::vector<std::string>& paths);
/// A main area's saved selection as read: the folder after "base path:" and the paths
/// stored (the lines after the header, the empty piece after the last line's end left
/// out).
struct ODMainAreaSelection {
  std::string basePath;
  std::vector<std::string> paths;
};
/// None for a text that is no saved selection: a single line, no "base path:" in the
/// first line, NUL bytes, not UTF-8, more bytes or lines than the limits.
std::optional<ODMainAreaSelection> readMainAreaSelection(const std::string& text);
/// "%ld items of %ld selected items are restored." when fewer were selected than
/// stored; empty otherwise.
std::string restoredMainAreaSelectionMessage(std::size_t selected, std::size_t stored);
/// Writes the text in place of the file; false (the old file kept) on any failure.
bool writeSavedSelectionFile(const std::string& path, const std::string& text);

/// The message after a put-back that found fewer than were stored; empty when all were.
std::string restoredSelectionMessage(std::size_t found, std::size_t stored);

}  // namespace od
