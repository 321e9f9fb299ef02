// The image verifier's store: for every file and folder below the folders the user asked
// to have watched (the root locations), what its last check found: the SHA-1 of its
// contents, whether the image loader could read it, when it was added and when checked.
// One SQLite file ("iv.storedata" in the support folder's cache), one connection, used
// only on the store's own serial queue: synchronous calls wait there, asynchronous ones
// return at once. Every change commits its own transaction, so a crash loses at most the
// change in progress. A store that cannot be opened is set aside as "iv.storedata.damaged"
// and a new one made.
//
// Statuses (format and checksum alike): 0 not checked, 1 error (missing, a folder,
// unreadable, not a regular file), 2 fine (the loader read it; the checksum matched),
// 3 failed (the loader could not read it; the checksum differs: damaged). The format
// check also gives 4, damaged: the picture ends early or its data does not decode (the
// record's damage text says what was found); such a file is corrupted as one whose
// checksum changed is.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Backend/Utils/SerialQueue.h"

struct sqlite3;

namespace od {

namespace sqliteapi {
class Statement;
}

inline constexpr const char* kODVerifyItemUpdatedNotification = "ODVerifyItemUpdated";
/// User info of kODVerifyItemUpdatedNotification: std::string, std::string, bool (only
/// when the checker posts it).
inline constexpr const char* kODVerifyPathKey = "path";
inline constexpr const char* kODVerifyResolvedPathKey = "resolvedPath";
inline constexpr const char* kODVerifyStatusChangedKey = "statusChanged";

/// The fields a file-item copy carries.
enum ODFileItemMask : std::int64_t {
  kODMaskAddedDate = 0x0001,
  kODMaskCheckedDate = 0x0002,
  kODMaskCheckSum = 0x0004,
  kODMaskFileNumber = 0x0008,
  kODMaskFileSize = 0x0010,
  kODMaskFileType = 0x0020,
  kODMaskFolderPath = 0x0040,
  kODMaskLastCheckType = 0x0080,
  kODMaskModDate = 0x0100,
  kODMaskName = 0x0200,
  kODMaskResolvedPath = 0x0400,
  kODMaskStatusChecksum = 0x0800,
  kODMaskStatusFormat = 0x1000,
  kODMaskDamage = 0x2000,
};
/// The format status of a picture that ends early or does not decode.
inline constexpr std::int64_t kODVerifyStatusDamaged = 4;
/// What the checker fetches, and what it writes back (with and without a new checksum).
inline constexpr std::int64_t kODVerifyFetchMask = 7878;
inline constexpr std::int64_t kODVerifyWriteMask = 6274;
inline constexpr std::int64_t kODVerifyWriteWithChecksumMask = 6278;

/// A detached copy of chosen fields of one file record; the checker computes on it and
/// writes back the fields of a mask. Dates are seconds since 1970.
struct ODFileItemInfo {
  std::int64_t objectID = 0;
  std::int64_t mask = 0;
  std::optional<double> addedDate, checkedDate, modDate;
  std::optional<std::vector<std::uint8_t>> checkSum;
  std::optional<std::uint64_t> fileNumber;
  std::optional<std::int64_t> fileSize;
  std::optional<std::string> fileType, folderPath, name, resolvedPath;
  std::optional<std::int64_t> lastCheckType, statusChecksum, statusFormat;
  /// What the format check found wrong with a damaged picture (empty otherwise).
  std::optional<std::string> damage;
  /// folderPath joined with name.
  std::string itemPath() const;
};

/// An item of a folder listing: its path as reached from the root location, and that path
/// with its links resolved.
struct ODItemDescription {
  std::string path, resolvedPath;
  bool operator==(const ODItemDescription&) const = default;
};

/// What a folder refresh changed.
struct ODChangeRecord {
  std::vector<ODItemDescription> added, removed;
  struct Change {
    ODItemDescription oldItem, newItem;
  };
  std::vector<Change> changed;
};

/// What lstat said of an item's resolved path: the fields its record keeps.
struct ODItemAttributes {
  bool exists = false;
  std::uint32_t mode = 0;
  std::uint64_t fileNumber = 0;
  std::int64_t size = 0;
  double modDate = 0;  // seconds since 1970
  static ODItemAttributes of(const std::string& path);
};

/// One folder's listing as the locations monitor hands it over, with the attributes of
/// each item when it was listed (or none: the store then asks itself).
struct ODVerifyFolderListing {
  std::string folderPath;
  std::vector<ODItemDescription> items;
  std::vector<ODItemAttributes> attributes;
};

/// Counts over file records: "checked", "inProgress", "corrupted", "warning",
/// "unsupported", "error".
struct ODVerifyCounts {
  std::int64_t checked = 0, inProgress = 0, corrupted = 0, warning = 0, unsupported = 0, error = 0;
  bool operator==(const ODVerifyCounts&) const = default;
};
/// The counts of a folder's whole subtree, and of the files directly in it.
struct ODFolderStats {
  ODVerifyCounts totals, folderInfo;
};

class ODImageVerifierDBManager {
 public:
  /// The process's store in the support folder; null when it cannot be had (then for the
  /// rest of the process).
  static ODImageVerifierDBManager* sharedManager();
  /// A store at the path (tests, and the shared one).
  static std::unique_ptr<ODImageVerifierDBManager> openAt(const std::string& path);
  ~ODImageVerifierDBManager();
  ODImageVerifierDBManager(const ODImageVerifierDBManager&) = delete;
  ODImageVerifierDBManager& operator=(const ODImageVerifierDBManager&) = delete;

