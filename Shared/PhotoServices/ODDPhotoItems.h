// DPhoto in the browser's item tree: the account's folder "DPHOTO Photos: <name>" (shown
// only while signed in) with the account's albums; an album lists either its own albums
// or its photos. Photos can be removed from DPhoto and downloaded into a folder through
// the browser's file operations; a download takes the name the server gives it in its
// Content-Disposition header, kept inside the chosen folder.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Shared/PhotoServices/ODDPhotoService.h"
#include "Shared/PhotoServices/ODPhotoServiceItemOperation.h"
#include "Shared/PhotoServices/ODServicePhotoItem.h"

namespace od {

/// The file name a Content-Disposition header gives: the text after its last "=" (the
/// whole value without one), quotes dropped, percent escapes replaced (UTF-8), then its
/// last path part made safe; none when nothing usable is left.
std::optional<std::string> contentDispositionFileName(const std::string& header);
/// "%ldx%ld" of a photo entry's "file_original_width" and "file_original_height" when
/// both are numbers above 0.
std::optional<std::string> dphotoDimensions(const ODOrderedDictionary& photo);

class ODDPhotoAlbumsList : public ODListFolderItem {
 public:
  static std::shared_ptr<ODDPhotoAlbumsList> make(const ODItem::Ptr& parent);
  ~ODDPhotoAlbumsList() override;
  /// The resources' "camera.icns", and its picture (read on first use and kept).
  std::string iconPath() const override { return resourcesFilePath(kODCameraIconFile); }
  CGImageRef finderIcon() const { return resourceIcon(kODCameraIconFile); }
  bool isService() const override { return true; }
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  void signInChanged();
  bool isFetching() const { return albumFetchTicket_ != nullptr || scheduled_; }
  /// Spins while the albums are fetched.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell_; }

 private:
  explicit ODDPhotoAlbumsList(const ODItem::Ptr& parent);
  void updateDisplayName();
  void fetchAlbums();
  std::shared_ptr<ODDPhotoTicket> albumFetchTicket_;
  bool scheduled_ = false;
  ODNotificationCenter::Token observer_ = 0;
  ODBrowserOutlineViewProgressCell progressCell_;
};

class ODDPhotoAlbum : public ODListFolderItem {
 public:
  static std::shared_ptr<ODDPhotoAlbum> albumWithEntry(PropertyValue::Dictionary album, const ODItem::Ptr& parent);
  ~ODDPhotoAlbum() override;
  bool isService() const override { return true; }
  /// Asks for the album's contents once per listing, unless a call runs; signed out,
  /// nothing is asked.
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  const PropertyValue::Dictionary& photoAlbum() const { return photoAlbum_; }
  bool isFetching() const { return photoFetchTicket_ != nullptr; }
  void reloadFromService();
  /// Spins while the album's contents are fetched.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell_; }
  /// The album's cover ("album_cover" "file_medium_url"), fetched when the album is made.
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title, CGSize size,
                                                     std::uint32_t type) override;
  bool hasCover() const { return cover_.hasPicture(); }

 private:
  ODDPhotoAlbum(PropertyValue::Dictionary album, const ODItem::Ptr& parent);
  void contentsArrived(const URLQueryResults* result, const std::optional<ODServiceError>& error);
  PropertyValue::Dictionary photoAlbum_;
  std::shared_ptr<ODDPhotoTicket> photoFetchTicket_;
  bool asked_ = false;
  ODBrowserOutlineViewProgressCell progressCell_;
  ODServicePicture cover_;
};

class ODDPhotoPhotoItem : public ODServicePhotoItem {
 public:
  static std::shared_ptr<ODDPhotoPhotoItem> photoWithEntry(PropertyValue::Dictionary photo, const ODItem::Ptr& parent);
  const PropertyValue::Dictionary& photo() const { return photo_; }
  std::optional<std::string> dimensions() const { return dphotoDimensions(*photo_); }
  std::string fileId() const { return dphotoText(photo_->objectForKey("file_id")); }
  std::shared_ptr<ODDPhotoAlbum> album() const { return std::dynamic_pointer_cast<ODDPhotoAlbum>(parent()); }

 protected:
  std::optional<std::string> previewURL() const override;

 private:
  ODDPhotoPhotoItem(PropertyValue::Dictionary photo, const ODItem::Ptr& parent);
  PropertyValue::Dictionary photo_;
};

/// "Remove from DPHOTO": one "file/delete" after the other; the albums reload once, at
/// the end. Signed out, a photo fails with "Not signed in" (nothing is sent).
class ODDPhotoItemDeleteOperation : public ODPhotoServiceItemOperation {
 public:
  explicit ODDPhotoItemDeleteOperation(const std::vector<std::shared_ptr<ODDPhotoPhotoItem>>& items);
  std::string operationString(bool capitalized) const override;
  std::string title() const override { return operationString(true); }
  void cancel() override;

 protected:
  bool wantsTotalBytes() const override { return false; }
  bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                bool askToOverwrite) override;

 private:
  void reloadAlbums();
  std::map<std::string, std::shared_ptr<ODDPhotoPhotoItem>> photos_;
  std::shared_ptr<ODDPhotoTicket> operationTicket_;
};

/// "Transfer": "file/download" gives each photo's address, its bytes are saved into the
/// folder under the name the server's Content-Disposition gives (else the title).
class ODDPhotoItemTransferOperation : public ODPhotoServiceItemOperation {
 public:
  ODDPhotoItemTransferOperation(const std::vector<std::shared_ptr<ODDPhotoPhotoItem>>& items, const std::string& folder);
  std::string operationString(bool capitalized) const override;
  std::string title() const override;
  void cancel() override;

 protected:
  bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                bool askToOverwrite) override;

 private:
  void download(const ODPhotoServiceItem& item, const std::string& url, const std::string& destination, bool ask);
  std::map<std::string, std::shared_ptr<ODDPhotoPhotoItem>> photos_;
  std::shared_ptr<ODDPhotoTicket> downloadUrlFetcher_;
  std::shared_ptr<ODHTTPFetcher> operationFetcher_;
};

std::vector<std::shared_ptr<ODDPhotoPhotoItem>> dphotoPhotosOfItems(const std::vector<ODItem::Ptr>& items);

/// Lets every browser's root list the account's folder. Idempotent.
void installDPhotoFolder();

}  // namespace od
