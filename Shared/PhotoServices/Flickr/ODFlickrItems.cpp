/*
 * Turns Flickr's answers into items the browser can show: the account folder lists photo sets page
 * by page, a set lists its photos when a view first asks, and a photo fetches its own preview,
 * sizes and EXIF facts. Requests run asynchronously; their callbacks hold weak pointers, write the
 * result into the item if it still exists, and then tell the folders concerned. Preview requests
 * come in on worker threads, so the preview state sits behind a lock and the downloads are posted
 * to the main thread. Two operations remove photos from the service or save them to a folder,
 * finding each photo by its address.
 */
#include "Shared/PhotoServices/Flickr/ODFlickrItems.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Platform/ImageIO/JPEGThumbnail.h"
#include "Shared/PhotoServices/Flickr/ODFlickrManager.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosManager.h"
#include "Shared/PhotoServices/ODPhotoServiceItems.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

namespace {

// Sets and photos build their addresses below this one through their parent's url(); it also
// stands in when an item is made without a parent.
constexpr const char* kFlickrFolderURL = "ordalith-flickr:/Flickr Photos";
// The icon of a set is asked for at this size when the set is made.
constexpr CGSize kSetIconSize{500, 500};
// Longest thumbnail or icon download.
constexpr std::uint64_t kMostThumbnailBytes = std::uint64_t(8) << 20;
// Seconds from 1970 to the preview properties' reference date (2001-01-01).
constexpr double kReferenceDateOffset = 978307200;

ODFlickrService& flickrService() { return ODFlickrManager::shared().flickrService(); }
// Images are plain downloads: the Google Photos client's fetcher serves every service.
ODGooglePhotosService& httpFetcher() { return ODGooglePhotosManager::sharedGooglePhotosManager().googlePhotosService(); }

// The cast matters: std::tolower is undefined for negative values, and the bytes of non-ASCII
// UTF-8 text are negative where char is signed.
std::string lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<PropertyDate> exifDate(std::string raw) {
  // "yyyy:MM:dd HH:mm:ss" in GMT, read as the RFC 3339 time it stands for.
  if (raw.size() != 19 || raw[4] != ':' || raw[7] != ':' || raw[10] != ' ') return std::nullopt;
  // Only the date's two colons change; those of the time already fit RFC 3339. "2001:01:01
  // 00:00:10" becomes "2001-01-01T00:00:10".
  raw[4] = raw[7] = '-';
  raw[10] = 'T';
  const std::optional<std::int64_t> seconds = parseRFC3339(raw + "Z");
  if (!seconds) return std::nullopt;
  // The example above is 978307210 seconds after 1970 and is stored as 10. Dates before 2001 come
  // out negative.
  return PropertyDate{double(*seconds) - kReferenceDateOffset};
}

// An item with no parent, or whose parent is not a folder, fails the cast and nobody is told.
void parentFolderChanged(ODItem& item) {
  if (const auto folder = std::dynamic_pointer_cast<ODFolderItem>(item.parent())) item.noteFolderDidChange(folder);
}

// Whether a loaded JPEG of bytes, fetched at key, serves a preview of size.
bool servesSize(const std::string& bytes, const std::string& key, CGSize size) {
  ODJPEGProperties p;
  // Bytes whose JPEG properties cannot be read count as good enough for any size: there are no
  // dimensions to compare, and a no here would ask for a download at each request.
  if (!ODReadJPEGProperties(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &p)) return true;
  return ODFlickrManager::previewServesSize(size.width, size.height, p.width, p.height, key);
}

// The pages of a set list or a photo list: the page answered must be the one asked
// for, and each page after the first must bring entries; otherwise the listing ends
// (an answer cannot keep the paging going for ever).
struct Paging {
  long page = 0, pages = 0;
  bool next(long asked, std::size_t added, std::size_t total) const {
    // With pages = 3, page 1 leads on even if it added nothing, page 2 only if it added something,
    // and page 3 ends the listing because 3 < 3 is false. The total must be counted after the page
    // was installed, so that a full folder stops the paging.
    return page == asked && page < pages && (page == 1 || added > 0) && total < ODListFolderItem::kMaximumItems;
  }
};

// The list argument is the key that holds the listing in the answer, "photosets" for the sets and
// "photoset" for the photos of one set, so the page is read from "photosets.page" or
// "photoset.page".
Paging pagingOf(const ODOrderedDictionary* answer, const char* list) {
  const std::string prefix(list);
  return {long(answerWholeNumber(flickrText(flickrValueAtPath(answer, prefix + ".page")))),
          long(answerWholeNumber(flickrText(flickrValueAtPath(answer, prefix + ".pages"))))};
}

// One page of a listing into a folder's list: the first page starts anew, later ones
// add to what the folder has. Answers the list to install (none when a later page
// brought nothing) and, in added, how many entries the page brought.
template <typename Make>
std::optional<std::vector<ODItem::Ptr>> withPage(std::vector<ODItem::Ptr> list, long page, const PropertyValue* entries,
                                                 const Make& make, std::size_t* added) {
  if (page == 1) list.clear();
  // Counted after the clearing above, so a first page that replaces 40 old entries with 30 new
  // ones reports 30 added.
  const std::size_t before = list.size();
  for (const ODOrderedDictionary* entry : flickrEntries(entries)) {
    // Entries beyond the limit are dropped in the middle of a page; the callers' paging then stops
    // too, because the total has reached the same limit.
    if (list.size() >= ODListFolderItem::kMaximumItems) break;
    list.push_back(make(*entry));
  }
  *added = list.size() - before;
  // An empty first page still answers a list, an empty one, so that entries removed on the service
  // vanish from the folder. An empty later page answers none, and the caller neither reinstalls
  // the list nor tells the views.
  if (page != 1 && *added == 0) return std::nullopt;
  return list;
}

}  // namespace

