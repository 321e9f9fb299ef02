/*
 * Builds a tree of items from the Google Photos service, with the account folder holding albums
 * and albums holding pictures, and runs the remove and transfer operations on those pictures.
 * Sign-in and album-change notifications make the account folder ask for its album list; an album
 * asks for its pictures when it is reloaded. Answers come back through callbacks that hold only a
 * weak pointer to the item or operation that asked, so an answer arriving after its owner is gone
 * is dropped. A non-null ticket marks a running call, so callbacks clear it before they pass the
 * result on. Preview bytes are read from several threads under a lock, while downloads start on
 * the main thread.
 */
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosItems.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosManager.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

namespace {

// Root of the addresses in this tree: an item appends a slash and a safe name to its parent's
// address, or to this one when it has no parent.
constexpr const char* kAccountFolderURL = "ordalith-google-photos:/Google+ Photos";

ODGooglePhotosService& googleService() { return ODGooglePhotosManager::sharedGooglePhotosManager().googlePhotosService(); }

// The format must consume exactly one double. Text beyond 63 characters is cut by snprintf instead
// of overrunning the buffer.
std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// True only if the whole text is a number: "2.8" passes, while "2.8 mm" stops at the space and
// fails. The value may already have been overwritten when the result is false, so callers read it
// only after true.
bool numberOf(const std::map<std::string, std::string>& exif, const char* key, double* value) {
  auto it = exif.find(key);
  // strtod converts nothing from an empty string and leaves end on the terminator, which the last
  // test would accept as a valid 0.
  if (it == exif.end() || it->second.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(it->second.c_str(), &end);
  return end && *end == '\0';
}

}  // namespace

// Each part adds its own trailing space and missing parts add nothing, so the order holds whatever
// is present. For example fstop 2.8, exposure 0.25, focallength 35 and iso 100 give "f2.8 1/4s
// 35.0mm ISO100".
ODGoogleExifSummary googleExifSummary(const std::map<std::string, std::string>& exif) {
  ODGoogleExifSummary s;
  double v = 0;
  if (numberOf(exif, "time", &v)) s.time = std::int64_t(v);
  if (auto it = exif.find("make"); it != exif.end()) s.make = it->second;
  if (auto it = exif.find("model"); it != exif.end()) s.model = it->second;
  std::string text;
  if (numberOf(exif, "fstop", &v)) text += printed("f%.1f ", v);
  if (numberOf(exif, "exposure", &v)) {
    // Times between 0 and 1 second read as a fraction, with the denominator cut to a whole number:
    // 0.3 gives 3.33 and so "1/3s". The test v > 0 also keeps zero out of the division; 2 goes to
    // the other branch and reads "2.0s".
    if (v > 0 && v < 1) {
      char part[64];
      std::snprintf(part, sizeof part, "%ld/%lds ", 1L, long(1.0 / v));
      text += part;
    } else {
      text += printed("%.1fs ", v);
    }
  }
  if (numberOf(exif, "focallength", &v)) text += printed("%.1fmm ", v);
  // Copied as text, not parsed, so a value that is not a plain number is shown as it came.
  if (auto it = exif.find("iso"); it != exif.end() && !it->second.empty()) text += "ISO" + it->second + " ";
  // A missing key leaves flash unset, which differs from false. "False" or "FALSE" gives false,
  // and every other text gives true.
  if (auto it = exif.find("flash"); it != exif.end()) {
    std::string lower = it->second;
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    s.flash = lower != "false";
  }
  if (text.size() >= 2) {
    // Every part ends in a space, so exactly one character has to go.
    text.pop_back();
    s.shortText = text;
  }
  return s;
}

std::optional<std::string> googleDimensions(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%ldx%ld", long(width), long(height));
  return std::string(text);
}

// ---- The account's folder ----------------------------------------------------------

ODGooglePhotosUserAlbumsFeed::ODGooglePhotosUserAlbumsFeed(const ODItem::Ptr& parent)
    : ODListFolderItem(getLocalizedString("Google+ Photos"), parent) {
  url_ = kAccountFolderURL;
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = true;
  locked_ = canBeRemoved_ = false;
}

// The observers need a weak pointer to the folder, and that exists only once a shared pointer owns
// it. That is why this work sits here and not in the constructor.
std::shared_ptr<ODGooglePhotosUserAlbumsFeed> ODGooglePhotosUserAlbumsFeed::make(const ODItem::Ptr& parent) {
  std::shared_ptr<ODGooglePhotosUserAlbumsFeed> folder(new ODGooglePhotosUserAlbumsFeed(parent));
  std::weak_ptr<ODGooglePhotosUserAlbumsFeed> weak = folder;
  folder->observer_ = ODNotificationCenter::defaultCenter().addObserver(
      kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([weak](const auto& n) {
        const int* type = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey);
        // Notifications without an account type, or about another service, are ignored.
        if (auto self = weak.lock(); self && type && *type == kODPSAccountTypeGooglePhotos) self->signInChanged();
      }));
  folder->albumsObserver_ = ODNotificationCenter::defaultCenter().addObserver(
      kODGooglePhotosAlbumsDidChangeNotification, ODNotificationCenter::InfoObserver([weak](const auto&) {
        if (auto self = weak.lock()) self->reloadContents();
      }));
  folder->setFolders({});
  folder->setFiles({});
  const auto name = ODGooglePhotosManager::sharedGooglePhotosManager().signedInUsername();
  folder->displayName_ = name ? formatStatus(getLocalizedString("Google+ Photos: %@"), {*name}) : getLocalizedString("Google+ Photos");
  folder->visible_ = name.has_value();
  // Posted so that the first listing starts on the main thread. If the folder is dropped before
  // the task runs, the weak pointer fails to lock and nothing is fetched.
  if (name) hostServices().postToMain([weak] {
      if (auto self = weak.lock()) self->reloadContents();
    });
  return folder;
}

