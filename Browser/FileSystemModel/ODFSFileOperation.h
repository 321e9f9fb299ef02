// Copy and move operations over the file operations' own transfers (ODFileTransfer),
// counting progress in bytes, and the error texts and alert they share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/ODFileOperation.h"
#include "Browser/FileSystemModel/ODFileTransfer.h"

namespace od {

/// Mac OS file error codes as messages, and the alert that offers to go on.
class ODFileOperationErrorHelper {
 public:
  /// The text of a code; none for codes without one.
  static std::optional<std::string> descriptionForError(int code);
  /// Shows the error of a code; 1 for "Proceed", 0 for "Stop".
  static int showErrorWithCode(int code);
  /// Shows an alert with the message and the buttons "Proceed" (default) and "Stop";
  /// 1 for "Proceed", 0 for "Stop".
  static int showError(const std::string& message);
};

/// Why the item could not be copied or moved into the folder (on the transfer's thread: it
/// reads the file system), from the file system's own answer about the source (missing, a pipe, socket or device, unreadable) and about the
/// folders that must be written (read-only, on a read-only volume), else the error's
/// own text: "it is a named pipe, not a file".
std::string transferFailureReason(const std::string& source, const std::string& destinationFolder, bool moving,
                                  int error);

/// A raw camera file extension (three letters, any case), or with checkMedia also
/// MOV, MP4 and AVI. Stands in for the browser bridge's own test until that exists.
bool extensionIndicatesAdcrawFileStandIn(const std::string& extension, bool checkMedia);

class ODFSFileOperation : public ODFileOperation {
 public:
  ~ODFSFileOperation() override;
  void cancel() override;
  /// The verb and the destination folder's name: Copy to "Pictures".
  std::string title() const override;
  std::uint64_t proceedBytes() const override { return ODFileOperation::proceedBytes() + lastProceedBytes_; }

  /// The size of one object (data and resource forks, everything below a folder),
  /// remembered for the object.
  std::uint64_t sizeOfObject(const std::string& path);
  std::uint64_t cachedSizeOfObject(const std::string& path) const;
  std::uint64_t lastProceedBytes() const { return lastProceedBytes_; }

  /// A status report of the running transfer, on the main thread.
  void fileOperationStatus(std::uint64_t transferSerial, const ODTransferStatus& status);

 protected:
  using ODFileOperation::ODFileOperation;

  std::uint64_t sizeOfFiles(const std::vector<std::string>& objects) override;
  bool processOldPath(const std::string& oldPath, const std::string& newPath, bool overwrite) override;
  /// Starts the transfer of one item (startTransfer) under a name the class chooses;
  /// a non-zero code when it could not start.
  virtual OSErr performOperation(const std::string& source, const std::string& destinationFolder,
                                 const std::string& destinationName, bool overwrite) = 0;
  OSErr startTransfer(ODTransferKind kind, const std::string& source, const std::string& destinationFolder,
                      const std::string& destinationName, bool overwrite, double statusInterval);

  virtual void operationDidPreflight(const std::string& url, OSErr error, std::uint64_t bytesCompleted);
  virtual void operationDidChange(const std::string& url, OSErr error, std::uint64_t bytesCompleted);
  virtual void operationDidFinish(const std::string& url, OSErr error, std::uint64_t bytesCompleted);
  virtual void updateStatus(const std::string& url, std::uint64_t bytesCompleted, bool finished);
  bool hasTransfer() const { return transfer_ != nullptr; }
  /// The run's one notice: each item it could not transfer, with the reason.
  void willFinish() override;
  /// The verb of a done item in the notice ("copied").
  virtual std::string doneVerb() const { return "copied"; }
  /// The items the run could not transfer, a sentence each, in their order.
  const std::vector<std::string>& failures() const { return failures_; }
  /// An item the run leaves out before its transfer, named in the one notice.
  void noteLeftOut(const std::string& item, const std::string& sentence);

