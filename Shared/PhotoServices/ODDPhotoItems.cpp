#include "Shared/PhotoServices/ODDPhotoItems.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosService.h"
#include "Shared/PhotoServices/ODDPhotoManager.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

namespace {

constexpr const char* kDPhotoFolderURL = "ordalith-dphoto:/DPHOTO Photos";

ODDPhotoService& dphotoService() { return ODDPhotoManager::shared().dPhotoService(); }

std::int64_t dphotoNumber(const PropertyValue* value) {
  const std::string text = dphotoText(value);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end && end != text.c_str() && *end == '\0' && v > 0 && v < 1e9 ? std::int64_t(v) : 0;
}

std::vector<PropertyValue::Dictionary> resultEntries(const URLQueryResults* result) {
  std::vector<PropertyValue::Dictionary> out;
  const PropertyValue* list = result ? result->value("result") : nullptr;
  if (const PropertyValue::Array* entries = list ? list->asArray() : nullptr)
    for (const PropertyValue& e : *entries)
      if (e.asDictionary()) out.push_back(e.dictionaryObject());
  return out;
}

// A listing's result is a list (or null for none); another value (a text, an object) is
// no answer of the service's listing, never an empty one.
std::optional<ODServiceError> unusableListing(const URLQueryResults* result, const std::optional<ODServiceError>& error) {
  if (error) return error;
  const PropertyValue* list = result ? result->value("result") : nullptr;
  if (list && (list->asArray() || list->isNull())) return std::nullopt;
  return ODServiceError{kODDPhotoErrorDomain, kODDPhotoBadAnswerError, notServiceAnswerText("DPHOTO")};
}

ODServiceError notSignedIn() { return ODServiceError{kODDPhotoErrorDomain, -1, getLocalizedString("Not signed in")}; }

}  // namespace

std::optional<std::string> contentDispositionFileName(const std::string& header) {
  const std::size_t equals = header.rfind('=');
  std::string name = equals == std::string::npos ? header : header.substr(equals + 1);
  auto trim = [](unsigned char c) { return std::isspace(c) || c == '"' || c == '\'' || c == ';'; };
  while (!name.empty() && trim(static_cast<unsigned char>(name.back()))) name.pop_back();
  std::size_t first = 0;
  while (first < name.size() && trim(static_cast<unsigned char>(name[first]))) ++first;
  name = percentUnescaped(name.substr(first));
  // A NUL cuts the name where the file system would.
  if (const std::size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
  const std::string safe = safeLastPathComponent(name, std::string());
  if (safe.empty() || safe == "picture") {
    // safeFileNameOfTitle's own fallback: nothing of the header was usable.
    const std::size_t cut = name.find_last_of("/\\");
    const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    if (last != "picture") return std::nullopt;
  }
  return safe;
}

std::optional<std::string> dphotoDimensions(const ODOrderedDictionary& photo) {
  const std::int64_t width = dphotoNumber(photo.objectForKey("file_original_width"));
  const std::int64_t height = dphotoNumber(photo.objectForKey("file_original_height"));
  if (width <= 0 || height <= 0) return std::nullopt;
  return std::to_string(width) + "x" + std::to_string(height);
}

// ---- The account's folder ----------------------------------------------------------

ODDPhotoAlbumsList::ODDPhotoAlbumsList(const ODItem::Ptr& parent)
    : ODListFolderItem(getLocalizedString("DPHOTO Photos"), parent) {
  url_ = kDPhotoFolderURL;
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = true;
  locked_ = canBeRemoved_ = false;
}

std::shared_ptr<ODDPhotoAlbumsList> ODDPhotoAlbumsList::make(const ODItem::Ptr& parent) {
  std::shared_ptr<ODDPhotoAlbumsList> list(new ODDPhotoAlbumsList(parent));
  std::weak_ptr<ODDPhotoAlbumsList> weak = list;
  list->observer_ = ODNotificationCenter::defaultCenter().addObserver(
      kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([weak](const auto& n) {
        const int* type = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey);
        if (auto self = weak.lock(); self && type && *type == kODPSAccountTypeDPhoto) self->signInChanged();
      }));
  list->setFolders({});
  list->setFiles({});
  list->updateDisplayName();
  list->visible_ = ODDPhotoManager::shared().isSignedIn();
  if (list->visible_) list->reloadContents();
  return list;
}

