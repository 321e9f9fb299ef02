// The base of every file operation (copy, move, trash and the operations built on
// them): a list of objects (file paths) worked on one at a time on the main thread, a
// status text, a progress text and progress counts for the operations palette, the
// notices "ODFileOperationDidChangeState" and "ODFileOperationDidFinish" (object: the
// operation, delivered on the main thread through the default notification centre), the
// name-conflict step of every path operation, and revert items from which an undo
// operation is built.
//
// Operations live in std::shared_ptr (the factories make them so): the background
// preparation, the timer and the transfers reach them only while they are alive.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/FoundationDates.h"

namespace od {

inline constexpr const char* kODFileOperationDidChangeState = "ODFileOperationDidChangeState";
inline constexpr const char* kODFileOperationDidFinish = "ODFileOperationDidFinish";

/// The bound callables of a per-file command (its target, selector and fixed context
/// already inside). The worker gets the new file (always none here) and the file worked
/// on and answers whether it changed it; the prepare-undo call answers the file's saved
/// state (null for none); the revert call puts a file back from that state; finalize
/// runs once after a run.
using ODFileCommandState = std::shared_ptr<void>;
using ODWorkerInvocation = std::function<bool(const std::optional<std::string>& newFile, const std::string& oldFile)>;
using ODPrepareInvocation = std::function<ODFileCommandState(const std::string& path)>;
using ODRevertInvocation = std::function<void(const std::string& path, const ODFileCommandState& state)>;
using ODFinalizeInvocation = std::function<void()>;

/// What a prepare-undo call answers when the file's state cannot be kept (no room for its
/// version): the worker is not run on that file, which counts as not changed. The
/// prepare call names the file and the reason where the command tells its user.
const ODFileCommandState& ODFileCommandNotKept();

/// One undoable change an operation made.
struct ODFileOperationRevertItem {
  /// 1 remove the item at source (a copy the operation made), 2 move the item at source
  /// back to destination, 3 run the revert invocation on source.
  int type = 0;
  std::string source;
  /// The path the item had before (type 2).
  std::string destination;
  /// The moment of recording (types 1 and 3).
  std::optional<Date> date;
  /// Type 3: the command's restore call and the state its snapshot saved (null when it
  /// saved none); one invocation object is shared by every item of a run.
  std::shared_ptr<const ODRevertInvocation> revertInvocation = nullptr;
  ODFileCommandState revertContext = nullptr;

  bool operator==(const ODFileOperationRevertItem&) const = default;
};

/// The description of an operation that the undoable actions keep and replay; each
/// member stands for the key of the same name ("ODFileOperationParameterType", ...).
struct ODFileOperationParameters {
  /// 1 revert, 2 move, 3 move with XMP, 4 copy, 5 copy with XMP, 6 copy with index,
  /// 7 make alias, 8 invocation, 9 mixed copy, 10 camera transfer, 11 camera delete (the
  /// files are the camera items' URLs); none when the key is missing.
  std::optional<long> type;
  std::vector<std::string> files;
  std::string directory;
  /// When present it sets shouldRename on the operation made, whatever the type.
  std::optional<bool> shouldRename;
  std::vector<ODFileOperationRevertItem> revertItems;
  /// "ODInvocationFileOperationParameterDescription" (type 8).
  std::string description;
  /// The invocation keys of type 8: worker, finalize, prepare-undo and revert.
  std::shared_ptr<const ODWorkerInvocation> action;
  std::shared_ptr<const ODFinalizeInvocation> finalizeAction;
  std::shared_ptr<const ODPrepareInvocation> prepareAction;
  std::shared_ptr<const ODRevertInvocation> revertAction;
  /// When set, each run's operation takes its worker from it instead of action, so that a
  /// run (a redo too) starts from the context as it was built.
  std::shared_ptr<const std::function<std::shared_ptr<const ODWorkerInvocation>()>> actionForRun;
};

/// The icon of an operation's palette row: a named system image, or the icon of a file.
struct ODFileOperationIcon {
  std::string imageName;
  std::string filePath;
  bool empty() const { return imageName.empty() && filePath.empty(); }
  bool operator==(const ODFileOperationIcon&) const = default;
};

/// How an operation counts its progress.
enum class ODProgressCounting { bytes, objects };

/// Where the operations tell the rest of the system that a folder's contents changed
/// (the browser refreshes its views from it). Default: nothing.
void setFolderChangeNotice(std::function<void(const std::string& folder)> notice);

class ODFileOperation;
/// Makes the operations of the kinds that live above this library (1 revert, 7 make
/// alias, 8 invocation, 10 and 11 the cameras'); fileOperationWithParameters hands those types to it. Installed
/// by the file-operations library on its first use; null answers none.
void setFileOperationKindFactory(
    std::function<std::shared_ptr<ODFileOperation>(const ODFileOperationParameters&)> factory);

class ODFileOperation : public std::enable_shared_from_this<ODFileOperation> {
 public:
  using Ptr = std::shared_ptr<ODFileOperation>;

