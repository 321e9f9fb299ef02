// One upload of files to locr: the new album made first when one is asked for, then
// each file in turn (a JPEG at its own size sent as it is, anything else converted to a
// JPEG) into the album; a status line for the activity list and a notice at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Shared/PhotoServices/Locr/ODLocrService.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

class ODLocrFileUploadRequest : public ODUploadRequest, public std::enable_shared_from_this<ODLocrFileUploadRequest> {
 public:
  /// Into the chosen album (its element of the album list).
  ODLocrFileUploadRequest(std::vector<ODUploadItem> items, PropertyValue::Dictionary album);
  /// Into a new album of this name.
  ODLocrFileUploadRequest(std::vector<ODUploadItem> items, std::string nameForNewAlbum);

  void executeWith(ODLocrService* service);
  void cancel() override;
  bool uploadInProgress() const override { return uploadFetchTicket_ != nullptr; }
  bool canOpenInBrowser() const override { return true; }
  std::string requestService() const override;
  static std::string defaultMIMEType() { return "image/jpeg"; }
  /// Only JPEG is sent as it is (compared without regard to case).
  static bool isSupportedMIME(const std::string& mime, OSType* type);
  /// What to send for the entry: the JPEG itself at tag 0, else a converted temporary
  /// JPEG (noted in the entry); none when the conversion or the read fails.
  std::optional<ODUploadSource> preparePhotoEntry(ODUploadItem& entry);
  const PropertyValue::Dictionary& albumEntry() const { return albumEntry_; }

 private:
  void createNewAlbum();
  void uploadPhoto();
  void uploadFinished(const std::optional<ODServiceError>& error);
  void setAlbumIDInEntries();
  void finishRequest();
  ODLocrFinished guarded(std::function<void(const ODOrderedDictionary*, const std::optional<ODServiceError>&)> step);

  PropertyValue::Dictionary albumEntry_;
  std::optional<std::string> nameForNewAlbum_;
  std::optional<ODServiceError> fetchError_;
  std::shared_ptr<ODLocrTicket> fetchTicket_, uploadFetchTicket_;
  ODLocrService* service_ = nullptr;
};

}  // namespace od
