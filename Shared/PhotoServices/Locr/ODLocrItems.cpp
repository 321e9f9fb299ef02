/*
 * Shows a locr account in the browser as a folder of albums holding photos, and carries out the
 * deleting and downloading of those photos. Both folder types fetch their contents page by page: a
 * request stores its start number on the ticket, the answer's callback reads it back, adds the
 * page and asks for the next while pages come back full. Callbacks hold weak pointers, so a folder
 * or operation can go away while a request runs. The two operations find their photos by item URL,
 * which the photo items build from id and caption.
 */
#include "Shared/PhotoServices/Locr/ODLocrItems.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosService.h"
#include "Shared/PhotoServices/Locr/ODLocrManager.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

namespace {

constexpr const char* kLocrFolderURL = "ordalith-locr:/Locr Photos";
constexpr const char* kLocrAlbumsStartKey = "kODLocrAlbumsStartKey";
constexpr const char* kLocrAlbumStartKey = "kODLocrAlbumStartKey";

ODLocrService& locrService() { return ODLocrManager::shared().locrService(); }

}  // namespace

// Gives "1600x1200" for a width of 1600 and a height of 1200; a size of zero or less on either
// side gives none rather than a text such as 0x1200.
std::optional<std::string> locrDimensions(const ODOrderedDictionary& photo) {
  const std::int64_t width = answerWholeNumber(answerText(photo.objectForKey("width")));
  const std::int64_t height = answerWholeNumber(answerText(photo.objectForKey("height")));
  if (width <= 0 || height <= 0) return std::nullopt;
  return std::to_string(width) + "x" + std::to_string(height);
}

// ---- The account's folder ----------------------------------------------------------

ODLocrAlbumsList::ODLocrAlbumsList(const ODItem::Ptr& parent) : ODListFolderItem(getLocalizedString("Locr Photos"), parent) {
  url_ = kLocrFolderURL;
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = true;
  locked_ = canBeRemoved_ = false;
}

// The observer needs a weak pointer to the list, which exists once a shared_ptr owns it; so this
// is done here and not in the constructor.
std::shared_ptr<ODLocrAlbumsList> ODLocrAlbumsList::make(const ODItem::Ptr& parent) {
  std::shared_ptr<ODLocrAlbumsList> list(new ODLocrAlbumsList(parent));
  std::weak_ptr<ODLocrAlbumsList> weak = list;
  list->observer_ = ODNotificationCenter::defaultCenter().addObserver(
      kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([weak](const auto& n) {
        const int* type = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey);
        if (auto self = weak.lock(); self && type && *type == kODPSAccountTypeLocr) self->signInChanged();
      }));
  list->setFolders({});
  list->setFiles({});
  list->updateDisplayName();
  list->visible_ = ODLocrManager::shared().isSignedIn();
  if (list->visible_) list->reloadContents();
  return list;
}

// The observer holds a weak pointer, but its registration would outlast the list if it were not
// removed here.
ODLocrAlbumsList::~ODLocrAlbumsList() {
  ODNotificationCenter::defaultCenter().removeObserver(observer_);
  if (albumFetchTicket_) albumFetchTicket_->cancelTicket();
}

void ODLocrAlbumsList::updateDisplayName() {
  const auto name = ODLocrManager::shared().signedInUsername();
  displayName_ = name ? formatStatus(getLocalizedString("Locr Photos: %@"), {*name}) : getLocalizedString("Locr Photos");
}

void ODLocrAlbumsList::noteChange() {
  forgetCachedPreviews(*this);
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
}

// Serves signing in and out alike, since reloadContents() empties the list when nobody is signed
// in. The parent is told too because this folder appears in it or vanishes from it.
void ODLocrAlbumsList::signInChanged() {
  updateDisplayName();
  setVisible(ODLocrManager::shared().isSignedIn());
  reloadContents();
  if (const auto parentFolder = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(parentFolder);
}

void ODLocrAlbumsList::reloadContents() {
  // Signed out: the running fetch is stopped and the albums are taken away, so nothing of the
  // account stays listed.
  if (!ODLocrManager::shared().isSignedIn()) {
    if (albumFetchTicket_) albumFetchTicket_->cancelTicket();
    albumFetchTicket_.reset();
    progressCell_.setDisplaysProgress(false);
    setFolders({});
    setFiles({});
    noteChange();
    return;
  }
  // The ticket covers a fetch under way, scheduled_ the gap until the posted block runs.
  if (albumFetchTicket_ || scheduled_) return;
  // Started from the main queue; marked at once, so that repeated asking starts one chain.
  scheduled_ = true;
  std::weak_ptr<ODLocrAlbumsList> weak = std::static_pointer_cast<ODLocrAlbumsList>(shared_from_this());
  hostServices().postToMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->scheduled_ = false;
    // Asked again because the user may have signed out, or a fetch begun, since the block was
    // posted.
    if (!self->albumFetchTicket_ && ODLocrManager::shared().isSignedIn()) self->fetchAlbums(0);
  });
}

