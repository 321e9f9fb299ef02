// locr in the browser's item tree: the account's folder "Locr Photos: <name>" (shown
// only while signed in) with one folder per album and, in each album, one item per
// photo; lists come from locr twenty at a time. Photos can be removed from locr and
// downloaded into a folder through the browser's file operations.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Shared/PhotoServices/Locr/ODLocrService.h"
#include "Shared/PhotoServices/ODPhotoServiceItemOperation.h"
#include "Shared/PhotoServices/ODServicePhotoItem.h"

namespace od {

/// "%ldx%ld" of a photo element's "width" and "height" when both are numbers above 0.
std::optional<std::string> locrDimensions(const ODOrderedDictionary& photo);

class ODLocrAlbum;

class ODLocrAlbumsList : public ODListFolderItem {
 public:
  static std::shared_ptr<ODLocrAlbumsList> make(const ODItem::Ptr& parent);
  ~ODLocrAlbumsList() override;
  /// The resources' "camera.icns", and its picture (read on first use and kept).
  std::string iconPath() const override { return resourcesFilePath(kODCameraIconFile); }
  CGImageRef finderIcon() const { return resourceIcon(kODCameraIconFile); }
  bool isService() const override { return true; }
  /// Signed in: the first page is asked for (unless a page chain runs); signed out: no
  /// albums.
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  void signInChanged();
  bool isFetching() const { return albumFetchTicket_ != nullptr || scheduled_; }
  /// Spins while the albums are fetched, page by page.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell_; }

 private:
  explicit ODLocrAlbumsList(const ODItem::Ptr& parent);
  void updateDisplayName();
  void fetchAlbums(std::int64_t start);
  void albumsArrived(std::int64_t start, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error);
  void noteChange();
  std::shared_ptr<ODLocrTicket> albumFetchTicket_;
  bool scheduled_ = false;
  ODNotificationCenter::Token observer_ = 0;
  ODBrowserOutlineViewProgressCell progressCell_;
};

class ODLocrAlbum : public ODListFolderItem {
 public:
  static std::shared_ptr<ODLocrAlbum> albumWithEntry(PropertyValue::Dictionary album, const ODItem::Ptr& parent);
  ~ODLocrAlbum() override;
  bool isService() const override { return true; }
  /// Asks for the photos page by page, unless a chain runs or the list is known.
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  const PropertyValue::Dictionary& photoAlbum() const { return photoAlbum_; }
  bool isFetching() const { return photoFetchTicket_ != nullptr; }
  /// Forgets the photos so that the list is asked for anew (after a deletion).
  void reloadFromService();
  /// Spins while the photos are fetched, page by page.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell_; }
  /// The album's thumbnail ("thumbnail_url"), fetched when the album is made.
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;
  bool hasCover() const { return cover_.hasPicture(); }

 private:
  ODLocrAlbum(PropertyValue::Dictionary album, const ODItem::Ptr& parent);
  void fetchAlbumFeed(std::int64_t start);
  void photosArrived(std::int64_t start, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error);
  PropertyValue::Dictionary photoAlbum_;
  std::shared_ptr<ODLocrTicket> photoFetchTicket_;
  std::vector<ODItem::Ptr> pending_;  // the pages of the chain that runs
  bool asked_ = false;
  ODBrowserOutlineViewProgressCell progressCell_;
  ODServicePicture cover_;
};

class ODLocrPhotoItem : public ODServicePhotoItem {
 public:
  static std::shared_ptr<ODLocrPhotoItem> photoWithEntry(PropertyValue::Dictionary photo, const ODItem::Ptr& parent);
  const PropertyValue::Dictionary& photo() const { return photo_; }
  std::optional<std::string> dimensions() const { return locrDimensions(*photo_); }
  /// The name a download gets: the caption's last path part, made safe.
  std::string fileName() const;
  std::shared_ptr<ODLocrAlbum> album() const;

 protected:
  std::optional<std::string> previewURL() const override;

 private:
  ODLocrPhotoItem(PropertyValue::Dictionary photo, const ODItem::Ptr& parent);
  PropertyValue::Dictionary photo_;
};

/// "Remove from Locr": one "delete_photo" after the other; the albums reload once, at
/// the end.
class ODLocrItemDeleteOperation : public ODPhotoServiceItemOperation {
 public:
  explicit ODLocrItemDeleteOperation(const std::vector<std::shared_ptr<ODLocrPhotoItem>>& items);
  std::string operationString(bool capitalized) const override;
  std::string title() const override { return operationString(true); }
  void cancel() override;

 protected:
  bool wantsTotalBytes() const override { return false; }
  bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                bool askToOverwrite) override;

 private:
  void reloadAlbums();
  std::map<std::string, std::shared_ptr<ODLocrPhotoItem>> photos_;
  std::shared_ptr<ODLocrTicket> operationTicket_;
};

/// "Transfer": each photo's original (else its large picture) saved into the folder
/// under its caption, as locr delivers it.
class ODLocrItemTransferOperation : public ODPhotoServiceItemOperation {
 public:
  ODLocrItemTransferOperation(const std::vector<std::shared_ptr<ODLocrPhotoItem>>& items, const std::string& folder);
  std::string operationString(bool capitalized) const override;
  std::string title() const override;
  void cancel() override;

 protected:
  bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                bool askToOverwrite) override;

 private:
  std::map<std::string, std::shared_ptr<ODLocrPhotoItem>> photos_;
  std::shared_ptr<ODHTTPFetcher> operationFetcher_;
};

/// The photos of the items (photos as they are, the photos of albums whose list is
/// known), in order.
std::vector<std::shared_ptr<ODLocrPhotoItem>> locrPhotosOfItems(const std::vector<ODItem::Ptr>& items);

/// Lets every browser's root list the account's folder. Idempotent.
void installLocrFolder();

}  // namespace od
