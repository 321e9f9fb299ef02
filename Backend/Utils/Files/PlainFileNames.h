// A file name that names one item inside its folder. Names that come from settings,
// batch files or typed answers are checked with it before they are joined to a folder's
// path, so that none can lead out of that folder.
#pragma once

#include <string_view>

namespace od {

/// Not empty, not "." or "..", without a folder separator or a NUL.
inline bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace od
