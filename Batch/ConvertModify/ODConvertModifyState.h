// The rules of the convert-and-modify window without a toolkit: the action and format
// popups, the two browsers' folders, tab, zoom and captions, the watched preferences,
// the window's life from showing to closing, the batch list with its commands, drags
// and batch files, and the Convert button's run with its alerts, the worker job and the
// end. The widgets show what it holds and forward the user's acts to it; what it asks of
// the world (panels, dialogs, the engine, notices) goes through ODConvertModifyHost and
// ODConvertModifyEngine, which tests fake. Main thread only, except the worker job.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

/// One item of a popup: its title, tag and mark; a separator has neither.
struct ODConvertModifyMenuItem {
  std::string title;
  std::int64_t tag = 0;
  bool separator = false;
  bool enabled = true;
  bool marked = false;
  /// Why a disabled item cannot be chosen, shown as its tooltip (empty when enabled).
  std::string reason = {};
};

/// The tag of the format popup's "Show All" item.
inline constexpr std::int64_t kODConvertModifyShowAllTag = 93;
/// The tag of the append item of the batch-files popup (0 opens in place of the list).
inline constexpr std::int64_t kODConvertModifyAppendTag = 1;
/// The modifier bits synchronising the folders looks at.
inline constexpr unsigned kODConvertModifyCommandKey = 1u << 20;
inline constexpr unsigned kODConvertModifyOptionKey = 1u << 19;

/// What the engine's door does for the window; the default goes to the bridge.
class ODConvertModifyEngine {
 public:
  virtual ~ODConvertModifyEngine() = default;
  static std::shared_ptr<ODConvertModifyEngine> bridge();
  virtual BatchList batches() = 0;
  virtual void setBatches(const std::vector<ODOrderedDictionary>& batches) = 0;
  /// None when the file cannot be read as a batch file.
  virtual std::optional<BatchList> loadBatchesFromFile(const std::string& path) = 0;
  /// Why the file was not written; empty when it was.
  virtual std::string saveBatchesToFile(const std::vector<ODOrderedDictionary>& batches, const std::string& path) = 0;
  /// The run; false when no file remained after the filters.
  virtual bool convertAndModifyImagesAtPaths(const std::vector<std::string>& paths, const std::string& fromFolder,
                                             const std::string& toFolder,
                                             const std::vector<ODOrderedDictionary>& batches, std::int32_t action,
                                             const ODOrderedDictionary& parameters, ProgressCallback callback,
                                             void* callbackContext) = 0;
  /// Whether this build's engine runs the action at all.
  virtual bool isActionRunnable(std::int32_t action) = 0;
};

/// What the window asks of the world around it. Every answer has a quiet default, so
/// a fake overrides only what its test needs.
/// The end-of-run report of what a run could not do: the summary with the counts of
/// failed and skipped files, and a line for each.
std::pair<std::string, std::vector<std::string>> runReportText(const BatchRunReport::Contents& contents);

class ODConvertModifyHost {
 public:
  virtual ~ODConvertModifyHost() = default;

  // Panels: none is Cancel.
  virtual std::optional<std::string> chooseFolder(const std::string& /*startPath*/) { return std::nullopt; }
  virtual std::optional<std::string> chooseBatchFileToOpen(const std::string& /*folder*/) { return std::nullopt; }
  virtual std::optional<std::string> chooseBatchFileToSave(const std::string& /*folder*/,
                                                           const std::string& /*proposedName*/) {
    return std::nullopt;
  }

  // Dialogs: none or false is Cancel.
  struct Function {
    std::shared_ptr<ODOrderedDictionary> properties;
    std::optional<ODBatchDescription> description;
  };
  virtual std::optional<std::vector<Function>> runAddBatchFunctionDialog() { return std::nullopt; }
  virtual std::optional<Function> runEditBatchFunctionDialog(const ODOrderedDictionary& /*properties*/) {
    return std::nullopt;
  }
  /// The save options of the target format.
  virtual void runFormatOptions(std::int32_t /*saveType*/) {}
  virtual bool hasFormatOptions(std::int32_t /*saveType*/) { return false; }
  /// The options the run action needs; true to go on.
  virtual bool runActionOptions(std::int32_t /*action*/, const std::vector<std::string>& /*selected*/,
                                std::int32_t /*format*/) {
    return true;
  }
  /// Whether the action's options can be asked for (or it needs none).
  virtual bool isActionAvailable(std::int32_t /*action*/, std::int32_t /*format*/) { return true; }
  virtual bool runPDFOptions() { return true; }
  /// The scale factor of the PDF page scaling (action 72); true to go on.
  virtual bool runScaleFactor() { return true; }
  /// The help offered on close; answers whether it shows again next time.
  virtual bool runHelpDialog();