// ---- Answers ----------------------------------------------------------------------------

PropertyValue::Dictionary flickrExifSummary(const ODOrderedDictionary* answer) {
  // Each tag goes into the summary under its own spelling, and a few known tags are stored a
  // second time under the preview property keys, some of them turned into a date or a yes/no
  // value.
  auto summary = ODOrderedDictionary::dictionary();
  if (const PropertyValue* camera = flickrValueAtPath(answer, "photo.camera"))
    summary->setObject(flickrText(camera), kODPreviewImagePropertyExifModelKey);
  // The lower-case keys let the short line below find its tags however the answer spells them.
  // When a tag comes twice, the later value replaces the earlier one.
  std::map<std::string, std::string> byTag;  // lower-case tag -> value stored
  for (const ODOrderedDictionary* entry : flickrEntries(flickrValueAtPath(answer, "photo.exif"))) {
    const std::string tag = flickrText(entry->objectForKey("tag"));
    if (tag.empty()) continue;
    const PropertyValue* cleanValue = entry->objectForKey("clean");
    const PropertyValue* rawValue = entry->objectForKey("raw");
    const std::string raw = flickrText(rawValue);
    // The "clean" text is preferred for display. The tests below use the raw text instead, because
    // they compare against fixed wordings and a fixed date layout.
    const std::string value = cleanValue ? flickrText(cleanValue) : raw;
    summary->setObject(value, tag);
    const std::string key = lowered(tag);
    byTag[key] = value;
    if (key == "make") {
      summary->setObject(value, kODPreviewImagePropertyExifMakerKey);
    } else if (key == "createdate") {
      // A date in another layout sets no creation date; its text still stands in the summary under
      // the tag itself.
      if (const auto date = exifDate(raw)) summary->setObject(*date, kODPreviewImagePropertyExifCreationDateKey);
    } else if (key == "flash") {
      const std::string r = lowered(raw);
      // True for a raw value such as "Fired", false for "No Flash" in any case of letters, and
      // false when the entry has no raw value at all.
      summary->setObject(rawValue && r != "no flash" && r != "off, not fired", kODPreviewImagePropertyExifFlashKey);
    } else if (key == "orientation") {
      // Says whether the picture is turned, not by how much: "Rotate 90 CW" gives true,
      // "Horizontal (normal)" gives false.
      summary->setObject(rawValue && lowered(raw) != "horizontal (normal)", kODPreviewImagePropertyExifRotationKey);
    }
  }
  // Builds the one-line summary in a fixed order, whatever the order of the answer. Exposure
  // "1/60", fnumber "f/2.8" and iso "200" give "1/60 f/2.8 ISO200 ", and the last space is cut off
  // below.
  std::string line;
  for (const char* key : {"aperture", "exposure", "fnumber"})
    if (auto it = byTag.find(key); it != byTag.end()) line += it->second + " ";
  if (auto it = byTag.find("iso"); it != byTag.end()) line += "ISO" + it->second + " ";
  // One tag with an empty value leaves a line of a single space, which is not worth storing.
  if (line.size() > 1) {
    line.pop_back();
    summary->setObject(line, kODPreviewImagePropertyExifShortKey);
  }
  return summary;
}

// The last entry of the size list speaks for the photo; the entries are not compared. A last entry
// of width 1024 and height 768 gives "1024x768", while an empty list or a side that is not
// positive gives none.
std::optional<std::string> flickrDimensions(const ODOrderedDictionary* sizes) {
  const auto entries = flickrEntries(flickrValueAtPath(sizes, "sizes.size"));
  if (entries.empty()) return std::nullopt;
  const long long w = answerWholeNumber(flickrText(entries.back()->objectForKey("width")));
  const long long h = answerWholeNumber(flickrText(entries.back()->objectForKey("height")));
  if (w <= 0 || h <= 0) return std::nullopt;
  return std::to_string(w) + "x" + std::to_string(h);
}

std::string flickrPhotoFileName(const std::string& title, const std::string& id, const std::string& format) {
  std::string name = safeFileNameOfTitle(title, id, "");
  const std::size_t dot = name.rfind('.');
  // A name counts as having an extension when one to five characters follow its last dot and the
  // loop below finds them all alphanumeric: "beach.jpeg" does, "Dr. Smith" does not, since "
  // Smith" is six characters long.
  bool hasExtension = dot != std::string::npos && dot + 1 < name.size() && name.size() - dot - 1 <= 5;
  // Without a dot, dot + 1 wraps round to 0, but hasExtension is already false then and the loop
  // does not run.
  for (std::size_t i = dot + 1; hasExtension && i < name.size(); ++i)
    hasExtension = std::isalnum(static_cast<unsigned char>(name[i]));
  if (hasExtension || format.empty()) return name;
  // Keeps the finished name within 255 bytes, a common file system limit, counting the dot: "jpg"
  // leaves 251 bytes for the title. The cap of 254 keeps the subtraction from going below 1,
  // however long the format is.
  const std::size_t room = 255 - std::min<std::size_t>(format.size() + 1, 254);
  if (name.size() > room) {
    name.resize(room);
    // Never cut inside a UTF-8 sequence.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    // The loop above removed the continuation bytes at the end, and this removes the lead byte
    // they belonged to. A character that ends exactly at the cut goes as well, so the name may
    // come out a few bytes shorter than the room allows.
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
  }
  return name + "." + format;
}

