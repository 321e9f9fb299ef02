/*
 * Runs one browser window's content: item view tabs, folder pane, preview, drop area and quick
 * look. The base container handles quick look and item focus, and the derived one adds paths,
 * tabs, split views and stored settings. Containers share process-wide palettes, where each
 * registers a state under its own unique name; whichever name is active decides what a palette
 * shows once it is submitted. awakeFromNib must run before the container is shown, because it adds
 * the palette states that later calls look up. Showing then restores preview type, tab and drop
 * area, and removal saves the tab and paths and gives the palettes up.
 */
#include "Browser/Controllers/ODBrowserContainer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

namespace od {

namespace {

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Allocated once and never deleted, so the services stay usable even while other statics are being
// destroyed at exit. The members are optional callbacks, which is why callers test them before the
// call.
ODBrowserContainerServices& services() {
  static auto* installed = new ODBrowserContainerServices;
  return *installed;
}

// One observer serves all containers, so setting a new one replaces the previous one for every
// window.
ODBrowserBaseContainer::QuickLookObserver& quickLookObserver() {
  static auto* observer = new ODBrowserBaseContainer::QuickLookObserver;
  return *observer;
}

std::string autosaveKey(const char* suffix) { return std::string(ODBrowserContainer::kAutosaveFrameName) + suffix; }

// The fallback applies only when nothing is stored under the key; a stored false still wins over a
// fallback of true.
bool boolOr(const char* key, bool fallback) {
  return defaults().objectForKey(key).isNull() ? fallback : defaults().boolForKey(key);
}

}  // namespace

const ODBrowserContainerServices& browserContainerServices() { return services(); }
void installBrowserContainerServices(ODBrowserContainerServices s) { services() = std::move(s); }

// ---- Palettes -------------------------------------------------------------------------

ODBrowserNamedPalette* ODBrowserNamedPalette::quickLookPalette(bool create) {
  // Stays null until someone passes create as true. Callers that only want to inspect or clean up
  // pass false and must handle null.
  static ODBrowserNamedPalette* palette = nullptr;
  // Quick look's panel starts closed: it shows once the user asks for it.
  if (!palette && create) {
    palette = new ODBrowserNamedPalette;
    palette->setHidden(true);
  }
  return palette;
}

ODBrowserNamedPalette& ODBrowserNamedPalette::previewPalette() {
  static auto* palette = new ODBrowserNamedPalette;
  return *palette;
}

ODBrowserNamedPalette& ODBrowserNamedPalette::iptcPalette() {
  static auto* palette = new ODBrowserNamedPalette;
  return *palette;
}

void ODBrowserNamedPalette::removeState(const std::string& name) {
  states_.erase(name);
  // Without this the palette would keep naming a state that no longer exists, and code comparing
  // activeStateName would take it for a live owner.
  if (active_ == name) active_.clear();
}

// The pointer refers to the stored entry itself, so edits through it take effect directly, and it
// dangles once that name is removed. Unknown names give null.
ODBrowserNamedPalette::State* ODBrowserNamedPalette::state(const std::string& name) {
  auto it = states_.find(name);
  return it == states_.end() ? nullptr : &it->second;
}

// Changes to the active name or the hidden flags reach showing_ and shown_ only here, so callers
// change state first and submit last. Showing needs three things at once: an existing active
// state, that state not hidden, and the palette itself not hidden.
void ODBrowserNamedPalette::submit() {
  const State* active = state(active_);
  showing_ = active && !active->hidden && !hidden_;
  shown_ = showing_ ? active_ : std::string();
  if (submitted_) submitted_();
}

void ODBrowserNamedPalette::setListener(const std::string& name, std::function<void()> willClose) {
  listeners_[name] = std::move(willClose);
}

// Only the listener of the active state hears about the close; the other containers sharing the
// palette are not told.
void ODBrowserNamedPalette::paletteWillClose() {
  auto it = listeners_.find(active_);
  if (it != listeners_.end() && it->second) it->second();
}

// The counter is incremented before use, so the first name is ODBrowserContainer-1. Being atomic,
// it hands out distinct names even to concurrent callers.
std::string makeBrowserPaletteStateName() {
  static std::atomic<std::uint64_t> counter{0};
  return "ODBrowserContainer-" + std::to_string(++counter);
}

// Grows the rectangle by 12 below its y and 20 past its far edge. For y 100 and height 200 the
// result is y 88 and height 232, ending at 320 instead of 300.
ODBrowserRect browserQuickLookFadeRect(const ODBrowserRect& r) { return {r.x, r.y - 12, r.width, r.height + 32}; }

// ---- Layout rules -----------------------------------------------------------------------

ODBrowserContentStack stackBrowserContent(const ODBrowserRect& content, ODBrowserStackHeights h) {
  ODBrowserContentStack stack;
  double tabHeight = content.height - (h.flat + h.import + h.search + h.versions);
  // The tab view never gets less than 128, and the search view pays for it. With a content height
  // of 400, a search height of 300 and the rest zero, the tab view would get 100; it is raised to
  // 128 and search shrinks to 272.
  if (tabHeight < 128) {
    tabHeight = 128;
    h.search = content.height - 128;
  }
  stack.tabView = {content.x, content.y + h.import, content.width, tabHeight};
  stack.searchView = {content.x, stack.tabView.y + tabHeight, content.width, h.search};
  // The flat and versions views both start at this y, right after the search view, while the
  // import view sits at the content's own origin and pushes the tab view up by its height.
  const double above = stack.tabView.y + tabHeight + h.search;
  stack.flatView = {content.x, above, content.width, h.flat};
  stack.versionsView = {content.x, above, content.width, h.versions};
  stack.importView = {content.x, content.y, content.width, h.import};
  return stack;
}

double browserDropAreaDividerPosition(double fraction, double height) {
  // Written as a negated comparison so that NaN is caught along with zero and negative heights.
  if (!(height > 0)) return 0;
  if (!std::isfinite(fraction)) fraction = 0;
  // Keeps at least 96 for the drop area. At height 400 a fraction of 0.5 gives 200, but 0.9 would
  // leave only 40, so the divider goes to 304. At height 80 the subtraction gives -16, which the
  // clamp turns into 0.
  const double position = (1 - fraction) * height < 96 ? height - 96 : height * fraction;
  return std::clamp(position, 0.0, height);
}

double browserDropAreaDefaultDividerPosition(double height) {
  if (!(height > 0)) return 0;
  // The item views keep at least half the split.
  return std::max(height - kBrowserDropAreaDefaultHeight, height / 2);
}

double browserZoomFromValue(const PropertyValue& value) {
  double zoom = kBrowserZoomMinimum;
  if (const double* real = value.asReal())
    zoom = *real;
  else if (const std::int64_t* integer = value.asInteger())
    zoom = double(*integer);
  // Must come before the clamp, since std::clamp hands NaN back unchanged. Infinity also ends at
  // the minimum, not the maximum, as does a value that is neither real nor integer.
  if (!std::isfinite(zoom)) zoom = kBrowserZoomMinimum;
  return std::clamp(zoom, kBrowserZoomMinimum, kBrowserZoomMaximum);
}

// ---- Base container -------------------------------------------------------------------

ODBrowserBaseContainer::ODBrowserBaseContainer() : stateName_(makeBrowserPaletteStateName()) {
  // The callback captures this, so the token has to be kept and the observer removed in the
  // destructor.
  defaultsToken_ =
      addUserDefaultsObserver(defaults(), "ODBrowserQuickLookFullscreen", [this](const std::string&) {
        quickLookModeDidChange();
      });
  // Asking with true creates the shared palette if needed and registers this container's state, so
  // the listener can later fetch the palette with false and use it without a null test.
  quickLookPalette(true)->setListener(stateName_, [this] {
    ODBrowserNamedPalette* palette = quickLookPalette(false);
    palette->setHidden(true);
    palette->submit();
    quickLookDidChange();
  });
}

ODBrowserBaseContainer::~ODBrowserBaseContainer() {
  removeUserDefaultsObserver(defaultsToken_);
  // Goes through the static accessor on purpose: the member of the same name would add the state
  // again if it were absent.
  if (ODBrowserNamedPalette* palette = ODBrowserNamedPalette::quickLookPalette(false)) {
    palette->removeState(stateName_);
    palette->removeListener(stateName_);
  }
}

// Wraps the shared palette and adds this container's state on first use, so callers can activate
// the state straight away. Null comes back only when the palette does not exist and create is
// false.
ODBrowserNamedPalette* ODBrowserBaseContainer::quickLookPalette(bool create) const {
  ODBrowserNamedPalette* palette = ODBrowserNamedPalette::quickLookPalette(create);
  if (palette && !palette->hasState(stateName_)) {
    palette->addState(stateName_);
    palette->state(stateName_)->hasViewController = true;
  }
  return palette;
}

void ODBrowserBaseContainer::containerWillRemoveFromSuperContainer() {
  activeView_.reset();
  // The palette is hidden only while this container owns it, so removing one container does not
  // close a preview that belongs to another window.
  if (ODBrowserNamedPalette* palette = ODBrowserNamedPalette::quickLookPalette(false);
      palette && palette->activeStateName() == stateName_) {
    palette->setHidden(true);
    palette->submit();
    quickLookDidChange();
  }
}

void ODBrowserBaseContainer::windowDidBecomeMain() {
  if (!defaults().boolForKey("ODBrowserQuickLookFullscreen")) activateRegularQuickLookPreview();
}

void ODBrowserBaseContainer::windowDidResignMain() { deactivateRegularQuickLookPreview(); }

void ODBrowserBaseContainer::browserViewIsChangingResponderState(const std::shared_ptr<ODBrowserItemView>& view,
                                                                 bool becoming) {
  if (!canActivateBrowserView(view.get())) return;
  if (becoming) {
    // activeView_ follows focus and is cleared when that view resigns, whereas currentView_ keeps
    // the last view that had it. If view B takes over before view A resigns, the comparison below
    // keeps A's late notice from clearing B.
    activeView_ = view;
    currentView_ = view;
  } else if (activeView_.lock() == view) {
    activeView_.reset();
  }
}

void ODBrowserBaseContainer::openFiles(const std::vector<std::string>& paths) {
  // Nine paths open without a question, ten ask first. An answer of 1 stops the opening, and so
  // does having no alert service to ask with.
  if (paths.size() >= 10) {
    const std::string message = "Do you really want to open " + std::to_string(paths.size()) +
                                " files/folders? This may take a long period.";
    if (!services().alert || services().alert(message, "Cancel", "OK") == 1) return;
  }
  if (paths.size() == 1) {
    std::string extension = std::filesystem::path(paths.front()).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::toupper);
    // Tracks open in the geotagging window, which the browser does not reach yet.
    if (extension == ".GPX") return;
  }
  if (services().openFiles) services().openFiles(paths);
}

