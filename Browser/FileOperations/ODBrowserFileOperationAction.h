// The browser action whose change is made by one file operation (copy, move, aliases, or
// a per-file command over a list of files). The forward run makes an operation from the
// action's parameters and shows it in the operations palette; when it finishes the
// action keeps the operation's revert parameters. An undo runs a revert operation over
// them (not shown in the palette); a redo runs the same parameters again. A cancelled
// run withdraws the action's undo and redo entries.
#pragma once

#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileSystemModel/ODFileOperation.h"

namespace od {

class ODBrowserFileOperationAction : public ODBrowserAction {
 public:
  using Ptr = std::shared_ptr<ODBrowserFileOperationAction>;
  static Ptr actionWithType(long type, const std::vector<std::string>& files, const std::string& directory,
                            bool rename);
  static Ptr actionWithFileOperationParameters(const ODFileOperationParameters& parameters);
  explicit ODBrowserFileOperationAction(ODFileOperationParameters parameters);
  ~ODBrowserFileOperationAction() override;

  // The factories of the browser's copies, moves and aliases. The plainly named move
  // carries the XMP sidecars along (type 3); the one named for XMP is the plain move.
  static Ptr actionMoveFiles(const std::vector<std::string>& files, const std::string& directory, bool rename);
  static Ptr actionMoveFilesWithXMP(const std::vector<std::string>& files, const std::string& directory, bool rename);
  static Ptr actionCopyFiles(const std::vector<std::string>& files, const std::string& directory, bool rename);
  static Ptr actionCopyFilesWithXMP(const std::vector<std::string>& files, const std::string& directory, bool rename);
  static Ptr actionCopyFilesWithIndex(const std::vector<std::string>& files, const std::string& directory,
                                      bool rename);
  static Ptr actionCopyFilesMixed(const std::vector<std::string>& files, const std::string& directory);
  static Ptr actionMakeAliasesForFiles(const std::vector<std::string>& files, const std::string& directory,
                                       bool rename);

  bool doAction() override;
  void revertAction() override;
  bool running() const override { return fileOperation_ != nullptr; }
  /// The destination folder of a copy, move or alias, else the folders of the files.
  std::vector<std::string> folders() const override;
  /// Starts one run; always YES.
  bool doActionWithParameters(const ODFileOperationParameters& parameters, bool revert);

  const ODFileOperationParameters& parameters() const { return parameters_; }
  const std::optional<ODFileOperationParameters>& revertParameters() const { return revertParameters_; }
  const ODFileOperation::Ptr& fileOperation() const { return fileOperation_; }
  bool revertFlag() const { return revertFlag_; }
  /// The transfers from a camera under way (the pictures on the card are the user's
  /// until each one arrived): the quit asks before it stops them.
  static std::vector<ODFileOperation::Ptr> runningCameraTransfers();

 private:
  void fileOperationDidFinish();

  ODFileOperationParameters parameters_;
  std::optional<ODFileOperationParameters> revertParameters_;
  ODFileOperation::Ptr fileOperation_;
  bool revertFlag_ = false;
  bool counted_ = false;
  ODNotificationCenter::Token finishObserver_ = 0;
};

}  // namespace od