// ---- The account's folder ---------------------------------------------------------------

ODFlickrPhotoSetsList::ODFlickrPhotoSetsList(const ODItem::Ptr& parent)
    : ODListFolderItem(getLocalizedString("Flickr Photos"), parent) {
  url_ = kFlickrFolderURL;
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = true;
  locked_ = canBeRemoved_ = false;
}

// The set-up that needs a weak pointer to the folder, or shared_from_this as reloadContents does,
// happens here and not in the constructor, because no shared_ptr owns the object until the
// constructor has returned.
std::shared_ptr<ODFlickrPhotoSetsList> ODFlickrPhotoSetsList::make(const ODItem::Ptr& parent) {
  std::shared_ptr<ODFlickrPhotoSetsList> folder(new ODFlickrPhotoSetsList(parent));
  std::weak_ptr<ODFlickrPhotoSetsList> weak = folder;
  // The observer holds the folder weakly, so being registered does not keep it alive; the
  // destructor takes the registration back.
  folder->observer_ = ODNotificationCenter::defaultCenter().addObserver(
      kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([weak](const auto& n) {
        // The notification is shared by the photo services; one without an account type, or for
        // another service, is passed over.
        const int* type = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey);
        if (auto self = weak.lock(); self && type && *type == kODPSAccountTypeFlickr) self->signInChanged();
      }));
  folder->setFolders({});
  folder->setFiles({});
  folder->updateDisplayName();
  folder->visible_ = ODFlickrManager::shared().isSignedIn();
  if (folder->visible_) folder->reloadContents();
  return folder;
}

ODFlickrPhotoSetsList::~ODFlickrPhotoSetsList() {
  ODNotificationCenter::defaultCenter().removeObserver(observer_);
  if (albumFetchTicket_) albumFetchTicket_->cancelTicket();
}

void ODFlickrPhotoSetsList::updateDisplayName() {
  const auto name = ODFlickrManager::shared().signedInUsername();
  displayName_ = name ? formatStatus(getLocalizedString("Flickr Photos: %@"), {*name}) : getLocalizedString("Flickr Photos");
}

// The cached previews go first, so that views redrawing because of the notice do not pick up old
// images.
void ODFlickrPhotoSetsList::noteChange() {
  forgetCachedPreviews(*this);
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
}

// Signed out, the folder drops its running request and empties itself at once. Signed in, it keeps
// what it shows until the first page arrives and replaces it.
void ODFlickrPhotoSetsList::reloadContents() {
  if (!ODFlickrManager::shared().isSignedIn()) {
    if (albumFetchTicket_) albumFetchTicket_->cancelTicket();
    albumFetchTicket_.reset();
    progressCell_.setDisplaysProgress(false);
    setFolders({});
    setFiles({});
    noteChange();
    return;
  }
  // The ticket exists only once fetchAlbums has run, so fetchPosted_ covers the time between
  // posting and that run. Without it, two calls in one turn would post two listings.
  if (albumFetchTicket_ || fetchPosted_) return;
  // The browser's call returns at once; the first page is asked for on the next turn.
  fetchPosted_ = true;
  std::weak_ptr<ODFlickrPhotoSetsList> weak = std::static_pointer_cast<ODFlickrPhotoSetsList>(shared_from_this());
  hostServices().postToMain([weak] {
    if (auto self = weak.lock()) {
      self->fetchPosted_ = false;
      // Asked again because the user may have signed out between the posting and this turn.
      if (ODFlickrManager::shared().isSignedIn()) self->fetchAlbums(1);
    }
  });
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
}

void ODFlickrPhotoSetsList::fetchAlbums(long page) {
  // At most one listing is under way; a new one takes the place of the old one.
  if (albumFetchTicket_) albumFetchTicket_->cancelTicket();
  std::weak_ptr<ODFlickrPhotoSetsList> weak = std::static_pointer_cast<ODFlickrPhotoSetsList>(shared_from_this());
  albumFetchTicket_ = flickrService().callAPIMethodWithGET(
      "flickr.photosets.getList", {{"page", std::to_string(page)}},
      [weak, page](ODFlickrTicket& ticket, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error) {
        auto self = weak.lock();
        // An answer belonging to a replaced or dropped request is ignored. Without this check, a
        // late page could be mixed into a newer listing and clear the ticket of the request that
        // replaced it.
        if (!self || self->albumFetchTicket_.get() != &ticket) return;
        self->albumFetchTicket_.reset();
        self->progressCell_.setDisplaysProgress(false);
        if (error) {
          // The sets listed before stay.
          HostAlert alert;
          alert.message = error->description;
          if (hostServices().alert) hostServices().alert(alert);
          return;
        }
        const Paging paging = pagingOf(answer, "photosets");
        if (paging.page != page) return;  // not the page asked for: the listing ends
        const ODItem::Ptr me = self;
        std::size_t added = 0;
        const auto folders = withPage(
            self->foldersOnlyVisible(false), page, flickrValueAtPath(answer, "photosets.photoset"),
            [&](const ODOrderedDictionary& entry) { return ODFlickrPhotoSet::photoSetWithEntry(entry, me); }, &added);
        if (folders) {
          self->setFolders(*folders);
          self->setFiles({});
          self->noteChange();
        }
        // The size is read back from the folder after the page went in. The next request starts
        // only from here, so pages arrive in order and withPage can simply append.
        if (paging.next(page, added, self->foldersOnlyVisible(false).size())) self->fetchAlbums(page + 1);
      });
  // The request may not have been started, in which case there is no ticket and the progress
  // display must not stay on.
  progressCell_.setDisplaysProgress(albumFetchTicket_ != nullptr);
}