  // Factories: new operations, not yet started.
  static Ptr fileOperationWithParameters(const ODFileOperationParameters& parameters);
  static std::optional<std::string> fileOperationNameFromParameters(const ODFileOperationParameters& parameters);
  static Ptr operationCopyFiles(const std::vector<std::string>& files, const std::string& directory);
  static Ptr operationCopyFilesMixed(const std::vector<std::string>& files, const std::string& directory);
  static Ptr operationCopyFilesWithXMP(const std::vector<std::string>& files, const std::string& directory);
  static Ptr operationCopyFilesWithIndex(const std::vector<std::string>& files, const std::string& directory);
  static Ptr operationMoveFiles(const std::vector<std::string>& files, const std::string& directory);
  static Ptr operationMoveFilesWithXMP(const std::vector<std::string>& files, const std::string& directory);
  static Ptr operationTrashFiles(const std::vector<std::string>& files);
  /// The paths whose extension, upper-cased, is not "XMP", in their order.
  static std::vector<std::string> itemsWithoutXMP(const std::vector<std::string>& paths);

  virtual ~ODFileOperation();
  ODFileOperation(const ODFileOperation&) = delete;
  ODFileOperation& operator=(const ODFileOperation&) = delete;

  // ---- Used by callers (main thread) ----
  /// Starts the timer, shows "Preparing …", prepares in the background and then works
  /// through the objects.
  void start();
  /// Stops after the current object; nothing once finished or already cancelled.
  virtual void cancel();
  virtual std::string title() const;
  std::string status() const;
  std::string progressInfo() const;
  virtual ODFileOperationIcon operationIcon();
  void setOperationIcon(ODFileOperationIcon icon);
  bool canceled() const { return canceled_; }
  bool finished() const { return finished_; }
  const std::vector<std::string>& objects() const { return objects_; }
  /// Empty when the operation has no destination folder.
  const std::string& destinationPath() const { return destinationPath_; }
  std::vector<ODFileOperationRevertItem> revertItems() const { return revertItems_; }
  /// {type 1, the revert items}; none when nothing was recorded.
  std::optional<ODFileOperationParameters> revertOperationParameters() const;
  void setShouldRename(bool value) { shouldRename_ = value; }
  void setNeedsDestinationPath(bool value) { needsDestinationPath_ = value; }

  // ---- Progress figures and texts ----
  /// Bytes (or objects) per second since the start; 0 before any time has passed.
  virtual double throughput() const;
  /// 0 to 100.
  virtual double progress() const;
  /// "hh:mm:ss" of the remaining time, or "Unknown".
  virtual std::string estimatedTime() const;
  virtual std::string progressInfoFormat() const;
  virtual std::string progressInfoString() const;
  /// "%.2f %@" of a byte count in the units "ODUnitOfFileAndMemorySizes" chooses.
  static std::string fileSizeString(std::uint64_t bytes);

  // ---- Counts ----
  std::size_t totalObjects() const { return objects_.size(); }
  std::int64_t proceedObjects() const { return proceedObjects_; }
  std::uint64_t totalBytes() const { return totalBytes_; }
  virtual std::uint64_t proceedBytes() const { return proceedBytes_; }
  Date startDate() const { return startDate_; }

  // ---- Name conflicts ----
  /// The destination to use for the source, or none to skip it (the same place without
  /// duplicating, or a place inside the source, which is refused with an alert).
  std::optional<std::string> checkOldPath(const std::string& oldPath, const std::string& newPath);
  /// A path in the same folder that does not exist yet: "Photo copy.jpg",
  /// "Photo copy 2.jpg", ...
  std::string duplicatePathForPath(const std::string& path) const;
  /// A free name beside the existing item: "Photo copy.jpg", "Photo copy 2.jpg", ...
  static std::string autoRenameName(const std::string& existingPath);
  bool applyToAll() const { return applyToAll_; }
  bool shouldOverwrite() const { return shouldOverwrite_; }
  bool deleteNew() const { return deleteNew_; }
  bool shouldRename() const { return shouldRename_; }
  bool shouldRenameSingleFile() const { return renameFile_; }
  const std::string& renameFileToName() const { return renameFileToName_; }

