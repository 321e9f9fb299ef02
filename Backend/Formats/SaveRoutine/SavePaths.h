// Paths of the save road: the file a name takes in a folder, a path's folder and last
// component, and the reference of a path that exists.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"

namespace od {

/// The path of name inside folder.
inline std::string childPath(const FSRef& folder, const std::string& name) {
  std::string path = POSIXPathOfFSRef(&folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

/// The reference of an existing file or folder; false for an empty path or one that
/// names nothing.
inline bool refForPath(const std::string& path, FSRef* out) {
  return !path.empty() && FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), out, nullptr) == noErr;
}

/// The folder part of a path ("/" for a file at the root, empty without a slash).
inline std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

/// The last component of a path.
inline std::string leafOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace od