ODDPhotoAlbumsList::~ODDPhotoAlbumsList() {
  ODNotificationCenter::defaultCenter().removeObserver(observer_);
  if (albumFetchTicket_) albumFetchTicket_->cancelTicket();
}

void ODDPhotoAlbumsList::updateDisplayName() {
  const auto name = ODDPhotoManager::shared().signedInUsername();
  displayName_ = name ? formatStatus(getLocalizedString("DPHOTO Photos: %@"), {*name}) : getLocalizedString("DPHOTO Photos");
}

void ODDPhotoAlbumsList::signInChanged() {
  updateDisplayName();
  setVisible(ODDPhotoManager::shared().isSignedIn());
  reloadContents();
  if (const auto parentFolder = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(parentFolder);
}

void ODDPhotoAlbumsList::reloadContents() {
  if (!ODDPhotoManager::shared().isSignedIn()) {
    if (albumFetchTicket_) albumFetchTicket_->cancelTicket();
    albumFetchTicket_.reset();
    progressCell_.setDisplaysProgress(false);
    setFolders({});
    setFiles({});
    forgetCachedPreviews(*this);
    noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
    return;
  }
  if (albumFetchTicket_ || scheduled_) return;
  scheduled_ = true;
  std::weak_ptr<ODDPhotoAlbumsList> weak = std::static_pointer_cast<ODDPhotoAlbumsList>(shared_from_this());
  hostServices().postToMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->scheduled_ = false;
    if (!self->albumFetchTicket_ && ODDPhotoManager::shared().isSignedIn()) self->fetchAlbums();
  });
}

void ODDPhotoAlbumsList::fetchAlbums() {
  std::weak_ptr<ODDPhotoAlbumsList> weak = std::static_pointer_cast<ODDPhotoAlbumsList>(shared_from_this());
  albumFetchTicket_ = dphotoService().sendAPIRequestWithEndPoint(
      "user/getContents", {{"file_size", "blog,medium,large"}},
      [weak](ODDPhotoTicket&, const URLQueryResults* result, const std::optional<ODServiceError>& answerError) {
        auto self = weak.lock();
        if (!self) return;
        const std::optional<ODServiceError> error = unusableListing(result, answerError);
        self->albumFetchTicket_.reset();
        self->progressCell_.setDisplaysProgress(false);
        std::vector<ODItem::Ptr> albums;
        if (!error) {
          const ODItem::Ptr me = self->shared_from_this();
          for (const PropertyValue::Dictionary& entry : resultEntries(result))
            albums.push_back(ODDPhotoAlbum::albumWithEntry(entry, me));
        }
        self->setFolders(albums);
        self->setFiles({});
        forgetCachedPreviews(*self);
        self->noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(self));
        if (error) {
          HostAlert alert;
          alert.message = error->description;
          if (hostServices().alert) hostServices().alert(alert);
        }
      });
  progressCell_.setDisplaysProgress(albumFetchTicket_ != nullptr);
}

// ---- Albums ------------------------------------------------------------------------

ODDPhotoAlbum::ODDPhotoAlbum(PropertyValue::Dictionary album, const ODItem::Ptr& parent)
    : ODListFolderItem(dphotoText(album->objectForKey("album_title")), parent), photoAlbum_(std::move(album)) {
  const std::string id = dphotoText(photoAlbum_->objectForKey("album_id"));
  const std::string title = dphotoText(photoAlbum_->objectForKey("album_title"));
  url_ = (parent ? parent->url() : std::string(kDPhotoFolderURL)) + "/" + safeFileNameOfTitle(id + title, "album");
  displayName_ = title;
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = canBeRemoved_ = true;
  locked_ = false;
}

std::shared_ptr<ODDPhotoAlbum> ODDPhotoAlbum::albumWithEntry(PropertyValue::Dictionary album, const ODItem::Ptr& parent) {
  if (!album) return nullptr;
  std::shared_ptr<ODDPhotoAlbum> folder(new ODDPhotoAlbum(std::move(album), parent));
  folder->setFolders({});
  folder->setFiles({});
  // The cover is asked for once, from the main queue, when the album names one.
  std::weak_ptr<ODDPhotoAlbum> weak = folder;
  hostServices().postToMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    const PropertyValue* cover = self->photoAlbum_->objectForKey("album_cover");
    const ODOrderedDictionary* entry = cover ? cover->asDictionary() : nullptr;
    const std::string url = entry ? dphotoText(entry->objectForKey("file_medium_url")) : std::string();
    if (url.empty() || !self->cover_.claimFetch()) return;
    self->cover_.fetch(self, url, [](const std::string&, const std::string& error) {
      return "DPHOTO album preview image fetch error: " + error;
    });
  });
  return folder;
}

