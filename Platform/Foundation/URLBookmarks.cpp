#include "Platform/Foundation/URLBookmarks.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace od {
namespace {

constexpr std::string_view kScheme = "file://";
// After the URL, past a NUL that no path holds: the file's device and inode, by which a
// moved file is found again.
constexpr std::string_view kIdentityMark = "ino=";
constexpr std::size_t kMaximumPath = 4096;
// How far a moved file is looked for: folders below the old folder's parent, this deep,
// visiting no more entries than this.
constexpr int kMoveSearchDepth = 3;
constexpr std::size_t kMoveSearchEntries = 20000;

bool plausibleAbsolutePath(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.size() <= kMaximumPath && path.find('\0') == std::string::npos;
}

bool existingAbsolutePath(const std::string& path) {
  if (!plausibleAbsolutePath(path)) return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The entry below folder (depth levels at most) with the device and inode; empty when none.
std::string bookmarkFindByIdentity(const std::filesystem::path& folder, std::uint64_t device, std::uint64_t inode) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::size_t visited = 0;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (++visited > kMoveSearchEntries) break;
    if (it.depth() >= kMoveSearchDepth) it.disable_recursion_pending();
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && std::uint64_t(st.st_dev) != device) it.disable_recursion_pending();
    if (std::uint64_t(st.st_dev) == device && std::uint64_t(st.st_ino) == inode) return it->path().string();
  }
  return {};
}

}  // namespace

std::optional<PropertyValue::Data> bookmarkDataForPath(const std::string& path) {
  if (!existingAbsolutePath(path)) return std::nullopt;
  PropertyValue::Data data(kScheme.begin(), kScheme.end());
  data.insert(data.end(), path.begin(), path.end());
  return data;
}

std::optional<PropertyValue::Data> bookmarkDataFollowingMovesForPath(const std::string& path) {
  if (!plausibleAbsolutePath(path)) return std::nullopt;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  PropertyValue::Data data(kScheme.begin(), kScheme.end());
  data.insert(data.end(), path.begin(), path.end());
  char identity[64];
  const int n = std::snprintf(identity, sizeof identity, "%c%.*s%" PRIu64 ":%" PRIu64 ";", '\0',
                              int(kIdentityMark.size()), kIdentityMark.data(), std::uint64_t(st.st_dev),
                              std::uint64_t(st.st_ino));
  if (n > 0 && std::size_t(n) < sizeof identity) data.insert(data.end(), identity, identity + n);
  return data;
}

std::optional<std::string> pathByResolvingBookmarkData(const PropertyValue::Data& bookmark) {
  if (bookmark.size() <= kScheme.size() || std::memcmp(bookmark.data(), kScheme.data(), kScheme.size()) != 0)
    return std::nullopt;
  std::string text(bookmark.begin() + std::ptrdiff_t(kScheme.size()), bookmark.end());
  std::string identity;
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
    identity = text.substr(nul + 1);
    text.resize(nul);
  }
  if (existingAbsolutePath(text)) return text;
  // The identity must be whole (a bookmark cut short could name another inode).
  if (identity.empty() || identity.back() != ';') return std::nullopt;
  // Gone from its place: look for the same file (device and inode) near where it was.
  std::uint64_t device = 0, inode = 0;
  if (!plausibleAbsolutePath(text) || identity.compare(0, kIdentityMark.size(), kIdentityMark) != 0 ||
      std::sscanf(identity.c_str() + kIdentityMark.size(), "%" SCNu64 ":%" SCNu64, &device, &inode) != 2)
    return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(text).parent_path();
  for (const std::filesystem::path& root : {folder, folder.parent_path()}) {
    if (root.empty() || root == root.root_path()) continue;
    std::string found = bookmarkFindByIdentity(root, device, inode);
    if (!found.empty()) return found;
  }
  return std::nullopt;
}

}  // namespace od
