// The window controller's selection state and the commands on the selection as a whole.
#include <filesystem>
#include <system_error>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserWindowController.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileSystemModel/ODFileOperationQueue.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace fs = std::filesystem;

namespace {

// Paths keep the order of the items, and null items are dropped, so the result may be shorter than
// the selection. With filesOnly, items that aren't files go too: a folder and two files give three
// paths without it and two with it.
std::vector<std::string> resolvedPathsOf(const std::vector<ODItem::Ptr>& items, bool filesOnly) {
  std::vector<std::string> paths;
  paths.reserve(items.size());
  for (const ODItem::Ptr& item : items)
    if (item && (!filesOnly || item->isFile())) paths.push_back(item->resolvedPath());
  return paths;
}

// A null action counts as not performed and never reaches the shared actions controller.
bool perform(const ODBrowserAction::Ptr& action) {
  return action && ODBrowserActionsController::sharedController()->performAction(action);
}

}  // namespace

// Asks the current view, which can differ from the active one that stateKeys() also looks at. With
// no view the selection is simply empty, so callers need only test for that.
std::vector<ODItem::Ptr> ODBrowserWindowController::selectedItems() const {
  const std::shared_ptr<ODBrowserItemView> view = currentBrowserView();
  return view ? view->selectedItems() : std::vector<ODItem::Ptr>();
}

// Gathers a snapshot for computeBrowserStateKeys(). The input struct holds plain pointers to the
// two local vectors, so both have to live until that call returns.
ODBrowserStateKeys ODBrowserWindowController::stateKeys() const {
  const std::shared_ptr<ODBrowserItemView> view = currentBrowserView();
  const std::shared_ptr<ODBrowserItemView> active = activeBrowserView();
  const std::vector<ODItem::Ptr> selection = view ? view->selectedItems() : std::vector<ODItem::Ptr>();
  std::vector<ODItem::Ptr> activeSelection;
  ODBrowserStateInput in;
  in.hasCurrentView = view != nullptr;
  in.browserMode = isBrowserMode();
  in.viewRoot = view ? view->shownRootItem() : nullptr;
  in.currentItem = currentItem();
  in.clickedItem = clickedItem_;
  in.selection = &selection;
  // Three cases: another view is active and its own selection is passed; no view is active and the
  // empty vector is passed; the active view is the current one and activeSelection keeps its
  // default.
  if (active && active != view) {
    activeSelection = active->selectedItems();
    in.activeSelection = &activeSelection;
  } else if (!active) {
    in.activeSelection = &activeSelection;  // no view has the focus: no active selection
  }
  const ODItemDataSource::Ptr dataSource = activeDataSource();
  // Passed as a callback so that the sorted list is fetched only if a key needs it. The data
  // source is captured by value, and a missing source or a missing list both read as no items.
  in.shownItems = [dataSource]() -> std::vector<ODItem::Ptr> {
    if (!dataSource) return {};
    const ODItemDataSource::Items items = dataSource->sortedItems();
    return items ? *items : std::vector<ODItem::Ptr>();
  };
  return computeBrowserStateKeys(in);
}

// Two passes on purpose: for keys A and B the notices run will A, will B, did A, did B. An
// observer woken by the first did-change thus finds the whole group already announced as changing.
void ODBrowserWindowController::updateToolbarBindings() {
  for (const std::string& key : browserToolbarBindings()) willChangeValueForKey(key);
  for (const std::string& key : browserToolbarBindings()) didChangeValueForKey(key);
}

// Same two-pass order as updateToolbarBindings(), over the common keys.
void ODBrowserWindowController::updateCommonBindings() {
  for (const std::string& key : browserCommonBindings()) willChangeValueForKey(key);
  for (const std::string& key : browserCommonBindings()) didChangeValueForKey(key);
}

// ---- Rating and label ------------------------------------------------------------------------

std::int64_t ODBrowserWindowController::ratingForSelectedItems() const {
  // The setting is clamped at 0 before it becomes unsigned; a stored -1 would otherwise turn into
  // a limit of 2^64 - 1 items.
  const std::int64_t max = UserDefaults::standardUserDefaults().integerForKey("ODBrowserContextMenuMaxRatingCount");
  return commonRatingOfItems(selectedItems(), std::uint64_t(std::max<std::int64_t>(0, max)));
}

std::int64_t ODBrowserWindowController::labelForSelectedItems() const { return commonLabelOfItems(selectedItems()); }

