/*
 * Keeps a tree of shared folder nodes in step with the disk, listing a node's children only once
 * it has been loaded. A change report reaches folderDidChange and leads to refresh, which compares
 * the disk with the known children, publishes the new list through setFolders and then asks the
 * store for statistics, whose answer posts a notice of its own. Parents own their children while
 * children point back with a raw pointer, and queued callbacks hold nodes weakly. The root takes
 * its list from given paths instead, and pairs the top folders with presenters that are released
 * and added along with them.
 */
#include "Browser/ImageVerifier/ODVerifierFolders.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/StringComparisons.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/ImageVerifier/VerifierPaths.h"

namespace od {

namespace {

namespace fs = std::filesystem;

void postNode(const char* name, ODFileSystemFolder* node) {
  ODNotificationCenter::defaultCenter().postNotificationName(name, node, {{kODFSFolderKey, node}});
}

}  // namespace

// ---- A folder ------------------------------------------------------------------------------

ODFileSystemFolder::ODFileSystemFolder(std::string path, ODFileSystemFolder* parent, ODImageVerifierDBManager* store,
                                       ODFileSystemListener* listener)
    : store_(store), listener_(listener), url_(std::move(path)), parent_(parent) {
  update();
}

std::shared_ptr<ODFileSystemFolder> ODFileSystemFolder::make(const std::string& path, ODFileSystemFolder* parent,
                                                             ODImageVerifierDBManager* store,
                                                             ODFileSystemListener* listener) {
  // Two steps, because weak_from_this() is still empty inside the constructor: the node must be
  // owned by a shared pointer before it can register itself.
  std::shared_ptr<ODFileSystemFolder> node(new ODFileSystemFolder(path, parent, store, listener));
  node->registerNode();
  return node;
}

void ODFileSystemFolder::registerNode() {
  const std::string resolved = resolvedPath();
  // With no path to watch, registered_ stays false, and the destructor then leaves the unset token
  // alone.
  if (resolved.empty()) return;
  registered_ = true;
  // The listener is given the resolved path, so a node reached through a link follows the folder
  // that really holds the entries.
  if (listener_) listener_->addObserver(weak_from_this(), resolved);
  verifyToken_ = ODNotificationCenter::defaultCenter().addObserver(
      kODVerifyItemUpdatedNotification,
      [weak = weak_from_this()](const ODNotificationCenter::Notification& n) {
        const auto it = n.userInfo.find(kODVerifyPathKey);
        if (it == n.userInfo.end()) return;
        const std::string* path = std::any_cast<std::string>(&it->second);
        if (auto self = weak.lock(); self && path) self->verifyItemUpdated(*path);
      });
}

ODFileSystemFolder::~ODFileSystemFolder() {
  if (!registered_) return;
  ODNotificationCenter::defaultCenter().removeObserver(verifyToken_);
  // The listener holds its observers weakly: a node gone is dropped by it.
}

std::string ODFileSystemFolder::resolvedPath() const {
  if (url_.empty()) return std::string();
  return URLByResolvingSymlinksAndAliasInPath(url_).value_or(std::string());
}

std::string ODFileSystemFolder::fileName() const { return verifier::splitPath(url_).second; }

// A top folder answers its own path; deeper nodes append their names to it, so links in the top
// path stay as written. If the top folder "/link" points to "/data/pics", its child has the url
// "/data/pics/a" but the navigation path "/link/a".
std::string ODFileSystemFolder::navigationPath() const {
  if (parent_ && parent_->parent()) return verifier::joinPath(parent_->navigationPath(), fileName());
  return url_;
}

void ODFileSystemFolder::update() { visible_ = !url_.empty() && isFileVisibleAtURL(url_); }

void ODFileSystemFolder::reloadContentsIfNeeded() {
  if (folders_) return;
  // The empty list marks the node as loaded; without it refresh() would return at once.
  folders_ = Folders{};
  refresh();
}

// The list is stored before the notice goes out, so observers that read folders() see the new one.
void ODFileSystemFolder::setFolders(Folders folders) {
  folders_ = std::move(folders);
  postNode(kODFSFolderChangedNotification, this);
}

void ODFileSystemFolder::refresh() {
  // A node never loaded ignores changes, which keeps the unopened parts of the tree unlisted.
  if (!folders_) return;
  const std::string resolved = resolvedPath();
  std::vector<std::pair<std::string, std::shared_ptr<ODFileSystemFolder>>> index;
  // Known children are matched by path and reused, so their own loaded sub-folders and statistics
  // survive the refresh. What is left in the index at the end is no longer listed and is dropped
  // from the tree.
  for (const auto& child : *folders_) index.emplace_back(child->url(), child);
  Folders kept;
  std::vector<std::string> added;
  std::error_code error;
  // The error-code forms keep an unreadable or vanished folder from throwing; the listing simply
  // ends there.
  for (fs::directory_iterator it(resolved, error), end; !error && it != end; it.increment(error)) {
    const std::string child = verifier::joinPath(resolved, it->path().filename().string());
    const std::string target = fileURLByResolvingPath(child).value_or(child);
    if (!verifier::isDirectoryPath(child) && !verifier::isDirectoryPath(target)) continue;
    if (isFilePackageAtPath(target)) continue;
    const auto found = std::find_if(index.begin(), index.end(), [&](const auto& e) { return e.first == child; });
    if (found != index.end()) {
      found->second->update();
      kept.push_back(found->second);
      index.erase(found);
    } else {
      added.push_back(child);
    }
  }
  for (const std::string& path : added) {
    // For example, in "/a/b" a link "up" to "/a" has the target "/a"; "/a/b" lies in it, so the
    // link is skipped. Otherwise its listing would lead back to "/a/b" without end.
    const std::string target = fileURLByResolvingPath(path).value_or(path);
    // A link to the folder itself or to an ancestor: no child, so no cycle.
    if (target == resolved || verifier::liesInFolder(resolved, target)) continue;
    kept.push_back(make(path, this, store_, listener_));
  }
  // Sorted before setFolders, since directory iteration gives no particular order.
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->displayNameCompare(*b) < 0; });
  setFolders(std::move(kept));
  renewStatistics();
}

