/*
 * Searches files and folders for files that carry one of a set of keywords. A search first walks
 * the given paths into one flat file list, then reads each file's keyword text through the
 * caller's reader and compares it with keywords that setKeywords has already put in upper case.
 * Progress goes through the reporter, whose true answer asks to stop. Results are replaced only
 * when a search runs to its end.
 */
#include "Browser/Metadata/Keywords/ODKeywordsSearchController.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace fs = std::filesystem;

namespace {

// Values fill the "%d" marks from left to right, so a translated format must keep them in the same
// order. Surplus values are dropped and surplus marks stay in the text.
std::string formatCount(const std::string& format, std::initializer_list<long> values) {
  std::string out = format;
  for (long v : values) {
    const std::size_t at = out.find("%d");
    if (at == std::string::npos) break;
    out.replace(at, 2, std::to_string(v));
  }
  return out;
}

// One walk: the folders entered (by device and inode) and the running file count.
struct KeywordWalk {
  // Held by reference, so the reporter must outlive the walk.
  const ODKeywordsSearchController::Reporter& report;
  std::set<std::pair<dev_t, ino_t>> entered;
  long total = 0;
  bool stopped = false;

  // Answers true only on the first visit. Since stat follows links, a folder reached by a second
  // route has the same device and inode and is refused, which ends link cycles.
  bool enter(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return false;
    return entered.insert({info.st_dev, info.st_ino}).second;
  }

  // The files under the folder, hidden ones included. Stop ends this folder's loop after
  // the entry in hand; the folders above go on until their own next report.
  std::vector<std::string> filesFromDirectory(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
      logDebugMessage("[Error: %s] in [ODKeywordsSearchController filesFromDirectory: %s]", ec.message().c_str(),
                      folder.c_str());
      return files;
    }
    // The listing is completed before any subfolder is entered. An error partway ends it, and the
    // entries read so far are still used.
    std::vector<std::string> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      entries.push_back(it->path().string());
    }
    for (const std::string& path : entries) {
      std::error_code e;
      const fs::file_status status = fs::status(path, e);  // follows links
      // Skips links whose target is gone and entries that vanished since the listing.
      if (e || !fs::exists(status)) continue;
      if (fs::is_directory(status)) {
        if (!enter(path)) continue;
        std::vector<std::string> below = filesFromDirectory(path);
        files.insert(files.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
        continue;
      }
      files.push_back(path);
      ++total;
      if (report.title(formatCount(getLocalizedString("Reading File List. Total Files: %d"), {total}))) {
        stopped = true;
        break;
      }
    }
    return files;
  }
};

}  // namespace

// Changes ASCII letters and the two-byte Latin letters below, leaving other bytes as they are, so
// the length stays the same. For example é, 0xC3 0xA9, becomes É, 0xC3 0x89.
std::string keywordUpperCase(const std::string& text) {
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = char(c - 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // U+00E0..U+00FE (but U+00F7) are two-byte forms 0xC3 0xA0..0xBE; upper case is 0x20 lower.
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = char(next - 0x20);
      ++i;
    }
  }
  return out;
}

// Compares whole parts between semicolons or commas, so "SEA" does not match "Seaside". The
// keywords must already be in upper case, as only the text is converted here.
bool keywordTextMatches(const std::string& text, const std::vector<std::string>& upperKeywords) {
  const std::string upper = keywordUpperCase(text);
  std::size_t start = 0;
  while (start <= upper.size()) {
    const std::size_t end = upper.find_first_of(";,", start);
    const std::string part = upper.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (const std::string& keyword : upperKeywords)
      if (part == keyword) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Lists a node before its children, in tree order, and keeps repeated names. The palette's fitting
// code relies on this order when it turns a group into plain keywords.
std::vector<std::string> flattenedKeywords(const ODKeywordNode& node) {
  if (node.kind == ODKeywordNode::Kind::other) return {};
  std::vector<std::string> names{node.name};
  for (const ODKeywordNode& child : node.subkeys) {
    std::vector<std::string> below = flattenedKeywords(child);
    names.insert(names.end(), below.begin(), below.end());
  }
  return names;
}

// Converted once here, so that the search need not do it again for each file.
void ODKeywordsSearchController::setKeywords(const std::vector<std::string>& keywords) {
  keywords_.clear();
  for (const std::string& k : keywords) keywords_.push_back(keywordUpperCase(k));
}

bool ODKeywordsSearchController::searchKeywords(const Reporter& report, const KeywordReader& read) {
  KeywordWalk walk{report, {}, 0, false};
  std::vector<std::string> files;
  bool stop = false;
  const long n = long(searchPathes_.size());
  for (long k = 0; k < n && !stop; ++k) {
    stop = report.value(int((k + 1) / n));
    if (stop) break;
    const std::string& path = searchPathes_[std::size_t(k)];
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) continue;
    if (fs::is_directory(status)) {
      // The starting folder is recorded too, so a link inside it that points back to it is not
      // followed.
      walk.enter(path);
      std::vector<std::string> below = walk.filesFromDirectory(path);
      files.insert(files.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
    } else {
      files.push_back(path);
      ++walk.total;
    }
  }
  if (stop || walk.stopped) return false;

  std::vector<std::string> found;
  const long count = long(files.size());
  // Starting at -1 makes the first file report in any case; after that a report goes out only when
  // the number found or the percentage changes.
  long lastFound = -1;
  int lastValue = -1;
  for (long i = 0; i < count && !stop; ++i) {
    const std::string& path = files[std::size_t(i)];
    // A file whose keywords cannot be read has none.
    const std::optional<std::string> text = read ? read(path) : std::nullopt;
    if (text && keywordTextMatches(*text, keywords_)) found.push_back(path);
    // Runs from 1 to 99, leaving 100 for the end: with 200 files the first gives 1 and the last 99
    // * 199 / 200 + 1 = 99.
    const int value = int(99 * i / count) + 1;
    if (long(found.size()) != lastFound || value != lastValue) {
      stop = report.title(formatCount(getLocalizedString("Total files: %d / Found files: %d"), {count, long(found.size())}));
      if (!stop) stop = report.value(value);
      lastFound = long(found.size());
      lastValue = value;
    }
  }
  // A stopped search drops what it found, and the results of the previous search stay.
  if (stop) return false;
  // The answer is ignored because the search is already complete. An empty file list also gets
  // here and leaves empty results.
  report.value(100);
  results_ = std::move(found);
  return true;
}

}  // namespace od
