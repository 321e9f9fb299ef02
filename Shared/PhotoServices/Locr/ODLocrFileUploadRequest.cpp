/*
 * Sends picture files to a locr album one after another, driven by the callbacks of the service.
 * executeWith() checks its input, makes the album if a name was given, and writes the album's id
 * into the items; then uploadPhoto() and uploadFinished() follow each other in turn, with
 * currentItem_ marking the file at hand. On an error the status is set and finishRequest() closes
 * the request, using that status as the notice text. A temporary JPEG made for an item is deleted
 * when its upload ends, fails or is canceled.
 */
#include "Shared/PhotoServices/Locr/ODLocrFileUploadRequest.h"

#include <unistd.h>

#include <cctype>
#include <ctime>
#include <filesystem>

#include "Backend/Shared/Batch/PhotoUpload.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Shared/PhotoServices/ODDPhotoFileUploadRequest.h"

namespace od {

// album may be null; executeWith() then finds neither an album nor a name and ends the request as
// invalid.
ODLocrFileUploadRequest::ODLocrFileUploadRequest(std::vector<ODUploadItem> items, PropertyValue::Dictionary album)
    : ODUploadRequest(std::move(items)), albumEntry_(std::move(album)) {
  setStatus(getLocalizedString("Ready to start"));
}

ODLocrFileUploadRequest::ODLocrFileUploadRequest(std::vector<ODUploadItem> items, std::string nameForNewAlbum)
    : ODUploadRequest(std::move(items)), nameForNewAlbum_(std::move(nameForNewAlbum)) {
  setStatus(getLocalizedString("Ready to start"));
}

std::string ODLocrFileUploadRequest::requestService() const { return getLocalizedString("Locr"); }

bool ODLocrFileUploadRequest::isSupportedMIME(const std::string& mime, OSType* type) {
  std::string m = mime;
  for (char& c : m) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (m != "image/jpeg") return false;
  if (type) *type = FOUR_CHAR_CODE("JPEG");
  return true;
}

// The steps use a bare this. The strong pointer taken here keeps the request alive while a step
// runs, and an answer after its end is dropped; this needs a request owned by a shared_ptr.
ODLocrFinished ODLocrFileUploadRequest::guarded(
    std::function<void(const ODOrderedDictionary*, const std::optional<ODServiceError>&)> step) {
  std::weak_ptr<ODLocrFileUploadRequest> weak = weak_from_this();
  return [weak, step = std::move(step)](ODLocrTicket&, const ODOrderedDictionary* answer,
                                        const std::optional<ODServiceError>& e) {
    if (auto self = weak.lock()) step(answer, e);
  };
}

void ODLocrFileUploadRequest::executeWith(ODLocrService* service) {
  if (inProgress()) return;
  service_ = service;
  setInProgress(true);
  // Nothing to send or nowhere to send it: the request ends at once as failed.
  if (fileItems_.empty() || !service_ || (!albumEntry_ && !nameForNewAlbum_)) {
    setStatus(getLocalizedString("Invalid request"));
    finishRequest();
    return;
  }
  if (albumEntry_) {
    setAlbumIDInEntries();
    uploadPhoto();
  } else {
    createNewAlbum();
  }
}

// Each item is handed to uploadImageStream() with its upload, so the target album travels in the
// item. This has to run before the first uploadPhoto() and needs an albumEntry_ that is not null.
void ODLocrFileUploadRequest::setAlbumIDInEntries() {
  const std::string id = answerText(albumEntry_->objectForKey("id"));
  for (ODUploadItem& item : fileItems_) item["add_to_album_id"] = id;
}

void ODLocrFileUploadRequest::cancel() {
  if (!inProgress()) return;
  // During an upload both members hold the same ticket, so canceling the one is enough.
  if (fetchTicket_) fetchTicket_->cancelTicket();
  fetchTicket_.reset();
  uploadFetchTicket_.reset();
  if (currentItem_ < std::int64_t(fileItems_.size())) removeUploadTemporaryFile(fileItems_[std::size_t(currentItem_)]);
  setStatus(getLocalizedString("Request was canceled."));
  setInProgress(false);
}

void ODLocrFileUploadRequest::createNewAlbum() {
  if (nameForNewAlbum_->empty()) {
    setStatus(getLocalizedString("Invalid request"));
    finishRequest();
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char when[64];
  // A four-digit year gives 25 characters: 19 for date and time, a space and 5 for the zone
  // offset, which leaves room to spare in 64.
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &tm);
  fetchTicket_ = service_->callAPIMethodWithGET(
      "create_album",
      {{"name", *nameForNewAlbum_}, {"description", formatStatus(getLocalizedString("Created %@"), {when})}},
      guarded([this](const ODOrderedDictionary* answer, const std::optional<ODServiceError>& e) {
        fetchTicket_.reset();
        fetchError_ = e;
        const PropertyValue* album = answer ? answer->objectForKey("album") : nullptr;
        albumEntry_ = album ? album->dictionaryObject() : nullptr;
        // An id is required because the items are sent with it as their target. The service's own
        // error text is preferred; the general text covers an answer that has no album or no id.
        if (e || !albumEntry_ || answerText(albumEntry_->objectForKey("id")).empty()) {
          setStatus(e ? e->description : getLocalizedString("locr sent an answer that cannot be read."));
          finishRequest();
          return;
        }
        setAlbumIDInEntries();
        uploadPhoto();
      }));
  setStatus(getLocalizedString("Creating new album"));
}

// A JPEG with tag 0 goes out untouched. Anything else becomes a JPEG: a PNG with tag 0 is
// converted with -1 as the width, a JPEG with tag 3 with 800. A size tag that is no number reads
// as 0.
std::optional<ODUploadSource> ODLocrFileUploadRequest::preparePhotoEntry(ODUploadItem& entry) {
  const std::string path = uploadItemValue(entry, kODRequestFilePathKey);
  const std::string tagText = uploadItemValue(entry, kODRequestImageSizeKey);
  const int tag = tagText.empty() ? 0 : std::atoi(tagText.c_str());
  const std::string mime = mimeTypeForPath(path);
  std::string sendPath = path;
  if (mime.empty() || tag != 0 || !isSupportedMIME(mime, nullptr)) {
    const SInt64 maxWidth = tag == 1 ? 1600 : tag == 2 ? 1024 : tag == 3 ? 800 : -1;
    std::optional<std::string> temp = makeUniqueAppTempURL(false, "ODUpload_", "");
    if (!temp) return std::nullopt;
    // Noted before converting: whatever happens next, the copy is deleted.
    entry[kODRequestTempFilePathKey] = *temp;
    if (!preparePhotoForUpload(ODBContextManager::sharedInstance(), *temp, path, maxWidth, FOUR_CHAR_CODE("JPEG")))
      return std::nullopt;
    sendPath = *temp;
  }
  return uploadSourceForFile(sendPath);
}

// currentItem_ must be a valid index here: executeWith() turns an empty list away, and
// uploadFinished() compares before it calls again.
void ODLocrFileUploadRequest::uploadPhoto() {
  ODUploadItem& entry = fileItems_[std::size_t(currentItem_)];
  std::optional<ODUploadSource> source = preparePhotoEntry(entry);
  if (!source) {
    removeUploadTemporaryFile(entry);
    setUploadFailure(getLocalizedString("it could not be converted to an upload format"));
    finishRequest();
    return;
  }
  std::weak_ptr<ODLocrFileUploadRequest> weak = weak_from_this();
  std::shared_ptr<ODLocrTicket> ticket = service_->uploadImageStream(
      *source, entry,
      guarded([this](const ODOrderedDictionary*, const std::optional<ODServiceError>& e) { uploadFinished(e); }),
      [weak](ODLocrTicket&, std::uint64_t sent, std::uint64_t total) {
        if (auto self = weak.lock()) self->showUploadProgress(sent, total);
      });
  fetchTicket_ = ticket;
  uploadFetchTicket_ = ticket;
  setStatus(formatStatus(getLocalizedString("Uploading file #%d..."), {std::to_string(currentItem_ + 1)}));
}

void ODLocrFileUploadRequest::uploadFinished(const std::optional<ODServiceError>& error) {
  fetchError_ = error;
  fetchTicket_.reset();
  uploadFetchTicket_.reset();
  // Needs the index of the file just sent, so it comes before the increment.
  removeUploadTemporaryFile(fileItems_[std::size_t(currentItem_)]);
  if (error) {
    setUploadFailure(error->description);
    finishRequest();
    return;
  }
  // From here currentItem_ counts the files done: with two files, 1 brings the second upload and 2
  // the end.
  ++currentItem_;
  if (currentItem_ < std::int64_t(fileItems_.size())) {
    setStatus(formatStatus(getLocalizedString("Uploaded %d of %d files"),
                           {std::to_string(currentItem_), std::to_string(fileItems_.size())}));
    uploadPhoto();
    return;
  }
  setStatus(getLocalizedString("Upload completed successfully"));
  setCompletedOK(true);
  finishRequest();
}

void ODLocrFileUploadRequest::finishRequest() {
  deliverUploadNotice(getLocalizedString("Upload to Locr"), requestTitle(), status());
  setInProgress(false);
}

}  // namespace od
