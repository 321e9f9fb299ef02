#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>

#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/Files/FileVersions.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

constexpr std::chrono::milliseconds kAliasReloadDelay(500);
// A Trash is searched this far for a moved file: enough for any Trash a person keeps,
// and a bound on the time a question about one item may take.
constexpr long kTrashSearchBudget = 200000;

bool cacheOnDisk() { return UserDefaults::standardUserDefaults().boolForKey("ODBrowserCacheOnDisk"); }

ODDatabaseManager* database() { return cacheOnDisk() ? ODDatabaseManager::sharedManager() : nullptr; }

ODItem::FileId identityOf(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
}

/// The entry under folder (its own entries only, or its whole tree) that is the file
/// of identity id; symbolic links are never followed. Empty when none is.
std::string findByIdentity(const std::string& folder, const std::pair<std::uint64_t, std::uint64_t>& id,
                           bool recursive, long* budget) {
  namespace fs = std::filesystem;
  std::error_code ec;
  auto matches = [&id](const fs::path& p) {
    const ODItem::FileId found = identityOf(p.string());
    return found && *found == id;
  };
  if (!recursive) {
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && (*budget)-- > 0; it.increment(ec))
      if (matches(it->path())) return it->path().string();
    return std::string();
  }
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end && (*budget)-- > 0; it.increment(ec))
    if (matches(it->path())) return it->path().string();
  return std::string();
}

/// The nearest part of the path that can still be reached (the path itself when it can).
std::string reachableAncestor(std::string path) {
  struct stat st;
  while (!path.empty() && lstat(path.c_str(), &st) != 0) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    path = slash == 0 ? (path == "/" ? std::string() : std::string("/")) : path.substr(0, slash);
  }
  return path;
}

bool hasPDFExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == "pdf";
}

std::string parentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

/// The file found in a Trash of the volume that holds (or held) path.
std::string findInTrash(const std::string& path, const std::pair<std::uint64_t, std::uint64_t>& id) {
  const std::string reachable = reachableAncestor(path);
  if (reachable.empty()) return std::string();
  long budget = kTrashSearchBudget;
  for (const std::string& trash : trashFoldersOfVolume(reachable)) {
    const ODItem::FileId trashId = identityOf(trash);
    if (!trashId || trashId->first != id.first) continue;
    const std::string found = findByIdentity(trash, id, true, &budget);
    if (!found.empty()) return found;
  }
  return std::string();
}

ODCoordinate coordinateOf(const ODDatabaseCoordinate& c) { return ODCoordinate{c.latitude, c.longitude}; }

bool isValid(const ODCoordinate& c) { return isLocation2DValid(c.latitude, c.longitude); }

}  // namespace

ODFileItem::ODFileItem(std::string path, const Ptr& parent) : ODItem(std::move(path), parent) {
  visible_ = isFileVisibleAtURL(url_);
  reference_ = identityOf(url_);
  if (hasPDFExtension(url_)) multiPage_ = ODPDFDocumentImpl::initWithURL(url_);
}

ODFileItem::ODFileItem(std::string path, const Ptr& parent, const ODFileEntry& entry) : ODItem(std::move(path), parent) {
  visible_ = entry.visible;
  if (entry.reachable) reference_ = std::make_pair(entry.device, entry.fileNumber);
  if (hasPDFExtension(url_)) multiPage_ = ODPDFDocumentImpl::initWithURL(url_);
}

std::shared_ptr<ODFileItem> ODFileItem::make(const std::string& path, const Ptr& parent) {
  return std::shared_ptr<ODFileItem>(new ODFileItem(path, parent));
}

std::shared_ptr<ODFileItem> ODFileItem::make(const std::string& path, const Ptr& parent, const ODFileEntry& entry) {
  return std::shared_ptr<ODFileItem>(new ODFileItem(path, parent, entry));
}

ODFileItem::~ODFileItem() {
  if (delayedReload_) cancelDelayedCall(delayedReload_);
  if (subscribed_) ODFileSystemListener::sharedListener().removeObserver(subscription_);
}

std::string ODFileItem::referencePath() const {
  if (!reference_) return std::string();
  const std::string path = url();
  if (const FileId now = identityOf(path); now && *now == *reference_) return path;
  long budget = kTrashSearchBudget;
  if (std::string renamed = findByIdentity(parentFolder(path), *reference_, false, &budget); !renamed.empty())
    return renamed;
  return findInTrash(path, *reference_);
}

bool ODFileItem::isInTrash() const {
  if (!reference_) return false;
  return !findInTrash(url(), *reference_).empty();
}

namespace {

// A JPEG's or TIFF's rating is read from the file alone (other kinds may take it from an
// XMP sidecar, which can change while the file does not): only theirs is kept in the
// store, whose record lasts as long as the file is unchanged.
bool ratingIsInFileAlone(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension == "JPG" || extension == "JPEG" || extension == "TIF" || extension == "TIFF";
}

}  // namespace

