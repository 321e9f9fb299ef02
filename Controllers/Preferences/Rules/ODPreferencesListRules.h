// The list panes' rules without a toolkit: the save-format table's actions, the order of
// the external editors and the desktop entries that stand for those editors (read with a
// size limit, their Exec line split into an argument list the way the Desktop Entry
// rules say, so that no shell ever sees a file name or a field of the entry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

// ---- Save formats ------------------------------------------------------------------------

/// The formats offered when saving unless the user says otherwise.
bool isMostUsedFormat(std::int64_t formatType);
/// The format keys ordered by their "Name", case-insensitively (ties by key).
std::vector<std::string> formatKeysSortedByName(const ODOrderedDictionary& formats);
/// Sets one entry's value (the entry is replaced by a changed copy); false for an
/// unknown key.
bool setFormatValue(ODOrderedDictionary& formats, const std::string& key, const std::string& column,
                    const PropertyValue& value);
void selectAllFormats(ODOrderedDictionary& formats);
void selectMostUsedFormats(ODOrderedDictionary& formats);
void changeCaseOfAllExtensions(ODOrderedDictionary& formats, bool upper);
/// The most-used formats active, every extension the one the table ships with.
void restoreFormatDefaults(ODOrderedDictionary& formats);
/// The keys of the active formats, in the table's order.
std::vector<std::string> activeFormatKeys(const ODOrderedDictionary& formats);

// ---- External editors --------------------------------------------------------------------

constexpr std::size_t kMaximumExternalEditors = 10;

/// A drop between rows: the row dropped at (less one at or past the end) and the first
/// dragged row change places. Answers the row to select, or none when nothing moved.
std::optional<std::size_t> exchangeDroppedEditor(std::vector<std::string>& paths, std::size_t firstDragged,
                                                 std::size_t dropRow);

struct ODDesktopEntry {
  std::string path;
  std::string name;
  std::string icon;
  std::string exec;
};

/// Reads the "[Desktop Entry]" group of a ".desktop" file; none, with the reason, for a
/// file that is missing, too large, not an application or has no Exec line.
std::optional<ODDesktopEntry> readDesktopEntry(const std::string& path, std::string* error = nullptr);
/// The same over the file's text.
std::optional<ODDesktopEntry> parseDesktopEntry(const std::string& text, const std::string& path,
                                                std::string* error = nullptr);
/// The program and its arguments for opening the files: the Exec line split at blanks
/// outside quotes, quoted arguments unescaped, %f %u give the first file, %F %U every
/// file, %i the icon, %c the name, %k the entry's path, %% a percent sign; other field
/// codes are dropped. Without a file code the files follow at the end. Empty for an Exec
/// line that cannot be split (an unclosed quote).
std::vector<std::string> desktopEntryCommand(const ODDesktopEntry& entry, const std::vector<std::string>& files,
                                             std::string* error = nullptr);
/// The folders desktop entries are looked up in: the user's, then $XDG_DATA_DIRS's
/// "applications" folders.
std::vector<std::string> desktopEntryFolders();

}  // namespace od

namespace od {

// ---- Update checks -----------------------------------------------------------------------

/// The version an update feed announces: its first non-empty line, when that is a plain
/// version text (digits, letters, ".", "-", "+", "~"; at most 64 characters).
std::optional<std::string> versionFromUpdateFeed(const std::string& body);
/// Compares version texts part by part (numbers as numbers): <0, 0 or >0.
int compareVersions(const std::string& a, const std::string& b);
/// Whether a feed address may be asked: an absolute https address.
bool isAcceptableUpdateFeed(const std::string& url);

}  // namespace od