ODGooglePhotosUserAlbumsFeed::~ODGooglePhotosUserAlbumsFeed() {
  ODNotificationCenter::defaultCenter().removeObserver(observer_);
  ODNotificationCenter::defaultCenter().removeObserver(albumsObserver_);
  if (ticket_) ticket_->cancelTicket();
}

// Drops the cached previews before telling the views, so that a redraw set off by the notes does
// not find old ones. It needs a shared pointer to own this folder, because shared_from_this throws
// otherwise; a parent that is absent or not a folder is skipped.
void ODGooglePhotosUserAlbumsFeed::noteChange() {
  forgetCachedPreviews(*this);
  const auto me = std::static_pointer_cast<ODFolderItem>(shared_from_this());
  noteFolderDidChange(me);
  if (const auto parentFolder = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(parentFolder);
}

void ODGooglePhotosUserAlbumsFeed::reloadContents() {
  if (!ODGooglePhotosManager::sharedGooglePhotosManager().isSignedIn()) {
    // The ticket is dropped as well as cancelled: left in place, it would make the next sign-in
    // return early at the test for a running call.
    if (ticket_) ticket_->cancelTicket();
    ticket_.reset();
    progressCell_.setDisplaysProgress(false);
    setFolders({});
    setFiles({});
    noteChange();
    return;
  }
  // A request during a running call is dropped, not queued. albumsArrived clears the ticket and so
  // opens the way for the next one.
  if (ticket_) return;
  std::weak_ptr<ODGooglePhotosUserAlbumsFeed> weak = std::static_pointer_cast<ODGooglePhotosUserAlbumsFeed>(shared_from_this());
  ticket_ = ODGooglePhotosManager::sharedGooglePhotosManager().fetchAlbumsList(
      [weak](ODGoogleTicket&, const std::vector<ODGoogleAlbum>& albums, const std::optional<ODServiceError>& error) {
        if (auto self = weak.lock()) self->albumsArrived(albums, error);
      });
  // A null ticket means that no call was started, so the progress display stays off and a later
  // reload can try again.
  progressCell_.setDisplaysProgress(ticket_ != nullptr);
}

// Each successful answer builds new album items, even for albums listed before, so pictures and
// covers held by the old items are not carried over.
void ODGooglePhotosUserAlbumsFeed::albumsArrived(const std::vector<ODGoogleAlbum>& albums,
                                                 const std::optional<ODServiceError>& error) {
  ticket_.reset();
  progressCell_.setDisplaysProgress(false);
  if (error) {
    // The albums listed before stay.
    HostAlert alert;
    alert.message = error->description;
    // The alert hook is optional; without one, the error ends here silently.
    if (hostServices().alert) hostServices().alert(alert);
    return;
  }
  std::vector<ODItem::Ptr> folders;
  const ODItem::Ptr me = shared_from_this();
  for (const ODGoogleAlbum& album : albums) folders.push_back(ODGooglePhotosAlbumFeed::albumWithEntry(album, me));
  setFolders(folders);
  setFiles({});
  noteChange();
}

// Name and visibility are updated first, since reloadContents waits for the service when signed in
// and reports a change only once the albums are in. The parent is therefore told here as well, so
// that the folder appears or vanishes at once.
void ODGooglePhotosUserAlbumsFeed::signInChanged() {
  const auto name = ODGooglePhotosManager::sharedGooglePhotosManager().signedInUsername();
  displayName_ = name ? formatStatus(getLocalizedString("Google+ Photos: %@"), {*name}) : getLocalizedString("Google+ Photos");
  setVisible(name.has_value());
  reloadContents();
  if (const auto parentFolder = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(parentFolder);
}

// ---- Albums ------------------------------------------------------------------------

ODGooglePhotosAlbumFeed::ODGooglePhotosAlbumFeed(const ODGoogleAlbum& album, const ODItem::Ptr& parent)
    : ODListFolderItem(album.title, parent), album_(album) {
  // The id stands before the title so that albums with equal titles still differ: ids "a1" and
  // "b2" with the title "Trip" become "a1Trip" and "b2Trip" before they are made safe as file
  // names.
  url_ = (parent ? parent->url() : std::string(kAccountFolderURL)) + "/" + safeFileNameOfTitle(album.id + album.title, "album");
  displayName_ = album.title;
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = canBeRemoved_ = true;
  locked_ = false;
}

std::shared_ptr<ODGooglePhotosAlbumFeed> ODGooglePhotosAlbumFeed::albumWithEntry(const ODGoogleAlbum& album,
                                                                                const ODItem::Ptr& parent) {
  std::shared_ptr<ODGooglePhotosAlbumFeed> folder(new ODGooglePhotosAlbumFeed(album, parent));
  // Only the list of subfolders is set here; the file list waits for photosArrived.
  folder->setFolders({});
  // The cover's smallest cut at once, so that the album shows it when first drawn.
  std::weak_ptr<ODGooglePhotosAlbumFeed> weak = folder;
  // fetch belongs on the main thread, and this may be called elsewhere. The last argument keeps a
  // failed cover download out of the log.
  hostServices().postToMain([weak] {
    if (auto self = weak.lock()) {
      const auto cuts = self->album_.thumbnails();
      if (!cuts.empty()) self->preview_.fetch(self, cuts.front(), false);
    }
  });
  return folder;
}

// The cover's callback holds a raw pointer to preview_, which is a member of this album, so the
// download is stopped before that member goes away.
ODGooglePhotosAlbumFeed::~ODGooglePhotosAlbumFeed() {
  if (ticket_) ticket_->cancelTicket();
  preview_.stop();
}

std::shared_ptr<ODPreviewImage> ODGooglePhotosAlbumFeed::previewImageAtPath(const std::string& path,
                                                                           const std::string& title, CGSize size,
                                                                           std::uint32_t) {
  return preview_.previewFor(*this, album_.thumbnails(), path, title, size);
}

void ODGooglePhotosAlbumFeed::reloadContents() {
  // One call at a time, and the pictures once per listing of the album: the views ask
  // again and again while they show it.
  if (ticket_ || asked_) return;
  // Stays set after a successful listing, even an empty one, so further reloads do nothing. It is
  // cleared by an error, by a call that did not start and by reloadFromService.
  asked_ = true;
  std::weak_ptr<ODGooglePhotosAlbumFeed> weak = std::static_pointer_cast<ODGooglePhotosAlbumFeed>(shared_from_this());
  ticket_ = googleService().fetchAlbumMediaItems(album_.id, album_.isWriteable,
                                                 [weak](ODGoogleTicket&, const std::vector<ODGoogleMediaItem>& items,
                                                        const std::optional<ODServiceError>& error) {
                                                   if (auto self = weak.lock()) self->photosArrived(items, error);
                                                 });
  if (!ticket_) asked_ = false;
  progressCell_.setDisplaysProgress(ticket_ != nullptr);
}

// If a listing is still running, the ticket makes reloadContents return without a new call. The
// cleared flag remains, though, so the first reload after that answer asks the service again.
void ODGooglePhotosAlbumFeed::reloadFromService() {
  asked_ = false;
  reloadContents();
}

// Pictures are built anew from each answer with this album as their parent, the link that album()
// on a picture follows back.
void ODGooglePhotosAlbumFeed::photosArrived(const std::vector<ODGoogleMediaItem>& items,
                                            const std::optional<ODServiceError>& error) {
  ticket_.reset();
  progressCell_.setDisplaysProgress(false);
  const ODItem::Ptr me = shared_from_this();
  if (error) {
    asked_ = false;  // the album keeps its pictures; a later look asks again
    // A listing that cannot be used shows as such, never as an empty album.
    setFiles({albumErrorItem(*error, me)});
    forgetCachedPreviews(*this);
    noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(me));
    return;
  }
  std::vector<ODItem::Ptr> files;
  for (const ODGoogleMediaItem& item : items) files.push_back(ODGooglePhotosPhotoItem::photoWithEntry(item, me));
  setFiles(files);
  forgetCachedPreviews(*this);
  if (const auto parentFolder = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(parentFolder);
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(me));
}

// ---- Pictures ----------------------------------------------------------------------

ODGooglePhotosPhotoItem::ODGooglePhotosPhotoItem(const ODGoogleMediaItem& photo, const ODItem::Ptr& parent)
    : ODItem((parent ? parent->url() : std::string(kAccountFolderURL)) + "/" +
                 safeFileNameOfTitle(photo.id + photo.filename, "picture"),
             parent),
      photo_(photo) {
  // A picture without a file name is shown under its id, so the name is blank only if both are.
  displayName_ = photo.filename.empty() ? photo.id : photo.filename;
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = canBeRemoved_ = true;
  locked_ = false;
}

std::shared_ptr<ODGooglePhotosPhotoItem> ODGooglePhotosPhotoItem::photoWithEntry(const ODGoogleMediaItem& photo,
                                                                                const ODItem::Ptr& parent) {
  return std::shared_ptr<ODGooglePhotosPhotoItem>(new ODGooglePhotosPhotoItem(photo, parent));
}

// Null when the picture has no parent or the parent is not an album; the remove operation checks
// for this.
std::shared_ptr<ODGooglePhotosAlbumFeed> ODGooglePhotosPhotoItem::album() const {
  return std::dynamic_pointer_cast<ODGooglePhotosAlbumFeed>(parent());
}

std::shared_ptr<ODPreviewImage> ODGooglePhotosPhotoItem::previewImageAtPath(const std::string& path,
                                                                           const std::string& title, CGSize size,
                                                                           std::uint32_t) {
  return preview_.previewFor(*this, photo_.thumbnails(), path, title, size);
}

// ---- Thumbnails --------------------------------------------------------------------

std::shared_ptr<ODPreviewImage> ODGooglePreview::previewFor(ODItem& item, const std::vector<ODGoogleThumbnail>& thumbnails,
                                                            const std::string& path, const std::string& title,
                                                            CGSize size) {
  std::optional<std::string> bytes;
  bool ask = false;
  {
    std::lock_guard guard(lock_);
    // Copied under the lock so that the record can be built after it is released, even if a
    // download replaces bytes_ meanwhile.
    bytes = bytes_;
    // Empty but present bytes mean there is nothing to fetch. They count as serving every size,
    // otherwise each redraw would queue another attempt.
    const bool serves = bytes && (bytes->empty() || ODGooglePhotosManager::previewImageServes(
                                                        std::int64_t(size.width), std::int64_t(size.height), width_,
                                                        height_, thumbnails));
    // The flag is tested and set under one lock, so of two workers asking at the same moment only
    // one posts a download.
    if (!serves && !fetching_) ask = fetching_ = true;
  }
  if (ask) {
    // Asked for on a preview worker: the download starts on the main thread.
    std::weak_ptr<ODItem> weak = item.weak_from_this();
    // With no cut to choose, the empty optional still goes to fetch, which records that there is
    // nothing to get.
    std::optional<ODGoogleThumbnail> cut = ODGooglePhotosManager::thumbnailForSize(
        std::int64_t(size.width), std::int64_t(size.height), thumbnails);
    const bool logErrors = !item.isFolder();
    hostServices().postToMain([this, weak, cut, logErrors] {
      // The item owns this preview: while it lives, so does the preview.
      if (auto self = weak.lock()) this->fetch(self, cut, logErrors);
    });
  }
  // When the bytes at hand are too small for the size, they are passed on anyway and the larger
  // cut follows later. A null pointer means that nothing has arrived yet.
  return servicePreviewRecord(path, title, size, item, bytes ? &*bytes : nullptr);
}

void ODGooglePreview::fetch(const std::shared_ptr<ODItem>& item, const std::optional<ODGoogleThumbnail>& thumbnail,
                            bool logErrors) {
  {
    std::lock_guard guard(lock_);
    if (ticket_) return;  // one download at a time
    // previewFor has set this already, but an album's first cover request comes straight here.
    // Setting it again keeps previewFor from posting a second download meanwhile.
    fetching_ = true;
  }
  std::weak_ptr<ODItem> weak = item;
  const ODGoogleThumbnail cut = thumbnail.value_or(ODGoogleThumbnail{});
  ticket_ = thumbnail ? googleService().fetchBytes(
                            cut.url, std::uint64_t(8) << 20,
                            [this, weak, cut, logErrors](ODGoogleTicket&, const std::string& data,
                                                         const std::optional<ODServiceError>& error) {
                              // This lock has to come before any use of this preview: the item
                              // owns it, so the raw pointer is valid only while the item is held.
                              auto self = weak.lock();
                              if (!self) return;
                              ticket_.reset();
                              {
                                std::lock_guard guard(lock_);
                                fetching_ = false;
                                // A failed download is tried again at the next request.
                                if (!error) bytes_ = data, width_ = cut.width, height_ = cut.height;
                              }
                              if (error) {
                                if (logErrors)
                                  hostServices().log("imageFetcher: thumbnail for " + self->displayName() +
                                                     " error: " + error->description);
                                return;
                              }
                              // Runs after the guard has gone out of scope. std::mutex is not
                              // recursive, so a redraw that led back into previewFor on this
                              // thread would otherwise block on lock_.
                              forgetCachedPreviews(*self);
                              self->noteParentPreviewImageDidChange(self);
                            })
                      : nullptr;
  // No callback will come, so the flag is cleared here; otherwise previewFor would wait for good.
  // The empty marker is set only if there was no cut and no earlier picture. A cut whose download
  // did not start leaves bytes_ unset and is asked for again.
  if (!ticket_) {
    std::lock_guard guard(lock_);
    fetching_ = false;
    if (!thumbnail && !bytes_) bytes_ = std::string();  // nothing to fetch: not asked again
  }
}

// Bytes already downloaded are kept; only the running download and its flag are cleared.
void ODGooglePreview::stop() {
  if (ticket_) ticket_->cancelTicket();
  ticket_.reset();
  std::lock_guard guard(lock_);
  fetching_ = false;
}

bool ODGooglePreview::hasImage() const {
  std::lock_guard guard(lock_);
  // The empty marker for "nothing to fetch" does not count as an image.
  return bytes_ && !bytes_->empty();
}

std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>> googlePhotosOfItems(const std::vector<ODItem::Ptr>& items) {
  return servicePicturesOfItems<ODGooglePhotosPhotoItem, ODGooglePhotosAlbumFeed>(items);
}

// ---- Operations --------------------------------------------------------------------

namespace {

// The picture's address becomes the item's key. byURL files the pictures under the same string,
// and that is how performOperationWithItem gets from an item back to its picture, so the two must
// stay in step.
std::vector<ODPhotoServiceItem> operationItemsOf(const std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>>& photos) {
  std::vector<ODPhotoServiceItem> items;
  for (const auto& p : photos)
    items.push_back({p->url(), safeFileNameOfTitle(p->photo().filename, p->photo().id), p->displayName(), p->fileSize()});
  return items;
}

std::map<std::string, std::shared_ptr<ODGooglePhotosPhotoItem>> byURL(
    const std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>>& photos) {
  std::map<std::string, std::shared_ptr<ODGooglePhotosPhotoItem>> map;
  // emplace keeps the first picture if the same address comes twice.
  for (const auto& p : photos) map.emplace(p->url(), p);
  return map;
}

std::string errorText(const std::optional<ODServiceError>& e) { return e ? e->description : std::string(); }

}  // namespace

ODGooglePlusItemDeleteOperation::ODGooglePlusItemDeleteOperation(
    const std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>>& items)
    : ODPhotoServiceItemOperation(operationItemsOf(items), std::string()), photos_(byURL(items)) {
  // Removal writes no file, which is why the base class also gets an empty folder above.
  setNeedsDestinationPath(false);
}

std::string ODGooglePlusItemDeleteOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Remove from Google+" : "remove from Google+");
}