// Folders are rated as well as files, since the paths aren't filtered. An empty selection makes no
// action, so nothing is added to undo.
void ODBrowserWindowController::setRatingForSelectedItems(long rating) {
  const std::vector<std::string> paths = resolvedPathsOf(selectedItems(), false);
  if (!paths.empty()) perform(ODFileCommandActions::actionSetRatingForFiles(rating, paths));
}

// Works on url() where the rating command uses resolvedPath(), so the two can address different
// paths for the same item.
void ODBrowserWindowController::setLabelForSelectedItems(long label) {
  std::vector<std::string> paths;
  for (const ODItem::Ptr& item : selectedItems())
    if (item) paths.push_back(item->url());
  if (!paths.empty()) perform(ODFileCommandActions::actionSetLabelForFiles(label, paths));
}

// Announces the toolbar keys first, then fills the model from one copy of the selection, so that
// description, rating and label all speak of the same items.
ODBrowserContextMenuModel ODBrowserWindowController::browserViewContextMenu() {
  updateToolbarBindings();
  const std::vector<ODItem::Ptr> selection = selectedItems();
  const ODBrowserCommandServices& s = browserCommandServices();
  ODBrowserContextMenuModel model;
  model.selectionDescription = selectionDescription(selection);
  model.shortcutTitle = shortcutOperationTitle(s.browserShortcutOperationType());
  // Same limit and clamp as ratingForSelectedItems(), so the menu and that method agree on the
  // rating.
  const std::int64_t max = UserDefaults::standardUserDefaults().integerForKey("ODBrowserContextMenuMaxRatingCount");
  model.rating = commonRatingOfItems(selection, std::uint64_t(std::max<std::int64_t>(0, max)));
  model.label = commonLabelOfItems(selection);
  model.openWith = openWithMenuEntries(s.openWithApplicationPath(), s.externalEditorPaths());
  return model;
}

// ---- Commands ---------------------------------------------------------------------------------

void ODBrowserWindowController::editFiles() {
  const ODBrowserCommandServices& s = browserCommandServices();
  std::vector<std::string> failed;
  // openDocument() returns a text only on failure. A failed file is noted and the loop goes on, so
  // one bad file doesn't keep the rest from opening.
  for (const std::string& path : resolvedPathsOf(selectedItems(), true))
    if (const std::optional<std::string> error = s.openDocument(path)) {
      logBrowserDebugMessage("Error while openning file: %s [%s]", path.c_str(), error->c_str());
      failed.push_back(path);
    }
  // The log alone left the user wondering why nothing opened: one alert names them.
  if (!failed.empty()) s.reportFilesNotOpened(failed);
}

// Makes one call per path, unlike the commands below, which hand the whole list to one application
// in a single call.
void ODBrowserWindowController::openWithFinder() {
  for (const std::string& path : resolvedPathsOf(selectedItems(), false))
    browserCommandServices().openWithDefaultApplication(path);
}

// Needs both a chosen application and a selection; folders are passed along too.
void ODBrowserWindowController::openWithOtherApplication() {
  const std::string application = browserCommandServices().openWithApplicationPath();
  const std::vector<std::string> paths = resolvedPathsOf(selectedItems(), false);
  if (!application.empty() && !paths.empty()) browserCommandServices().openWithApplication(application, paths);
}

// Unlike openWithOtherApplication() this takes files only, so a selection of folders alone does
// nothing.
void ODBrowserWindowController::editWithExternalEditor(const std::string& application) {
  const std::vector<std::string> paths = resolvedPathsOf(selectedItems(), true);
  if (!application.empty() && !paths.empty()) browserCommandServices().openWithApplication(application, paths);
}

void ODBrowserWindowController::openCopyrightURLinWebbrowser() {
  const std::shared_ptr<ODBrowserItemView> view = activeBrowserView();
  if (!view) return;
  const std::vector<ODItem::Ptr> selection = view->selectedItems();
  if (selection.size() != 1 || !selection.front() || !selection.front()->isFile()) return;
  const std::string url = browserCommandServices().iptcCopyrightURL(selection.front()->resolvedPath());
  if (!url.empty()) browserCommandServices().openURL(url);
}

