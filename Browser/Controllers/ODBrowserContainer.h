// The browser window's content areas without a toolkit. ODBrowserBaseContainer is what
// every container shares: its current and active item view, the veto on activating a
// view, opening files (with a question before ten or more), the quick-look command's
// title, and the container's named state in the shared palettes (quick look, preview,
// IPTC), which here are states without windows. ODBrowserContainer is the browser's own
// content: its settings, its showing and closing, the three item views as tabs, the load
// indicator, the folders pane, the drop area, the preview types, the stacking of the
// item views with the optional views above them, the display mode and the zoom.
//
// The widgets are behind ODBrowserContainerHost: the window implements it, tests fake it.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Controllers/ODBrowserCommands.h"
#include "Browser/Controllers/ODBrowserSplitRules.h"
#include "Browser/Controllers/ODBrowserWindowRules.h"
#include "Browser/Controllers/ODSearchController.h"
#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

namespace od {

class PropertyValue;
class ODBrowserWindowController;
class ODFileOperation;
class ODImageDocumentDataBridge;
class ODPasteboard;
class ODListFolderItem;
class ODFlatViewController;
class ODVersionsViewController;

// ---- Shared palettes as named states ------------------------------------------------------

/// A palette shared by every browser window: one state per container, by name, one of
/// them active, a hidden flag for the whole palette. submit() works out what the palette
/// would show: the active state's content, or nothing.
class ODBrowserNamedPalette {
 public:
  struct State {
    bool hidden = false;
    bool hasViewController = false;
  };
  /// The shared palettes; created is false until the first create.
  static ODBrowserNamedPalette* quickLookPalette(bool create);
  static ODBrowserNamedPalette& previewPalette();
  static ODBrowserNamedPalette& iptcPalette();

