// Bookmarks of file URLs: data that names a file so that it can be found again later.
// Here a bookmark holds the file's URL ("file://" and the absolute path); resolving
// it succeeds while a file is there. A bookmark that follows moves holds after the URL a
// NUL and the file's device and inode ("ino=<device>:<inode>;"): when nothing is at the
// path any more, the same file is looked for in its old folder and below that folder's
// parent (a few levels deep, a bounded number of entries).
#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// The bookmark of an existing file given by its absolute path; none for a relative
/// path or a file that does not exist.
std::optional<PropertyValue::Data> bookmarkDataForPath(const std::string& path);
/// The same with the file's identity, so that resolving finds the file after a move.
std::optional<PropertyValue::Data> bookmarkDataFollowingMovesForPath(const std::string& path);
/// The absolute path a bookmark names (for one that follows moves, the file's new place);
/// none when the data is no bookmark or the file is gone.
std::optional<std::string> pathByResolvingBookmarkData(const PropertyValue::Data& bookmark);

}  // namespace od