void ODLocrAlbumsList::fetchAlbums(std::int64_t start) {
  ODLocrArguments arguments;
  if (const auto& record = locrService().authorizer()) arguments.emplace_back("user_name", record->userName);
  arguments.emplace_back("start", std::to_string(start));
  arguments.emplace_back("count", std::to_string(locrService().maxEntriesCount()));
  std::weak_ptr<ODLocrAlbumsList> weak = std::static_pointer_cast<ODLocrAlbumsList>(shared_from_this());
  albumFetchTicket_ = locrService().callAPIMethodWithGET(
      "get_albums", arguments,
      [weak](ODLocrTicket& ticket, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error) {
        const std::string* from = ticket.propertyForKey(kLocrAlbumsStartKey);
        if (auto self = weak.lock()) self->albumsArrived(from ? answerWholeNumber(*from) : 0, answer, error);
      });
  // The callback reads this back, so it must be set before the answer comes. Without it the page
  // would count as start 0 and replace the albums listed so far.
  albumFetchTicket_->setProperty(kLocrAlbumsStartKey, std::to_string(start));
  progressCell_.setDisplaysProgress(true);
}

// With pages of 50 and 120 albums the requests start at 0, 50 and 100, and the 20 of the last page
// end the chain. With exactly 100 albums a third request is still made, whose empty page adds
// nothing and ends it.
void ODLocrAlbumsList::albumsArrived(std::int64_t start, const ODOrderedDictionary* answer,
                                     const std::optional<ODServiceError>& error) {
  // Dropped first, since a full page makes fetchAlbums() store a new ticket further down.
  albumFetchTicket_.reset();
  if (error || !answer) {
    progressCell_.setDisplaysProgress(false);
    // The albums listed before stay.
    HostAlert alert;
    alert.message = error ? error->description : getLocalizedString("locr sent an answer that cannot be read.");
    if (hostServices().alert) hostServices().alert(alert);
    return;
  }
  // Start 0 begins a new list, so a reload does not show albums twice; later pages add to the
  // folders already there.
  std::vector<ODItem::Ptr> albums = start == 0 ? std::vector<ODItem::Ptr>{} : foldersOnlyVisible(false);
  const std::vector<PropertyValue::Dictionary> entries =
      answerEntryObjects(answerValueAtPath(answer, "album_list.albums.album"));
  const ODItem::Ptr me = shared_from_this();
  for (const PropertyValue::Dictionary& entry : entries) albums.push_back(ODLocrAlbum::albumWithEntry(entry, me));
  setFolders(albums);
  setFiles({});
  noteChange();
  // A full page: there may be more (the cell keeps spinning).
  if (std::int64_t(entries.size()) == locrService().maxEntriesCount())
    fetchAlbums(start + locrService().maxEntriesCount());
  else
    progressCell_.setDisplaysProgress(false);
}

// ---- Albums ------------------------------------------------------------------------

ODLocrAlbum::ODLocrAlbum(PropertyValue::Dictionary album, const ODItem::Ptr& parent)
    : ODListFolderItem(answerText(album->objectForKey("name")), parent), photoAlbum_(std::move(album)) {
  // The base class is built from album before the member takes it over; from here on photoAlbum_
  // is the one to read.
  const std::string id = answerText(photoAlbum_->objectForKey("id"));
  const std::string name = answerText(photoAlbum_->objectForKey("name"));
  // The id keeps two albums of the same name apart: id 17 named Rome hands 17Rome to
  // safeFileNameOfTitle(), while the display name stays Rome.
  url_ = (parent ? parent->url() : std::string(kLocrFolderURL)) + "/" + safeFileNameOfTitle(id + name, "album");
  displayName_ = name;
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = canBeRemoved_ = true;
  locked_ = false;
}