  void addState(const std::string& name) { states_.try_emplace(name); }
  void removeState(const std::string& name);
  bool hasState(const std::string& name) const { return states_.count(name) != 0; }
  State* state(const std::string& name);
  const std::string& activeStateName() const { return active_; }
  void setActiveStateName(const std::string& name) { active_ = name; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  void submit();
  /// After the last submit: whether the palette shows, and whose state.
  bool isShowing() const { return showing_; }
  const std::string& shownStateName() const { return shown_; }
  void setListener(const std::string& name, std::function<void()> willClose);
  void removeListener(const std::string& name) { listeners_.erase(name); }
  /// The user closed the palette's window: the active state's listener hears it.
  void paletteWillClose();
  /// Heard after every submit: the window that shows the palette follows.
  void setSubmitHandler(std::function<void()> handler) { submitted_ = std::move(handler); }

 private:
  std::map<std::string, State> states_;
  std::map<std::string, std::function<void()>> listeners_;
  std::function<void()> submitted_;
  std::string active_;
  std::string shown_;
  bool hidden_ = false;
  bool showing_ = false;
};

/// A palette state name never handed out before in this process: a container made at
/// the address of a released one must not inherit its states.
std::string makeBrowserPaletteStateName();

/// The quick-look palette's fade rectangle from an item's rectangle in screen
/// coordinates (y upward): 12 points lower, 32 points taller.
ODBrowserRect browserQuickLookFadeRect(const ODBrowserRect& itemRect);

// ---- Item views -------------------------------------------------------------------------

/// An item view of the container (icon, list, flow, drop area).
class ODBrowserItemView : public ODItemDataSourceView {
 public:
  virtual void setViewVisible(bool visible) = 0;
  /// The identifier of the view's preview request queue.
  virtual std::string previewQueueIdentifier() const = 0;
  virtual long numberOfItems() const { return 0; }
  virtual std::vector<ODItem::Ptr> selectedItems() const { return {}; }
  /// Selects the item alone and scrolls it into view.
  virtual void selectItemAlone(const ODItem::Ptr&) {}
  /// The folder the view shows (its root item); none for a view without one.
  virtual ODItem::Ptr shownRootItem() const { return nullptr; }
  /// The index of the first selected item; -1 for none.
  virtual long firstSelectedIndex() const { return -1; }
  /// The view's text of the selected items' positions ("1-3, 7").
  virtual std::string selectionVerboseText() const { return {}; }
  /// The commands the browser hands to its current view.
  enum class Command { moveToEnclosingFolder, editName, moveTo, copyTo, aliasTo, refresh, toggleQuickLook,
                       moveMainArea, copyMainArea, removeFromView };
  /// Runs one (path: the target folder of moveTo, copyTo and aliasTo); whether it ran.
  virtual bool performItemCommand(Command, const std::string& /*path*/ = {}) { return false; }
};

/// The place of each view in the content view, from its bottom (y upward).
struct ODBrowserContentStack {
  ODBrowserRect tabView, searchView, flatView, versionsView, importView;
};
struct ODBrowserStackHeights {
  double flat = 0, versions = 0, import = 0, search = 0;
};
/// Stacks the item tab view with the optional views in the content bounds; the tab
/// view never gets less than 128 points (the search view gives way).
ODBrowserContentStack stackBrowserContent(const ODBrowserRect& content, ODBrowserStackHeights heights);

/// The drop area's divider when it is shown in a split of that height with the stored
/// fraction: the item views' share, or the height less 96 when the drop area would get
/// less than 96; always within 0 and the height.
double browserDropAreaDividerPosition(double storedFraction, double height);
/// The drop area's height before the user places its divider: a row of cells of the
/// grid at its first zoom with the scroller under them.
inline constexpr double kBrowserDropAreaDefaultHeight = 200;
/// The divider then: the drop area that high, the item views never less than half.
double browserDropAreaDefaultDividerPosition(double height);

/// The zoom of a stored or given value: 0.5 to 4.0; a value that is no number is 0.5.
double browserZoomFromValue(const PropertyValue& value);
inline constexpr double kBrowserZoomMinimum = 0.5;
inline constexpr double kBrowserZoomMaximum = 4.0;

// ---- The containers -----------------------------------------------------------------------

/// What the containers ask of the world outside the browser: questions and opening.
struct ODBrowserContainerServices {
  /// Asks; answers 1 for the default button, 0 for the alternate.
  std::function<int(const std::string& message, const std::string& defaultButton, const std::string& alternateButton)>
      alert;
  /// Opens images as documents and folders as browsers.
  std::function<void(const std::vector<std::string>& paths)> openFiles;
  /// Whether the application is the active one (the quick-look item shows only then).
  std::function<bool()> applicationIsActive;
  /// The folder the browser last showed (empty for none), and storing it.
  std::function<std::string()> browserCurrentPath;
  std::function<void(const std::string& path)> saveBrowserCurrentPath;
};
const ODBrowserContainerServices& browserContainerServices();
void installBrowserContainerServices(ODBrowserContainerServices services);

class ODBrowserBaseContainer {
 public:
  ODBrowserBaseContainer();
  virtual ~ODBrowserBaseContainer();
  ODBrowserBaseContainer(const ODBrowserBaseContainer&) = delete;
  ODBrowserBaseContainer& operator=(const ODBrowserBaseContainer&) = delete;

  /// The container's name in the shared palettes.
  const std::string& stateName() const { return stateName_; }
  ODBrowserWindowController* windowController() const { return windowController_; }
  void setWindowController(ODBrowserWindowController* controller) { windowController_ = controller; }

  // Overridden by the containers.
  virtual std::optional<std::string> currentPath() const { return std::nullopt; }
  virtual void setCurrentPath(const std::optional<std::string>&) {}
  virtual ODItem::Ptr currentItem() const { return nullptr; }
  virtual ODItemDataSource::Ptr activeDataSource() const { return nullptr; }
  virtual long currentTab() const { return 0; }
  virtual void setCurrentTab(long) {}
  virtual bool canActivateBrowserView(const ODBrowserItemView*) const { return true; }
  virtual void containerDidMoveToSuperContainer() {}
  virtual void containerWillRemoveFromSuperContainer();
  virtual void windowWillShow() {}
  virtual void windowWillClose() {}
  virtual void windowDidBecomeMain();
  virtual void windowDidResignMain();
  /// The Filter command: the container's filter field takes the keyboard focus.
  virtual void makeFilterTextFieldFirstResponder() {}
  /// The selection or the shown folder changed: the window controller announces its
  /// state keys again.
  virtual void updateSelectionBindings();

  std::shared_ptr<ODBrowserItemView> currentView() const { return currentView_.lock(); }
  void setCurrentView(const std::shared_ptr<ODBrowserItemView>& view) { currentView_ = view; }
  std::shared_ptr<ODBrowserItemView> activeView() const { return activeView_.lock(); }
  /// A view takes or gives up the keyboard focus; a vetoed view changes nothing.
  void browserViewIsChangingResponderState(const std::shared_ptr<ODBrowserItemView>& view, bool becoming);