  const std::string& storePath() const { return path_; }

  static bool corruptedItemChecksumStatus(std::optional<std::int64_t> checksumStatus);
  /// Corrupted: the checksum changed, or the picture does not decode to its end.
  static bool corruptedItemStatus(std::optional<std::int64_t> formatStatus, std::optional<std::int64_t> checksumStatus);
  static bool warningItemFormatStatus(std::optional<std::int64_t> formatStatus,
                                      std::optional<std::int64_t> checksumStatus);

  // Status queries for the browser, by resolved path.
  std::optional<std::int64_t> checksumStatusOfItemAtPath(const std::string& resolvedPath);
  std::optional<std::int64_t> formatStatusOfItemAtPath(const std::string& resolvedPath);
  bool fetchItemAtPath(const std::string& resolvedPath, std::optional<std::int64_t>* formatStatus,
                       std::optional<std::int64_t>* checksumStatus);
  /// The statuses and the damage of the record of the file, only while the file's size
  /// and modification time equal the ones its record keeps: a file changed since it was
  /// listed (the verifier off, a volume checked elsewhere) is not judged by its record.
  bool fetchCurrentItemAtPath(const std::string& resolvedPath, std::optional<std::int64_t>* formatStatus,
                              std::optional<std::int64_t>* checksumStatus, std::string* damage);
  /// The block runs on the main queue, only when a record exists.
  void formatAndChecksumStatusOfItemAtPath(const std::string& resolvedPath,
                                           std::function<void(std::int64_t format, std::int64_t checksum)> block);
  /// The same with what the format check found wrong (empty when nothing).
  void verifierStatusOfItemAtPath(const std::string& resolvedPath,
                                  std::function<void(std::int64_t format, std::int64_t checksum, std::string damage)> block);
  /// What the format check found wrong with the file (empty when nothing or no record).
  std::string damageOfItemAtPath(const std::string& resolvedPath);
  bool isCachedItemAtPath(const std::string& itemPath);
  bool isCachedFolderAtResolvedPath(const std::string& resolvedPath);
  std::vector<std::string> cachedFoldersForResolvedPath(const std::string& resolvedPath);
  /// The statistics of the folder (its item path); hidden files count only while
  /// "ODBrowserShowHiddenFilesAndFolders" is on (read on the calling thread).
  ODFolderStats fetchFolderStats(const std::string& folderPath);
  /// The same on the store's queue; the block runs on the main queue.
  void fetchFolderStatsAsync(const std::string& folderPath, std::function<void(const ODFolderStats&)> block);