std::shared_ptr<ODLocrAlbum> ODLocrAlbum::albumWithEntry(PropertyValue::Dictionary album, const ODItem::Ptr& parent) {
  // The constructor reads the dictionary at once, so null has to be caught before it.
  if (!album) return nullptr;
  std::shared_ptr<ODLocrAlbum> folder(new ODLocrAlbum(std::move(album), parent));
  folder->setFolders({});
  // The thumbnail is asked for once, from the main queue, when the album has one.
  std::weak_ptr<ODLocrAlbum> weak = folder;
  hostServices().postToMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    const std::string& url = answerText(self->photoAlbum_->objectForKey("thumbnail_url"));
    // The address is tested first, so an album without a thumbnail does not use up its claim.
    if (url.empty() || !self->cover_.claimFetch()) return;
    self->cover_.fetch(self, url, [](const std::string&, const std::string& error) {
      return "Locr album preview image fetch error: " + error;
    });
  });
  return folder;
}

std::shared_ptr<ODPreviewImage> ODLocrAlbum::previewImageAtPath(const std::string& path, const std::string& title,
                                                               CGSize size, std::uint32_t) {
  return cover_.previewRecord(path, title, size, *this);
}

ODLocrAlbum::~ODLocrAlbum() {
  if (photoFetchTicket_) photoFetchTicket_->cancelTicket();
}

void ODLocrAlbum::reloadContents() {
  // One chain at a time, and the photos once per listing: the views ask again and again
  // while they show the album.
  if (photoFetchTicket_ || asked_) return;
  // Holds for the whole chain: between two pages the ticket is gone for a moment, and this flag
  // still turns calls away then.
  asked_ = true;
  fetchAlbumFeed(0);
}

// Forces a new listing, as after photos were deleted. While a fetch is running none is started,
// but asked_ stays false, so the next reloadContents() after it fetches again.
void ODLocrAlbum::reloadFromService() {
  asked_ = false;
  reloadContents();
}

void ODLocrAlbum::fetchAlbumFeed(std::int64_t start) {
  std::weak_ptr<ODLocrAlbum> weak = std::static_pointer_cast<ODLocrAlbum>(shared_from_this());
  photoFetchTicket_ = locrService().callAPIMethodWithGET(
      "get_photos",
      {{"album_id", answerText(photoAlbum_->objectForKey("id"))},
       {"start", std::to_string(start)},
       {"count", std::to_string(locrService().maxEntriesCount())}},
      [weak](ODLocrTicket& ticket, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error) {
        const std::string* from = ticket.propertyForKey(kLocrAlbumStartKey);
        if (auto self = weak.lock()) self->photosArrived(from ? answerWholeNumber(*from) : 0, answer, error);
      });
  // Must be on the ticket before the answer comes, as photosArrived() would otherwise take the
  // page for the first and clear pending_.
  photoFetchTicket_->setProperty(kLocrAlbumStartKey, std::to_string(start));
  progressCell_.setDisplaysProgress(true);
}

// Collects the pages of one listing in pending_ and shows all collected so far: 120 photos in
// pages of 50 appear as 50, 100 and 120.
void ODLocrAlbum::photosArrived(std::int64_t start, const ODOrderedDictionary* answer,
                                const std::optional<ODServiceError>& error) {
  photoFetchTicket_.reset();
  if (error || !answer) {
    asked_ = false;  // the album keeps its photos; a later look asks again
    pending_.clear();
    progressCell_.setDisplaysProgress(false);
    // A listing that cannot be used shows as such, never as an empty album.
    setFiles({albumErrorItem(error ? *error : ODServiceError{kODLocrErrorDomain, kODLocrBadAnswerError,
                                                             unreadableAnswerText("locr", std::string())},
                             shared_from_this())});
    forgetCachedPreviews(*this);
    noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
    return;
  }
  // Leftovers of an earlier listing must not mix with a new one.
  if (start == 0) pending_.clear();
  const std::vector<PropertyValue::Dictionary> entries =
      answerEntryObjects(answerValueAtPath(answer, "photo_list.photos.photo"));
  const ODItem::Ptr me = shared_from_this();
  for (const PropertyValue::Dictionary& entry : entries) pending_.push_back(ODLocrPhotoItem::photoWithEntry(entry, me));
  // Each page is shown as it arrives; the first replaces what the album showed.
  setFiles(pending_);
  forgetCachedPreviews(*this);
  if (const auto parentFolder = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(parentFolder);
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(me));
  // A full page may not be the last. The next request goes out before this method returns, and
  // pending_ is kept for it.
  if (std::int64_t(entries.size()) == locrService().maxEntriesCount()) {
    fetchAlbumFeed(start + locrService().maxEntriesCount());
    return;
  }
  pending_.clear();
  progressCell_.setDisplaysProgress(false);
}

// ---- Photos ------------------------------------------------------------------------