// The name and visibility are settled before the contents are reloaded. The parent is told last,
// because it is the parent's list in which this folder appears or disappears.
void ODFlickrPhotoSetsList::signInChanged() {
  updateDisplayName();
  setVisible(ODFlickrManager::shared().isSignedIn());
  reloadContents();
  parentFolderChanged(*this);
}

// ---- Photo sets -------------------------------------------------------------------------

namespace {
// A set without a title is shown as such, not by its address.
std::string shownSetTitle(const std::string& title) { return title.empty() ? getLocalizedString("Untitled") : title; }
}  // namespace

ODFlickrPhotoSet::ODFlickrPhotoSet(const ODOrderedDictionary& entry, const ODItem::Ptr& parent)
    : ODListFolderItem(shownSetTitle(flickrText(entry.objectForKey("title"))), parent),
      id_(flickrText(entry.objectForKey("id"))),
      primary_(flickrText(entry.objectForKey("primary"))) {
  const std::string title = flickrText(entry.objectForKey("title"));
  // The id comes before the title so that sets with the same title get different addresses: ids 71
  // and 72, both titled "Trip", are named from "71Trip" and "72Trip".
  url_ = (parent ? parent->url() : std::string(kFlickrFolderURL)) + "/" + safeFileNameOfTitle(id_ + title, "set");
  displayName_ = shownSetTitle(title);
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = canBeRemoved_ = true;
  locked_ = false;
}

// The icon request is posted, so building a long list of sets does not wait for it, and a set that
// is dropped before the next turn asks for nothing.
std::shared_ptr<ODFlickrPhotoSet> ODFlickrPhotoSet::photoSetWithEntry(const ODOrderedDictionary& entry,
                                                                     const ODItem::Ptr& parent) {
  std::shared_ptr<ODFlickrPhotoSet> set(new ODFlickrPhotoSet(entry, parent));
  set->setFolders({});
  std::weak_ptr<ODFlickrPhotoSet> weak = set;
  hostServices().postToMain([weak] {
    if (auto self = weak.lock()) self->fetchPrimaryPhotoThenPreviewOfSize(kSetIconSize);
  });
  return set;
}

ODFlickrPhotoSet::~ODFlickrPhotoSet() {
  if (photoFetchTicket_) photoFetchTicket_->cancelTicket();
  if (primaryPhotoTicket_) primaryPhotoTicket_->cancelTicket();
  if (previewImageFetcher_) previewImageFetcher_->cancelTicket();
}

// None until an image has arrived, even though the key member itself exists from the start.
std::optional<std::string> ODFlickrPhotoSet::previewImageSizeKey() const {
  std::lock_guard guard(previewLock_);
  if (!previewImage_) return std::nullopt;
  return previewImageSizeKey_;
}

// The icon takes two requests: the first fetches the description of the primary photo, and its
// answer starts the image download through fetchPreviewForSize, which needs that description to
// form the image address.
void ODFlickrPhotoSet::fetchPrimaryPhotoThenPreviewOfSize(CGSize size) {
  if (primary_.empty() || primaryPhotoTicket_) return;
  std::weak_ptr<ODFlickrPhotoSet> weak = std::static_pointer_cast<ODFlickrPhotoSet>(shared_from_this());
  primaryPhotoTicket_ = flickrService().callAPIMethodWithGET(
      "flickr.photos.getInfo", {{"photo_id", primary_}},
      [weak, size](ODFlickrTicket&, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error) {
        auto self = weak.lock();
        if (!self) return;
        self->primaryPhotoTicket_.reset();
        // Without the primary photo the set keeps no icon.
        const PropertyValue* photo = error ? nullptr : flickrValueAtPath(answer, "photo");
        if (!photo || !photo->asDictionary()) return;
        {
          std::lock_guard guard(self->previewLock_);
          // The set keeps a dictionary of its own, as the answer is handed in by plain pointer. It
          // is installed under the lock because previewImageAtPath looks at it from a worker.
          self->albumPrimaryPhoto_ = std::make_shared<ODOrderedDictionary>(*photo->asDictionary());
        }
        self->fetchPreviewForSize(size);
      });
}

