// One upload of files to Flickr: each file in turn (converted when Flickr does not take
// its format or a smaller size is chosen), then the new photo set made with the first
// photo as its primary photo, or the photos added to the chosen set; a status line for
// the activity list and a notice at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Shared/PhotoServices/Flickr/ODFlickrService.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

/// Files up to this many bytes are sent from memory; larger ones stream from the disk.
inline constexpr std::uint64_t kODFlickrInMemoryUploadLimit = kODInMemoryUploadLimit;
inline constexpr const char* kODFlickrPhotoIDKey = "photo_id";

class ODFlickrFileUploadRequest : public ODUploadRequest,
                                  public std::enable_shared_from_this<ODFlickrFileUploadRequest> {
 public:
  /// Into the chosen set (its dictionary of the set list), or the photostream only (null).
  ODFlickrFileUploadRequest(std::vector<ODUploadItem> items, PropertyValue::Dictionary album);
  /// Into a new set of this name.
  ODFlickrFileUploadRequest(std::vector<ODUploadItem> items, std::string nameForNewAlbum);

  void executeWith(ODFlickrService* service);
  void cancel() override;
  bool uploadInProgress() const override { return uploadFetchTicket_ != nullptr; }
  bool canOpenInBrowser() const override { return true; }
  void openInBrowser() override;
  std::string requestService() const override;
  static std::string defaultMIMEType() { return "image/jpeg"; }
  /// BMP, GIF, JPEG and PNG are sent as they are (compared without regard to case).
  static bool isSupportedMIME(const std::string& mime, OSType* type);
  /// What to send for the entry: the file itself, or a converted temporary copy; the
  /// bytes when the file is small enough to be read into memory. None when the
  /// conversion or the read fails.
  std::optional<ODFlickrService::UploadSource> preparePhotoEntry(ODUploadItem& entry);

 private:
  void uploadPhoto();
  void uploadFinished(const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error);
  void createNewAlbum();
  void addPhotoToAlbum();
  void finishRequest();
  ODFlickrFinished guarded(std::function<void(const ODOrderedDictionary*, const std::optional<ODServiceError>&)> step);

  PropertyValue::Dictionary albumEntry_;
  std::optional<std::string> nameForNewAlbum_;
  std::optional<ODServiceError> fetchError_;
  std::shared_ptr<ODFlickrTicket> fetchTicket_, uploadFetchTicket_;
  ODFlickrService* service_ = nullptr;
};

}  // namespace od
