#include "Browser/Caches/ODDatabaseManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/WorkerPool.h"
#include "Browser/Caches/SQLiteStatement.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/ImageIO/JPEGThumbnail.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDatabaseStoreName = "cache.storedata";
constexpr const char* kDatabaseThumbnailsName = "Thumbnails";
// A stored thumbnail is at most 1024 pixels a side; a file far larger is not ours.
constexpr std::uintmax_t kDatabaseLargestThumbnailFile = std::uintmax_t(64) << 20;

// The schema, one step per version: the step from version i to i + 1 is entry i. Each
// step runs in its own transaction together with the new user_version.
const char* const kDatabaseMigrationSteps[] = {
    "CREATE TABLE ODImageMetadata ("
    " id INTEGER PRIMARY KEY,"
    " path TEXT NOT NULL UNIQUE,"
    " modificationDate REAL,"
    " fileSystemFileNumber INTEGER,"
    " lastAccess REAL NOT NULL,"
    " fileInfo BLOB);"
    "CREATE INDEX ODImageMetadata_lastAccess ON ODImageMetadata(lastAccess);"
    "CREATE TABLE ODThumbnail ("
    " id INTEGER PRIMARY KEY,"
    " imageMetadata INTEGER NOT NULL REFERENCES ODImageMetadata(id) ON DELETE CASCADE,"
    " path TEXT NOT NULL,"
    " size TEXT NOT NULL,"
    " previewType INTEGER NOT NULL,"
    " page INTEGER NOT NULL,"
    " fileSize INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX ODThumbnail_imageMetadata ON ODThumbnail(imageMetadata);",
    // Version 1 stored its pictures upside down: they are dropped (their files go with
    // the sweep that follows the opening) and made again upright.
    "DELETE FROM ODImageMetadata;",
};
constexpr int kDatabaseVersion = int(std::size(kDatabaseMigrationSteps));

double databaseNow() {
  using namespace std::chrono;
  // Seconds since 1 January 2001, as the item dates count.
  return duration<double>(system_clock::now().time_since_epoch()).count() - 978307200.0;
}

// ---- Thumbnail file names -----------------------------------------------------------

