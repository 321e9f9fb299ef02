// The item of a file (and of a package): made by ODItem::itemWithURL. On top of the
// common snapshot it answers what the browser shows and filters files by: the star
// rating and the EXIF capture date (read on first use and kept until a reload finds
// the file changed), and the GPS position (read from the file until one is found,
// kept in memory and, with the disk cache on, in the thumbnail database).
//
// The item remembers the file's identity (device and file number) from when it was
// made, so that it can still find the file after a rename in its folder or a move to
// the Trash. An alias (a symbolic link) watches the folder of its target and drops its
// preview when the target changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/FileSystemModel/BaseModel/ODMultiPageDocument.h"

namespace od {

class ODFileItem : public ODItem, public ODFileSystemObserver {
 public:
  /// Stores the path, the visibility the file manager gives it, the display name, the
  /// file's identity and the parent; no position is known yet.
  static std::shared_ptr<ODFileItem> make(const std::string& path, const Ptr& parent);
  /// The same with the visibility and identity of the entry's reading.
  static std::shared_ptr<ODFileItem> make(const std::string& path, const Ptr& parent, const ODFileEntry& entry);
  ~ODFileItem() override;
  bool isFile() const override { return true; }

  /// Where the file of the item's identity lies now: its path while it is still there,
  /// else the entry of its folder or of a Trash of its volume that is that file; empty
  /// when it is found nowhere.
  std::string referencePath() const;
  /// The file of the item's identity lies inside a Trash folder of its volume.
  bool isInTrash() const;

  /// The rating (0 to 5) read on first use.
  std::int64_t rating() const override;
  std::optional<std::int64_t> knownRating() const override;
  /// The capture date with sub-seconds read on first use; "" when the file has none.
  std::string exifDate() const override;

  /// A valid stored position at once; otherwise looked for again (and stored when found).
  ODCoordinate coordinate() const override;
  /// Stores the position, and with the disk cache on writes it to the database.
  void setCoordinate(const ODCoordinate& coordinate) override;
  /// The database's valid position (disk cache on), else the file's, which a valid one
  /// also goes into the database.
  ODCoordinate fetchAndCacheCoordinate() const;
  /// The file's own position; (1000, 1000) when it has none.
  ODCoordinate obtainCoordinate() const;

  /// The file's other versions: one item without parent per copy the version store
  /// holds of it, the oldest first.
  std::vector<std::shared_ptr<ODFileItem>> versions() const;

  /// The snapshot, then (when it changed) the visibility, the rating and the EXIF date
  /// read before, and the position.
  bool reloadItem() override;
  /// reloadItemAndNotify(true), and the preview dropped when something changed.
  void reloadItemWithDelay();
  /// Drops the cached previews of the item and has the views ask again.
  void reloadImage();

  // Pages: a PDF file is a multi-page document whose page the item's preview shows.
  /// The file's pages, for a file with the extension "pdf"; null otherwise.
  ODMultiPageDocumentImpl* multiPageDocument() const { return multiPage_.get(); }
  /// A document of more than one page.
  bool isMultipageDocumentItem() const override;
  long currentPageNumber() const override;
  long numberOfPages() const override;
  /// A page of the document (others are ignored); a new page reloads the preview.
  void setCurrentPage(long page) override;
  /// Deselected, an item showing another page goes back to the first.
  void setSelected(bool selected) override;
  /// The preview; for a page after the first, that page's picture fitted in the size.
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;

  /// An alias watches the folder of its target.
  void updateSubscriptions() override;
  /// The target's folder changed: reloads half a second after the last change.
  void folderDidChange(const ODNotificationCenter::Notification& notification) override;

 protected:
  ODFileItem(std::string path, const Ptr& parent);
  ODFileItem(std::string path, const Ptr& parent, const ODFileEntry& entry);
  /// What tells one state of an alias's target from another: identity, size and the two
  /// modification times.
  using TargetStamp = std::optional<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, long long, long long>>;
  static TargetStamp targetStampOf(const std::string& path);

  FileId reference_;
  mutable std::optional<std::int64_t> rating_;
  mutable std::optional<std::string> exifDate_;
  mutable ODCoordinate coordinate_;
  TargetStamp targetStamp_;
  DelayedCallId delayedReload_ = 0;
  // The listener subscription of an alias (expired weak pointers still name it).
  std::weak_ptr<ODFileSystemObserver> subscription_;
  bool subscribed_ = false;
  std::unique_ptr<ODMultiPageDocumentImpl> multiPage_;
};

/// One stored version of a file, as the versions of a file item list it: named by its
/// date (the locale's medium date and time), sorted by that date when sorted by name.
class ODVersionFileItem : public ODFileItem {
 public:
  static std::shared_ptr<ODVersionFileItem> make(const std::string& path);

  bool isFileVersion() const override { return true; }
  /// When the version was taken (its copy's modification date, seconds since 2001).
  std::optional<double> versionDate() const override { return fileModificationDate(); }

 private:
  explicit ODVersionFileItem(const std::string& path) : ODFileItem(path, nullptr) {}
};

}  // namespace od
