// One browser window without its toolkit: it shows the browser container or the
// convert-and-modify container, places the window on the browser's screen from the kept
// frame, forwards the browser-wide questions to the container on show, and keeps the
// window's state for the next launch whenever it changes (while "ODRestoreWindows" is
// on). The window behind ODBrowserWindowHost is the Qt window; tests fake it with their
// own screens. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserWindowRules.h"

namespace od {

/// What the window knows of its convert-and-modify content: its two folders. The
/// window's maker supplies the real content (setConvertModifyContainerMaker); without
/// one it is this plain container, which keeps the folders it is given.
class ODConvertModifyContainerBase : public ODBrowserBaseContainer {
 public:
  /// The window is about to close (not at Quit, whose holders were asked): false keeps it
  /// open, the work it holds kept.
  virtual bool mayCloseWindow() { return true; }
  virtual std::optional<std::string> leftCurrentPath() const { return left_; }
  virtual std::optional<std::string> rightCurrentPath() const { return right_; }
  virtual void setLeftCurrentPath(const std::optional<std::string>& path) { left_ = path; }
  virtual void setRightCurrentPath(const std::optional<std::string>& path) { right_ = path; }
  std::optional<std::string> currentPath() const override { return leftCurrentPath(); }

 private:
  std::optional<std::string> left_, right_;
};

/// The window around a controller.
class ODBrowserWindowHost {
 public:
  virtual ~ODBrowserWindowHost() = default;
  /// The screens, the main one first.
  virtual std::vector<ODBrowserScreen> screens() const = 0;
  virtual ODBrowserRect frame() const = 0;
  virtual void setFrame(const ODBrowserRect& frame) = 0;
  /// Fills the screen's available area, as the zoom button does.
  virtual void zoom() = 0;
  virtual void show() = 0;
  /// The content area changes kind: the old content fades out while the new fades in.
  virtual void crossFade(double seconds) = 0;
  virtual void setFlowSegmentEnabled(bool enabled) = 0;
  /// The window now shows the browser or the convert-and-modify content.
  virtual void containerDidChange(bool /*convertModifyMode*/) {}
};

/// What the item views' context menu shows, prepared each time it opens.
struct ODBrowserContextMenuModel {
  std::string selectionDescription;        // entry 504, always disabled
  std::optional<std::string> shortcutTitle;  // entry 505; none leaves its title
  std::int64_t rating = 0;
  std::int64_t label = 0;
  /// Entry 502's submenu; none leaves it as it is.
  std::optional<std::vector<ODBrowserSubmenuEntry>> openWith;
};

/// The state keys are observable: the two binding groups announce their keys (a
/// will-change and a did-change notice per key, in list order) when the state may have
/// changed; a reader asks stateKeys() again.
class ODBrowserWindowController : public ODKeyValueObservable {
 public:
  static constexpr const char* kAutosaveFrameName = "ODBrowser";
  /// Posted on the default centre when the window closes; the sender is the controller.
  static constexpr const char* kWindowWillCloseNotification = "NSWindowWillCloseNotification";

  ODBrowserWindowController(ODBrowserWindowHost* window, std::shared_ptr<ODBrowserContainer> browserContainer);
  ~ODBrowserWindowController();
  ODBrowserWindowController(const ODBrowserWindowController&) = delete;
  ODBrowserWindowController& operator=(const ODBrowserWindowController&) = delete;

  /// The screen of browser windows among the host's.
  static std::optional<ODBrowserScreen> primaryScreen(const std::vector<ODBrowserScreen>& screens);

  /// Restorable flag, frame (or zoom), the browser container on show, the observers.
  void awakeFromNib();
  void showWindow();
  bool isRestorable() const { return restorable_; }

  // Containers and modes.
  const std::shared_ptr<ODBrowserContainer>& browserContainer() const { return browserContainer_; }
  const std::shared_ptr<ODConvertModifyContainerBase>& convertModifyContainer();
  /// Makes the convert-and-modify content on first use.
  using ConvertModifyContainerMaker = std::function<std::shared_ptr<ODConvertModifyContainerBase>()>;
  void setConvertModifyContainerMaker(ConvertModifyContainerMaker maker) { convertModifyMaker_ = std::move(maker); }
  const std::shared_ptr<ODBrowserBaseContainer>& currentContainer() const { return currentContainer_; }
  void setCurrentContainer(const std::shared_ptr<ODBrowserBaseContainer>& container);
  bool isBrowserMode() const;
  bool isConvertModifyMode() const;
  void convertAndModify();
  void switchToConvertAndModifyMode(const std::optional<std::string>& left, const std::optional<std::string>& right);
  /// Back to the browser container.
  void browser();
  void browseRoot();

  // Forwarded to the container on show.
  std::optional<std::string> currentPath() const;
  void setCurrentPath(const std::optional<std::string>& path);
  ODItem::Ptr currentItem() const;
  long currentTab() const;
  void setCurrentTab(long tab);
  ODItemDataSource::Ptr activeDataSource() const;
  std::shared_ptr<ODBrowserItemView> activeBrowserView() const {
    return currentContainer_ ? currentContainer_->activeView() : nullptr;
  }
  std::shared_ptr<ODBrowserItemView> currentBrowserView() const {
    return currentContainer_ ? currentContainer_->currentView() : nullptr;
  }
  ODItemDataSource::Ptr dataSourceForPath(const std::string& path) const;
  /// The first item of the current view with that file name becomes the only selection.
  void setSelectedItem(const std::optional<std::string>& fileName);

