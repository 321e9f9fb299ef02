// One upload of files to DPhoto: the album step (a new album when asked), then for each
// file the upload check (full size only), the conversion when needed and the upload
// with progress; a status line for the activity list and a notice at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Shared/PhotoServices/ODDPhotoService.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

struct ODDPhotoNewAlbum {
  std::string name;
  int access = 1;  // 0 public, other hidden (the default: public only when the user says so)
};

/// The MIME type of a file name's extension; empty for an unknown one.
std::string mimeTypeForPath(const std::string& path);

class ODDPhotoFileUploadRequest : public ODUploadRequest,
                                  public std::enable_shared_from_this<ODDPhotoFileUploadRequest> {
 public:
  ODDPhotoFileUploadRequest(std::vector<ODUploadItem> items, PropertyValue::Dictionary album);
  ODDPhotoFileUploadRequest(std::vector<ODUploadItem> items, ODDPhotoNewAlbum newAlbum);

  void executeWith(ODDPhotoService* service);
  void cancel() override;
  bool uploadInProgress() const override { return uploadFetchTicket_ != nullptr; }
  bool canOpenInBrowser() const override { return true; }
  std::string requestService() const override;
  static std::string defaultMIMEType() { return "image/jpeg"; }
  /// Sent without conversion when a size is chosen: JPEG, JPEG 2000, GIF, PNG.
  static bool isSupportedMIME(const std::string& mime, OSType* type, std::string* extension);
  /// The path of the file to send (the file itself or a converted temporary copy);
  /// none when the conversion fails.
  std::optional<std::string> preparePhotoEntryFilePath(ODUploadItem& entry);

 private:
  void uploadPhoto();
  void doUploadPhoto();
  void uploadPhotoAtPath(const std::string& path, const std::string& mime);
  void addPhotoFinished(const std::optional<ODServiceError>& error);
  void createNewAlbum();
  void finishRequest();
  bool serviceReady() const;
  ODDPhotoFinished guarded(std::function<void(const URLQueryResults*, const std::optional<ODServiceError>&)> step);

  PropertyValue::Dictionary albumEntry_;
  std::optional<ODDPhotoNewAlbum> paramsOfNewAlbum_;
  std::optional<ODServiceError> fetchError_;
  std::shared_ptr<ODDPhotoTicket> fetchTicket_, uploadFetchTicket_;
  ODDPhotoService* service_ = nullptr;
};

}  // namespace od
