// The drop area's folder: a logical folder whose children are an ordered list of the
// files the user collected (dragged in, added by a command, restored), not a directory's
// contents. Inserting paths keeps the order the user gives and never lists a path twice;
// the folders holding the entries are watched, and half a second after a change the
// entries whose files went to the Trash or vanished are dropped and replaced files are
// made again in place. Every change posts the item tree's folder-change notice.
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"

namespace od {

class ODDropFolderItem : public ODListFolderItem {
 public:
  /// An empty drop folder under the parent (none for a drop area of its own).
  static std::shared_ptr<ODDropFolderItem> make(const Ptr& parent);
  ~ODDropFolderItem() override;

  // Plain access, without notice.
  std::vector<Ptr> allItems() const { return entries_; }
  std::size_t count() const { return entries_.size(); }
  /// The index of the entry, or kNotFound.
  std::size_t indexOfItem(const Ptr& item) const;
  Ptr itemAtIndex(std::size_t index) const { return index < entries_.size() ? entries_[index] : nullptr; }
  /// The first entry of that path, or none.
  Ptr entryWithPath(const std::string& path) const;
  static constexpr std::size_t kNotFound = std::size_t(-1);

  // Changes, each followed by the subscriptions' renewal and the folder-change notice.
  /// Appends the items (no test for paths already listed).
  void addItems(const std::vector<Ptr>& items);
  /// False (and nothing happens) for an empty list; items not listed are ignored.
  bool removeItems(const std::vector<Ptr>& items);
  /// Paths already listed move to the index (in the given order); new reachable paths
  /// are inserted there; unreachable ones are skipped. True when the list changed (the
  /// parent is told then too).
  bool insertItemsWithPathes(const std::vector<std::string>& paths, std::size_t index);
  /// New reachable paths are inserted at the index in their order; listed ones stay.
  bool insertItemsNewOnlyWithPathes(const std::vector<std::string>& paths, std::size_t index);

  void reloadContents() override {}
  void updateSubscriptions() override;
  void folderDidChange(const ODNotificationCenter::Notification& notification) override;
  /// Re-examines every entry against the disk (the delayed step of a change).
  void refreshEntries();

  /// Delay between a change on disk and the refresh it causes.
  static constexpr int kRefreshDelayMilliseconds = 500;

 private:
  explicit ODDropFolderItem(const Ptr& parent);
  void installEntries();
  void noteChanged(bool alsoParent);

  std::vector<Ptr> entries_;
  DelayedCallId pendingRefresh_ = 0;
  bool subscribed_ = false;
};

}  // namespace od