  /// Ten or more paths ask first ("Cancel" is the default); otherwise they open.
  void openFiles(const std::vector<std::string>& paths);
  /// The title of the quick-look command (tag 503) and whether it shows.
  std::pair<std::string, bool> quickLookMenuItem() const;

  // Quick look: floating (the shared palette's state) or full screen (a state of this
  // container alone, by "ODBrowserQuickLookFullscreen").
  bool quickLookIsActive() const;
  void toggleQuickLook();
  void activateRegularQuickLookPreview();
  void deactivateRegularQuickLookPreview();
  bool fullScreenQuickLookIsActive() const { return fullScreenQuickLook_; }
  /// The quick-look default changed.
  void quickLookModeDidChange();
  /// Told after any container's quick look opened, closed, changed its form or its
  /// container became or stopped being the floating panel's active one: the windows of
  /// quick look follow. Installed once by the window layer.
  using QuickLookObserver = std::function<void(ODBrowserBaseContainer&)>;
  static void setQuickLookObserver(QuickLookObserver observer);

 protected:
  ODBrowserNamedPalette* quickLookPalette(bool create) const;
  void quickLookDidChange();

 private:
  std::string stateName_;
  ODBrowserWindowController* windowController_ = nullptr;
  std::weak_ptr<ODBrowserItemView> currentView_;
  std::weak_ptr<ODBrowserItemView> activeView_;
  bool fullScreenQuickLook_ = false;
  std::uint64_t defaultsToken_ = 0;
};

/// The widgets of the browser container.
class ODBrowserContainerHost {
 public:
  virtual ~ODBrowserContainerHost() = default;
  /// The split's length along its axis, and a pane's.
  virtual double splitLength(ODBrowserSplit split) const = 0;
  virtual double subviewLength(ODBrowserSplit split, int subview) const = 0;
  /// Moves a divider as code does (the split's limits apply).
  virtual void setDividerPosition(ODBrowserSplit split, int divider, double position) = 0;
  virtual void setDropViewVisible(bool visible) = 0;
  virtual void setConfigurationSegment(int segment, bool selected, bool enabled, const std::string& image) = 0;
  virtual void setLoadIndicatorAnimating(bool animating) = 0;
  virtual void setWindowTitle(const std::string& title, const std::string& representedPath) = 0;
  virtual void applyDisplayMode() = 0;
  virtual void setItemViewsZoom(double zoom) = 0;
  virtual void setFlowSegmentEnabled(bool) {}
  /// The folder tree's clicked item (the row its context menu is for); none for none.
  virtual ODItem::Ptr folderTreeClickedItem() const { return nullptr; }
  /// The caption under the item views.
  virtual void setItemsCaption(const std::string&) {}
  /// A thumbnail preference changed: the icon view draws its cells anew.
  virtual void thumbnailPropertyDidChange(const std::string& /*key*/) {}
  /// The image-verify tab's header cell is enabled or not; tab 0 is shown when asked.
  virtual void setImageVerifyTabEnabled(bool /*enabled*/, bool /*showFirstTab*/) {}
  /// The stored favourites changed: the links table reads them again.
  virtual void reloadLinksTable() {}
  /// The filter bar's field takes the keyboard focus.
  virtual void makeFilterTextFieldFirstResponder() {}
  /// The container announced its state keys again (after a selection or folder change).
  virtual void selectionBindingsDidChange() {}
  /// The browser's text size changed: the header, the list and the side bar take it.
  virtual void updateTextSize() {}
  /// The search panel over the item views shows for that search, or goes (none).
  virtual void setSearchPanel(ODSearchController*) {}
  /// The panel's own text field takes the keyboard focus.
  virtual void focusSearchPanelField() {}
  /// The panel's search changed (its scope, its results).
  virtual void searchPanelDidChange() {}
  /// The flat view's or the versions view's header shows, goes or changes.
  virtual void flatHeaderDidChange() {}
  virtual void versionsHeaderDidChange() {}
};

/// What one menu validation reads once, for every item it validates.
struct ODBrowserValidationContext {
  std::vector<ODItem::Ptr> selection;
  ODBrowserSelectionFacts facts;
  long itemCount = 0;
  ODItem::Ptr currentItem;
  std::optional<std::string> currentPath;
  bool onlyFiles = false;
  bool filesOperable = false;
  bool canOperateFiles = false;
  bool canShowFlatView = false;
  bool enabledShowVersions = false;
  bool areFilesSelected = false;
};

/// What a paste into the shown folder would do: copy files into the destination, or, for
/// a list of item paths, transfer the camera and photo-service items the view knows.
struct ODBrowserFolderPaste {
  std::string destination;  // empty: nothing can be pasted here
  bool itemList = false;    // the pasteboard held item paths (never read as file names then)
  std::vector<ODItem::Ptr> serviceItems, cameraItems;
  std::vector<std::string> files;
  bool move = false;  // the files were cut in a file manager: they move here
};

/// What an import takes: the camera items and the photo-service items.
struct ODBrowserImportItems {
  std::vector<ODItem::Ptr> camera, service;
  bool empty() const { return camera.empty() && service.empty(); }
};

/// Where an import goes from its folder panel: the folder the panel shows, also when a
/// folder inside it is only selected there; a folder typed elsewhere is taken as typed.
std::string importDestinationFolder(const std::string& shownFolder, const std::string& chosen);

class ODBrowserContainer : public ODBrowserBaseContainer, public ODSearchControllerDelegate {
 public:
  static constexpr const char* kAutosaveFrameName = "ODBrowser";

