/*
 * Turns a selection in the browser into a flat list of paths in the order they are to be copied.
 * Items are first reduced to plain paths with a folder flag, and the list builders work on those
 * alone, reading folder contents from disk when called. The mixed order draws its numbers from one
 * locked source shared by the whole program.
 */
#include "Browser/Controllers/ODBrowserCopyLists.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"

namespace od {

namespace fs = std::filesystem;

namespace {

/// A folder's entries are read up to this many: more than any folder of pictures holds,
/// and the list of paths stays within a few hundred megabytes.
constexpr std::size_t kMaximumFolderEntries = 1'000'000;
/// The options of the browser's name order with and without digit runs by value.
constexpr unsigned kCopyNumericOrder = 833;
// The two values differ by 64 alone, the bit that compares digit runs by value.
constexpr unsigned kCopyPlainOrder = 769;

// The lock guards both generators; fixed, when set, takes the place of seeded.
struct RandomSource {
  std::mutex lock;
  std::function<std::uint32_t()> fixed;
  std::mt19937 seeded{std::random_device{}()};
};

// Never deleted, so a thread that still draws while the program exits finds it intact.
RandomSource& randomSource() {
  static auto* source = new RandomSource;
  return *source;
}

}  // namespace

// fixed runs with the lock held, so it must not call this function or setBrowserRandomSource():
// the mutex is not recursive.
std::uint32_t browserRandomNumber() {
  RandomSource& source = randomSource();
  std::lock_guard guard(source.lock);
  return source.fixed ? source.fixed() : std::uint32_t(source.seeded());
}

void setBrowserRandomSource(std::function<std::uint32_t()> fixed) {
  RandomSource& source = randomSource();
  std::lock_guard guard(source.lock);
  source.fixed = std::move(fixed);
}

std::vector<ODCopySource> copySourcesOfItems(const std::vector<ODItem::Ptr>& items) {
  std::vector<ODCopySource> sources;
  for (const ODItem::Ptr& item : items)
    if (item && !item->isLogical() && !item->isICA() && !item->url().empty())
      sources.push_back({item->url(), item->isFolder()});
  return sources;
}

std::vector<std::string> copyListAsSelected(const std::vector<ODCopySource>& sources) {
  std::vector<std::string> list;
  list.reserve(sources.size());
  for (const ODCopySource& source : sources) list.push_back(source.path);
  return list;
}

// A folder that cannot be opened gives an empty list, and an error while stepping ends it with the
// files read so far. The limit counts files taken, not entries passed over.
std::vector<std::string> folderContentsForCopy(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && files.size() < kMaximumFolderEntries;
       it.increment(ec)) {
    // Kept apart from ec, so one entry that cannot be examined is skipped without ending the loop.
    std::error_code kind;
    // A link is an alias: only plain files of the folder itself are taken.
    if (it->is_symlink(kind) || !it->is_regular_file(kind)) continue;
    const std::string path = it->path().string();
    if (isFileVisibleAtPathWithNoFilter(path)) files.push_back(path);
  }
  return files;
}

std::vector<std::string> mixedCopyList(const std::vector<ODCopySource>& sources) {
  std::vector<std::string> list;
  // The first path needs no draw, and a remainder by zero would be undefined. Later the index
  // stays below the size: with [B, A] and a draw of 5, 5 % 2 = 1 gives [B, C, A].
  const auto place = [&list](std::string path) {
    if (list.empty())
      list.push_back(std::move(path));
    else
      list.insert(list.begin() + std::ptrdiff_t(browserRandomNumber() % list.size()), std::move(path));
  };
  for (const ODCopySource& source : sources) {
    if (!source.isFolder) {
      place(source.path);
      continue;
    }
    for (std::string& path : folderContentsForCopy(source.path)) place(std::move(path));
  }
  return list;
}

std::vector<std::string> interleavedCopyList(const std::vector<ODCopySource>& sources, bool numberSorting) {
  std::vector<std::string> list;
  std::vector<std::vector<std::string>> groups;
  std::size_t longest = 0;
  const unsigned order = numberSorting ? kCopyNumericOrder : kCopyPlainOrder;
  for (const ODCopySource& source : sources) {
    if (!source.isFolder) {
      list.push_back(source.path);
      continue;
    }
    std::vector<std::string> files = folderContentsForCopy(source.path);
    if (files.empty()) continue;
    std::sort(files.begin(), files.end(), [order](const std::string& a, const std::string& b) {
      return compareWithOptions(fs::path(a).filename().string(), fs::path(b).filename().string(), order) < 0;
    });
    longest = std::max(longest, files.size());
    groups.push_back(std::move(files));
  }
  // Shorter folders drop out as the position passes their end: [1, 2, 3] and [a, b] give 1, a, 2,
  // b, 3.
  for (std::size_t position = 0; position < longest; ++position)
    for (std::vector<std::string>& group : groups)
      if (position < group.size()) list.push_back(std::move(group[position]));
  return list;
}

}  // namespace od
