// The browser's thumbnails and preview information kept on disk between runs: an SQLite
// store "cache.storedata" with one record per file (ODImageMetadata) and one per stored
// thumbnail picture (ODThumbnail), the pictures themselves as JPEG files in the folder
// "Thumbnails" beside the store, each named by a random UUID.
//
// One connection, owned by one serial queue: lookups wait for their answer, changes are
// queued and return at once. Changes gather in one open transaction, committed a second
// after it began, after every 256 stored thumbnails and by saveChanges (or the size
// limit), so that what the browser makes survives a crash. A thumbnail file whose record
// was dropped is removed only after that commit, and a rewritten thumbnail goes to a new
// file whose old one is removed the same way, so a crash never leaves a record pointing
// at a torn or missing file.
// Files no record names are swept when the store is opened.
//
// A record serves an item only while it is fresh: the same modification date and file
// number as when it was made; a stale record is deleted on lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser/Caches/ODPreviewLoader.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// What the database knows of a browser item: its path, modification date (seconds since
/// 1 January 2001) and file-system file number.
struct ODDatabaseItem {
  std::string path;
  std::optional<double> modificationDate;
  std::optional<std::uint64_t> fileNumber;
};

/// A position read from the stored information; (1000, 1000) is none.
struct ODDatabaseCoordinate {
  double latitude = 1000;
  double longitude = 1000;
};

class ODDatabaseManager {
 public:
  /// The one manager of the application at the preferred location; null when the store
  /// cannot be opened there (the database is then switched off).
  static ODDatabaseManager* sharedManager();
  /// A manager of its own over the database in folder (made when missing); null when it
  /// cannot be opened.
  static std::unique_ptr<ODDatabaseManager> openAtLocation(const std::string& folder);

  /// The folder "ODBrowserUsesCustomCacheLocation" chooses: the provider's answer (the
  /// folder access controller's browser thumbnail cache location, installed by the
  /// application) when the preference is on and it gives one, else the cache support
  /// folder; empty when there is none, with the reason in *error.
  static std::string preferredLocation(std::string* error = nullptr);
  static void setCustomLocationProvider(std::function<std::optional<std::string>()> provider);

  ~ODDatabaseManager();
  ODDatabaseManager(const ODDatabaseManager&) = delete;
  ODDatabaseManager& operator=(const ODDatabaseManager&) = delete;

  /// A path, a modification date and a file number.
  static bool hasItemNeededInfo(const ODDatabaseItem& item);

  bool existsCachedImageForItem(const ODDatabaseItem& item, CGSize size, std::uint32_t type, long page);
  /// The stored picture (a new reference) of a thumbnail selected for size, type and
  /// page; *type becomes the stored thumbnail's type. Null when there is none or its file
  /// cannot be read.
  CGImageRef copyCachedImageForItem(const ODDatabaseItem& item, CGSize size, std::uint32_t* type, long page);
  /// Stores the picture (queued); replaces only a thumbnail of exactly this type.
  void addCachedImage(CGImageRef image, const ODDatabaseItem& item, CGSize size, std::uint32_t type, long page);

  std::optional<ODPreviewInformation> fileInfoForItem(const ODDatabaseItem& item);
  void setFileInfo(const ODPreviewInformation& information, const ODDatabaseItem& item);
  ODDatabaseCoordinate coordinateForItem(const ODDatabaseItem& item);
  void setCoordinate(double latitude, double longitude, const ODDatabaseItem& item);
  /// The stored information says whether the file has a position (YES or NO).
  bool isCachedGPSForItem(const ODDatabaseItem& item);
  /// The rating and XMP label read from the file when its record was made; none while
  /// the record has none (or the file changed since).
  struct StoredRating {
    std::int64_t rating = 0, xmpLabel = 0;
  };
  std::optional<StoredRating> ratingForItem(const ODDatabaseItem& item);
  void setRating(StoredRating rating, const ODDatabaseItem& item);

  void uncachePath(const std::string& path);
  void uncachePaths(const std::vector<std::string>& paths);
  void clearAll();
  /// Commits the changes queued so far.
  void saveChanges();
  /// saveChanges of the shared manager when one was made (nothing is opened for it);
  /// waits until the commit is done when asked (the application's end).
  static void saveSharedChanges(bool wait);
  /// Over "ODBrowserCacheDiskSize" mebibytes: removes the least recently used tenth of
  /// the files (at least one) with their thumbnails, then commits.
  void clearExtraItemsAndSaveChanges();
  /// The store file's size plus the stored thumbnails' sizes.
  std::uint64_t getDatabaseSize();
  /// Moves to the preferred location with the stored thumbnails: renamed on one file
  /// system, copied with SQLite's backup and checked across; the old files go only once
  /// the new store is in place, and a move that fails leaves the store where it was
  /// (reported). A folder that already holds a store is used as it is and the old store
  /// is emptied. The old "Thumbnails" folder is removed only when it is empty.
  void updateLocation();

  std::string location() const;
  std::string thumbnailsFolder() const;

  /// Whether a stored thumbnail type serves a requested one. A lookup asks with a mask
  /// of allowed ways and matches a thumbnail made by any of them (one made with effects
  /// only when the request has the effects bit); a store asks with its own single type
  /// and matches only that exact type.
  static bool storedTypeMatchesLookup(std::uint32_t stored, std::uint32_t requested);

  struct Store;

 private:
  explicit ODDatabaseManager(std::unique_ptr<Store> store);
  /// On the queue: the store's files into the folder; false with the reason.
  bool moveStore(const std::string& oldLocation, const std::string& oldThumbnails, const std::string& folder,
                 std::string* why);
  std::unique_ptr<Store> store_;
};

}  // namespace od