void ODBrowserWindowController::revealInFinder(const std::optional<std::string>& clickedPath) {
  std::string path;
  // A path that was given wins even if it is empty: then nothing is revealed, and the selection
  // isn't used in its place.
  if (clickedPath) {
    path = *clickedPath;
  } else {
    const std::vector<ODItem::Ptr> selection = selectedItems();
    if (!selection.empty() && selection.front()) path = selection.front()->url();
  }
  if (!path.empty()) browserCommandServices().revealInFileManager(path);
}

void ODBrowserWindowController::moveToEnclosingFolder() {
  if (const auto view = currentBrowserView()) view->performItemCommand(ODBrowserItemView::Command::moveToEnclosingFolder);
}

void ODBrowserWindowController::editFileName() {
  if (const auto view = currentBrowserView()) view->performItemCommand(ODBrowserItemView::Command::editName);
}

// Runs as a queued file operation over files and folders alike, rather than through the perform()
// helper used for ratings and labels.
void ODBrowserWindowController::toggleLockUnlockState() {
  const std::vector<std::string> paths = resolvedPathsOf(selectedItems(), false);
  if (paths.empty()) return;
  const ODFileOperationHelper& helper = ODFileOperationHelper::sharedInstance();
  installFileOperationKinds();
  auto operation = ODInvocationFileOperation::operationInvocationFiles(
      paths, std::make_shared<const ODWorkerInvocation>(helper.invocationForWorker(helper.toggleLockUnlockAction())),
      nullptr, getLocalizedString("Toggle Lock/Unlock State"));
  // The items are changed where they are, so the operation is told it has no destination before it
  // enters the queue.
  operation->setNeedsDestinationPath(false);
  ODFileOperationQueue::defaultQueue().addFileOperation(operation);
}

// Goes to the folder of the alias's target and selects the target there: for /a/b/c.jpg the window
// moves to /a/b and c.jpg becomes the only selection.
void ODBrowserWindowController::resolveAlias() {
  const std::vector<ODItem::Ptr> selection = selectedItems();
  if (selection.size() != 1 || !selection.front() || !selection.front()->isAlias()) return;
  const std::string target = od::resolvedPath(selection.front()->url(), true);
  std::error_code ec;
  // The error_code overload doesn't throw, so an unreachable target reads as missing. The test
  // comes before the folder changes, so a broken alias leaves the window where it was.
  if (target.empty() || !fs::exists(target, ec)) return;
  setCurrentPath(fs::path(target).parent_path().string());
  // View and data source are fetched only after the path has changed, so that they are the ones
  // now on show.
  const std::shared_ptr<ODBrowserItemView> view = currentBrowserView();
  const ODItemDataSource::Ptr dataSource = activeDataSource();
  if (!view || !dataSource) return;
  // If the source has no item under the target's path, the folder change stands and no selection
  // is made.
  if (ODItem::Ptr item = dataSource->browserViewObjectForKey(target)) view->selectItemAlone(item);
}

// The view does the work on its own selection; the folder travels as the command's argument.
// Without a current view nothing happens, as in the other commands passed on this way.
void ODBrowserWindowController::moveSelectedItemsTo(const std::string& folder) {
  if (const auto view = currentBrowserView()) view->performItemCommand(ODBrowserItemView::Command::moveTo, folder);
}

void ODBrowserWindowController::copySelectedItemsTo(const std::string& folder) {
  if (const auto view = currentBrowserView()) view->performItemCommand(ODBrowserItemView::Command::copyTo, folder);
}

void ODBrowserWindowController::makeAliasSelectedItemsTo(const std::string& folder) {
  if (const auto view = currentBrowserView()) view->performItemCommand(ODBrowserItemView::Command::aliasTo, folder);
}

// The new browser gets the path of the container on show, which may be the convert-and-modify one.
void ODBrowserWindowController::duplicateBrowser() { browserCommandServices().duplicateBrowser(currentPath()); }

void ODBrowserWindowController::refreshList() {
  if (const auto view = currentBrowserView()) view->performItemCommand(ODBrowserItemView::Command::refresh);
}

void ODBrowserWindowController::toggleQuickLook() {
  if (const auto view = currentBrowserView()) view->performItemCommand(ODBrowserItemView::Command::toggleQuickLook);
}

// Goes to the browser container's drop area whichever container is on show, and does nothing while
// that area has no view.
void ODBrowserWindowController::removeSelectedItems() {
  if (const auto drop = browserContainer_ ? browserContainer_->dropAreaBrowserView() : nullptr)
    drop->performItemCommand(ODBrowserItemView::Command::removeFromView);
}

}  // namespace od