void ODFileSystemFolder::renewStatistics() {
  if (!store_) return;
  // The answer may come after the node is gone, hence the weak capture; until it comes statInfo_
  // keeps its former value.
  store_->fetchFolderStatsAsync(navigationPath(), [weak = weak_from_this()](const ODFolderStats& stats) {
    if (auto self = weak.lock()) {
      self->statInfo_ = stats;
      postNode(kODFSFolderStatInfoChangedNotification, self.get());
    }
  });
}

void ODFileSystemFolder::recursiveRefresh() {
  // The node itself goes first, so the loop meets the new children and not the removed ones.
  // Children not yet loaded return from refresh() at once, which ends the descent there.
  refresh();
  if (folders_)
    for (const auto& child : *folders_) child->recursiveRefresh();
}

void ODFileSystemFolder::folderDidChange(const ODNotificationCenter::Notification& notification) {
  bool scanSubdirectories = false;
  if (auto it = notification.userInfo.find(kODFileSystemListenerMustScanSubdirectoriesKey);
      it != notification.userInfo.end())
    if (const bool* flag = std::any_cast<bool>(&it->second)) scanSubdirectories = *flag;
  if (scanSubdirectories) {
    recursiveRefresh();
    return;
  }
  // Any number of reports before the queued refresh runs make one refresh.
  if (pendingRefreshes_ == 0)
    performOnMainThread([weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        // Cleared before the refresh, so a report that arrives while it runs queues another
        // instead of being lost.
        self->pendingRefreshes_ = 0;
        self->refresh();
      }
    });
  ++pendingRefreshes_;
}

void ODFileSystemFolder::verifyItemUpdated(const std::string& itemPath) {
  if (url_.empty()) return;
  if (itemPath == url_ || verifier::liesInFolder(itemPath, url_)) renewStatistics();
}

ODFileSystemFolder::Folders ODFileSystemFolder::foldersOnlyVisible(bool onlyVisible) const {
  Folders out;
  if (!folders_) return out;
  for (const auto& child : *folders_)
    if (!onlyVisible || child->visible()) out.push_back(child);
  return out;
}