std::shared_ptr<ODPreviewImage> ODDPhotoAlbum::previewImageAtPath(const std::string& path, const std::string& title,
                                                                 CGSize size, std::uint32_t) {
  return cover_.previewRecord(path, title, size, *this);
}

ODDPhotoAlbum::~ODDPhotoAlbum() {
  if (photoFetchTicket_) photoFetchTicket_->cancelTicket();
}

void ODDPhotoAlbum::reloadContents() {
  // Signed out, no call is made at all (the service would go without credentials).
  if (photoFetchTicket_ || asked_ || !ODDPhotoManager::shared().isSignedIn()) return;
  asked_ = true;
  std::weak_ptr<ODDPhotoAlbum> weak = std::static_pointer_cast<ODDPhotoAlbum>(shared_from_this());
  photoFetchTicket_ = dphotoService().sendAPIRequestWithEndPoint(
      "album/getContents",
      {{"album_id", dphotoText(photoAlbum_->objectForKey("album_id"))}, {"file_size", "blog,medium,large,original"}},
      [weak](ODDPhotoTicket&, const URLQueryResults* result, const std::optional<ODServiceError>& error) {
        if (auto self = weak.lock()) self->contentsArrived(result, error);
      });
  if (!photoFetchTicket_) asked_ = false;
  progressCell_.setDisplaysProgress(photoFetchTicket_ != nullptr);
}

void ODDPhotoAlbum::reloadFromService() {
  asked_ = false;
  reloadContents();
}

void ODDPhotoAlbum::contentsArrived(const URLQueryResults* result, const std::optional<ODServiceError>& answerError) {
  const std::optional<ODServiceError> error = unusableListing(result, answerError);
  photoFetchTicket_.reset();
  progressCell_.setDisplaysProgress(false);
  if (error) {
    asked_ = false;  // the album stays as it was; a later look asks again
    // A listing that cannot be used shows as such, never as an empty album.
    setFolders({});
    setFiles({albumErrorItem(*error, shared_from_this())});
    forgetCachedPreviews(*this);
    noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
    return;
  }
  std::string contains = dphotoText(photoAlbum_->objectForKey("album_contains"));
  for (char& c : contains) c = char(std::tolower(static_cast<unsigned char>(c)));
  const ODItem::Ptr me = shared_from_this();
  std::vector<ODItem::Ptr> children;
  // A reload replaces what the album showed (no doubled entries).
  for (const PropertyValue::Dictionary& entry : resultEntries(result))
    children.push_back(contains == "albums" ? ODItem::Ptr(ODDPhotoAlbum::albumWithEntry(entry, me))
                                            : ODItem::Ptr(ODDPhotoPhotoItem::photoWithEntry(entry, me)));
  if (contains == "albums") {
    setFolders(children);
    setFiles({});
  } else {
    setFolders({});
    setFiles(children);
  }
  forgetCachedPreviews(*this);
  if (const auto parentFolder = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(parentFolder);
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(me));
}

// ---- Photos ------------------------------------------------------------------------

ODDPhotoPhotoItem::ODDPhotoPhotoItem(PropertyValue::Dictionary photo, const ODItem::Ptr& parent)
    : ODServicePhotoItem((parent ? parent->url() : std::string(kDPhotoFolderURL)) + "/" +
                             safeFileNameOfTitle(dphotoText(photo->objectForKey("file_id")) +
                                                     dphotoText(photo->objectForKey("file_title")),
                                                 "photo"),
                         parent),
      photo_(std::move(photo)) {
  displayName_ = dphotoText(photo_->objectForKey("file_title"));
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = canBeRemoved_ = true;
  locked_ = false;
}

std::shared_ptr<ODDPhotoPhotoItem> ODDPhotoPhotoItem::photoWithEntry(PropertyValue::Dictionary photo,
                                                                    const ODItem::Ptr& parent) {
  if (!photo) return nullptr;
  return std::shared_ptr<ODDPhotoPhotoItem>(new ODDPhotoPhotoItem(std::move(photo), parent));
}