  /// Views: icon (tab 0), list (tab 1), flow (tab 2) and the drop area.
  ODBrowserContainer(ODItemDataSource::Ptr dataSource, ODBrowserContainerHost* host,
                     std::array<std::shared_ptr<ODBrowserItemView>, 3> itemViews,
                     std::shared_ptr<ODBrowserItemView> dropView);
  ~ODBrowserContainer() override;

  /// Start folder, palette states, zoom, batch path, display mode, configuration control.
  void awakeFromNib();
  void prepareToShow();
  void prepareToClose();
  bool isInitialized() const { return initialized_; }

  void containerDidMoveToSuperContainer() override;
  void containerWillRemoveFromSuperContainer() override;
  void windowWillShow() override { prepareToShow(); }
  void windowWillClose() override { prepareToClose(); }
  void windowDidBecomeMain() override;
  void windowDidResignMain() override;
  void makeFilterTextFieldFirstResponder() override {
    if (host_) host_->makeFilterTextFieldFirstResponder();
  }

  std::optional<std::string> currentPath() const override;
  void setCurrentPath(const std::optional<std::string>& path) override;
  ODItem::Ptr currentItem() const override;
  ODItemDataSource::Ptr activeDataSource() const override { return dataSource_; }
  /// The first root entry; none for an empty root.
  std::optional<std::string> rootPath() const;
  void setRootPath(const std::string& path);
  /// The current folder, or for a logical folder the folder of the first selected (or
  /// else first listed) item; none when there is none.
  std::optional<std::string> currentAvailableFolderPath() const;
  void browseRoot();
  /// The window takes the current folder's name and place.
  void updateWindowTitle();

  // Tabs.
  long currentTab() const override { return currentTab_; }
  void setCurrentTab(long tab) override;
  bool isFlowViewCurrent() const;
  bool canActivateBrowserView(const ODBrowserItemView* view) const override { return view != dropView_.get(); }
  std::shared_ptr<ODBrowserItemView> dropAreaBrowserView() const { return dropView_; }

  // Load indicator.
  void setupQueueObserver();
  void removeQueueObserver();
  bool loadIndicatorAnimating() const { return loadIndicatorAnimating_; }

  // Folder-pane tabs.
  unsigned long selectedTab() const { return selectedTab_; }
  void setSelectedTab(unsigned long tab) { selectedTab_ = tab; }
  std::string selectedTabIdentifier() const;

  /// Hides the drop-area menu's item-dependent entries on an empty drop area; tag 817
  /// never shows. Answers the hidden state of each tag given.
  std::map<int, bool> dropAreaMenuHiddenTags() const;

