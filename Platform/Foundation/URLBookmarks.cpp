#include "Platform/Foundation/URLBookmarks.h"

#include <sys/stat.h>

#include <cstring>
#include <string_view>

namespace od {
namespace {

constexpr std::string_view kScheme = "file://";
constexpr std::size_t kMaximumPath = 4096;

bool existingAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.size() > kMaximumPath || path.find('\0') != std::string::npos)
    return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<PropertyValue::Data> bookmarkDataForPath(const std::string& path) {
  if (!existingAbsolutePath(path)) return std::nullopt;
  PropertyValue::Data data(kScheme.begin(), kScheme.end());
  data.insert(data.end(), path.begin(), path.end());
  return data;
}

std::optional<std::string> pathByResolvingBookmarkData(const PropertyValue::Data& bookmark) {
  if (bookmark.size() <= kScheme.size() || std::memcmp(bookmark.data(), kScheme.data(), kScheme.size()) != 0)
    return std::nullopt;
  std::string path(bookmark.begin() + std::ptrdiff_t(kScheme.size()), bookmark.end());
  if (!existingAbsolutePath(path)) return std::nullopt;
  return path;
}

}  // namespace od
