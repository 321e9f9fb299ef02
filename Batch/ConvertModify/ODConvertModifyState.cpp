#include "Batch/ConvertModify/ODConvertModifyState.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Batch/BatchDriver.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Batch/Editor/ODBatchListLayout.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Extensions/FoundationCore/ODTextAttributes.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

namespace od {

namespace {

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
ODUserDefaultsBridge* record() { return ODUserDefaultsBridge::sharedUserDefaults(); }

constexpr const char* kZoomKey = "ODConvertAndModifyZoom";
constexpr const char* kFormatKey = "ODConvertAndModifyDestinationFormat";
constexpr const char* kReadyForWebKey = "ODConvertAndModifyReadyForWeb";
constexpr const char* kBatchNameKey = "ODConvertAndModifyLastBatchName";
constexpr const char* kShowHelpKey = "ODShowHelpDialog";

std::string tabKey() { return std::string(ODConvertModifyState::kAutosaveName) + "CurrentTab"; }

std::atomic<bool> helpOffered{false};

// The window whose list is the kept one (main thread only): another window's list is its
// own and never replaces the kept list or its name.
const ODConvertModifyState* storedListHolder = nullptr;

/// The action popup's items: the run actions, in the order the window lists them.
struct ActionEntry {
  std::int64_t tag;
  const char* title;
};
constexpr ActionEntry kActions[] = {
    {1, "Convert"},
    {60, "Convert and Number per Folder"},
    {5, "HTML Catalog"},
    {6, "Picture Catalog"},
    {7, "Concatenate Images"},
    {8, "Split Images"},
    {9, "Convert Text Files"},
    {10, "Convert Line Endings"},
    {11, "IPTC as Text"},
    {12, "Remove Metadata"},
    {13, "Merge Files"},
    {14, "Mean Colour"},
    {15, "Repair TIFF Files"},
    {19, "Convert IPTC Characters: Windows Latin-1 to UTF-8"},
    {20, "Convert IPTC Characters: UTF-8 to Windows Latin-1"},
    {21, "Convert IPTC Characters: Rewrite as UTF-8"},
    {22, "Sort by Camera Model"},
    {23, "EXIF as Text"},
    {24, "Lossless JPEG Cropping"},
    {25, "PICT to PDF"},
    {27, "Develop Raw"},
    {28, "Develop Raw to OpenEXR"},
    {30, "Multiple Scaling"},
    {33, "Movie to Movie"},
    {35, "IPTC from Text File"},
    {36, "Rename"},
    {38, "Remove Resource Forks"},
    {39, "Calculate Superpalette"},
    {40, "Lower-Case Names"},
    {41, "Upper-Case Names"},
    {43, "Change Creator"},
    {46, "Change TIFF Offset"},
    {53, "One PDF Document per Folder"},
    {54, "Repair Shifted TIFF"},
    {55, "Collect Keywords"},
    {57, "Multiple Copies"},
    {58, "Copy Flat"},
    {61, "Create Multiple PDF"},
    {66, "Multiple Crop"},
    {69, "IPTC as Text Files"},
    {72, "Scale by Factor"},
    {73, "Multiple Collages"},
};

bool lessWithoutCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

/// The regular files below the folder with their size and modification time, to see
/// afterwards whether a run wrote one; bounded so that a huge tree costs little.
using FolderSnapshot = std::map<std::string, std::pair<std::uintmax_t, std::int64_t>>;
FolderSnapshot snapshotFolder(const std::string& folder) {
  FolderSnapshot files;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                   error);
  for (std::size_t seen = 0; !error && it != std::filesystem::recursive_directory_iterator() && seen < 100000;
       it.increment(error), ++seen) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files[it->path().string()] = {std::uintmax_t(st.st_size),
                                  std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return files;
}

bool snapshotGrew(const FolderSnapshot& before, const FolderSnapshot& after) {
  for (const auto& [path, stamp] : after) {
    auto it = before.find(path);
    if (it == before.end() || it->second != stamp) return true;
  }
  return false;
}

/// A folder the run may write into: writable for this process, and not locked (also for
/// a process that the system would let write anyway). A link to a folder counts as the
/// folder.
bool isWritableFolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (isItemLocked(resolvedPath(path))) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

std::string formatted(std::string pattern, const std::string& value) {
  const std::size_t at = pattern.find("%@");
  if (at != std::string::npos) pattern.replace(at, 2, value);
  return pattern;
}

std::string countText(long selected, long count) {
  return selected > 0 ? std::to_string(selected) + " of " + std::to_string(count) + " items"
                      : std::to_string(count) + " items";
}

class BridgeEngine final : public ODConvertModifyEngine {
 public:
  BatchList batches() override { return ODConvertAndModifyBridge::batches(); }
  void setBatches(const std::vector<ODOrderedDictionary>& batches) override {
    ODConvertAndModifyBridge::setBatches(batches);
  }
  std::optional<BatchList> loadBatchesFromFile(const std::string& path) override {
    return ODConvertAndModifyBridge::readBatchesFromFile(path);
  }
  std::string saveBatchesToFile(const std::vector<ODOrderedDictionary>& batches, const std::string& path) override {
    return ODConvertAndModifyBridge::saveBatchesToFile(batches, &path);
  }
  bool convertAndModifyImagesAtPaths(const std::vector<std::string>& paths, const std::string& fromFolder,
                                     const std::string& toFolder, const std::vector<ODOrderedDictionary>& batches,
                                     std::int32_t action, const ODOrderedDictionary& parameters,
                                     ProgressCallback callback, void* callbackContext) override {
    // The pictures go out as the adjustments composer shows them: the adjustments stored in
    // their XMP are applied (and marked applied) before the functions run.
    return ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(paths, &fromFolder, &toFolder, &batches, true,
                                                                   action, &parameters, callback, callbackContext);
  }
  bool isActionRunnable(std::int32_t action) override { return isBatchKindAvailable(SInt16(action)); }
};

}  // namespace

std::shared_ptr<ODConvertModifyEngine> ODConvertModifyEngine::bridge() { return std::make_shared<BridgeEngine>(); }

bool ODConvertModifyHost::runHelpDialog() {
  return hostServices().noteAlert(getLocalizedString(
      "Select the pictures in the left browser, the destination folder in the right one, choose what to do and the "
      "format, then click Convert."));
}

void ODConvertModifyHost::showRunReport(const std::string& summary, const std::vector<std::string>& lines) {
  HostAlert alert;
  alert.message = summary;
  for (const std::string& line : lines) alert.informative += (alert.informative.empty() ? "" : "\n") + line;
  alert.buttons = {getLocalizedString("OK")};
  hostServices().alert(alert);
}

void ODConvertModifyHost::runInBackground(Job job, DidEnd didEnd) {
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  ODProgressListener* listenerPtr = &listener;
  listener.performSelectorInBackground(
      [job, listenerPtr] { job(ODProgressListener::progressCallback(), listenerPtr->progressCallbackContext()); },
      nullptr, "", true, [didEnd](bool stopped, const std::shared_ptr<void>&) { didEnd(stopped); }, nullptr,
      ODConvertModifyState::kRunStackSize, true);
}

std::pair<std::string, std::vector<std::string>> runReportText(const BatchRunReport::Contents& contents) {
  const auto counted = [](std::size_t n, const char* one, const char* many) {
    return n == 1 ? getLocalizedString(one) : formatted(getLocalizedString(many), std::to_string(n));
  };
  std::string summary;
  if (!contents.failures.empty())
    summary = counted(contents.failedFiles, "1 file could not be converted.", "%@ files could not be converted.");
  if (!contents.skipped.empty()) {
    if (!summary.empty()) summary += " ";
    summary += counted(contents.skipped.size(), "1 file was skipped: its name is taken in the destination folder.",
                       "%@ files were skipped: their names are taken in the destination folder.");
  }
  std::vector<std::string> lines = contents.failures;
  for (const std::string& name : contents.skipped)
    lines.push_back(formatted(getLocalizedString("Skipped: %@"), name));
  return {summary, lines};
}

// ---- Life ---------------------------------------------------------------------------------

ODConvertModifyState::ODConvertModifyState(ODConvertModifyHost& host, std::shared_ptr<ODConvertModifyEngine> engine,
                                           ODItemDataSource::Ptr left, ODItemDataSource::Ptr right)
    : host_(host), engine_(std::move(engine)), left_(std::move(left)), right_(std::move(right)) {
  buildActionItems();
}

ODConvertModifyState::~ODConvertModifyState() {
  removeObservers();
  if (storedListHolder == this) storedListHolder = nullptr;
}

bool ODConvertModifyState::holdsStoredBatchList() const { return storedListHolder == this; }

void ODConvertModifyState::resetHelpOffered() { helpOffered = false; }

void ODConvertModifyState::setViews(std::shared_ptr<ODBrowserItemView> leftIcon,
                                    std::shared_ptr<ODBrowserItemView> leftList,
                                    std::shared_ptr<ODBrowserItemView> rightIcon,
                                    std::shared_ptr<ODBrowserItemView> rightList) {
  leftIcon_ = std::move(leftIcon);
  leftList_ = std::move(leftList);
  rightIcon_ = std::move(rightIcon);
  rightList_ = std::move(rightList);
  currentLeft_ = leftIcon_;
  currentRight_ = rightIcon_;
}

void ODConvertModifyState::buildActionItems() {
  actionItems_.clear();
  for (const ActionEntry& a : kActions) {
    ODConvertModifyMenuItem item{getLocalizedString(a.title), a.tag};
    const bool runnable = engine_->isActionRunnable(std::int32_t(a.tag));
    item.enabled = runnable && host_.isActionAvailable(std::int32_t(a.tag), storedFormat());
    if (!item.enabled)
      item.reason = getLocalizedString(runnable ? "This function is not available for the chosen format."
                                                : "This function cannot run on this system.");
    actionItems_.push_back(std::move(item));
  }
}

void ODConvertModifyState::awakeFromNib() {
  awake_ = true;
  registerObservers();
  buildActionItems();
  validateFilterPopup();
  if (left_ && leftPath_) left_->setCurrentPath(leftPath_);
  if (right_ && rightPath_) right_->setCurrentPath(rightPath_);
  leftPath_.reset();
  rightPath_.reset();
  const PropertyValue zoom = defaults().objectForKey(kZoomKey);
  const PropertyValue browserZoom = defaults().objectForKey("ODBrowserZoom");
  if (!zoom.isNull())
    setZoom(defaults().doubleForKey(kZoomKey));
  else if (!browserZoom.isNull())
    setZoom(defaults().doubleForKey("ODBrowserZoom"));
  else
    setZoom(1);
  refreshCaption(true, true);
  // The box shows, and Convert obeys, the remembered choice from the start.
  useBatch_ = convertAndModifyUseBatch();
  host_.stateDidChange("useBatch");
}

void ODConvertModifyState::containerDidMoveToSuperContainer() {
  // Every window starts from the kept list and its name; the first window open takes
  // the kept list as its own. Shown again (back from the browser), the window whose list
  // is the kept one takes it again (another road may have changed it); any other window
  // keeps its own.
  const bool first = !listLoaded_;
  listLoaded_ = true;
  if (first && !storedListHolder) storedListHolder = this;
  if (first || holdsStoredBatchList()) {
    const BatchList list = engine_->batches();
    setBatches({list.begin(), list.end()}, false);
    batchName_ = defaults().stringForKey(kBatchNameKey).value_or("");
    host_.stateDidChange("batchName");
  }
  prepareToShow();
}

void ODConvertModifyState::prepareToShow() {
  initialized_ = true;
  const PropertyValue tab = defaults().objectForKey(tabKey());
  setCurrentTab(tab.isNull() ? 0 : long(defaults().integerForKey(tabKey())));
  title_ = getLocalizedString("Convert and Modify");
  representedPath_.clear();
  host_.stateDidChange("title");
}

void ODConvertModifyState::prepareToClose() {
  if (!goSelected_ && !helpOffered.exchange(true)) {
    const PropertyValue show = defaults().objectForKey(kShowHelpKey);
    if ((show.isNull() || defaults().boolForKey(kShowHelpKey)) && !host_.runHelpDialog())
      defaults().setBool(false, kShowHelpKey);
  } else {
    helpOffered = true;
  }
  ODFolderAccessController& folders = ODFolderAccessController::sharedFolderAccessController();
  if (const std::optional<std::string> l = leftCurrentPath()) {
    folders.setLastLeftConvertAndModifyPath(*l);
    host_.folderWasRecorded(true, *l);
  }
  if (const std::optional<std::string> r = rightCurrentPath()) {
    folders.setLastRightConvertAndModifyPath(*r);
    host_.folderWasRecorded(false, *r);
  }
  defaults().setInteger(currentTab_, tabKey());
  defaults().synchronize();
  initialized_ = false;
}

void ODConvertModifyState::registerObservers() {
  removeObservers();
  const auto both = [this](const std::function<void(ODItemDataSource&)>& f) {
    if (left_) f(*left_);
    if (right_) f(*right_);
  };
  defaultsTokens_.push_back(
      addUserDefaultsObserver(defaults(), "kODBrowserSortsFolderSeparately", [both](const std::string& key) {
        const bool value = defaults().boolForKey(key);
        both([value](ODItemDataSource& s) { s.setSortsFolderSeparately(value); });
      }));
  defaultsTokens_.push_back(
      addUserDefaultsObserver(defaults(), "ODBrowserAutomaticVolumesDiscovery", [both](const std::string& key) {
        const bool value = defaults().boolForKey(key);
        both([value](ODItemDataSource& s) { s.updateRootItem(value); });
      }));
  // The thumbnails' look: the views draw again.
  const std::vector<std::string>& thumbnailKeys = ODBrowserContainer::keyPathsForThumbnailUserDefaults();
  for (const std::string& key : thumbnailKeys)
    defaultsTokens_.push_back(addUserDefaultsObserver(defaults(), key, [this](const std::string& changed) {
      for (const auto& view : {leftIcon_, rightIcon_})
        if (view) view->reloadData();
      if (changed == "ODBrowserTextSizes")
        for (const auto& view : {leftList_, rightList_})
          if (view) view->reloadData();
    }));
  // The save formats offered: the format popup is built again.
  for (std::int32_t format : ODSaveTypesCollection::sharedCollection().formatTypes())
    defaultsTokens_.push_back(addUserDefaultsObserver(defaults(), "ODSaveFormatActive_" + std::to_string(format),
                                                      [this](const std::string&) { validateFilterPopup(); }));
  if (ODUserDefaultsBridge* r = record()) {
    recordTokens_.push_back(r->addObserver("useNumberSorting", [both](const std::string&, KeyValueChange change) {
      if (change == KeyValueChange::didChange) both([](ODItemDataSource& s) { s.refreshItems(); });
    }));
    recordTokens_.push_back(
        r->addObserver("browserCalculatesFocusLengthTo35mm", [this](const std::string&, KeyValueChange change) {
          if (change != KeyValueChange::didChange) return;
          for (const auto& view : {currentLeft_, currentRight_})
            if (view) view->reloadData();
        }));
  }
  for (const ODItemDataSource::Ptr& source : {left_, right_}) {
    if (!source) continue;
    const bool isLeft = source == left_;
    notificationTokens_.push_back(ODNotificationCenter::defaultCenter().addObserver(
        kODBrowserDidChangeParentFolder,
        [this, isLeft](const ODNotificationCenter::Notification& notification) {
          // The folder gone to names the window.
          const ODItem::Ptr* item =
              userInfoValue<ODItem::Ptr>(notification.userInfo, kODBrowserDidChangeParentFolderItemKey);
          if (item && *item) {
            title_ = (*item)->displayName();
            representedPath_ = (*item)->representedURL();
            host_.stateDidChange("title");
          }
          refreshCaption(isLeft, !isLeft);
        },
        source.get()));
  }
}

void ODConvertModifyState::removeObservers() {
  for (std::uint64_t token : defaultsTokens_) removeUserDefaultsObserver(token);
  defaultsTokens_.clear();
  if (ODUserDefaultsBridge* r = record(); r && !recordTokens_.empty())
    for (std::uint64_t token : recordTokens_) r->removeObserver(token);
  recordTokens_.clear();
  for (ODNotificationCenter::Token token : notificationTokens_) ODNotificationCenter::defaultCenter().removeObserver(token);
  notificationTokens_.clear();
}

// ---- Paths ------------------------------------------------------------------------------------

std::optional<std::string> ODConvertModifyState::leftCurrentPath() const {
  if (left_ && awake_) return left_->currentPath();
  return leftPath_;
}

std::optional<std::string> ODConvertModifyState::rightCurrentPath() const {
  if (right_ && awake_) return right_->currentPath();
  return rightPath_;
}

void ODConvertModifyState::setLeftCurrentPath(const std::optional<std::string>& path) {
  if (left_ && awake_)
    left_->setCurrentPath(path);
  else
    leftPath_ = path;
  if (path) ODFolderAccessController::sharedFolderAccessController().setLastLeftConvertAndModifyPath(*path);
  refreshCaption(true, false);
}

void ODConvertModifyState::setRightCurrentPath(const std::optional<std::string>& path) {
  if (right_ && awake_)
    right_->setCurrentPath(path);
  else
    rightPath_ = path;
  if (path) ODFolderAccessController::sharedFolderAccessController().setLastRightConvertAndModifyPath(*path);
  refreshCaption(false, true);
}

std::optional<std::string> ODConvertModifyState::currentPath() const {
  if (std::optional<std::string> l = leftCurrentPath(); l && !l->empty()) return l;
  return rightCurrentPath();
}

void ODConvertModifyState::setCurrentPath(const std::optional<std::string>& path) {
  setLeftCurrentPath(path);
  setRightCurrentPath(path);
}

ODItem::Ptr ODConvertModifyState::currentItem() const {
  if (left_)
    if (ODItem::Ptr item = left_->currentItem()) return item;
  return right_ ? right_->currentItem() : nullptr;
}

ODItemDataSource::Ptr ODConvertModifyState::activeDataSource() const {
  return host_.rightViewHasFocus() ? right_ : left_;
}

std::optional<std::string> ODConvertModifyState::availableFolder(const ODItemDataSource::Ptr& source,
                                                                 const std::shared_ptr<ODBrowserItemView>& view) const {
  if (!source) return std::nullopt;
  const ODItem::Ptr current = source->currentItem();
  if (current && current->isLogical()) {
    ODItem::Ptr first;
    if (view) {
      const std::vector<ODItem::Ptr> selected = view->selectedItems();
      if (!selected.empty()) first = selected.front();
    }
    if (!first && source->numberOfItemsInBrowserView() > 0) first = source->browserViewObjectAtIndex(0);
    if (!first) return std::nullopt;
    return std::filesystem::path(first->resolvedPath()).parent_path().string();
  }
  const std::string path = source->currentPath();
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> ODConvertModifyState::currentAvailableLeftFolderPath() const {
  return availableFolder(left_, currentLeft_);
}

std::optional<std::string> ODConvertModifyState::currentAvailableRightFolderPath() const {
  return availableFolder(right_, currentRight_);
}

std::int32_t ODConvertModifyState::sortMode() const { return left_ ? left_->sortMode() : 0; }
void ODConvertModifyState::setSortMode(std::int32_t mode) {
  for (const auto& s : {left_, right_})
    if (s) s->setSortMode(mode);
}
std::int64_t ODConvertModifyState::sortDirection() const { return left_ ? left_->sortDirection() : 0; }
void ODConvertModifyState::setSortDirection(std::int64_t direction) {
  for (const auto& s : {left_, right_})
    if (s) s->setSortDirection(direction);
}

// ---- Popups ---------------------------------------------------------------------------------

std::int32_t ODConvertModifyState::storedAction() const {
  ODUserDefaultsBridge* r = record();
  return r ? std::int32_t(r->integerForKey("convertAndModifyAction")) : 1;
}

std::int32_t ODConvertModifyState::storedFormat() const {
  const PropertyValue value = defaults().objectForKey(kFormatKey);
  return value.isNull() ? 11 : std::int32_t(defaults().integerForKey(kFormatKey));
}

std::string ODConvertModifyState::actionTitle() const {
  for (const ODConvertModifyMenuItem& item : actionItems_)
    if (item.marked) return item.title;
  return actionItems_.empty() ? std::string() : actionItems_.front().title;
}

std::string ODConvertModifyState::formatTitle() const {
  for (const ODConvertModifyMenuItem& item : formatItems_)
    if (item.marked) return item.title;
  return {};
}

void ODConvertModifyState::fillFormats(bool all) {
  formatItems_.clear();
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  const std::int32_t current = storedFormat();
  for (std::int32_t index : table.formatTypes()) {
    if (!hasSaveWriter(SInt16(index))) continue;
    if (!all && !table.isSaveFileTypeActive(index) && index != current) continue;
    formatItems_.push_back({table.formatNameForFormatType(index), index});
  }
  std::stable_sort(formatItems_.begin(), formatItems_.end(),
                   [](const ODConvertModifyMenuItem& a, const ODConvertModifyMenuItem& b) {
                     return lessWithoutCase(a.title, b.title);
                   });
  if (!all) {
    ODConvertModifyMenuItem separator;
    separator.separator = true;
    formatItems_.push_back(separator);
    formatItems_.push_back({getLocalizedString("Show All"), kODConvertModifyShowAllTag});
  }
  // The stored format's item, else the first.
  auto it = std::find_if(formatItems_.begin(), formatItems_.end(),
                         [current](const ODConvertModifyMenuItem& i) { return !i.separator && i.tag == current; });
  if (it == formatItems_.end() && !formatItems_.empty() && !formatItems_.front().separator &&
      formatItems_.front().tag != kODConvertModifyShowAllTag)
    it = formatItems_.begin();
  if (it != formatItems_.end()) it->marked = true;
  host_.stateDidChange("formats");
}

void ODConvertModifyState::validateFilterPopup() {
  fillFormats(false);
  const std::int32_t action = storedAction();
  for (ODConvertModifyMenuItem& item : actionItems_) item.marked = item.tag == action;
  host_.stateDidChange("actions");
  updateBatchesUIEnabledState();
}

void ODConvertModifyState::showAllFormats() { fillFormats(true); }

void ODConvertModifyState::setConvertAndModifyAction(std::int64_t tag) {
  auto it = std::find_if(actionItems_.begin(), actionItems_.end(),
                         [tag](const ODConvertModifyMenuItem& i) { return i.tag == tag; });
  if (it == actionItems_.end() || !it->enabled) return;
  for (ODConvertModifyMenuItem& item : actionItems_) item.marked = false;
  if (ODUserDefaultsBridge* r = record()) r->setValueForKey(PropertyValue(tag), "convertAndModifyAction");
  it->marked = true;
  host_.stateDidChange("actions");
  updateBatchesUIEnabledState();
}

void ODConvertModifyState::setConvertAndModifyFormat(std::int64_t tag) {
  if (tag == kODConvertModifyShowAllTag) {
    showAllFormats();
    return;
  }
  auto it = std::find_if(formatItems_.begin(), formatItems_.end(),
                         [tag](const ODConvertModifyMenuItem& i) { return !i.separator && i.tag == tag; });
  if (it == formatItems_.end()) return;
  for (ODConvertModifyMenuItem& item : formatItems_) item.marked = false;
  defaults().setInteger(tag, kFormatKey);
  it->marked = true;
  host_.stateDidChange("formats");
}

void ODConvertModifyState::formatOptions() {
  for (const ODConvertModifyMenuItem& item : formatItems_)
    if (item.marked) host_.runFormatOptions(std::int32_t(item.tag));
}

// ---- Bound properties -------------------------------------------------------------------------

bool ODConvertModifyState::hasOptionsDialog() const {
  for (const ODConvertModifyMenuItem& item : formatItems_)
    if (item.marked) return host_.hasFormatOptions(std::int32_t(item.tag));
  return false;
}

bool ODConvertModifyState::hasAllOptions() const {
  const std::int32_t action = storedAction();
  return action == 1 || action == 60;
}

bool ODConvertModifyState::hasSelectedItems() const {
  return currentLeft_ && !currentLeft_->selectedItems().empty();
}

bool ODConvertModifyState::convertAndModifyReadyForWeb() const {
  const PropertyValue value = defaults().objectForKey(kReadyForWebKey);
  return value.isNull() || defaults().boolForKey(kReadyForWebKey);
}

void ODConvertModifyState::setConvertAndModifyReadyForWeb(bool value) { defaults().setBool(value, kReadyForWebKey); }

bool ODConvertModifyState::convertAndModifyUseBatch() const {
  // The window's own box: another window's (or an earlier run's) choice never decides
  // this window's Convert behind a box that shows otherwise.
  if (useBatch_) return *useBatch_;
  ODUserDefaultsBridge* r = record();
  return r && r->integerForKey("convertAndModifyUseBatch") != 0;
}

void ODConvertModifyState::setConvertAndModifyUseBatch(bool value) {
  useBatch_ = value;
  // Kept as the choice a new window starts with.
  if (ODUserDefaultsBridge* r = record()) r->setValueForKey(PropertyValue(std::int64_t(value)), "convertAndModifyUseBatch");
  host_.stateDidChange("useBatch");
}

std::string ODConvertModifyState::batchName() const { return batchName_; }

void ODConvertModifyState::setBatchName(const std::string& name) {
  if (holdsStoredBatchList()) defaults().setObject(PropertyValue(name), kBatchNameKey);
  if (name == batchName_) return;
  batchName_ = name;
  host_.stateDidChange("batchName");
}

// ---- Folders, tab, zoom, captions -------------------------------------------------------------

void ODConvertModifyState::setFromFolder() {
  if (std::optional<std::string> folder = host_.chooseFolder(leftCurrentPath().value_or("")))
    setLeftCurrentPath(*folder);
}

void ODConvertModifyState::setToFolder() {
  if (std::optional<std::string> folder = host_.chooseFolder(rightCurrentPath().value_or("")))
    setRightCurrentPath(*folder);
}

void ODConvertModifyState::synchronizeFolders(unsigned modifiers) {
  const std::optional<std::string> l = leftCurrentPath(), r = rightCurrentPath();
  if (modifiers & kODConvertModifyCommandKey) {
    setLeftCurrentPath(r);
  } else if (modifiers & kODConvertModifyOptionKey) {
    setLeftCurrentPath(r);
    setRightCurrentPath(l);
  } else {
    setRightCurrentPath(l);
  }
}

void ODConvertModifyState::setCurrentTab(long tab) {
  currentTab_ = tab;
  if (tab == 1) {
    currentLeft_ = leftList_;
    currentRight_ = rightList_;
  } else if (tab == 0) {
    currentLeft_ = leftIcon_;
    currentRight_ = rightIcon_;
  }
  for (const auto& view : {leftIcon_, leftList_})
    if (view) view->setViewVisible(view == currentLeft_);
  for (const auto& view : {rightIcon_, rightList_})
    if (view) view->setViewVisible(view == currentRight_);
  if (left_ && currentLeft_) left_->setCurrentView(currentLeft_);
  if (right_ && currentRight_) right_->setCurrentView(currentRight_);
  for (const auto& view : {currentLeft_, currentRight_})
    if (view) view->reloadData();
  host_.stateDidChange("tab");
}

void ODConvertModifyState::setZoom(double zoom) {
  if (!(zoom >= kZoomMinimum)) zoom = kZoomMinimum;
  if (zoom > kZoomMaximum) zoom = kZoomMaximum;
  zoom_ = zoom;
  defaults().setDouble(zoom, kZoomKey);
  host_.stateDidChange("zoom");
}

std::string ODConvertModifyState::sideCaption(const ODItemDataSource::Ptr& source,
                                              const std::shared_ptr<ODBrowserItemView>& view) const {
  const long count = view ? view->numberOfItems() : (source ? source->numberOfItemsInBrowserView() : 0);
  const long selected = view ? long(view->selectedItems().size()) : 0;
  return countText(selected, count);
}

void ODConvertModifyState::refreshCaption(bool left, bool right) {
  std::string leftPart, rightPart;
  const std::size_t dash = caption_.find(" - ");
  if (dash != std::string::npos) {
    leftPart = caption_.substr(0, dash);
    rightPart = caption_.substr(dash + 3);
  } else {
    leftPart = rightPart = countText(0, 0);
  }
  if (left) leftPart = sideCaption(left_, currentLeft_);
  if (right) rightPart = sideCaption(right_, currentRight_);
  caption_ = leftPart + " - " + rightPart;
  host_.stateDidChange("caption");
}

void ODConvertModifyState::updateSelectionBindings() { refreshCaption(true, true); }
void ODConvertModifyState::updateLeftSelectionBindings() { refreshCaption(true, false); }
void ODConvertModifyState::updateRightSelectionBindings() { refreshCaption(false, true); }

void ODConvertModifyState::backward() {
  if (ODItemDataSource::Ptr s = activeDataSource()) s->backward();
}

void ODConvertModifyState::forward() {
  if (ODItemDataSource::Ptr s = activeDataSource()) s->forward();
}

void ODConvertModifyState::deleteKey() {
  if (host_.batchTableHasFocus()) removeBatchFunction();
}

void ODConvertModifyState::openFiles(const std::vector<std::string>& paths) { host_.openFiles(paths); }

// ---- Batch list -----------------------------------------------------------------------------

std::vector<ODOrderedDictionary> ODConvertModifyState::batches() const {
  std::vector<ODOrderedDictionary> list;
  list.reserve(batchArray_.size());
  for (const auto& batch : batchArray_) list.push_back(*batch->properties());
  return list;
}

void ODConvertModifyState::batchesChanged() {
  batchLetGo_ = false;
  if (holdsStoredBatchList()) engine_->setBatches(batches());
  host_.stateDidChange("batches");
  host_.stateDidChange("batchControls");
}

void ODConvertModifyState::batchListEdited(const std::vector<ODOrderedDictionary>& before) {
  if (batches() == before) return;
  batchesChanged();
  // A list changed since it was opened or saved is no longer the file it came from: the
  // name goes, so that opening another file in its place asks first (this run or later).
  setBatchName("");
}

void ODConvertModifyState::setBatches(const std::vector<std::shared_ptr<ODBatch>>& list, bool shouldAppend) {
  if (!shouldAppend) batchArray_.clear();
  for (const auto& batch : list)
    if (batch) batchArray_.push_back(batch);
  host_.stateDidChange("batches");
  host_.stateDidChange("batchControls");
}

bool ODConvertModifyState::removeButtonEnabled() const {
  return batchControlsEnabled() && !host_.selectedRows().empty();
}

void ODConvertModifyState::updateBatchesUIEnabledState() { host_.stateDidChange("batchControls"); }

void ODConvertModifyState::addBatchFunction() {
  const std::optional<std::vector<ODConvertModifyHost::Function>> chosen = host_.runAddBatchFunctionDialog();
  if (!chosen) return;
  const std::vector<ODOrderedDictionary> before = batches();
  for (const ODConvertModifyHost::Function& f : *chosen) {
    if (!f.properties) continue;
    auto batch = ODBatch::componentWithName(std::nullopt);
    batch->setPropertiesFromDictionary(*f.properties);
    batch->setBatchDescription(f.description);
    batchArray_.push_back(batch);
  }
  batchListEdited(before);
}

void ODConvertModifyState::editBatchFunction() {
  const long row = host_.clickedRow(), column = host_.clickedColumn();
  if (row < 0 || column < 1 || std::size_t(row) >= batchArray_.size()) return;
  const std::shared_ptr<ODBatch>& batch = batchArray_[std::size_t(row)];
  const std::optional<ODConvertModifyHost::Function> edited = host_.runEditBatchFunctionDialog(*batch->properties());
  if (!edited || !edited->properties) return;
  const std::vector<ODOrderedDictionary> before = batches();
  batch->setPropertiesFromDictionary(*edited->properties);
  batch->setBatchDescription(edited->description);
  batchListEdited(before);
}

void ODConvertModifyState::removeBatchFunction() {
  std::vector<long> rows = host_.selectedRows();
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const std::vector<ODOrderedDictionary> before = batches();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it >= 0 && std::size_t(*it) < batchArray_.size()) batchArray_.erase(batchArray_.begin() + *it);
  host_.selectRows({});
  batchListEdited(before);
}

void ODConvertModifyState::openAndAppendBatchFunctions(std::int64_t tag) {
  const std::optional<std::string> file = host_.chooseBatchFileToOpen(getSupportFolderURL(8));
  if (!file) return;
  const std::optional<BatchList> loaded = engine_->loadBatchesFromFile(*file);
  const std::string name = std::filesystem::path(*file).filename().string();
  // A file that cannot be read must not cost the user the list on screen.
  if (!loaded) {
    HostAlert alert;
    alert.message = formatted(getLocalizedString("The batch file %@ could not be read."), name);
    hostServices().alert(alert);
    return;
  }
  if (tag == 0 && hasUnsavedBatchChanges()) {
    HostAlert question;
    question.message =
        formatted(getLocalizedString("Do you want to save the changes to the batch before opening \u201C%@\u201D?"), name);
    question.informative =
        getLocalizedString("The functions of the file take the place of the batch's: your changes are lost if you "
                           "don't save them.");
    question.buttons = {getLocalizedString("Save"), getLocalizedString("Don't Save"), getLocalizedString("Cancel")};
    const int answer = hostServices().alert(question);
    if (answer != 0 && answer != 1) return;
    if (answer == 0 && !saveBatchFunctions()) return;
  }
  setBatches({loaded->begin(), loaded->end()}, tag != 0);
  batchesChanged();
  setBatchName(tag != 0 ? std::string() : name);
}

bool ODConvertModifyState::hasUnsavedBatchChanges() const { return !batchArray_.empty() && batchName_.empty(); }

bool ODConvertModifyState::mayQuitWithBatch() {
  // Let go once at a quit (the quit may ask its holders again as the windows close):
  // asked again only after the list changes once more.
  if (!hasUnsavedBatchChanges() || batchLetGo_) return true;
  HostAlert question;
  question.message = getLocalizedString("Do you want to save the changes to the batch of Convert and Modify?");
  question.informative = getLocalizedString("The window's list of functions was changed since it was opened or saved: "
                                            "your changes are lost if you don't save them.");
  question.buttons = {getLocalizedString("Save"), getLocalizedString("Don't Save"), getLocalizedString("Cancel")};
  switch (hostServices().alert(question)) {
    case 0:
      return saveBatchFunctions();
    case 1:
      batchLetGo_ = true;
      return true;
    default:
      return false;
  }
}

bool ODConvertModifyState::mayCloseWithBatch() {
  // The kept list goes on in the preferences, shown by the next window or start.
  if (holdsStoredBatchList()) return true;
  return mayQuitWithBatch();
}

bool ODConvertModifyState::saveBatchFunctions() {
  const std::optional<std::string> file = host_.chooseBatchFileToSave(getSupportFolderURL(8), "Batch");
  if (!file) return false;
  std::string path = *file;
  if (std::filesystem::path(path).extension() != ".odaction") path += ".odaction";
  // A file not written is said, and the batch keeps the name it had: it is not saved.
  if (const std::string failure = engine_->saveBatchesToFile(batches(), path); !failure.empty()) {
    HostAlert alert;
    alert.message = failure;
    hostServices().alert(alert);
    return false;
  }
  setBatchName(std::filesystem::path(path).filename().string());
  return true;
}

bool ODConvertModifyState::validateMenuItem(const std::string& action, std::int64_t tag) const {
  if ((action == "openAndAppendBatchFunctions" && tag != 0) || action == "saveBatchFunctions")
    return !batchArray_.empty();
  return true;
}

PropertyValue ODConvertModifyState::objectValue(const std::string& column, long row) const {
  if (row < 0 || std::size_t(row) >= batchArray_.size()) return {};
  const ODBatch& batch = *batchArray_[std::size_t(row)];
  if (column == "batchDescription") {
    const std::optional<ODBatchDescription> d = batch.batchDescription();
    return d ? PropertyValue(d->text()) : PropertyValue();
  }
  if (column == "name") {
    const std::optional<std::string> n = batch.name();
    return n ? PropertyValue(*n) : PropertyValue();
  }
  if (column == "active") return PropertyValue(batch.active());
  const PropertyValue* value = batch.storedProperties().objectForKey(column);
  return value ? *value : PropertyValue();
}

ODRGBAColor ODConvertModifyState::descriptionColor(long row) const {
  if (row >= 0 && std::size_t(row) < batchArray_.size())
    if (const std::optional<ODBatchDescription> d = batchArray_[std::size_t(row)]->batchDescription())
      if (const std::shared_ptr<const ODTextAttributes> a = d->attributesAtIndex(0); a && a->foregroundColor)
        return *a->foregroundColor;
  const std::shared_ptr<const ODTextAttributes> label = attributesDictionaryForBatchLabel();
  return label && label->foregroundColor ? *label->foregroundColor : ODRGBAColor::gray();
}

void ODConvertModifyState::setObjectValue(const PropertyValue& value, const std::string& column, long row) {
  if (row < 0 || std::size_t(row) >= batchArray_.size()) return;
  ODBatch& batch = *batchArray_[std::size_t(row)];
  const std::vector<ODOrderedDictionary> before = batches();
  if (column == "active") {
    const bool* flag = value.asBool();
    const std::int64_t* number = value.asInteger();
    batch.setActive(flag ? *flag : number && *number != 0);
  } else if (column == "name") {
    const std::string* text = value.asString();
    batch.setName(text ? std::optional<std::string>(*text) : std::nullopt);
  } else if (column == "batchDescription") {
    // The cell shows the description's text: a text set is a description, and the text
    // it already has changes nothing.
    const std::string* text = value.asString();
    const std::optional<ODBatchDescription> now = batch.batchDescription();
    if (text && (!now || now->text() != *text)) batch.setBatchDescription(ODBatchDescription(*text));
  } else {
    ODOrderedDictionary change;
    change.setObject(value, column);
    batch.addPropertiesFromDictionary(change);
  }
  batchListEdited(before);
}

std::vector<std::uint8_t> ODConvertModifyState::writeRows(const std::vector<long>& rows) {
  return batchRowsPayload(rows);
}

bool ODConvertModifyState::acceptDrop(const std::vector<std::uint8_t>& pasteboard, long row) {
  if (row < 0) return true;
  const auto dragged = rowsFromBatchRowsPayload(pasteboard, batchArray_.size());
  if (!dragged) return true;
  const std::vector<ODOrderedDictionary> before = batches();
  const std::optional<std::size_t> at = moveDroppedRows(batchArray_, *dragged, std::size_t(row));
  if (!at) return true;
  batchListEdited(before);
  std::vector<long> selection;
  for (std::size_t i = 0; i < dragged->size(); ++i) selection.push_back(long(*at + i));
  host_.selectRows(selection);
  return true;
}

// ---- Run --------------------------------------------------------------------------------------

bool ODConvertModifyState::ask(const std::string& message, const std::string& defaultButton,
                               const std::string& other) {
  HostAlert alert;
  alert.message = getLocalizedString(message);
  alert.buttons = {getLocalizedString(defaultButton), getLocalizedString(other)};
  return hostServices().alert(alert) == 0;
}

std::vector<std::string> ODConvertModifyState::selectedSourcePaths() const {
  std::vector<std::string> selected;
  if (currentLeft_)
    for (const ODItem::Ptr& item : currentLeft_->selectedItems())
      if (item) selected.push_back(item->resolvedPath());
  return selected;
}

std::int32_t ODConvertModifyState::selectedFormat() const {
  std::int32_t format = storedFormat();
  for (const ODConvertModifyMenuItem& item : formatItems_)
    if (item.marked) format = std::int32_t(item.tag);
  return format;
}

bool ODConvertModifyState::actionOptions() {
  return host_.runActionOptions(storedAction(), selectedSourcePaths(), selectedFormat());
}

void ODConvertModifyState::convertAndModify() {
  if (running_) return;
  goSelected_ = true;
  const std::optional<std::string> destination = currentAvailableRightFolderPath();
  const std::optional<std::string> source = currentAvailableLeftFolderPath();
  const std::int32_t action = storedAction();
  const bool useBatch = convertAndModifyUseBatch();
  if (action == 1 && !batchArray_.empty() && !useBatch &&
      !ask("You clicked on \"Convert\" but the \"Use Batch\" checkbox is not checked. Do you want to convert "
           "without the batches?",
           "Convert", "Cancel"))
    return;
  if (source && destination && *source == *destination &&
      defaults().boolForKey("ODConvertAndModifyAlertBeforeConversionToSameFolder") &&
      !ask("Source and destination folders are the same. Original files may be overwritten. Would you like to "
           "proceed?",
           "Proceed", "Cancel"))
    return;
  const PropertyValue alertBeforeDelete = defaults().objectForKey("ODConvertAndModifyAlertBeforeDelete");
  if ((action == 1 || action == 53) && defaults().boolForKey("ODConvertAndModifyDeleteFileAfterConversion") &&
      (alertBeforeDelete.isNull() || defaults().boolForKey("ODConvertAndModifyAlertBeforeDelete")) &&
      !ask("Original files will be deleted after conversion. Would you like to proceed?", "Proceed", "Cancel"))
    return;
  if (action == 53 && !host_.runPDFOptions()) return;
  if (action == 72 && !host_.runScaleFactor()) return;
  std::vector<std::string> selected = selectedSourcePaths();
  if (!destination) return;
  // Nothing selected: the source folder as shown (its filters apply), never a Convert
  // that silently does nothing.
  if (selected.empty()) {
    if (!source) {
      HostAlert alert;
      alert.message = getLocalizedString("There is nothing to convert.");
      alert.informative = getLocalizedString("Choose a source folder, or select the files to convert in it.");
      alert.buttons = {getLocalizedString("OK")};
      hostServices().alert(alert);
      return;
    }
    selected.push_back(*source);
  }
  if (!host_.runActionOptions(action, selected, selectedFormat())) return;

  auto op = std::make_shared<Operation>();
  op->paths = selected;
  op->srcFolder = source.value_or("");
  op->dstFolder = *destination;
  if (useBatch) op->batches = batches();
  op->action = action;
  op->parameters.setObject(PropertyValue(std::int64_t(storedFormat())), kFormatKey);
  op->parameters.setObject(PropertyValue(convertAndModifyReadyForWeb()), kReadyForWebKey);
  if (left_) {
    if (const std::optional<std::vector<std::string>> formats = left_->formats()) {
      PropertyValue::Array list;
      for (const std::string& f : *formats) list.emplace_back(f);
      op->parameters.setObject(PropertyValue(list), "ODPrepareFilesExtensionFilter");
    }
    op->parameters.setObject(PropertyValue(left_->showsRawFiles()), "ODPrepareFilesShowRawFiles");
    op->parameters.setObject(PropertyValue(std::int64_t(left_->filterByRating())), "ODPrepareFilesMinimumRating");
  }
  operation_ = op;
  runReport_ = std::make_shared<BatchRunReport>();
  handedToEngine_ = false;
  wroteFiles_ = false;
  permissionDenied_ = false;

  if (action == 33) {
    engine_->convertAndModifyImagesAtPaths(op->paths, op->srcFolder, op->dstFolder, op->batches, op->action,
                                           op->parameters, nullptr, nullptr);
    operation_.reset();
    return;
  }
  running_ = true;
  host_.runInBackground([this](ProgressCallback callback, void* context) { runOperation(callback, context); },
                        [this](bool stopped) { operationDidEnd(stopped); });
}

bool ODConvertModifyState::runOperation(ProgressCallback callback, void* callbackContext) {
  const std::shared_ptr<const Operation> op = operation_;
  if (!op) return false;
  if (!isWritableFolder(op->dstFolder)) {
    // The sheet waits for the end: while the job runs, messages are held back.
    permissionDenied_ = true;
    return false;
  }
  const FolderSnapshot before = snapshotFolder(op->dstFolder);
  // The engine's messages and skips of this run, from every thread it uses.
  const std::shared_ptr<BatchRunReport> report = runReport_;
  const BatchRunReport::Scope reported(report.get());
  const bool ran = engine_->convertAndModifyImagesAtPaths(op->paths, op->srcFolder, op->dstFolder, op->batches,
                                                          op->action, op->parameters, callback, callbackContext);
  // The end announces a conversion only when the run wrote something.
  const bool wrote = ran && snapshotGrew(before, snapshotFolder(op->dstFolder));
  handedToEngine_ = ran;
  wroteFiles_ = wrote;
  return ran;
}

void ODConvertModifyState::showPermissionAlert() {
  HostAlert alert;
  alert.message = getLocalizedString("Cannot complete operation");
  alert.informative = getLocalizedString(
      "The destination folder may be locked or you may not have sufficient privileges to write to it. Try "
      "unlocking the folder or changing its privileges to \"Read & Write\" in the Finder, and then try again.");
  alert.buttons = {getLocalizedString("OK")};
  hostServices().alert(alert);
}

void ODConvertModifyState::operationDidEnd(bool stopped) {
  running_ = false;
  const std::shared_ptr<const Operation> op = operation_;
  operation_.reset();
  if (!op) return;
  if (permissionDenied_.exchange(false)) showPermissionAlert();
  if (const std::shared_ptr<BatchRunReport> report = std::exchange(runReport_, nullptr)) {
    const BatchRunReport::Contents contents = report->contents();
    if (!contents.empty()) {
      const auto [summary, lines] = runReportText(contents);
      host_.showRunReport(summary, lines);
    }
  }
  if (handedToEngine_ && wroteFiles_ && !stopped) {
    std::string subtitle;
    const std::int32_t action = op->action;
    for (const ODConvertModifyMenuItem& item : actionItems_)
      if (item.tag == action) subtitle = item.title;
    host_.deliverNotification(getLocalizedString("Conversion"), subtitle,
                              formatted(getLocalizedString("Selected files in \"%@\" have been converted"),
                                        op->srcFolder));
  }
  host_.noteFileSystemChanged(op->srcFolder);
  host_.noteFileSystemChanged(op->dstFolder);
  for (const ODItemDataSource::Ptr& s : {left_, right_})
    if (s) s->refreshItems();
  refreshCaption(true, true);
  host_.bringToFront();
}

}  // namespace od