  /// A timer tick: refreshes and announces the state of a running operation.
  void timerFire();

 protected:
  ODFileOperation(std::vector<std::string> objects, std::string destination);

  // ---- Hooks ----
  /// The operation's verb, capitalised ("Copy") or not ("copy").
  virtual std::string operationString(bool capitalized) const = 0;
  /// The per-object step: the name-conflict handling of a path.
  virtual void processObject(const std::string& object);
  /// Starts the work on one item; answers whether it started. The work's completion
  /// must lead to processNextObject.
  virtual bool processOldPath(const std::string& oldPath, const std::string& newPath, bool overwrite) = 0;
  /// Called on the preparation's thread; should stop early once cancelled.
  virtual std::uint64_t sizeOfFiles(const std::vector<std::string>& objects);
  /// Called on the preparation's thread after the sizes: what an operation reads of its
  /// destination before the first item is done.
  virtual void prepareDestination() {}
  /// The name the item takes in the destination folder, asked about when it is taken;
  /// called once per item, in order.
  virtual std::string destinationNameForObject(const std::string& object);
  virtual bool wantsTotalBytes() const { return true; }
  virtual bool updateWithTimer() const { return true; }
  virtual double timerInterval() const { return 0.25; }
  virtual bool needsDestinationPath() const { return needsDestinationPath_; }
  virtual bool shouldDuplicate() const { return true; }
  /// True for an operation whose sources stay where they are (a copy): the File Exists
  /// question then never offers to move the incoming item to the Trash, which would be
  /// the user's original.
  virtual bool leavesSources() const { return false; }
  virtual std::string suffixForCopying() const;
  virtual void addRevertItemWithURL(const std::string& path);
  virtual void notifySystemLastSourceFolderDidChange();
  virtual void notifySystemDestinationFolderDidChange();
  /// Asks about the existing item in the way of the incoming one; leaves its decision in
  /// the conflict fields.
  virtual void askIfShouldOverwriteFile(const std::string& existingPath, const std::string& incomingPath,
                                        bool allowDeleteNew);
  /// Runs once on the main thread when the last object is done (or the run stopped),
  /// before the finish is announced: an operation tells here what it could not do.
  virtual void willFinish() {}

  // ---- For subclasses ----
  void processNextObject();
  std::optional<std::string> nextObject();
  const std::optional<std::string>& currentObject() const { return currentObject_; }
  const std::optional<std::string>& lastObject() const { return lastObject_; }
  /// The parent folder of the current / last object; empty when there is none.
  std::string sourcePath() const;
  std::string lastSourcePath() const;
  void incrementProceedObjects() { ++proceedObjects_; }
  void setTotalBytes(std::uint64_t bytes) { totalBytes_ = bytes; }
  void setProceedBytes(std::uint64_t bytes) { proceedBytes_ = bytes; }
  void setStatus(std::string status);
  void setProgressInfo(std::string info);
  void addRevertItem(ODFileOperationRevertItem item);
  /// Posts at once on the main thread, else hands the notice to the main thread.
  void postNotificationName(const char* name);
  /// "Canceled", "Stopping…" or "Finished" as the state says.
  void updateState();
  void setCanceled() { canceled_ = true; }
  void showRecursionMessage(const std::string& displayName);

  ODProgressCounting counting_ = ODProgressCounting::bytes;
  Date startDate_{};

 private:
  void prepare();
  void finish();
  void processOneStep();
  void startTimer();

  ODFileOperationIcon icon_;
  bool iconMade_ = false;
  std::atomic<std::uint64_t> totalBytes_{0};
  std::uint64_t proceedBytes_ = 0;
  std::int64_t proceedObjects_ = 0;
  std::atomic<bool> finished_{false};
  std::atomic<bool> canceled_{false};
  mutable std::mutex textLock_;
  std::string status_, progressInfo_;
  const std::string destinationPath_;
  const std::vector<std::string> objects_;
  std::size_t nextIndex_ = 0;
  std::optional<std::string> lastObject_, currentObject_;
  bool applyToAll_ = false;
  bool shouldRename_ = false;
  bool shouldOverwrite_ = false;
  bool deleteNew_ = false;
  bool needsDestinationPath_ = true;
  bool renameFile_ = false;
  std::string renameFileToName_;
  std::vector<ODFileOperationRevertItem> revertItems_;
  std::jthread timer_;
  // The loop runs its steps one after another instead of nesting a call per skipped
  // object: a call made while a step runs only asks for one more step.
  bool started_ = false;
  bool inLoop_ = false;
  bool stepPending_ = false;
};

}  // namespace od
