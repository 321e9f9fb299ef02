#include "Shared/PhotoServices/ODDPhotoFileUploadRequest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "Backend/Shared/Batch/PhotoUpload.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace fs = std::filesystem;

namespace {

std::string lowerCase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string mimeTypeForPath(const std::string& path) {
  static const std::map<std::string, std::string> types{
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},  {"png", "image/png"},
      {"gif", "image/gif"},  {"tif", "image/tiff"},  {"tiff", "image/tiff"}, {"jp2", "image/jp2"},
      {"jpx", "image/jpx"},  {"jpm", "image/jpm"},   {"bmp", "image/bmp"},   {"webp", "image/webp"},
      {"heic", "image/heic"}, {"psd", "image/vnd.adobe.photoshop"}};
  std::string ext = fs::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  auto it = types.find(lowerCase(ext));
  return it == types.end() ? std::string() : it->second;
}

ODDPhotoFileUploadRequest::ODDPhotoFileUploadRequest(std::vector<ODUploadItem> items,
                                                     PropertyValue::Dictionary album)
    : ODUploadRequest(std::move(items)), albumEntry_(std::move(album)) {}

ODDPhotoFileUploadRequest::ODDPhotoFileUploadRequest(std::vector<ODUploadItem> items, ODDPhotoNewAlbum newAlbum)
    : ODUploadRequest(std::move(items)), paramsOfNewAlbum_(std::move(newAlbum)) {}

std::string ODDPhotoFileUploadRequest::requestService() const { return getLocalizedString("DPHOTO"); }

bool ODDPhotoFileUploadRequest::isSupportedMIME(const std::string& mime, OSType* type, std::string* extension) {
  const std::string m = lowerCase(mime);
  OSType t = 0;
  std::string e;
  if (m == "image/jpeg")
    t = FOUR_CHAR_CODE("JPEG"), e = "jpg";
  else if (m == "image/jp2" || m == "image/jpx" || m == "image/jpm")
    t = FOUR_CHAR_CODE("jp2 "), e = "jp2";
  else if (m == "image/gif")
    t = FOUR_CHAR_CODE("GIFf"), e = "gif";
  else if (m == "image/png")
    t = FOUR_CHAR_CODE("PNGf"), e = "png";
  else
    return false;
  if (type) *type = t;
  if (extension) *extension = e;
  return true;
}

ODDPhotoFinished ODDPhotoFileUploadRequest::guarded(
    std::function<void(const URLQueryResults*, const std::optional<ODServiceError>&)> step) {
  std::weak_ptr<ODDPhotoFileUploadRequest> weak = weak_from_this();
  return [weak, step = std::move(step)](ODDPhotoTicket&, const URLQueryResults* r,
                                        const std::optional<ODServiceError>& e) {
    if (auto self = weak.lock()) step(r, e);
  };
}

bool ODDPhotoFileUploadRequest::serviceReady() const {
  const auto& record = service_ ? service_->authorizer() : nullptr;
  return record && record->authToken.has_value();
}

void ODDPhotoFileUploadRequest::executeWith(ODDPhotoService* service) {
  if (inProgress()) return;
  service_ = service;
  setInProgress(true);
  if (albumEntry_) {
    const std::string id = dphotoText(albumEntry_->objectForKey("album_id"));
    for (ODUploadItem& item : fileItems_) item["album_id"] = id;
    uploadPhoto();
  } else if (paramsOfNewAlbum_) {
    createNewAlbum();
  } else {
    // No album was chosen: nothing can be sent.
    setStatus(getLocalizedString("Request failed"));
    finishRequest();
  }
}

void ODDPhotoFileUploadRequest::cancel() {
  if (!inProgress()) return;
  if (fetchTicket_) fetchTicket_->cancelTicket();
  fetchTicket_.reset();
  if (uploadFetchTicket_) uploadFetchTicket_->cancelTicket();
  uploadFetchTicket_.reset();
  if (currentItem_ < std::int64_t(fileItems_.size())) removeUploadTemporaryFile(fileItems_[std::size_t(currentItem_)]);
  setStatus(getLocalizedString("Request was canceled."));
  setInProgress(false);
}

