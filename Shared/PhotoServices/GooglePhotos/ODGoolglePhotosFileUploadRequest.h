// One upload of files to Google Photos: the new album when one is asked for, the
// album's list of pictures, then each file in turn, converted first when the service
// does not take its format or a smaller size was chosen; small files are sent from
// memory, larger ones streamed from disk. A status line for the activity list and a
// notice at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosService.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

/// Files up to this size are read into memory; larger ones are streamed.
inline constexpr std::uint64_t kODGoogleInMemoryUploadLimit = kODInMemoryUploadLimit;
/// Upload item keys of this service besides the shared ones.
inline constexpr const char* kODGoogleItemTitleKey = "title";
inline constexpr const char* kODGoogleItemDescriptionKey = "description";

class ODGoolglePhotosFileUploadRequest : public ODUploadRequest,
                                        public std::enable_shared_from_this<ODGoolglePhotosFileUploadRequest> {
 public:
  /// Into an existing album.
  ODGoolglePhotosFileUploadRequest(std::vector<ODUploadItem> items, std::optional<ODGoogleAlbum> album);
  /// Into a new album of that name.
  ODGoolglePhotosFileUploadRequest(std::vector<ODUploadItem> items, std::string albumName,
                                   std::vector<ODGoogleAlbum> albumFeed);

  void executeWith(ODGooglePhotosService* service);
  void cancel() override;
  bool uploadInProgress() const override { return uploadFetchTicket_ != nullptr; }
  bool uploadCanBePaused() const override { return true; }
  bool uploadPaused() const override { return uploadFetchTicket_ && uploadFetchTicket_->isPaused(); }
  /// Hold and continue the file being sent; between two files there is nothing to hold.
  void pauseUpload() override;
  void resumeUpload() override;
  std::string requestService() const override;
  static std::string defaultMIMEType() { return "image/jpeg"; }
  /// BMP, GIF, JPEG and PNG are sent as they are (case ignored); the file type they
  /// are converted into when scaled.
  static bool isSupportedMIME(const std::string& mime, OSType* type);

  /// What preparing an item sends: the bytes in memory or the path streamed.
  struct Prepared {
    std::string mimeType, bytes, streamPath;
  };
  /// none when converting or reading failed.
  std::optional<Prepared> preparePhotoEntry(ODUploadItem& item);
  const std::optional<ODGoogleAlbum>& albumEntry() const { return albumEntry_; }

 private:
  void createNewAlbum();
  void fetchPhotoFeed();
  void uploadPhoto();
  void addPhotoFinished(const std::optional<ODServiceError>& error);
  void finishRequest();
  ODGoogleFinished guarded(std::function<void(const std::string&, const std::optional<ODServiceError>&)> step);

  std::optional<ODGoogleAlbum> albumEntry_;
  std::optional<std::string> nameForNewAlbum_;
  std::vector<ODGoogleAlbum> albumFeed_;
  std::vector<ODGoogleMediaItem> photoFeed_;
  std::optional<ODServiceError> fetchError_;
  std::shared_ptr<ODGoogleTicket> fetchTicket_, uploadFetchTicket_;
  ODGooglePhotosService* service_ = nullptr;
};

}  // namespace od
