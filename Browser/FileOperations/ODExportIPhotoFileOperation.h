// Rebuilding a photo library's categories and albums as folders in a chosen folder and
// copying the photos into them, or making aliases of them. The objects are the library's
// browser items in the order the caller builds: the library, then per category the
// category item followed per album by the album item and its photos. Failures are
// silent; the run always goes on. Nothing is recorded for undo.
#pragma once

#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/FileSystemModel/ODFileOperation.h"

namespace od {

/// The kinds of the iPhoto library's items (the library, its categories, its albums).
bool isIPhotoLibraryItem(const ODItem& item);
bool isIPhotoCategoryItem(const ODItem& item);
bool isIPhotoAlbumItem(const ODItem& item);

class ODExportIPhotoFileOperation : public ODFileOperation {
 public:
  static std::shared_ptr<ODExportIPhotoFileOperation> operationExportIPhotoItemsByCopy(
      const std::vector<ODItem::Ptr>& items, const std::string& directory);
  static std::shared_ptr<ODExportIPhotoFileOperation> operationExportIPhotoItemsByAlias(
      const std::vector<ODItem::Ptr>& items, const std::string& directory);
  std::string title() const override { return operationString(true); }
  const std::string& currentDestinationPath() const { return currentDestinationPath_; }

 protected:
  ODExportIPhotoFileOperation(std::vector<ODItem::Ptr> items, std::string directory);
  bool wantsTotalBytes() const override { return false; }
  bool updateWithTimer() const override { return false; }
  double timerInterval() const override { return 0; }
  void processObject(const std::string& object) override;
  bool processOldPath(const std::string&, const std::string&, bool) override { return false; }
  /// The transfer of one photo; each kind supplies it.
  virtual bool performOperationWithSourcePath(const std::string& photo, const std::string& target) = 0;

 private:
  bool performOperationWithIPhotoItem(const ODItem::Ptr& item, const std::string& destination);
  void makeOperation(const ODItem::Ptr& item, const std::string& destination);
  std::vector<ODItem::Ptr> items_;
  std::size_t nextItem_ = 0;
  std::string currentDestinationPath_;  // used by one thread at a time, item after item
};

class ODExportIPhotoCopyContentFileOperation : public ODExportIPhotoFileOperation {
 public:
  ODExportIPhotoCopyContentFileOperation(std::vector<ODItem::Ptr> items, std::string directory)
      : ODExportIPhotoFileOperation(std::move(items), std::move(directory)) {}

 protected:
  std::string operationString(bool capitalized) const override;
  bool performOperationWithSourcePath(const std::string& photo, const std::string& target) override;
};

class ODExportIPhotoMakeAliasesFileOperation : public ODExportIPhotoFileOperation {
 public:
  ODExportIPhotoMakeAliasesFileOperation(std::vector<ODItem::Ptr> items, std::string directory)
      : ODExportIPhotoFileOperation(std::move(items), std::move(directory)) {}

 protected:
  std::string operationString(bool capitalized) const override;
  bool performOperationWithSourcePath(const std::string& photo, const std::string& target) override;
};

}  // namespace od