  // The window.
  /// The keyboard focus: the batch table, the right browser's current view.
  virtual bool batchTableHasFocus() { return false; }
  virtual bool rightViewHasFocus() { return false; }
  /// The table's clicked row and column (-1 for none) and its selected rows.
  virtual long clickedRow() { return -1; }
  virtual long clickedColumn() { return -1; }
  virtual std::vector<long> selectedRows() { return {}; }
  virtual void selectRows(const std::vector<long>& /*rows*/) {}
  /// Something the widgets show changed: "actions", "formats", "batches", "batchControls",
  /// "batchName", "caption", "zoom", "tab", "title", "useBatch".
  virtual void stateDidChange(const std::string& /*what*/) {}
  virtual void bringToFront() {}

  // The world outside.
  virtual void openFiles(const std::vector<std::string>& /*paths*/) {}
  virtual void deliverNotification(const std::string& /*title*/, const std::string& /*subtitle*/,
                                   const std::string& /*text*/) {}
  virtual void noteFileSystemChanged(const std::string& /*path*/) {}
  /// What a run could not do, at its end: a summary with the counts and one line per
  /// file. Default: an alert.
  virtual void showRunReport(const std::string& summary, const std::vector<std::string>& lines);
  virtual void folderWasRecorded(bool /*left*/, const std::string& /*path*/) {}
  /// Runs the job on a worker with a progress window and Stop; the end comes on the
  /// main thread. Default: the shared progress listener.
  using Job = std::function<void(ProgressCallback callback, void* callbackContext)>;
  using DidEnd = std::function<void(bool stopped)>;
  virtual void runInBackground(Job job, DidEnd didEnd);
};

class ODConvertModifyState {
 public:
  static constexpr const char* kAutosaveName = "ODConvertAndModify";
  static constexpr double kZoomMinimum = 0.5;
  static constexpr double kZoomMaximum = 4.0;
  /// The first divider of the window's split view never goes below this.
  static constexpr double kMinimumFirstDivider = 250;
  /// The stack the worker asks for.
  static constexpr std::size_t kRunStackSize = 4194304;

  ODConvertModifyState(ODConvertModifyHost& host, std::shared_ptr<ODConvertModifyEngine> engine,
                       ODItemDataSource::Ptr left, ODItemDataSource::Ptr right);
  ~ODConvertModifyState();
  ODConvertModifyState(const ODConvertModifyState&) = delete;
  ODConvertModifyState& operator=(const ODConvertModifyState&) = delete;

  /// The four item views: icon views show tab 0, list views tab 1.
  void setViews(std::shared_ptr<ODBrowserItemView> leftIcon, std::shared_ptr<ODBrowserItemView> leftList,
                std::shared_ptr<ODBrowserItemView> rightIcon, std::shared_ptr<ODBrowserItemView> rightList);

  // ---- Life ----
  /// Observers, the format popup, the stored paths handed over, the zoom.
  void awakeFromNib();
  /// Put into the window: the engine's list, the showing.
  void containerDidMoveToSuperContainer();
  void prepareToShow();
  /// The help once per process, the folders and the tab kept.
  void prepareToClose();
  bool isInitialized() const { return initialized_; }
  bool goSelected() const { return goSelected_; }
  /// The window's title: "Convert and Modify" when shown, then the name of the folder
  /// either browser last went to (with that folder as the window's represented path).
  const std::string& title() const { return title_; }
  const std::string& representedPath() const { return representedPath_; }
  /// The help counts as not yet offered in this process again (tests).
  static void resetHelpOffered();

  // ---- Paths and browsers ----
  std::optional<std::string> leftCurrentPath() const;
  std::optional<std::string> rightCurrentPath() const;
  void setLeftCurrentPath(const std::optional<std::string>& path);
  void setRightCurrentPath(const std::optional<std::string>& path);
  std::optional<std::string> currentPath() const;
  void setCurrentPath(const std::optional<std::string>& path);
  ODItem::Ptr currentItem() const;
  const ODItemDataSource::Ptr& leftDataSource() const { return left_; }
  const ODItemDataSource::Ptr& rightDataSource() const { return right_; }
  ODItemDataSource::Ptr activeDataSource() const;
  /// The folder a run uses on that side: the real folder, or for a logical one the
  /// parent of the first selected (else first listed) item; none when there is none.
  std::optional<std::string> currentAvailableLeftFolderPath() const;
  std::optional<std::string> currentAvailableRightFolderPath() const;
  std::int32_t sortMode() const;
  void setSortMode(std::int32_t mode);
  std::int64_t sortDirection() const;
  void setSortDirection(std::int64_t direction);
  std::shared_ptr<ODBrowserItemView> currentLeftView() const { return currentLeft_; }
  std::shared_ptr<ODBrowserItemView> currentRightView() const { return currentRight_; }

