// Google Photos in the browser's item tree: the account's folder "Google+ Photos: <e-mail>"
// (shown only while signed in) with one folder per album and, in each album, one item
// per picture; nothing of them is on disk. Pictures can be downloaded into a folder
// (with the service's time as the file's date) and taken out of albums this program
// made, through the browser's file operations.
#pragma once

#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosService.h"
#include "Shared/PhotoServices/ODPhotoServiceItemOperation.h"

namespace od {

/// The short EXIF summary of a picture.
struct ODGoogleExifSummary {
  std::optional<std::int64_t> time;
  std::string make, model;
  /// "f%.1f ", "%ld/%lds " or "%.1fs ", "%.1fmm ", "ISO%@ " in that order, without the
  /// last space; empty when there is nothing to say.
  std::string shortText;
  std::optional<bool> flash;
};
ODGoogleExifSummary googleExifSummary(const std::map<std::string, std::string>& exif);
/// "%ldx%ld" with width and height when both are positive, else none.
std::optional<std::string> googleDimensions(std::int64_t width, std::int64_t height);

class ODGooglePhotosAlbumFeed;

/// The service's thumbnail of an album (its cover) or a picture as the browser shows it:
/// downloaded on the main thread, one download at a time; a larger cut is fetched when
/// the one at hand is too small for the size asked (it is shown meanwhile); a failed
/// download is tried again at the next request.
class ODGooglePreview {
 public:
  /// The record for the size (without a picture while none has arrived); queues the
  /// download of the cut that fits when the one at hand does not serve. Any thread.
  std::shared_ptr<ODPreviewImage> previewFor(ODItem& item, const std::vector<ODGoogleThumbnail>& thumbnails,
                                             const std::string& path, const std::string& title, CGSize size);
  /// Main thread: downloads the cut unless a download runs; once it is in, the item's
  /// parent is told that the item's preview changed. Nothing to fetch: not asked again.
  void fetch(const std::shared_ptr<ODItem>& item, const std::optional<ODGoogleThumbnail>& thumbnail, bool logErrors);
  /// Stops a running download (the item is going).
  void stop();
  /// Whether a thumbnail is at hand (tests).
  bool hasImage() const;

 private:
  mutable std::mutex lock_;
  std::optional<std::string> bytes_;  // the cut's JPEG bytes; empty: nothing to fetch
  std::int64_t width_ = 0, height_ = 0;
  bool fetching_ = false;
  std::shared_ptr<ODGoogleTicket> ticket_;  // main thread
};

class ODGooglePhotosUserAlbumsFeed : public ODListFolderItem {
 public:
  static std::shared_ptr<ODGooglePhotosUserAlbumsFeed> make(const ODItem::Ptr& parent);
  ~ODGooglePhotosUserAlbumsFeed() override;
  /// The resources' "camera.icns", and its picture (read on first use and kept).
  std::string iconPath() const override { return resourcesFilePath(kODCameraIconFile); }
  CGImageRef finderIcon() const { return resourceIcon(kODCameraIconFile); }
  bool isService() const override { return true; }
  /// Signed in: the album list is asked for (unless a call runs); signed out: no albums.
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  void signInChanged();
  bool isFetching() const { return ticket_ != nullptr; }
  /// Spins while the album list is fetched.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell_; }

 private:
  explicit ODGooglePhotosUserAlbumsFeed(const ODItem::Ptr& parent);
  void albumsArrived(const std::vector<ODGoogleAlbum>& albums, const std::optional<ODServiceError>& error);
  void noteChange();
  std::shared_ptr<ODGoogleTicket> ticket_;
  ODNotificationCenter::Token observer_ = 0, albumsObserver_ = 0;
  ODBrowserOutlineViewProgressCell progressCell_;
};

class ODGooglePhotosAlbumFeed : public ODListFolderItem {
 public:
  static std::shared_ptr<ODGooglePhotosAlbumFeed> albumWithEntry(const ODGoogleAlbum& album, const ODItem::Ptr& parent);
  ~ODGooglePhotosAlbumFeed() override;
  bool isService() const override { return true; }
  /// Asks for the album's pictures, unless a call for them runs.
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  const ODGoogleAlbum& photoAlbum() const { return album_; }
  bool isFetching() const { return ticket_ != nullptr; }
  /// The cover: the album's thumbnail fitted to the size.
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;
  bool hasCover() const { return preview_.hasImage(); }
  /// Spins while the album's pictures are fetched.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell_; }
  /// Forgets the pictures so that the next look asks the service again.
  void reloadFromService();