std::optional<std::string> ODDPhotoPhotoItem::previewURL() const {
  std::string url = dphotoText(photo_->objectForKey("file_medium_url"));
  if (url.empty()) return std::nullopt;
  return url;
}

std::vector<std::shared_ptr<ODDPhotoPhotoItem>> dphotoPhotosOfItems(const std::vector<ODItem::Ptr>& items) {
  std::vector<std::shared_ptr<ODDPhotoPhotoItem>> photos;
  for (const ODItem::Ptr& item : items) {
    if (auto photo = std::dynamic_pointer_cast<ODDPhotoPhotoItem>(item)) {
      photos.push_back(photo);
    } else if (auto album = std::dynamic_pointer_cast<ODDPhotoAlbum>(item)) {
      for (const ODItem::Ptr& file : album->filesOnlyVisible(false))
        if (auto p = std::dynamic_pointer_cast<ODDPhotoPhotoItem>(file)) photos.push_back(p);
    }
  }
  return photos;
}

// ---- Operations --------------------------------------------------------------------

namespace {

std::vector<ODPhotoServiceItem> dphotoOperationItems(const std::vector<std::shared_ptr<ODDPhotoPhotoItem>>& photos) {
  std::vector<ODPhotoServiceItem> items;
  for (const auto& p : photos) items.push_back({p->url(), safeLastPathComponent(p->displayName(), p->fileId()), p->displayName(), 0});
  return items;
}

std::map<std::string, std::shared_ptr<ODDPhotoPhotoItem>> dphotoPhotosByURL(
    const std::vector<std::shared_ptr<ODDPhotoPhotoItem>>& photos) {
  std::map<std::string, std::shared_ptr<ODDPhotoPhotoItem>> map;
  for (const auto& p : photos) map.emplace(p->url(), p);
  return map;
}

}  // namespace

ODDPhotoItemDeleteOperation::ODDPhotoItemDeleteOperation(const std::vector<std::shared_ptr<ODDPhotoPhotoItem>>& items)
    : ODPhotoServiceItemOperation(dphotoOperationItems(items), std::string()), photos_(dphotoPhotosByURL(items)) {
  setNeedsDestinationPath(false);
}

std::string ODDPhotoItemDeleteOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Remove from DPHOTO" : "remove from DPHOTO");
}

void ODDPhotoItemDeleteOperation::cancel() {
  if (operationTicket_) operationTicket_->cancelTicket();
  operationTicket_.reset();
  ODPhotoServiceItemOperation::cancel();
  reloadAlbums();
}

void ODDPhotoItemDeleteOperation::reloadAlbums() {
  std::vector<std::shared_ptr<ODDPhotoAlbum>> albums;
  for (const auto& [url, photo] : photos_)
    if (auto album = photo->album(); album && std::find(albums.begin(), albums.end(), album) == albums.end())
      albums.push_back(album);
  for (const auto& album : albums) album->reloadFromService();
}

bool ODDPhotoItemDeleteOperation::performOperationWithItem(const ODPhotoServiceItem& item,
                                                           const std::optional<std::string>&, bool) {
  auto it = photos_.find(item.key);
  if (it == photos_.end() || !it->second->canBeRemoved()) return false;
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  auto finished = [weak, item](const std::optional<ODServiceError>& error) {
    auto self = std::static_pointer_cast<ODDPhotoItemDeleteOperation>(weak.lock());
    if (!self) return;
    self->operationTicket_.reset();
    self->operationDidFinish(item, error ? std::optional<std::string>(error->description) : std::nullopt);
    if (self->finished() || self->canceled()) self->reloadAlbums();
  };
  if (!ODDPhotoManager::shared().isSignedIn()) {
    // Reported as the call's end would be, so the base walks on (or the user stops it).
    hostServices().postToMain([finished] { finished(notSignedIn()); });
    return true;
  }
  operationTicket_ = dphotoService().sendAPIRequestWithEndPoint(
      "file/delete", {{"file_id", it->second->fileId()}},
      [finished](ODDPhotoTicket&, const URLQueryResults*, const std::optional<ODServiceError>& error) { finished(error); });
  if (!operationTicket_) hostServices().postToMain([finished] { finished(notSignedIn()); });
  return true;
}