void ODFlickrPhotoSet::fetchPreviewForSize(CGSize size) {
  if (!albumPrimaryPhoto_) return;
  const std::string key = ODFlickrManager::thumbnailSizeKeyForSize(size.width, size.height);
  const std::string url = flickrService().photoSourceURLFromDictionary(*albumPrimaryPhoto_, key);
  // One download at a time: a request for another size is dropped while one runs, and the views
  // ask again when the image that arrives is too small for them.
  if (url.empty() || previewImageFetcher_) return;
  {
    std::lock_guard guard(previewLock_);
    // Raised before the download starts, so that preview workers stop posting further requests for
    // this set.
    previewFetching_ = true;
  }
  std::weak_ptr<ODFlickrPhotoSet> weak = std::static_pointer_cast<ODFlickrPhotoSet>(shared_from_this());
  previewImageFetcher_ = httpFetcher().fetchBytes(
      url, kMostThumbnailBytes, [weak, key](ODGoogleTicket&, const std::string& data, const std::optional<ODServiceError>& error) {
        auto self = weak.lock();
        if (!self) return;
        self->previewImageFetcher_.reset();
        {
          std::lock_guard guard(self->previewLock_);
          // Lowered on failure as well; otherwise the set would never ask for its preview again.
          self->previewFetching_ = false;
          if (error) return;  // the set shows what it has
          self->previewImage_ = data;
          self->previewImageSizeKey_ = key;
        }
        // Done after the lock is released, so that a view which asks for the new preview straight
        // away need not wait for it.
        forgetCachedPreviews(*self);
        self->noteParentPreviewImageDidChange(self);
      });
  // Without a ticket no callback will come to lower the flag, so it is lowered here.
  if (!previewImageFetcher_) {
    std::lock_guard guard(previewLock_);
    previewFetching_ = false;
  }
}

// Returns at once with whatever image is there, perhaps none or a smaller one. If that does not
// serve the size, a download is posted, and its callback tells the parent so that the view asks
// again.
std::shared_ptr<ODPreviewImage> ODFlickrPhotoSet::previewImageAtPath(const std::string& path, const std::string& title,
                                                                    CGSize size, std::uint32_t) {
  std::optional<std::string> bytes;
  bool fetch = false;
  {
    std::lock_guard guard(previewLock_);
    bytes = previewImage_;
    // Until the primary photo's description has arrived there is nothing to form an address from,
    // so no download is posted; the description's own callback starts the first one.
    fetch = !previewFetching_ && albumPrimaryPhoto_ && (!bytes || !servesSize(*bytes, previewImageSizeKey_, size));
  }
  if (fetch) {
    // Asked for on a preview worker: the download starts on the main thread.
    std::weak_ptr<ODItem> weak = weak_from_this();
    hostServices().postToMain([weak, size] {
      if (auto self = std::static_pointer_cast<ODFlickrPhotoSet>(weak.lock())) self->fetchPreviewForSize(size);
    });
  }
  return servicePreviewRecord(path, title, size, *this, bytes ? &*bytes : nullptr);
}

void ODFlickrPhotoSet::reloadContents() {
  // One request at a time, and the photos once per listing: the views ask again and
  // again while they show the set.
  if (photoFetchTicket_ || asked_) return;
  // Stays set after a listing that succeeded, so later looks cost no request. A failed listing or
  // reloadFromService clears it.
  asked_ = true;
  // Gives the views an empty list to show while the first page is on its way; a list already there
  // is kept.
  if (!files()) setFiles({});
  std::weak_ptr<ODFlickrPhotoSet> weak = std::static_pointer_cast<ODFlickrPhotoSet>(shared_from_this());
  hostServices().postToMain([weak] {
    if (auto self = weak.lock()) self->fetchAlbumFeed(1);
  });
}

// Used when the photos on the service have changed, as after a removal. While a listing is running
// the call does nothing.
void ODFlickrPhotoSet::reloadFromService() {
  if (photoFetchTicket_) return;
  asked_ = false;
  reloadContents();
}

void ODFlickrPhotoSet::fetchAlbumFeed(long page) {
  if (id_.empty()) return;
  // Two listings can be posted before either has a ticket, since reloadFromService clears asked_
  // while the first still waits for its turn. The later one then cancels the earlier.
  if (photoFetchTicket_) photoFetchTicket_->cancelTicket();
  std::weak_ptr<ODFlickrPhotoSet> weak = std::static_pointer_cast<ODFlickrPhotoSet>(shared_from_this());
  // The extras bring details of the original file along with each photo; downloadFileName later
  // reads its format from the entry.
  photoFetchTicket_ = flickrService().callAPIMethodWithGET(
      "flickr.photosets.getPhotos",
      {{"photoset_id", id_}, {"extras", "original_format,o_dims,url_o"}, {"page", std::to_string(page)}},
      [weak, page](ODFlickrTicket& ticket, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error) {
        auto self = weak.lock();
        // Answers of a replaced request are dropped, as in fetchAlbums.
        if (!self || self->photoFetchTicket_.get() != &ticket) return;
        self->photoFetchTicket_.reset();
        self->progressCell_.setDisplaysProgress(false);
        if (error) {
          self->asked_ = false;  // the set keeps its photos; a later look asks again
          // A listing that cannot be used shows as such, never as an empty set.
          self->setFiles({albumErrorItem(*error, self)});
          self->notifyUpdate();
          return;
        }
        const Paging paging = pagingOf(answer, "photoset");
        if (paging.page != page) return;
        const ODItem::Ptr me = self;
        std::size_t added = 0;
        const auto files = withPage(
            self->filesOnlyVisible(false), page, flickrValueAtPath(answer, "photoset.photo"),
            [&](const ODOrderedDictionary& entry) { return ODFlickrPhotoItem::photoWithEntry(entry, me); }, &added);
        if (files) {
          self->setFiles(*files);
          self->notifyUpdate();
        }
        if (paging.next(page, added, self->filesOnlyVisible(false).size())) self->fetchAlbumFeed(page + 1);
      });
  // If no request could be started, the next look at the set may try again.
  if (!photoFetchTicket_) asked_ = false;
  progressCell_.setDisplaysProgress(photoFetchTicket_ != nullptr);
}

