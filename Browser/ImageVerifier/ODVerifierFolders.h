// The image verifier's tree of folders: ODFileSystemFolder is a folder whose sub-folders
// are listed when it is first loaded and again when the file-system listener tells of a
// change, and whose statistics come from the store, renewed whenever a file below it was
// checked. ODVerifierRootFolder is the invisible root whose folders are the root
// locations; it watches them with file presenters and tells when one was deleted or moved.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "Browser/ImageVerifier/ODURLExtensions.h"

namespace od {

inline constexpr const char* kODFSFolderChangedNotification = "ODFSFolderChangedNotification";
inline constexpr const char* kODFSFolderStatInfoChangedNotification = "ODFSFolderStatInfoChangedNotification";
inline constexpr const char* kODFSRootFolderChangedNotification = "ODFSRootFolderChangedNotification";
/// User info: the node (ODFileSystemFolder*), and for the root's notice the top folders
/// a presenter reported gone (std::vector<ODFileSystemFolder*>).
inline constexpr const char* kODFSFolderKey = "ODFSFolderKey";
inline constexpr const char* kODFSRootFolderRemovedItemsKey = "ODFSRootFolderRemovedItemsKey";

class ODFileSystemFolder : public ODFileSystemObserver, public std::enable_shared_from_this<ODFileSystemFolder> {
 public:
  using Folders = std::vector<std::shared_ptr<ODFileSystemFolder>>;
  /// A node of the path below parent (null for a top folder's own parent, the root),
  /// registered with the listener and the checks' notices.
  static std::shared_ptr<ODFileSystemFolder> make(const std::string& path, ODFileSystemFolder* parent,
                                                  ODImageVerifierDBManager* store, ODFileSystemListener* listener);
  ~ODFileSystemFolder() override;

  ODFileSystemFolder* parent() const { return parent_; }
  const std::string& url() const { return url_; }
  bool visible() const { return visible_; }
  /// Absent until the node was first loaded.
  const std::optional<Folders>& folders() const { return folders_; }
  const std::optional<ODFolderStats>& statInfo() const { return statInfo_; }
  std::string resolvedPath() const;
  std::string fileName() const;
  std::string displayName() const { return fileName(); }
  /// The item path under which the store keeps the folder.
  std::string navigationPath() const;

  void reloadContentsIfNeeded();
  virtual void refresh();
  void recursiveRefresh();
  void update();
  void folderDidChange(const ODNotificationCenter::Notification& notification) override;
  /// A check of the file at the item path: the statistics are renewed when it lies below.
  void verifyItemUpdated(const std::string& itemPath);

  Folders foldersOnlyVisible(bool onlyVisible) const;
  bool hasFoldersOnlyVisible(bool onlyVisible) const;
  std::size_t numberOfFoldersOnlyVisible(bool onlyVisible) const;
  std::shared_ptr<ODFileSystemFolder> folderAtIndex(long index, bool onlyVisible) const;
  int displayNameCompare(const ODFileSystemFolder& other) const;

 protected:
  ODFileSystemFolder(std::string path, ODFileSystemFolder* parent, ODImageVerifierDBManager* store,
                     ODFileSystemListener* listener);
  void registerNode();
  void setFolders(Folders folders);
  void renewStatistics();
  ODImageVerifierDBManager* store_;
  ODFileSystemListener* listener_;

 private:
  std::string url_;
  ODFileSystemFolder* parent_;
  bool visible_ = false;
  bool registered_ = false;
  std::optional<Folders> folders_;
  std::optional<ODFolderStats> statInfo_;
  std::int64_t pendingRefreshes_ = 0;
  ODNotificationCenter::Token verifyToken_ = 0;
};

class ODVerifierRootFolder : public ODFileSystemFolder, public ODFilePresenterDelegate {
 public:
  static std::shared_ptr<ODVerifierRootFolder> make(ODImageVerifierDBManager* store, ODFileSystemListener* listener);
  ~ODVerifierRootFolder() override;

  const std::vector<std::shared_ptr<ODFilePresenter>>& presenterList() const { return presenters_; }
  /// Nodes for the paths that name folders (directly or through links).
  Folders folderItemsFromPathList(const std::vector<std::string>& paths);
  void setFoldersByPath(const std::vector<std::string>& paths);
  /// Inserts (loaded) nodes of the folders among the paths at the index; how many.
  std::size_t insertItemsByPath(const std::vector<std::string>& paths, std::size_t index);
  bool removeItems(const Folders& items);
  void moveItemsAtIndexes(const std::vector<std::size_t>& indexes, std::size_t index);
  void refresh() override;

  void presentedItemAccommodateDeletion(ODFilePresenter& presenter,
                                        const std::function<void(const std::string* error)>& completion) override;
  void presentedItemDidMoveToURL(ODFilePresenter& presenter, const std::string& url) override;
  /// Posts the root's notice with the top folders the presenter watched.
  void removeFolderByPresenter(const std::string& presentedURL);

 private:
  using ODFileSystemFolder::ODFileSystemFolder;
  void addPresentersForItems(const Folders& items);
  void releasePresentersForItems(const Folders& items);
  std::vector<std::shared_ptr<ODFilePresenter>> presenters_;
};

}  // namespace od