ODDPhotoItemTransferOperation::ODDPhotoItemTransferOperation(const std::vector<std::shared_ptr<ODDPhotoPhotoItem>>& items,
                                                             const std::string& folder)
    : ODPhotoServiceItemOperation(dphotoOperationItems(items), folder), photos_(dphotoPhotosByURL(items)) {}

std::string ODDPhotoItemTransferOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Transfer" : "transfer");
}

std::string ODDPhotoItemTransferOperation::title() const {
  return formatStatus("%@ \"%@\"", {operationString(true), std::filesystem::path(destinationPath()).filename().string()});
}

void ODDPhotoItemTransferOperation::cancel() {
  if (downloadUrlFetcher_) downloadUrlFetcher_->cancelTicket();
  downloadUrlFetcher_.reset();
  if (operationFetcher_) operationFetcher_->stopFetching();
  operationFetcher_.reset();
  ODPhotoServiceItemOperation::cancel();
}

bool ODDPhotoItemTransferOperation::performOperationWithItem(const ODPhotoServiceItem& item,
                                                             const std::optional<std::string>& destination, bool ask) {
  auto it = photos_.find(item.key);
  if (it == photos_.end() || !destination) return false;
  const std::filesystem::path target(*destination);
  if (target.filename().empty() || target.parent_path().empty()) return false;
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  const std::string path = *destination;
  if (!ODDPhotoManager::shared().isSignedIn()) {
    hostServices().postToMain([weak, item] {
      if (auto self = std::static_pointer_cast<ODDPhotoItemTransferOperation>(weak.lock()))
        self->operationDidFinish(item, notSignedIn().description);
    });
    return true;
  }
  downloadUrlFetcher_ = dphotoService().sendAPIRequestWithEndPoint(
      "file/download", {{"file_id", it->second->fileId()}},
      [weak, item, path, ask](ODDPhotoTicket&, const URLQueryResults* result, const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODDPhotoItemTransferOperation>(weak.lock());
        if (!self) return;
        self->downloadUrlFetcher_.reset();
        const PropertyValue* r = result ? result->value("result") : nullptr;
        const ODOrderedDictionary* d = r ? r->asDictionary() : nullptr;
        const std::string url = d ? dphotoText(d->objectForKey("download_url")) : std::string();
        if (error || url.empty()) {
          self->operationDidFinish(item, error ? error->description : getLocalizedString("Invalid request"));
          return;
        }
        self->download(item, url, path, ask);
      });
  return downloadUrlFetcher_ != nullptr;
}

void ODDPhotoItemTransferOperation::download(const ODPhotoServiceItem& item, const std::string& url,
                                             const std::string& destination, bool ask) {
  operationFetcher_ = servicePictureFetcher(url, 60);
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  const bool started = operationFetcher_->beginFetchWithDelegate(
      [weak, item, destination, ask](ODHTTPFetcher& fetcher, const std::string& data,
                                     const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODDPhotoItemTransferOperation>(weak.lock());
        if (!self || self->canceled()) return;
        self->operationFetcher_.reset();
        if (error) {
          self->operationDidFinish(item, error->description);
          return;
        }
        // The server's name for the file, kept inside the chosen folder.
        std::string path = destination;
        if (auto header = fetcher.responseHeaders().find("content-disposition"); header != fetcher.responseHeaders().end())
          if (std::optional<std::string> name = contentDispositionFileName(header->second))
            path = (std::filesystem::path(destination).parent_path() / *name).string();
        std::string why;
        // A file already under the server's name is asked about like any other.
        std::error_code ec;
        const bool askNow = ask || (path != destination && std::filesystem::exists(path, ec));
        const bool saved = self->saveImageData(data, path, askNow, &why);
        self->operationDidFinish(item, saved || why.empty() ? std::nullopt : std::optional<std::string>(why));
      });
  if (!started) {
    operationFetcher_.reset();
    operationDidFinish(item, getLocalizedString("Invalid request"));
  }
}

void installDPhotoFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    ODRootFolderItem::setServiceFolderMaker("DPhoto", [](const ODItem::Ptr& root) -> std::shared_ptr<ODFolderItem> {
      return ODDPhotoAlbumsList::make(root);
    });
  });
}

}  // namespace od