ODLocrPhotoItem::ODLocrPhotoItem(PropertyValue::Dictionary photo, const ODItem::Ptr& parent)
    : ODServicePhotoItem((parent ? parent->url() : std::string(kLocrFolderURL)) + "/" +
                 safeFileNameOfTitle(answerText(photo->objectForKey("photo_id")) + answerText(photo->objectForKey("caption")),
                                     "photo"),
             parent),
      photo_(std::move(photo)) {
  // photo was moved into photo_ after the base class took its URL from it. That URL joins photo_id
  // and caption, so photos with the same caption stay apart, and the operations use it as the key.
  displayName_ = answerText(photo_->objectForKey("caption"));
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = canBeRemoved_ = true;
  locked_ = false;
}

std::shared_ptr<ODLocrPhotoItem> ODLocrPhotoItem::photoWithEntry(PropertyValue::Dictionary photo, const ODItem::Ptr& parent) {
  if (!photo) return nullptr;
  return std::shared_ptr<ODLocrPhotoItem>(new ODLocrPhotoItem(std::move(photo), parent));
}

std::string ODLocrPhotoItem::fileName() const {
  return safeLastPathComponent(displayName_, answerText(photo_->objectForKey("photo_id")));
}

std::shared_ptr<ODLocrAlbum> ODLocrPhotoItem::album() const { return std::dynamic_pointer_cast<ODLocrAlbum>(parent()); }

std::optional<std::string> ODLocrPhotoItem::previewURL() const {
  return locrService().photoSourceURLFromDictionary(*photo_, ODLocrPhotoSize::medium);
}

// Albums in the selection stand for the photos they list at this moment: one whose photos have not
// been fetched adds none, and files in it that are no locr photos are left out. Other kinds of
// items are passed over.
std::vector<std::shared_ptr<ODLocrPhotoItem>> locrPhotosOfItems(const std::vector<ODItem::Ptr>& items) {
  std::vector<std::shared_ptr<ODLocrPhotoItem>> photos;
  for (const ODItem::Ptr& item : items) {
    if (auto photo = std::dynamic_pointer_cast<ODLocrPhotoItem>(item)) {
      photos.push_back(photo);
    } else if (auto album = std::dynamic_pointer_cast<ODLocrAlbum>(item)) {
      for (const ODItem::Ptr& file : album->filesOnlyVisible(false))
        if (auto p = std::dynamic_pointer_cast<ODLocrPhotoItem>(file)) photos.push_back(p);
    }
  }
  return photos;
}

// ---- Operations --------------------------------------------------------------------

namespace {

// The URL is the key by which performOperationWithItem() gets back from the operation's item to
// the photo.
std::vector<ODPhotoServiceItem> locrOperationItems(const std::vector<std::shared_ptr<ODLocrPhotoItem>>& photos) {
  std::vector<ODPhotoServiceItem> items;
  for (const auto& p : photos) items.push_back({p->url(), p->fileName(), p->displayName(), 0});
  return items;
}

std::map<std::string, std::shared_ptr<ODLocrPhotoItem>> locrPhotosByURL(
    const std::vector<std::shared_ptr<ODLocrPhotoItem>>& photos) {
  std::map<std::string, std::shared_ptr<ODLocrPhotoItem>> map;
  for (const auto& p : photos) map.emplace(p->url(), p);
  return map;
}

}  // namespace

ODLocrItemDeleteOperation::ODLocrItemDeleteOperation(const std::vector<std::shared_ptr<ODLocrPhotoItem>>& items)
    : ODPhotoServiceItemOperation(locrOperationItems(items), std::string()), photos_(locrPhotosByURL(items)) {
  setNeedsDestinationPath(false);
}

std::string ODLocrItemDeleteOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Remove from Locr" : "remove from Locr");
}

void ODLocrItemDeleteOperation::cancel() {
  if (operationTicket_) operationTicket_->cancelTicket();
  operationTicket_.reset();
  ODPhotoServiceItemOperation::cancel();
  // Photos deleted before the cancel are gone from locr, so the albums are listed anew here too.
  reloadAlbums();
}

// Many photos can share an album, and each album is listed once: 30 photos from 2 albums cause 2
// reloads. A photo without an album is skipped.
void ODLocrItemDeleteOperation::reloadAlbums() {
  std::vector<std::shared_ptr<ODLocrAlbum>> albums;
  for (const auto& [url, photo] : photos_)
    if (auto album = photo->album(); album && std::find(albums.begin(), albums.end(), album) == albums.end())
      albums.push_back(album);
  for (const auto& album : albums) album->reloadFromService();
}