std::pair<std::string, bool> ODBrowserBaseContainer::quickLookMenuItem() const {
  // With no callback installed the application counts as active and the menu item stays visible.
  const bool visible = !services().applicationIsActive || services().applicationIsActive();
  if (defaults().boolForKey("ODBrowserQuickLookFullscreen"))
    return {fullScreenQuickLook_ ? "Close Full Screen Preview" : "Full Screen Preview", visible};
  const ODBrowserNamedPalette* palette = ODBrowserNamedPalette::quickLookPalette(false);
  return {palette && !palette->isHidden() ? "Close Fast Preview" : "Fast Preview", visible};
}

bool ODBrowserBaseContainer::quickLookIsActive() const {
  if (defaults().boolForKey("ODBrowserQuickLookFullscreen")) return fullScreenQuickLook_;
  const ODBrowserNamedPalette* palette = ODBrowserNamedPalette::quickLookPalette(false);
  // An open palette counts as active here only when this container's state is the active one;
  // another window's preview does not.
  return palette && palette->activeStateName() == stateName_ && !palette->isHidden();
}

void ODBrowserBaseContainer::setQuickLookObserver(QuickLookObserver observer) {
  quickLookObserver() = std::move(observer);
}

void ODBrowserBaseContainer::quickLookDidChange() {
  if (quickLookObserver()) quickLookObserver()(*this);
}