  // Verification.
  /// The records of the next file due: one never checked (the newest first), else one
  /// whose re-check interval has passed (the oldest check first, so that none waits for
  /// ever); every record of that resolved path, as copies with the mask. Empty when none.
  std::vector<ODFileItemInfo> fetchItemToVerifyWithMask(std::int64_t mask);
  /// Writes the reference's masked fields into each listed record that still exists.
  void updateFileItems(const std::vector<ODFileItemInfo>& items, const ODFileItemInfo& reference, std::int64_t mask);

  // Folder listings (the locations monitor).
  void addFileItemWithPath(const std::string& itemPath, const std::string& resolvedPath);
  void refreshFolder(const std::string& folderPath, const std::vector<ODItemDescription>& items,
                     ODChangeRecord* result);
  /// Several folders' listings in one transaction: all of them are stored or, after a
  /// crash, none (the scan that made them is then made again).
  void refreshFolders(const std::vector<ODVerifyFolderListing>& listings, ODChangeRecord* result);
  /// The same on the store's queue, returning at once: the monitor lists the next folders
  /// meanwhile. The change record is written there until drain() returns.
  void refreshFoldersAsync(std::vector<ODVerifyFolderListing> listings, ODChangeRecord* result);
  /// Around a root location's scan: when the store holds no file records yet, its path
  /// indexes are left out until endFirstScan builds them in one go. Lookups stay right
  /// meanwhile, only slower; a store that ends without endFirstScan builds them when
  /// it is opened again.
  void beginFirstScan();
  void endFirstScan();
  void removeFolder(const std::string& folderPath, const std::vector<std::string>& exceptions);
  void removeFileItemAtPath(const std::string& itemPath);
  void clearAll();

  // Root locations, in the user's order.
  std::vector<std::vector<std::uint8_t>> imageVerifierFolderBookmarks();
  void saveImageVerifierFolders(const std::vector<std::string>& paths);

  /// Writes the log into the store file (at termination; every change is committed already).
  void saveChanges();
  /// Waits for the queued work.
  void drain() { queue_.drain(); }

  /// Now, as the store counts time (seconds since 1970).
  double now() const;
  /// The time the store takes as now; tests set their own.
  void setClockForTesting(std::function<double()> now) { now_ = std::move(now); }
  /// Where the store delivers to the main queue; tests run it at once.
  void setMainQueuePosterForTesting(std::function<void(std::function<void()>)> post) { post_ = std::move(post); }
  /// The number of file records (tests).
  std::int64_t fileItemCount();

 private:
  ODImageVerifierDBManager(std::string path, sqlite3* db);
  struct ODImageVerifierFileItem;
  /// A row of root_folder: a root location, its bookmark (none when the path did not
  /// exist) and its place in the user's order.
  struct ODImageVerifyRootFolder {
    std::string path;
    std::optional<std::vector<std::uint8_t>> bookmark;
    std::int64_t listPosition = 0;
  };
  std::vector<ODImageVerifierFileItem> records(const char* where, const std::vector<std::string>& values);
  bool isItemEqualToItemAtPath(const ODImageVerifierFileItem& record, const std::string& resolvedPath,
                               const ODItemAttributes& attributes) const;
  void insertRecord(const std::string& itemPath, const std::string& resolvedPath, const ODItemAttributes& attributes);
  void refreshListing(const ODVerifyFolderListing& listing, ODChangeRecord* result);
  void storeListings(const std::vector<ODVerifyFolderListing>& listings, ODChangeRecord* result);
  void removeRecords(const std::vector<ODImageVerifierFileItem>& records);
  void removeSubtree(const std::string& folderPath, const std::vector<std::string>& exceptions);
  ODVerifyCounts countRecords(const char* where, const std::string& value, bool visibleOnly);
  ODFolderStats statsOf(const std::string& folderPath, bool visibleOnly);
  void postOnMain(std::function<void()> work);

  std::string path_;
  sqlite3* db_;
  std::unique_ptr<sqliteapi::Statement> insert_;
  // A first scan into an empty store is running (store queue only): the folders it has
  // inserted records into.
  bool bulkLoad_ = false;
  std::set<std::string> bulkFolders_;
  SerialWorkQueue queue_{"com.quenbright.ordalith9.imageverifier.store"};
  std::function<double()> now_;
  std::function<void(std::function<void()>)> post_;
};

}  // namespace od