std::string newThumbnailFileName() {
  thread_local std::mt19937_64 generator([] {
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
  }());
  std::uint64_t high = generator(), low = generator();
  high = (high & ~std::uint64_t(0xF000)) | 0x4000;                                    // version 4
  low = (low & ~(std::uint64_t(0xC) << 60)) | (std::uint64_t(0x8) << 60);              // variant
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", unsigned(high >> 32), unsigned((high >> 16) & 0xFFFF),
                unsigned(high & 0xFFFF), unsigned(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

// Only names of that form are ever opened or removed in the thumbnails folder: a store
// is outside text, and a user's own files may share a chosen folder.
bool isThumbnailFileName(std::string_view name) {
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string sizeText(CGSize size) {
  char text[80];
  std::snprintf(text, sizeof text, "{%.17g, %.17g}", double(size.width), double(size.height));
  return text;
}

bool parseSizeText(const std::string& text, double* width, double* height) {
  return std::sscanf(text.c_str(), "{%lf, %lf}", width, height) == 2;
}

// ---- SQLite statements ----------------------------------------------------------------

using DatabaseStatement = sqliteapi::Statement;

// A number of the stored information (a flag, an integer or a real).
std::optional<double> databaseNumber(const PropertyValue& value) {
  if (const bool* b = value.asBool()) return *b ? 1.0 : 0.0;
  if (const std::int64_t* i = value.asInteger()) return double(*i);
  if (const double* r = value.asReal()) return *r;
  return std::nullopt;
}

bool databaseExec(sqlite3* db, const char* sql) { return sqliteapi::execute(db, sql); }

std::string databaseSingleText(sqlite3* db, const char* sql) { return sqliteapi::singleText(db, sql); }

// ---- Failures -----------------------------------------------------------------------

void stopDatabase() { UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk"); }

void presentDatabaseError(const std::string& description, const std::string& path) {
  std::string info = description;
  if (!path.empty()) info += "\n\nPath: " + path;
  writeBackendLog("Thumbnails cannot be cached on disk: " + info, nullptr);
  performOnMainThread([info] {
    ODBAlertsManager::sharedInstance().showStandardAlertWithTitle("Thumbnails cannot be cached on disk", info, "OK",
                                                                  std::nullopt, std::nullopt);
  });
}

// ---- Folders --------------------------------------------------------------------------

// Moves something that is not a folder out of the way, to the first free "<path> <n>".
bool moveInterferingFile(const std::string& path) {
  for (long n = 1; n < 100000; ++n) {
    const std::string aside = path + " " + std::to_string(n);
    std::error_code ec;
    if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found) continue;
    fs::rename(path, aside, ec);
    return !ec;
  }
  return false;
}

// The folder name inside parent, made ready; empty (and the database stopped) when it
// cannot be made.
std::string cacheDirectory(const std::string& parent, const std::string& name) {
  const std::string path = (fs::path(parent) / name).string();
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (status.type() != fs::file_type::not_found && !fs::is_directory(fs::status(path, ec))) {
    if (!moveInterferingFile(path)) {
      presentDatabaseError("A file is in the way of the cache folder.", path);
      stopDatabase();
      return std::string();
    }
  }
  if (!fs::is_directory(path, ec)) {
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path, ec)) {
      presentDatabaseError("The cache folder cannot be created.", path);
      stopDatabase();
      return std::string();
    }
  }
  return path;
}

// The store file of a folder.
std::string storeCoordinatorURL(const std::string& folder) { return (fs::path(folder) / kDatabaseStoreName).string(); }

// Removes a store and its shared-memory and write-ahead files.
void deleteOldDatabase(const std::string& storePath) {
  std::error_code ec;
  for (const char* suffix : {"", "-shm", "-wal"}) fs::remove(storePath + suffix, ec);
}

// ---- Opening --------------------------------------------------------------------------

// Brings the schema to the current version, one transaction per step. False for a store
// of a newer version, or one whose tables are not this database's.
bool migrateDatabase(sqlite3* db) {
  DatabaseStatement versionQuery(db, "PRAGMA user_version");
  if (!versionQuery.row()) return false;
  const std::int64_t version = versionQuery.integer(0);
  if (version < 0 || version > kDatabaseVersion) return false;
  if (version == 0) {
    DatabaseStatement tables(db, "SELECT count(*) FROM sqlite_master");
    if (!tables.row() || tables.integer(0) != 0) return false;
  }
  for (std::int64_t v = version; v < kDatabaseVersion; ++v) {
    if (!databaseExec(db, "BEGIN IMMEDIATE")) return false;
    // The version is a number of this program, never outside text.
    const std::string setVersion = "PRAGMA user_version = " + std::to_string(v + 1);
    if (!databaseExec(db, kDatabaseMigrationSteps[v]) || !databaseExec(db, setVersion.c_str()) ||
        !databaseExec(db, "COMMIT")) {
      databaseExec(db, "ROLLBACK");
      return false;
    }
  }
  return true;
}

// The store at path opened, checked and migrated; null when it cannot be used as it is.
// `check` false leaves out the integrity check, for a store this process has just had
// open and checked, only moved (renamed, or copied and checked by the move itself).
sqlite3* openDatabaseFile(const std::string& path, std::string* error, bool check = true) {
  sqlite3* db = nullptr;
  if (!sqliteapi::available()) {
    if (error) *error = std::string("SQLite could not be loaded (") + sqliteapi::failure() + ").";
    return nullptr;
  }
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    if (error) *error = db ? sqlite3_errmsg(db) : "The store cannot be opened.";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  const bool usable = databaseSingleText(db, "PRAGMA journal_mode=WAL") == "wal" &&
                      databaseExec(db, "PRAGMA foreign_keys=ON") && databaseExec(db, "PRAGMA synchronous=NORMAL") &&
                      (!check || databaseSingleText(db, "PRAGMA quick_check") == "ok") && migrateDatabase(db);
  if (!usable) {
    if (error) *error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// Removes the files of the thumbnails folder that no record names (left by a run that
// ended before it committed, or by a store that was rebuilt). Only names of the
// database's own forms are touched: its UUIDs and the temporaries of its writes.
void sweepUnrecordedThumbnails(sqlite3* db, const std::string& folder) {
  std::set<std::string> recorded;
  DatabaseStatement names(db, "SELECT path FROM ODThumbnail");
  while (names.row()) recorded.insert(names.text(0));
  std::error_code ec;
  std::vector<fs::path> unrecorded;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if ((isThumbnailFileName(name) && !recorded.count(name)) || name.starts_with(".odsave-"))
      unrecorded.push_back(it->path());
  }
  for (const fs::path& p : unrecorded) fs::remove(p, ec);
}

struct DatabaseRecord {
  std::int64_t id = 0;
  std::optional<double> modificationDate;
  std::optional<std::int64_t> fileNumber;
};

struct DatabaseThumbnail {
  std::int64_t id = 0;
  std::string name;
  double width = 0, height = 0;
  std::uint32_t type = 0;
};

}  // namespace

// A serial queue on one thread of its own: the only thread that uses the connection.
class DatabaseQueue {
 public:
  DatabaseQueue() : thread_([this] { runDatabaseQueue(); }) {}
  ~DatabaseQueue() {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void async(std::function<void()> work) {
    {
      std::lock_guard guard(lock_);
      work_.push_back({std::move(work), std::this_thread::get_id()});
    }
    wake_.notify_one();
  }
  void sync(const std::function<void()>& work) { run(work, false); }
  /// Runs work on the queue's thread at the time (or as soon after it as the work ahead
  /// allows), unless another time is set first. Called on the queue's thread.
  void runAt(std::chrono::steady_clock::time_point at, std::function<void()> work) {
    std::lock_guard guard(lock_);
    timed_ = std::move(work);
    timedAt_ = at;
  }
  /// sync for a question whose answer may be taken before the work other threads left
  /// waiting (their writings) is done: it waits only for the work running now, the
  /// questions asked ahead before it and the work this thread left itself.
  void syncAhead(const std::function<void()>& work) { run(work, true); }

 private:
  void run(const std::function<void()>& work, bool ahead) {
    if (std::this_thread::get_id() == thread_.get_id()) {
      work();
      return;
    }
    std::promise<void> done;
    std::function<void()> job = [&] {
      work();
      done.set_value();
    };
    if (ahead) {
      {
        std::lock_guard guard(lock_);
        const std::thread::id me = std::this_thread::get_id();
        std::size_t at = ahead_;
        for (std::size_t i = work_.size(); i-- > ahead_;)
          if (work_[i].thread == me) {
            at = i + 1;
            break;
          }
        work_.insert(work_.begin() + std::ptrdiff_t(at), Job{std::move(job), me});
        if (at == ahead_) ++ahead_;
      }
      wake_.notify_one();
    } else {
      async(std::move(job));
    }
    done.get_future().wait();
  }

  void runDatabaseQueue() {
    std::unique_lock held(lock_);
    const auto ready = [this] { return stopping_ || !work_.empty(); };
    for (;;) {
      if (timed_)
        wake_.wait_until(held, timedAt_, ready);
      else
        wake_.wait(held, ready);
      // The timed work comes before the work that kept arriving meanwhile.
      if (timed_ && std::chrono::steady_clock::now() >= timedAt_) {
        std::function<void()> timed = std::move(timed_);
        timed_ = nullptr;
        held.unlock();
        timed();
        held.lock();
        continue;
      }
      if (work_.empty()) {
        if (stopping_) return;
        continue;
      }
      auto work = std::move(work_.front().work);
      work_.pop_front();
      if (ahead_) --ahead_;
      held.unlock();
      work();
      held.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  struct Job {
    std::function<void()> work;
    std::thread::id thread;  // the thread that left it
  };
  std::deque<Job> work_;
  // The questions at the front of work_ that were asked ahead.
  std::size_t ahead_ = 0;
  std::function<void()> timed_;
  std::chrono::steady_clock::time_point timedAt_;
  bool stopping_ = false;
  std::thread thread_;
};

// ---- The store ----------------------------------------------------------------------------

struct ODDatabaseManager::Store {
  // Touched only on the queue's thread.
  sqlite3* db = nullptr;
  bool inTransaction = false;
  std::vector<std::string> removeAfterCommit;    // files of records dropped or rewritten
  std::vector<std::string> writtenInTransaction;  // files of records not committed yet

  mutable std::mutex locationLock;
  std::string location, thumbnails;

  // The destructor drains it and closes the connection on it before anything else goes.
  std::unique_ptr<DatabaseQueue> queue = std::make_unique<DatabaseQueue>();

  ~Store() {
    queue->sync([this] {
      commit();
      sqlite3_close(db);
      db = nullptr;
    });
    queue.reset();
  }

  std::string thumbnailPath(const std::string& name) const {
    std::lock_guard guard(locationLock);
    return (fs::path(thumbnails) / name).string();
  }

  // -- Transactions (queue thread) --

  // What a change waits for before it is on disk: the store keeps what it makes even
  // when the program ends without a word (a crash, kill -9), losing at most this much.
  static constexpr auto kCommitDelay = std::chrono::seconds(1);
  static constexpr int kCommitEveryStores = 256;
  int storesInTransaction = 0;

  void beginChanges() {
    if (inTransaction) return;
    inTransaction = databaseExec(db, "BEGIN IMMEDIATE");
    if (inTransaction) queue->runAt(std::chrono::steady_clock::now() + kCommitDelay, [this] { commit(); });
  }

  void removeThumbnailFiles(const std::vector<std::string>& names) {
    std::error_code ec;
    for (const std::string& name : names)
      if (isThumbnailFileName(name)) fs::remove(thumbnailPath(name), ec);
  }

  void commit() {
    if (!db || !inTransaction) return;
    inTransaction = false;
    storesInTransaction = 0;
    if (databaseExec(db, "COMMIT")) {
      removeThumbnailFiles(removeAfterCommit);
    } else {
      std::string path;
      {
        std::lock_guard guard(locationLock);
        path = location;
      }
      writeBackendLog(std::string("The thumbnail database could not save its changes: ") + sqlite3_errmsg(db), &path);
      databaseExec(db, "ROLLBACK");
      removeThumbnailFiles(writtenInTransaction);
    }
    removeAfterCommit.clear();
    writtenInTransaction.clear();
  }

  // -- Records (queue thread) --

  std::optional<DatabaseRecord> recordForPath(const std::string& path) {
    DatabaseStatement s(db, "SELECT id, modificationDate, fileSystemFileNumber FROM ODImageMetadata WHERE path = ?");
    s.bind(1, path);
    if (!s.row()) return std::nullopt;
    DatabaseRecord r;
    r.id = s.integer(0);
    if (!s.isNull(1)) r.modificationDate = s.real(1);
    if (!s.isNull(2)) r.fileNumber = s.integer(2);
    return r;
  }

  static bool isFresh(const DatabaseRecord& r, const ODDatabaseItem& item) {
    return r.modificationDate && item.modificationDate && *r.modificationDate == *item.modificationDate &&
           r.fileNumber && item.fileNumber && std::uint64_t(*r.fileNumber) == *item.fileNumber;
  }

  void deleteRecordsWhere(const char* selectIds, const std::function<void(DatabaseStatement&)>& bind) {
    beginChanges();
    std::vector<std::int64_t> ids;
    {
      DatabaseStatement s(db, selectIds);
      bind(s);
      while (s.row()) ids.push_back(s.integer(0));
    }
    for (std::int64_t id : ids) {
      DatabaseStatement names(db, "SELECT path FROM ODThumbnail WHERE imageMetadata = ?");
      names.bind(1, id);
      while (names.row()) removeAfterCommit.push_back(names.text(0));
      DatabaseStatement remove(db, "DELETE FROM ODImageMetadata WHERE id = ?");
      remove.bind(1, id).run();
    }
  }

  void deleteRecord(std::int64_t id) {
    deleteRecordsWhere("SELECT id FROM ODImageMetadata WHERE id = ?", [id](DatabaseStatement& s) { s.bind(1, id); });
  }

  /// The fresh record of the item; a stale one is deleted.
  std::optional<DatabaseRecord> freshRecord(const ODDatabaseItem& item) {
    auto r = recordForPath(item.path);
    if (r && !isFresh(*r, item)) {
      deleteRecord(r->id);
      return std::nullopt;
    }
    return r;
  }

  std::int64_t insertRecord(const ODDatabaseItem& item) {
    beginChanges();
    DatabaseStatement s(db,
                        "INSERT INTO ODImageMetadata (path, modificationDate, fileSystemFileNumber, lastAccess) "
                        "VALUES (?, ?, ?, ?)");
    s.bind(1, item.path).bind(2, *item.modificationDate).bind(3, std::int64_t(*item.fileNumber)).bind(4, databaseNow());
    return s.run() ? sqlite3_last_insert_rowid(db) : 0;
  }

  /// The fresh record of the item, or a new one in place of a stale one or none.
  std::int64_t freshOrNewRecord(const ODDatabaseItem& item) {
    if (auto r = freshRecord(item)) return r->id;
    return insertRecord(item);
  }

  void touchRecord(std::int64_t id) {
    beginChanges();
    DatabaseStatement s(db, "UPDATE ODImageMetadata SET lastAccess = ? WHERE id = ?");
    s.bind(1, databaseNow()).bind(2, id).run();
  }

  /// Among the record's thumbnails of that page that match the type and are at least the
  /// size, the first one, replaced by any later one smaller in both sides. A store
  /// (exact) takes only a thumbnail of exactly its size and type.
  std::optional<DatabaseThumbnail> selectThumbnail(std::int64_t record, CGSize size, std::uint32_t type, long page,
                                                   bool exact) {
    DatabaseStatement s(db, "SELECT id, path, size, previewType FROM ODThumbnail WHERE imageMetadata = ? AND page = ?");
    s.bind(1, record).bind(2, std::int64_t(page));
    std::optional<DatabaseThumbnail> chosen;
    while (s.row()) {
      DatabaseThumbnail t;
      t.id = s.integer(0);
      t.name = s.text(1);
      t.type = std::uint32_t(s.integer(3));
      if (!parseSizeText(s.text(2), &t.width, &t.height)) continue;
      if (exact) {
        if (t.type != type || t.width != size.width || t.height != size.height) continue;
      } else if (!storedTypeMatchesLookup(t.type, type) || t.width < size.width || t.height < size.height) {
        continue;
      }
      if (!chosen || (t.width < chosen->width && t.height < chosen->height)) chosen = t;
    }
    return chosen;
  }

  /// A thumbnail file written under a new name, not yet recorded.
  struct WrittenThumbnail {
    std::string name, folder;
    std::int64_t bytes = 0;
  };

  /// Writes an encoded thumbnail to a new file of the thumbnails folder (a temporary
  /// renamed into place and flushed); none when it could not be written. Any thread:
  /// the flushing waits on the disk, not on the queue.
  std::optional<WrittenThumbnail> writeThumbnailFile(const std::vector<std::uint8_t>& encoded) const {
    WrittenThumbnail written;
    written.name = newThumbnailFileName();
    {
      std::lock_guard guard(locationLock);
      written.folder = thumbnails;
    }
    if (written.folder.empty()) return std::nullopt;
    ReplacementFile file;
    if (openReplacement((fs::path(written.folder) / written.name).string(), &file, 0666, LinkAtTarget::replaced) != 0)
      return std::nullopt;
    const bool ok = writeAllBytes(file.fd, encoded.data(), encoded.size()) == 0;
    if (commitReplacement(&file, !ok) != 0 || !ok) return std::nullopt;
    written.bytes = std::int64_t(encoded.size());
    return written;
  }

  CGImageRef readThumbnailFile(const std::string& name) {
    if (!isThumbnailFileName(name)) return nullptr;
    UserFileInput in(thumbnailPath(name), std::ios::binary);
    if (!in) return nullptr;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length <= 0 || std::uintmax_t(length) > kDatabaseLargestThumbnailFile) return nullptr;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return nullptr;
    return ODCreateJPEGThumbnail(bytes.data(), bytes.size(), 0xFFFFFFFFu, 1);
  }

  /// Records a written thumbnail file for the item; a file it does not record is removed.
  void addImage(const WrittenThumbnail& file, const ODDatabaseItem& item, CGSize size, std::uint32_t type, long page) {
    std::error_code ec;
    {
      std::lock_guard guard(locationLock);
      if (file.folder != thumbnails) {
        // The store moved since the file was written.
        fs::remove(fs::path(file.folder) / file.name, ec);
        return;
      }
    }
    const auto keep = [&] { writtenInTransaction.push_back(file.name); };
    beginChanges();
    std::int64_t record = 0;
    if (auto r = freshRecord(item)) {
      record = r->id;
      touchRecord(record);
      if (auto t = selectThumbnail(record, size, type, page, true)) {
        // A new file in place of the old one, which goes after the commit: the record
        // points at a whole file whichever way a crash falls.
        keep();
        DatabaseStatement s(db, "UPDATE ODThumbnail SET path = ?, fileSize = ? WHERE id = ?");
        s.bind(1, file.name).bind(2, file.bytes).bind(3, t->id).run();
        removeAfterCommit.push_back(t->name);
        return;
      }
    } else {
      record = insertRecord(item);
    }
    if (!record) {
      fs::remove(thumbnailPath(file.name), ec);
      return;
    }
    keep();
    DatabaseStatement s(db,
                        "INSERT INTO ODThumbnail (imageMetadata, path, size, previewType, page, fileSize) "
                        "VALUES (?, ?, ?, ?, ?, ?)");
    s.bind(1, record).bind(2, file.name).bind(3, sizeText(size)).bind(4, std::int64_t(type)).bind(5, std::int64_t(page));
    s.bind(6, file.bytes).run();
    if (++storesInTransaction >= kCommitEveryStores) commit();
  }

  std::optional<ODPreviewInformation> informationOfRecord(std::int64_t id) {
    DatabaseStatement s(db, "SELECT fileInfo FROM ODImageMetadata WHERE id = ?");
    s.bind(1, id);
    if (!s.row() || s.isNull(0)) return std::nullopt;
    const auto value = KeyedUnarchiver::unarchiveValueWithData(s.blob(0));
    const ODOrderedDictionary* dict = value ? value->asDictionary() : nullptr;
    if (!dict) return std::nullopt;
    ODPreviewInformation information;
    for (std::size_t i = 0; i < dict->count(); ++i) information[*dict->keyAtIndex(i)] = *dict->valueAtIndex(i);
    return information;
  }

  void storeInformation(std::int64_t id, const ODPreviewInformation& information) {
    auto dict = ODOrderedDictionary::dictionaryWithCapacity(information.size());
    for (const auto& [key, value] : information) dict->setObject(value, key);
    DatabaseStatement s(db, "UPDATE ODImageMetadata SET fileInfo = ? WHERE id = ?");
    s.bindBlob(1, KeyedArchiver::archivedDataWithRootValue(PropertyValue(dict))).bind(2, id).run();
  }

  std::uint64_t storeFileSize() const {
    std::lock_guard guard(locationLock);
    std::error_code ec;
    const auto bytes = fs::file_size(fs::path(location) / kDatabaseStoreName, ec);
    return ec ? 0 : bytes;
  }

  void closeAndRemoveAll() {
    std::vector<std::string> names;
    {
      DatabaseStatement s(db, "SELECT path FROM ODThumbnail");
      while (s.row()) names.push_back(s.text(0));
    }
    beginChanges();
    databaseExec(db, "DELETE FROM ODImageMetadata");
    commit();
    removeThumbnailFiles(names);
    sqlite3_close(db);
    db = nullptr;
  }
};

namespace {

// Never destroyed: the preview cache's cleaning thread may ask for the location at any time.
std::mutex& databaseProviderLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::function<std::optional<std::string>()>& databaseCustomLocation() {
  static auto* provider = new std::function<std::optional<std::string>()>;
  return *provider;
}

// Opens (or rebuilds once) the store in folder on the store's queue.
// sweep unset skips the look for unrecorded thumbnails: a store just moved in with its
// own thumbnails brings none (any other file there waits for the next opening).
// `moved` opens a store the move has just put there: no sweep of its thumbnails folder
// and no integrity check (both were done when it was first opened).
bool openStoreAt(const std::string& folder, sqlite3** out, std::string* thumbs, bool moved = false) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    presentDatabaseError("The cache folder cannot be created.", folder);
    stopDatabase();
    return false;
  }
  *thumbs = cacheDirectory(folder, kDatabaseThumbnailsName);
  if (thumbs->empty()) return false;
  const std::string storePath = storeCoordinatorURL(folder);
  std::string error;
  sqlite3* db = openDatabaseFile(storePath, &error, !moved);
  if (!db) {
    // A store this program cannot use (damaged, foreign or of a newer version) is thrown
    // away and made again empty; its thumbnail files go with the sweep below.
    deleteOldDatabase(storePath);
    db = openDatabaseFile(storePath, &error);
  }
  if (!db) {
    presentDatabaseError(error, storePath);
    stopDatabase();
    return false;
  }
  if (!moved) sweepUnrecordedThumbnails(db, *thumbs);
  *out = db;
  return true;
}

}  // namespace

// ---- The manager --------------------------------------------------------------------------

ODDatabaseManager::ODDatabaseManager(std::unique_ptr<Store> store) : store_(std::move(store)) {}
ODDatabaseManager::~ODDatabaseManager() = default;

void ODDatabaseManager::setCustomLocationProvider(std::function<std::optional<std::string>()> provider) {
  std::lock_guard guard(databaseProviderLock());
  databaseCustomLocation() = std::move(provider);
}

std::string ODDatabaseManager::preferredLocation(std::string* error) {
  if (UserDefaults::standardUserDefaults().boolForKey("ODBrowserUsesCustomCacheLocation")) {
    std::function<std::optional<std::string>()> provider;
    {
      std::lock_guard guard(databaseProviderLock());
      provider = databaseCustomLocation();
    }
    if (provider)
      if (auto folder = provider(); folder && !folder->empty()) return *folder;
  }
  return getSupportFolderURL(22, error);
}

std::unique_ptr<ODDatabaseManager> ODDatabaseManager::openAtLocation(const std::string& folder) {
  auto store = std::make_unique<Store>();
  bool opened = false;
  store->queue->sync([&] {
    std::string thumbs;
    opened = openStoreAt(folder, &store->db, &thumbs);
    std::lock_guard guard(store->locationLock);
    store->location = folder;
    store->thumbnails = thumbs;
  });
  if (!opened) return nullptr;
  return std::unique_ptr<ODDatabaseManager>(new ODDatabaseManager(std::move(store)));
}

namespace {
std::atomic<ODDatabaseManager*> gSharedDatabaseMade{nullptr};
}  // namespace

ODDatabaseManager* ODDatabaseManager::sharedManager() {
  static ODDatabaseManager* shared = [] {
    std::string error;
    const std::string folder = preferredLocation(&error);
    if (folder.empty()) {
      presentDatabaseError(error, std::string());
      stopDatabase();
      return static_cast<ODDatabaseManager*>(nullptr);
    }
    ODDatabaseManager* made = openAtLocation(folder).release();
    gSharedDatabaseMade = made;
    return made;
  }();
  return shared;
}

void ODDatabaseManager::saveSharedChanges(bool wait) {
  ODDatabaseManager* shared = gSharedDatabaseMade.load();
  if (!shared) return;
  if (wait)
    shared->store_->queue->sync([store = shared->store_.get()] { store->commit(); });
  else
    shared->saveChanges();
}

bool ODDatabaseManager::hasItemNeededInfo(const ODDatabaseItem& item) {
  return !item.path.empty() && item.modificationDate.has_value() && item.fileNumber.has_value();
}

bool ODDatabaseManager::storedTypeMatchesLookup(std::uint32_t stored, std::uint32_t requested) {
  const std::uint32_t ways = stored & ~kODPreviewOptionEffects;
  if ((stored & kODPreviewOptionEffects) && !(requested & kODPreviewOptionEffects)) return false;
  return ways ? (ways & requested) != 0 : requested == stored;
}

std::string ODDatabaseManager::location() const {
  std::lock_guard guard(store_->locationLock);
  return store_->location;
}

std::string ODDatabaseManager::thumbnailsFolder() const {
  std::lock_guard guard(store_->locationLock);
  return store_->thumbnails;
}

bool ODDatabaseManager::existsCachedImageForItem(const ODDatabaseItem& item, CGSize size, std::uint32_t type,
                                                 long page) {
  if (!hasItemNeededInfo(item)) return false;
  bool exists = false;
  // Asked by the views on the main thread while the preview workers write: a "no" that
  // a waiting writing would have made "yes" sends the request to a worker, which finds
  // the thumbnail there.
  store_->queue->syncAhead([&] {
    if (auto r = store_->freshRecord(item)) exists = store_->selectThumbnail(r->id, size, type, page, false).has_value();
  });
  return exists;
}

CGImageRef ODDatabaseManager::copyCachedImageForItem(const ODDatabaseItem& item, CGSize size, std::uint32_t* type,
                                                     long page) {
  if (!hasItemNeededInfo(item) || !type) return nullptr;
  CGImageRef image = nullptr;
  store_->queue->sync([&] {
    auto r = store_->freshRecord(item);
    if (!r) return;
    auto t = store_->selectThumbnail(r->id, size, *type, page, false);
    if (!t) return;
    image = store_->readThumbnailFile(t->name);
    if (!image) return;
    *type = t->type;
    store_->touchRecord(r->id);
  });
  return image;
}

void ODDatabaseManager::addCachedImage(CGImageRef image, const ODDatabaseItem& item, CGSize size, std::uint32_t type,
                                       long page) {
  if (!image || !hasItemNeededInfo(item)) return;
  // Encoded and written here, off the database's queue: the questions the main thread
  // asks there wait only for the recording.
  std::vector<std::uint8_t> encoded;
  CGImageDestinationRef d = CGImageDestinationCreateWithData(&encoded, kUTTypeJPEG, 1);
  if (!d) return;
  CGImageDestinationAddImage(d, image, nullptr);
  const bool ok = CGImageDestinationFinalize(d);
  CGImageDestinationRelease(d);
  if (!ok) return;
  auto file = store_->writeThumbnailFile(encoded);
  if (!file) return;
  store_->queue->async([store = store_.get(), file = *file, item, size, type, page] {
    store->addImage(file, item, size, type, page);
  });
}

std::optional<ODPreviewInformation> ODDatabaseManager::fileInfoForItem(const ODDatabaseItem& item) {
  if (!hasItemNeededInfo(item)) return std::nullopt;
  std::optional<ODPreviewInformation> information;
  store_->queue->sync([&] {
    if (auto r = store_->freshRecord(item)) information = store_->informationOfRecord(r->id);
  });
  return information;
}

namespace {

// The rating and XMP label kept beside a file's information, so that a folder shown
// again takes its items' ratings from the store instead of opening every file.
constexpr const char* kStoredRatingKey = "ODStoredRating";
constexpr const char* kStoredXMPLabelKey = "ODStoredXMPLabel";

}  // namespace

void ODDatabaseManager::setFileInfo(const ODPreviewInformation& information, const ODDatabaseItem& item) {
  if (!hasItemNeededInfo(item)) return;
  store_->queue->async([store = store_.get(), information, item] {
    const std::int64_t id = store->freshOrNewRecord(item);
    if (!id) return;
    // The loader's information knows nothing of the rating kept for the same file.
    ODPreviewInformation merged = information;
    if (!merged.count(kStoredRatingKey))
      if (const auto old = store->informationOfRecord(id))
        for (const char* key : {kStoredRatingKey, kStoredXMPLabelKey})
          if (const auto it = old->find(key); it != old->end()) merged[key] = it->second;
    store->storeInformation(id, merged);
  });
}

std::optional<ODDatabaseManager::StoredRating> ODDatabaseManager::ratingForItem(const ODDatabaseItem& item) {
  if (!hasItemNeededInfo(item)) return std::nullopt;
  std::optional<StoredRating> found;
  store_->queue->sync([&] {
    auto r = store_->freshRecord(item);
    auto information = r ? store_->informationOfRecord(r->id) : std::nullopt;
    if (!information) return;
    const auto rating = information->find(kStoredRatingKey);
    if (rating == information->end()) return;
    const auto value = databaseNumber(rating->second);
    if (!value || *value < -1 || *value > 5) return;
    StoredRating stored;
    stored.rating = std::int64_t(*value);
    if (const auto label = information->find(kStoredXMPLabelKey); label != information->end())
      if (const auto l = databaseNumber(label->second); l && *l >= 0 && *l <= 7) stored.xmpLabel = std::int64_t(*l);
    found = stored;
  });
  return found;
}

void ODDatabaseManager::setRating(StoredRating rating, const ODDatabaseItem& item) {
  if (!hasItemNeededInfo(item)) return;
  store_->queue->async([store = store_.get(), rating, item] {
    const std::int64_t id = store->freshOrNewRecord(item);
    if (!id) return;
    ODPreviewInformation information = store->informationOfRecord(id).value_or(ODPreviewInformation());
    information[kStoredRatingKey] = PropertyValue(rating.rating);
    information[kStoredXMPLabelKey] = PropertyValue(rating.xmpLabel);
    store->storeInformation(id, information);
  });
}

ODDatabaseCoordinate ODDatabaseManager::coordinateForItem(const ODDatabaseItem& item) {
  ODDatabaseCoordinate coordinate;
  if (!hasItemNeededInfo(item)) return coordinate;
  store_->queue->sync([&] {
    auto r = store_->freshRecord(item);
    auto information = r ? store_->informationOfRecord(r->id) : std::nullopt;
    if (!information) return;
    auto available = information->find(kODPreviewImagePropertyExifGPSAvailableKey);
    auto latitude = information->find(kODPreviewImagePropertyExifGPSLatitudeKey);
    auto longitude = information->find(kODPreviewImagePropertyExifGPSLongitudeKey);
    if (available == information->end() || databaseNumber(available->second).value_or(0) == 0 ||
        latitude == information->end() || longitude == information->end())
      return;
    const auto lat = databaseNumber(latitude->second), lon = databaseNumber(longitude->second);
    if (!lat || !lon) return;
    coordinate.latitude = *lat;
    coordinate.longitude = *lon;
  });
  return coordinate;
}

void ODDatabaseManager::setCoordinate(double latitude, double longitude, const ODDatabaseItem& item) {
  if (!hasItemNeededInfo(item)) return;
  store_->queue->async([store = store_.get(), latitude, longitude, item] {
    const std::int64_t id = store->freshOrNewRecord(item);
    if (!id) return;
    ODPreviewInformation information = store->informationOfRecord(id).value_or(ODPreviewInformation());
    if (isLocation2DValid(latitude, longitude)) {
      ODPreviewLoader::setGPSInformation(information, latitude, longitude);
    } else {
      information[kODPreviewImagePropertyExifGPSAvailableKey] = PropertyValue(false);
    }
    store->storeInformation(id, information);
  });
}

bool ODDatabaseManager::isCachedGPSForItem(const ODDatabaseItem& item) {
  if (!hasItemNeededInfo(item)) return false;
  bool cached = false;
  store_->queue->sync([&] {
    auto r = store_->freshRecord(item);
    auto information = r ? store_->informationOfRecord(r->id) : std::nullopt;
    cached = information && information->count(kODPreviewImagePropertyExifGPSAvailableKey);
  });
  return cached;
}

void ODDatabaseManager::uncachePath(const std::string& path) { uncachePaths({path}); }

void ODDatabaseManager::uncachePaths(const std::vector<std::string>& paths) {
  store_->queue->async([store = store_.get(), paths] {
    for (const std::string& path : paths)
      store->deleteRecordsWhere("SELECT id FROM ODImageMetadata WHERE path = ?",
                                [&path](DatabaseStatement& s) { s.bind(1, path); });
  });
}

void ODDatabaseManager::clearAll() {
  store_->queue->async([store = store_.get()] {
    store->deleteRecordsWhere("SELECT id FROM ODImageMetadata", [](DatabaseStatement&) {});
  });
}

void ODDatabaseManager::saveChanges() {
  store_->queue->async([store = store_.get()] { store->commit(); });
}

void ODDatabaseManager::clearExtraItemsAndSaveChanges() {
  std::int64_t count = 0, sum = 0;
  store_->queue->sync([&] {
    DatabaseStatement s(store_->db, "SELECT count(*), total(fileSize) FROM ODThumbnail");
    if (s.row()) {
      count = s.integer(0);
      sum = std::int64_t(s.real(1));
    }
  });
  const std::uint64_t limit = std::uint64_t(UserDefaults::standardUserDefaults().integerForKey("ODBrowserCacheDiskSize"))
                              << 20;
  if (limit < store_->storeFileSize() + std::uint64_t(sum)) {
    const std::int64_t batch = count < 10 ? 1 : count / 10;
    store_->queue->async([store = store_.get(), batch] {
      store->deleteRecordsWhere("SELECT id FROM ODImageMetadata ORDER BY lastAccess ASC LIMIT ?",
                                [batch](DatabaseStatement& s) { s.bind(1, batch); });
      store->commit();
    });
  } else {
    saveChanges();
  }
}

std::uint64_t ODDatabaseManager::getDatabaseSize() {
  std::uint64_t bytes = 0;
  store_->queue->sync([&] {
    DatabaseStatement s(store_->db, "SELECT total(fileSize) FROM ODThumbnail");
    bytes = store_->storeFileSize() + (s.row() ? std::uint64_t(s.real(0)) : 0);
  });
  return bytes;
}

void ODDatabaseManager::updateLocation() {
  std::string error;
  const std::string folder = preferredLocation(&error);
  if (folder.empty()) {
    presentDatabaseError(error, std::string());
    stopDatabase();
    return;
  }
  std::error_code ec;
  const std::string current = location();
  if (fs::equivalent(folder, current, ec) || folder == current) return;
  store_->queue->sync([&] {
    std::string oldLocation, oldThumbnails;
    {
      std::lock_guard guard(store_->locationLock);
      oldLocation = store_->location;
      oldThumbnails = store_->thumbnails;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string target = storeCoordinatorURL(folder);
    // A store whose file is gone (its volume went away) has nothing to carry: the new
    // folder then starts empty, as below.
    if (store_->db && fs::is_directory(folder, ec) && !fs::exists(target, ec) &&
        fs::exists(storeCoordinatorURL(oldLocation), ec)) {
      // The store moves with its thumbnails; a move that fails leaves it where it was.
      std::string why;
      if (!moveStore(oldLocation, oldThumbnails, folder, &why)) {
        presentDatabaseError("The thumbnail cache could not be moved and stays where it was. " + why, folder);
        return;
      }
      sqlite3* db = nullptr;
      std::string thumbs;
      if (!openStoreAt(folder, &db, &thumbs, true)) return;
      store_->db = db;
      std::lock_guard guard(store_->locationLock);
      store_->location = folder;
      store_->thumbnails = thumbs;
      return;
    }
    // The new folder holds a store of its own (used as it is), or the old one is gone:
    // the old one is emptied.
    sqlite3* db = nullptr;
    std::string thumbs;
    if (!openStoreAt(folder, &db, &thumbs)) return;
    // The old store is emptied (its thumbnails go with its records) while it still
    // names its own folder, then the new one takes its place.
    store_->closeAndRemoveAll();
    deleteOldDatabase(storeCoordinatorURL(oldLocation));
    std::error_code removeError;
    fs::remove(oldThumbnails, removeError);  // only when empty
    store_->db = db;
    std::lock_guard guard(store_->locationLock);
    store_->location = folder;
    store_->thumbnails = thumbs;
  });
}

bool ODDatabaseManager::moveStore(const std::string& oldLocation, const std::string& oldThumbnails,
                                  const std::string& folder, std::string* why) {
  sqlite3*& db = store_->db;
  store_->commit();
  databaseExec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  const std::string oldStore = storeCoordinatorURL(oldLocation);
  const std::string target = storeCoordinatorURL(folder);
  const fs::path newThumbnails = fs::path(folder) / kDatabaseThumbnailsName;
  std::error_code ec;

  // The thumbnail files first, into the new folder: the whole folder renamed when the
  // new one has none of its own (one step however many files), else file by file, a
  // folder already there keeping what else it holds; copied across file systems.
  // Only a folder that holds nothing but thumbnails (files named by their UUIDs) goes
  // whole: another file in it (a user's, or a thumbnail still being written) stays where
  // it is. The names are checked by their form, not looked up in the store: one pass
  // over the folder, however many thumbnails it holds.
  // The listing reads the entries' names and kinds as the kernel gives them (no path
  // object or stat per entry): a folder of a hundred thousand thumbnails takes a few ms.
  const auto onlyOurs = [&] {
    DIR* folder = ::opendir(oldThumbnails.c_str());
    if (!folder) return false;
    bool ours = true;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      // A file system that does not give the kind (DT_UNKNOWN) is asked for it.
      bool regular = entry->d_type == DT_REG;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info {};
        regular = ::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
      }
      if (!regular || !isThumbnailFileName(name)) {
        ours = false;
        break;
      }
    }
    if (ours && errno != 0) ours = false;  // the listing broke off
    ::closedir(folder);
    return ours;
  };
  // Across file systems no rename can succeed: the files are copied without trying.
  const auto device = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? std::optional<dev_t>(info.st_dev) : std::nullopt;
  };
  const std::optional<dev_t> oldDevice = device(oldLocation), newDevice = device(folder);
  const bool sameFileSystem = !oldDevice || !newDevice || *oldDevice == *newDevice;
  bool wholeFolder = false;
  if (sameFileSystem && (!fs::exists(newThumbnails, ec) || fs::is_empty(newThumbnails, ec)) && onlyOurs()) {
    std::error_code renameError;
    fs::remove(newThumbnails, renameError);
    fs::rename(oldThumbnails, newThumbnails, renameError);
    wholeFolder = !renameError;
  }
  fs::create_directories(newThumbnails, ec);
  if (ec) {
    *why = "The new cache folder cannot be written to.";
    return false;
  }
  std::vector<fs::path> placed;
  const auto undoPlaced = [&] {
    std::error_code back;
    if (wholeFolder) fs::rename(newThumbnails, oldThumbnails, back);
    for (const fs::path& p : placed) {
      if (fs::exists(fs::path(oldThumbnails) / p.filename(), back))
        fs::remove(p, back);
      else
        fs::rename(p, fs::path(oldThumbnails) / p.filename(), back);
    }
  };
  // File by file: the names the store records (read only now, as the whole-folder
  // rename needs none of them).
  std::vector<std::string> names;
  if (!wholeFolder) {
    DatabaseStatement s(db, "SELECT path FROM ODThumbnail");
    while (s.row()) names.push_back(s.text(0));
  }
  std::vector<const std::string*> files;
  for (const std::string& name : names)
    if (isThumbnailFileName(name)) files.push_back(&name);
  // Renames go one by one; copies across file systems share the process's pool, each
  // task taking every n-th file and noting what it placed. The first failure stops all.
  const std::size_t tasks =
      sameFileSystem ? 1 : std::max<std::size_t>(1, std::min<std::size_t>({coreCount(), 8, files.size() / 16}));
  std::vector<std::vector<fs::path>> placedBy(tasks);
  std::vector<std::string> failures(tasks);
  std::atomic<bool> failed{false};
  forPoolTasks(tasks, [&](std::size_t task) {
    for (std::size_t i = task; i < files.size() && !failed.load(std::memory_order_relaxed); i += tasks) {
      const fs::path from = fs::path(oldThumbnails) / *files[i], to = newThumbnails / *files[i];
      std::error_code fileError;
      if (!fs::exists(from, fileError)) continue;
      if (sameFileSystem) fs::rename(from, to, fileError);
      if (!sameFileSystem || fileError) {
        fileError.clear();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, fileError);
      }
      if (fileError) {
        std::error_code removeError;
        if (fs::is_regular_file(to, removeError)) fs::remove(to, removeError);  // a part written
        failures[task] = fileError.message();
        failed = true;
        return;
      }
      placedBy[task].push_back(to);
    }
  });
  for (std::vector<fs::path>& paths : placedBy) placed.insert(placed.end(), paths.begin(), paths.end());
  if (failed) {
    undoPlaced();
    const auto failure = std::find_if(failures.begin(), failures.end(), [](const std::string& f) { return !f.empty(); });
    *why = "A thumbnail could not be copied: " + (failure != failures.end() ? *failure : std::string());
    return false;
  }

  // The store: renamed on one file system, else copied with SQLite's backup from the open
  // connection (checkpointed above) beside the target, checked, and only then put in place.
  bool renamed = false;
  if (sameFileSystem) {
    sqlite3_close(db);
    db = nullptr;
    fs::rename(oldStore, target, ec);
    renamed = !ec;
  }
  if (renamed) {
    for (const char* suffix : {"-shm", "-wal"}) fs::remove(oldStore + suffix, ec);
  } else {
    std::string error;
    if (!db) db = openDatabaseFile(oldStore, &error);
    const std::string part = target + ".moving";
    sqlite3* copy = nullptr;
    bool copied = db && sqlite3_open_v2(part.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (copied) {
      sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db, "main");
      copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
      copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
    const char* count = "SELECT count(*) FROM ODThumbnail";
    copied = copied && databaseSingleText(copy, "PRAGMA quick_check") == "ok" &&
             databaseSingleText(copy, count) == databaseSingleText(db, count);
    if (copy) sqlite3_close(copy);
    if (copied) {
      fs::rename(part, target, ec);
      copied = !ec;
    }
    if (!copied) {
      std::error_code removeError;
      for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(part + suffix, removeError);
      undoPlaced();
      *why = "The database could not be copied to the new folder.";
      if (!db) *why += " " + error;
      return false;
    }
    sqlite3_close(db);
    db = nullptr;
    deleteOldDatabase(oldStore);  // the copy is in place
  }
  // Thumbnails that were copied rather than renamed leave the old folder. Copies across
  // file systems are removed after the move has ended, as the queue's next work: the
  // store already names the new files, and work queued later (a move back) finds the
  // old folder cleared.
  std::vector<fs::path> copied;
  copied.reserve(placed.size());
  for (const fs::path& p : placed) copied.push_back(fs::path(oldThumbnails) / p.filename());
  auto removeCopied = [copied = std::move(copied), oldThumbnails] {
    std::error_code removeError;
    for (const fs::path& p : copied) fs::remove(p, removeError);
    fs::remove(oldThumbnails, removeError);  // only when empty
  };
  if (sameFileSystem)
    removeCopied();
  else
    store_->queue->async(std::move(removeCopied));
  return true;
}

}  // namespace od