std::optional<std::int64_t> ODFileItem::knownRating() const {
  std::lock_guard guard(lock_);
  return rating_;
}

std::int64_t ODFileItem::rating() const {
  // Read without the lock: two first readers read the same value.
  std::optional<std::int64_t> known;
  {
    std::lock_guard guard(lock_);
    known = rating_;
  }
  if (known) return *known;
  // A label kept in the file's XMP shows where the file has no Finder label (another
  // computer's copy, a file labelled by another program).
  const bool xmpLabels = ODPreviewLoader::labelsAreStoredInXMP();
  const std::string resolved = resolvedURL();
  ODDatabaseManager* db = ratingIsInFileAlone(resolved) ? database() : nullptr;
  const ODDatabaseItem key = db ? databaseItem() : ODDatabaseItem();
  std::optional<ODDatabaseManager::StoredRating> read = db ? db->ratingForItem(key) : std::nullopt;
  if (!read) {
    ODDatabaseManager::StoredRating fromFile;
    fromFile.rating = ODPreviewLoader::iptcRatingAtPath(resolved, &fromFile.xmpLabel);
    if (db) db->setRating(fromFile, key);
    read = fromFile;
  }
  std::lock_guard guard(lock_);
  if (!rating_) {
    rating_ = read->rating;
    if (xmpLabels && labelColor_ == 0) labelColor_ = read->xmpLabel;
  }
  return *rating_;
}

std::string ODFileItem::exifDate() const {
  std::lock_guard guard(lock_);
  if (!exifDate_) exifDate_ = ODPreviewLoader::exifDateAtPath(resolvedURL(), true);
  return *exifDate_;
}

ODCoordinate ODFileItem::obtainCoordinate() const {
  ODCoordinate c;
  if (!ODPreviewLoader::getLatitude(&c.latitude, &c.longitude, url())) return ODCoordinate();
  return c;
}

ODCoordinate ODFileItem::fetchAndCacheCoordinate() const {
  ODDatabaseManager* db = database();
  if (!db) return obtainCoordinate();
  const ODDatabaseItem key = databaseItem();
  if (const ODCoordinate stored = coordinateOf(db->coordinateForItem(key)); isValid(stored)) return stored;
  // A file known to have no position is not read again (the map's search asks every
  // item of a folder each time it is shown).
  if (db->isCachedGPSForItem(key)) return ODCoordinate();
  const ODCoordinate found = obtainCoordinate();
  db->setCoordinate(found.latitude, found.longitude, key);
  return found;
}

ODCoordinate ODFileItem::coordinate() const {
  {
    std::lock_guard guard(lock_);
    if (isValid(coordinate_)) return coordinate_;
  }
  const ODCoordinate found = fetchAndCacheCoordinate();
  std::lock_guard guard(lock_);
  if (isValid(found)) coordinate_ = found;
  return coordinate_;
}

void ODFileItem::setCoordinate(const ODCoordinate& coordinate) {
  {
    std::lock_guard guard(lock_);
    coordinate_ = coordinate;
  }
  if (ODDatabaseManager* db = database()) db->setCoordinate(coordinate.latitude, coordinate.longitude, databaseItem());
}

std::vector<std::shared_ptr<ODFileItem>> ODFileItem::versions() const {
  std::vector<std::shared_ptr<ODFileItem>> items;
  for (const std::string& copy : otherVersionsOfItemAtPath(url()))
    if (std::shared_ptr<ODVersionFileItem> item = ODVersionFileItem::make(copy)) items.push_back(item);
  return items;
}

std::shared_ptr<ODVersionFileItem> ODVersionFileItem::make(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return nullptr;
  std::shared_ptr<ODVersionFileItem> item(new ODVersionFileItem(path));
  item->readSnapshot();
  if (const std::optional<double> taken = item->versionDate()) {
    DateFormatter format;
    format.setDateStyle(DateFormatter::Style::mediumStyle);
    format.setTimeStyle(DateFormatter::Style::mediumStyle);
    // The item's dates count from 2001, the formatter's from 1970.
    const std::string name = format.stringFromDate(dateFromSecondsSince1970(*taken + 978307200.0));
    if (!name.empty()) item->displayName_ = name;
  }
  return item;
}

