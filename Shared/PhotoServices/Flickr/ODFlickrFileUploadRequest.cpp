/*
 * Uploads a list of files to Flickr one at a time and then, if asked, puts the photos into a new
 * or an existing photo set. Each network step is asynchronous, and its callback starts the next,
 * so one call at a time is under way. currentItem_ is the position in both phases: it runs through
 * the uploads and is set back for the photo set. The entries of fileItems_ carry results between
 * steps, such as the temporary file and the photo id. A failed step ends the request, and photos
 * already uploaded are not taken back.
 */
#include "Shared/PhotoServices/Flickr/ODFlickrFileUploadRequest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/PhotoUpload.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Shared/PhotoServices/ODDPhotoFileUploadRequest.h"

namespace od {

namespace fs = std::filesystem;

// The photos go into this existing set, whose "id" is read for each of them; with a null album
// they are uploaded and put into no set.
ODFlickrFileUploadRequest::ODFlickrFileUploadRequest(std::vector<ODUploadItem> items, PropertyValue::Dictionary album)
    : ODUploadRequest(std::move(items)), albumEntry_(std::move(album)) {}

// The set is created only after the last upload, because Flickr wants the id of a primary photo
// for it.
ODFlickrFileUploadRequest::ODFlickrFileUploadRequest(std::vector<ODUploadItem> items, std::string nameForNewAlbum)
    : ODUploadRequest(std::move(items)), nameForNewAlbum_(std::move(nameForNewAlbum)) {}

std::string ODFlickrFileUploadRequest::requestService() const { return getLocalizedString("Flickr"); }

// Compares without regard to case, so "Image/PNG" gives "PNGf". The type is written only on
// success and may be null when the caller wants just the answer.
bool ODFlickrFileUploadRequest::isSupportedMIME(const std::string& mime, OSType* type) {
  std::string m = mime;
  // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
  for (char& c : m) c = char(std::tolower(static_cast<unsigned char>(c)));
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
  if (type) *type = t;
  return true;
}

// Wraps a step so that an answer arriving after the request is gone is dropped. The steps capture
// a bare this; the locked pointer keeps the object alive while one runs. The request must be owned
// by a shared_ptr, otherwise the weak pointer is empty and no step ever runs.
ODFlickrFinished ODFlickrFileUploadRequest::guarded(
    std::function<void(const ODOrderedDictionary*, const std::optional<ODServiceError>&)> step) {
  std::weak_ptr<ODFlickrFileUploadRequest> weak = weak_from_this();
  return [weak, step = std::move(step)](ODFlickrTicket&, const ODOrderedDictionary* answer,
                                        const std::optional<ODServiceError>& e) {
    if (auto self = weak.lock()) step(answer, e);
  };
}

void ODFlickrFileUploadRequest::executeWith(ODFlickrService* service) {
  if (inProgress()) return;
  service_ = service;
  // Set before uploadPhoto, which can fail at once and reset it through finishRequest.
  setInProgress(true);
  uploadPhoto();
}

// While a file is uploading both members hold the same ticket; in the photo set phase only
// fetchTicket_ is set. No notice is delivered, as finishRequest is not called.
void ODFlickrFileUploadRequest::cancel() {
  if (!inProgress()) return;
  if (fetchTicket_) fetchTicket_->cancelTicket();
  fetchTicket_.reset();
  if (uploadFetchTicket_) uploadFetchTicket_->cancelTicket();
  uploadFetchTicket_.reset();
  // After the last upload currentItem_ equals the number of files, for example 3 of 3 while a new
  // set is being created, so the index has to be checked.
  if (currentItem_ < std::int64_t(fileItems_.size())) removeUploadTemporaryFile(fileItems_[std::size_t(currentItem_)]);
  setStatus(getLocalizedString("Request was canceled."));
  setInProgress(false);
}

// Photos without an id, those not uploaded yet or failed, are left out, so this also works after a
// partial upload.
void ODFlickrFileUploadRequest::openInBrowser() {
  std::vector<std::string> ids;
  for (const ODUploadItem& item : fileItems_)
    if (const std::string id = uploadItemValue(item, kODFlickrPhotoIDKey); !id.empty()) ids.push_back(id);
  if (service_) service_->openInBrowser(ids);
}

// Sends the original file only when its format is supported and the size tag is 0; otherwise it
// writes a converted copy. A PNG with tag 2 becomes a PNG with a maximum width of 1024, while a
// TIFF with tag 0 becomes a JPEG and passes -1 as the width. A tag that is missing or not a number
// counts as 0.
std::optional<ODFlickrService::UploadSource> ODFlickrFileUploadRequest::preparePhotoEntry(ODUploadItem& entry) {
  const std::string path = uploadItemValue(entry, kODRequestFilePathKey);
  const std::string tagText = uploadItemValue(entry, kODRequestImageSizeKey);
  const int tag = tagText.empty() ? 0 : std::atoi(tagText.c_str());
  const std::string mime = mimeTypeForPath(path);
  OSType type = 0;
  const bool supported = isSupportedMIME(mime, &type);
  std::string sendPath = path, sendMime = mime;
  if (!(supported && tag == 0)) {
    // A GIF stays a GIF, a PNG a PNG; every other format goes as a JPEG.
    std::string extension = fs::path(path).extension().string();
    if (!supported) {
      type = FOUR_CHAR_CODE("JPEG");
      sendMime = "image/jpeg";
      extension = ".jpg";
    }
    const SInt64 maxWidth = tag == 1 ? 1600 : tag == 2 ? 1024 : tag == 3 ? 800 : -1;
    std::optional<std::string> temp = makeUniqueAppTempURL(false, "ODUpload_", extension);
    if (!temp) return std::nullopt;
    // The copy is deleted here because its path is not in the entry yet, and removal through the
    // entry would not find it.
    if (!preparePhotoForUpload(ODBContextManager::sharedInstance(), *temp, path, maxWidth, type)) {
      ::unlink(temp->c_str());
      return std::nullopt;
    }
    // From here on removeUploadTemporaryFile(entry) is responsible for the copy, called when the
    // upload ends, fails to start or is cancelled.
    entry[kODRequestTempFilePathKey] = *temp;
    sendPath = *temp;
  }
  // Describes the data actually sent, so it has to be set before the entry is passed to
  // uploadImageStream.
  entry[kODRequestImageMIMETypeKey] = sendMime;
  return uploadSourceForFile(sendPath);
}

// Starts the upload of the item at currentItem_, which must be a valid index. A failure to convert
// or to start ends the whole request, and later files are not tried.
void ODFlickrFileUploadRequest::uploadPhoto() {
  ODUploadItem& entry = fileItems_[std::size_t(currentItem_)];
  std::optional<ODFlickrService::UploadSource> source = preparePhotoEntry(entry);
  if (!source) {
    removeUploadTemporaryFile(entry);
    setUploadFailure(getLocalizedString("it could not be converted to an upload format"));
    finishRequest();
    return;
  }
  std::weak_ptr<ODFlickrFileUploadRequest> weak = weak_from_this();
  std::shared_ptr<ODFlickrTicket> ticket;
  if (service_) {
    ticket = service_->uploadImageStream(
        *source, entry,
        guarded([this](const ODOrderedDictionary* answer, const std::optional<ODServiceError>& e) { uploadFinished(answer, e); }),
        [weak](ODFlickrTicket&, std::uint64_t sent, std::uint64_t total) {
          if (auto self = weak.lock()) self->showUploadProgress(sent, total);
        });
  }
  if (!ticket) {
    removeUploadTemporaryFile(entry);
    setUploadFailure(getLocalizedString("Request failed"));
    finishRequest();
    return;
  }
  fetchTicket_ = ticket;
  uploadFetchTicket_ = ticket;
  setStatus(formatStatus(getLocalizedString("Uploading file #%d..."), {std::to_string(currentItem_ + 1)}));
}

// Runs when one upload has ended. The temporary copy goes first, on success and failure alike; an
// answer without a photo id counts as a failure.
void ODFlickrFileUploadRequest::uploadFinished(const ODOrderedDictionary* answer,
                                               const std::optional<ODServiceError>& error) {
  fetchError_ = error;
  fetchTicket_.reset();
  uploadFetchTicket_.reset();
  ODUploadItem& entry = fileItems_[std::size_t(currentItem_)];
  removeUploadTemporaryFile(entry);
  const std::string id = answer ? flickrText(answer->objectForKey("photoid")) : std::string();
  if (error || id.empty()) {
    setUploadFailure(error ? error->description : getLocalizedString("Flickr sent an answer that cannot be read."));
    finishRequest();
    return;
  }
  entry[kODFlickrPhotoIDKey] = id;
  // Counted up before the status is written, so it now means files done: after the first of three
  // it reads 1 of 3.
  ++currentItem_;
  if (currentItem_ < std::int64_t(fileItems_.size())) {
    setStatus(formatStatus(getLocalizedString("Uploaded %d of %d files"),
                           {std::to_string(currentItem_), std::to_string(fileItems_.size())}));
    uploadPhoto();
    return;
  }
  if (nameForNewAlbum_) {
    createNewAlbum();
  } else if (albumEntry_) {
    // Unlike a new set, an existing one holds none of these photos yet, so adding starts at the
    // first.
    currentItem_ = 0;
    addPhotoToAlbum();
  } else {
    setStatus(getLocalizedString("Upload completed successfully"));
    setCompletedOK(true);
    finishRequest();
  }
}

void ODFlickrFileUploadRequest::createNewAlbum() {
  if (nameForNewAlbum_->empty()) {
    setStatus(getLocalizedString("Invalid request"));
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char when[64];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &tm);
  // The first photo becomes the primary one, which puts it in the set without a separate call.
  const ODOAuthParameters arguments{{"title", *nameForNewAlbum_},
                                    {"description", std::string("Created ") + when},
                                    {"primary_photo_id", uploadItemValue(fileItems_.front(), kODFlickrPhotoIDKey)}};
  fetchTicket_ = service_ ? service_->callAPIMethodWithPOST(
                                "flickr.photosets.create", arguments,
                                guarded([this](const ODOrderedDictionary* answer, const std::optional<ODServiceError>& e) {
                                  fetchTicket_.reset();
                                  fetchError_ = e;
                                  const PropertyValue* set = answer ? answer->objectForKey("photoset") : nullptr;
                                  // The answer's "photoset" dictionary takes the place of a given
                                  // album, and addPhotoToAlbum reads the new set's "id" from it.
                                  albumEntry_ = set ? set->dictionaryObject() : nullptr;
                                  if (e || !albumEntry_) {
                                    setStatus(e ? e->description
                                                : getLocalizedString("Flickr sent an answer that cannot be read."));
                                    finishRequest();
                                    return;
                                  }
                                  // With three photos two calls follow, for the indexes 1 and 2;
                                  // with a single photo the request is complete here.
                                  if (fileItems_.size() > 1) {
                                    // The first photo is in the set already, as its primary photo.
                                    currentItem_ = 1;
                                    addPhotoToAlbum();
                                    return;
                                  }
                                  setStatus(getLocalizedString("Upload completed successfully"));
                                  setCompletedOK(true);
                                  finishRequest();
                                }))
                          : nullptr;
  if (!fetchTicket_) {
    setStatus(getLocalizedString("Request failed"));
    finishRequest();
    return;
  }
  setStatus(getLocalizedString("Creating new photo set"));
}

// Adds one photo and calls itself again from the answer until currentItem_ reaches the end.
// albumEntry_ must not be null. The first error stops the adding, and photos added before it stay
// in the set.
void ODFlickrFileUploadRequest::addPhotoToAlbum() {
  const ODUploadItem& entry = fileItems_[std::size_t(currentItem_)];
  const ODOAuthParameters arguments{{"photo_id", uploadItemValue(entry, kODFlickrPhotoIDKey)},
                                    {"photoset_id", flickrText(albumEntry_->objectForKey("id"))}};
  fetchTicket_ = service_ ? service_->callAPIMethodWithPOST(
                                "flickr.photosets.addPhoto", arguments,
                                guarded([this](const ODOrderedDictionary*, const std::optional<ODServiceError>& e) {
                                  fetchTicket_.reset();
                                  fetchError_ = e;
                                  if (e) {
                                    setStatus(e->description);
                                    finishRequest();
                                    return;
                                  }
                                  ++currentItem_;
                                  if (currentItem_ < std::int64_t(fileItems_.size())) {
                                    setStatus(formatStatus(getLocalizedString("Added photo %d of %d photos to photo set"),
                                                           {std::to_string(currentItem_), std::to_string(fileItems_.size())}));
                                    addPhotoToAlbum();
                                    return;
                                  }
                                  setStatus(getLocalizedString("Upload completed successfully"));
                                  setCompletedOK(true);
                                  finishRequest();
                                }))
                          : nullptr;
  if (!fetchTicket_) {
    setStatus(getLocalizedString("Request failed"));
    finishRequest();
    return;
  }
  setStatus(formatStatus(getLocalizedString("Adding photo #%d to photo set..."), {std::to_string(currentItem_ + 1)}));
}

// Passes on the status as it stands, so callers set the final text, and completedOK on success,
// before calling this.
void ODFlickrFileUploadRequest::finishRequest() {
  deliverUploadNotice(getLocalizedString("Upload to Flickr"), requestTitle(), status());
  setInProgress(false);
}

}  // namespace od
