// The path helpers the verifier's files share. Internal to this folder.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace od::verifier {

inline bool isDirectoryPath(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

inline bool pathExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

inline std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

/// The folder and the last component of a path ("/" for an item at the top).
inline std::pair<std::string, std::string> splitPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {std::string(), p};
  return {slash == 0 ? std::string("/") : p.substr(0, slash), p.substr(slash + 1)};
}

/// The folder's path followed by a slash.
inline std::string folderPrefix(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

/// Whether path lies below folder.
inline bool liesInFolder(const std::string& path, const std::string& folder) {
  const std::string prefix = folderPrefix(folder);
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace od::verifier
