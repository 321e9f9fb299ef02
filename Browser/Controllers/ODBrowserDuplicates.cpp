/*
 * Finds files with equal contents below a folder and keeps the search options in the shared
 * preferences. The search narrows in stages, each costlier per file than the one before:
 * collectFiles lists paths with sizes, files of a unique size are dropped, digestOf splits the
 * rest, and sameContents confirms what the digests suggest. A digest alone therefore never makes a
 * group. Files that cannot be read drop out without an error, and a stop request still returns the
 * groups confirmed so far.
 */
#include "Browser/Controllers/ODBrowserDuplicates.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

namespace fs = std::filesystem;

namespace {

/// A walk of the folder ends after this many files or levels: more than any folder of
/// pictures, and a bounded list of paths.
constexpr std::size_t kMaximumDuplicateCandidates = 1'000'000;
// The starting folder is level 0, so folders at level 32 are still listed but their subfolders are
// not entered.
constexpr int kMaximumDuplicateDepth = 32;
constexpr std::size_t kDuplicateReadChunk = 1 << 16;

// Adds size and path of each visible, non-empty regular file to files. The list is shared by the
// whole recursion, so the limit on candidates holds for the entire tree. A folder that cannot be
// opened or read further just ends its own loop.
void collectFiles(const fs::path& folder, int depth, std::vector<std::pair<std::uintmax_t, std::string>>& files) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && files.size() < kMaximumDuplicateCandidates;
       it.increment(ec)) {
    const std::string path = it->path().string();
    std::error_code kind;
    // Links are tested first because is_directory and is_regular_file follow them. Following links
    // could lead round in circles or list one file under two paths.
    if (it->is_symlink(kind) || !isFileVisibleAtPathWithNoFilter(path)) continue;
    if (it->is_directory(kind)) {
      if (depth < kMaximumDuplicateDepth) collectFiles(it->path(), depth + 1, files);
    } else if (it->is_regular_file(kind)) {
      const std::uintmax_t size = it->file_size(kind);
      if (!kind && size > 0) files.emplace_back(size, path);
    }
  }
}

/// Whether the two files hold the same bytes; false when either cannot be read.
bool sameContents(const std::string& a, const std::string& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  if (!first || !second) return false;
  std::vector<char> x(kDuplicateReadChunk), y(kDuplicateReadChunk);
  while (true) {
    first.read(x.data(), std::streamsize(x.size()));
    second.read(y.data(), std::streamsize(y.size()));
    const std::streamsize n = first.gcount();
    if (n != second.gcount() || !std::equal(x.begin(), x.begin() + n, y.begin())) return false;
    // A file of exactly 65,536 bytes fills the first chunk without reaching the end; the next read
    // gets 0 bytes and sets eof on both streams. A read error leaves eof unset, so the answer is
    // then false.
    if (n == 0 || first.eof() || second.eof()) return first.eof() && second.eof();
  }
}

/// A 64-bit FNV-1a digest of the file; none when it cannot be read.
std::optional<std::uint64_t> digestOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::uint64_t hash = 1469598103934665603ull;
  std::vector<char> chunk(kDuplicateReadChunk);
  while (in) {
    in.read(chunk.data(), std::streamsize(chunk.size()));
    // gcount limits the loop to the bytes just read, as the last chunk is usually short. The cast
    // keeps bytes from 0x80 up from being sign-extended where char is signed.
    for (std::streamsize i = 0; i < in.gcount(); ++i) hash = (hash ^ std::uint8_t(chunk[std::size_t(i)])) * 1099511628211ull;
  }
  // Reaching the end also makes the stream fail, so only bad() tells a real read error from a
  // normal finish.
  if (in.bad()) return std::nullopt;
  return hash;
}

std::int64_t preference(const char* key) {
  const ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  // Without shared defaults the answer is 0, the same value the settings start with.
  return defaults ? defaults->integerForKey(key) : 0;
}

}  // namespace

