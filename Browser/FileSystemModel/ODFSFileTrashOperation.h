// Moving files and folders to the Trash, one after another, counting progress by
// objects. Where a volume has no Trash it asks whether to remove the item for good.
// Records nothing for undo.
#pragma once

#include "Browser/FileSystemModel/ODFSFileOperation.h"

namespace od {

class ODFSFileTrashOperation : public ODFSFileOperation {
 public:
  explicit ODFSFileTrashOperation(std::vector<std::string> objects);

  ODFileOperationIcon operationIcon() override;
  std::string title() const override { return operationString(true); }
  bool shouldRemovePermanently() const { return shouldRemovePermanently_; }
  bool applyRemovePermanentlyToAll() const { return applyRemovePermanentlyToAll_; }

 protected:
  std::string operationString(bool capitalized) const override;
  bool needsDestinationPath() const override { return false; }
  bool wantsTotalBytes() const override { return false; }
  bool updateWithTimer() const override { return false; }
  double timerInterval() const override { return 0; }
  OSErr performOperation(const std::string& source, const std::string& destinationFolder,
                         const std::string& destinationName, bool overwrite) override;
  void updateStatus(const std::string& url, std::uint64_t bytesCompleted, bool finished) override;
  void operationDidPreflight(const std::string& url, OSErr error, std::uint64_t bytesCompleted) override;
  void operationDidFinish(const std::string& url, OSErr error, std::uint64_t bytesCompleted) override;

  /// The question about an item on a volume without a Trash.
  void askIfShouldPermanentlyRemoveFile(const std::string& displayName);

 private:
  bool shouldRemovePermanently_ = false;
  bool applyRemovePermanentlyToAll_ = false;
};

}  // namespace od