void ODBrowserBaseContainer::toggleQuickLook() {
  if (defaults().boolForKey("ODBrowserQuickLookFullscreen")) {
    fullScreenQuickLook_ = !fullScreenQuickLook_;
    quickLookDidChange();
    return;
  }
  ODBrowserNamedPalette* existing = ODBrowserNamedPalette::quickLookPalette(false);
  // Decided from the palette as it stands before this call changes it. If the palette is open but
  // belongs to another container, toggling takes it over for this one instead of closing it; only
  // an open palette already owned here gets hidden.
  const bool show = !existing || existing->isHidden() || existing->activeStateName() != stateName_;
  ODBrowserNamedPalette* palette = quickLookPalette(true);
  if (show) palette->setActiveStateName(stateName_);
  palette->setHidden(!show);
  palette->submit();
  quickLookDidChange();
}

// Claims the palette without touching its hidden flag, so a preview the user closed stays closed
// when the window becomes main.
void ODBrowserBaseContainer::activateRegularQuickLookPreview() {
  if (ODBrowserNamedPalette* palette = quickLookPalette(false)) {
    palette->setActiveStateName(stateName_);
    palette->submit();
    quickLookDidChange();
  }
}

void ODBrowserBaseContainer::deactivateRegularQuickLookPreview() {
  ODBrowserNamedPalette* palette = ODBrowserNamedPalette::quickLookPalette(false);
  if (palette && palette->activeStateName() == stateName_) {
    // Clearing the name makes submit stop showing the palette while its hidden flag stays as it
    // was, so activating it again brings an open preview back.
    palette->setActiveStateName({});
    palette->submit();
    quickLookDidChange();
  }
}