// Both the parent and the set itself are told: the parent shows the set as an entry, and open
// views of the set show its photos.
void ODFlickrPhotoSet::notifyUpdate() {
  forgetCachedPreviews(*this);
  parentFolderChanged(*this);
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
}

// ---- Photos -----------------------------------------------------------------------------

ODFlickrPhotoItem::ODFlickrPhotoItem(const ODOrderedDictionary& entry, const ODItem::Ptr& parent)
    : ODItem((parent ? parent->url() : std::string(kFlickrFolderURL)) + "/" +
                 safeFileNameOfTitle(flickrText(entry.objectForKey("id")) + flickrText(entry.objectForKey("title")), "photo"),
             parent),
      photo_(std::make_shared<ODOrderedDictionary>(entry)) {
  displayName_ = flickrText(entry.objectForKey("title"));
  hasCustomIcon_ = canBeRead_ = canBeWritten_ = canBeRemoved_ = true;
  locked_ = false;
}

std::shared_ptr<ODFlickrPhotoItem> ODFlickrPhotoItem::photoWithEntry(const ODOrderedDictionary& entry,
                                                                    const ODItem::Ptr& parent) {
  return std::shared_ptr<ODFlickrPhotoItem>(new ODFlickrPhotoItem(entry, parent));
}

// Null when the photo's parent is not a photo set; reloadSets passes over such photos.
std::shared_ptr<ODFlickrPhotoSet> ODFlickrPhotoItem::photoSet() const {
  return std::dynamic_pointer_cast<ODFlickrPhotoSet>(parent());
}

std::optional<std::string> ODFlickrPhotoItem::dimensions() const {
  std::lock_guard guard(previewLock_);
  return photoSizes_ ? flickrDimensions(photoSizes_.get()) : std::nullopt;
}

// The lock covers only the copying of the pointer. That is enough, because fetchPhotoFacts
// installs a new dictionary and does not alter the one handed out here.
PropertyValue::Dictionary ODFlickrPhotoItem::exifInformation() const {
  std::lock_guard guard(previewLock_);
  return exifInfoPrepared_;
}

// Merges the dimensions and the EXIF summary into a new dictionary, leaving the shared one
// unchanged. Facts that have not arrived are simply absent. The two getters take the lock one
// after the other, so this must not be called with the lock held.
PropertyValue::Dictionary ODFlickrPhotoItem::exifInfo() const {
  auto info = ODOrderedDictionary::dictionary();
  if (const auto d = dimensions()) info->setObject(*d, kODPreviewImagePropertyExifDimensionsKey);
  if (const auto exif = exifInformation())
    for (std::size_t i = 0; i < exif->count(); ++i) info->setObject(*exif->valueAtIndex(i), *exif->keyAtIndex(i));
  return info;
}

// The original file is preferred; when no address can be formed for it, the large rendition is
// fetched instead.
std::string ODFlickrPhotoItem::downloadURL() const {
  if (auto original = flickrService().originalPhotoSourceURLFromDictionary(*photo_)) return *original;
  return flickrService().photoSourceURLFromDictionary(*photo_, kODFlickrLargeSize);
}

// Must make the same choice as downloadURL, so that the extension matches the bytes: a photo
// "Beach" with a PNG original is saved as "Beach.png", and as "Beach.jpg" when the large rendition
// is fetched.
std::string ODFlickrPhotoItem::downloadFileName() const {
  const bool original = flickrService().originalPhotoSourceURLFromDictionary(*photo_).has_value();
  return flickrPhotoFileName(flickrText(photo_->objectForKey("title")), photoID(),
                             original ? flickrText(photo_->objectForKey("originalformat")) : "jpg");
}

std::shared_ptr<ODPreviewImage> ODFlickrPhotoItem::previewImageAtPath(const std::string& path, const std::string& title,
                                                                     CGSize size, std::uint32_t) {
  std::optional<std::string> bytes;
  bool fetch = false, firstTime = false;
  {
    std::lock_guard guard(previewLock_);
    bytes = previewImage_;
    if (!previewFetching_ && (!bytes || !servesSize(*bytes, previewImageSizeKey_, size))) {
      // The flag is raised in the same locked section that tested it, so of several workers asking
      // together just one posts a download. fetchPhotoPreviewForSize lowers it again in each of
      // its outcomes.
      fetch = previewFetching_ = true;
      // Taken before any download, so a request for a larger image of a photo that already has one
      // does not ask for the sizes and EXIF facts again.
      firstTime = !bytes;
    }
  }
  if (fetch) {
    // Asked for on a preview worker: the downloads start on the main thread; the size
    // list and the EXIF summary come with the first preview.
    std::weak_ptr<ODItem> weak = weak_from_this();
    hostServices().postToMain([weak, size, firstTime] {
      auto self = std::static_pointer_cast<ODFlickrPhotoItem>(weak.lock());
      if (!self) return;
      self->fetchPhotoPreviewForSize(size);
      if (firstTime) {
        self->fetchPhotoSizes();
        self->fetchExifInfo();
      }
    });
  }
  return servicePreviewRecord(path, title, size, *this, bytes ? &*bytes : nullptr);
}

