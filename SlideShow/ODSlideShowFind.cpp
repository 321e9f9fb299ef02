/*
 * Finds files for a slide show by name, format, rating and label, and saves or restores such a
 * search as a property list. The criteria are turned into a query text by one function and tested
 * against a single file by another, and it is the second that the search uses. A search walks its
 * folder on a background thread, gathers matches in a shared Run, and posts batches to the main
 * thread, where deliver sorts them and hands them to the delegate. Stopping marks the Run, which
 * ends the walk and makes late batches fall away. Saved settings pass through one table that ties
 * each file key to a user default, so writing and reading stay in step.
 */
#include "SlideShow/ODSlideShowFind.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

namespace fs = std::filesystem;

// Works on single bytes; the cast keeps std::tolower away from negative values, for which it is
// not defined.
std::string lowerCased(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

/// A value as the query text quotes it.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // A quote or backslash in the text would otherwise end or alter the quoted value: a"b becomes
    // "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// An empty list and one holding "*" both mean that the format does not matter.
bool allFormats(const std::vector<std::string>& extensions) {
  return extensions.empty() || std::find(extensions.begin(), extensions.end(), "*") != extensions.end();
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

}  // namespace

// Joins the terms with AND, leaving out those that would not narrow the search. A rating of 3 adds
// (kMDItemStarRating >= 3); a rating of 0 adds nothing.
std::string slideShowFindPredicate(const ODSlideShowFindCriteria& c) {
  std::vector<std::string> terms{"(kMDItemContentTypeTree = 'public.data')",
                                 "kMDItemDisplayName LIKE[cd] " + quoted("*" + c.searchString + "*")};
  if (!allFormats(c.formatExtensions)) {
    std::vector<std::string> names;
    for (const std::string& e : c.formatExtensions) names.push_back("(kMDItemFSName LIKE[cd] " + quoted("*." + e) + ")");
    // Alternatives joined by OR need brackets of their own, since the whole text is joined by AND;
    // a single one already has them.
    terms.push_back(names.size() == 1 ? names.front() : "(" + joined(names, " OR ") + ")");
  }
  if (c.rating >= 1) terms.push_back("(kMDItemStarRating >= " + std::to_string(c.rating) + ")");
  // The labels form a bit mask with one bit for each label from 0 to 7. The value 5 has bits 0 and
  // 2 set and gives ((kMDItemFSLabel = 0) OR (kMDItemFSLabel = 2)).
  if (c.labels > 0) {
    std::vector<std::string> labels;
    for (int bit = 0; bit < 8; ++bit)
      if (c.labels & (1L << bit)) labels.push_back("(kMDItemFSLabel = " + std::to_string(bit) + ")");
    terms.push_back(labels.size() == 1 ? labels.front() : "(" + joined(labels, " OR ") + ")");
  }
  return joined(terms, " AND ");
}

// Tests one file against the criteria and returns at the first that fails. Name and extension come
// from the path alone, so they are tried before the rating and label, which have to be fetched for
// the file.
bool slideShowFindMatches(const ODSlideShowFindCriteria& c, const std::string& path) {
  const fs::path p(path);
  const std::string name = p.filename().string();
  if (!c.searchString.empty() && lowerCased(name).find(lowerCased(c.searchString)) == std::string::npos) return false;
  if (!allFormats(c.formatExtensions)) {
    // The extension still has its dot here, so one is put before each wanted format: photo.JPG
    // gives ".jpg" and matches the format jpg.
    const std::string extension = lowerCased(p.extension().string());
    const bool wanted = std::any_of(c.formatExtensions.begin(), c.formatExtensions.end(),
                                    [&](const std::string& e) { return "." + lowerCased(e) == extension; });
    if (!wanted) return false;
  }
  if (c.rating >= 1 && ODBrowserBridge::ratingAtPath(path) < c.rating) return false;
  if (c.labels > 0) {
    const long label = labelAtPath(path);
    // The range is checked before the shift, which is not defined for a negative count. With
    // labels 5, label 2 gives 5 & 4 and passes, while label 1 gives 5 & 2, which is 0, and fails.
    if (label < 0 || label > 7 || !(c.labels & (1L << label))) return false;
  }
  return true;
}

// Keeps the matching paths in their given order. An expression that does not compile returns an
// empty list with valid set to false, which tells it apart from one that matches nothing; valid
// may be null.
std::vector<std::string> filterPathsByRegex(const std::vector<std::string>& paths, const std::string& expression,
                                            bool* valid) {
  std::vector<std::string> kept;
  // Extended regular expressions of the C library: the usual classes, groups,
  // alternatives and repetitions, matched anywhere in the path.
  regex_t pattern;
  // The C library reads the expression up to its first zero byte, so one holding such a byte would
  // be cut short without notice; it is refused instead.
  if (expression.find('\0') != std::string::npos || ::regcomp(&pattern, expression.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
    if (valid) *valid = false;
    return kept;
  }
  if (valid) *valid = true;
  for (const std::string& path : paths)
    if (::regexec(&pattern, path.c_str(), 0, nullptr, 0) == 0) kept.push_back(path);
  ::regfree(&pattern);
  return kept;
}

// ---- The search -----------------------------------------------------------------------

struct ODMetadataQueryController::Run {
  // Read by the walking thread at each step without the mutex, hence atomic. The Run is shared by
  // the controller and the background work, so it stays alive when the controller goes first.
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  // Filled by the walking thread and copied by the main thread, both under the mutex.
  std::vector<std::string> found;
  bool finished = false;
};

// The controller has to be owned by a shared_ptr, because startSearchWithCriteria takes a weak
// pointer to itself.
std::shared_ptr<ODMetadataQueryController> ODMetadataQueryController::create() {
  return std::shared_ptr<ODMetadataQueryController>(new ODMetadataQueryController());
}

// The background work holds the Run but not the controller, so the flag is what ends the walk
// early.
ODMetadataQueryController::~ODMetadataQueryController() {
  if (run_) run_->stopped = true;
}

// A search of the whole machine covers the home folder, or the root when HOME is unset or empty.
std::string ODMetadataQueryController::searchScope() const {
  if (!searchThisMac()) return searchPath;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

std::string ODMetadataQueryController::searchPathName() const {
  return "\"" + fs::path(searchScope()).filename().string() + "\"";
}

void ODMetadataQueryController::startSearchWithCriteria(const ODSlideShowFindCriteria& criteria) {
  // A search that is still running is left alone; call stopSearch first to replace it.
  if (run_) return;
  auto run = std::make_shared<Run>();
  // Set before the delegate is told, so a delegate that calls stopSearch from that callback marks
  // this Run and the walk below ends before its first entry.
  run_ = run;
  active_ = true;
  const double interval = delegate_ ? delegate_->notificationsIntervalForController(*this) : 0.2;
  if (delegate_) delegate_->searchControllerDidStartGathering(*this);
  const std::weak_ptr<ODMetadataQueryController> weak = weak_from_this();
  // Worked out here so that the background work needs nothing from the controller, which may be
  // gone by then.
  const std::string scope = searchScope();
  dispatchBackground(ODBackgroundPriority::normal, [weak, run, criteria, scope, interval] {
    using Clock = std::chrono::steady_clock;
    auto nextBatch = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    std::error_code ec;
    fs::recursive_directory_iterator it(scope, fs::directory_options::skip_permission_denied, ec), end;
    // Errors go to ec instead of being thrown; one that ends the walk still leads to the final
    // delivery, with what was found so far.
    for (; !ec && it != end && !run->stopped; it.increment(ec)) {
      std::error_code typeError;
      // Hidden folders (the trash, caches, settings) are passed over, as the desktop's search does.
      if (it->path().filename().string().starts_with(".")) {
        // Skipping the entry alone would still let the iterator go down into the folder.
        if (it->is_directory(typeError)) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(typeError)) continue;
      const std::string path = it->path().string();
      // The match runs outside the lock, since it may have to fetch a rating or label; the lock
      // covers just the append.
      if (slideShowFindMatches(criteria, path)) {
        std::lock_guard lock(run->mutex);
        run->found.push_back(path);
      }
      // Batches go by time, not by number of matches, and the clock is looked at after each
      // visible regular file. With the default interval of 0.2, that makes about five a second at
      // most.
      if (Clock::now() >= nextBatch) {
        nextBatch = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
        performOnMainThread([weak, run] {
          if (const auto c = weak.lock()) c->deliver(run, false);
        });
      }
    }
    performOnMainThread([weak, run] {
      if (const auto c = weak.lock()) c->deliver(run, true);
    });
  });
}

void ODMetadataQueryController::deliver(const std::shared_ptr<Run>& run, bool finished) {
  // A batch may still be waiting on the main queue when its search is stopped or another has
  // begun; comparing the Runs drops it.
  if (run != run_ || run->stopped) return;
  std::vector<std::string> found;
  {
    std::lock_guard lock(run->mutex);
    // The whole list is copied, not just what is new, so each batch replaces the one before.
    found = run->found;
  }
  // The directory walk promises no order; sorting keeps the batches consistent with one another.
  std::sort(found.begin(), found.end());
  if (finished) {
    // The search ends with its gathering: it never lives on for updates.
    stopSearch();
    // Told after stopSearch has cleared run_, so the delegate may start a new search from this
    // callback.
    if (delegate_) delegate_->searchControllerDidFinish(*this, found);
  } else if (delegate_) {
    delegate_->searchControllerGatheringProgress(*this, found);
  }
}

// Does not wait for the background thread, which sees the flag at its next entry. Without a
// running search it does nothing.
void ODMetadataQueryController::stopSearch() {
  if (!run_) return;
  run_->stopped = true;
  run_.reset();
  active_ = false;
}

// ---- Settings files -------------------------------------------------------------------

std::string slideFindSettingsFolder() {
  // An empty result means that there is no support folder to put the settings in.
  const std::string root = getSupportFolderURL(1);
  if (root.empty()) return {};
  const fs::path folder = fs::path(root) / "SlideshowWithFind";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder.string();
}

namespace {

/// The file's keys and the user defaults behind them, in the order they are applied.
struct SlideFindKey {
  const char* fileKey;
  const char* defaultsKey;  // null: the search text
  // Decides how a value read from a file is checked and what a missing one turns into.
  enum Kind { string, integer, boolean, object } kind;
};
constexpr SlideFindKey kSlideFindKeys[] = {
    {"where", "ODSlideShowFindFilesSearchPath", SlideFindKey::string},
    {"nameContains", nullptr, SlideFindKey::string},
    {"fileFormat", "lastOpenFileTypeIndex", SlideFindKey::integer},
    {"labels", "ODSlideShowFindFilesLabels", SlideFindKey::integer},
    {"matchByRegex", "ODSlideshowMatchByRegex", SlideFindKey::boolean},
    {"matchByRegexString", "ODSlideshowMatchByRegexString", SlideFindKey::string},
    {"isRandomOrder", "ODUseRandomOrderForSlideShow", SlideFindKey::boolean},
    {"startIndex", "ODOrderForSlideShowIndex", SlideFindKey::integer},
    {"sortMode", "ODSlideShowFileSortMode", SlideFindKey::object},
    {"order", "ODSlideShowFileSortDirection", SlideFindKey::object},
};

}  // namespace

// Returns nullopt on success, otherwise the message to show. The search text comes from the caller
// because it has no user default of its own; the other values are taken from the defaults.
std::optional<std::string> writeSlideFindSettings(const std::string& path, const std::string& searchString) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  auto settings = std::make_shared<ODOrderedDictionary>();
  for (const SlideFindKey& key : kSlideFindKeys) {
    if (!key.defaultsKey) {
      settings->setObject(PropertyValue(searchString), key.fileKey);
      continue;
    }
    // A value that is not there is left out; the others are written.
    PropertyValue value = d.objectForKey(key.defaultsKey);
    if (!value.isNull()) settings->setObject(std::move(value), key.fileKey);
  }
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(PropertyValue(settings), PropertyListFormat::xml);
  if (bytes.empty()) return std::string("The settings could not be turned into a property list.");
  ReplacementFile file;
  if (const int error = openReplacement(path, &file)) return "The settings file could not be created: " + std::string(std::strerror(error));
  const int written = writeAllBytes(file.fd, bytes.data(), bytes.size());
  // Called after a failed write as well, with the flag telling it so, to bring the replacement to
  // an end. The write's own error is preferred in the message, as it is the cause.
  if (const int error = commitReplacement(&file, written != 0))
    return "The settings file could not be written: " + std::string(std::strerror(written ? written : error));
  return std::nullopt;
}

// The file is read and parsed in full before anything is stored, so an unreadable one leaves the
// defaults and searchString untouched. Once it is accepted, every key in the table is set or
// cleared, so no value of an earlier search stays behind.
std::optional<std::string> readSlideFindSettings(const std::string& path, std::string* searchString) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // Checked before the buffer is allocated, so the size of the file cannot demand more memory than
  // the limit.
  if (ec || size > kMaximumPropertyListSize) return std::string("The settings file cannot be read.");
  std::vector<std::uint8_t> bytes(size);
  if (FILE* f = openUserFileStream(path.c_str(), "rb")) {
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Fewer bytes than the size promised, as when the file shrinks in between, count as
    // unreadable.
    if (got != bytes.size()) return std::string("The settings file cannot be read.");
  } else {
    return std::string("The settings file cannot be read.");
  }
  const std::optional<PropertyValue> plist = propertyListFromData(bytes);
  const ODOrderedDictionary* settings = plist ? plist->asDictionary() : nullptr;
  if (!settings) return std::string("The file holds no slide show search settings.");
  UserDefaults& d = UserDefaults::standardUserDefaults();
  for (const SlideFindKey& key : kSlideFindKeys) {
    const PropertyValue* value = settings->objectForKey(key.fileKey);
    if (!key.defaultsKey) {
      // A missing or non-text entry empties the search text; a null searchString leaves it out.
      if (searchString) *searchString = value && value->asString() ? *value->asString() : std::string();
      continue;
    }
    switch (key.kind) {
      case SlideFindKey::integer:
        // A missing or mistyped number is stored as 0 and, below, a flag as false, unlike texts
        // and objects, whose key is removed.
        d.setInteger(value && value->asInteger() ? *value->asInteger() : 0, key.defaultsKey);
        break;
      case SlideFindKey::boolean:
        d.setBool(value && value->asBool() && *value->asBool(), key.defaultsKey);
        break;
      case SlideFindKey::string:
      // A text entry must hold a string, or it is treated as missing; an object entry is stored
      // whatever its type.
      case SlideFindKey::object:
        // Missing, the key goes so that its registered default applies.
        if (value && !(key.kind == SlideFindKey::string && !value->asString()))
          d.setObject(*value, key.defaultsKey);
        else
          d.removeObjectForKey(key.defaultsKey);
        break;
    }
  }
  return std::nullopt;
}

}  // namespace od
