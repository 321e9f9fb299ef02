// Copying pictures from a camera into a folder and deleting them on the camera, as
// queued file operations with the palette, the overwrite questions and the undo of the
// other file operations. The camera works asynchronously: the operation waits for each
// item's "operationDidFinish" before it goes on with the next object.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Acquisition/Cameras/ODICAItems.h"
#include "Browser/FileSystemModel/ODFileOperation.h"

namespace od {

class ODICAFileOperation : public ODFileOperation {
 public:
  ~ODICAFileOperation() override;
  void cancel() override;
  ODFileOperationIcon operationIcon() override;

  /// The camera item (or camera file item) of the URL, while one is alive.
  static ODItem::Ptr cameraItemForURL(const std::string& url);

 protected:
  ODICAFileOperation(const std::vector<ODItem::Ptr>& items, std::string destination);
  bool updateWithTimer() const override { return false; }
  void processObject(const std::string& object) override;
  bool processOldPath(const std::string&, const std::string&, bool) override { return false; }
  std::uint64_t sizeOfFiles(const std::vector<std::string>& objects) override;
  /// YES: the item's "operationDidFinish" will come; NO: the object is skipped.
  virtual bool performOperationWithICAItem(const ODItem::Ptr& item, const std::string& destination) = 0;
  void operationDidFinish(const ODItem::Ptr& item);
  void operationDidChange(std::uint64_t bytes, const ODItem::Ptr& camera);
  void observe(const ODItem::Ptr& item, bool withChanges);
  void unobserve(const ODItem* item);
  /// A camera file is done: its new file and the old one it replaced become the undo's
  /// steps (the new file goes first, so that the old one can come back to its place).
  void recordDownload(const ODItem::Ptr& item);
  /// Whether the operation ends after the item (it has cancelled itself then).
  virtual bool stopsAfter(const ODItem::Ptr& item) {
    (void)item;
    return false;
  }
  std::map<std::string, ODFileOperationRevertItem> pendingTrashReverts_;
  /// The bytes a camera has added through its files so far.
  std::map<const ODItem*, std::uint64_t> cameraBytesAdded_;

 private:
  std::map<std::string, ODItem::Ptr> items_;
  std::multimap<const ODItem*, ODNotificationCenter::Token> observations_;
};

class ODICAFileTransferOperation : public ODICAFileOperation {
 public:
  ODICAFileTransferOperation(const std::vector<ODItem::Ptr>& items, std::string destination);
  /// The files downloaded by the operation are post-processed together.
  ~ODICAFileTransferOperation() override;
  std::string title() const override;

 protected:
  std::string operationString(bool capitalized) const override;
  bool performOperationWithICAItem(const ODItem::Ptr& item, const std::string& destination) override;
  /// A picture that could not be saved ends the transfer: the user is told which and
  /// why, and what was imported; the pictures not yet fetched stay on the camera. An
  /// entry that is no file to read (a folder camera's named pipe, device or socket) is
  /// passed over and named when the transfer ends.
  bool stopsAfter(const ODItem::Ptr& item) override;
  void willFinish() override;

 private:
  /// Whether the camera deletes each picture once it arrived whole: asked once per
  /// transfer when the download settings say so, Cancel first; none when cancelled.
  std::optional<bool> askDeleteAfterDownload();
  bool performOperationWithICAFileItem(const std::shared_ptr<ODICAFileItem>& item, const std::string& destination);
  bool performOperationWithICADeviceItem(const std::shared_ptr<ODICADeviceItem>& item, const std::string& destination);
  void processNextItemWithDestinationPath(const std::string& destination);
  void processOneItem(const std::shared_ptr<ODICAFileItem>& item, const std::string& destination);
  void itemCopyDidFinish(const std::shared_ptr<ODICAFileItem>& item);
  /// Moves the file to the Trash, recording the way back for undo; false (reported)
  /// when it could not be moved.
  bool removeFileAtPath(const std::string& path);

  std::vector<ODItem::Ptr> itemsEnumerator;
  std::size_t pendingIndex_ = 0;
  std::shared_ptr<ODICADeviceItem> currentICADevice;
  std::string currentDestinationPath;
  ODNotificationCenter::Token fileObservation_ = 0;
  std::optional<bool> deleteAfter_;
  /// The names of the pictures saved so far.
  std::vector<std::string> imported_;
  /// The entries passed over, a sentence each.
  std::vector<std::string> passedOver_;
};

class ODICAFileDeleteOperation : public ODICAFileOperation {
 public:
  explicit ODICAFileDeleteOperation(const std::vector<ODItem::Ptr>& items);
  std::string title() const override { return operationString(true); }
  double throughput() const override;
  double progress() const override;
  std::string estimatedTime() const override;
  std::string progressInfoFormat() const override;
  std::string progressInfoString() const override;

 protected:
  std::string operationString(bool capitalized) const override;
  bool needsDestinationPath() const override { return false; }
  bool wantsTotalBytes() const override { return false; }
  bool performOperationWithICAItem(const ODItem::Ptr& item, const std::string& destination) override;
};

/// The browser's camera transfer and delete (not started).
ODFileOperation::Ptr operationTransferICAItems(const std::vector<ODItem::Ptr>& items, const std::string& directory);
ODFileOperation::Ptr operationDeleteICAItems(const std::vector<ODItem::Ptr>& items);
/// Lets the undoable browser actions make the camera operations (types 10 and 11).
void installCameraFileOperations();

}  // namespace od
