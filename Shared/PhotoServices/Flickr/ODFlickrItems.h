// Flickr in the browser's item tree: the account's folder "Flickr Photos: <user>" (shown
// only while signed in) with one folder per photo set, fetched page by page, and in each
// set one item per photo; nothing of them is on disk. A set's icon is its primary photo;
// a photo's preview, size list and EXIF summary come from Flickr. Photos can be
// downloaded into a folder and deleted on Flickr through the browser's file operations.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Shared/PhotoServices/Flickr/ODFlickrService.h"
#include "Shared/PhotoServices/ODPhotoServiceItemOperation.h"

namespace od {

class ODGoogleTicket;

/// The EXIF summary of a "flickr.photos.getExif" answer: every entry's clean text (else
/// its raw text) under its tag name, and the browser's keys (model, maker, creation
/// date in GMT, flash, rotation, the short line). Tags are compared without regard to case.
PropertyValue::Dictionary flickrExifSummary(const ODOrderedDictionary* answer);
/// "%ldx%ld" of the last (largest) entry of a "flickr.photos.getSizes" answer; none
/// without one or when its width or height is not positive.
std::optional<std::string> flickrDimensions(const ODOrderedDictionary* sizes);
/// The name a downloaded photo is saved under: its title made a safe file name ("/",
/// control characters and leading dots dropped), the ID when nothing is left, with
/// "." + format added when the name has no extension.
std::string flickrPhotoFileName(const std::string& title, const std::string& id, const std::string& format);

class ODFlickrPhotoSetsList : public ODListFolderItem {
 public:
  static std::shared_ptr<ODFlickrPhotoSetsList> make(const ODItem::Ptr& parent);
  ~ODFlickrPhotoSetsList() override;
  /// The resources' "camera.icns", and its picture (read on first use and kept).
  std::string iconPath() const override { return resourcesFilePath(kODCameraIconFile); }
  CGImageRef finderIcon() const { return resourceIcon(kODCameraIconFile); }
  bool isService() const override { return true; }
  /// Signed in: the first page of sets is asked for on the next turn of the main queue
  /// (unless a fetch runs); signed out: no sets, and their cached previews go.
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  void signInChanged();
  bool isFetching() const { return albumFetchTicket_ != nullptr; }
  /// Spins while the sets are fetched, page by page.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell_; }

 private:
  explicit ODFlickrPhotoSetsList(const ODItem::Ptr& parent);
  void updateDisplayName();
  void fetchAlbums(long page);
  void albumListArrived(const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error);
  void noteChange();
  std::shared_ptr<ODFlickrTicket> albumFetchTicket_;
  bool fetchPosted_ = false;
  ODNotificationCenter::Token observer_ = 0;
  ODBrowserOutlineViewProgressCell progressCell_;
};

class ODFlickrPhotoSet : public ODListFolderItem {
 public:
  /// A set of a "flickr.photosets.getList" answer (attributes "id" and "primary",
  /// element "title"); its icon is fetched at once.
  static std::shared_ptr<ODFlickrPhotoSet> photoSetWithEntry(const ODOrderedDictionary& entry, const ODItem::Ptr& parent);
  ~ODFlickrPhotoSet() override;
  bool isService() const override { return true; }
  /// Asks for the set's photos from the first page, unless a request runs or they were
  /// asked for since the set was last reloaded from the service.
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;
  const std::string& setID() const { return id_; }
  bool isFetching() const { return photoFetchTicket_ != nullptr; }
  /// Spins while the set's photos are fetched, page by page.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell_; }
  /// Forgets that the photos were asked for and lists them anew (after a delete).
  void reloadFromService();
  /// The size key the icon was fetched with; none before it arrived.
  std::optional<std::string> previewImageSizeKey() const;