 private:
  ODGooglePhotosAlbumFeed(const ODGoogleAlbum& album, const ODItem::Ptr& parent);
  void photosArrived(const std::vector<ODGoogleMediaItem>& items, const std::optional<ODServiceError>& error);
  ODGoogleAlbum album_;
  std::shared_ptr<ODGoogleTicket> ticket_;
  bool asked_ = false;
  ODGooglePreview preview_;
  ODBrowserOutlineViewProgressCell progressCell_;
};

class ODGooglePhotosPhotoItem : public ODItem {
 public:
  static std::shared_ptr<ODGooglePhotosPhotoItem> photoWithEntry(const ODGoogleMediaItem& photo, const ODItem::Ptr& parent);
  bool isService() const override { return true; }
  bool isLogical() const override { return true; }
  std::string iconPath() const override { return std::string(); }
  bool reloadItem() override { return true; }
  const ODGoogleMediaItem& photo() const { return photo_; }
  std::optional<std::string> dimensions() const { return googleDimensions(photo_.width, photo_.height); }
  ODGoogleExifSummary exifInformation() const { return googleExifSummary(photo_.exif); }
  /// The album the picture was listed in.
  std::shared_ptr<ODGooglePhotosAlbumFeed> album() const;
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;

 private:
  ODGooglePhotosPhotoItem(const ODGoogleMediaItem& photo, const ODItem::Ptr& parent);
  ODGoogleMediaItem photo_;
  ODGooglePreview preview_;
};

/// "Remove from Google+": each picture that may be removed leaves its album; the
/// others are passed over without an error. The albums reload at the end.
class ODGooglePlusItemDeleteOperation : public ODPhotoServiceItemOperation {
 public:
  explicit ODGooglePlusItemDeleteOperation(const std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>>& items);
  std::string operationString(bool capitalized) const override;
  std::string title() const override { return operationString(true); }
  void cancel() override;

 protected:
  bool wantsTotalBytes() const override { return false; }
  bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                bool askToOverwrite) override;

 private:
  std::map<std::string, std::shared_ptr<ODGooglePhotosPhotoItem>> photos_;
  std::shared_ptr<ODGoogleTicket> operationTicket_;
};

/// "Transfer": each picture's entry is fetched anew (its address lasts only a while),
/// then its full-size bytes, saved into the folder under a safe name and dated by the
/// service's time.
class ODGooglePlusItemTransferOperation : public ODPhotoServiceItemOperation {
 public:
  ODGooglePlusItemTransferOperation(const std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>>& items,
                                    const std::string& folder);
  std::string operationString(bool capitalized) const override;
  std::string title() const override;
  void cancel() override;

 protected:
  bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                bool askToOverwrite) override;

 private:
  void download(const ODPhotoServiceItem& item, const ODGoogleMediaItem& entry, const std::string& destination, bool ask);
  std::map<std::string, std::shared_ptr<ODGooglePhotosPhotoItem>> photos_;
  std::shared_ptr<ODGoogleTicket> operationTicket_, operationFetcher_;
};

/// The pictures of the items (pictures as they are, the pictures of albums whose list is
/// known), in order.
std::vector<std::shared_ptr<ODGooglePhotosPhotoItem>> googlePhotosOfItems(const std::vector<ODItem::Ptr>& items);

/// Lets every browser's root list the account's folder. Idempotent; the application
/// calls it at start.
void installGooglePhotosFolder();

}  // namespace od