  // Layout and appearance.
  void toggleViewConfiguration(int segment);
  bool showFolders() const { return showFolders_; }
  void setShowFolders(bool show);
  bool hideDropArea() const { return hideDropArea_; }
  void setHideDropArea(bool hide) { hideShowDropArea(hide, true); }
  void hideShowDropArea(bool hide, bool updateSplitter);
  int previewType() const { return previewType_; }
  void setPreviewType(int type);
  void togglePreviewMode() { setPreviewType((previewType_ + 1) % 3); }
  bool showPreview() const { return previewType_ != 0 && !isFlowViewCurrent(); }
  bool showPreviewOutside() const { return previewType_ == 2 && showPreview(); }
  void updatePreview();
  void previewPaletteWillClose();
  /// Shows or hides the IPTC palette for this window (its hidden flag) and makes it the
  /// palette's window.
  void toggleIPTCPalette();
  bool isStandardDisplayMode() const;
  void updateDisplayMode();
  /// The images of the zoom slider's two ends in the mode's look.
  std::string largeImageIcon() const { return isStandardDisplayMode() ? "Big_picture" : "Big_picture_Digital"; }
  std::string smallImageIcon() const { return isStandardDisplayMode() ? "Small_picture" : "Small_picture_Digital"; }
  double zoom() const { return zoom_; }
  static double zoomMinimum() { return kBrowserZoomMinimum; }
  static double zoomMaximum() { return kBrowserZoomMaximum; }
  void setZoom(double zoom);
  void setZoomValue(const PropertyValue& value);

  // ---- Menu validation and keys --------------------------------------------------------
  ODBrowserValidationContext validationContext() const;
  /// Whether the command may run; state, when given, receives the item's check state
  /// for the commands that have one.
  bool validateMenuItem(const std::string& action, const ODBrowserValidationContext& context,
                        std::optional<bool>* state = nullptr) const;
  bool validateMenuItem(const std::string& action) const { return validateMenuItem(action, validationContext()); }
  /// Why validateMenuItem disables the command in this context: which state of the
  /// selection, the folder shown or the services enables it.
  std::string disabledReason(const std::string& action, const ODBrowserValidationContext& context) const;
  bool canCopy() const;
  /// focusInTreeOrLinks: the folder tree or the links table has the keyboard focus.
  bool canPaste(bool focusInTreeOrLinks) const;
  /// The key handling of the container; whether the key was used (else it goes on).
  bool keyDown(const std::u32string& characters, std::uint32_t modifiers, ODBrowserKeySource source);
  /// The current folder can go to the trash (the Delete command and key).
  bool canTrashShownFolder() const;
  /// The GPS flag of a path: its cached preview says the file holds a position.
  static bool hasCachedGPSFlag(const std::string& path);

  // ---- Selection reactions ---------------------------------------------------------------
  /// The caption under the item views for the current view.
  std::string itemsCaption() const;
  void invalidateItemsCaption();
  /// The bindings, then the caption.
  void updateSelectionBindings() override;
  /// The data source shows another folder: the window's title and the bindings follow.
  void parentFolderDidChange(const ODItem::Ptr& item);
  void registerObserversForDataSource();
  void unregisterObserversForDataSource();

  // ---- Copy and Paste outside the item views ---------------------------------------------
  /// The shown folder on the pasteboard: a camera folder as its item path
  /// ("ODItemsPboardType"), any other as a file name. Whether anything was written.
  bool copyShownFolder(ODPasteboard& pasteboard) const;
  /// Where a paste goes: the shown folder when it is real and can be written.
  std::optional<std::string> pasteDestination() const;
  ODBrowserFolderPaste planFolderPaste(const ODPasteboard& pasteboard) const;
  /// Copies the pasteboard's files into the shown folder (undo "Copy Files"), or moves
  /// them when a file manager cut them; whether an action ran.
  bool pasteIntoShownFolder(const ODPasteboard& pasteboard);

  // ---- Search panel, results folder and flat view --------------------------------------
  /// Opens the search panel (once; a second call only moves the focus into its field
  /// when focusField). Its search path is the shown folder's, none (the whole computer)
  /// for a logical folder, and is kept while the results folder is shown.
  void showSearchController(bool focusField = true);
  /// The same, the text edited in the toolbar's search field (external) or in the
  /// panel's own, which then takes the focus.
  void showSearchControllerWithExternalSearchField(bool external);
  void removeSearchController();
  ODSearchController* searchController() const { return searchController_.get(); }
  bool isFindPanelVisible() const { return searchController_ != nullptr; }
  /// The logical folders the search and the flat view fill (made on first use).
  std::shared_ptr<ODListFolderItem> resultsFolder();
  std::shared_ptr<ODListFolderItem> flatFolder();
  /// The results folder's contents become the paths (the last call wins).
  void loadResults(const std::vector<std::string>& paths);
  /// The history step of leaving the results while the panel is open: back to the
  /// results, and the same search again.
  void setCurrentItemAndStartSearch(const ODItem::Ptr& item, const std::string& text,
                                    const std::optional<std::string>& path, bool thisMac,
                                    const std::vector<ODSearchCriterion>& criteria = {});
  /// Asked by the data source before it changes its folder; whether this recorded the
  /// history step itself.
  bool prepareSetCurrentItem(const ODItem::Ptr& item);
  /// The files below the shown folder, gathered on the background queue, in the flat
  /// folder (a running search is stopped); its header shows.
  void showInFlatView();
  /// The versions of the first selected file in the versions folder, with its header;
  /// a file without other versions says so and nothing changes.
  void showVersions();
  /// The two headers' controllers (made on first use; none without a data source).
  ODFlatViewController* flatViewController();
  ODVersionsViewController* versionsViewController();
  /// Shows the paths as "Items Found" (the keyword search's results).
  void showItemsFound(const std::vector<std::string>& paths);
  std::string flatViewSourcePath() const;