  // ---- Popups ----
  const std::vector<ODConvertModifyMenuItem>& actionItems() const { return actionItems_; }
  const std::vector<ODConvertModifyMenuItem>& formatItems() const { return formatItems_; }
  /// The title each popup shows.
  std::string actionTitle() const;
  std::string formatTitle() const;
  /// Rebuilds the format popup: the active formats plus the current one, sorted, then
  /// "Show All".
  void validateFilterPopup();
  void showAllFormats();
  void setConvertAndModifyAction(std::int64_t tag);
  /// "Show All" (93) shows every format instead.
  void setConvertAndModifyFormat(std::int64_t tag);
  void formatOptions();
  /// The selected action's own settings, as a run would ask for them: true to go on.
  bool actionOptions();
  std::int32_t storedAction() const;
  std::int32_t storedFormat() const;

  // ---- Bound properties ----
  bool hasOptionsDialog() const;
  bool hasAllOptions() const;
  bool hasSelectedItems() const;
  bool convertAndModifyReadyForWeb() const;
  void setConvertAndModifyReadyForWeb(bool value);
  bool convertAndModifyUseBatch() const;
  void setConvertAndModifyUseBatch(bool value);
  std::string batchName() const;
  void setBatchName(const std::string& name);

  // ---- Folders, tab, zoom, captions, keys ----
  void setFromFolder();
  void setToFolder();
  /// With Command the source takes the destination's folder, with Option alone the two
  /// swap, else the destination takes the source's.
  void synchronizeFolders(unsigned modifiers);
  long currentTab() const { return currentTab_; }
  void setCurrentTab(long tab);
  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  void zoomMin() { setZoom(kZoomMinimum); }
  void zoomMax() { setZoom(kZoomMaximum); }
  const std::string& caption() const { return caption_; }
  void updateSelectionBindings();
  void updateLeftSelectionBindings();
  void updateRightSelectionBindings();
  /// Ctrl+[ (back) or Ctrl+] (forward): the right browser's when it has the focus.
  void backward();
  void forward();
  /// The delete keys: remove the selected functions while the table has the focus.
  void deleteKey();
  void openFiles(const std::vector<std::string>& paths);
  static double constrainFirstDivider(double proposed) { return proposed < kMinimumFirstDivider ? kMinimumFirstDivider : proposed; }

  // ---- Batch list ----
  const std::vector<std::shared_ptr<ODBatch>>& batchArray() const { return batchArray_; }
  /// What the engine takes: each entry's properties, in order.
  std::vector<ODOrderedDictionary> batches() const;
  void setBatches(const std::vector<std::shared_ptr<ODBatch>>& batches, bool shouldAppend);
  bool batchControlsEnabled() const { return hasAllOptions(); }
  bool removeButtonEnabled() const;
  void addBatchFunction();
  void editBatchFunction();
  void removeBatchFunction();
  /// tag 0 opens a file in place of the list, any other tag appends it. A list with
  /// changes not saved to a file is replaced only once the user answers the question:
  /// Save (the list saved first; a save cancelled or failed keeps it), Don't Save, or
  /// Cancel (Escape's answer), which keeps it.
  void openAndAppendBatchFunctions(std::int64_t tag);
  /// True when the list was written to the file the user chose.
  bool saveBatchFunctions();
  /// The list holds functions not saved to a file since they changed (no batch name).
  bool hasUnsavedBatchChanges() const;
  /// The quit's question for a list with unsaved changes: Save (true once written), Don't
  /// Save (true), Cancel or no answer (false, the list kept). True at once without changes.
  bool mayQuitWithBatch();
  /// The quit ended without quitting: a Don't Save given for it no longer holds.
  void quitCancelled() { batchLetGo_ = false; }
  /// The window closes: a list that lives only in it (not the one the program keeps
  /// between its runs) is asked for as at Quit; false keeps the window open.
  bool mayCloseWithBatch();
  /// True while this window's list is the one the program keeps between its runs: the
  /// first window opened while no other held it. Only that window writes the kept list.
  bool holdsStoredBatchList() const;
  /// The append and save items need a list with a function.
  bool validateMenuItem(const std::string& action, std::int64_t tag) const;
  /// The batch table's columns, left to right: the switch, the name, the description.
  static constexpr std::array<const char*, 3> kBatchColumns = {"active", "name", "batchDescription"};
  /// A cell's value read and set at the column's key path ("active", "name", ...).
  PropertyValue objectValue(const std::string& column, long row) const;
  void setObjectValue(const PropertyValue& value, const std::string& column, long row);
  /// The colour a description is drawn in: its own text colour, else the batch label's
  /// grey.
  ODRGBAColor descriptionColor(long row) const;
  /// The dragged rows as the pasteboard holds them ("ODBatchIndexesPBoardType").
  static std::vector<std::uint8_t> writeRows(const std::vector<long>& rows);
  static bool validateDrop(bool dropAbove) { return dropAbove; }
  /// The move of a drop between rows; true always, as the drop was taken.
  bool acceptDrop(const std::vector<std::uint8_t>& pasteboard, long row);