void ODDPhotoFileUploadRequest::createNewAlbum() {
  if (paramsOfNewAlbum_->name.empty()) {
    setStatus(getLocalizedString("Invalid request"));
    return;
  }
  ODDPhotoService::NodeOptions options;
  options.title = paramsOfNewAlbum_->name;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char when[64];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &tm);
  options.description = formatStatus(getLocalizedString("Created %@"), {when});
  options.bPublic = paramsOfNewAlbum_->access == 0;
  options.bAllowDownload = false;
  options.parentId = "root";
  fetchTicket_ = serviceReady() ? service_->createNode(false, options, guarded([this](const URLQueryResults* r,
                                                                                       const std::optional<ODServiceError>& e) {
    fetchTicket_.reset();
    fetchError_ = e;
    if (e) {
      setStatus(e->description);
      finishRequest();
      return;
    }
    const PropertyValue* result = r ? r->value("result") : nullptr;
    albumEntry_ = result ? result->dictionaryObject() : nullptr;
    const std::string id = albumEntry_ ? dphotoText(albumEntry_->objectForKey("album_id")) : std::string();
    if (id.empty()) {
      setStatus(getLocalizedString("DPHOTO sent an answer that cannot be read."));
      finishRequest();
      return;
    }
    for (ODUploadItem& item : fileItems_) item["album_id"] = id;
    uploadPhoto();
  }))
                                : nullptr;
  if (!fetchTicket_) {
    setStatus(getLocalizedString("Request failed"));
    finishRequest();
    return;
  }
  setStatus(getLocalizedString("Creating new album"));
}

void ODDPhotoFileUploadRequest::uploadPhoto() {
  if (currentItem_ >= std::int64_t(fileItems_.size())) {
    setStatus(getLocalizedString("Upload completed successfully"));
    setCompletedOK(true);
    finishRequest();
    return;
  }
  ODUploadItem& entry = fileItems_[std::size_t(currentItem_)];
  const std::string tag = uploadItemValue(entry, kODRequestImageSizeKey);
  if (!tag.empty() && tag != "0") {
    doUploadPhoto();
    return;
  }
  const std::string path = uploadItemValue(entry, kODRequestFilePathKey);
  struct stat st {};
  const std::string size = ::stat(path.c_str(), &st) == 0 ? std::to_string(st.st_size) : "0";
  const std::string name = uploadItemValue(entry, kODRequestFileNameKey);
  fetchTicket_ = serviceReady() ? service_->sendAPIRequestWithEndPoint(
                                      "user/checkUploads", {{"file_names", name}, {"file_sizes", size}},
                                      guarded([this](const URLQueryResults* r, const std::optional<ODServiceError>& e) {
                                        fetchTicket_.reset();
                                        fetchError_ = e;
                                        bool objects = bool(e);
                                        if (!e && r) {
                                          const PropertyValue* result = r->value("result");
                                          const PropertyValue::Array* list = result ? result->asArray() : nullptr;
                                          const ODOrderedDictionary* last =
                                              list && !list->empty() ? list->back().asDictionary() : nullptr;
                                          objects = !last || last->objectForKey("error") != nullptr;
                                        }
                                        if (objects) {
                                          doUploadPhoto();
                                          return;
                                        }
                                        ODUploadItem& item = fileItems_[std::size_t(currentItem_)];
                                        const std::string p = uploadItemValue(item, kODRequestFilePathKey);
                                        const std::string m = mimeTypeForPath(p);
                                        uploadPhotoAtPath(p, m.empty() ? defaultMIMEType() : m);
                                      }))
                                : nullptr;
  if (!fetchTicket_) {
    setStatus(getLocalizedString("Request failed"));
    finishRequest();
    return;
  }
  setStatus(formatStatus(getLocalizedString("Checking file #%d..."), {std::to_string(currentItem_ + 1)}));
}

