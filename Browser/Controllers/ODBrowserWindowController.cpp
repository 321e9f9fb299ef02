/*
 * Switches a browser window between its two containers and keeps its state for the next launch.
 * awakeFromNib() places the window, puts the browser container on show and starts watching its
 * folder; from then on questions about path, item and tab go to currentContainer_. Changes of mode
 * or folder end in invalidateRestorableState(), which writes the encoded state under the window's
 * identifier. At launch restoreWindows() reads those entries back and gives each new controller
 * the old identifier before decoding. Once windowWillClose() has set closed_, nothing more is
 * saved.
 */
#include "Browser/Controllers/ODBrowserWindowController.h"

#include <filesystem>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

namespace od {

namespace {

UserDefaults& windowDefaults() { return UserDefaults::standardUserDefaults(); }

// A setting that was never stored counts as on; only a stored false turns restoring off.
bool restoresWindows() {
  return windowDefaults().objectForKey("ODRestoreWindows").isNull() || windowDefaults().boolForKey("ODRestoreWindows");
}

// Gives "ODBrowserFrame", the one key shared by all browser windows, read in awakeFromNib() and
// written in windowWillClose().
std::string frameKey() { return std::string(ODBrowserWindowController::kAutosaveFrameName) + "Frame"; }

}  // namespace

// The host is held as a plain pointer and isn't owned, so it must outlive its use here. No
// container is on show until awakeFromNib().
ODBrowserWindowController::ODBrowserWindowController(ODBrowserWindowHost* window,
                                                     std::shared_ptr<ODBrowserContainer> browserContainer)
    : window_(window), browserContainer_(std::move(browserContainer)) {}

// The observers go first, because their callbacks capture this. The data source is fetched before
// the container is let go and unregisters its own observers last, after the container has been
// told it is leaving and has lost its pointer to this controller.
ODBrowserWindowController::~ODBrowserWindowController() {
  unregisterObserversForUserDefaults();
  if (folderObserver_) ODNotificationCenter::defaultCenter().removeObserver(folderObserver_);
  ODItemDataSource::Ptr dataSource = browserContainer_ ? browserContainer_->activeDataSource() : nullptr;
  if (dataSource) dataSource->setupBackwardForwardSegmentedControlTo({});
  if (currentContainer_) {
    currentContainer_->containerWillRemoveFromSuperContainer();
    currentContainer_->setWindowController(nullptr);
    currentContainer_.reset();
  }
  if (dataSource) dataSource->unregisterObservers();
}

std::optional<ODBrowserScreen> ODBrowserWindowController::primaryScreen(const std::vector<ODBrowserScreen>& screens) {
  return browserPrimaryScreen(screens, windowDefaults());
}

// registerObserversForUserDefaults() treats any key other than "externalEditorPaths" as the
// open-with setting, so a third key here needs its own case there.
const std::vector<std::string>& ODBrowserWindowController::keyPathsForFolderAccess() {
  static const std::vector<std::string> keys = {"externalEditorPaths", "browserOpenWithApplicationPath"};
  return keys;
}

void ODBrowserWindowController::registerObserversForUserDefaults() {
  // A second call while observers are in place does nothing; otherwise each change would be
  // announced twice.
  if (!folderAccessObservers_.empty() || !defaultsObservers_.empty()) return;
  // The callbacks copy this lambda and with it the pointer to the controller, so their tokens have
  // to be removed before the controller goes.
  const auto announce = [this](const char* key) {
    willChangeValueForKey(key);
    didChangeValueForKey(key);
  };
  for (const std::string& key : keyPathsForFolderAccess()) {
    // Points to a string literal, which lives as long as the program, so the callback may keep the
    // bare pointer.
    const char* announced =
        key == "externalEditorPaths" ? "areExternalEditorsAvailable" : "isOpenWithApplicationAvailable";
    folderAccessObservers_.push_back(
        browserCommandServices().observeFolderAccess(key, [announce, announced] { announce(announced); }));
  }
  defaultsObservers_.push_back(addUserDefaultsObserver(windowDefaults(), "ODRestoreWindows", [this](const std::string&) {
    restorable_ = restoresWindows();
  }));
  defaultsObservers_.push_back(addUserDefaultsObserver(windowDefaults(), "ODBrowserContextMenuShowPath",
                                                       [announce](const std::string&) { announce("showFilePathInfo"); }));
}

void ODBrowserWindowController::unregisterObserversForUserDefaults() {
  // A token of 0 stands for no observer and is skipped. Clearing both lists is also what lets
  // registerObserversForUserDefaults() run again.
  for (std::uint64_t token : folderAccessObservers_)
    if (token) browserCommandServices().removeFolderAccessObserver(token);
  folderAccessObservers_.clear();
  for (std::uint64_t token : defaultsObservers_) removeUserDefaultsObserver(token);
  defaultsObservers_.clear();
}

void ODBrowserWindowController::awakeFromNib() {
  restorable_ = restoresWindows();
  registerObserversForUserDefaults();
  const std::optional<std::string> stored = windowDefaults().stringForKey(frameKey());
  const std::optional<ODBrowserRect> frame = stored ? browserRectFromString(*stored) : std::nullopt;
  // A frame that is missing and one that can't be parsed end the same way, with a zoomed window. A
  // stored frame is first fitted to the browser's screen, since the screens may have changed; with
  // no screen an empty rectangle is passed.
  if (frame) {
    const std::optional<ODBrowserScreen> screen = primaryScreen(window_->screens());
    window_->setFrame(fitBrowserFrame(*frame, screen ? screen->visibleFrame : ODBrowserRect{}));
  } else {
    window_->zoom();
  }
  // Comes after the frame is set, so the container moves into a window that already has its size.
  // With no earlier container there is no cross-fade.
  setCurrentContainer(browserContainer_);
  // The kept state follows the folder on show (the container names the window).
  if (ODItemDataSource::Ptr dataSource = browserContainer_->activeDataSource())
    folderObserver_ = ODNotificationCenter::defaultCenter().addObserver(
        kODBrowserDidChangeParentFolder, [this](const std::string&, ODNotificationCenter::Sender) {
          // Only notices sent by this data source arrive here, so folder changes in other windows
          // don't save this one.
          invalidateRestorableState();
        },
        dataSource.get());
}

// The container hears of it before the window appears. Saving afterwards gives a restorable window
// its identifier and first entry, if it has none yet.
void ODBrowserWindowController::showWindow() {
  if (currentContainer_) currentContainer_->windowWillShow();
  window_->show();
  invalidateRestorableState();
}

// Never returns null: if there is no maker, or it returns nothing, the plain container steps in.
// The result is kept, so the maker isn't asked again.
const std::shared_ptr<ODConvertModifyContainerBase>& ODBrowserWindowController::convertModifyContainer() {
  if (!convertModifyContainer_ && convertModifyMaker_) convertModifyContainer_ = convertModifyMaker_();
  if (!convertModifyContainer_) convertModifyContainer_ = std::make_shared<ODConvertModifyContainerBase>();
  return convertModifyContainer_;
}

// The old container is told it is leaving and loses its controller before the new one is attached,
// so the two never both point here. The state isn't saved here; callers that want that do it
// themselves. A null container is accepted and leaves the window without one.
void ODBrowserWindowController::setCurrentContainer(const std::shared_ptr<ODBrowserBaseContainer>& next) {
  const std::shared_ptr<ODBrowserBaseContainer> old = currentContainer_;
  if (next == old) return;
  // The tab belongs to the container, so swapping containers changes "currentTab" too. The early
  // return above keeps this notice paired with the one at the end.
  willChangeValueForKey("currentTab");
  if (old) {
    old->containerWillRemoveFromSuperContainer();
    old->setWindowController(nullptr);
  }
  const bool nextIsConvert = next && next == convertModifyContainer_;
  const bool oldIsConvert = old && old == convertModifyContainer_;
  // Fades from any container to convert-and-modify, and from there back to the browser. It starts
  // while currentContainer_ is still the old one.
  if (old && (nextIsConvert || (oldIsConvert && next == browserContainer_))) window_->crossFade(0.25);
  currentContainer_ = next;
  // The host learns of the new content before the container is told that it has moved in.
  if (next) window_->containerDidChange(nextIsConvert);
  if (next) {
    next->setWindowController(this);
    next->containerDidMoveToSuperContainer();
  }
  // With no container, or one of neither kind, the flow segment stays as it was.
  if (next && next == browserContainer_) {
    window_->setFlowSegmentEnabled(true);
  } else if (nextIsConvert) {
    window_->setFlowSegmentEnabled(false);
  }
  didChangeValueForKey("currentTab");
}

// The first test matters when both pointers are null, which would otherwise compare equal and
// count as browser mode.
bool ODBrowserWindowController::isBrowserMode() const {
  return currentContainer_ && currentContainer_ == browserContainer_;
}

bool ODBrowserWindowController::isConvertModifyMode() const {
  return convertModifyContainer_ && currentContainer_ == convertModifyContainer_;
}

void ODBrowserWindowController::convertAndModify() {
  switchToConvertAndModifyMode(std::nullopt, std::nullopt);
  invalidateRestorableState();
}

// A side without a path takes the browser container's folder. Both sides are set before the
// switch, so the container comes on show with its folders in place. This also happens when it is
// already on show: calling convertAndModify() again hands it the browser's folder for both sides.
void ODBrowserWindowController::switchToConvertAndModifyMode(const std::optional<std::string>& left,
                                                              const std::optional<std::string>& right) {
  const std::shared_ptr<ODConvertModifyContainerBase>& container = convertModifyContainer();
  const std::optional<std::string> path = browserContainer_->currentPath();
  container->setLeftCurrentPath(left ? left : path);
  container->setRightCurrentPath(right ? right : path);
  setCurrentContainer(container);
}

void ODBrowserWindowController::browser() {
  setCurrentContainer(browserContainer_);
  invalidateRestorableState();
}

void ODBrowserWindowController::browseRoot() {
  setCurrentContainer(browserContainer_);
  browserContainer_->browseRoot();
}

std::optional<std::string> ODBrowserWindowController::currentPath() const {
  return currentContainer_ ? currentContainer_->currentPath() : std::nullopt;
}

// Saves explicitly, because the folder observer watches only the browser container's data source.
void ODBrowserWindowController::setCurrentPath(const std::optional<std::string>& path) {
  if (currentContainer_) currentContainer_->setCurrentPath(path);
  invalidateRestorableState();
}

ODItem::Ptr ODBrowserWindowController::currentItem() const {
  return currentContainer_ ? currentContainer_->currentItem() : nullptr;
}

long ODBrowserWindowController::currentTab() const { return currentContainer_ ? currentContainer_->currentTab() : 0; }

// Both notices go out even if no container is on show or the tab stays the same.
void ODBrowserWindowController::setCurrentTab(long tab) {
  // The toolbar's view-mode control is bound to this key.
  willChangeValueForKey("currentTab");
  if (currentContainer_) currentContainer_->setCurrentTab(tab);
  didChangeValueForKey("currentTab");
}

ODItemDataSource::Ptr ODBrowserWindowController::activeDataSource() const {
  return currentContainer_ ? currentContainer_->activeDataSource() : nullptr;
}

ODItemDataSource::Ptr ODBrowserWindowController::dataSourceForPath(const std::string&) const {
  // The convert-and-modify container has no data sources of its own yet: every path is
  // the active one's.
  return activeDataSource();
}

// Compares whole file names, extension included: "c.jpg" finds /a/b/c.jpg, "c" doesn't. Without a
// match the selection is left alone.
void ODBrowserWindowController::setSelectedItem(const std::optional<std::string>& fileName) {
  std::shared_ptr<ODBrowserItemView> view = currentBrowserView();
  if (!fileName || !isBrowserMode() || !view) return;
  ODItemDataSource::Ptr dataSource = browserContainer_->activeDataSource();
  const long count = dataSource->numberOfItemsInBrowserView();
  for (long i = 0; i < count; ++i)
    if (ODItem::Ptr item = dataSource->browserViewObjectAtIndex(i);
        item && std::filesystem::path(item->path()).filename() == *fileName) {
      view->selectItemAlone(item);
      return;
    }
}

ODBrowserRestorableState ODBrowserWindowController::restorableState() const {
  ODBrowserRestorableState state;
  // Either the two convert-and-modify paths or the browser path is filled in, never both. Root
  // path and drop area are kept in both modes.
  state.isConvertAndModify = isConvertModifyMode();
  if (state.isConvertAndModify) {
    state.convertAndModifyLeftPath = convertModifyContainer_->leftCurrentPath();
    state.convertAndModifyRightPath = convertModifyContainer_->rightCurrentPath();
  } else {
    state.browserPath = browserContainer_->currentPath();
  }
  state.browserRootPath = browserContainer_->rootPath();
  state.dropAreaContent = dropAreaPaths_;
  return state;
}

PropertyValue ODBrowserWindowController::encodeRestorableState() const {
  return encodeBrowserRestorableState(restorableState(), windowDefaults());
}

// The value is decoded into a local copy first, so the saves that happen on the way can't disturb
// what is still to be restored; the last line saves the complete result.
void ODBrowserWindowController::decodeRestorableState(const PropertyValue& value) {
  const ODBrowserRestorableState state = decodeBrowserRestorableState(value);
  // The kept root is used only if automatic discovery was explicitly stored as off. A missing
  // setting counts as on, and the root is then left alone.
  const PropertyValue discovery = windowDefaults().objectForKey("ODBrowserAutomaticVolumesDiscovery");
  if (!discovery.isNull() && !windowDefaults().boolForKey("ODBrowserAutomaticVolumesDiscovery") && state.browserRootPath)
    browserContainer_->setRootPath(*state.browserRootPath);
  if (state.isConvertAndModify) {
    // Makes the container and gives both sides the browser's folder; the kept paths then replace
    // it.
    convertAndModify();
    if (convertModifyContainer_) {
      convertModifyContainer_->setLeftCurrentPath(state.convertAndModifyLeftPath);
      convertModifyContainer_->setRightCurrentPath(state.convertAndModifyRightPath);
    }
  } else {
    browserContainer_->setCurrentPath(state.browserPath);
  }
  // Kept paths that no longer exist are dropped, and one that can't be checked counts as gone. The
  // rest go before those already there: kept [a, b] with b deleted, added to [c], gives [a, c].
  std::vector<std::string> present;
  std::error_code error;
  for (const std::string& path : state.dropAreaContent)
    if (std::filesystem::exists(path, error)) present.push_back(path);
  dropAreaPaths_.insert(dropAreaPaths_.begin(), present.begin(), present.end());
  // Called after the list is complete, and only if something came back, so the handler can read
  // dropAreaPaths().
  if (dropAreaRestored_ && !present.empty()) dropAreaRestored_();
  invalidateRestorableState();
}

void ODBrowserWindowController::setDropAreaPaths(std::vector<std::string> paths) {
  // An equal list, order included, isn't saved again.
  if (paths == dropAreaPaths_) return;
  dropAreaPaths_ = std::move(paths);
  invalidateRestorableState();
}

void ODBrowserWindowController::invalidateRestorableState() {
  // The setting is read afresh besides the restorable_ flag. The closed_ test keeps a late change
  // from writing back an entry that windowWillClose() removed.
  if (!restorable_ || closed_ || !restoresWindows()) return;
  // The identifier is made at the first save, so a window that is never saved has none.
  if (restorationIdentifier_.empty()) restorationIdentifier_ = ODBrowserWindowsStore::shared().makeIdentifier();
  ODBrowserWindowsStore::shared().saveWindow(restorationIdentifier_, encodeRestorableState());
}

void ODBrowserWindowController::restoreWindows(const std::function<ODBrowserWindowController*()>& addNewBrowser) {
  if (!restoresWindows()) return;
  // Only the value 0, which a missing setting also gives, lets windows be restored.
  if (ODUserDefaults::sharedUserDefaults()->integerForKey("openBrowserUponLaunch") != 0) return;
  ODBrowserWindowsStore& store = ODBrowserWindowsStore::shared();
  for (const auto& [identifier, state] : store.load()) {
    // Entries written by this run's own windows are skipped, or each would be opened a second
    // time.
    if (store.isOwnWindow(identifier)) continue;
    store.adoptIdentifier(identifier);
    ODBrowserWindowController* controller = addNewBrowser();
    // Without a controller the loop ends; the entries not yet reached stay in the store.
    if (!controller) return;
    // The earlier window's entry is this one's now.
    const std::string made = controller->restorationIdentifier_;
    // Making the window may already have saved it under an identifier of its own. If that was B
    // and the kept entry is A, the window takes A and entry B is removed, so it isn't kept twice.
    // Decoding follows, so that its saves go to A.
    controller->restorationIdentifier_ = identifier;
    if (!made.empty() && made != identifier) ODBrowserWindowsStore::shared().removeWindow(made);
    controller->decodeRestorableState(state);
  }
}

void ODBrowserWindowController::forgetEarlierWindows() {
  ODBrowserWindowsStore& store = ODBrowserWindowsStore::shared();
  for (const auto& entry : store.load())
    if (!store.isOwnWindow(entry.first)) store.removeWindow(entry.first);
}

// The convert-and-modify container is asked even when the browser is on show, as it may still hold
// work. If it was never made, nothing stands in the way.
bool ODBrowserWindowController::windowShouldClose() {
  if (closed_ || browserCommandServices().applicationIsTerminating()) return true;
  return !convertModifyContainer_ || convertModifyContainer_->mayCloseWindow();
}

void ODBrowserWindowController::windowWillClose() {
  // Makes a second close harmless: no second notification and no second removal.
  if (closed_) return;
  // Since all windows share this key, the last one closed decides where the next one opens.
  windowDefaults().setObject(browserStringFromRect(window_->frame()), frameKey());
  windowDefaults().synchronize();
  // Closed by the quitting application, the window comes back at the next launch as it
  // is now (its state taken before its parts wind down); closed by the user, it does not.
  const bool quitting = browserCommandServices().applicationIsTerminating();
  // Has to run before closed_ is set, as saving does nothing after that.
  if (quitting) invalidateRestorableState();
  if (currentContainer_) currentContainer_->windowWillClose();
  // What the window's thumbnails put in the store is committed when it closes.
  ODDatabaseManager::saveSharedChanges(false);
  closed_ = true;
  // Done with closed_ already true, so no later change can bring the entry back.
  if (!quitting && !restorationIdentifier_.empty()) ODBrowserWindowsStore::shared().removeWindow(restorationIdentifier_);
  // Posted last, when state, store and container are all settled for those who listen.
  ODNotificationCenter::defaultCenter().postNotificationName(kWindowWillCloseNotification, this);
}

void ODBrowserWindowController::windowDidBecomeMain() {
  if (currentContainer_) currentContainer_->windowDidBecomeMain();
}

void ODBrowserWindowController::windowDidResignMain() {
  if (currentContainer_) currentContainer_->windowDidResignMain();
}

}  // namespace od