  // ODSearchControllerDelegate
  void searchControllerDidStartGathering(ODSearchController& panel) override;
  void searchControllerGatheringProgress(ODSearchController& panel, const std::vector<std::string>& results) override;
  void searchControllerDidFinish(ODSearchController& panel, const std::vector<std::string>& results) override;
  void searchControllerDidStop(ODSearchController& panel) override;
  void searchControllerDidChange(ODSearchController& panel) override;
  void searchControllerWantsClose(ODSearchController& panel) override;

  // ---- Quick convert ---------------------------------------------------------------------
  /// The batch file the convert pull-down runs; none for the plain conversion.
  std::optional<std::string> currentBatchPath() const { return currentBatchPath_; }
  void setCurrentBatchPath(const std::optional<std::string>& path) { currentBatchPath_ = path; }

  // ---- Favourite folders -----------------------------------------------------------------
  ODBrowserLinks& links() { return links_; }

  // ---- Preference observers ----------------------------------------------------------------
  /// The 29 thumbnail preferences and the standard keys the container follows.
  static const std::vector<std::string>& keyPathsForThumbnailUserDefaults();
  static const std::vector<std::string>& keyPathsForStandartUserDefaults();
  void registerObserversForStandartUserDefaults();
  void unregisterObserversForStandartUserDefaults();
  /// The core's preferences the browser follows: number sorting and the 35 mm focal length.
  static const std::vector<std::string>& keyPathsForUserDefaults();
  void registerObserversForUserDefaults();
  void unregisterObserversForUserDefaults();
  void userDefaultDidChange(const std::string& key);
  /// The reaction to a change of one observed key.
  void standardUserDefaultDidChange(const std::string& key);

  // ---- Metadata commands over the selection -------------------------------------------------
  /// Runs the metadata command of the action's selector ("syncEXIFtoXMP:" …) over the
  /// current view's selection; tag is the menu item's (KML kind, icon-set kind).
  /// Answers whether the selector names such a command.
  bool performMetadataCommand(const std::string& action, long tag = 0);
  /// Whether performMetadataCommand knows the selector.
  static bool isMetadataCommand(const std::string& action);
  /// The file URLs (as their paths) of the current view's selected items, resolved, in
  /// selection order: what the share and mail commands hand on.
  std::vector<std::string> selectedItemsURLs() const;
  /// Whether one selected item of the current view at least is a file.
  bool selectionContainsFile() const;
  /// Mails the files: the drop area's items for tag 806 (its context menu's command),
  /// else the current view's selection; the mail dialog and program come from the
  /// command services. Answers the paths handed on.
  std::vector<std::string> sendSelectedItemsWithMail(long tag, const std::vector<std::string>& dropAreaPaths);
  /// The items an import takes: the current view's selected camera and photo-service
  /// items (all false), or every shown item that is a camera item, else every one that
  /// is a photo-service item (all true).
  ODBrowserImportItems importItems(bool all) const;
  /// Downloads the camera items into the folder as one undoable transfer, then the
  /// photo-service items by their service's own transfer; whether one started.
  bool importItemsIntoFolder(const ODBrowserImportItems& items, const std::string& folder);
  /// The resolved paths of the selection in its order (files only: folders left out).
  std::vector<std::string> selectedResolvedPaths(bool filesOnly = false) const;
  void exifEditor();
  void editAddEXIFData();
  void changeEXIF();
  void exportEXIF();
  void createKMLFile(long tag);
  void createGPXFile();
  void insertDESCRIPTIONIntoCaption();
  void changeJPEGResolution();
  void editComment();
  /// The type and creator of every selected file, as the dialog over the first one chose.
  void changeFileTypeCreator();
  void insertProfile();
  void markPossibleHDRSourceImages();
  void createIconSetFromFolderContent(long kind);
  void setFileDate();
  void changeFolderDate();
  void changeEXIFDate();
  void setEXIFDate();
  void setEXIFDateFromGPSDate();
  void interpolateMissingEXIFDate();
  void addOrEditGPSPosition();
  /// The IPTC file data of the readable files of the selection, from the first one that
  /// loads: one file in the single-file dialog, several in the several-files dialog
  /// (after the question), written through one undoable action.
  void editFileInfo();
  /// The data's IPTC record into every file (undo "IPTC"); nothing without a record.
  void writeFileInfoFromImageData(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                  const std::vector<std::string>& files);
  /// The file info dialog's questions: the document data of a file (aliases and links
  /// resolved; none when it cannot be loaded), and the file it now shows, selected alone
  /// in the current view.
  std::shared_ptr<ODImageDocumentDataBridge> fileInfoImageDataForPath(const std::string& path) const;
  void fileInfoDidChangeCurrentFile(const std::string& path);
  /// The resolved paths of the visible regular files of the current view, in view order.
  std::vector<std::string> visibleRegularFilePaths() const;
  void showInMapService(const std::string& action);
  void doApplyGPXData(bool interpolate);
  /// The track sheet's Cancel: the run stops after the photo at hand.
  void cancelGPXTask();
  bool breakLoop() const { return breakLoop_; }