ODFindDuplicateSettings ODFindDuplicateSettings::stored() {
  ODFindDuplicateSettings s;
  s.findKind = long(preference("findKind"));
  s.duplicateTolerance = double(preference("duplicateTolerance"));
  s.duplicateUseMoreMemory = long(preference("duplicateUseMoreMemory"));
  s.compareGrayscale = long(preference("compareGrayscale"));
  return s;
}

void ODFindDuplicateSettings::store() const {
  ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  if (!defaults) return;
  defaults->setValueForKey(PropertyValue(std::int64_t(findKind)), "findKind");
  // Truncated toward zero: 7.9 is kept as 7.
  const double tolerance = std::clamp(duplicateTolerance, -2147483648.0, 2147483647.0);
  // The clamp comes before the cast because converting a double outside the integer's range is
  // undefined. A tolerance of 3e9, for example, is stored as 2147483647.
  defaults->setValueForKey(PropertyValue(std::int64_t(tolerance)), "duplicateTolerance");
  defaults->setValueForKey(PropertyValue(std::int64_t(duplicateUseMoreMemory)), "duplicateUseMoreMemory");
  defaults->setValueForKey(PropertyValue(std::int64_t(compareGrayscale)), "compareGrayscale");
}

ODDuplicateGroups exactDuplicateGroups(const std::string& folder, const std::atomic<bool>* stop,
                                       const std::function<void(std::size_t, std::size_t)>& progress) {
  std::vector<std::pair<std::uintmax_t, std::string>> files;
  collectFiles(folder, 0, files);
  // Pairs sort by size and then by path, which puts files of equal size side by side for the scan
  // below.
  std::sort(files.begin(), files.end());
  // Only files whose size another file shares are read.
  std::vector<std::vector<std::string>> bySize;
  std::size_t candidates = 0;
  // Each pass takes one run of equal sizes: with sizes 4, 4, 9, 9, 9, 12 the runs are 0 to 2 and 2
  // to 5, the single 12 is dropped, and candidates becomes 5.
  for (std::size_t i = 0; i < files.size();) {
    std::size_t j = i + 1;
    while (j < files.size() && files[j].first == files[i].first) ++j;
    if (j - i > 1) {
      bySize.emplace_back();
      for (std::size_t k = i; k < j; ++k) bySize.back().push_back(files[k].second);
      candidates += j - i;
    }
    i = j;
  }
  ODDuplicateGroups groups;
  std::size_t read = 0;
  for (const std::vector<std::string>& sameSize : bySize) {
    std::map<std::uint64_t, std::vector<std::string>> byDigest;
    for (const std::string& path : sameSize) {
      // This leaves only the reading loop; the files already digested are still compared below
      // before the outer loop ends.
      if (stop && stop->load()) break;
      if (const std::optional<std::uint64_t> digest = digestOf(path)) byDigest[*digest].push_back(path);
      // Unreadable files are counted too, so a search that is not stopped ends with read equal to
      // candidates.
      if (progress) progress(++read, candidates);
    }
    for (auto& [digest, paths] : byDigest) {
      // Equal digests are confirmed byte by byte: a group holds only equal files.
      while (paths.size() > 1) {
        // Everything is compared with the first path. If p1 and p3 are equal but p2 differs, the
        // group is p1 and p3, and p2 goes round again in rest. Each pass removes at least the
        // first path, so the loop ends.
        std::vector<std::string> group{paths.front()}, rest;
        for (std::size_t k = 1; k < paths.size(); ++k)
          (sameContents(paths.front(), paths[k]) ? group : rest).push_back(paths[k]);
        if (group.size() > 1) groups.push_back(std::move(group));
        paths = std::move(rest);
      }
    }
    if (stop && stop->load()) break;
  }
  // Groups arrive by size and digest. Their files are sorted first because the sort of the groups
  // then compares them by their first paths.
  for (std::vector<std::string>& group : groups) std::sort(group.begin(), group.end());
  std::sort(groups.begin(), groups.end());
  return groups;
}

}  // namespace od