// Runs when the full screen preference changes. Whichever mode is being left is shut down, so
// palette and full screen preview are not both active for this container.
void ODBrowserBaseContainer::quickLookModeDidChange() {
  if (defaults().boolForKey("ODBrowserQuickLookFullscreen"))
    deactivateRegularQuickLookPreview();
  else
    fullScreenQuickLook_ = false;
  quickLookDidChange();
}

// ---- Browser container ----------------------------------------------------------------

ODBrowserContainer::ODBrowserContainer(ODItemDataSource::Ptr dataSource, ODBrowserContainerHost* host,
                                       std::array<std::shared_ptr<ODBrowserItemView>, 3> itemViews,
                                       std::shared_ptr<ODBrowserItemView> dropView)
    : dataSource_(std::move(dataSource)), host_(host), itemViews_(std::move(itemViews)), dropView_(std::move(dropView)) {
  installSearchNavigation();
}

// Observers, palette listeners and the delayed indicator call hold this, so they are dropped
// before the members go away. stopLoadIndicator is still needed after removeQueueObserver, which
// returns early when no observer is set. The base destructor then cleans up the quick look state.
ODBrowserContainer::~ODBrowserContainer() {
  if (resultsObserver_) ODNotificationCenter::defaultCenter().removeObserver(resultsObserver_);
  endSearchAndFlatView();
  unregisterObserversForDataSource();
  unregisterObserversForUserDefaults();
  unregisterObserversForStandartUserDefaults();
  removeQueueObserver();
  stopLoadIndicator();
  ODBrowserNamedPalette::previewPalette().removeState(stateName());
  ODBrowserNamedPalette::previewPalette().removeListener(stateName());
  ODBrowserNamedPalette::iptcPalette().removeState(stateName());
}