void ODFlickrPhotoItem::fetchPhotoPreviewForSize(CGSize size) {
  const std::string key = ODFlickrManager::thumbnailSizeKeyForSize(size.width, size.height);
  const std::string url = flickrService().photoSourceURLFromDictionary(*photo_, key);
  std::weak_ptr<ODItem> weak = weak_from_this();
  std::shared_ptr<ODGoogleTicket> fetcher;
  if (!url.empty())
    fetcher = httpFetcher().fetchBytes(
        url, kMostThumbnailBytes, [weak, key](ODGoogleTicket&, const std::string& data, const std::optional<ODServiceError>& error) {
          auto self = std::static_pointer_cast<ODFlickrPhotoItem>(weak.lock());
          if (!self) return;
          {
            std::lock_guard guard(self->previewLock_);
            self->previewImageFetcher_.reset();
            self->previewFetching_ = false;
            // A failed download is tried again at the next request.
            if (!error) {
              self->previewImage_ = data;
              self->previewImageSizeKey_ = key;
            }
          }
          // The lock is released by now; checkAndReloadImage below takes it itself.
          if (error) {
            hostServices().log(formatStatus("imageFetcher:%@ error:%@", {"thumbnail for " + self->displayName(), error->description}));
            return;
          }
          forgetCachedPreviews(*self);
          self->checkAndReloadImage();
        });
  std::lock_guard guard(previewLock_);
  previewImageFetcher_ = fetcher;
  // Reached with no fetcher when the photo has no address for this size or the download could not
  // be started; no callback will follow, so the state is settled here.
  if (!fetcher) {
    previewFetching_ = false;
    if (!previewImage_) previewImage_ = std::string();  // nothing to fetch: not asked again
  }
}

void ODFlickrPhotoItem::fetchPhotoSizes() {
  fetchPhotoFacts("flickr.photos.getSizes", &ODFlickrPhotoItem::fetchSizesTicket_, &ODFlickrPhotoItem::photoSizes_,
                  [](const ODOrderedDictionary& answer) { return std::make_shared<ODOrderedDictionary>(answer); });
}

void ODFlickrPhotoItem::fetchExifInfo() {
  fetchPhotoFacts("flickr.photos.getExif", &ODFlickrPhotoItem::fetchExifTicket_, &ODFlickrPhotoItem::exifInfoPrepared_,
                  [](const ODOrderedDictionary& answer) { return flickrExifSummary(&answer); });
}

// The shared path of the size list and the EXIF facts. The member pointers choose which ticket
// guards the request and which field receives the result, and make turns the answer into what is
// stored.
void ODFlickrPhotoItem::fetchPhotoFacts(const char* method, std::shared_ptr<ODFlickrTicket> ODFlickrPhotoItem::*ticket,
                                        PropertyValue::Dictionary ODFlickrPhotoItem::*facts,
                                        PropertyValue::Dictionary (*make)(const ODOrderedDictionary& answer)) {
  if (this->*ticket) return;  // one request at a time
  std::weak_ptr<ODItem> weak = weak_from_this();
  this->*ticket = flickrService().callAPIMethodWithGET(
      method, {{"photo_id", photoID()}},
      [weak, ticket, facts, make](ODFlickrTicket&, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODFlickrPhotoItem>(weak.lock());
        if (!self) return;
        ((*self).*ticket).reset();
        if (error || !answer) return;  // ignored: the preview shows without them
        // Built before the lock is taken, so preview workers do not wait while the answer is
        // worked through.
        auto made = make(*answer);
        {
          std::lock_guard guard(self->previewLock_);
          (*self).*facts = std::move(made);
        }
        self->checkAndReloadImage();
      });
}

// The image, the sizes and the EXIF facts arrive in any order, and each arrival calls this. The
// first two find something absent and return; the third finds everything and tells the parent, so
// a first preview causes one redraw instead of three. A larger image loaded later is announced at
// once.
void ODFlickrPhotoItem::checkAndReloadImage() {
  {
    std::lock_guard guard(previewLock_);
    if (!photoSizes_ || !previewImage_ || !exifInfoPrepared_) return;
  }
  noteParentPreviewImageDidChange(shared_from_this());
}

std::vector<std::shared_ptr<ODFlickrPhotoItem>> flickrPhotosOfItems(const std::vector<ODItem::Ptr>& items) {
  return servicePicturesOfItems<ODFlickrPhotoItem, ODFlickrPhotoSet>(items);
}

// ---- Operations -------------------------------------------------------------------------

namespace {

// The address comes first as the key of the item. It must be the same url() that flickrPhotosByURL
// uses, or performOperationWithItem would not find the photo again.
std::vector<ODPhotoServiceItem> flickrOperationItems(const std::vector<std::shared_ptr<ODFlickrPhotoItem>>& photos) {
  std::vector<ODPhotoServiceItem> items;
  for (const auto& p : photos) items.push_back({p->url(), p->downloadFileName(), p->displayName(), p->fileSize()});
  return items;
}

std::map<std::string, std::shared_ptr<ODFlickrPhotoItem>> flickrPhotosByURL(const std::vector<std::shared_ptr<ODFlickrPhotoItem>>& photos) {
  std::map<std::string, std::shared_ptr<ODFlickrPhotoItem>> map;
  // A photo listed twice under one address is kept once; emplace leaves the first entry in place.
  for (const auto& p : photos) map.emplace(p->url(), p);
  return map;
}

// No text means success to operationDidFinish, so an absent error must stay absent and not become
// an empty string.
std::optional<std::string> flickrErrorText(const std::optional<ODServiceError>& e) {
  return e ? std::optional<std::string>(e->description) : std::nullopt;
}

}  // namespace

