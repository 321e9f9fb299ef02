// The base of the photo services' delete and transfer operations: a file operation over
// the service's photo items (objects named by their keys), one picture at a time, each
// started by the subclass and ended with operationDidFinish; downloaded pictures are
// written through an "od_" temporary file and moved into place.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/ODFileOperation.h"

namespace od {

/// What the operations need of a photo item.
struct ODPhotoServiceItem {
  std::string key;          // the object's name in the operation's list
  std::string fileName;     // the name a download gets
  std::string displayName;  // shown as the status
  std::uint64_t fileSize = 0;
};

class ODPhotoServiceItemOperation : public ODFileOperation {
 public:
  /// Items by key; objects with no item are skipped.
  ODPhotoServiceItemOperation(std::vector<ODPhotoServiceItem> items, std::string destination);

  /// "Processed %d of %d items - Remaining time: %@".
  std::string progressInfoFormat() const override;
  std::string progressInfoString() const override;
  double throughput() const override;
  double progress() const override;
  std::string estimatedTime() const override;

  /// The end of one picture: an error is shown (the user may stop the whole operation),
  /// the bytes are counted and the next object follows.
  void operationDidFinish(const ODPhotoServiceItem& item, const std::optional<std::string>& error);
  /// Writes data to the destination through a temporary file and a move; with ask and
  /// an existing destination the user decides: replace, keep, or a rename (typed, or
  /// "Rename All Automatically", which then holds for the later ones) that keeps both.
  /// false with *error when the write failed; false without one when the user kept the
  /// old file. *written receives the path the data went to.
  bool saveImageData(const std::string& data, const std::string& destination, bool askToOverwrite,
                     std::string* error, std::string* written = nullptr);

  /// The overwrite question (tests replace it); default: the host's file question.
  std::function<bool(const std::string& existing, const std::string& incoming)> askToOverwrite;
  /// The error alert; answers whether to go on (default: ODFileOperationErrorHelper).
  std::function<bool(const std::string& message)> showError;

 protected:
  bool updateWithTimer() const override { return false; }
  void processObject(const std::string& object) override;
  bool processOldPath(const std::string&, const std::string&, bool) override { return false; }
  std::uint64_t sizeOfFiles(const std::vector<std::string>& objects) override;
  /// Starts the subclass's asynchronous work; true when it will end with
  /// operationDidFinish.
  virtual bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                        bool askToOverwrite) = 0;

 private:
  std::map<std::string, ODPhotoServiceItem> items_;
};

}  // namespace od
