/*
 * Sends a list of picture files to one Google Photos album, one file at a time, as a chain of
 * callbacks. executeWith() starts with createNewAlbum() or fetchPhotoFeed(), the feed's answer
 * calls uploadPhoto(), and addPhotoFinished() steps currentItem_ and calls uploadPhoto() again
 * until the list is used up. currentItem_, the status text and the two tickets are the state the
 * steps share. A step that fails sets the status first and then calls finishRequest(), because the
 * closing notice is built from that status. cancel() ends the chain without that notice.
 */
#include "Shared/PhotoServices/GooglePhotos/ODGoolglePhotosFileUploadRequest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/PhotoUpload.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosManager.h"
#include "Shared/PhotoServices/ODDPhotoFileUploadRequest.h"

namespace od {

namespace {

std::string googleItemValue(const ODUploadItem& item, const char* key) {
  auto it = item.find(key);
  return it == item.end() ? std::string() : it->second;
}

std::string googleLowerCase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

ODGoolglePhotosFileUploadRequest::ODGoolglePhotosFileUploadRequest(std::vector<ODUploadItem> items,
                                                                   std::optional<ODGoogleAlbum> album)
    : ODUploadRequest(std::move(items)), albumEntry_(std::move(album)) {}

ODGoolglePhotosFileUploadRequest::ODGoolglePhotosFileUploadRequest(std::vector<ODUploadItem> items, std::string albumName,
                                                                   std::vector<ODGoogleAlbum> albumFeed)
    : ODUploadRequest(std::move(items)), nameForNewAlbum_(std::move(albumName)), albumFeed_(std::move(albumFeed)) {}

std::string ODGoolglePhotosFileUploadRequest::requestService() const { return getLocalizedString("Google+"); }

bool ODGoolglePhotosFileUploadRequest::isSupportedMIME(const std::string& mime, OSType* type) {
  const std::string m = googleLowerCase(mime);
  OSType t = 0;
  if (m == "image/bmp")
    t = FOUR_CHAR_CODE("BMP ");
  else if (m == "image/gif")
    t = FOUR_CHAR_CODE("GIFf");
  else if (m == "image/jpeg")
    t = FOUR_CHAR_CODE("JPEG");
  else if (m == "image/png")
    t = FOUR_CHAR_CODE("PNGf");
  else
    return false;
  // type is written on success alone, so a caller's default survives an unsupported type;
  // preparePhotoEntry() counts on that for its JPEG.
  if (type) *type = t;
  return true;
}

// The steps capture a bare this, so each runs under a strong pointer taken from the weak one; an
// answer that comes after the request is gone is dropped. The request must be owned by a
// shared_ptr, or weak_from_this() is empty and no step ever runs.
ODGoogleFinished ODGoolglePhotosFileUploadRequest::guarded(
    std::function<void(const std::string&, const std::optional<ODServiceError>&)> step) {
  std::weak_ptr<ODGoolglePhotosFileUploadRequest> weak = weak_from_this();
  return [weak, step = std::move(step)](ODGoogleTicket&, const std::string& body, const std::optional<ODServiceError>& e) {
    if (auto self = weak.lock()) step(body, e);
  };
}

void ODGoolglePhotosFileUploadRequest::executeWith(ODGooglePhotosService* service) {
  // A request stopped by cancel() or an error can be started again. currentItem_ is not reset
  // here, and an album created earlier is still in albumEntry_, so it goes on at the file where it
  // stopped, without a second album.
  if (inProgress() || completedOK()) return;
  service_ = service;
  setInProgress(true);
  if (albumEntry_) {
    fetchPhotoFeed();
  } else if (nameForNewAlbum_) {
    createNewAlbum();
  } else {
    // Neither an album nor a name: nothing can be sent, and nothing will change that.
    setStatus(getLocalizedString("Invalid request"));
    finishRequest();
  }
}

void ODGoolglePhotosFileUploadRequest::cancel() {
  if (!inProgress()) return;
  if (fetchTicket_) fetchTicket_->cancelTicket();
  fetchTicket_.reset();
  if (uploadFetchTicket_) uploadFetchTicket_->cancelTicket();
  uploadFetchTicket_.reset();
  // The album steps also run for an empty item list, where currentItem_ 0 is no valid index, hence
  // the comparison.
  if (currentItem_ < std::int64_t(fileItems_.size())) removeUploadTemporaryFile(fileItems_[std::size_t(currentItem_)]);
  setStatus(getLocalizedString("Request was canceled."));
  setInProgress(false);
}

void ODGoolglePhotosFileUploadRequest::pauseUpload() {
  if (!uploadFetchTicket_) return;
  uploadFetchTicket_->pauseTicket();
  announce();
}

void ODGoolglePhotosFileUploadRequest::resumeUpload() {
  if (!uploadFetchTicket_) return;
  uploadFetchTicket_->resumeTicket();
  announce();
}

void ODGoolglePhotosFileUploadRequest::createNewAlbum() {
  if (nameForNewAlbum_->empty()) {
    setStatus(getLocalizedString("Invalid request"));
    finishRequest();
    return;
  }
  fetchTicket_ = service_ ? service_->createAlbum(*nameForNewAlbum_, guarded([this](const std::string& body,
                                                                                  const std::optional<ODServiceError>& e) {
    fetchTicket_.reset();
    fetchError_ = e;
    std::string why;
    // An answer without an error can still be unreadable; then albumEntry_ stays empty and why
    // supplies the text for the status.
    if (!e) albumEntry_ = parseGoogleAlbum(body, &why);
    if (e || !albumEntry_) {
      setStatus(e ? e->description : why);
      finishRequest();
      return;
    }
    fetchPhotoFeed();
  }))
                          : nullptr;
  // Without a ticket no callback is coming, so the request has to be ended here or it would stay
  // in progress for good.
  if (!fetchTicket_) {
    setStatus(getLocalizedString("Request failed"));
    finishRequest();
    return;
  }
  setStatus(getLocalizedString("Creating new album"));
}

void ODGoolglePhotosFileUploadRequest::fetchPhotoFeed() {
  fetchTicket_ = service_ ? service_->fetchAlbumMediaItems(
                                albumEntry_->id, albumEntry_->isWriteable,
                                [weak = weak_from_this()](ODGoogleTicket&, const std::vector<ODGoogleMediaItem>& items,
                                                          const std::optional<ODServiceError>& e) {
                                  auto self = weak.lock();
                                  if (!self) return;
                                  self->fetchTicket_.reset();
                                  self->fetchError_ = e;
                                  if (e) {
                                    self->setStatus(e->description);
                                    self->finishRequest();
                                    return;
                                  }
                                  self->photoFeed_ = items;
                                  self->uploadPhoto();
                                })
                          : nullptr;
  if (!fetchTicket_) {
    setStatus(getLocalizedString("Request failed"));
    finishRequest();
    return;
  }
  setStatus(getLocalizedString("Fetching album photos list"));
}

// Picks what is sent for an item: the file itself when its type is supported and its size tag is
// 0, else a temporary copy. A supported type keeps its format when scaled, an unsupported one
// becomes a JPEG. An image/png with tag 2 is converted to PNG at 1024 and stays image/png; an
// image/tiff with tag 0 becomes a JPEG with -1 passed as the width.
std::optional<ODGoolglePhotosFileUploadRequest::Prepared> ODGoolglePhotosFileUploadRequest::preparePhotoEntry(
    ODUploadItem& item) {
  const std::string path = googleItemValue(item, kODRequestFilePathKey);
  const std::string tagText = googleItemValue(item, kODRequestImageSizeKey);
  const int tag = tagText.empty() ? 0 : std::atoi(tagText.c_str());
  Prepared p;
  p.mimeType = mimeTypeForPath(path);
  OSType type = FOUR_CHAR_CODE("JPEG");
  const bool supported = isSupportedMIME(p.mimeType, &type);
  if (!supported) p.mimeType = defaultMIMEType();
  std::string sendPath = path;
  if (!supported || tag != 0) {
    const SInt64 maxWidth = tag == 1 ? 1600 : tag == 2 ? 1024 : tag == 3 ? 800 : -1;
    std::optional<std::string> temp = makeUniqueAppTempURL(false, "ODUpload_", "");
    if (!temp) return std::nullopt;
    // Noted before converting: whatever happens next, the copy is deleted.
    item[kODRequestTempFilePathKey] = *temp;
    if (!preparePhotoForUpload(ODBContextManager::sharedInstance(), *temp, path, maxWidth, type)) return std::nullopt;
    sendPath = *temp;
  }
  item[kODRequestImageMIMETypeKey] = p.mimeType;
  std::optional<ODUploadSource> source = uploadSourceForFile(sendPath);
  if (!source) return std::nullopt;
  p.bytes = std::move(source->bytes);
  p.streamPath = std::move(source->path);
  return p;
}

void ODGoolglePhotosFileUploadRequest::uploadPhoto() {
  // The chain's successful end. An empty item list gets here straight after the feed and also
  // counts as completed.
  if (currentItem_ >= std::int64_t(fileItems_.size())) {
    setStatus(getLocalizedString("Upload completed successfully"));
    setCompletedOK(true);
    finishRequest();
    return;
  }
  // A reference, since preparePhotoEntry() notes the temporary file and the type in the stored
  // item; addPhotoFinished() later passes that same item on for cleaning up.
  ODUploadItem& item = fileItems_[std::size_t(currentItem_)];
  std::optional<Prepared> prepared = preparePhotoEntry(item);
  if (!prepared) {
    removeUploadTemporaryFile(item);
    setUploadFailure(getLocalizedString("it could not be converted to an upload format"));
    finishRequest();
    return;
  }
  ODGooglePhotosService::Upload upload;
  upload.bytes = std::move(prepared->bytes);
  upload.bytesPath = prepared->streamPath;
  upload.mimeType = prepared->mimeType;
  upload.fileName = googleItemValue(item, kODGoogleItemTitleKey);
  // Without a title the original file's name is used, not that of the temporary copy:
  // /pics/cat.png gives cat.png.
  if (upload.fileName.empty()) upload.fileName = std::filesystem::path(googleItemValue(item, kODRequestFilePathKey)).filename().string();
  upload.description = googleItemValue(item, kODGoogleItemDescriptionKey);
  upload.albumId = albumEntry_ ? albumEntry_->id : std::string();
  std::weak_ptr<ODGoolglePhotosFileUploadRequest> weak = weak_from_this();
  std::shared_ptr<ODGoogleTicket> ticket =
      service_ ? service_->uploadMediaItem(
                     upload, guarded([this](const std::string&, const std::optional<ODServiceError>& e) { addPhotoFinished(e); }),
                     [weak](std::int64_t sent, std::int64_t total) {
                       // The counts arrive signed: a -1 would turn into a huge unsigned number,
                       // and a total of 0 gives no share to show.
                       if (auto self = weak.lock(); self && sent >= 0 && total > 0)
                         self->showUploadProgress(std::uint64_t(sent), std::uint64_t(total));
                     })
               : nullptr;
  if (!ticket) {
    removeUploadTemporaryFile(item);
    setUploadFailure(getLocalizedString("Request failed"));
    finishRequest();
    return;
  }
  // Both point at the same ticket while a file is sent. fetchTicket_ also serves the album steps;
  // uploadFetchTicket_ is set for files alone, so that pausing and uploadInProgress() apply to
  // nothing else.
  fetchTicket_ = ticket;
  uploadFetchTicket_ = ticket;
  setStatus(formatStatus(getLocalizedString("Uploading file #%d..."), {std::to_string(currentItem_ + 1)}));
}

void ODGoolglePhotosFileUploadRequest::addPhotoFinished(const std::optional<ODServiceError>& error) {
  fetchError_ = error;
  fetchTicket_.reset();
  uploadFetchTicket_.reset();
  // The copy is deleted on success and failure alike, and before currentItem_ moves on, as the
  // index picks the item it belongs to.
  removeUploadTemporaryFile(fileItems_[std::size_t(currentItem_)]);
  // The first failing file ends the request: the files after it are not tried, and currentItem_
  // stays on it.
  if (error) {
    setUploadFailure(error->description);
    finishRequest();
    return;
  }
  // Now the count of files done as well as the index of the next: after the first of three the
  // status says 1 of 3, and uploadPhoto() sends index 1 as file #2.
  ++currentItem_;
  if (currentItem_ < std::int64_t(fileItems_.size()))
    setStatus(formatStatus(getLocalizedString("Uploaded %d of %d files"),
                           {std::to_string(currentItem_), std::to_string(fileItems_.size())}));
  uploadPhoto();
}

void ODGoolglePhotosFileUploadRequest::finishRequest() {
  deliverUploadNotice(getLocalizedString("Upload to Google+"), requestTitle(), status());
  setInProgress(false);
  // A new album (made even when a later step failed) or new pictures: the browser's
  // account folder lists the albums anew.
  if (currentItem_ > 0 || nameForNewAlbum_)
    ODNotificationCenter::defaultCenter().postNotificationName(kODGooglePhotosAlbumsDidChangeNotification,
                                                               &ODGooglePhotosManager::sharedGooglePhotosManager(), {});
}

}  // namespace od