// Cancels the call in flight before the base class marks the whole operation as cancelled.
void ODGooglePlusItemDeleteOperation::cancel() {
  if (operationTicket_) operationTicket_->cancelTicket();
  operationTicket_.reset();
  ODPhotoServiceItemOperation::cancel();
}

// True means that a call was started and its callback will report the item through
// operationDidFinish. False means that no call is running for it, so no report will follow from
// here.
bool ODGooglePlusItemDeleteOperation::performOperationWithItem(const ODPhotoServiceItem& item,
                                                               const std::optional<std::string>&, bool) {
  auto it = photos_.find(item.key);
  if (it == photos_.end()) return false;
  const auto photo = it->second;
  const auto album = photo->album();
  // Only pictures of albums this program made may leave them; the others are passed over.
  if (!album || !photo->canBeRemoved() || !photo->photo().editable) return false;
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  // The callback holds the album by a shared pointer, so it can still be reloaded if the tree has
  // dropped it meanwhile. The operation itself is held weakly.
  operationTicket_ = googleService().removeMediaItemFromAlbum(
      album->photoAlbum().id, photo->photo().id,
      [weak, item, album](ODGoogleTicket&, const std::string&, const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODGooglePlusItemDeleteOperation>(weak.lock());
        if (!self) return;
        // Cleared before operationDidFinish: should that start the next item, a later reset would
        // throw away the new call's ticket.
        self->operationTicket_.reset();
        self->operationDidFinish(item, error ? std::optional<std::string>(errorText(error)) : std::nullopt);
        if (self->finished() || self->canceled()) album->reloadFromService();
      });
  return operationTicket_ != nullptr;
}