  // Kept state.
  /// The window's name in the windows' store.
  const std::string& restorationIdentifier() const { return restorationIdentifier_; }
  void setRestorationIdentifier(std::string identifier) { restorationIdentifier_ = std::move(identifier); }
  ODBrowserRestorableState restorableState() const;
  PropertyValue encodeRestorableState() const;
  void decodeRestorableState(const PropertyValue& state);
  /// The window's state changed: it is kept again (nothing while not restorable).
  void invalidateRestorableState();
  /// The drop area's paths (its items are shown once the drop area has its view).
  const std::vector<std::string>& dropAreaPaths() const { return dropAreaPaths_; }
  /// The drop area's view changed its items: they are kept for the next launch.
  void setDropAreaPaths(std::vector<std::string> paths);
  /// Told when a restored state brought the drop area's paths.
  void setDropAreaRestoredHandler(std::function<void()> handler) { dropAreaRestored_ = std::move(handler); }

  /// The launch's restoration: with "ODRestoreWindows" on and "openBrowserUponLaunch"
  /// off, one window per state an earlier run kept, made by addNewBrowser, in the order
  /// they opened. The windows this run opened itself are never restored again.
  static void restoreWindows(const std::function<ODBrowserWindowController*()>& addNewBrowser);
  /// Forgets the states earlier runs kept, restoring none: a launch that names the
  /// folder to browse opens that one browser.
  static void forgetEarlierWindows();

  // ---- Selection state and commands ------------------------------------------------------
  ODBrowserStateKeys stateKeys() const;
  std::optional<bool> boolForKey(const std::string& key) const { return stateKeys().valueForKey(key); }
  std::vector<ODItem::Ptr> selectedItems() const;
  /// The keys each announcement covers, in their order.
  static const std::vector<std::string>& toolbarBindings() { return browserToolbarBindings(); }
  static const std::vector<std::string>& commonBindings() { return browserCommonBindings(); }
  void updateToolbarBindings();
  void updateCommonBindings();
  /// The folder-access settings the state keys read.
  static const std::vector<std::string>& keyPathsForFolderAccess();
  /// Follows the folder-access settings ("areExternalEditorsAvailable" and
  /// "isOpenWithApplicationAvailable" announced), "ODRestoreWindows" (the restorable
  /// flag) and "ODBrowserContextMenuShowPath" ("showFilePathInfo" announced).
  void registerObserversForUserDefaults();
  void unregisterObserversForUserDefaults();
  /// The item a context menu was opened on (tag 700 commands use it).
  void setClickedItem(const ODItem::Ptr& item) { clickedItem_ = item; }
  const ODItem::Ptr& clickedItem() const { return clickedItem_; }

  std::int64_t ratingForSelectedItems() const;
  std::int64_t labelForSelectedItems() const;
  /// One undoable action over the selection (nothing for none).
  void setRatingForSelectedItems(long rating);
  void setLabelForSelectedItems(long label);
  /// Prepares the item views' context menu.
  ODBrowserContextMenuModel browserViewContextMenu();

  /// Opens the selected files as documents; the user hears once of those that failed.
  void editFiles();
  void openWithFinder();
  void openWithOtherApplication();
  void editWithExternalEditor(const std::string& application);
  void openCopyrightURLinWebbrowser();
  /// The clicked path (a context-menu entry for the clicked item), else the first
  /// selected item.
  void revealInFinder(const std::optional<std::string>& clickedPath = std::nullopt);
  void moveToEnclosingFolder();
  void editFileName();
  void toggleLockUnlockState();
  void resolveAlias();
  void moveSelectedItemsTo(const std::string& folder);
  void copySelectedItemsTo(const std::string& folder);
  void makeAliasSelectedItemsTo(const std::string& folder);
  void duplicateBrowser();
  void refreshList();
  void toggleQuickLook();
  /// Takes the drop area's selected items out of it; nothing changes on disk.
  void removeSelectedItems();

  // Window events.
  /// Whether the window may close now: the Convert and Modify content it made asks for
  /// its unsaved work (none at Quit, which asked already).
  bool windowShouldClose();
  void windowWillClose();
  void windowDidBecomeMain();
  void windowDidResignMain();

 private:
  ODBrowserWindowHost* window_;
  std::shared_ptr<ODBrowserContainer> browserContainer_;
  std::shared_ptr<ODConvertModifyContainerBase> convertModifyContainer_;
  ConvertModifyContainerMaker convertModifyMaker_;
  std::shared_ptr<ODBrowserBaseContainer> currentContainer_;
  std::vector<std::string> dropAreaPaths_;
  std::function<void()> dropAreaRestored_;
  std::string restorationIdentifier_;
  bool restorable_ = false;
  bool closed_ = false;
  std::uint64_t folderObserver_ = 0;
  std::vector<std::uint64_t> folderAccessObservers_;
  std::vector<std::uint64_t> defaultsObservers_;
  ODItem::Ptr clickedItem_;
};

}  // namespace od