ODFlickrItemDeleteOperation::ODFlickrItemDeleteOperation(const std::vector<std::shared_ptr<ODFlickrPhotoItem>>& items)
    : ODPhotoServiceItemOperation(flickrOperationItems(items), std::string()), photos_(flickrPhotosByURL(items)) {
  // A removal writes nothing to the disk, so the operation may run without a folder.
  setNeedsDestinationPath(false);
}

std::string ODFlickrItemDeleteOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Remove from Flickr" : "remove from Flickr");
}

void ODFlickrItemDeleteOperation::cancel() {
  if (operationTicket_) operationTicket_->cancelTicket();
  operationTicket_.reset();
  ODPhotoServiceItemOperation::cancel();
  // Photos removed before the cancelling are gone from the service, so the sets are listed anew
  // here too.
  reloadSets();
}

void ODFlickrItemDeleteOperation::reloadSets() {
  // Holds the sets already handled, for comparison only: ten photos out of two sets cause two
  // reloads, not ten.
  std::set<ODFlickrPhotoSet*> done;
  for (const auto& [key, photo] : photos_)
    if (const auto set = photo->photoSet(); set && done.insert(set.get()).second) set->reloadFromService();
}

// Answers whether a request was started. An unknown photo, one that may not be removed, or a call
// that gives no ticket answers false, and no callback follows.
bool ODFlickrItemDeleteOperation::performOperationWithItem(const ODPhotoServiceItem& item,
                                                           const std::optional<std::string>&, bool) {
  auto it = photos_.find(item.key);
  if (it == photos_.end() || !it->second->canBeRemoved()) return false;
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  operationTicket_ = flickrService().callAPIMethodWithPOST(
      "flickr.photos.delete", {{"photo_id", it->second->photoID()}},
      [weak, item](ODFlickrTicket&, const ODOrderedDictionary*, const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODFlickrItemDeleteOperation>(weak.lock());
        if (!self) return;
        self->operationTicket_.reset();
        // Must come before the test below, since the outcome of this item has to be recorded
        // before finished() can tell whether it was the last. After a cancel the reload is left
        // out, because cancel() has done it already.
        self->operationDidFinish(item, flickrErrorText(error));
        // The sets list their photos anew once the last one is done.
        if (self->finished() && !self->canceled()) self->reloadSets();
      });
  if (operationTicket_) operationTicket_->setProperty("oditem", item.key);
  return operationTicket_ != nullptr;
}

ODFlickrItemTransferOperation::ODFlickrItemTransferOperation(const std::vector<std::shared_ptr<ODFlickrPhotoItem>>& items,
                                                             const std::string& folder)
    : ODPhotoServiceItemOperation(flickrOperationItems(items), folder), photos_(flickrPhotosByURL(items)) {}

std::string ODFlickrItemTransferOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Transfer" : "transfer");
}

// Shows the last part of the destination only: "/tmp/Pictures" gives Transfer "Pictures".
std::string ODFlickrItemTransferOperation::title() const {
  return formatStatus("%@ \"%@\"", {operationString(true), std::filesystem::path(destinationPath()).filename().string()});
}

void ODFlickrItemTransferOperation::cancel() {
  if (operationFetcher_) operationFetcher_->cancelTicket();
  operationFetcher_.reset();
  ODPhotoServiceItemOperation::cancel();
}

bool ODFlickrItemTransferOperation::performOperationWithItem(const ODPhotoServiceItem& item,
                                                             const std::optional<std::string>& destination, bool ask) {
  auto it = photos_.find(item.key);
  if (it == photos_.end() || !destination) return false;
  const std::filesystem::path target(*destination);
  // The destination must name both a folder and a file: "/tmp/" lacks the file name and "a.jpg"
  // lacks the folder. Both are refused before anything is downloaded.
  if (target.filename().empty() || target.parent_path().empty()) return false;
  const std::string url = it->second->downloadURL();
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  const std::string path = *destination;
  // The whole picture is held in memory, up to the given limit, and written only once it has
  // arrived complete; a failed download therefore leaves the destination untouched.
  operationFetcher_ = httpFetcher().fetchBytes(
      url, kODGoogleMostPictureBytes,
      [weak, item, path, ask](ODGoogleTicket&, const std::string& data, const std::optional<ODServiceError>& error) {
        auto self = std::static_pointer_cast<ODFlickrItemTransferOperation>(weak.lock());
        if (!self) return;
        self->operationFetcher_.reset();
        if (error) {
          self->operationDidFinish(item, flickrErrorText(error));
          return;
        }
        std::string why;
        const bool saved = self->saveImageData(data, path, ask, &why);
        // An error text is passed on only when the save failed and gave a reason.
        self->operationDidFinish(item, saved || why.empty() ? std::nullopt : std::optional<std::string>(why));
      });
  // A photo whose address cannot be made (or asked) is a failure the user sees.
  if (!operationFetcher_) operationDidFinish(item, getLocalizedString("Invalid request"));
  // True even without a fetcher, because the failure has just been reported through
  // operationDidFinish and the item is dealt with.
  return true;
}

// May be called repeatedly; the maker is registered once per process. The folder itself is made
// later, when the maker is called with the root item that becomes its parent.
void installFlickrFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    ODRootFolderItem::setServiceFolderMaker("Flickr", [](const ODItem::Ptr& root) -> std::shared_ptr<ODFolderItem> {
      return ODFlickrPhotoSetsList::make(root);
    });
  });
}

}  // namespace od
