// The container's search panel and the logical folders it fills: the results of the
// panel's search and the flat view of a folder tree. Leaving the results while the panel
// is open closes the panel and makes the search a step of the window's history, so that
// Back shows the results again and searches once more.
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODSpotlightItem.h"

namespace od {

namespace {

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
  if (dataSource_) dataSource_->setNavigationDelegate(navigation_);
}

void ODBrowserContainer::endSearchAndFlatView() {
  if (searchController_) {
    searchController_->setDelegate(nullptr);
    searchController_->stopSearch();
  }
  flatGatherer_.reset();
}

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
          if (alive.expired() || !folder || !*folder || *folder != resultsFolder_ || !searchController_) return;
          const auto* results = dynamic_cast<const ODFolderItem*>(folder->get());
          if (!results || searchController_->isGathering()) return;
          searchController_->noteRemainingResults(std::size_t(results->numberOfChildrenOnlyVisible(false)));
          if (host_) host_->searchPanelDidChange();
        }),
        dataSource_->rootItem().get());
  }
  return resultsFolder_;
}

std::shared_ptr<ODListFolderItem> ODBrowserContainer::flatFolder() {
  if (!flatFolder_ && dataSource_)
    flatFolder_ = ODListFolderItem::make(getLocalizedString("Flat View"), dataSource_->rootItem());
  return flatFolder_;
}

void ODBrowserContainer::showSearchController(bool focusField) {
  if (!searchController_) {
    searchController_ = std::make_shared<ODSearchController>();
    searchController_->setDelegate(this);
    // Its scope: the shown real folder; the results keep the panel's default; any other
    // logical folder, a camera or nothing shown searches the whole computer.
    const ODItem::Ptr item = currentItem();
    if (item && item == resultsFolder_) {
    } else if (item && flatFolder_ && item == flatFolder_) {
      searchController_->setSearchPath(flatSourcePath_);
    } else if (item && !item->isLogical() && !item->isICA()) {
      searchController_->setSearchPath(item->resolvedPath());
    } else {
      searchController_->setSearchPath(std::nullopt);
    }
    if (host_) host_->setSearchPanel(searchController_.get());
  }
  if (focusField && host_) host_->focusSearchPanelField();
}

void ODBrowserContainer::showSearchControllerWithExternalSearchField(bool external) {
  const bool made = !searchController_;
  showSearchController(false);
  if (!searchController_) return;
  if (made) {
    searchController_->setExternalSearchField(external);
    if (host_) host_->searchPanelDidChange();
  }
  if (!searchController_->hasExternalSearchField() && host_) host_->focusSearchPanelField();
}

void ODBrowserContainer::removeSearchController() {
  if (!searchController_) return;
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
  folder->setItemsWithPathes({});
  if (dataSource_->currentItem() != folder) dataSource_->setCurrentItem(folder);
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
  if (&panel != searchController_.get()) return;
  logDebugMessage("%p did change", static_cast<void*>(&panel));
  if (host_) host_->searchPanelDidChange();
}

void ODBrowserContainer::searchControllerWantsClose(ODSearchController& panel) {
  if (&panel != searchController_.get()) return;
  logDebugMessage("%p wants close", static_cast<void*>(&panel));
  removeSearchController();
}

bool ODBrowserContainer::prepareSetCurrentItem(const ODItem::Ptr& item) {
  if (!searchController_ || !dataSource_ || (item && item == resultsFolder_)) return false;
  const ODItem::Ptr shown = dataSource_->currentItem();
  const std::string text = searchController_->searchForString();
  const std::optional<std::string> path = searchController_->searchPath();
  const bool thisMac = searchController_->searchThisMac();
  const std::vector<ODSearchCriterion> criteria = searchController_->criteria();
  std::weak_ptr<int> alive = lifetime_;
  dataSource_->undoManager().registerUndo([this, alive, shown, text, path, thisMac, criteria] {
    if (alive.lock()) setCurrentItemAndStartSearch(shown, text, path, thisMac, criteria);
  });
  searchController_->done();
  return true;
}

void ODBrowserContainer::setCurrentItemAndStartSearch(const ODItem::Ptr& item, const std::string& text,
                                                      const std::optional<std::string>& path, bool thisMac,
                                                      const std::vector<ODSearchCriterion>& criteria) {
  if (!dataSource_) return;
  // The results are no entry of the tree: they are made current as they are.
  if (item && (item == resultsFolder_ || item == flatFolder_))
    dataSource_->setCurrentItem(item);
  else if (item)
    dataSource_->undoToCurrentItem(item);
  showSearchController(false);
  if (!searchController_) return;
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
  flatSourcePath_ = item->resolvedPath();
  const auto folder = flatFolder();
  folder->setItemsWithPathes({});
  dataSource_->setCurrentItem(folder);
  if (!flatGatherer_) flatGatherer_ = std::make_unique<ODFileGatherer>();
  std::weak_ptr<ODListFolderItem> weak = folder;
  const auto show = [weak](const std::vector<std::string>& found) {
    if (const auto f = weak.lock()) f->setItemsWithPathes(found);
  };
  flatGatherer_->start(flatSourcePath_, std::string(), std::chrono::milliseconds(500), {show, show},
                       ODListFolderItem::kMaximumItems);
}

void ODBrowserContainer::showItemsFound(const std::vector<std::string>& paths) {
  if (!dataSource_ || !dataSource_->rootItem()) return;
  const std::shared_ptr<ODSpotlightItem> found = dataSource_->rootItem()->spotlightItem();
  found->setItemsWithPathes(paths);
  if (dataSource_->currentItem() != found) dataSource_->setCurrentItem(found);
}

}  // namespace od
