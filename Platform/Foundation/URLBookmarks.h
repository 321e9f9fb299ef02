// Bookmarks of file URLs: data that names a file so that it can be found again later.
// Here a bookmark holds the file's URL ("file://" and the absolute path); resolving
// it succeeds while that file exists.
#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// The bookmark of an existing file given by its absolute path; none for a relative
/// path or a file that does not exist.
std::optional<PropertyValue::Data> bookmarkDataForPath(const std::string& path);
/// The absolute path a bookmark names; none when the data is no bookmark or the file
/// is gone.
std::optional<std::string> pathByResolvingBookmarkData(const PropertyValue::Data& bookmark);

}  // namespace od
