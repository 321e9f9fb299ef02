// The file operations whose per-object work is one blocking call run on a thread of its
// own and reported back to the main thread, counting progress by objects: the revert
// operation that undoes another operation from its revert items (type 1), the making of
// aliases (type 7, symbolic links), the invocation operation that runs one per-file
// command over a list of files (type 8), and the permanent delete.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/ODFileOperation.h"

namespace od {

/// Lets ODFileOperation::fileOperationWithParameters make the kinds of this library.
/// Idempotent; the browser's actions controller calls it when it is made.
void installFileOperationKinds();
/// Makes the camera transfers and deletes (types 10 and 11); installed by the cameras'
/// library.
void setCameraFileOperationMaker(std::function<ODFileOperation::Ptr(const ODFileOperationParameters&)> maker);

class ODFileRevertOperation : public ODFileOperation {
 public:
  explicit ODFileRevertOperation(std::vector<ODFileOperationRevertItem> items);
  std::string title() const override { return operationString(true); }
  /// Whether the created item at the path may go: YES when nothing is there; NO when its
  /// or (for a folder) any inner item's modification date is unreadable or later than
  /// the date. An item without a date (an alias) may go only while it is the link to
  /// its recorded target.
  static bool checkIfCanDeleteItemAtPath(const std::string& path, const std::optional<Date>& date,
                                         const std::string& recordedTarget = std::string());

 protected:
  std::string operationString(bool capitalized) const override;
  bool needsDestinationPath() const override { return false; }
  bool wantsTotalBytes() const override { return false; }
  bool updateWithTimer() const override { return false; }
  void processObject(const std::string& object) override;
  bool processOldPath(const std::string&, const std::string&, bool) override { return false; }

 private:
  void itemDidFinish();
  std::vector<ODFileOperationRevertItem> items_;
  std::size_t nextItem_ = 0;
};

class ODInvocationFileOperation : public ODFileOperation {
 public:
  ODInvocationFileOperation(std::vector<std::string> files, std::shared_ptr<const ODWorkerInvocation> action,
                            std::shared_ptr<const ODFinalizeInvocation> finalizeAction, std::string description);
  /// The factories of the browser's per-file commands.
  static std::shared_ptr<ODInvocationFileOperation> operationInvocationFiles(
      const std::vector<std::string>& files, std::shared_ptr<const ODWorkerInvocation> action,
      std::shared_ptr<const ODFinalizeInvocation> finalizeAction, const std::string& description);

  std::string title() const override { return operationString(true); }
  const std::shared_ptr<const ODWorkerInvocation>& action() const { return action_; }
  const std::shared_ptr<const ODFinalizeInvocation>& finalizeAction() const { return finalizeAction_; }
  const std::shared_ptr<const ODPrepareInvocation>& prepareAction() const { return prepareAction_; }
  const std::shared_ptr<const ODRevertInvocation>& revertAction() const { return revertAction_; }
  void setPrepareAction(std::shared_ptr<const ODPrepareInvocation> a) { prepareAction_ = std::move(a); }
  void setRevertAction(std::shared_ptr<const ODRevertInvocation> a) { revertAction_ = std::move(a); }
  const std::string& operationStringValue() const { return operationString_; }

 protected:
  std::string operationString(bool) const override { return operationString_; }
  bool wantsTotalBytes() const override { return false; }
  bool updateWithTimer() const override { return false; }
  double timerInterval() const override { return 0; }
  bool processOldPath(const std::string& oldPath, const std::string& newPath, bool overwrite) override;

 private:
  void fileDidFinish(bool result, ODFileCommandState state);
  std::shared_ptr<const ODWorkerInvocation> action_;
  std::shared_ptr<const ODFinalizeInvocation> finalizeAction_;
  std::shared_ptr<const ODPrepareInvocation> prepareAction_;
  std::shared_ptr<const ODRevertInvocation> revertAction_;
  std::string operationString_;
  bool finalized_ = false;
};

class ODMakeAliasFileOperation : public ODFileOperation {
 public:
  ODMakeAliasFileOperation(std::vector<std::string> files, std::string directory);
  static std::shared_ptr<ODMakeAliasFileOperation> operationMakeAliasesForFiles(const std::vector<std::string>& files,
                                                                               const std::string& directory);
  std::string title() const override { return operationString(true); }

 protected:
  std::string operationString(bool capitalized) const override;
  std::string suffixForCopying() const override;
  bool wantsTotalBytes() const override { return false; }
  bool updateWithTimer() const override { return false; }
  double timerInterval() const override { return 0; }
  bool processOldPath(const std::string& oldPath, const std::string& newPath, bool overwrite) override;
};

class ODFileDeleteOperation : public ODFileOperation {
 public:
  explicit ODFileDeleteOperation(std::vector<std::string> files);
  static std::shared_ptr<ODFileDeleteOperation> operationDeleteFiles(const std::vector<std::string>& files);
  std::string title() const override { return operationString(true); }

 protected:
  std::string operationString(bool capitalized) const override;
  bool needsDestinationPath() const override { return false; }
  bool wantsTotalBytes() const override { return false; }
  bool updateWithTimer() const override { return false; }
  bool processOldPath(const std::string& oldPath, const std::string& newPath, bool overwrite) override;
};

}  // namespace od