ODGooglePlusItemTransferOperation::ODGooglePlusItemTransferOperation(
    const std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>>& items, const std::string& folder)
    : ODPhotoServiceItemOperation(operationItemsOf(items), folder), photos_(byURL(items)) {}

std::string ODGooglePlusItemTransferOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Transfer" : "transfer");
}

std::string ODGooglePlusItemTransferOperation::title() const {
  return formatStatus("%@ \"%@\"", {operationString(true), std::filesystem::path(destinationPath()).filename().string()});
}

// An item goes through two calls, first its entry and then its bytes, and either may be the one
// running, so both tickets are handled.
void ODGooglePlusItemTransferOperation::cancel() {
  if (operationFetcher_) operationFetcher_->cancelTicket();
  operationFetcher_.reset();
  if (operationTicket_) operationTicket_->cancelTicket();
  operationTicket_.reset();
  ODPhotoServiceItemOperation::cancel();
}

// First of two steps: fetches the picture's current entry by id, then hands its download address
// to download(). The item is finished in exactly one of the callbacks' branches, or by download()
// itself.
bool ODGooglePlusItemTransferOperation::performOperationWithItem(const ODPhotoServiceItem& item,
                                                                 const std::optional<std::string>& destination,
                                                                 bool ask) {
  auto it = photos_.find(item.key);
  if (it == photos_.end() || !destination) return false;
  const std::filesystem::path target(*destination);
  // The target needs both a file name and a folder: "/a/b.jpg" passes, while "/a/" has no file
  // name and "b.jpg" has no folder.
  if (target.filename().empty() || target.parent_path().empty()) return false;
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  // A copy for the callback, which runs after the caller's argument may be gone.
  const std::string path = *destination;
  operationTicket_ = googleService().fetchMediaItem(
      it->second->photo().id,
      [weak, item, path, ask](ODGoogleTicket&, const std::string& body, const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODGooglePlusItemTransferOperation>(weak.lock());
        if (!self) return;
        self->operationTicket_.reset();
        std::string why;
        std::optional<ODGoogleMediaItem> entry;
        // Parsing is tried only on a successful answer. If it fails, its reason in why becomes the
        // item's error text.
        if (!error) entry = parseGoogleMediaItem(body, &why);
        if (error || !entry) {
          self->operationDidFinish(item, error ? errorText(error) : why);
          return;
        }
        // An entry without an image to download counts as done, with nothing written.
        if (entry->downloadURL().empty()) {
          self->operationDidFinish(item, std::nullopt);
          return;
        }
        self->download(item, *entry, path, ask);
      });
  return operationTicket_ != nullptr;
}