void ODBrowserContainer::awakeFromNib() {
  registerObserversForDataSource();
  registerObserversForUserDefaults();
  registerObserversForStandartUserDefaults();
  const std::string start = services().browserCurrentPath ? services().browserCurrentPath() : std::string();
  setCurrentPath(start);
  ODBrowserNamedPalette& iptc = ODBrowserNamedPalette::iptcPalette();
  iptc.addState(stateName());
  // The IPTC panel starts hidden for each container and appears after toggleIPTCPalette flips this
  // flag.
  iptc.state(stateName())->hidden = true;
  ODBrowserNamedPalette& preview = ODBrowserNamedPalette::previewPalette();
  preview.addState(stateName());
  preview.state(stateName())->hasViewController = true;
  preview.setListener(stateName(), [this] { previewPaletteWillClose(); });
  const PropertyValue zoom = defaults().objectForKey("ODBrowserZoom");
  // Both branches end in setZoom, which writes the preference, so a first launch also stores a
  // zoom value.
  if (zoom.isNull())
    setZoom(1.0);
  else
    setZoomValue(zoom);
  currentBatchPath_ = defaults().stringForKey(autosaveKey("CurrentBatchPath"));
  selectedTab_ = 0;
  updateDisplayMode();
  host_->setConfigurationSegment(0, showFolders_, true, {});
  host_->setConfigurationSegment(1, previewType_ != 0, !isFlowViewCurrent(),
                                 previewType_ == 2 ? "LargePreview_Detached_bw" : "LargePreview_Off_bw");
  host_->setConfigurationSegment(2, !hideDropArea_, true, {});
}

void ODBrowserContainer::prepareToShow() {
  // Moving into a super container can happen repeatedly, and this guard makes the restore run once
  // per showing. prepareToClose resets the flag so that the next showing restores again.
  if (initialized_) return;
  initialized_ = true;
  ODItem::startThreads();
  ODPreviewCache::startCleaning();
  const PropertyValue type = defaults().objectForKey("ODBrowserPreviewType");
  // No stored type means 1, and stored values are held to 0 through 2, so 7 becomes 2. The type is
  // set before the tab because setCurrentTab lays out the preview from it.
  setPreviewType(type.isNull() ? 1 : int(std::clamp<std::int64_t>(defaults().integerForKey("ODBrowserPreviewType"), 0, 2)));
  updateWindowTitle();
  setCurrentTab(defaults().integerForKey(autosaveKey("CurrentTab")));
  setHideDropArea(boolOr("ODBrowserHideDropArea", true));
}

void ODBrowserContainer::prepareToClose() {
  removeQueueObserver();
  stopLoadIndicator();
  defaults().setInteger(currentTab_, autosaveKey("CurrentTab"));
  if (services().saveBrowserCurrentPath) services().saveBrowserCurrentPath(dataSource_->currentPath());
  // Having no batch path removes the key; otherwise awakeFromNib would read back an older path
  // next time.
  if (currentBatchPath_)
    defaults().setObject(*currentBatchPath_, autosaveKey("CurrentBatchPath"));
  else
    defaults().removeObjectForKey(autosaveKey("CurrentBatchPath"));
  defaults().synchronize();
  initialized_ = false;
}

void ODBrowserContainer::activatePalettes() {
  for (ODBrowserNamedPalette* palette : {&ODBrowserNamedPalette::previewPalette(), &ODBrowserNamedPalette::iptcPalette()}) {
    palette->setActiveStateName(stateName());
    palette->submit();
  }
}

void ODBrowserContainer::toggleIPTCPalette() {
  ODBrowserNamedPalette& iptc = ODBrowserNamedPalette::iptcPalette();
  if (!iptc.hasState(stateName())) iptc.addState(stateName());
  ODBrowserNamedPalette::State* state = iptc.state(stateName());
  state->hidden = !state->hidden;
  iptc.setActiveStateName(stateName());
  iptc.submit();
}

// Releases a palette only if this container still owns it. When another window has already claimed
// it, its claim is left alone, whichever of the two main-window notices arrives first.
void ODBrowserContainer::deactivatePalettes() {
  for (ODBrowserNamedPalette* palette : {&ODBrowserNamedPalette::previewPalette(), &ODBrowserNamedPalette::iptcPalette()})
    if (palette->activeStateName() == stateName()) {
      palette->setActiveStateName({});
      palette->submit();
    }
}

void ODBrowserContainer::containerDidMoveToSuperContainer() {
  prepareToShow();
  activatePalettes();
  ODBrowserBaseContainer::containerDidMoveToSuperContainer();
}

// State is saved before the views are detached, and the queue observer goes first so that no queue
// change restarts the indicator during teardown. The base call comes last and gives up quick look.
void ODBrowserContainer::containerWillRemoveFromSuperContainer() {
  prepareToClose();
  setCurrentView(nullptr);
  dataSource_->setCurrentView(nullptr);
  deactivatePalettes();
  ODBrowserBaseContainer::containerWillRemoveFromSuperContainer();
}