std::optional<std::string> ODDPhotoFileUploadRequest::preparePhotoEntryFilePath(ODUploadItem& entry) {
  const std::string path = uploadItemValue(entry, kODRequestFilePathKey);
  const std::string tagText = uploadItemValue(entry, kODRequestImageSizeKey);
  const int tag = tagText.empty() ? 0 : std::atoi(tagText.c_str());
  const std::string mime = mimeTypeForPath(path);
  OSType type = 0;
  std::string extension;
  const bool supported = isSupportedMIME(mime, &type, &extension);
  std::string sendPath = path, sendMime = mime;
  if (!(supported && tag == 0)) {
    if (!supported) {
      type = FOUR_CHAR_CODE("JPEG");
      extension = "jpg";
      sendMime = "image/jpeg";
    }
    const SInt64 maxWidth = tag == 1 ? 1920 : tag == 2 ? 1280 : tag == 3 ? 640 : -1;
    std::optional<std::string> temp = makeUniqueAppTempURL(false, "ODUpload_", "." + extension);
    if (!temp) return std::nullopt;
    if (!preparePhotoForUpload(ODBContextManager::sharedInstance(), *temp, path, maxWidth, type)) {
      ::unlink(temp->c_str());
      return std::nullopt;
    }
    entry[kODRequestTempFilePathKey] = *temp;
    sendPath = *temp;
    std::string title = uploadItemValue(entry, "title");
    if (!supported) {
      title = fs::path(title).replace_extension("jpg").string();
    } else if (fs::path(path).extension().empty()) {
      title += "." + extension;
    }
    entry["title"] = title;
  } else if (fs::path(path).extension().empty()) {
    entry["title"] = uploadItemValue(entry, "title") + "." + extension;
  }
  entry[kODRequestImageMIMETypeKey] = sendMime;
  return sendPath;
}

void ODDPhotoFileUploadRequest::doUploadPhoto() {
  ODUploadItem& entry = fileItems_[std::size_t(currentItem_)];
  std::optional<std::string> path = preparePhotoEntryFilePath(entry);
  if (!path) {
    setUploadFailure(getLocalizedString("it could not be converted to an upload format"));
    finishRequest();
    return;
  }
  uploadPhotoAtPath(*path, uploadItemValue(entry, kODRequestImageMIMETypeKey));
}

void ODDPhotoFileUploadRequest::uploadPhotoAtPath(const std::string& path, const std::string& mime) {
  ODUploadItem& entry = fileItems_[std::size_t(currentItem_)];
  std::shared_ptr<ODDPhotoTicket> ticket;
  if (serviceReady()) {
    std::weak_ptr<ODDPhotoFileUploadRequest> weak = weak_from_this();
    ticket = service_->addPhotoAtPath(
        path, mime, uploadItemValue(entry, "album_id"), entry,
        guarded([this](const URLQueryResults*, const std::optional<ODServiceError>& e) { addPhotoFinished(e); }),
        [weak](ODDPhotoTicket&, std::int64_t sent, std::int64_t total) {
          if (auto self = weak.lock(); self && sent >= 0 && total > 0)
            self->showUploadProgress(std::uint64_t(sent), std::uint64_t(total));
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

void ODDPhotoFileUploadRequest::addPhotoFinished(const std::optional<ODServiceError>& error) {
  fetchError_ = error;
  fetchTicket_.reset();
  uploadFetchTicket_.reset();
  removeUploadTemporaryFile(fileItems_[std::size_t(currentItem_)]);
  if (error) {
    setUploadFailure(error->description);
    finishRequest();
    return;
  }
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

void ODDPhotoFileUploadRequest::finishRequest() {
  deliverUploadNotice(getLocalizedString("Upload to DPHOTO"), requestTitle(), status());
  setInProgress(false);
}

}  // namespace od