void ODGooglePlusItemTransferOperation::download(const ODPhotoServiceItem& item, const ODGoogleMediaItem& entry,
                                                 const std::string& destination, bool ask) {
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  operationFetcher_ = googleService().fetchBytes(
      entry.downloadURL(), kODGoogleMostPictureBytes,
      [weak, item, entry, destination, ask](ODGoogleTicket&, const std::string& data, const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODGooglePlusItemTransferOperation>(weak.lock());
        if (!self) return;
        self->operationFetcher_.reset();
        if (error) {
          self->operationDidFinish(item, errorText(error));
          return;
        }
        std::string why, written;
        // Besides the result this yields the path of the saved file. The dates below are set on
        // that path, not on the requested destination.
        const bool saved = self->saveImageData(data, destination, ask, &why, &written);
        if (saved && entry.creationTime) {
          // The service's time becomes the file's date (Linux keeps no settable
          // creation date: the modification and access times carry it).
          const timespec times[2] = {{time_t(*entry.creationTime), 0}, {time_t(*entry.creationTime), 0}};
          ::utimensat(AT_FDCWD, written.c_str(), times, 0);
        }
        // Three outcomes: saved finishes without an error, not saved with a reason finishes with
        // that reason, and not saved without a reason also finishes without an error.
        self->operationDidFinish(item, saved || why.empty() ? std::nullopt : std::optional<std::string>(why));
      });
  // performOperationWithItem has already returned true by now, so if no download starts, the item
  // has to be finished here or the operation would wait for it forever.
  if (!operationFetcher_) operationDidFinish(item, getLocalizedString("Invalid request"));
}

// call_once makes repeated calls harmless, even from several threads. The maker builds a separate
// account folder for each root it is given.
void installGooglePhotosFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    ODRootFolderItem::setServiceFolderMaker("GooglePhotos", [](const ODItem::Ptr& root) -> std::shared_ptr<ODFolderItem> {
      return ODGooglePhotosUserAlbumsFeed::make(root);
    });
  });
}

}  // namespace od
