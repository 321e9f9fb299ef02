/*
 * Finds files by the words kept about them, using an SQLite database that a walk over the folders
 * keeps up to date. One table holds each path with its size and modification time, the other the
 * searchable words under the same row number, so the two have to change together. A crawl stamps
 * the entries it meets with a mark of its own and then deletes those below a completed root that
 * lack it. A search joins its terms into one full-text expression and takes the hits from the path
 * range below each root. Searches on other connections see what a crawl has committed.
 */
#include "Browser/Caches/ODSearchIndex.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <utility>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/Caches/SQLiteStatement.h"

namespace od {

namespace {

using sqliteapi::Statement;

// The layout of the index; another number makes the file anew.
constexpr int kSearchIndexVersion = 1;

// The schema runs at each opening, so every statement has to be harmless on a file that already
// has its tables. The id of entries is the rowid of texts. UNIQUE on path also gives the index
// that the lookup by path and the range queries use.
const char* const kSearchIndexSchema =
    "CREATE TABLE IF NOT EXISTS entries(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL,"
    " mtime INTEGER NOT NULL, folder INTEGER NOT NULL, crawl INTEGER NOT NULL);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS texts USING fts5(name, keywords, caption, title, place, camera, tags,"
    " tokenize = 'unicode61 remove_diacritics 2');";

/// The range of paths below a root: from "root/" up to, not including, "root0" ('0'
/// follows '/').
std::pair<std::string, std::string> pathRangeBelow(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The root folder becomes an empty string, so that its range is "/" to "0" and not "//" to "/0".
  // For "/x/a" the range is "/x/a/" to "/x/a0": "/x/a/b" lies in it, while "/x/a2/b" sorts after
  // its end.
  if (root == "/") root.clear();
  return {root + "/", root + "0"};
}

// Cuts at the limit and then steps back while the first dropped byte is a UTF-8 continuation byte
// (10xxxxxx). A two-byte character at offsets 32767 and 32768 thus goes as a whole and 32767 bytes
// stay.
std::string cappedSearchText(std::string text) {
  if (text.size() <= ODSearchIndex::kMaximumFieldBytes) return text;
  std::size_t cut = ODSearchIndex::kMaximumFieldBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

// Empty parts add no space, so a city without a country gives just the city.
std::string joinedSearchTexts(std::initializer_list<const std::string*> parts) {
  std::string out;
  for (const std::string* part : parts)
    if (!part->empty()) out += (out.empty() ? "" : " ") + *part;
  return out;
}

/// An extended attribute's text, at most 64 KiB; empty when there is none.
std::string searchAttributeText(const std::string& path, const char* name) {
  // Most values are expected to fit the first buffer; a larger one fails with ERANGE and costs a
  // second call for its size and a third for its bytes.
  std::string value(4096, '\0');
  ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
  if (n < 0 && errno == ERANGE) {
    const ssize_t wanted = getxattr(path.c_str(), name, nullptr, 0);
    // A value above 64 KiB is treated as none; it is not cut.
    if (wanted <= 0 || wanted > 65536) return std::string();
    value.resize(std::size_t(wanted));
    n = getxattr(path.c_str(), name, value.data(), value.size());
  }
  // The value may have grown or gone between the two calls, which gives an empty text here as
  // well.
  if (n <= 0) return std::string();
  value.resize(std::size_t(n));
  // Zero bytes become spaces, so that the parts they separate stay separate words.
  std::replace(value.begin(), value.end(), '\0', ' ');
  return value;
}

// Comparing whole paths is enough: the walk tests each folder before it queues it, so nothing
// below these four is reached through them.
bool isKernelTree(const std::string& path) {
  return path == "/proc" || path == "/sys" || path == "/dev" || path == "/run";
}

std::int64_t nanosecondsOf(const struct timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::string fileNameOfEntry(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ODSearchIndex::defaultLocation() {
  const std::string folder = getSupportFolderURL(22);
  return folder.empty() ? std::string() : folder + "/Search.sqlite";
}

// Makes at most two attempts: the second one runs on an empty place after the files of the first
// were deleted. A file that SQLite cannot open at all is left alone and gives null at once.
std::unique_ptr<ODSearchIndex> ODSearchIndex::open(const std::string& file) {
  if (file.empty() || !sqliteapi::available()) return nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // SQLite usually hands out a connection even when opening fails, and it has to be closed
      // too.
      sqlite3_close(db);
      return nullptr;
    }
    // Other connections may be writing to the same file; a statement waits up to five seconds for
    // them before it fails as busy.
    sqlite3_busy_timeout(db, 5000);
    const std::string version = sqliteapi::singleText(db, "PRAGMA user_version");
    // A new database has version 0 and no tables. Version 0 with tables is a file whose making was
    // not finished, or a foreign one, and counts as unusable.
    const bool fresh = version == "0" && sqliteapi::singleText(db, "SELECT count(*) FROM sqlite_master") == "0";
    bool usable = (fresh || version == std::to_string(kSearchIndexVersion)) &&
                  sqliteapi::singleText(db, "PRAGMA journal_mode=WAL") == "wal" &&
                  sqliteapi::execute(db, "PRAGMA synchronous=NORMAL") && sqliteapi::execute(db, kSearchIndexSchema);
    // The version is written last, after the tables exist, so that a half-made file is not taken
    // for a finished one. The number in this text has to change together with kSearchIndexVersion.
    if (usable && fresh) usable = sqliteapi::execute(db, "PRAGMA user_version = 1");
    // Preparing a MATCH query shows that the full-text table can really be queried, which the
    // version number alone does not tell.
    if (usable) usable = Statement(db, "SELECT rowid FROM texts WHERE texts MATCH 'a' LIMIT 1").ok();
    if (usable) return std::unique_ptr<ODSearchIndex>(new ODSearchIndex(db));
    // The connection is closed before the files are deleted. The -wal and -shm files have to go
    // with the main one, or the old log could be applied to the new database.
    sqlite3_close(db);
    // The index is only a cache: a damaged one or one of another layout is made anew.
    if (attempt == 0)
      for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((file + suffix).c_str());
  }
  return nullptr;
}

// The statements of crawl and find are locals of those calls, so none is left open on the
// connection here.
ODSearchIndex::~ODSearchIndex() { sqlite3_close(db_); }

std::string ODSearchIndex::extendedAttributeText(const std::string& path, const char* name) {
  return searchAttributeText(path, name);
}

ODSearchAttributes ODSearchIndex::programAttributes(const std::string& path) {
  ODSearchAttributes out;
  if (ODPreviewLoader::shouldLoadImagePreviewForFile(path)) {
    std::string country, city;
    ODBrowserBridge::getIptcInfoAtPath(path, nullptr, &out.caption, &out.keywords, &out.title, &country, &city, nullptr,
                                       nullptr, nullptr);
    // City before country, so that a search for the phrase "zurich switzerland" can match.
    out.place = joinedSearchTexts({&city, &country});
    const ODPreviewInformation exif = ODPreviewLoader::exifInformationAtPath(path);
    std::string parts[3];
    const char* keys[3] = {kODPreviewImagePropertyExifMakerKey, kODPreviewImagePropertyExifModelKey,
                           kODPreviewImagePropertyExifSoftwareKey};
    // A missing property, or one that is no text, leaves its part empty, and the join skips it.
    for (int i = 0; i < 3; ++i)
      if (auto it = exif.find(keys[i]); it != exif.end())
        if (const std::string* text = it->second.asString()) parts[i] = *text;
    out.camera = joinedSearchTexts({&parts[0], &parts[1], &parts[2]});
  }
  const std::string tags = searchAttributeText(path, "user.xdg.tags");
  const std::string comment = searchAttributeText(path, "user.xdg.comment");
  out.tags = joinedSearchTexts({&tags, &comment});
  return out;
}

// Each term becomes a quoted string with a star, which FTS5 reads as a phrase whose last word is a
// prefix. The quotes make words such as OR or NEAR plain text to look for. The terms sea and sun
// give "sea"* AND "sun"*.
std::string ODSearchIndex::matchExpression(const std::vector<std::string>& terms) {
  std::string expression;
  for (const std::string& term : terms) {
    // A term the tokenizer would make no word of finds nothing and is left out.
    if (std::none_of(term.begin(), term.end(), [](char c) {
          const auto u = static_cast<unsigned char>(c);
          // Setting bit 0x20 turns A to Z into a to z, so one range test covers both cases. Bytes
          // from 0x80 on belong to non-ASCII characters and are taken as letters.
          return u >= 0x80 || (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z');
        }))
      continue;
    std::string quoted = "\"";
    for (char c : term) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"*";
    expression += (expression.empty() ? "" : " AND ") + quoted;
  }
  return expression;
}

ODSearchIndex::CrawlCounts ODSearchIndex::crawl(const std::vector<std::string>& roots, const AttributeReader& reader,
                                                std::stop_token stop, const std::function<void()>& progress,
                                                std::size_t budget) {
  CrawlCounts counts;
  std::random_device seed;
  // The mark only has to differ from the marks of earlier crawls still stored in the table, hence
  // random bits mixed with the clock. Its size has no meaning; it is compared for equality alone.
  const std::int64_t crawlMark = (std::int64_t(seed()) << 31) ^ std::int64_t(seed()) ^
                                 std::chrono::steady_clock::now().time_since_epoch().count();
  Statement lookup(db_, "SELECT id, size, mtime FROM entries WHERE path = ?1");
  Statement touch(db_, "UPDATE entries SET crawl = ?2 WHERE id = ?1");
  Statement change(db_, "UPDATE entries SET size = ?2, mtime = ?3, folder = ?4, crawl = ?5 WHERE id = ?1");
  Statement add(db_, "INSERT INTO entries(path, size, mtime, folder, crawl) VALUES(?1, ?2, ?3, ?4, ?5)");
  Statement dropTexts(db_, "DELETE FROM texts WHERE rowid = ?1");
  Statement addTexts(db_,
                     "INSERT INTO texts(rowid, name, keywords, caption, title, place, camera, tags)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // Returning here leaves complete false, so the caller can tell that nothing was walked.
  if (!lookup.ok() || !touch.ok() || !change.ok() || !add.ok() || !dropTexts.ok() || !addTexts.ok()) return counts;

  // Grouping many changes in one transaction spares a commit for each file. IMMEDIATE takes the
  // write lock at the start, so that waiting for another writer happens here and not in the middle
  // of a batch.
  bool inTransaction = sqliteapi::execute(db_, "BEGIN IMMEDIATE");
  auto lastCommit = std::chrono::steady_clock::now();
  std::size_t sinceCommit = 0;
  const auto commit = [&](bool reopen) {
    if (inTransaction) sqliteapi::execute(db_, "COMMIT");
    // When no new transaction can be begun, inTransaction is false; the statements that follow
    // then commit one by one, and the next call issues no COMMIT.
    inTransaction = reopen && sqliteapi::execute(db_, "BEGIN IMMEDIATE");
    lastCommit = std::chrono::steady_clock::now();
    sinceCommit = 0;
  };

  const auto record = [&](const std::string& path, const struct stat& info, bool folder) {
    const std::int64_t size = folder ? 0 : std::int64_t(info.st_size);
    // A folder keeps only its name, which its modification time does not change.
    const std::int64_t mtime = folder ? 0 : nanosecondsOf(info.st_mtim);
    // Looks the path up first. With the same size and time the entry just gets the new mark, which
    // keeps it from being deleted at the end; otherwise its texts are read and replaced.
    lookup.reset();
    lookup.bind(1, path);
    // Zero means no entry yet, as SQLite numbers new rows from 1.
    std::int64_t id = 0;
    if (lookup.row()) {
      id = lookup.integer(0);
      if (lookup.integer(1) == size && lookup.integer(2) == mtime) {
        touch.reset();
        touch.bind(1, id).bind(2, crawlMark).run();
        return;
      }
    }
    // Ends the lookup before the reader runs, which may take long, and before the same table is
    // written.
    lookup.reset();
    const ODSearchAttributes texts = folder || !reader ? ODSearchAttributes{} : reader(path);
    if (!folder) ++counts.read;
    if (id) {
      change.reset();
      change.bind(1, id).bind(2, size).bind(3, mtime).bind(4, std::int64_t(folder)).bind(5, crawlMark).run();
      // The old texts have to go first, because the insert below uses the same rowid again.
      dropTexts.reset();
      dropTexts.bind(1, id).run();
    } else {
      add.reset();
      add.bind(1, path).bind(2, size).bind(3, mtime).bind(4, std::int64_t(folder)).bind(5, crawlMark);
      // Without an entry there is no id to file the texts under, so they are not stored either.
      if (!add.run()) return;
      id = sqlite3_last_insert_rowid(db_);
    }
    addTexts.reset();
    addTexts.bind(1, id)
        .bind(2, cappedSearchText(fileNameOfEntry(path)))
        .bind(3, cappedSearchText(texts.keywords))
        .bind(4, cappedSearchText(texts.caption))
        .bind(5, cappedSearchText(texts.title))
        .bind(6, cappedSearchText(texts.place))
        .bind(7, cappedSearchText(texts.camera))
        .bind(8, cappedSearchText(texts.tags))
        .run();
  };

  // Shared by all roots: when one root lies inside another, its folders are walked once, and their
  // entries already carry this crawl's mark when the second root is cleared up.
  std::set<std::pair<dev_t, ino_t>> entered;
  bool complete = true;
  for (const std::string& root : roots) {
    std::vector<std::string> pending{root};
    bool rootComplete = true;
    while (!pending.empty()) {
      // Folders still waiting mean that this root was not walked to its end.
      if (stop.stop_requested() || counts.seen >= budget) {
        rootComplete = false;
        break;
      }
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      struct stat folderInfo {};
      // A root that is gone is passed over here too and still counts as walked, so its entries are
      // dropped below.
      if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) continue;
      if (!entered.insert({folderInfo.st_dev, folderInfo.st_ino}).second) continue;  // a loop or a second way in
      DIR* dir = ::opendir(folder.c_str());
      if (!dir) continue;  // unreadable: its entries leave the index
      const std::string prefix = folder == "/" ? "/" : folder + "/";
      std::vector<std::string> below;
      while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;  // hidden entries, "." and ".."
        const std::string path = prefix + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        bool isFolder = S_ISDIR(info.st_mode);
        if (S_ISLNK(info.st_mode)) {
          // A link is listed as what it points at but never entered.
          struct stat target {};
          if (::stat(path.c_str(), &target) != 0) continue;
          isFolder = S_ISDIR(target.st_mode);
          if (!isFolder && !S_ISREG(target.st_mode)) continue;
          // Size and time come from the target, so that a change to the file behind the link is
          // noticed.
          info.st_size = target.st_size;
          info.st_mtim = target.st_mtim;
        } else if (isFolder) {
          if (isKernelTree(path)) continue;
          // Subfolders are collected and entered after this folder is closed, so no more than one
          // folder is open at a time.
          below.push_back(path);
        } else if (!S_ISREG(info.st_mode)) {
          continue;
        }
        // With a budget of 10, the eleventh entry makes seen 11 and ends the folder before it is
        // recorded; exactly ten entries with no folder left waiting are a complete walk.
        if (++counts.seen > budget) break;
        record(path, info, isFolder);
        ++sinceCommit;
        // A batch ends after 256 entries or a quarter of a second, whichever comes first, so slow
        // readers do not hold back what was found.
        if (sinceCommit >= 256 || std::chrono::steady_clock::now() - lastCommit > std::chrono::milliseconds(250)) {
          commit(true);
          if (progress) progress();
        }
        if (stop.stop_requested()) break;
      }
      ::closedir(dir);
      // Depth first, in the order the folder listed them.
      pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    // The loop also ends normally when the last folder was cut short and nothing was waiting, so
    // the stop and the budget are tested once more.
    if (stop.stop_requested() || counts.seen > budget) rootComplete = false;
    if (rootComplete) {
      // Entries this walk did not meet are gone (or were hidden or made unreadable).
      const auto [from, to] = pathRangeBelow(root);
      // The texts go first: their rows are found through the entries, which the second statement
      // deletes.
      Statement gone(db_,
                     "DELETE FROM texts WHERE rowid IN"
                     " (SELECT id FROM entries WHERE path >= ?1 AND path < ?2 AND crawl <> ?3)");
      gone.bind(1, from).bind(2, to).bind(3, crawlMark).run();
      Statement goneEntries(db_, "DELETE FROM entries WHERE path >= ?1 AND path < ?2 AND crawl <> ?3");
      goneEntries.bind(1, from).bind(2, to).bind(3, crawlMark);
      if (goneEntries.run()) counts.removed += std::size_t(sqlite3_changes(db_));
    }
    complete = complete && rootComplete;
  }
  // Commits the last batch together with the deletions.
  commit(false);
  counts.complete = complete;
  return counts;
}

// Runs one query for each root and joins the results, so path order holds within a root and the
// roots follow in the order given. The root folder itself is not in its range. Without a usable
// term the query leaves out the full-text table and lists every entry.
std::vector<ODSearchHit> ODSearchIndex::find(const std::vector<std::string>& terms,
                                             const std::vector<std::string>& roots, std::size_t maximum) {
  std::vector<ODSearchHit> hits;
  const std::string expression = matchExpression(terms);
  Statement withText(db_,
                     "SELECT e.path, e.folder FROM texts JOIN entries e ON e.id = texts.rowid"
                     " WHERE texts MATCH ?1 AND e.path >= ?2 AND e.path < ?3 ORDER BY e.path LIMIT ?4");
  Statement every(db_, "SELECT path, folder FROM entries WHERE path >= ?1 AND path < ?2 ORDER BY path LIMIT ?3");
  std::set<std::string> listed;
  for (const std::string& root : roots) {
    if (hits.size() >= maximum) break;
    const auto [from, to] = pathRangeBelow(root);
    Statement& query = expression.empty() ? every : withText;
    query.reset();
    const auto left = std::int64_t(maximum - hits.size());
    if (expression.empty())
      query.bind(1, from).bind(2, to).bind(3, left);
    else
      query.bind(1, expression).bind(2, from).bind(3, to).bind(4, left);
    while (query.row())
      if (std::string path = query.text(0); listed.insert(path).second)
        hits.push_back({std::move(path), query.integer(1) != 0});
  }
  return hits;
}

}  // namespace od
