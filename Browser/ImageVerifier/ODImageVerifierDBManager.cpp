/*
 * Keeps an SQLite store of the files and folders below the root locations, with the outcome of
 * each file's last check, and picks the file to check next. Folder listings are compared with the
 * stored rows, which are then added, replaced or removed; fetchItemToVerifyWithMask hands out a
 * due file, and updateFileItems writes its result back for the status and statistics lookups. Once
 * the store is open, its database work runs on queue_, and private helpers such as records and
 * insertRecord expect to be on it already. A first scan into an empty store is bracketed by
 * beginFirstScan and endFirstScan.
 */
#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Caches/SQLiteStatement.h"
#include "Browser/ImageVerifier/VerifierPaths.h"
#include "Platform/Foundation/URLBookmarks.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

using sqliteapi::Statement;

namespace {

namespace fs = std::filesystem;
using verifier::joinPath;
using verifier::splitPath;

// 2: the next-item indexes hold only the records each query looks at (never checked,
// checked), so a first scan fills one of them, not both.
// 3: the damage text of a picture that does not decode to its end.
constexpr int kSchemaVersion = 3;

// A row starts with lastCheckType 0, which puts it in the unchecked index; a value of 1 or more
// moves it to the checked one. Folders are in neither. No path column is unique, because several
// item paths may resolve to the same file, so lookups by resolvedPath must cope with more than one
// row.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS file_item ("
    " id INTEGER PRIMARY KEY, folderPath TEXT NOT NULL, name TEXT NOT NULL, resolvedPath TEXT NOT NULL,"
    " isFolder INTEGER NOT NULL DEFAULT 0, fileType TEXT, fileNumber INTEGER, fileSize INTEGER, modDate REAL,"
    " addedDate REAL, checkedDate REAL, lastCheckType INTEGER NOT NULL DEFAULT 0,"
    " statusFormat INTEGER NOT NULL DEFAULT 0, statusChecksum INTEGER NOT NULL DEFAULT 0, checkSum BLOB,"
    " damage TEXT);"
    "DROP INDEX IF EXISTS file_item_new;"
    "DROP INDEX IF EXISTS file_item_due;"
    "CREATE INDEX IF NOT EXISTS file_item_unchecked ON file_item(addedDate) WHERE isFolder = 0 AND lastCheckType < 1;"
    "CREATE INDEX IF NOT EXISTS file_item_checked ON file_item(checkedDate) WHERE isFolder = 0 AND lastCheckType >= 1;"
    "CREATE TABLE IF NOT EXISTS root_folder (path TEXT NOT NULL, bookmark BLOB, listPosition INTEGER NOT NULL);";

// The lookups by folder and by resolved path. A first scan into an empty store leaves them
// out while it inserts and builds them once at its end (sorting every key once is far
// cheaper than growing two text indexes row by row); a store opened without them, after a
// crash in such a scan, gets them back here.
const char* const kPathIndexes =
    "CREATE INDEX IF NOT EXISTS file_item_folder ON file_item(folderPath, name);"
    "CREATE INDEX IF NOT EXISTS file_item_resolved ON file_item(resolvedPath);";

// The order is a contract with records(), which reads these columns by position from 0 (id) to 14
// (checkSum). A column added in the middle shifts each later index there.
const char* const kColumns =
    "id, folderPath, name, resolvedPath, isFolder, fileType, fileNumber, fileSize, modDate, addedDate, checkedDate,"
    " lastCheckType, statusFormat, statusChecksum, checkSum";

/// The file type as the attributes name it.
const char* fileTypeOf(mode_t mode) {
  // These strings are stored in the fileType column and compared again by isItemEqualToItemAtPath.
  // Changing one would make the stored rows of that type look different at the next listing, which
  // replaces them and drops their check results. A mode that matches no test, such as a named
  // pipe, gets the last string.
  if (S_ISREG(mode)) return "NSFileTypeRegular";
  if (S_ISDIR(mode)) return "NSFileTypeDirectory";
  if (S_ISLNK(mode)) return "NSFileTypeSymbolicLink";
  if (S_ISSOCK(mode)) return "NSFileTypeSocket";
  if (S_ISCHR(mode)) return "NSFileTypeCharacterSpecial";
  if (S_ISBLK(mode)) return "NSFileTypeBlockSpecial";
  return "NSFileTypeUnknown";
}
// Must stay equal to what fileTypeOf returns for a directory, since refreshListing compares stored
// types with it to decide whether a whole subtree has to go.
constexpr const char* kDirectoryType = "NSFileTypeDirectory";

// Five seconds and 250000000 nanoseconds give 5.25. For present-day times a double resolves about
// a quarter of a microsecond, so dates are compared exactly only when both sides went through this
// same conversion.
double secondsOf(const struct timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

// Returns either a fully prepared handle, which the caller must close, or null with nothing left
// open.
sqlite3* openDatabase(const std::string& path) {
  if (!sqliteapi::available()) return nullptr;
  sqlite3* db = nullptr;
  // SQLite may hand back a handle even when opening fails, which is why the failing branch still
  // closes it.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    if (db) sqlite3_close(db);
    return nullptr;
  }
  // Set before the first query, so that a lock held by another connection is waited for, up to
  // 5000 ms, instead of failing the checks below at once.
  sqlite3_busy_timeout(db, 5000);
  bool usable = sqliteapi::singleText(db, "PRAGMA quick_check") == "ok" &&
                sqliteapi::singleText(db, "PRAGMA journal_mode=WAL") == "wal" &&
                sqliteapi::execute(db, "PRAGMA synchronous=NORMAL") && sqliteapi::execute(db, "PRAGMA cache_size=-16384");
  if (usable) {
    // Stays -1 when the version cannot be read, which matches neither branch's condition and
    // leaves the store unusable. A newly created database answers 0.
    std::int64_t v = -1;
    {
      // Finalised before the schema runs: a statement still open would lock the indexes
      // the schema drops.
      Statement version(db, "PRAGMA user_version");
      if (version.row()) v = version.integer(0);
    }
    // A new store, or one of an earlier version (the same tables, other indexes, no
    // damage text), takes the schema; one of a later version is not ours to change.
    if (v >= 0 && v < kSchemaVersion) {
      // In a new store the table already has the damage column, so the SELECT succeeds and the
      // ALTER is skipped. In a version 2 store CREATE TABLE changes nothing, the SELECT fails on
      // the absent column and the ALTER adds it. The version number is written last, so an upgrade
      // that stops halfway is run again at the next opening; each step can be repeated.
      usable = sqliteapi::execute(db, kSchema) &&
               (sqliteapi::execute(db, "SELECT damage FROM file_item LIMIT 0") ||
                sqliteapi::execute(db, "ALTER TABLE file_item ADD COLUMN damage TEXT")) &&
               sqliteapi::execute(db, kPathIndexes) &&
               sqliteapi::execute(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    } else {
      usable = v == kSchemaVersion && sqliteapi::execute(db, kSchema) && sqliteapi::execute(db, kPathIndexes);
    }
  }
  if (!usable) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

/// One statement's changes in a transaction of their own.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not at the first change. If it fails, open_ stays false: commit() then reports false and the
  // destructor has nothing to roll back.
  explicit Transaction(sqlite3* db) : db_(db) { open_ = sqliteapi::execute(db_, "BEGIN IMMEDIATE"); }
  // Leaving the scope without a commit undoes the changes, so an early return needs no cleanup of
  // its own.
  ~Transaction() {
    if (open_) sqliteapi::execute(db_, "ROLLBACK");
  }
  bool commit() {
    if (!open_) return false;
    // Cleared first so that the destructor does not roll back a second time after either outcome.
    open_ = false;
    if (sqliteapi::execute(db_, "COMMIT")) return true;
    // A COMMIT that fails, for example because the database is busy, can leave the transaction
    // open, and the next BEGIN on this connection would then fail.
    sqliteapi::execute(db_, "ROLLBACK");
    return false;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace

// Folder path and name are filled only when the mask of the fetch asked for them; an absent part
// counts as empty text.
std::string ODFileItemInfo::itemPath() const { return joinPath(folderPath.value_or(""), name.value_or("")); }

/// A row of file_item: one file or folder below a root location.
struct ODImageVerifierDBManager::ODImageVerifierFileItem {
  // The primary key of the row. It goes out as objectID and comes back in updateFileItems to find
  // the row again.
  std::int64_t id = 0;
  std::string folderPath, name, resolvedPath;
  bool isFolder = false;
  // The optional fields mirror columns that may be NULL, so that an unknown value stays distinct
  // from 0: a file that could not be read when it was inserted has no type, number, size or date,
  // and only regular files get a size.
  std::optional<std::string> fileType;
  std::optional<std::uint64_t> fileNumber;
  std::optional<std::int64_t> fileSize;
  std::optional<double> modDate, addedDate, checkedDate;
  std::int64_t lastCheckType = 0, statusFormat = 0, statusChecksum = 0;
  std::optional<std::vector<std::uint8_t>> checkSum;
  std::string itemPath() const { return joinPath(folderPath, name); }
};

// ---- Opening ------------------------------------------------------------------------------

std::unique_ptr<ODImageVerifierDBManager> ODImageVerifierDBManager::openAt(const std::string& path) {
  // Two attempts at most: the store as it is, then a new one after the old file was moved away. If
  // no file exists at the path, the second attempt simply repeats the first, and null means that
  // neither worked.
  sqlite3* db = openDatabase(path);
  if (!db) {
    // A store that cannot be used is set aside for whoever wants to look at it, and a new
    // one begins (its earlier results are lost to the checks, not to the disk).
    std::error_code error;
    if (fs::exists(path, error)) {
      // The rename replaces an earlier file of the same name, so one set-aside store is kept at a
      // time. If it fails, opening stops here and the old file stays where it was.
      fs::rename(path, path + ".damaged", error);
      if (error) {
        hostServices().log("The image verification store could not be set aside: " + error.message());
        return nullptr;
      }
      // The write-ahead log and shared-memory files belong to the old database; left in place,
      // they would be found beside the new one that takes its name.
      for (const char* suffix : {"-wal", "-shm"}) fs::remove(path + suffix, error);
      hostServices().log("The image verification store was damaged; it was kept as " + path + ".damaged");
    }
    db = openDatabase(path);
  }
  if (!db) return nullptr;
  return std::unique_ptr<ODImageVerifierDBManager>(new ODImageVerifierDBManager(path, db));
}

ODImageVerifierDBManager* ODImageVerifierDBManager::sharedManager() {
  // The static is initialised once, even when several threads arrive together. A failure is
  // remembered too: null stays the answer for the rest of the process.
  static ODImageVerifierDBManager* shared = [] {
    std::string error;
    const std::string folder = getSupportFolderURL(22, &error);
    if (folder.empty()) {
      hostServices().log("The image verification store has no folder: " + error);
      return static_cast<ODImageVerifierDBManager*>(nullptr);
    }
    // Released from its unique_ptr, the shared manager is never destroyed, so the final checkpoint
    // and close in the destructor do not run for it; saveChanges does the checkpoint instead.
    return openAt(joinPath(folder, "iv.storedata")).release();  // process lifetime
  }();
  return shared;
}

// Takes over the open handle, which the destructor closes.
ODImageVerifierDBManager::ODImageVerifierDBManager(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

ODImageVerifierDBManager::~ODImageVerifierDBManager() {
  queue_.drain();
  queue_.sync([this] {
    // A first scan that was not ended leaves the store without its path indexes, so they are built
    // before closing.
    if (bulkLoad_) sqliteapi::execute(db_, kPathIndexes);
    // The kept insert statement has to be finalised before the close, because sqlite3_close
    // refuses a connection that still has prepared statements.
    insert_.reset();
    sqliteapi::execute(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db_);
    db_ = nullptr;
  });
}

// Seconds since 1970, the same scale as the modification dates. now_ takes the place of the system
// clock when it is set, which affects both addedDate and the due time in
// fetchItemToVerifyWithMask.
double ODImageVerifierDBManager::now() const {
  if (now_) return now_();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Results and notifications leave the queue through here; the main thread is the default, and
// post_ takes over when it is set.
void ODImageVerifierDBManager::postOnMain(std::function<void()> work) {
  if (post_) post_(std::move(work));
  else performOnMainThread(std::move(work));
}

void ODImageVerifierDBManager::saveChanges() {
  queue_.sync([this] {
    // Each change was already committed by its own transaction; this moves the write-ahead log
    // into the main database file and cuts the log to zero length.
    if (!sqliteapi::execute(db_, "PRAGMA wal_checkpoint(TRUNCATE)"))
      hostServices().log(std::string("The image verification store could not be written: ") + sqlite3_errmsg(db_));
  });
}

// ---- Records ------------------------------------------------------------------------------

std::vector<ODImageVerifierDBManager::ODImageVerifierFileItem> ODImageVerifierDBManager::records(const char* where,
                                                                               const std::vector<std::string>& values) {
  // Expects to run on queue_. The condition is pasted into the SQL, so it must be fixed text, with
  // the changing parts passed as values for ?1, ?2 and so on; it may end in an ORDER BY, and null
  // reads the whole table. The rows are copied out in full before returning, so callers may delete
  // them while walking the result.
  std::vector<ODImageVerifierFileItem> out;
  const std::string sql = std::string("SELECT ") + kColumns + " FROM file_item" + (where ? std::string(" WHERE ") + where : "");
  Statement s(db_, sql.c_str());
  for (std::size_t i = 0; i < values.size(); ++i) s.bind(int(i + 1), values[i]);
  while (s.row()) {
    ODImageVerifierFileItem r;
    r.id = s.integer(0);
    r.folderPath = s.text(1);
    r.name = s.text(2);
    r.resolvedPath = s.text(3);
    r.isFolder = s.integer(4) != 0;
    if (!s.isNull(5)) r.fileType = s.text(5);
    // The number is stored as a signed 64-bit integer and cast back, which keeps its bits: one
    // above the signed range is stored negative, so -1 in the column reads as
    // 18446744073709551615.
    if (!s.isNull(6)) r.fileNumber = std::uint64_t(s.integer(6));
    if (!s.isNull(7)) r.fileSize = s.integer(7);
    if (!s.isNull(8)) r.modDate = s.real(8);
    if (!s.isNull(9)) r.addedDate = s.real(9);
    if (!s.isNull(10)) r.checkedDate = s.real(10);
    r.lastCheckType = s.integer(11);
    r.statusFormat = s.integer(12);
    r.statusChecksum = s.integer(13);
    if (!s.isNull(14)) r.checkSum = s.blob(14);
    out.push_back(std::move(r));
  }
  return out;
}

std::int64_t ODImageVerifierDBManager::fileItemCount() {
  std::int64_t count = 0;
  queue_.sync([&] {
    Statement s(db_, "SELECT count(*) FROM file_item");
    // A query that yields no row counts as an empty store.
    count = s.row() ? s.integer(0) : 0;
  });
  return count;
}

bool ODImageVerifierDBManager::corruptedItemChecksumStatus(std::optional<std::int64_t> checksumStatus) {
  // An absent status is taken as 0 and so does not count as corrupted.
  return checksumStatus.value_or(0) == 3;
}

bool ODImageVerifierDBManager::corruptedItemStatus(std::optional<std::int64_t> formatStatus,
                                                   std::optional<std::int64_t> checksumStatus) {
  // Either column is enough: a checksum status of 3 marks the item as corrupted even when its
  // format status is fine.
  return checksumStatus.value_or(0) == 3 || formatStatus.value_or(0) == kODVerifyStatusDamaged;
}

bool ODImageVerifierDBManager::warningItemFormatStatus(std::optional<std::int64_t> formatStatus,
                                                       std::optional<std::int64_t> checksumStatus) {
  // The value 3 differs between the columns: in the format status it is a warning, in the checksum
  // status it is corruption. The tests can overlap, so format 1 with checksum 3 is true both here
  // and in corruptedItemStatus.
  const std::int64_t f = formatStatus.value_or(0), c = checksumStatus.value_or(0);
  return c == 1 || f == 3 || f == 1;
}

// Several rows may share a resolved path; the one with the lowest id answers for them all. Either
// output may be null when the caller does not need it, and without a record both are emptied, so
// no earlier value survives in them.
bool ODImageVerifierDBManager::fetchItemAtPath(const std::string& resolvedPath,
                                               std::optional<std::int64_t>* formatStatus,
                                               std::optional<std::int64_t>* checksumStatus) {
  bool found = false;
  queue_.sync([&] {
    Statement s(db_, "SELECT statusFormat, statusChecksum FROM file_item WHERE resolvedPath = ?1 ORDER BY id LIMIT 1");
    s.bind(1, resolvedPath);
    if (s.row()) {
      found = true;
      if (formatStatus) *formatStatus = s.integer(0);
      if (checksumStatus) *checksumStatus = s.integer(1);
    }
  });
  if (!found) {
    if (formatStatus) *formatStatus = std::nullopt;
    if (checksumStatus) *checksumStatus = std::nullopt;
  }
  return found;
}

bool ODImageVerifierDBManager::fetchCurrentItemAtPath(const std::string& resolvedPath,
                                                      std::optional<std::int64_t>* formatStatus,
                                                      std::optional<std::int64_t>* checksumStatus,
                                                      std::string* damage) {
  // Emptied first because the checks below leave by several ways. Unlike fetchItemAtPath, a stored
  // result is reported only if the file on disk is still the one the row describes.
  if (formatStatus) *formatStatus = std::nullopt;
  if (checksumStatus) *checksumStatus = std::nullopt;
  if (damage) damage->clear();
  // Read before entering the queue, so a slow file system does not hold up other database work.
  const ODItemAttributes now = ODItemAttributes::of(resolvedPath);
  if (!now.exists || !S_ISREG(now.mode)) return false;
  bool found = false;
  queue_.sync([&] {
    Statement s(db_,
                "SELECT statusFormat, statusChecksum, damage, fileSize, modDate FROM file_item WHERE resolvedPath = ?1 "
                "ORDER BY id LIMIT 1");
    s.bind(1, resolvedPath);
    // Size and date must both be stored and match exactly. With 100 bytes and date 5.25 in the
    // row, a file that now has 101 bytes, or date 5.5, counts as not found and its outputs stay
    // empty.
    if (!s.row() || s.isNull(3) || s.isNull(4) || s.integer(3) != now.size || s.real(4) != now.modDate) return;
    found = true;
    if (formatStatus) *formatStatus = s.integer(0);
    if (checksumStatus) *checksumStatus = s.integer(1);
    if (damage && !s.isNull(2)) *damage = s.text(2);
  });
  return found;
}

std::optional<std::int64_t> ODImageVerifierDBManager::checksumStatusOfItemAtPath(const std::string& resolvedPath) {
  std::optional<std::int64_t> checksum;
  // With no record the result stays empty, which tells a file unknown to the store from one whose
  // status is 0.
  fetchItemAtPath(resolvedPath, nullptr, &checksum);
  return checksum;
}

std::optional<std::int64_t> ODImageVerifierDBManager::formatStatusOfItemAtPath(const std::string& resolvedPath) {
  std::optional<std::int64_t> format;
  fetchItemAtPath(resolvedPath, &format, nullptr);
  return format;
}

void ODImageVerifierDBManager::formatAndChecksumStatusOfItemAtPath(
    const std::string& resolvedPath, std::function<void(std::int64_t, std::int64_t)> block) {
  // The path and the block are copied into the work because it outlives this call. Without a
  // record the block is not called at all, so a caller cannot wait for it as a sign of completion.
  queue_.async([this, resolvedPath, block = std::move(block)] {
    Statement s(db_, "SELECT statusFormat, statusChecksum FROM file_item WHERE resolvedPath = ?1 ORDER BY id LIMIT 1");
    s.bind(1, resolvedPath);
    if (!s.row() || !block) return;
    const std::int64_t format = s.integer(0), checksum = s.integer(1);
    postOnMain([block, format, checksum] { block(format, checksum); });
  });
}

void ODImageVerifierDBManager::verifierStatusOfItemAtPath(
    const std::string& resolvedPath, std::function<void(std::int64_t, std::int64_t, std::string)> block) {
  queue_.async([this, resolvedPath, block = std::move(block)] {
    Statement s(db_,
                "SELECT statusFormat, statusChecksum, damage FROM file_item WHERE resolvedPath = ?1 ORDER BY id LIMIT 1");
    s.bind(1, resolvedPath);
    if (!s.row() || !block) return;
    const std::int64_t format = s.integer(0), checksum = s.integer(1);
    // A NULL damage text reaches the block as an empty string.
    std::string damage = s.isNull(2) ? std::string() : s.text(2);
    postOnMain([block, format, checksum, damage = std::move(damage)] { block(format, checksum, damage); });
  });
}

std::string ODImageVerifierDBManager::damageOfItemAtPath(const std::string& resolvedPath) {
  // Stays empty both when there is no record and when the record has no damage text.
  std::string damage;
  queue_.sync([&] {
    Statement s(db_, "SELECT damage FROM file_item WHERE resolvedPath = ?1 ORDER BY id LIMIT 1");
    s.bind(1, resolvedPath);
    if (s.row() && !s.isNull(0)) damage = s.text(0);
  });
  return damage;
}

bool ODImageVerifierDBManager::isCachedItemAtPath(const std::string& itemPath) {
  // Looks the item up by its own path, split into folder and name as the table stores them, and
  // not by the resolved path that the status lookups use.
  const std::pair<std::string, std::string> parts = splitPath(itemPath);
  const std::string &folder = parts.first, &name = parts.second;
  bool found = false;
  queue_.sync([&] {
    Statement s(db_, "SELECT 1 FROM file_item WHERE folderPath = ?1 AND name = ?2 LIMIT 1");
    s.bind(1, folder).bind(2, name);
    found = s.row();
  });
  return found;
}

bool ODImageVerifierDBManager::isCachedFolderAtResolvedPath(const std::string& resolvedPath) {
  bool found = false;
  queue_.sync([&] {
    // Any record at the resolved path answers yes; isFolder is not tested.
    Statement s(db_, "SELECT 1 FROM file_item WHERE resolvedPath = ?1 LIMIT 1");
    s.bind(1, resolvedPath);
    found = s.row();
  });
  return found;
}

std::vector<std::string> ODImageVerifierDBManager::cachedFoldersForResolvedPath(const std::string& resolvedPath) {
  std::vector<std::string> paths;
  queue_.sync([&] {
    // One path for each record, so a target reached through several item paths gives several
    // results.
    for (const ODImageVerifierFileItem& r : records("resolvedPath = ?1", {resolvedPath})) paths.push_back(r.itemPath());
  });
  return paths;
}

// ---- Statistics ---------------------------------------------------------------------------

ODVerifyCounts ODImageVerifierDBManager::countRecords(const char* where, const std::string& value, bool visibleOnly) {
  // The condition is followed by "AND isFolder = 0", and AND binds tighter than OR, so a condition
  // containing OR would need its own parentheses. It has to use ?1, the only value bound.
  ODVerifyCounts c;
  const std::string sql =
      std::string("SELECT resolvedPath, lastCheckType, statusFormat, statusChecksum FROM file_item WHERE ") + where +
      " AND isFolder = 0";
  Statement s(db_, sql.c_str());
  s.bind(1, value);
  while (s.row()) {
    // Hidden: a name with a leading full stop, or an existing item flagged invisible (a
    // file gone since its check still counts, as the error it is).
    if (visibleOnly) {
      // The name tested is that of the resolved path, so an item reached through a link is judged
      // by its target.
      const std::string path = s.text(0);
      if (splitPath(path).second.rfind('.', 0) == 0 ||
          (verifier::pathExists(path) && !isFileVisibleAtPathWithNoFilter(path)))
        continue;
    }
    const std::int64_t last = s.integer(1), format = s.integer(2), checksum = s.integer(3);
    // The counters are not exclusive. A record with lastCheckType 1, format 3 and checksum 1 adds
    // one each to checked, unsupported and error, and so two to warning.
    if (last > 0) ++c.checked;
    else ++c.inProgress;
    if (checksum == 3 || format == kODVerifyStatusDamaged) ++c.corrupted;
    if (format == 3) ++c.unsupported;
    if (format == 1 || checksum == 1) ++c.error;
  }
  c.warning = c.unsupported + c.error;
  return c;
}

ODFolderStats ODImageVerifierDBManager::statsOf(const std::string& folderPath, bool visibleOnly) {
  ODFolderStats stats;
  // folderInfo covers the files directly in the folder, totals those and everything deeper. With 3
  // checked files in the folder and 5 below it, totals.checked is 8.
  stats.folderInfo = countRecords("folderPath = ?1", folderPath, visibleOnly);
  // Below the folder: the folder's path and a slash begin the record's folder path.
  const std::string prefix = verifier::folderPrefix(folderPath);
  // The comparison lets the folder index skip the rows sorted before the prefix, and substr then
  // demands an exact match. For "/a/b/" the folder "/a/b/c" counts and "/a/bc" does not, and
  // characters that LIKE would take as wildcards mean nothing special.
  const ODVerifyCounts below =
      countRecords("folderPath >= ?1 AND substr(folderPath, 1, length(?1)) = ?1", prefix, visibleOnly);
  stats.totals = stats.folderInfo;
  stats.totals.checked += below.checked;
  stats.totals.inProgress += below.inProgress;
  stats.totals.corrupted += below.corrupted;
  stats.totals.warning += below.warning;
  stats.totals.unsupported += below.unsupported;
  stats.totals.error += below.error;
  return stats;
}

ODFolderStats ODImageVerifierDBManager::fetchFolderStats(const std::string& folderPath) {
  // Hidden files are left out unless the setting is on. It is read before the work enters the
  // queue, so it holds for the whole count.
  const bool visibleOnly = !UserDefaults::standardUserDefaults().boolForKey("ODBrowserShowHiddenFilesAndFolders");
  ODFolderStats stats;
  queue_.sync([&] { stats = statsOf(folderPath, visibleOnly); });
  return stats;
}

void ODImageVerifierDBManager::fetchFolderStatsAsync(const std::string& folderPath,
                                                     std::function<void(const ODFolderStats&)> block) {
  const bool visibleOnly = !UserDefaults::standardUserDefaults().boolForKey("ODBrowserShowHiddenFilesAndFolders");
  queue_.async([this, folderPath, visibleOnly, block = std::move(block)] {
    const ODFolderStats stats = statsOf(folderPath, visibleOnly);
    if (block) postOnMain([block, stats] { block(stats); });
  });
}

// ---- Verification -------------------------------------------------------------------------

std::vector<ODFileItemInfo> ODImageVerifierDBManager::fetchItemToVerifyWithMask(std::int64_t mask) {
  std::vector<ODFileItemInfo> out;
  // The re-check interval: a day, a week, or 210 days.
  const std::int64_t kind = UserDefaults::standardUserDefaults().integerForKey("ODBrowserVerifyCheckDeltaKind");
  const double interval = kind == 0 ? 86400.0 : kind == 1 ? 604800.0 : 18144000.0;
  // With now() at 1000000 and the daily setting, due is 913600: a file checked at 900000 may be
  // checked again, one checked at 950000 may not.
  const double due = now() - interval;
  queue_.sync([&] {
    std::optional<std::string> chosen;
    {
      // Files never checked come before any re-check, the most recently added first. The condition
      // repeats that of the partial index file_item_unchecked, which SQLite uses only when the
      // query implies it; change both together.
      Statement s(db_,
                  "SELECT resolvedPath FROM file_item WHERE isFolder = 0 AND lastCheckType < 1"
                  " ORDER BY addedDate DESC, id DESC LIMIT 1");
      if (s.row()) chosen = s.text(0);
    }
    if (!chosen) {
      // Reached only when no unchecked file is left; the longest unchecked goes first. A row
      // without a checkedDate never qualifies, since a comparison with NULL is not true.
      Statement s(db_,
                  "SELECT resolvedPath FROM file_item WHERE isFolder = 0 AND lastCheckType >= 1 AND checkedDate < ?1"
                  " ORDER BY checkedDate ASC, id ASC LIMIT 1");
      s.bind(1, due);
      if (s.row()) chosen = s.text(0);
    }
    if (!chosen) return;
    // Every record of the chosen file is returned, so that one check can serve all the item paths
    // that lead to it.
    for (const ODImageVerifierFileItem& r : records("resolvedPath = ?1 ORDER BY id", {*chosen})) {
      ODFileItemInfo& i = out.emplace_back();
      i.objectID = r.id;
      // The objectID and the mask are filled in whatever was asked for; a field outside the mask
      // stays empty, which is not the same as NULL in the store.
      i.mask = mask;
      {
        if (mask & kODMaskAddedDate) i.addedDate = r.addedDate;
        if (mask & kODMaskCheckedDate) i.checkedDate = r.checkedDate;
        if (mask & kODMaskCheckSum) i.checkSum = r.checkSum;
        if (mask & kODMaskFileNumber) i.fileNumber = r.fileNumber;
        if (mask & kODMaskFileSize) i.fileSize = r.fileSize;
        if (mask & kODMaskFileType) i.fileType = r.fileType;
        if (mask & kODMaskFolderPath) i.folderPath = r.folderPath;
        if (mask & kODMaskLastCheckType) i.lastCheckType = r.lastCheckType;
        if (mask & kODMaskModDate) i.modDate = r.modDate;
        if (mask & kODMaskName) i.name = r.name;
        if (mask & kODMaskResolvedPath) i.resolvedPath = r.resolvedPath;
        if (mask & kODMaskStatusChecksum) i.statusChecksum = r.statusChecksum;
        if (mask & kODMaskStatusFormat) i.statusFormat = r.statusFormat;
      }
    }
  });
  return out;
}

void ODImageVerifierDBManager::updateFileItems(const std::vector<ODFileItemInfo>& items,
                                               const ODFileItemInfo& reference, std::int64_t mask) {
  // Writes the same values, those of the reference, to each item; from the items only objectID is
  // used. A field that is in the mask but empty in the reference is written as NULL, or as 0 for
  // the check type and the two statuses. The folder path, name and resolved path columns are NOT
  // NULL, so a mask naming one needs its value.
  queue_.sync([&] {
    // The fields of the mask, in one statement; a record deleted meanwhile matches nothing.
    std::string sets;
    std::vector<std::function<void(Statement&, int)>> binders;
    // The parameter number follows from how many fields came before. A mask of checkedDate and
    // statusFormat yields "checkedDate = ?1, statusFormat = ?2", and the id then takes ?3. SQL
    // text and binders grow together and must keep the same order.
    const auto add = [&](const char* column, std::function<void(Statement&, int)> bind) {
      if (!sets.empty()) sets += ", ";
      sets += std::string(column) + " = ?" + std::to_string(binders.size() + 1);
      binders.push_back(std::move(bind));
    };
    const auto optionalReal = [](const std::optional<double>& v) {
      return [v](Statement& s, int i) { v ? (void)s.bind(i, *v) : (void)s.bindNull(i); };
    };
    const auto optionalInt = [](const std::optional<std::int64_t>& v, std::int64_t absent) {
      return [v, absent](Statement& s, int i) { s.bind(i, v.value_or(absent)); };
    };
    const auto optionalText = [](const std::optional<std::string>& v) {
      return [v](Statement& s, int i) { v ? (void)s.bind(i, *v) : (void)s.bindNull(i); };
    };
    if (mask & kODMaskAddedDate) add("addedDate", optionalReal(reference.addedDate));
    if (mask & kODMaskCheckedDate) add("checkedDate", optionalReal(reference.checkedDate));
    if (mask & kODMaskCheckSum)
      add("checkSum", [v = reference.checkSum](Statement& s, int i) { v ? (void)s.bindBlob(i, *v) : (void)s.bindNull(i); });
    if (mask & kODMaskFileNumber)
      add("fileNumber", [v = reference.fileNumber](Statement& s, int i) {
        v ? (void)s.bind(i, std::int64_t(*v)) : (void)s.bindNull(i);
      });
    if (mask & kODMaskFileSize)
      add("fileSize", [v = reference.fileSize](Statement& s, int i) { v ? (void)s.bind(i, *v) : (void)s.bindNull(i); });
    if (mask & kODMaskFileType) add("fileType", optionalText(reference.fileType));
    if (mask & kODMaskFolderPath) add("folderPath", optionalText(reference.folderPath));
    // A record moved into a folder during a first scan means that the folder is no longer empty,
    // and refreshListing has to look its rows up.
    if ((mask & kODMaskFolderPath) && bulkLoad_) bulkFolders_.insert(reference.folderPath.value_or(""));
    if (mask & kODMaskLastCheckType) add("lastCheckType", optionalInt(reference.lastCheckType, 0));
    if (mask & kODMaskModDate) add("modDate", optionalReal(reference.modDate));
    if (mask & kODMaskName) add("name", optionalText(reference.name));
    if (mask & kODMaskResolvedPath) add("resolvedPath", optionalText(reference.resolvedPath));
    if (mask & kODMaskStatusChecksum) add("statusChecksum", optionalInt(reference.statusChecksum, 0));
    if (mask & kODMaskStatusFormat) add("statusFormat", optionalInt(reference.statusFormat, 0));
    if (mask & kODMaskDamage) add("damage", optionalText(reference.damage));
    // A mask without a known field would produce an UPDATE with nothing to set.
    if (binders.empty()) return;
    const int idIndex = int(binders.size() + 1);
    const std::string sql = "UPDATE file_item SET " + sets + " WHERE id = ?" + std::to_string(idIndex);
    // Declared before the statement, so on leaving the scope the statement is finalised first and
    // any rollback comes after it.
    Transaction transaction(db_);
    Statement s(db_, sql.c_str());
    for (const ODFileItemInfo& item : items) {
      for (std::size_t b = 0; b < binders.size(); ++b) binders[b](s, int(b + 1));
      s.bind(idIndex, item.objectID);
      s.run();
      s.reset();
    }
    if (!transaction.commit())
      hostServices().log(std::string("The image verification store could not be written: ") + sqlite3_errmsg(db_));
  });
}

// ---- Folder listings ----------------------------------------------------------------------

ODItemAttributes ODItemAttributes::of(const std::string& path) {
  ODItemAttributes a;
  struct stat st;
  // lstat describes a link itself and not its target. Any failure, not only a missing file, leaves
  // exists false and the other fields at their defaults.
  if (::lstat(path.c_str(), &st) != 0) return a;
  a.exists = true;
  a.mode = st.st_mode;
  a.fileNumber = std::uint64_t(st.st_ino);
  a.size = std::int64_t(st.st_size);
  a.modDate = secondsOf(st.st_mtim);
  return a;
}

void ODImageVerifierDBManager::insertRecord(const std::string& itemPath, const std::string& resolvedPath,
                                            const ODItemAttributes& attributes) {
  const auto [folder, name] = splitPath(itemPath);
  // Remembers that this folder now has rows, so that a later listing of it in the same first scan
  // does not take it for empty.
  if (bulkLoad_) bulkFolders_.insert(folder);
  // The path is resolved: what it names is the item itself, a link only when the link's
  // chain could not be followed (then stat says whether a folder lies at its end).
  bool isFolder = attributes.exists && S_ISDIR(attributes.mode);
  if (attributes.exists && S_ISLNK(attributes.mode)) {
    std::error_code error;
    isFolder = fs::is_directory(resolvedPath, error);
  }
  // One statement for every insert of the store's life (a listing inserts thousands).
  if (!insert_)
    insert_ = std::make_unique<Statement>(db_,
                                          "INSERT INTO file_item (folderPath, name, resolvedPath, isFolder, fileType,"
                                          " fileNumber, fileSize, modDate, addedDate)"
                                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  Statement& s = *insert_;
  // A statement that has run must be reset before new values can be bound to it.
  s.reset();
  s.bind(1, folder).bind(2, name).bind(3, resolvedPath).bind(4, std::int64_t(isFolder ? 1 : 0));
  if (attributes.exists) {
    s.bindLiteral(5, fileTypeOf(mode_t(attributes.mode)))
        .bind(6, std::int64_t(attributes.fileNumber))
        .bind(8, attributes.modDate);
    // Only regular files have a size worth comparing; for anything else the column stays NULL.
    if (S_ISREG(attributes.mode)) s.bind(7, attributes.size);
    else s.bindNull(7);
  } else {
    // An item that could not be read is still recorded, with lastCheckType at its default of 0, so
    // it is up for checking. Without a stored type it never equals anything in
    // isItemEqualToItemAtPath, and the next listing that names it replaces the row.
    s.bindNull(5).bindNull(6).bindNull(7).bindNull(8);
  }
  s.bind(9, now());
  s.run();
  // Ends the run at once, so the statement kept for later does not stand in the way of the commit.
  s.reset();
}

void ODImageVerifierDBManager::addFileItemWithPath(const std::string& itemPath, const std::string& resolvedPath) {
  queue_.sync([&] {
    Transaction transaction(db_);
    // No existing record is looked for, and the table has no unique path, so adding the same path
    // twice gives two rows.
    insertRecord(itemPath, resolvedPath, ODItemAttributes::of(resolvedPath));
    transaction.commit();
  });
}

bool ODImageVerifierDBManager::isItemEqualToItemAtPath(const ODImageVerifierFileItem& record, const std::string& resolvedPath,
                                                       const ODItemAttributes& attributes) const {
  // Decides whether a stored record and its check results still hold for the item on disk. Every
  // doubt, such as an unreadable item or a missing stored value, counts as different and leads to
  // a new check.
  if (!attributes.exists) return false;
  if (!record.fileType || *record.fileType != fileTypeOf(mode_t(attributes.mode))) return false;
  if (record.resolvedPath != resolvedPath) return false;
  if (!record.fileNumber || *record.fileNumber != attributes.fileNumber) return false;
  // A folder's date is left out because it changes whenever an entry is added or removed;
  // comparing it would discard the folder's whole subtree each time.
  if (*record.fileType != kDirectoryType && (!record.modDate || *record.modDate != attributes.modDate)) return false;
  // A file cut or grown with its time put back is another file to check.
  if (S_ISREG(attributes.mode) && record.fileSize && *record.fileSize != attributes.size) return false;
  return true;
}

void ODImageVerifierDBManager::removeRecords(const std::vector<ODImageVerifierFileItem>& gone) {
  if (gone.empty()) return;
  std::vector<std::pair<std::string, std::string>> noted;
  Statement s(db_, "DELETE FROM file_item WHERE id = ?1");
  for (const ODImageVerifierFileItem& r : gone) {
    // Only files are announced; folders disappear silently. Paths are copied now because the
    // notifications go out later, when the records are gone.
    if (!r.isFolder) noted.emplace_back(r.itemPath(), r.resolvedPath);
    s.bind(1, r.id);
    s.run();
    s.reset();
  }
  if (noted.empty()) return;
  postOnMain([noted = std::move(noted)] {
    for (const auto& [path, resolved] : noted)
      ODNotificationCenter::defaultCenter().postNotificationName(
          kODVerifyItemUpdatedNotification, nullptr, {{kODVerifyPathKey, path}, {kODVerifyResolvedPathKey, resolved}});
  });
}

void ODImageVerifierDBManager::removeSubtree(const std::string& folderPath, const std::vector<std::string>& exceptions) {
  // The folder's own record is not touched, as its folderPath is that of its parent; callers
  // remove it themselves where needed.
  const std::string prefix = verifier::folderPrefix(folderPath);
  // Two queries are needed: direct children store the folder's path without the trailing slash, so
  // the prefix search below finds only deeper items.
  std::vector<ODImageVerifierFileItem> gathered = records("folderPath = ?1", {folderPath});
  for (ODImageVerifierFileItem& r : records("folderPath >= ?1 AND substr(folderPath, 1, length(?1)) = ?1", {prefix}))
    gathered.push_back(std::move(r));
  if (!exceptions.empty()) {
    std::vector<ODImageVerifierFileItem> kept;
    // An exception protects itself and what lies in it, but not the folders leading to it:
    // clearing "/a" with the exception "/a/b/c" keeps "/a/b/c" and "/a/b/c/x" and removes the
    // record of "/a/b".
    for (ODImageVerifierFileItem& r : gathered) {
      const std::string item = r.itemPath();
      bool excepted = false;
      for (const std::string& e : exceptions)
        excepted = excepted || item == e || (!e.empty() && verifier::liesInFolder(item, e));
      if (!excepted) kept.push_back(std::move(r));
    }
    gathered = std::move(kept);
  }
  removeRecords(gathered);
}

// Brings one folder's rows into line with its listing, inside the caller's transaction. With rows
// a, b and c and a listing of a unchanged, b with a new date and d, row a keeps its results, b is
// replaced, c is removed and d is added. result may be null.
void ODImageVerifierDBManager::refreshListing(const ODVerifyFolderListing& listing, ODChangeRecord* result) {
  const std::string& folderPath = listing.folderPath;
  const std::vector<ODItemDescription>& items = listing.items;
  // The monitor's lstat of each item when it listed it, else one now.
  const bool known = listing.attributes.size() == items.size();
  // Attributes are matched to items by index, so a list of another length is ignored as a whole.
  // refreshFolder passes an empty one and takes this way.
  const auto attributesOf = [&](std::size_t i) {
    return known ? listing.attributes[i] : ODItemAttributes::of(items[i].resolvedPath);
  };
  // While a first scan fills an empty store, a folder none of whose records it has
  // inserted yet has none, and the lookup (without its index then) is left out.
  const bool knownEmpty = bulkLoad_ && !bulkFolders_.count(folderPath);
  const std::vector<ODImageVerifierFileItem> existing = knownEmpty ? std::vector<ODImageVerifierFileItem>() : records("folderPath = ?1", {folderPath});
  // True while no listed item has claimed the record; whatever is still true at the end is gone
  // from the folder.
  std::vector<bool> remaining(existing.size(), true);
  std::vector<std::pair<std::size_t, ODItemAttributes>> toAdd;
  std::vector<ODImageVerifierFileItem> replaced;
  // The folder's records by name (a listing of thousands compares each name once).
  std::unordered_map<std::string_view, std::size_t> byName;
  byName.reserve(existing.size());
  // The keys point into the names held by existing, which must not change while the map is used.
  // If two rows share a name, only the first is entered; the other is never claimed and is removed
  // below as left over.
  for (std::size_t i = 0; i < existing.size(); ++i) byName.emplace(existing[i].name, i);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ODItemDescription& d = items[i];
    const auto match = existing.empty() ? byName.end() : byName.find(splitPath(d.path).second);
    if (match == byName.end()) {
      toAdd.emplace_back(i, attributesOf(i));
      if (result) result->added.push_back(d);
      continue;
    }
    const std::size_t found = match->second;
    // Read once and used for both the comparison and the insertion, so the new row stores exactly
    // what was judged.
    ODItemAttributes attributes = attributesOf(i);
    if (isItemEqualToItemAtPath(existing[found], d.resolvedPath, attributes)) {
      remaining[found] = false;
    } else if (remaining[found]) {
      // A changed item gets a new row instead of an update, which resets its check type and
      // statuses and makes it due as an unchecked file. The test of remaining keeps a name listed
      // twice from being replaced twice.
      toAdd.emplace_back(i, attributes);
      replaced.push_back(existing[found]);
      remaining[found] = false;
      if (result) result->changed.push_back({{existing[found].itemPath(), existing[found].resolvedPath}, d});
    }
  }
  // A folder that was replaced, for example by another of the same name with a different file
  // number, invalidates all that was recorded below it.
  for (const ODImageVerifierFileItem& r : replaced)
    if (r.fileType && *r.fileType == kDirectoryType) removeSubtree(r.itemPath(), {});
  removeRecords(replaced);
  std::vector<ODImageVerifierFileItem> left;
  for (std::size_t i = 0; i < existing.size(); ++i) {
    if (!remaining[i]) continue;
    const ODImageVerifierFileItem& r = existing[i];
    if (result) result->removed.push_back({r.itemPath(), r.resolvedPath});
    if (r.fileType && *r.fileType == kDirectoryType) removeSubtree(r.itemPath(), {});
    left.push_back(r);
  }
  removeRecords(left);
  // In name order: the folder and resolved-path indexes then grow at one end instead of
  // splitting pages all over (a listing comes in the file system's own order).
  std::sort(toAdd.begin(), toAdd.end(), [&](const auto& a, const auto& b) { return items[a.first].path < items[b.first].path; });
  for (const auto& [i, attributes] : toAdd) insertRecord(items[i].path, items[i].resolvedPath, attributes);
}

void ODImageVerifierDBManager::refreshFolder(const std::string& folderPath, const std::vector<ODItemDescription>& items,
                                             ODChangeRecord* result) {
  // One listing without attributes, so each item is read from disk when it is compared.
  refreshFolders({{folderPath, items, {}}}, result);
}

void ODImageVerifierDBManager::storeListings(const std::vector<ODVerifyFolderListing>& listings,
                                             ODChangeRecord* result) {
  // All listings share one transaction: they are stored together or not at all, and thousands of
  // rows cost a single commit.
  Transaction transaction(db_);
  for (const ODVerifyFolderListing& listing : listings) refreshListing(listing, result);
  if (!transaction.commit())
    hostServices().log(std::string("The image verification store could not be written: ") + sqlite3_errmsg(db_));
}

void ODImageVerifierDBManager::refreshFolders(const std::vector<ODVerifyFolderListing>& listings, ODChangeRecord* result) {
  queue_.sync([&] { storeListings(listings, result); });
}

void ODImageVerifierDBManager::refreshFoldersAsync(std::vector<ODVerifyFolderListing> listings, ODChangeRecord* result) {
  // The listings move into the work, but result is only a pointer: what it points to must outlive
  // the queued work and should not be read before that has run.
  queue_.async([this, listings = std::move(listings), result] { storeListings(listings, result); });
}

void ODImageVerifierDBManager::beginFirstScan() {
  queue_.sync([&] {
    // A second call during a running scan changes nothing, and a store that already has rows keeps
    // its indexes, as its lookups depend on them.
    if (bulkLoad_) return;
    bool empty = false;
    {
      // Held in a scope of its own so that it is finalised before the indexes are dropped; an open
      // read would lock them.
      Statement any(db_, "SELECT 1 FROM file_item LIMIT 1");
      empty = !any.row();
    }
    if (!empty) return;
    Transaction transaction(db_);
    if (sqliteapi::execute(db_, "DROP INDEX IF EXISTS file_item_folder; DROP INDEX IF EXISTS file_item_resolved") &&
        transaction.commit()) {
      insert_.reset();  // prepared against the indexes dropped
      // Set only after the drop was committed. From here refreshListing treats a folder missing
      // from bulkFolders_ as empty, which is true only because the table was empty and the set
      // starts empty too.
      bulkLoad_ = true;
      bulkFolders_.clear();
    }
  });
}

void ODImageVerifierDBManager::endFirstScan() {
  queue_.sync([&] {
    if (!bulkLoad_) return;
    Transaction transaction(db_);
    // If building the indexes fails, bulkLoad_ stays set, so another call tries again and the
    // destructor makes a last attempt.
    if (sqliteapi::execute(db_, kPathIndexes) && transaction.commit()) {
      insert_.reset();
      bulkLoad_ = false;
      bulkFolders_.clear();
    } else {
      hostServices().log(std::string("The image verification store could not be indexed: ") + sqlite3_errmsg(db_));
    }
  });
}

void ODImageVerifierDBManager::removeFolder(const std::string& folderPath, const std::vector<std::string>& exceptions) {
  queue_.sync([&] {
    Transaction transaction(db_);
    // Removes what lies below the folder and leaves the folder's own record in place.
    removeSubtree(folderPath, exceptions);
    transaction.commit();
  });
}

void ODImageVerifierDBManager::removeFileItemAtPath(const std::string& itemPath) {
  const std::pair<std::string, std::string> parts = splitPath(itemPath);
  queue_.sync([&] {
    Transaction transaction(db_);
    // Removes just the records of this item path; for a folder, those below it remain.
    removeRecords(records("folderPath = ?1 AND name = ?2", {parts.first, parts.second}));
    transaction.commit();
  });
}

void ODImageVerifierDBManager::clearAll() {
  queue_.sync([&] {
    Transaction transaction(db_);
    // Goes through removeRecords instead of one plain DELETE so that each file is announced as
    // changed. The root locations are kept.
    removeRecords(records(nullptr, {}));
    transaction.commit();
  });
}

// ---- Root locations -----------------------------------------------------------------------

std::vector<std::vector<std::uint8_t>> ODImageVerifierDBManager::imageVerifierFolderBookmarks() {
  std::vector<std::vector<std::uint8_t>> out;
  queue_.sync([&] {
    // A root saved without a bookmark has a row but is left out here.
    Statement s(db_, "SELECT bookmark FROM root_folder WHERE bookmark IS NOT NULL ORDER BY listPosition ASC");
    while (s.row()) out.push_back(s.blob(0));
  });
  return out;
}

void ODImageVerifierDBManager::saveImageVerifierFolders(const std::vector<std::string>& paths) {
  // Replaces the whole list, with each path's index as its position: the first is 0. The paths are
  // copied because the work runs after this call returns.
  queue_.async([this, paths] {
    // The rows are made before the transaction begins: a bookmark asks the file system.
    std::vector<ODImageVerifyRootFolder> rows;
    for (std::size_t i = 0; i < paths.size(); ++i)
      rows.push_back({paths[i], bookmarkDataForPath(paths[i]), std::int64_t(i)});
    Transaction transaction(db_);
    // Deleted and refilled in the same transaction, so another connection never sees the list
    // empty in between.
    sqliteapi::execute(db_, "DELETE FROM root_folder");
    Statement s(db_, "INSERT INTO root_folder (path, bookmark, listPosition) VALUES (?1, ?2, ?3)");
    for (const ODImageVerifyRootFolder& row : rows) {
      s.bind(1, row.path);
      // Bound in both cases, so that a root without a bookmark stores NULL and not the value of
      // the row before it.
      if (row.bookmark) s.bindBlob(2, *row.bookmark);
      else s.bindNull(2);
      s.bind(3, row.listPosition);
      s.run();
      s.reset();
    }
    transaction.commit();
  });
}

}  // namespace od