 private:
  std::vector<std::string> failures_;
  /// The item each failure sentence names (empty for one named by its place already).
  std::vector<std::string> failedPaths_;
  std::size_t done_ = 0;
  /// The failure the finished transfer reported, for its item's sentence.
  std::string failure_;
  bool failedFolder_ = false;
  /// The item the finished transfer replaced: where it lies in the Trash, and its path.
  std::string replacedInTrash_, replacedPath_;
  /// The entries inside the finished item that were not transferred with it.
  std::vector<ODTransferLeftOut> leftOut_;
  std::map<std::string, std::uint64_t> cachedSizes_;
  std::unique_ptr<ODFileTransfer> transfer_;
  std::uint64_t transferSerial_ = 0;
  std::uint64_t lastProceedBytes_ = 0;
};

class ODFSFileCopyOperation : public ODFSFileOperation {
 public:
  ODFSFileCopyOperation(std::vector<std::string> objects, std::string destination)
      : ODFSFileOperation(std::move(objects), std::move(destination)) {}

 protected:
  std::string operationString(bool capitalized) const override { return capitalized ? "Copy" : "copy"; }
  OSErr performOperation(const std::string& source, const std::string& destinationFolder,
                         const std::string& destinationName, bool overwrite) override;
  void addRevertItemWithURL(const std::string& path) override;
  /// A copy leaves its sources as they were.
  void notifySystemLastSourceFolderDidChange() override {}
  bool leavesSources() const override { return true; }
};

class ODFSFileMoveOperation : public ODFSFileOperation {
 public:
  ODFSFileMoveOperation(std::vector<std::string> objects, std::string destination)
      : ODFSFileOperation(std::move(objects), std::move(destination)) {}

 protected:
  std::string operationString(bool capitalized) const override { return capitalized ? "Move" : "move"; }
  OSErr performOperation(const std::string& source, const std::string& destinationFolder,
                         const std::string& destinationName, bool overwrite) override;
  void addRevertItemWithURL(const std::string& path) override;
  bool shouldDuplicate() const override { return false; }
  std::string doneVerb() const override { return "moved"; }
};

/// Copies under new names: entries that reach one file (a link and its file, two links)
/// are copied once, the others named; a link is copied as the file it reaches, which a
/// link under a new name in another folder would no longer reach.
class ODFSNumberedCopyOperation : public ODFSFileCopyOperation {
 public:
  using ODFSFileCopyOperation::ODFSFileCopyOperation;

 protected:
  void prepareDestination() override;
  void processObject(const std::string& object) override;
  OSErr performOperation(const std::string& source, const std::string& destinationFolder,
                         const std::string& destinationName, bool overwrite) override;

 private:
  /// The objects left out as reaching an earlier object's file, or no file at all, with
  /// their sentences; read on the preparation's thread before the first object.
  std::map<std::string, std::string> sameFile_;
};

/// Copies named "1 a", "2 b", ... in the order of the objects; a name already taken in
/// the destination is asked about as any copy's is.
class ODFSFileCopyOperationWithIndex : public ODFSNumberedCopyOperation {
 public:
  using ODFSNumberedCopyOperation::ODFSNumberedCopyOperation;

 protected:
  std::string destinationNameForObject(const std::string& object) override;

 private:
  std::uint64_t index_ = 1;
};

/// Copies named "Mixed_00001.jpg", "Mixed_00002.tif", ... in the order of the objects;
/// the numbers go on past those an earlier run left in the destination.
class ODFSFileCopyOperationMixed : public ODFSNumberedCopyOperation {
 public:
  using ODFSNumberedCopyOperation::ODFSNumberedCopyOperation;

 protected:
  void prepareDestination() override;
  std::string destinationNameForObject(const std::string& object) override;

 private:
  long index_ = 1;
};

/// A raw camera file's XMP sidecar travels with it, ahead of it.
class ODFSFileCopyWithXMPOperation : public ODFSFileCopyOperation {
 public:
  using ODFSFileCopyOperation::ODFSFileCopyOperation;

 protected:
  OSErr performOperation(const std::string& source, const std::string& destinationFolder,
                         const std::string& destinationName, bool overwrite) override;
};

class ODFSFileMoveWithXMPOperation : public ODFSFileMoveOperation {
 public:
  using ODFSFileMoveOperation::ODFSFileMoveOperation;

 protected:
  OSErr performOperation(const std::string& source, const std::string& destinationFolder,
                         const std::string& destinationName, bool overwrite) override;
};

}  // namespace od
