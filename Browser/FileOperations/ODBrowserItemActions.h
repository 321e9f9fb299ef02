// The browser actions that change the file system directly: renaming an item or a
// folder, making a new folder, and moving items to the Trash (the freedesktop.org Trash
// of each item's file system). Each finishes its do and its revert with
// "ODActionFinishedNotification"; a failed do withdraws its undo entries.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Browser/FileOperations/ODBrowserAction.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The localized "untitled folder", or while an item of that name exists in the folder
/// that text followed by " 2", " 3" and so on.
std::string vacantFolderNameInParentFolder(const std::string& parentFolder);

/// Where a shown result goes (the browser shows and selects the item): the folder and
/// the item, or none for the item. The browser window installs it; default nothing.
void setBrowserShowLocationHook(std::function<void(const std::string& folder, const std::string& item, bool select)> hook);

class ODBrowserRenameItemAction : public ODBrowserAction {
 public:
  static std::shared_ptr<ODBrowserRenameItemAction> actionWithOldLocation(const std::string& oldPath,
                                                                         const std::string& newPath);
  ODBrowserRenameItemAction(std::string oldPath, std::string newPath);
  /// The rename in either direction (through ODItem::moveItemAtPath); shows the result
  /// when "ODBrowserEditFilenameSelectionBehaviour" is 0.
  static bool doActionWithOldLocation(const std::string& oldPath, const std::string& newPath);
  bool doAction() override;
  void revertAction() override;
  std::vector<std::string> folders() const override;
  const std::string& locationOld() const { return locationOld_; }
  const std::string& locationNew() const { return locationNew_; }

 protected:
  /// The rename of one direction.
  virtual bool rename(const std::string& from, const std::string& to) const { return doActionWithOldLocation(from, to); }

 private:
  std::string locationOld_, locationNew_;
};

/// The same for a folder of the folder tree, whose rename shows nothing.
class ODBrowserRenameFolderAction : public ODBrowserRenameItemAction {
 public:
  static std::shared_ptr<ODBrowserRenameFolderAction> actionWithOldLocation(const std::string& oldPath,
                                                                           const std::string& newPath);
  using ODBrowserRenameItemAction::ODBrowserRenameItemAction;
  static bool doActionWithOldLocation(const std::string& oldPath, const std::string& newPath);

 protected:
  bool rename(const std::string& from, const std::string& to) const override {
    return doActionWithOldLocation(from, to);
  }
};

class ODBrowserNewFolderAction : public ODBrowserAction {
 public:
  static std::shared_ptr<ODBrowserNewFolderAction> actionWithLocation(
      const std::string& parent, const std::optional<std::string>& folderName = std::nullopt,
      bool showNewLocation = true);
  ODBrowserNewFolderAction(std::string parent, std::optional<std::string> folderName, bool showNewLocation);
  bool doAction() override;
  void revertAction() override;
  std::vector<std::string> folders() const override { return {location_}; }
  const std::string& folderName() const { return folderName_; }
  bool folderNameIsDefined() const { return folderNameIsDefined_; }

 private:
  bool folderNameIsDefined_;
  bool showNewLocation_;
  std::string location_;
  std::string folderName_;
};

class ODBrowserTrashItemsAction : public ODBrowserAction {
 public:
  static std::shared_ptr<ODBrowserTrashItemsAction> actionWithFiles(const std::vector<std::string>& files);
  explicit ODBrowserTrashItemsAction(std::vector<std::string> files);
  /// YES: the items go to the Trash (above 200 at once, else in the background with a
  /// report on the main thread).
  bool doAction() override;
  /// Moves every trashed item back to its former place and removes its .trashinfo.
  void revertAction() override;
  std::vector<std::string> folders() const override;
  const std::vector<std::string>& srcFiles() const { return srcFiles_; }
  /// Each trashed item's former path → its path in the Trash.
  const std::map<std::string, std::string>& dstFiles() const { return dstFiles_; }

 private:
  /// failed: each item that stayed, with the error of its move.
  void workspaceDidRecycle(std::map<std::string, std::string> trashed,
                           std::vector<std::pair<std::string, OSErr>> failed);
  std::vector<std::string> srcFiles_;
  std::map<std::string, std::string> dstFiles_;
  bool recycling_ = false;
};

/// Where the regular files of some folders stand, by file identity (device and inode):
/// taken before a command that renames or moves many of them in one go (a rename by
/// pattern, a sort into subfolders), it tells afterwards what that command did.
class ODItemsPlacement {
 public:
  struct Changes {
    /// Each recorded file that now stands elsewhere: its former path, its path now.
    std::vector<std::pair<std::string, std::string>> moves;
    /// The folders below the recorded ones that were made since, parents first.
    std::vector<std::string> madeFolders;
  };
  /// The files directly in each folder, and the folders below it to depth levels (0
  /// for a rename in place, 3 for the deepest layout a sort makes: year / month / day).
  static ODItemsPlacement ofFolders(const std::vector<std::string>& folders, int depth);
  /// Where the recorded files are now, looked for in the same folders and below them
  /// to the same depth.
  Changes changesSince() const;

  /// At most this many entries are read in one walk: a huge tree below a folder is
  /// not read to its end (files moved that deep are then not found).
  static constexpr std::size_t kEntryBudget = 200000;

 private:
  struct Identity {
    unsigned long long device = 0, inode = 0;
    auto operator<=>(const Identity&) const = default;
  };
  std::vector<std::string> folders_;
  int depth_ = 0;
  std::map<Identity, std::string> files_;
  std::vector<std::string> subfolders_;  // sorted
};

/// Files a command has already renamed or moved (a rename by pattern, a sort into
/// subfolders) as one undoable step: undo gives every file its former path and removes
/// the folders the command made when they are empty again; redo moves them once more.
/// A file is never put over another: one whose former place is taken stays where it
/// is, and the user is told how many did.
class ODBrowserMoveItemsAction : public ODBrowserAction {
 public:
  using Moves = std::vector<std::pair<std::string, std::string>>;
  ODBrowserMoveItemsAction(Moves moves, std::vector<std::string> madeFolders, std::string name);
  /// The first call finds the change made and only finishes; later calls (redo) move.
  bool doAction() override;
  void revertAction() override;
  std::vector<std::string> folders() const override;
  const Moves& moves() const { return moves_; }

  /// Moves each file from → to without replacing anything; answers how many could not
  /// be moved. Every file is first taken to a passing name beside it, so that names the
  /// files exchange among themselves never meet.
  static std::size_t moveFiles(const Moves& moves);

 private:
  Moves moves_;
  std::vector<std::string> madeFolders_;
  bool madeByCommand_ = true;
};

}  // namespace od