void ODBrowserContainer::windowDidBecomeMain() {
  activatePalettes();
  ODBrowserBaseContainer::windowDidBecomeMain();
}

void ODBrowserContainer::windowDidResignMain() {
  deactivatePalettes();
  ODBrowserBaseContainer::windowDidResignMain();
}

void ODBrowserContainer::updateWindowTitle() {
  if (ODItem::Ptr item = currentItem()) host_->setWindowTitle(item->displayName(), item->representedURL());
}

std::optional<std::string> ODBrowserContainer::currentPath() const { return dataSource_->currentPath(); }
void ODBrowserContainer::setCurrentPath(const std::optional<std::string>& path) { dataSource_->setCurrentPath(path); }
ODItem::Ptr ODBrowserContainer::currentItem() const { return dataSource_->currentItem(); }

std::optional<std::string> ODBrowserContainer::rootPath() const {
  const std::vector<std::string> paths = dataSource_->rootItem()->rootItemsPathArray();
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

void ODBrowserContainer::setRootPath(const std::string& path) {
  // Moves to the root first, so the current item is not one that sits under the roots about to be
  // replaced.
  dataSource_->setCurrentItem(dataSource_->rootItem());
  dataSource_->rootItem()->setRootItemsByPath({path});
}

std::optional<std::string> ODBrowserContainer::currentAvailableFolderPath() const {
  ODItem::Ptr item = currentItem();
  // A logical item has no folder of its own to offer, so the folder of a contained file stands in:
  // the first selected item, or else the first in sort order. For /a/b/c.jpg the result is /a/b;
  // with no items there is no path.
  if (item && item->isLogical()) {
    std::string path;
    if (auto view = currentView(); view && !view->selectedItems().empty()) {
      path = view->selectedItems().front()->path();
    } else {
      ODItemDataSource::Items sorted = dataSource_->sortedItems();
      if (!sorted || sorted->empty()) return std::nullopt;
      path = sorted->front()->path();
    }
    return std::filesystem::path(path).parent_path().string();
  }
  return dataSource_->currentPath();
}

void ODBrowserContainer::browseRoot() { dataSource_->setCurrentItem(dataSource_->rootItem()); }

bool ODBrowserContainer::isFlowViewCurrent() const {
  // The null test matters because an absent third view would otherwise compare equal to an absent
  // current view.
  return currentView() && currentView() == itemViews_[2];
}

void ODBrowserContainer::setCurrentTab(long tab) {
  // The number is kept even when out of range, but then the current view stays as it was.
  currentTab_ = tab;
  if (tab >= 0 && tab <= 2) setCurrentView(itemViews_[std::size_t(tab)]);
  const bool flow = isFlowViewCurrent();
  ODBrowserNamedPalette& iptc = ODBrowserNamedPalette::iptcPalette();
  // The flow view gives up the IPTC palette. Leaving it claims the palette back only if nobody
  // holds it, so another container's claim is not overridden.
  if (flow && iptc.activeStateName() == stateName()) {
    iptc.setActiveStateName({});
    iptc.submit();
  } else if (!flow && iptc.activeStateName().empty()) {
    iptc.setActiveStateName(stateName());
    iptc.submit();
  }
  // The observer is bound to the queue of one view, so it has to be replaced after the current
  // view changes.
  removeQueueObserver();
  setupQueueObserver();
  std::shared_ptr<ODBrowserItemView> current = currentView();
  for (const auto& view : itemViews_)
    if (view) view->setViewVisible(view == current);
  dataSource_->setCurrentView(current);
  if (current) current->reloadData();
  updatePreview();
  host_->setConfigurationSegment(1, previewType_ != 0, !flow,
                                 previewType_ == 2 ? "LargePreview_Detached_bw" : "LargePreview_Off_bw");
}

void ODBrowserContainer::setupQueueObserver() {
  std::shared_ptr<ODBrowserItemView> view = currentView();
  if (!view) return;
  const void* queue = &ODItem::queue(view->previewQueueIdentifier());
  queueObserver_ = ODNotificationCenter::defaultCenter().addObserver(
      kODQueueEmptyStateNotification,
      [this](const ODNotificationCenter::Notification& notification) {
        // A notification without the flag is treated as a busy queue. The queue address passed
        // below limits delivery to the current view's queue.
        const bool* empty = userInfoValue<bool>(notification.userInfo, kODQueueEmptyStateKey);
        if (empty && *empty)
          stopLoadIndicator();
        else
          startLoadIndicatorLater();
      },
      queue);
}

void ODBrowserContainer::removeQueueObserver() {
  if (!queueObserver_) return;
  if (pendingIndicator_) cancelDelayedCall(pendingIndicator_);
  pendingIndicator_ = 0;
  ODNotificationCenter::defaultCenter().removeObserver(queueObserver_);
  queueObserver_ = 0;
}

// Each call restarts the one second delay, so a queue that fills and drains within 400 ms never
// shows the indicator. The callback zeroes the handle first, so later code does not cancel a call
// that has already run.
void ODBrowserContainer::startLoadIndicatorLater() {
  if (pendingIndicator_) cancelDelayedCall(pendingIndicator_);
  pendingIndicator_ = performOnMainThreadAfterDelay(std::chrono::seconds(1), [this] {
    pendingIndicator_ = 0;
    loadIndicatorAnimating_ = true;
    host_->setLoadIndicatorAnimating(true);
  });
}

void ODBrowserContainer::stopLoadIndicator() {
  if (pendingIndicator_) cancelDelayedCall(pendingIndicator_);
  pendingIndicator_ = 0;
  if (loadIndicatorAnimating_) host_->setLoadIndicatorAnimating(false);
  loadIndicatorAnimating_ = false;
}

std::string ODBrowserContainer::selectedTabIdentifier() const {
  return selectedTab_ == 0 ? "Favorites" : selectedTab_ == 1 ? "Image Verify" : "";
}

std::map<int, bool> ODBrowserContainer::dropAreaMenuHiddenTags() const {
  // A missing drop view counts as empty and hides the same items. Tag 817 is hidden in either
  // case.
  const bool empty = !dropView_ || dropView_->numberOfItems() <= 0;
  std::map<int, bool> hidden;
  for (int tag : {800, 816, 801, 802, 803, 804, 805, 806, 807, 810, 811, 812, 813, 814, 809}) hidden[tag] = empty;
  hidden[817] = true;
  return hidden;
}

void ODBrowserContainer::toggleViewConfiguration(int segment) {
  if (segment == 1)
    togglePreviewMode();
  else if (segment == 0)
    setShowFolders(!showFolders_);
  else
    setHideDropArea(!hideDropArea_);
}

void ODBrowserContainer::setShowFolders(bool show) {
  // Besides saving work, this ends the loop in which moving the divider triggers a resize that
  // calls back here with the same value.
  if (show == showFolders_) return;
  showFolders_ = show;
  host_->setConfigurationSegment(0, show, true, {});
  host_->setDividerPosition(ODBrowserSplit::vertical, 0, show ? host_->subviewLength(ODBrowserSplit::vertical, 0) : 0);
}

void ODBrowserContainer::hideShowDropArea(bool hide, bool updateSplitter) {
  // Visibility is applied before the early return, so a call with an unchanged value still brings
  // the views in line without writing the preference or moving the divider.
  if (dropView_) dropView_->setViewVisible(!hide);
  host_->setDropViewVisible(!hide);
  if (hide == hideDropArea_) return;
  hideDropArea_ = hide;
  defaults().setBool(hide, "ODBrowserHideDropArea");
  host_->setConfigurationSegment(2, !hide, true, {});
  if (!updateSplitter) return;
  // Passed on through splitState, so the resize rules can tell this divider move from one made by
  // the user.
  configuringHorizontalDivider_ = true;
  const double height = host_->splitLength(ODBrowserSplit::horizontal);
  if (hide) {
    host_->setDividerPosition(ODBrowserSplit::horizontal, 0, height);
  } else {
    // Never placed by the user: a strip of one row of cells under the item views.
    const std::string key = autosaveKey("HorizontalSplitViewPosition");
    // The stored value is a fraction of the split height, not a distance, so it carries over to a
    // window of another size.
    const double position = defaults().objectForKey(key).isNull()
                                ? browserDropAreaDefaultDividerPosition(height)
                                : browserDropAreaDividerPosition(defaults().doubleForKey(key), height);
    host_->setDividerPosition(ODBrowserSplit::horizontal, 0, position);
    host_->setDividerPosition(ODBrowserSplit::horizontal, 0, position);
  }
  configuringHorizontalDivider_ = false;
}

void ODBrowserContainer::setPreviewType(int type) {
  // updatePreview moves a divider, and a resize can call back here; the unchanged type stops the
  // recursion.
  if (type == previewType_) return;
  previewType_ = type;
  defaults().setInteger(type, "ODBrowserPreviewType");
  host_->setConfigurationSegment(1, type != 0, !isFlowViewCurrent(),
                                 type == 2 ? "LargePreview_Detached_bw" : "LargePreview_Off_bw");
  updatePreview();
}

void ODBrowserContainer::updatePreview() {
  const bool show = showPreview();
  const bool outside = showPreviewOutside();
  ODBrowserNamedPalette& palette = ODBrowserNamedPalette::previewPalette();
  if (ODBrowserNamedPalette::State* state = palette.state(stateName())) state->hidden = !outside;
  palette.submit();
  // Starts at the full split length, which leaves no room for the pane; only a preview shown
  // inside the window subtracts a width. With a closed pane a split of 1200 opens 250 wide at 950,
  // and one of 800 opens 200 wide at 600.
  double position = host_->splitLength(ODBrowserSplit::vertical);
  if (show && !outside) {
    double width = host_->subviewLength(ODBrowserSplit::vertical, 2);
    // A pane closed by the user opens again at a usable width.
    if (width <= 0) width = std::min(250.0, position / 4);
    position -= width;
  }
  skipsSplitResizingNotification_ = true;
  host_->setDividerPosition(ODBrowserSplit::vertical, 1, position);
  skipsSplitResizingNotification_ = false;
}

void ODBrowserContainer::previewPaletteWillClose() {
  // Closing the panel amounts to turning the preview off, which also stores type 0 as the
  // preference.
  if (ODBrowserNamedPalette::previewPalette().activeStateName() == stateName()) setPreviewType(0);
}

bool ODBrowserContainer::isStandardDisplayMode() const { return defaults().integerForKey("ODBrowserDisplayMode") == 0; }

void ODBrowserContainer::updateDisplayMode() { host_->applyDisplayMode(); }

void ODBrowserContainer::setZoom(double zoom) {
  // The limited value is what the views receive and what gets stored, so an out-of-range request
  // does not come back on the next launch.
  zoom_ = std::isfinite(zoom) ? std::clamp(zoom, kBrowserZoomMinimum, kBrowserZoomMaximum) : kBrowserZoomMinimum;
  host_->setItemViewsZoom(zoom_);
  defaults().setDouble(zoom_, "ODBrowserZoom");
}

void ODBrowserContainer::setZoomValue(const PropertyValue& value) { setZoom(browserZoomFromValue(value)); }

ODBrowserSplitState ODBrowserContainer::splitState() const {
  return {initialized_, skipsSplitResizingNotification_, configuringHorizontalDivider_, previewType_};
}

void ODBrowserContainer::splitViewDidResize(ODBrowserSplit split, const ODBrowserSplitPanes& panes) {
  // The reaction is worked out once from the state before any setter runs, since the setters below
  // change that same state.
  const ODBrowserSplitReaction reaction = browserSplitDidResize(split, splitState(), panes);
  if (reaction.showFolders) setShowFolders(*reaction.showFolders);
  if (reaction.previewType) setPreviewType(*reaction.previewType);
  if (reaction.storeFraction) defaults().setDouble(*reaction.storeFraction, autosaveKey("HorizontalSplitViewPosition"));
  // Passing false leaves the divider where the resize put it instead of moving it again from
  // within its own notification.
  if (reaction.hideDropArea) hideShowDropArea(*reaction.hideDropArea, false);
}

}  // namespace od
