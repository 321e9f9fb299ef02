// The flat view: every file of a folder tree (the folder and all its subfolders at any
// depth) as the contents of "Flat View", so that the browser's views, sorting and
// commands work on the whole tree at once.
//
// While the browser hides hidden entries, hidden folders are not entered (hidden files
// get their items, which the views filter like any other).
//
// A fill runs on a thread of its own and hands the files over in batches that
// grow with the list (the first after eleven files), so the views reload only a few
// times. Afterwards the controller watches every folder of the tree through the shared
// file-system listener and brings one folder up to date when it changes: files added,
// removed or changed, subfolders made (their files added, the folder watched) or deleted
// (their files removed). The header above the file area shows the fill's progress with
// a stop and a close control.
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

#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/FileSystemModel/BaseModel/ODVersionsFolderItem.h"

namespace od {

class ODFlatViewController : public ODFileSystemObserver, public std::enable_shared_from_this<ODFlatViewController> {
 public:
  /// The controller filling the folder; none without a folder.
  static std::shared_ptr<ODFlatViewController> make(const std::shared_ptr<ODFlatFolderItem>& folder);
  ~ODFlatViewController() override;
  ODFlatViewController(const ODFlatViewController&) = delete;
  ODFlatViewController& operator=(const ODFlatViewController&) = delete;

  static constexpr const char* kNibName = "ODFlatHeaderView";
  /// A fill stops once it has listed this many files (what it found stays shown).
  static constexpr std::size_t kMaximumFiles = ODListFolderItem::kMaximumItems;

  const std::shared_ptr<ODFlatFolderItem>& flatFolderItem() const { return folder_; }
  std::string sourcePath() const;
  void setSourcePath(const std::string& path);

  bool isSearching() const;
  /// NO asks a running fill to stop at its next entry.
  void setSearching(bool searching);
  bool isVisible() const { return visible_; }
  void setVisible(bool visible);

  std::vector<std::string> subscribedPaths() const;
  /// Replaces the watched folders (none: watches nothing).
  void setSubscribedPaths(const std::optional<std::vector<std::string>>& paths);
  /// Takes over another browser's flat view: its source, its watched folders, its
  /// visibility and its files.
  void clonePropertiesFromController(const ODFlatViewController& other);

  /// Starts a fill of the source folder on a thread of its own (a fill still running is
  /// stopped first and its files are not shown).
  void startSearch();
  /// The fill itself, on the calling thread.
  void searchFiles();
  void stopSearch() { setSearching(false); }
  /// The header's controls.
  void stopSearching() { stopSearch(); }
  void hideFlatHeaderView() { setVisible(false); }

  /// Appends the items to the folder.
  virtual void updateWithFiles(const std::vector<ODItem::Ptr>& items);
  /// Appends the waiting items when the batch rule says so; whether it did.
  bool updateWithFilesIfNeeded(const std::vector<ODItem::Ptr>& waiting);
  /// The batch rule: with shown files already listed, whether waiting ones are handed over.
  static bool shouldFlush(std::size_t shown, std::size_t waiting);
  /// The folder's progress and the header follow the searching flag (main thread).
  void updateProgressIndicator();

  /// A watched folder changed (main thread).
  void folderDidChange(const ODNotificationCenter::Notification& notification) override;
  /// Brings the files directly in the folder, and its subfolders, up to date.
  void refreshPath(const std::string& folder);
  /// Items for every file below the folder at any depth (packages whole), in listing order.
  std::vector<ODItem::Ptr> allFilesAtPath(const std::string& folder);

  /// Called on the main thread when the visibility or the searching flag changed (the
  /// browser shows or hides the header, the header its progress).
  void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

 protected:
  explicit ODFlatViewController(std::shared_ptr<ODFlatFolderItem> folder);

 private:
  void fill(std::uint64_t generation);
  /// A fill's batch for the folder: on the main thread, after what waits there. Batches
  /// that come while one waits join it, so the browser shows (and sorts) what arrived
  /// once per turn of its queue, however fast the walk goes.
  void handOver(std::vector<ODItem::Ptr> items, std::uint64_t generation);
  void takeHandOver();
  void clearFolder();
  void noteChange();

  std::shared_ptr<ODFlatFolderItem> folder_;
  mutable std::mutex lock_;
  std::string sourcePath_;
  std::vector<std::string> subscribedPaths_;
  bool searching_ = false;
  // searching_ for the fill's loop, which reads it before every entry without the lock.
  std::atomic<bool> searchingNow_{false};
  bool visible_ = false;
  // Each fill's number: a fill that is no longer the latest shows nothing more.
  std::atomic<std::uint64_t> generation_{0};
  std::weak_ptr<ODFileSystemObserver> subscription_;
  bool subscribed_ = false;
  std::thread fillThread_;
  // The batches waiting for the main thread (under lock_), and the fill they are of.
  std::vector<ODItem::Ptr> handedOver_;
  std::uint64_t handedOverGeneration_ = 0;
  bool handOverPending_ = false;
  std::function<void()> changeHandler_;
};

}  // namespace od
