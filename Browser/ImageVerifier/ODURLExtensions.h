// The file-system helpers the verifier and the folder tree share: folders of paths, names,
// resolving links, visibility and labels, and a presenter that tells its delegate when its
// item is deleted or moved. Paths are plain absolute paths; on this system the aliases of
// the classic file system are symbolic links, so resolving a path follows its chain of
// links (a Mac alias file is an ordinary file here).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Browser/Caches/ODFileSystemListener.h"

namespace od {

/// The path itself when it is an existing folder, else its parent when that is one, else none.
std::optional<std::string> directoryURL(const std::string& path);
/// Null unless url is a file path or file URL; else the item's directoryURL with the name
/// appended (the folder alone for an empty name).
std::optional<std::string> URLByChangingFileName(const std::string& url, const std::string& name);
/// The last path component of an existing item that is not a folder; empty otherwise.
std::string fileName(const std::string& path);

/// The path with its symbolic links resolved, as far as the path exists (a missing tail is
/// kept as written); none for an empty path. A chain of links that comes back to itself is
/// logged ("Alias at URL '…' points to itself") and answers the path as given.
std::optional<std::string> fileURLByResolvingPath(const std::string& path, bool doMount = false);
/// The same for an item's path (the verifier's scans use it on every entry).
std::optional<std::string> URLByResolvingSymlinksAndAliasInPath(const std::string& path, bool doMount = false,
                                                                bool resolveAliasChains = false);

/// Visible: the name does not begin with a full stop and the item is not flagged invisible;
/// folder: the item is a directory. Both false when the item cannot be read.
void getIsFileVisible(const std::string& path, bool* visible, bool* isFolder);
/// Equal addresses; or the same scheme and host ignoring case with equal paths, ports and
/// queries (a part missing on both sides counts as equal).
bool isEquivalent(const std::string& a, const std::string& b);
/// The item's label colour as "#rrggbb" by its label number (1 gray ... 7 orange); none for
/// no label, an unknown number or an item that cannot be read.
std::optional<std::string> labelColor(const std::string& path);

/// Watches one item and tells its delegate when the item is deleted or moved. It watches
/// the item's folder through the shared file-system listener; when the item's name is gone
/// from the folder, the folder is searched for the same file (device and file number): found,
/// the item was moved (renamed) there; not found, it was deleted. Moves to another folder
/// read as deletions.
class ODFilePresenter;
class ODFilePresenterDelegate {
 public:
  virtual ~ODFilePresenterDelegate() = default;
  /// The item was deleted; the delegate runs the completion (null error: accepted).
  virtual void presentedItemAccommodateDeletion(ODFilePresenter& presenter,
                                                const std::function<void(const std::string* error)>& completion) {
    (void)presenter;
    completion(nullptr);
  }
  virtual void presentedItemDidMoveToURL(ODFilePresenter& presenter, const std::string& url) {
    (void)presenter;
    (void)url;
  }
  /// The item's contents changed in place (its modification time or size).
  virtual void presentedItemDidChange(ODFilePresenter& presenter) { (void)presenter; }
};

class ODFilePresenter : public ODFileSystemObserver, public std::enable_shared_from_this<ODFilePresenter> {
 public:
  /// A presenter of the item; start() registers it with the listener.
  static std::shared_ptr<ODFilePresenter> make(const std::string& url, std::weak_ptr<ODFilePresenterDelegate> delegate,
                                               ODFileSystemListener* listener = nullptr);
  ~ODFilePresenter() override;
  void start();
  void stop();

  /// The item as it was given (not changed by a move).
  const std::string& presentedItemURL() const { return url_; }
  std::shared_ptr<ODFilePresenterDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ODFilePresenterDelegate> delegate) { delegate_ = std::move(delegate); }

  /// What the watch decided, also called by tests.
  void accommodatePresentedItemDeletion(const std::function<void(const std::string* error)>& completion);
  void presentedItemDidMoveToURL(const std::string& url);

  void folderDidChange(const ODNotificationCenter::Notification& notification) override;

 private:
  ODFilePresenter(std::string url, std::weak_ptr<ODFilePresenterDelegate> delegate, ODFileSystemListener* listener);
  std::string url_;
  std::string current_;  // where the item is now, followed through renames
  std::weak_ptr<ODFilePresenterDelegate> delegate_;
  ODFileSystemListener* listener_;
  std::uint64_t device_ = 0, inode_ = 0;
  std::int64_t modifiedNanoseconds_ = 0, size_ = 0;
  bool gone_ = false;
};

}  // namespace od
