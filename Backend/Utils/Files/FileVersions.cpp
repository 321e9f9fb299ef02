/*
 * Keeps a list of file and copy pairs in memory, shared by all threads; each function holds its
 * lock while it reads or changes the list.
 */
#include "Backend/Utils/Files/FileVersions.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace od {
namespace {

struct Versions {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> fileAndCopy;  // in the order noted
};

Versions& versions() {
  static Versions* shared = new Versions;  // kept for the process: versions go on threads of their own
  return *shared;
}

}  // namespace

void noteFileVersion(const std::string& file, const std::string& copy) {
  if (file.empty() || copy.empty()) return;
  Versions& v = versions();
  std::lock_guard guard(v.lock);
  // Duplicates are not checked: noting the same pair twice lists the copy twice.
  v.fileAndCopy.emplace_back(file, copy);
}

void forgetFileVersion(const std::string& copy) {
  Versions& v = versions();
  std::lock_guard guard(v.lock);
  // Matches the copy alone, so every entry with it goes, whichever file it was noted under.
  std::erase_if(v.fileAndCopy, [&](const auto& entry) { return entry.second == copy; });
}

std::vector<std::string> otherVersionsOfItemAtPath(const std::string& file) {
  Versions& v = versions();
  std::lock_guard guard(v.lock);
  std::vector<std::string> copies;
  for (const auto& [of, copy] : v.fileAndCopy)
    if (of == file) copies.push_back(copy);
  return copies;
}

}  // namespace od