bool ODFileItem::reloadItem() {
  if (!ODItem::reloadItem()) return false;
  const std::string resolved = resolvedURL();
  const bool visible = isFileVisibleAtURL(url());
  bool hadRating, hadDate;
  {
    std::lock_guard guard(lock_);
    visible_ = visible;
    hadRating = rating_.has_value();
    hadDate = exifDate_.has_value();
  }
  // The file changed: its rating and the label kept in its XMP (another program may have
  // written them) are read again with it, so that the cell and the pane show them without
  // a refresh. Unread so far, they are read when first asked.
  std::optional<std::int64_t> rating, xmpLabel;
  if (hadRating) {
    ODDatabaseManager::StoredRating fromFile;
    fromFile.rating = ODPreviewLoader::iptcRatingAtPath(resolved, &fromFile.xmpLabel);
    rating = fromFile.rating;
    xmpLabel = fromFile.xmpLabel;
    if (ODDatabaseManager* db = ratingIsInFileAlone(resolved) ? database() : nullptr) db->setRating(fromFile, databaseItem());
  }
  const std::optional<std::string> date =
      hadDate ? std::optional<std::string>(ODPreviewLoader::exifDateAtPath(resolved, true)) : std::nullopt;
  const bool xmpLabels = ODPreviewLoader::labelsAreStoredInXMP();
  {
    std::lock_guard guard(lock_);
    if (rating) rating_ = rating;
    // The Finder label was read again above; the XMP label shows where there is none.
    if (xmpLabel && xmpLabels && labelColor_ == 0) labelColor_ = *xmpLabel;
    if (date) exifDate_ = date;
  }
  const ODCoordinate found = fetchAndCacheCoordinate();
  ODCoordinate stored;
  {
    std::lock_guard guard(lock_);
    stored = coordinate_;
  }
  if (!isLocation2DEqualToLocation2D(found.latitude, found.longitude, stored.latitude, stored.longitude))
    setCoordinate(found);
  return true;
}

void ODFileItem::reloadItemWithDelay() {
  bool changed = reloadItemAndNotify(true);
  // The snapshot is the link's own: a changed target shows only in the target's state.
  const TargetStamp stamp = targetStampOf(resolvedURL());
  if (stamp != targetStamp_) {
    targetStamp_ = stamp;
    changed = true;
  }
  if (changed) reloadImage();
}

bool ODFileItem::isMultipageDocumentItem() const { return multiPage_ && multiPage_->numberOfPages() > 1; }

long ODFileItem::currentPageNumber() const { return multiPage_ ? long(multiPage_->currentPageNumber()) : 0; }

long ODFileItem::numberOfPages() const { return multiPage_ ? long(multiPage_->numberOfPages()) : 0; }

void ODFileItem::setCurrentPage(long page) {
  if (!multiPage_ || page < 0) return;
  const unsigned long before = multiPage_->currentPageNumber();
  multiPage_->setCurrentPage((unsigned long)page);
  if (multiPage_->currentPageNumber() != before) reloadImage();
}

void ODFileItem::setSelected(bool selected) {
  ODItem::setSelected(selected);
  if (!selected && multiPage_ && multiPage_->currentPageNumber() != 0) {
    multiPage_->setCurrentPage(0);
    reloadImage();
  }
}

std::shared_ptr<ODPreviewImage> ODFileItem::previewImageAtPath(const std::string& path, const std::string& title,
                                                               CGSize size, std::uint32_t type) {
  std::shared_ptr<ODPreviewImage> preview = ODItem::previewImageAtPath(path, title, size, type);
  const unsigned long page = multiPage_ ? multiPage_->currentPageNumber() : 0;
  if (!preview || page == 0 || type == kODPreviewTypeRecordOnly) return preview;
  // The page's own shape within the size, as the first page's preview has its own.
  const CGSize points = multiPage_->pageSize(page);
  const CGRect fitted = pageRectFittedInSize(points.width, points.height, size);
  if (CGRectIsEmpty(fitted)) return preview;
  if (CGPtr<CGImage> picture{multiPage_->newPreviewImageForPage(page, fitted.size)}) preview->setImage(picture.get());
  return preview;
}

void ODFileItem::reloadImage() {
  const std::string path = url();
  cacheGroup()->removeObjectForKey(path);
  iconCacheGroup()->removeObjectForKey(path);
  if (auto folder = std::dynamic_pointer_cast<ODFolderItem>(parent())) folder->noteFolderDidChange(folder);
}

ODFileItem::TargetStamp ODFileItem::targetStampOf(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::make_tuple(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                         (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                         (long long)st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec);
}

void ODFileItem::updateSubscriptions() {
  if (!isVisible() || !isAlias() || isLogical() || isICA()) return;
  ODFileSystemListener& listener = ODFileSystemListener::sharedListener();
  std::weak_ptr<ODFileSystemObserver> me =
      std::static_pointer_cast<ODFileSystemObserver>(std::static_pointer_cast<ODFileItem>(shared_from_this()));
  listener.removeObserver(me);
  subscribed_ = false;
  const std::string resolved = resolvedURL();
  targetStamp_ = targetStampOf(resolved);
  const std::string folder = parentFolder(resolved);
  if (folder.empty()) return;
  listener.addObserver(me, folder);
  subscription_ = me;
  subscribed_ = true;
}

void ODFileItem::folderDidChange(const ODNotificationCenter::Notification&) {
  if (delayedReload_) cancelDelayedCall(delayedReload_);
  std::weak_ptr<ODItem> weak = weak_from_this();
  delayedReload_ = performOnMainThreadAfterDelay(kAliasReloadDelay, [weak] {
    if (auto item = std::static_pointer_cast<ODFileItem>(weak.lock())) {
      item->delayedReload_ = 0;
      item->reloadItemWithDelay();
    }
  });
}

}  // namespace od
