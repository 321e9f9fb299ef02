// The container's search panel and the logical folders it fills: the results of the
// panel's search, the flat view of a folder tree and the versions of a document. Leaving the results while the panel
// is open closes the panel and makes the search a step of the window's history, so that
// Back shows the results again and searches once more.
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODFlatViewController.h"
#include "Browser/Controllers/ODVersionsViewController.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODSpotlightItem.h"
#include "Browser/FileSystemModel/BaseModel/ODVersionsFolderItem.h"

namespace od {

namespace {

// Adapter that passes the data source's navigation callback on to the container. It holds a plain
// reference, so it must not be called once the container is gone.
class SearchNavigation final : public ODItemDataSourceNavigationDelegate {
 public:
  explicit SearchNavigation(ODBrowserContainer& container) : container_(container) {}
  bool prepareSetCurrentItem(const ODItem::Ptr& item) override { return container_.prepareSetCurrentItem(item); }

 private:
  ODBrowserContainer& container_;
};

}  // namespace

void ODBrowserContainer::installSearchNavigation() {
  navigation_ = std::make_shared<SearchNavigation>(*this);
  // With no data source yet, the delegate is still created and kept, but this call attaches it to
  // nothing.
  if (dataSource_) dataSource_->setNavigationDelegate(navigation_);
}

// Silences the controllers without destroying them. The flat view and versions handlers are set
// only where those controllers are made, so an existing controller reports nothing more to the
// container after this.
void ODBrowserContainer::endSearchAndFlatView() {
  if (searchController_) {
    // The delegate goes first, so that a stop reported by the panel can no longer reach
    // searchControllerDidStop and the host.
    searchController_->setDelegate(nullptr);
    searchController_->stopSearch();
  }
  if (flatViewController_) {
    flatViewController_->setChangeHandler(nullptr);
    flatViewController_->stopSearch();
  }
  if (versionsViewController_) versionsViewController_->setChangeHandler(nullptr);
}

// Creates the link to the results folder on first use and returns null while there is no root
// item, in which case a later call tries again. The observer is added together with the cached
// folder, so it is registered once however often this is called.
std::shared_ptr<ODListFolderItem> ODBrowserContainer::resultsFolder() {
  // The search's results are the "Items Found" of the folder tree, which follows the
  // changes of their folders.
  if (!resultsFolder_ && dataSource_ && dataSource_->rootItem()) {
    resultsFolder_ = dataSource_->rootItem()->spotlightItem();
    // Results whose files went away leave the folder; the panel's count follows.
    std::weak_ptr<int> alive = lifetime_;
    resultsObserver_ = ODNotificationCenter::defaultCenter().addObserver(
        kODFolderDidChangeNotification,
        ODNotificationCenter::InfoObserver([this, alive](const ODNotificationCenter::Notification& n) {
          const ODItem::Ptr* folder = userInfoValue<ODItem::Ptr>(n.userInfo, kODFolderItemKey);
          // The lifetime check has to come first: the later conditions read members through the
          // captured this, which dangles once the container is destroyed. The null checks likewise
          // precede the dereference of the folder.
          if (alive.expired() || !folder || !*folder || *folder != resultsFolder_ || !searchController_) return;
          const auto* results = dynamic_cast<const ODFolderItem*>(folder->get());
          // While the panel gathers, the folder is being filled from the panel's own reports, so
          // its number of children is not fed back as a remaining count.
          if (!results || searchController_->isGathering()) return;
          searchController_->noteRemainingResults(std::size_t(results->numberOfChildrenOnlyVisible(false)));
          if (host_) host_->searchPanelDidChange();
        }),
        dataSource_->rootItem().get());
  }
  return resultsFolder_;
}

// Asking for the folder may create the flat view controller as a side effect. The result is null
// as long as that controller cannot be made.
std::shared_ptr<ODListFolderItem> ODBrowserContainer::flatFolder() {
  ODFlatViewController* flat = flatViewController();
  return flat ? flat->flatFolderItem() : nullptr;
}

// Unlike flatFolder, this never creates the controller. Without one the path is empty, which
// headerWasClosed takes as having nowhere to go back to.
std::string ODBrowserContainer::flatViewSourcePath() const {
  return flatViewController_ ? flatViewController_->sourcePath() : std::string();
}

ODFlatViewController* ODBrowserContainer::flatViewController() {
  if (!flatViewController_ && dataSource_ && dataSource_->rootItem()) {
    flatViewController_ = ODFlatViewController::make(dataSource_->rootItem()->flatFolderItem());
    if (!flatViewController_) return nullptr;
    std::weak_ptr<int> alive = lifetime_;
    flatViewController_->setChangeHandler([this, alive] {
      if (alive.expired()) return;
      // The handler serves every change of the header, and only an invisible header counts as
      // closed. The view then returns to the folder whose tree was flattened.
      if (!flatViewController_->isVisible()) headerWasClosed(flatViewController_->flatFolderItem(), flatViewSourcePath());
      if (host_) host_->flatHeaderDidChange();
    });
  }
  return flatViewController_.get();
}

ODVersionsViewController* ODBrowserContainer::versionsViewController() {
  if (!versionsViewController_ && dataSource_ && dataSource_->rootItem()) {
    versionsViewController_ = ODVersionsViewController::make(dataSource_->rootItem()->versionsFolderItem());
    if (!versionsViewController_) return nullptr;
    std::weak_ptr<int> alive = lifetime_;
    versionsViewController_->setChangeHandler([this, alive] {
      if (alive.expired()) return;
      // The way back here is the path noted by showVersions, since the versions belong to a
      // document and not to a folder tree.
      if (!versionsViewController_->isVisible())
        headerWasClosed(versionsViewController_->versionsFolderItem(), versionsReturnPath_);
      if (host_) host_->versionsHeaderDidChange();
    });
  }
  return versionsViewController_.get();
}

// Leaves a logical folder after its header was closed, but only if that folder is still the
// current item. A header hidden because another folder has already taken over must not navigate
// again. An empty return path leaves the folder shown.
void ODBrowserContainer::headerWasClosed(const ODItem::Ptr& folder, const std::string& returnPath) {
  if (!dataSource_ || !folder || dataSource_->currentItem() != folder) return;
  if (folder == flatFolder() && flatViewController_) flatViewController_->stopSearch();
  if (!returnPath.empty()) dataSource_->setCurrentPath(returnPath);
}

// The scope is chosen only when the panel is made. With a panel already open, the call changes
// neither scope nor text and at most moves the focus.
void ODBrowserContainer::showSearchController(bool focusField) {
  if (!searchController_) {
    searchController_ = std::make_shared<ODSearchController>();
    searchController_->setDelegate(this);
    // Its scope: the shown real folder; the results keep the panel's default; any other
    // logical folder, a camera or nothing shown searches the whole computer.
    const ODItem::Ptr item = currentItem();
    // The empty branch is deliberate and must stay ahead of the others: the results would
    // otherwise fall through to a branch that sets a scope.
    if (item && item == resultsFolder_) {
    } else if (item && flatViewController_ && item == flatViewController_->flatFolderItem()) {
      // The flat view stands for its source folder: a panel opened over the flat view of
      // /Work/Docs searches /Work/Docs.
      searchController_->setSearchPath(flatViewSourcePath());
    } else if (item && !item->isLogical() && !item->isICA()) {
      searchController_->setSearchPath(item->resolvedPath());
    } else {
      searchController_->setSearchPath(std::nullopt);
    }
    // The host receives a raw pointer while the container keeps ownership; removeSearchController
    // takes the pointer back with a null.
    if (host_) host_->setSearchPanel(searchController_.get());
  }
  if (focusField && host_) host_->focusSearchPanelField();
}

void ODBrowserContainer::showSearchControllerWithExternalSearchField(bool external) {
  // Noted before the next call, which may create the panel. Only a panel made here takes the
  // requested field mode; an open one keeps its own.
  const bool made = !searchController_;
  showSearchController(false);
  if (!searchController_) return;
  if (made) {
    searchController_->setExternalSearchField(external);
    if (host_) host_->searchPanelDidChange();
  }
  // The panel's actual mode decides, not the argument: if external is true but an open panel has
  // its own field, that field still gets the focus.
  if (!searchController_->hasExternalSearchField() && host_) host_->focusSearchPanelField();
}

void ODBrowserContainer::removeSearchController() {
  if (!searchController_) return;
  // Moving the pointer out empties the member at once, so anything called back from here on sees
  // no panel. The local copy keeps the panel alive until the host has let go of it.
  const std::shared_ptr<ODSearchController> panel = std::move(searchController_);
  panel->setDelegate(nullptr);
  panel->stopSearch();
  if (host_) host_->setSearchPanel(nullptr);
}

void ODBrowserContainer::loadResults(const std::vector<std::string>& paths) {
  if (const auto folder = resultsFolder()) folder->setItemsWithPathes(paths);
}

void ODBrowserContainer::searchControllerDidStartGathering(ODSearchController& panel) {
  logDebugMessage("%p did start search", static_cast<void*>(&panel));
  const auto folder = resultsFolder();
  if (!folder || !dataSource_) return;
  // Emptied before it is shown, so that the hits of an earlier search do not appear under the new
  // one.
  folder->setItemsWithPathes({});
  if (const ODItem::Ptr shown = dataSource_->currentItem(); shown != folder) {
    // A search repeated on the results skips this block and so keeps the earlier return item. The
    // flat folder is not recorded as a place to return to.
    if (shown && !(flatViewController_ && shown == flatViewController_->flatFolderItem())) searchReturn_ = shown;
    // prepareSetCurrentItem declines a move to the results folder, so showing it does not close
    // the panel that has just started.
    dataSource_->setCurrentItem(folder);
  }
  if (host_) host_->searchPanelDidChange();
}

void ODBrowserContainer::searchControllerGatheringProgress(ODSearchController& panel,
                                                           const std::vector<std::string>& results) {
  logDebugMessage("%p search progress", static_cast<void*>(&panel));
  loadResults(results);
  if (host_) host_->searchPanelDidChange();
}

void ODBrowserContainer::searchControllerDidFinish(ODSearchController& panel, const std::vector<std::string>& results) {
  logDebugMessage("%p did finish search", static_cast<void*>(&panel));
  loadResults(results);
  if (host_) host_->searchPanelDidChange();
}

void ODBrowserContainer::searchControllerDidStop(ODSearchController& panel) {
  logDebugMessage("%p did stop", static_cast<void*>(&panel));
  if (host_) host_->searchPanelDidChange();
}

void ODBrowserContainer::searchControllerDidChange(ODSearchController& panel) {
  // Reports from a panel that is no longer the container's current one are ignored.
  if (&panel != searchController_.get()) return;
  logDebugMessage("%p did change", static_cast<void*>(&panel));
  if (host_) host_->searchPanelDidChange();
}

void ODBrowserContainer::searchControllerWantsClose(ODSearchController& panel) {
  if (&panel != searchController_.get()) return;
  logDebugMessage("%p wants close", static_cast<void*>(&panel));
  // Copied before the removal, which can destroy the object that panel refers to.
  const std::optional<std::string> searched = panel.searchPath();
  const ODItem::Ptr back = searchReturn_.lock();
  removeSearchController();
  // Done on the results goes back to the folder searched (the one shown before, or the
  // search's folder when that one is gone).
  if (leavingResults_ || !dataSource_ || !resultsFolder_ || dataSource_->currentItem() != resultsFolder_) return;
  // The remembered item is used only while it is still in the tree. With neither that item nor a
  // searched path, as after a search of the whole computer, the results stay shown. The panel is
  // already gone here, so this move registers no search step.
  if (back && dataSource_->rootItem() && dataSource_->rootItem()->hasItem(back))
    dataSource_->setCurrentItem(back);
  else if (searched)
    dataSource_->setCurrentPath(*searched);
}

// Returns true when it has registered the search as an undo step and closed the panel, and false
// when it did nothing. Going from /A to /B with the panel open gives true; a new item for /A while
// /A is shown gives false.
bool ODBrowserContainer::prepareSetCurrentItem(const ODItem::Ptr& item) {
  if (!searchController_ || !dataSource_ || (item && item == resultsFolder_)) return false;
  const ODItem::Ptr shown = dataSource_->currentItem();
  // A folder read anew is a new item of the same path, which takes the place of the shown
  // one at the next change of any folder (the results' own when a search starts): that is
  // no step away from the folder, and the search begun there goes on.
  if (item && shown && !item->isLogical() && !shown->isLogical() && !shown->path().empty() &&
      item->path() == shown->path())
    return false;
  // The search is copied by value before done is called, since closing may destroy the panel and
  // the undo step runs much later.
  const std::string text = searchController_->searchForString();
  const std::optional<std::string> path = searchController_->searchPath();
  const bool thisMac = searchController_->searchThisMac();
  const std::vector<ODSearchCriterion> criteria = searchController_->criteria();
  std::weak_ptr<int> alive = lifetime_;
  dataSource_->undoManager().registerUndo([this, alive, shown, text, path, thisMac, criteria] {
    if (alive.lock()) setCurrentItemAndStartSearch(shown, text, path, thisMac, criteria);
  });
  // The flag keeps searchControllerWantsClose from going back to the searched folder while the
  // data source is already on its way to another item.
  leavingResults_ = true;
  searchController_->done();
  leavingResults_ = false;
  return true;
}

// Restores a search in order: first the item, then a panel, then its scope and terms. An open
// panel is reused.
void ODBrowserContainer::setCurrentItemAndStartSearch(const ODItem::Ptr& item, const std::string& text,
                                                      const std::optional<std::string>& path, bool thisMac,
                                                      const std::vector<ODSearchCriterion>& criteria) {
  if (!dataSource_) return;
  // The results are no entry of the tree: they are made current as they are.
  if (item && (item == resultsFolder_ || (flatViewController_ && item == flatViewController_->flatFolderItem())))
    dataSource_->setCurrentItem(item);
  else if (item)
    dataSource_->undoToCurrentItem(item);
  showSearchController(false);
  if (!searchController_) return;
  // Replaces the scope that showSearchController may have derived from the shown item; an empty
  // optional restores a search of the whole computer.
  searchController_->setSearchPath(path);
  searchController_->setSearchThisMac(thisMac);
  // The rows come back with the text, and the search runs once with both.
  searchController_->setCriteria(criteria);
  searchController_->setSearchForString(text);
  if (host_) host_->searchPanelDidChange();
}

void ODBrowserContainer::showInFlatView() {
  const ODItem::Ptr item = currentItem();
  if (!item || item->isLogical() || item->isICA() || !dataSource_) return;
  ODFlatViewController* flat = flatViewController();
  if (!flat) return;
  // The panel's search would fill the list at the same time.
  if (searchController_) searchController_->stopSearch();
  // An earlier flat search is stopped before its source path and list are changed under it.
  flat->stopSearch();
  flat->setSourcePath(item->resolvedPath());
  const std::shared_ptr<ODFlatFolderItem> folder = flat->flatFolderItem();
  folder->setFiles({});
  // The folder becomes current before the versions header is hidden. If hiding reports a close,
  // headerWasClosed then finds the versions folder no longer current and does not navigate away.
  dataSource_->setCurrentItem(folder);
  if (versionsViewController_) versionsViewController_->setVisible(false);
  flat->setVisible(true);
  flat->startSearch();
}

// Works on the first file item in the selection and passes over other kinds of item. A file
// without versions ends in the alert, before the shown folder or any header has changed.
void ODBrowserContainer::showVersions() {
  std::shared_ptr<ODFileItem> file;
  if (const std::shared_ptr<ODBrowserItemView> view = currentView())
    for (const ODItem::Ptr& item : view->selectedItems())
      if ((file = std::dynamic_pointer_cast<ODFileItem>(item))) break;
  ODVersionsViewController* versions = versionsViewController();
  if (!file || !versions || !dataSource_) return;
  if (file->versions().empty()) {
    HostAlert alert;
    alert.message = getLocalizedString("Selected document has no versions yet.");
    alert.buttons = {getLocalizedString("OK")};
    hostServices().alert(alert);
    return;
  }
  const ODItem::Ptr shown = dataSource_->currentItem();
  // Opening versions again from the versions folder keeps the earlier path: from /Docs to one
  // document's versions and on to another's, closing still returns to /Docs.
  if (shown && shown != versions->versionsFolderItem() && shown != flatFolder()) versionsReturnPath_ = shown->path();
  versions->setOriginalFileItem(file);
  // As in showInFlatView, the new folder is made current before the other header is hidden, so
  // that closing the flat header cannot lead back to its source folder.
  dataSource_->setCurrentItem(versions->versionsFolderItem());
  if (flatViewController_) {
    flatViewController_->stopSearch();
    flatViewController_->setVisible(false);
  }
  versions->setVisible(true);
  if (host_) host_->versionsHeaderDidChange();
}

// Shows a given list of paths in the root's spotlight item, the same folder the panel's search
// fills, without opening a panel. If that folder is already current, only its contents change.
void ODBrowserContainer::showItemsFound(const std::vector<std::string>& paths) {
  if (!dataSource_ || !dataSource_->rootItem()) return;
  const std::shared_ptr<ODSpotlightItem> found = dataSource_->rootItem()->spotlightItem();
  found->setItemsWithPathes(paths);
  if (dataSource_->currentItem() != found) dataSource_->setCurrentItem(found);
}

}  // namespace od