bool ODFileSystemFolder::hasFoldersOnlyVisible(bool onlyVisible) const {
  return folders_ && numberOfFoldersOnlyVisible(onlyVisible) > 0;
}

std::size_t ODFileSystemFolder::numberOfFoldersOnlyVisible(bool onlyVisible) const {
  return foldersOnlyVisible(onlyVisible).size();
}

std::shared_ptr<ODFileSystemFolder> ODFileSystemFolder::folderAtIndex(long index, bool onlyVisible) const {
  // The index counts within the filtered list: with children ".x" (hidden), "a" and "b", index 0
  // is "a" when only visible ones are asked for and ".x" otherwise.
  const Folders shown = foldersOnlyVisible(onlyVisible);
  if (index < 0 || std::size_t(index) >= shown.size()) return nullptr;
  return shown[std::size_t(index)];
}

int ODFileSystemFolder::displayNameCompare(const ODFileSystemFolder& other) const {
  const std::string a = displayName(), b = other.displayName();
  // Names that collate as equal are told apart by their bytes, so different names never compare as
  // 0 and their order does not vary between refreshes.
  if (const int loose = collateNames(a, b, true)) return loose;
  const int exact = std::strcmp(a.c_str(), b.c_str());
  return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

// ---- The root -------------------------------------------------------------------------------

std::shared_ptr<ODVerifierRootFolder> ODVerifierRootFolder::make(ODImageVerifierDBManager* store,
                                                                 ODFileSystemListener* listener) {
  // The root lists no folder of its own and follows nothing: it is not registered.
  return std::shared_ptr<ODVerifierRootFolder>(new ODVerifierRootFolder(std::string(), nullptr, store, listener));
}

ODVerifierRootFolder::~ODVerifierRootFolder() {
  for (const auto& presenter : presenters_) presenter->stop();
}

// Paths that lead to no folder are left out, so the result can be shorter than the input. Each
// node keeps the path as given, links included.
ODFileSystemFolder::Folders ODVerifierRootFolder::folderItemsFromPathList(const std::vector<std::string>& paths) {
  Folders out;
  for (const std::string& path : paths) {
    const std::string target = fileURLByResolvingPath(path).value_or(path);
    if (verifier::isDirectoryPath(path) || verifier::isDirectoryPath(target))
      out.push_back(ODFileSystemFolder::make(path, this, store_, listener_));
  }
  return out;
}

void ODVerifierRootFolder::setFoldersByPath(const std::vector<std::string>& paths) {
  // The old presenters are found through the old nodes, so they must go before the list is
  // replaced.
  if (folders()) releasePresentersForItems(*folders());
  Folders made = folderItemsFromPathList(paths);
  setFolders(made);
  addPresentersForItems(made);
}

std::size_t ODVerifierRootFolder::insertItemsByPath(const std::vector<std::string>& paths, std::size_t index) {
  Folders made = folderItemsFromPathList(paths);
  // Loaded before insertion, so the new nodes already have their sub-folders when setFolders posts
  // the change.
  for (const auto& node : made) node->reloadContentsIfNeeded();
  Folders all = folders().value_or(Folders{});
  // An index past the end appends.
  index = std::min(index, all.size());
  all.insert(all.begin() + std::ptrdiff_t(index), made.begin(), made.end());
  setFolders(std::move(all));
  addPresentersForItems(made);
  return made.size();
}

bool ODVerifierRootFolder::removeItems(const Folders& items) {
  Folders mine;
  // Null entries and nodes that are not top folders of this root are ignored; when none remain,
  // nothing changes and no notice is posted.
  for (const auto& item : items)
    if (item && item->parent() == this) mine.push_back(item);
  if (mine.empty() || !folders()) return false;
  releasePresentersForItems(mine);
  Folders left;
  for (const auto& node : *folders())
    if (std::find(mine.begin(), mine.end(), node) == mine.end()) left.push_back(node);
  setFolders(std::move(left));
  return true;
}

// The index counts in the list without the moved nodes. From A B C D, moving indexes 0 and 2 to 1
// leaves B D and gives B A C D. Moved nodes keep their relative order whatever the order of
// indexes, and indexes out of range match nothing.
void ODVerifierRootFolder::moveItemsAtIndexes(const std::vector<std::size_t>& indexes, std::size_t index) {
  if (!folders()) return;
  Folders all = *folders(), moved, rest;
  for (std::size_t i = 0; i < all.size(); ++i)
    (std::find(indexes.begin(), indexes.end(), i) != indexes.end() ? moved : rest).push_back(all[i]);
  index = std::min(index, rest.size());
  rest.insert(rest.begin() + std::ptrdiff_t(index), moved.begin(), moved.end());
  setFolders(std::move(rest));
}

// Only visibility is renewed here. The inherited version would list the root's empty path, find
// nothing and drop the top folders.
void ODVerifierRootFolder::refresh() {
  if (folders())
    for (const auto& node : *folders()) node->update();
}

void ODVerifierRootFolder::addPresentersForItems(const Folders& items) {
  // The presenters hold the root weakly, through this aliasing owner.
  const std::shared_ptr<ODFilePresenterDelegate> self(shared_from_this(), static_cast<ODFilePresenterDelegate*>(this));
  for (const auto& node : items) {
    std::vector<std::string> watched{node->url()};
    const std::string resolved = node->resolvedPath();
    // A top folder that is a link gets two presenters, one for the link and one for its target, so
    // the loss of either is noticed.
    if (!resolved.empty() && resolved != node->url()) watched.push_back(resolved);
    for (const std::string& url : watched) {
      auto presenter = ODFilePresenter::make(url, self, listener_);
      if (listener_) presenter->start();
      presenters_.push_back(std::move(presenter));
    }
  }
}

void ODVerifierRootFolder::releasePresentersForItems(const Folders& items) {
  for (auto it = presenters_.begin(); it != presenters_.end();) {
    // presentedItemURL() stays as given even after a rename, so it still matches the node.
    const std::string& url = (*it)->presentedItemURL();
    const bool theirs = std::any_of(items.begin(), items.end(), [&](const auto& node) {
      return url == node->url() || url == node->resolvedPath();
    });
    if (theirs) {
      (*it)->stop();
      it = presenters_.erase(it);
    } else {
      ++it;
    }
  }
}

void ODVerifierRootFolder::presentedItemAccommodateDeletion(ODFilePresenter& presenter,
                                                            const std::function<void(const std::string*)>& completion) {
  if (completion) completion(nullptr);
  // The url is copied because the presenter may be released before the queued call runs.
  performOnMainThread([weak = weak_from_this(), url = presenter.presentedItemURL()] {
    if (auto self = std::static_pointer_cast<ODVerifierRootFolder>(weak.lock())) self->removeFolderByPresenter(url);
  });
}

// A move is handled like a deletion: the new path is ignored and the folder is reported under its
// old one.
void ODVerifierRootFolder::presentedItemDidMoveToURL(ODFilePresenter& presenter, const std::string&) {
  performOnMainThread([weak = weak_from_this(), url = presenter.presentedItemURL()] {
    if (auto self = std::static_pointer_cast<ODVerifierRootFolder>(weak.lock())) self->removeFolderByPresenter(url);
  });
}

// The tree itself stays unchanged here; the nodes remain until removeItems or setFoldersByPath
// takes them out. The notice goes out even when no top folder matches, with an empty list.
void ODVerifierRootFolder::removeFolderByPresenter(const std::string& presentedURL) {
  std::vector<ODFileSystemFolder*> gone;
  if (folders())
    for (const auto& node : *folders())
      if (node->url() == presentedURL || node->resolvedPath() == presentedURL) gone.push_back(node.get());
  // The cast matters: receivers must read the value back by its exact stored type,
  // ODFileSystemFolder*, as in the other folder notices.
  ODNotificationCenter::defaultCenter().postNotificationName(kODFSRootFolderChangedNotification, this,
                                                             {{kODFSFolderKey, static_cast<ODFileSystemFolder*>(this)},
                                                              {kODFSRootFolderRemovedItemsKey, gone}});
}

}  // namespace od