  // ---- Run ----
  void convertAndModify();
  /// The worker's job; true when it handed files to the engine.
  bool runOperation(ProgressCallback callback, void* callbackContext);
  void operationDidEnd(bool stopped);
  /// The sheet for a destination that cannot be written.
  void showPermissionAlert();
  bool isRunning() const { return running_; }

 private:
  struct Operation {
    std::vector<std::string> paths;
    std::string srcFolder, dstFolder;
    std::vector<ODOrderedDictionary> batches;
    std::int32_t action = 0;
    ODOrderedDictionary parameters;
  };
  std::optional<std::string> availableFolder(const ODItemDataSource::Ptr& source,
                                             const std::shared_ptr<ODBrowserItemView>& view) const;
  std::string sideCaption(const ODItemDataSource::Ptr& source, const std::shared_ptr<ODBrowserItemView>& view) const;
  void refreshCaption(bool left, bool right);
  void fillFormats(bool all);
  void updateBatchesUIEnabledState();
  void batchesChanged();
  /// Every road that changes the list ends here with the list as it was before: when it
  /// differs, the engine gets it and the list counts as changed since opened or saved.
  void batchListEdited(const std::vector<ODOrderedDictionary>& before);
  void registerObservers();
  void removeObservers();
  void buildActionItems();
  bool ask(const std::string& message, const std::string& defaultButton, const std::string& other);
  /// The resolved paths of the source browser's selection, in its order.
  std::vector<std::string> selectedSourcePaths() const;
  /// The format of the popup's marked item, else the stored one.
  std::int32_t selectedFormat() const;

  ODConvertModifyHost& host_;
  std::shared_ptr<ODConvertModifyEngine> engine_;
  ODItemDataSource::Ptr left_, right_;
  std::shared_ptr<ODBrowserItemView> leftIcon_, leftList_, rightIcon_, rightList_;
  std::shared_ptr<ODBrowserItemView> currentLeft_, currentRight_;
  std::optional<std::string> leftPath_, rightPath_;
  std::vector<ODConvertModifyMenuItem> actionItems_, formatItems_;
  std::vector<std::shared_ptr<ODBatch>> batchArray_;
  /// The name of the file the list was last opened from or saved to, empty once it
  /// changed: this window's own, as is its list.
  std::string batchName_;
  /// The list's changes let go at a quit (Don't Save), until it changes again.
  bool batchLetGo_ = false;
  /// The window took its list from the kept one (its first showing).
  bool listLoaded_ = false;
  std::string caption_;
  std::string title_ = "Convert and Modify";
  std::string representedPath_;
  double zoom_ = 1;
  long currentTab_ = 0;
  bool initialized_ = false;
  bool goSelected_ = false;
  bool awake_ = false;
  bool running_ = false;
  /// The window's Use Batch box, once the window has one (awakeFromNib).
  std::optional<bool> useBatch_;
  // The run's hand-over: built before the worker starts, read by it, then the end.
  std::shared_ptr<const Operation> operation_;
  std::atomic<bool> handedToEngine_{false};
  std::atomic<bool> wroteFiles_{false};
  std::atomic<bool> permissionDenied_{false};
  std::shared_ptr<BatchRunReport> runReport_;
  std::vector<std::uint64_t> defaultsTokens_;
  std::vector<std::uint64_t> recordTokens_;
  std::vector<ODNotificationCenter::Token> notificationTokens_;
};

}  // namespace od