// Starts the deletion of one photo. false means nothing was started; true means
// operationDidFinish() is left to the callback.
bool ODLocrItemDeleteOperation::performOperationWithItem(const ODPhotoServiceItem& item,
                                                         const std::optional<std::string>&, bool) {
  auto it = photos_.find(item.key);
  if (it == photos_.end() || !it->second->canBeRemoved()) return false;
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  operationTicket_ = locrService().callAPIMethodWithGET(
      "delete_photo", {{"photo_id", answerText(it->second->photo()->objectForKey("photo_id"))}},
      [weak, item](ODLocrTicket&, const ODOrderedDictionary*, const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODLocrItemDeleteOperation>(weak.lock());
        if (!self) return;
        // Dropped before operationDidFinish(): should that start the next item, its new ticket
        // must not be the one cleared.
        self->operationTicket_.reset();
        self->operationDidFinish(item, error ? std::optional<std::string>(error->description) : std::nullopt);
        // The albums show what is left on locr, once all is done.
        if (self->finished() || self->canceled()) self->reloadAlbums();
      });
  return true;
}

ODLocrItemTransferOperation::ODLocrItemTransferOperation(const std::vector<std::shared_ptr<ODLocrPhotoItem>>& items,
                                                         const std::string& folder)
    : ODPhotoServiceItemOperation(locrOperationItems(items), folder), photos_(locrPhotosByURL(items)) {}

std::string ODLocrItemTransferOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Transfer" : "transfer");
}

std::string ODLocrItemTransferOperation::title() const {
  return formatStatus("%@ \"%@\"", {operationString(true), std::filesystem::path(destinationPath()).filename().string()});
}

void ODLocrItemTransferOperation::cancel() {
  if (operationFetcher_) operationFetcher_->stopFetching();
  operationFetcher_.reset();
  ODPhotoServiceItemOperation::cancel();
}

// Fetches the whole picture first and writes it in the callback, so a failed download writes
// nothing to the destination.
bool ODLocrItemTransferOperation::performOperationWithItem(const ODPhotoServiceItem& item,
                                                           const std::optional<std::string>& destination, bool ask) {
  auto it = photos_.find(item.key);
  if (it == photos_.end() || !destination) return false;
  const std::filesystem::path target(*destination);
  // The destination needs both a folder and a name: "Harbor" alone has no folder, "/pics/" no
  // name.
  if (target.filename().empty() || target.parent_path().empty()) return false;
  const ODOrderedDictionary& photo = *it->second->photo();
  // The original is preferred; the large size stands in when there is no address for it.
  std::optional<std::string> url = locrService().photoSourceURLFromDictionary(photo, ODLocrPhotoSize::original);
  if (!url) url = locrService().photoSourceURLFromDictionary(photo, ODLocrPhotoSize::large);
  if (!url) return false;  // nothing to download: passed over
  operationFetcher_ = servicePictureFetcher(*url, kODLocrTimeoutSeconds);
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  const std::string path = *destination;
  const bool started = operationFetcher_->beginFetchWithDelegate(
      [weak, item, path, ask](ODHTTPFetcher&, const std::string& data, const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODLocrItemTransferOperation>(weak.lock());
        // After a cancel the data is thrown away and nothing is written.
        if (!self || self->canceled()) return;
        self->operationFetcher_.reset();
        if (error) {
          self->operationDidFinish(item, error->description);
          return;
        }
        std::string why;
        // locr's names carry no extension: the data's format gives it.
        const std::string target = withExtensionOfPictureData(path, data);
        // If Harbor becomes Harbor.png and that file exists, the user is asked even when ask was
        // false. With the error code passed in, a failing check does not throw and counts as not
        // existing.
        std::error_code ec;
        // A file already under the name with its extension is asked about like any other.
        const bool askNow = ask || (target != path && std::filesystem::exists(target, ec));
        const bool saved = self->saveImageData(data, target, askNow, &why);
        // Three endings: saved, not saved with a reason, and not saved without one; the last, like
        // the first, reports no error text.
        self->operationDidFinish(item, saved || why.empty() ? std::nullopt : std::optional<std::string>(why));
      });
  if (!started) operationFetcher_.reset();
  return started;
}

void installLocrFolder() {
  // Repeated calls register the maker once; the maker itself runs for whichever root it is given.
  static std::once_flag once;
  std::call_once(once, [] {
    ODRootFolderItem::setServiceFolderMaker("Locr", [](const ODItem::Ptr& root) -> std::shared_ptr<ODFolderItem> {
      return ODLocrAlbumsList::make(root);
    });
  });
}

}  // namespace od