  /// The split views' delegate: the container's state for the rules, and the reaction
  /// to a resize applied.
  ODBrowserSplitState splitState() const;
  void splitViewDidResize(ODBrowserSplit split, const ODBrowserSplitPanes& panes);

 private:
  /// The container's state becomes the preview and IPTC palettes' active one, or stops
  /// being it.
  void activatePalettes();
  void deactivatePalettes();
  void startLoadIndicatorLater();
  /// The container answers the data source's navigation question; the walks end.
  void installSearchNavigation();
  void endSearchAndFlatView();
  void stopLoadIndicator();

  ODItemDataSource::Ptr dataSource_;
  ODBrowserContainerHost* host_;
  std::array<std::shared_ptr<ODBrowserItemView>, 3> itemViews_;
  std::shared_ptr<ODBrowserItemView> dropView_;
  double zoom_ = 1.0;
  long currentTab_ = 0;
  bool showFolders_ = true;
  bool hideDropArea_ = true;
  bool configuringHorizontalDivider_ = false;
  bool skipsSplitResizingNotification_ = false;
  int previewType_ = 0;
  bool initialized_ = false;
  bool loadIndicatorAnimating_ = false;
  std::optional<std::string> currentBatchPath_;
  std::uint64_t queueObserver_ = 0;
  DelayedCallId pendingIndicator_ = 0;
  unsigned long selectedTab_ = 0;
  ODBrowserLinks links_;
  std::vector<std::uint64_t> standardObservers_;
  std::vector<std::uint64_t> coreDefaultsObservers_;
  std::uint64_t parentFolderObserver_ = 0, refilterObserver_ = 0;
  bool mapKitEnabled_ = false;
  /// Set by the track sheet's Cancel, cleared when a track run starts.
  bool breakLoop_ = false;
  std::shared_ptr<ODFileOperation> trackOperation_;
  std::shared_ptr<ODSearchController> searchController_;
  std::shared_ptr<ODListFolderItem> resultsFolder_;
  /// The folder shown when a search moved the browser to its results: Done goes back
  /// to it. Leaving the results for another folder closes the panel without going back.
  std::weak_ptr<ODItem> searchReturn_;
  bool leavingResults_ = false;
  /// Follows the results folder: files deleted since the search leave the count too.
  ODNotificationCenter::Token resultsObserver_ = 0;
  std::shared_ptr<ODItemDataSourceNavigationDelegate> navigation_;
  std::shared_ptr<ODFlatViewController> flatViewController_;
  std::unique_ptr<ODVersionsViewController> versionsViewController_;
  /// A header closed while its folder is shown goes back to what was shown before.
  void headerWasClosed(const ODItem::Ptr& folder, const std::string& returnPath);
  std::string versionsReturnPath_;
  /// Held by the container alone: what outlives it checks it first.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace od