 private:
  ODFlickrPhotoSet(const ODOrderedDictionary& entry, const ODItem::Ptr& parent);
  void fetchPrimaryPhotoThenPreviewOfSize(CGSize size);
  void fetchPreviewForSize(CGSize size);
  void fetchAlbumFeed(long page);
  void photosArrived(const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error);
  void notifyUpdate();
  std::string id_, primary_;
  PropertyValue::Dictionary albumPrimaryPhoto_;
  std::shared_ptr<ODFlickrTicket> primaryPhotoTicket_, photoFetchTicket_;
  std::shared_ptr<ODGoogleTicket> previewImageFetcher_;
  mutable std::mutex previewLock_;
  std::optional<std::string> previewImage_;  // the icon's bytes
  std::string previewImageSizeKey_;
  bool previewFetching_ = false;
  bool asked_ = false;
  ODBrowserOutlineViewProgressCell progressCell_;
};

class ODFlickrPhotoItem : public ODItem {
 public:
  /// A photo of a "flickr.photosets.getPhotos" answer.
  static std::shared_ptr<ODFlickrPhotoItem> photoWithEntry(const ODOrderedDictionary& entry, const ODItem::Ptr& parent);
  bool isService() const override { return true; }
  bool isLogical() const override { return true; }
  std::string iconPath() const override { return std::string(); }
  bool reloadItem() override { return true; }
  const ODOrderedDictionary& photo() const { return *photo_; }
  std::string photoID() const { return flickrText(photo_->objectForKey("id")); }
  /// The set the photo was listed in.
  std::shared_ptr<ODFlickrPhotoSet> photoSet() const;
  /// Pixel size of the largest size Flickr lists; none before the size list arrived.
  std::optional<std::string> dimensions() const;
  /// The EXIF summary; nullptr before the EXIF answer arrived.
  PropertyValue::Dictionary exifInformation() const;
  /// The summary with the dimensions under the browser's dimensions key.
  PropertyValue::Dictionary exifInfo() const;
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;
  /// The download's address: the original file, else the large size (the owner hides
  /// the original); and the name the download is saved under.
  std::string downloadURL() const;
  std::string downloadFileName() const;

 private:
  ODFlickrPhotoItem(const ODOrderedDictionary& entry, const ODItem::Ptr& parent);
  void fetchPhotoPreviewForSize(CGSize size);
  void fetchPhotoSizes();
  void fetchExifInfo();
  /// Asks for one of the photo's facts (one request at a time); the answer, made into
  /// what the item keeps, is stored under the item's lock.
  void fetchPhotoFacts(const char* method, std::shared_ptr<ODFlickrTicket> ODFlickrPhotoItem::*ticket,
                       PropertyValue::Dictionary ODFlickrPhotoItem::*facts,
                       PropertyValue::Dictionary (*make)(const ODOrderedDictionary& answer));
  void checkAndReloadImage();
  PropertyValue::Dictionary photo_;
  mutable std::mutex previewLock_;
  PropertyValue::Dictionary exifInfoPrepared_, photoSizes_;
  std::optional<std::string> previewImage_;
  std::string previewImageSizeKey_;
  bool previewFetching_ = false;
  std::shared_ptr<ODFlickrTicket> fetchExifTicket_, fetchSizesTicket_;
  std::shared_ptr<ODGoogleTicket> previewImageFetcher_;
};

/// "Remove from Flickr": each photo is deleted on Flickr ("flickr.photos.delete"); the
/// sets of the photos list their photos anew at the end.
class ODFlickrItemDeleteOperation : public ODPhotoServiceItemOperation {
 public:
  explicit ODFlickrItemDeleteOperation(const std::vector<std::shared_ptr<ODFlickrPhotoItem>>& items);
  std::string operationString(bool capitalized) const override;
  std::string title() const override { return operationString(true); }
  void cancel() override;

 protected:
  bool wantsTotalBytes() const override { return false; }
  bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                bool askToOverwrite) override;

 private:
  void reloadSets();
  std::map<std::string, std::shared_ptr<ODFlickrPhotoItem>> photos_;
  std::shared_ptr<ODFlickrTicket> operationTicket_;
};

/// "Transfer": each photo's original file (else its large size) is downloaded and saved
/// into the folder under its safe file name.
class ODFlickrItemTransferOperation : public ODPhotoServiceItemOperation {
 public:
  ODFlickrItemTransferOperation(const std::vector<std::shared_ptr<ODFlickrPhotoItem>>& items, const std::string& folder);
  std::string operationString(bool capitalized) const override;
  std::string title() const override;
  void cancel() override;

 protected:
  bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                bool askToOverwrite) override;

 private:
  std::map<std::string, std::shared_ptr<ODFlickrPhotoItem>> photos_;
  std::shared_ptr<ODGoogleTicket> operationFetcher_;
};

/// The photos of the items (photos as they are, the photos of sets whose list is
/// known), in order.
std::vector<std::shared_ptr<ODFlickrPhotoItem>> flickrPhotosOfItems(const std::vector<ODItem::Ptr>& items);

/// Lets every browser's root list the account's folder. Idempotent; the application
/// calls it at start.
void installFlickrFolder();

}  // namespace od
