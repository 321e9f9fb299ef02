/*
 * Builds the browser window's menu bar, its context menus and its toolbar, and decides which of
 * their commands are enabled. Menu-bar commands are recorded in items_ with a selector and either
 * a state key or a check of their own, and validateAll() walks these records to enable, tick and
 * explain them. Toolbar items are known by tag: setToolbarItemShown() makes or removes one,
 * wireToolbarItem() connects it and forgetToolbarItem() lets it go. buildMenuBar() has to run
 * before buildToolbar(), because it makes the convert pull-down that the toolbar's Convert button
 * is handed to.
 */
#include "Browser/Views/ODBrowserWindowMenus.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include "Shared/PhotoServices/Dialogs/ODGooglePlusDialogs.h"
#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "AdjustmentsComposer/Effects/ODAdjustmentsComposerEntry.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "CollageMaker/PicturePackage/ODPicturePackageEntry.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/Controllers/ODBrowserRenameSelection.h"
#include "Browser/Controllers/ODBrowserDropAreaSelection.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/Controllers/ODBrowserSlideShowStart.h"
#include "Browser/Controllers/ODBrowserSortIntoSubfolders.h"
#include "Browser/Controllers/ODSearchController.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/Views/ODBrowserConvertPullDown.h"
#include "Browser/Views/ODBrowserDropArea.h"
#include "Browser/Views/ODBrowserMixedCopy.h"
#include "Browser/Views/ODBrowserSortControls.h"
#include "Browser/Views/Duplicates/ODEditFindDuplicateDialogs.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODWindowCyclingCommands.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserViewDragDrop.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Views/ODBrowserFilterController.h"
#include "Browser/Views/ODFavouritesTableView.h"
#include "Browser/Views/ODFolderTreeView.h"
#include "Browser/Views/ODRatingFilterMenu.h"
#include "Browser/Views/ODToolbarControls.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {

namespace {

// The English text is itself the key of the lookup, so rewording a literal passed here also
// changes the entry that is looked up.
QString text(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

/// The selected files go to the picture package window's image list (the Image menu's
/// item and the context menu's share it).
void showInPicturePackage(const std::vector<std::string>& files) {
  // The entry point is a callable that may not be installed, so it is tested before the call. An
  // empty list opens nothing.
  if (!files.empty() && picturePackageEntry().showWithPaths) picturePackageEntry().showWithPaths(files);
}

/// The label colours as the desktop names them, by label index.
const char* const kLabelNames[8] = {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
// Runs parallel to kLabelNames: fillContextMenu() takes entry l of both for swatch l and then
// passes l on as the label number. Index 2, for example, is "Green" and "#8fd14f", so the two
// tables must be reordered together.
const char* const kLabelColours[8] = {"#ffffff", "#a8a8a8", "#8fd14f", "#c18ae6", "#59a9f5", "#f5d63d", "#f0554d",
                                      "#f59d3d"};

// Gives null both for a null pointer and for an item view that is not an ODBrowserView, which is
// why the callers test the result. The raw pointer holds no share in the view, so it is used at
// once and not stored.
ODBrowserView* asBrowserView(const std::shared_ptr<ODBrowserItemView>& view) {
  return dynamic_cast<ODBrowserView*>(view.get());
}

// Lets folder paths be compared and split whichever way they were written: "/a/b//" becomes
// "/a/b". The size test keeps the root as "/" and leaves an empty path empty.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

/// What a slide-show start reads of the window: the shown folder's sorted list, the
/// current view's selection (or all its items) and the drop area's items.
ODBrowserSlideShowState slideShowStateOf(ODBrowserWindow& w, bool allItems, const ODItem::Ptr& clicked = nullptr) {
  // With allItems every listed item counts as chosen, otherwise only the current view's selection
  // does. The clicked item is optional, and without one its two fields keep their defaults.
  ODBrowserSlideShowState s;
  const ODItemDataSource::Ptr source = w.container().activeDataSource();
  const ODItem::Ptr current = w.container().currentItem();
  // The null test comes first, so a window with no current item reports a folder that is not
  // virtual, and an empty path.
  s.currentIsVirtual = current && (current->isLogical() || current->isICA());
  s.currentPath = current ? current->resolvedPath() : std::string();
  std::vector<ODItem::Ptr> sorted;
  // Both the data source and its list can be null, and sorted then stays empty. The list is
  // copied, so the paths and the indexes worked out below come from one and the same state of it.
  if (source)
    if (const ODItemDataSource::Items items = source->sortedItems()) sorted = *items;
  // A null item still adds an empty path, so that browserList keeps the positions of sorted, which
  // chosenIndexes count in. With the items A, null, B the choice of B gives index 2, and entry 2
  // of browserList is B's path.
  for (const ODItem::Ptr& item : sorted) s.browserList.push_back(item ? item->resolvedPath() : std::string());
  std::vector<ODItem::Ptr> chosen = sorted;
  if (!allItems) {
    const std::shared_ptr<ODBrowserItemView> view = w.container().currentView();
    chosen = view ? view->selectedItems() : std::vector<ODItem::Ptr>();
  }
  for (const ODItem::Ptr& item : chosen) {
    // Null items are left out of both lists at once. chosen and chosenIndexes get one entry per
    // pass, so entry n of one always belongs to entry n of the other.
    if (!item) continue;
    s.chosen.push_back(item->resolvedPath());
    const auto at = std::find(sorted.begin(), sorted.end(), item);
    // Items are matched by identity, not by path. A selected item that the sorted list does not
    // hold gets -1 in place of a position.
    s.chosenIndexes.push_back(at == sorted.end() ? -1 : long(at - sorted.begin()));
  }
  if (clicked) {
    s.clickedPath = clicked->resolvedPath();
    s.clickedIsVirtual = clicked->isLogical() || clicked->isICA();
  }
  s.dropAreaPaths = w.dropArea().paths();
  // Without a data source the sort mode and direction keep the defaults of the state.
  if (source) {
    s.sortMode = source->sortMode();
    s.sortDirection = source->sortDirection();
  }
  return s;
}

/// The current view's selection, with the folder shown, into a text file the user names.
void saveMainAreaSelection(ODBrowserWindow& w) {
  const std::shared_ptr<ODBrowserItemView> view = w.container().currentView();
  // Collects path(), not resolvedPath(): selectSavedPathsWhenListed() looks the saved lines up
  // among the path() values of the listed items, so writing and reading have to use the same form.
  // Items without a path are left out because no line could find them again.
  std::vector<std::string> paths;
  if (view)
    for (const ODItem::Ptr& item : view->selectedItems())
      if (item && !item->path().empty()) paths.push_back(item->path());
  // Tested before the file dialog opens, so an empty selection asks the user for nothing.
  if (paths.empty()) return;
  const std::optional<std::string> file = chooseSavedSelectionToWrite(&w);
  if (!file) return;
  const std::string contents = mainAreaSelectionText(w.container().currentPath().value_or(""), paths);
  if (!writeSavedSelectionFile(*file, contents) && browserContainerServices().alert)
    browserContainerServices().alert(
        text("The selection could not be saved to \u201C%1\u201D.").arg(QString::fromStdString(*file)).toStdString(),
        getLocalizedString("OK"), "");
}

// Declared ahead because openMainAreaSelection() calls it before its definition. The window is
// taken as a QPointer since the wait for a listing may outlast the window.
void selectSavedPathsWhenListed(QPointer<ODBrowserWindow> window, std::vector<std::string> paths);

/// A saved selection put back: its folder shown, the items whose paths it lists
/// selected, and a word when fewer were found than it lists.
void openMainAreaSelection(ODBrowserWindow& w) {
  // A cancelled dialog, a file that cannot be read and contents that are not a saved selection all
  // end here quietly, with the shown folder and the selection as they were.
  const std::optional<std::string> file = chooseSavedSelectionToRead(&w);
  if (!file) return;
  const std::optional<std::string> bytes = readSavedSelectionBytes(*file);
  const std::optional<ODMainAreaSelection> selection = bytes ? readMainAreaSelection(*bytes) : std::nullopt;
  if (!selection) return;
  // The folder is set only when it differs from the shown one. The paths cannot be selected in the
  // same breath, because the new folder's listing may still be loading; the next call waits for
  // it.
  if (selection->basePath != w.container().currentPath().value_or("")) w.container().setCurrentPath(selection->basePath);
  selectSavedPathsWhenListed(&w, selection->paths);
}

/// Selects the items of the shown folder whose paths the saved selection lists, once the
/// folder's listing has come in (a folder loads in the background).
void selectSavedPathsWhenListed(QPointer<ODBrowserWindow> window, std::vector<std::string> paths) {
  // Tested on each round, since the window may have been closed between two tries.
  if (!window) return;
  ODBrowserWindow& w = *window;
  const auto folder = std::dynamic_pointer_cast<ODFolderItem>(w.container().currentItem());
  // Only an ODFolderItem can be waited for. With any other current item the selection is made at
  // once from whatever the data source lists now.
  if (folder && folder->isReloadInProgress()) {
    // Tries again every 100 ms for as long as the reload runs. The window is the timer's context
    // object, so Qt drops the pending call when the window is destroyed. The lambda is mutable so
    // that the paths can be moved from round to round instead of copied.
    QTimer::singleShot(100, &w, [window, paths = std::move(paths)]() mutable {
      selectSavedPathsWhenListed(window, std::move(paths));
    });
    return;
  }
  const ODItemDataSource::Ptr source = w.container().activeDataSource();
  auto* view = dynamic_cast<ODBrowserView*>(w.container().currentView().get());
  const ODItemDataSource::Items items = source ? source->sortedItems() : nullptr;
  // Leaves before anything is deselected or reported when the current view is not an
  // ODBrowserView.
  if (!view) return;
  view->deselectAll();
  std::size_t count = 0;
  if (items) {
    // A multimap, because several listed items may have the same path, and then all of them are
    // selected. It also spares a walk through the whole listing for every saved line.
    std::multimap<std::string, ODItem::Ptr> byPath;
    for (const ODItem::Ptr& item : *items)
      if (item) byPath.emplace(item->path(), item);
    // count grows by items selected, not by lines matched. Three saved lines of which two match
    // one item each give 2 against 3; a line whose path two items share adds 2 by itself.
    for (const std::string& line : paths) {
      const auto [first, last] = byPath.equal_range(line);
      for (auto it = first; it != last; ++it, ++count) view->selectItem(it->second, true);
    }
  }
  // Asked for once after the loop, when the whole selection is in place.
  view->setNeedsDisplay();
  // An empty message means there is nothing to tell, and no alert is shown then.
  const std::string message = restoredMainAreaSelectionMessage(count, paths.size());
  if (!message.empty() && browserContainerServices().alert)
    browserContainerServices().alert(message, getLocalizedString("OK"), "");
}

/// Writes the start's defaults and starts the shared slide show (an empty list starts
/// nothing).
void startBrowserSlideShow(const ODBrowserSlideShowStart& start) {
  // The defaults are written before the test of the list, so they are updated even when no show
  // starts.
  writeSlideShowStartDefaults(start);
  // A list whose first path is empty is treated like an empty list. Such a path can come from a
  // null item, which slideShowStateOf() records as an empty string.
  if (start.paths.empty() || start.paths.front().empty()) return;
  ODSlideShowController::startSharedSlideShowForPaths(start.paths, start.useRandomOrder, std::nullopt,
                                                      start.isFromBrowser, start.firstSlideIndex, start.checkOneFile,
                                                      start.isFromDropArea);
}

}  // namespace

// Adds to "Undo" the name of the step, and its place when that is not the shown folder. With a
// step named "Copy" that worked in /home/a/Pics, the title is "Undo Copy" while Pics is shown and
// "Undo Copy in “Pics”" while another folder is. With no name or nothing to undo it stays plain
// "Undo".
QString browserUndoItemText(ODBrowserActionsController& controller, const std::optional<std::string>& shownFolder) {
  const std::string name = controller.undoManager().undoActionName();
  if (name.empty() || !controller.undoManager().canUndo()) return text("Undo");
  QString item = text("Undo") + " " + QString::fromStdString(name);
  const ODBrowserAction::Ptr action = controller.actionToUndo();
  if (!action) return item;
  const std::vector<std::string> folders = action->folders();
  if (folders.empty()) return item;
  const std::string shown = shownFolder ? withoutTrailingSlash(*shownFolder) : std::string();
  // One match is enough: a step that touched several folders names no place as long as the shown
  // folder is among them. Both sides lose their trailing slashes first, so "/a/b/" and "/a/b"
  // count as the same folder.
  for (const std::string& folder : folders)
    if (withoutTrailingSlash(folder) == shown) return item;
  // The slash has to go before filename() is asked, since std::filesystem gives an empty file name
  // for a path ending in one: "/a/b/" would yield nothing, "/a/b" yields "b". Of several folders
  // the first gives the name.
  const std::string place = std::filesystem::path(withoutTrailingSlash(folders.front())).filename().string();
  // The localized text carries a "%@" mark, which QString::arg() does not know, so the name is put
  // in by a plain replacement.
  return item + " " + text("in \u201c%@\u201d").replace(QStringLiteral("%@"), QString::fromStdString(place));
}

/// The toolbar's back and forward control: the data source enables its two segments.
class ODBrowserBackForwardButtons : public ODBackForwardControl {
 public:
  // The control is momentary, so no segment stays pressed, and one click handler serves both
  // segments. Segment 0 is Back and segment 1 is Forward, here as in setEnabled().
  ODBrowserBackForwardButtons(QWidget* parent, std::function<void()> clicked)
      : widget(new ODToolbarSegmentedControl(ODToolbarSegmentedControl::Tracking::momentary, parent)) {
    widget->addSegment(QStringLiteral("\u25C0"), text("Back"), 0);
    widget->addSegment(QStringLiteral("\u25B6"), text("Forward"), 1);
    // Both start disabled. They come on when the data source that receives this control calls
    // setEnabled().
    setEnabled(false, 0);
    setEnabled(false, 1);
    widget->setAction([clicked = std::move(clicked)](ODToolbarSegmentedControl&) { clicked(); });
  }
  // Passes the reason along with the state, so that a dimmed segment can tell which history it is
  // waiting for.
  void setEnabled(bool enabled, int segment) override {
    widget->setEnabled(enabled, segment,
                       awaitedStateReason(segment == 0 ? ODAwaitedState::browserHistoryBack
                                                       : ODAwaitedState::browserHistoryForward));
  }
  int selectedSegment() const override { return widget->selectedSegment(); }
  // A plain pointer: the toolbar is the widget's parent, while this object is held through a
  // shared pointer. forgetToolbarItem() therefore takes the control back from the data source
  // before the widget is deleted.
  ODToolbarSegmentedControl* widget;
};

ODBrowserWindowMenus::ODBrowserWindowMenus(ODBrowserWindow& window) : QObject(&window), window_(window) {
  // A file operation's end offers its undo (Undo and Redo are off while it runs), with
  // no menu opened and no selection changed: the items, and the keys they hold, are
  // validated again then, or Ctrl+Z stayed dead after a copy as it was validated during
  // the run. From the main queue: the run counts as ended once its notice is out.
  QPointer<ODBrowserWindowMenus> self(this);
  actionFinishedObserver_ = ODNotificationCenter::defaultCenter().addObserver(
      kODActionFinishedNotification, [self](const std::string&, ODNotificationCenter::Sender) {
        // The lambdas hold a QPointer, not this, because the notice and the queued call behind it
        // can both arrive after the menus are gone. Each step tests it again.
        performOnMainThread([self] {
          // An empty items_ means buildMenuBar() has not recorded anything yet, so there is
          // nothing to validate.
          if (self && !self->items_.empty()) self->validateAll();
        });
      });
}

// Needs the window's controller and data source alive, because both are reached through window_
// here. They are members of the window, so this object has to be deleted before they are.
ODBrowserWindowMenus::~ODBrowserWindowMenus() {
  ODNotificationCenter::defaultCenter().removeObserver(actionFinishedObserver_);
  window_.controller().removeObserver(currentTabObserver_);
  removeUserDefaultsObserver(slideShowOrderObserver_);
  // Takes the back and forward control away from the data source, which must not go on enabling
  // segments of a widget that is being destroyed with the toolbar.
  if (window_.dataSource_) window_.dataSource_->setupBackwardForwardSegmentedControlTo({});
}

// Climbs from the focus widget through its parents, so focus in a child of the tree or the links
// table, such as an editor opened in a row, counts as well. With no focus widget the answer is
// false.
bool ODBrowserWindowMenus::focusInTreeOrLinks() const {
  // The window's own focus child: an open menu does not change it.
  for (QWidget* w = window_.focusWidget(); w; w = w->parentWidget())
    if (w == window_.tree_ || w == window_.linksTable_) return true;
  return false;
}

std::vector<ODItem::Ptr> ODBrowserWindowMenus::selection() const { return window_.controller().selectedItems(); }

namespace {

/// The commands that act only on the browser's own item view and panes, which convert and
/// modify hides (and the item that shows convert and modify itself).
bool actsOnHiddenBrowser(const std::string& selector) {
  // These strings must match the selectors given to add() letter for letter, including the number
  // that buildMenuBar() appends: the "Show Preview" item is recorded as
  // "toggleViewConfiguration:1". validateAll() asks only while convert and modify is shown.
  static const char* const hidden[] = {"selectAll:",          "performFindPanelAction:", "performFilterAction:",
                                       "toggleViewConfiguration:0", "toggleViewConfiguration:1",
                                       "toggleViewConfiguration:2", "convertAndModify"};
  return std::find(std::begin(hidden), std::end(hidden), selector) != std::end(hidden);
}

/// Why the flow view (its menu item and its toolbar segment) is disabled: only Convert and
/// Modify, which hides the browser's items, disables it.
QString flowViewReason() { return text("Leave Convert and Modify first: it hides the browser's items"); }

/// Why an item bound to the state key is disabled, with count items selected.
QString bindingReason(const std::string& key, std::size_t count) {
  // Searched before the general answers below, so a key listed here keeps its own wording whatever
  // the selection is: "enabledPicturePackage" says "Select pictures first" even with nothing
  // selected. "canTrashFiles" is not listed and gets one of the two selection answers, depending
  // on count.
  static const std::pair<const char*, const char*> kReasons[] = {
      {"canMakeFolder", "Show a folder of the file system first"},
      {"canRefresh", "Show a folder of the file system first"},
      {"canMoveToEnclosingFolder", "The selected items have no enclosing folder to move to"},
      {"canResolveAliasFile", "Select a link first"},
      {"enabledPicturePackage", "Select pictures first"},
      {"isSingleItemWithCopyrightURLSelected", "Select one picture whose copyright notice gives an address"},
      {"canEditFileName", "Select one item that can be renamed (not locked)"},
  };
  for (const auto& [name, why] : kReasons)
    if (key == name) return text(why);
  // Open With is off for want of files, or, with files selected, of a program to open them.
  if (key == "isOpenWithApplicationOrExternalEditorsAvailable")
    return awaitedStateReason(count == 0 ? ODAwaitedState::browserFiles : ODAwaitedState::editorInstalled);
  // The keys of the selection: with none the selection is what is missing; with one, the
  // selected items are not files that can be changed here.
  if (count == 0) return awaitedStateReason(key == "areFilesSelected" ? ODAwaitedState::browserFiles
                                                                       : ODAwaitedState::browserSelection);
  return text("The selected items cannot be changed here: select files in a folder you may write");
}

}  // namespace

// Makes the menu item and appends its record to items_. Several callers then fill in validate and
// whyDisabled through items_.back(), so these assignments must directly follow their add() call: a
// record pushed in between would receive them instead.
QAction* ODBrowserWindowMenus::add(QMenu* menu, const QString& title, const std::string& selector,
                                   const std::string& binding, std::function<void()> run, const QString& keys) {
  QAction* action = menu->addAction(title);
  action->setData(QString::fromStdString(selector));
  if (!keys.isEmpty()) {
    // Keys the item views or the container handle themselves ("\t" first) are shown
    // in the menu but act only there: a window-wide shortcut would take them from the
    // views.
    action->setShortcut(QKeySequence(keys.startsWith('\t') ? keys.mid(1) : keys));
    if (keys.startsWith('\t')) action->setShortcutContext(Qt::WidgetShortcut);
  }
  // The connection copies run before the record takes it by move. The other way round the lambda
  // would copy an emptied function. The record keeps run because validateAll() disables any item
  // that has none.
  if (run) connect(action, &QAction::triggered, this, [run] { run(); });
  items_.push_back({action, selector, binding, std::move(run), false, {}, {}});
  return action;
}

// Returns the first live action with the selector. "editFileInfo:" is recorded twice, under File
// and under Metadata, and a lookup finds the one under File because that was added first.
QAction* ODBrowserWindowMenus::menuAction(const std::string& selector) const {
  for (const Item& item : items_)
    if (item.selector == selector && item.action) return item.action;
  return nullptr;
}

// Brings all recorded items up to date in one pass. The state keys and the validation context are
// read once at the start, so that every item is judged on the same state. The order of the tests
// below decides which rule wins.
void ODBrowserWindowMenus::validateAll() {
  ODBrowserWindowController& controller = window_.controller();
  const ODBrowserStateKeys keys = controller.stateKeys();
  const ODBrowserValidationContext context = window_.container_->validationContext();
  const bool converting = controller.isConvertModifyMode();
  for (const Item& item : items_) {
    if (!item.action) continue;
    std::optional<bool> state;
    bool enabled = false;
    // An item's own check comes first, then its state key, then the container's answer for the
    // selector. "copy:" has both a key and a check, and the check decides. A key that the state
    // does not know counts as disabled, and so does an item without a command.
    if (item.run) {
      if (item.validate)
        enabled = item.validate();
      else if (!item.binding.empty())
        enabled = keys.valueForKey(item.binding).value_or(false);
      else
        enabled = window_.container_->validateMenuItem(item.selector, context, &state);
    }
    // The mode shown has nothing to switch to; and while convert and modify is shown,
    // the browser's item view, search, filter and panes are hidden, so the commands that
    // act on them would change nothing the user sees.
    QString why;
    // These two mode tests come after the ordinary answer and overrule it, so an item that its key
    // would enable is still off here.
    if (item.selector == "browser" && controller.isBrowserMode()) {
      enabled = false;
      why = text("The browser is shown already");
    } else if (converting && actsOnHiddenBrowser(item.selector)) {
      enabled = false;
      why = text("Leave Convert and Modify first: it hides the browser's items");
    } else if (!enabled) {
      // Looks for the reason in the same spirit: the item's own text, then one for its key, then
      // the container's. An item with a check but neither text nor key stays without a reason.
      why = !item.whyDisabled.isEmpty() ? item.whyDisabled
            : !item.binding.empty()     ? bindingReason(item.binding, context.facts.count)
            : !item.validate            ? QString::fromStdString(window_.container_->disabledReason(item.selector, context))
                                        : QString();
    }
    validateWithReason(item.action, enabled, why);
    // state is filled only when the container judged the item. Ticks that are kept elsewhere, such
    // as the one of the "Preview in Palette" item when its menu opens, are not touched unless the
    // container reports one.
    if (state && item.action->isCheckable()) item.action->setChecked(*state);
  }
  // The segments are tagged 0 to 2 in the order of the tabs, so the tab number serves directly as
  // the tag.
  if (viewsSegmentedControl_) viewsSegmentedControl_->setSelectedTag(int(controller.currentTab()));
  // The button is usable only while it has a menu. runToolbarCustomization() deletes that menu for
  // as long as its sheet is open.
  validateWithReason(actionPopUp_, actionMenu_ != nullptr,
                     text("Close Customize Toolbar first: the action menu comes back with it"));
}

// Adds the menus in the order they appear in the bar. The commands capture the window and its
// controller by reference, so none of them may run after the window is gone. sortControls_ must
// exist before the call, since the Sort By submenu is filled from it here.
void ODBrowserWindowMenus::buildMenuBar(QMenuBar* bar, const std::function<void(QMenuBar*)>& extend) {
  ODBrowserWindowController& c = window_.controller();
  ODBrowserWindow& w = window_;
  // Looks the view up when a command runs, not when the menu is built: the user may have switched
  // from icons to list in between. Commands do nothing when it returns null.
  const auto currentView = [&w]() { return asBrowserView(w.container_->currentView()); };

  // File.
  QMenu* file = bar->addMenu(text("File"));
  file->setObjectName(QStringLiteral("ODBrowserFileMenu"));
  add(file, text("New Browser Window"), "duplicateBrowser:", "", [&c] { c.duplicateBrowser(); });
  add(file, text("New Folder"), "newFolder:", "canMakeFolder", [currentView] {
    if (ODBrowserView* v = currentView()) v->makeNewFolder();
  }, QStringLiteral("Ctrl+Shift+N"));
  file->addSeparator();
  add(file, text("Open"), "editFiles:", "areFilesSelected", [&c] { c.editFiles(); }, QStringLiteral("\tReturn"));
  add(file, text("Open with Default Application"), "openWithFinder:", "hasSelectedItems", [&c] { c.openWithFinder(); });
  QMenu* openWith = file->addMenu(text("Open With"));
  openWith->menuAction()->setData(QStringLiteral("openWithMenu"));
  connect(openWith, &QMenu::aboutToShow, this, [this, openWith] { fillOpenWithMenu(openWith); });
  // The submenu's own item is recorded too, so that it can be disabled as a whole. It has no
  // command, but validateAll() disables records without one, so an empty function stands in.
  items_.push_back({openWith->menuAction(), "openWithMenu", "isOpenWithApplicationOrExternalEditorsAvailable",
                    [] {}, false, {}, {}});
  add(file, text("Reveal in File Manager"), "revealInFinder:", "hasSelectedItems", [&c] { c.revealInFinder(); },
      QStringLiteral("Ctrl+R"));
  add(file, text("Get Info\u2026"), "editFileInfo:", "",
      [&w] { w.container_->performMetadataCommand("editFileInfo:"); }, QStringLiteral("Ctrl+I"));
  file->addSeparator();
  add(file, text("Rename"), "editFileName:", "canEditFileName", [&c] { c.editFileName(); }, QStringLiteral("F2"));
  add(file, text("Rename by Pattern\u2026"), "renameSelectedFiles:", "", [&w] {
    std::vector<std::string> selected;
    if (std::shared_ptr<ODBrowserItemView> view = w.container_->currentView())
      for (const ODItem::Ptr& item : view->selectedItems())
        // The entry as selected: a link is renamed as a link, never its file in its stead.
        if (item && !item->isLogical() && !item->url().empty()) selected.push_back(item->url());
    renameSelectedFiles(*w.container_, selected);
  });
  add(file, text("Attach to E-Mail\u2026"), "attachToEMail:", "", [&w] { w.container_->sendSelectedItemsWithMail(0, {}); });
  // Share: mail, and in the browser with files to work on our own services: the web
  // server's upload and the photo services by their accounts. Linux has no system
  // sharing picker; the desktop's mail program stands for it.
  QMenu* share = file->addMenu(text("Share"));
  share->setObjectName(QStringLiteral("ODBrowserShareMenu"));
  connect(share, &QMenu::aboutToShow, this, [this, share] { fillShareMenu(share); });
  add(file, text("Duplicate"), "duplicate:", "canDuplicateFiles", [currentView] {
    if (ODBrowserView* v = currentView()) v->fileCommands().duplicateSelectedItems();
  }, QStringLiteral("Ctrl+D"));
  add(file, text("Make Alias"), "makeAlias:", "canMakeAliasFiles", [currentView] {
    if (ODBrowserView* v = currentView()) v->fileCommands().makeAliasSelectedItems();
  });
  add(file, text("Show Original"), "resolveAlias:", "canResolveAliasFile", [&c] { c.resolveAlias(); });
  add(file, text("Toggle Lock/Unlock State"), "toggleLockUnlockState:", "canOperateFiles",
      [&c] { c.toggleLockUnlockState(); });
  add(file, text("Move to Trash"), "moveToTrash:", "canTrashFiles", [currentView] {
    if (ODBrowserView* v = currentView()) v->fileCommands().trashSelectedItems();
  }, QStringLiteral("\tDelete"));
  add(file, text("Move Shown Folder to Trash"), "delete:", "", [&w] {
    // Asked again at the moment of the click, because the enabled state of the item dates from the
    // last validateAll() and the shown folder may have changed since. currentPath() is
    // dereferenced only after this test.
    if (w.container_->canTrashShownFolder())
      browserCommandServices().trashFolderAtPath(*w.container_->currentPath());
  });
  add(file, text("Find Duplicate Files\u2026"), "findDuplicateFiles:", "", [&w] {
    const ODItemDataSource::Ptr source = w.container_->activeDataSource();
    if (source) findDuplicateFilesInFolder(source->currentPath(), &w);
  });
  // Camera and photo-service pictures into the folder the panel shows (not a folder
  // selected inside it), or the folder typed into it.
  const auto importInto = [&w](bool all) {
    // The items are gathered before the panel opens, so the import takes what was meant when the
    // command was chosen. With nothing to import no panel appears.
    const ODBrowserImportItems items = w.container_->importItems(all);
    if (items.empty()) return;
    QFileDialog panel(&w, text("Select a Folder : Import"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    const ODItem::Ptr current = w.container_->currentItem();
    const std::optional<std::string> shown = w.container_->currentAvailableFolderPath();
    // The panel starts in the shown folder only when that is an available folder and the current
    // item is not one for which isICA() holds. Otherwise it opens at its own default.
    if (shown && current && !current->isICA()) panel.setDirectory(QString::fromStdString(*shown));
    if (!browserViewFileCommandServices().runFolderPanel(panel)) return;
    const QStringList chosen = panel.selectedFiles();
    // Both the folder the panel displays and the entry chosen in it are handed on, and
    // importDestinationFolder() settles which one is meant. With nothing chosen the second
    // argument is empty.
    w.container_->importItemsIntoFolder(
        items, importDestinationFolder(panel.directory().absolutePath().toStdString(),
                                       chosen.isEmpty() ? std::string() : chosen.front().toStdString()));
  };
  add(file, text("Import\u2026"), "importFiles:", "", [importInto] { importInto(false); });
  // Fills in the record that add() has just pushed. The check uses the same importItems() call as
  // the command, with false for the selection and true below for everything, so an enabled item
  // has something to import.
  items_.back().validate = [&w] { return !w.container_->importItems(false).empty(); };
  items_.back().whyDisabled = text("Show a camera or a photo service with items to import first");
  add(file, text("Import All\u2026"), "importAllFiles:", "", [importInto] { importInto(true); });
  items_.back().validate = [&w] { return !w.container_->importItems(true).empty(); };
  items_.back().whyDisabled = text("Show a camera or a photo service with items to import first");
  file->addSeparator();
  // Made here because the Quick Convert and Catalog commands below use its model. The toolbar's
  // button is attached later in wireToolbarItem(), which skips the step as long as this pointer is
  // null.
  convertPullDown_ = new ODBrowserConvertPullDown(*w.container_, this);
  add(file, text("Quick Convert"), "quickConvert:", "", [this] {
    convertPullDown_->model().quickConvert();
  }, QStringLiteral("Ctrl+Shift+K"));
  // Asks the model for its menu anew and lets the first Quick Convert entry in it decide. When the
  // menu offers no such entry the command is disabled.
  items_.back().validate = [this] {
    for (const ODConvertMenuItem& item : convertPullDown_->model().destinationAndFormatMenu())
      if (item.kind == ODConvertMenuItem::Kind::quickConvert) return convertPullDown_->model().validateItem(item);
    return false;
  };
  items_.back().whyDisabled = text("Select pictures and choose a Quick Convert preset first");
  QMenu* sortMenu = file->addMenu(text("Sort into Subfolders"));
  const std::pair<const char*, ODSubfolderSort> sorts[] = {{"By Date", ODSubfolderSort::byDate},
                                                           {"By Month", ODSubfolderSort::byMonth},
                                                           {"By Day", ODSubfolderSort::byDay},
                                                           {"By Date (YYYYMMDD)", ODSubfolderSort::byCompactDate},
                                                           {"By Extension", ODSubfolderSort::byExtension},
                                                           {"By Name Prefix", ODSubfolderSort::byNamePrefix},
                                                           {"By QR Code", ODSubfolderSort::byQRCode}};
  for (const auto& [title, sort] : sorts) {
    // All the sorts share one selector, so they are enabled and disabled together, and
    // menuAction() would find only the first, "By Date". What tells them apart is the sort kept in
    // each lambda.
    add(sortMenu, text(title), "sortIntoSubfolders:", "", [&w, sort = sort] {
      std::vector<std::string> selected;
      if (std::shared_ptr<ODBrowserItemView> view = w.container_->currentView())
        for (const ODItem::Ptr& item : view->selectedItems())
          // The entry as selected: a link moves as a link (kept reaching its file), and a
          // dangling one is named by the sort.
          if (item && !item->isLogical() && !item->url().empty()) selected.push_back(item->url());
      sortSelectedIntoSubfolders(*w.container_, selected, sort);
    });
  }
  QMenu* catalogs = file->addMenu(text("Catalog"));
  add(catalogs, text("HTML Catalog\u2026"), "catalogMenuHTML:", "", [this] { convertPullDown_->model().catalog(0); });
  // The number given to canCatalog() has to be the one the command gives to catalog(): 0 for the
  // HTML catalog, 1 for the picture catalog.
  items_.back().validate = [this] { return convertPullDown_->model().canCatalog(0); };
  items_.back().whyDisabled = awaitedStateReason(ODAwaitedState::browserSelection);
  add(catalogs, text("Picture Catalog\u2026"), "catalogMenuPicture:", "", [this] { convertPullDown_->model().catalog(1); });
  items_.back().validate = [this] { return convertPullDown_->model().canCatalog(1); };
  items_.back().whyDisabled = awaitedStateReason(ODAwaitedState::browserSelection);
  add(catalogs, text("Print Catalog\u2026"), "catalogMenuPrint:", "", [&w] {
    // The selected folders and files, or the shown folder when nothing is selected.
    const ODItemDataSource::Ptr source = w.container_->activeDataSource();
    const std::string current = source ? source->currentPath() : std::string();
    std::vector<std::string> folders, files;
    if (std::shared_ptr<ODBrowserItemView> view = w.container_->currentView())
      for (const ODItem::Ptr& item : view->selectedItems()) {
        if (!item || item->isLogical() || item->resolvedPath().empty()) continue;
        (item->isFolder() ? folders : files).push_back(item->resolvedPath());
      }
    // Judged by what was collected, not by what is selected: a selection of nothing but logical
    // items, or of items without a resolved path, leaves both lists empty too, and the shown
    // folder is then printed.
    if (folders.empty() && files.empty() && !current.empty()) folders.push_back(current);
    if (!folders.empty() || !files.empty())
      browserCommandServices().printCatalog(folders, files, current);
  });
  file->addSeparator();
  // The selected files and folders (a folder's files) as one print queue.
  add(file, text("Print\u2026"), "printDocument:", "", [&w] {
    const std::vector<std::string> paths = w.container_->selectedResolvedPaths();
    if (!paths.empty() && browserCommandServices().printFiles) browserCommandServices().printFiles(paths);
  }, QStringLiteral("Ctrl+P"));
  // Needs both an installed print service and something to print. The command tests the two again,
  // since either may have changed after the validation.
  items_.back().validate = [&w] {
    return browserCommandServices().printFiles && !w.container_->selectedResolvedPaths().empty();
  };
  items_.back().whyDisabled = text("Select the pictures or folders to print.");
  file->addSeparator();
  add(file, text("Close Window"), "performCloseBrowser:", "", [&w] { w.close(); }, QStringLiteral("Ctrl+W"));
  // A check that is always true keeps the item away from the container, which would otherwise be
  // asked about "performCloseBrowser:" as the record has no state key.
  items_.back().validate = [] { return true; };

  // Edit.
  QMenu* edit = bar->addMenu(text("Edit"));
  QAction* undo = add(edit, text("Undo"), "undo:", "", [] { ODBrowserActionsController::sharedController()->undoManager().undo(); },
                      QStringLiteral("Ctrl+Z"));
  // Enabled only while the browser's undo manager has a step to take back or forward (and
  // no file operation runs): with none the item would do nothing.
  items_.back().validate = [] { return ODBrowserActionsController::sharedController()->undoManager().canUndo(); };
  items_.back().whyDisabled = awaitedStateReason(ODAwaitedState::undoStep);
  add(edit, text("Redo"), "redo:", "", [] { ODBrowserActionsController::sharedController()->undoManager().redo(); },
      QStringLiteral("Ctrl+Shift+Z"));
  items_.back().validate = [] { return ODBrowserActionsController::sharedController()->undoManager().canRedo(); };
  items_.back().whyDisabled = awaitedStateReason(ODAwaitedState::redoStep);
  // validateAll() changes the state of an item but not its title, so the title is renewed each
  // time the Edit menu opens. The shown folder is read then as well, because it decides whether a
  // place is named.
  connect(edit, &QMenu::aboutToShow, this, [undo, &w] {
    undo->setText(browserUndoItemText(*ODBrowserActionsController::sharedController(),
                                      w.container_->currentAvailableFolderPath()));
  });
  edit->addSeparator();
  // With the keyboard focus in the folder tree or the links table Copy takes the shown
  // folder, else the item view's selection. Paste copies files into the shown folder.
  add(edit, text("Copy"), "copy:", "canCopy", [this, &w, currentView] {
    if (!focusInTreeOrLinks()) {
      if (ODBrowserView* v = currentView()) v->dragDrop().copy();
      return;
    }
    // The folder is first copied into a pasteboard in memory and goes to the system clipboard only
    // when that worked. A failed copy leaves the clipboard as it was.
    ODMemoryPasteboard pasteboard;
    if (w.container_->copyShownFolder(pasteboard)) ODBrowserViewDragDrop::writeClipboard(pasteboard);
  }, QStringLiteral("\tCtrl+C"));
  // Branches on the focus in the same way as the command does, so that the item is enabled for the
  // very thing that would be copied.
  items_.back().validate = [this, &w] {
    return focusInTreeOrLinks() ? w.container_->canCopy() : window_.controller().stateKeys().canCopy;
  };
  items_.back().whyDisabled = awaitedStateReason(ODAwaitedState::browserSelection);
  add(edit, text("Paste"), "paste:", "", [&w] {
    ODMemoryPasteboard pasteboard;
    ODBrowserViewDragDrop::readClipboard(pasteboard);
    w.container_->pasteIntoShownFolder(pasteboard);
  }, QStringLiteral("\tCtrl+V"));
  items_.back().validate = [this, &w] { return w.container_->canPaste(focusInTreeOrLinks()); };
  items_.back().whyDisabled = awaitedStateReason(ODAwaitedState::clipboardFiles);
  add(edit, text("Select All"), "selectAll:", "", [currentView] {
    if (auto* icons = dynamic_cast<ODIconView*>(currentView())) icons->selectAllAndNotify(true);
  }, QStringLiteral("\tCtrl+A"));
  add(edit, text("Invert Selection"), "invertSelection:", "", [&w, currentView] {
    // Every item of the view takes the opposite state; an empty view changes nothing.
    ODBrowserView* v = currentView();
    const ODItemDataSource::Ptr source = w.container_->activeDataSource();
    const ODItemDataSource::Items items = source ? source->sortedItems() : nullptr;
    if (!v || !items || items->empty()) return;
    // Taken before deselectAll(), after which the view could no longer tell what was selected.
    // With A, B and C listed and B selected, the loop selects A and C.
    const std::vector<ODItem::Ptr> selected = v->selectedItems();
    v->deselectAll();
    for (const ODItem::Ptr& item : *items)
      if (item && std::find(selected.begin(), selected.end(), item) == selected.end()) v->selectItem(item, true);
  });
  add(edit, text("Save Selection\u2026"), "saveSelection:", "hasSelectedItems", [&w] { saveMainAreaSelection(w); });
  add(edit, text("Open Selection\u2026"), "openSelection:", "", [&w] { openMainAreaSelection(w); });
  // Opening a saved selection depends on nothing in the window, not even on a selection, so the
  // item is always enabled.
  items_.back().validate = [] { return true; };
  edit->addSeparator();
  // Gives an empty string when no available folder is shown. The two mixed copies below take it as
  // their folder argument and differ only in the flag that follows it.
  const auto shownFolder = [&w] {
    const std::optional<std::string> folder = w.container_->currentAvailableFolderPath();
    return folder.value_or(std::string());
  };
  add(edit, text("Copy To\u2026"), "copyMainAreaTo:", "hasSelectedItems", [currentView] {
    if (ODBrowserView* v = currentView()) v->fileCommands().copyMainAreaToIfSelected();
  }, QStringLiteral("\tAlt+C"));
  add(edit, text("Move To\u2026"), "moveMainAreaTo:", "hasSelectedItems", [currentView] {
    if (ODBrowserView* v = currentView()) v->fileCommands().moveMainAreaToIfSelected();
  }, QStringLiteral("\tAlt+M"));
  add(edit, text("Copy Mixed To\u2026"), "copyMainAreaMixedTo:", "hasSelectedItems", [this, &w, shownFolder] {
    copySelectionMixedTo(selection(), shownFolder(), false, &w);
  });
  add(edit, text("Copy Interleaved To\u2026"), "copyMainAreaInterleavedTo:", "hasSelectedItems",
      [this, &w, shownFolder] { copySelectionMixedTo(selection(), shownFolder(), true, &w); });
  edit->addSeparator();
  add(edit, text("Find\u2026"), "performFindPanelAction:", "", [&w] { w.container_->showSearchController(true); },
      QStringLiteral("Ctrl+F"));
  add(edit, text("Filter"), "performFilterAction:", "", [this] { performFilterAction(); });
  edit->addSeparator();
  add(edit, text("Preferences\u2026"), "showPreferencesDialog:", "", [] {
    if (const auto& show = browserViewFileCommandServices().showPreferences) show(std::string());
  }, QStringLiteral("Ctrl+,"));
  items_.back().validate = [] { return bool(browserViewFileCommandServices().showPreferences); };
  items_.back().whyDisabled = text("The preferences are opened from the image window's Edit menu");

  // View.
  QMenu* view = bar->addMenu(text("View"));
  const char* tabs[3] = {"as Icons", "as List", "as Flow"};
  auto* tabGroup = new QActionGroup(view);
  for (int i = 0; i < 3; ++i) {
    // The number goes into the selector as well as into the command, so "as List" is
    // "setCurrentTab:1" and shows Alt+2. The menu's opening and validateAll() find the items again
    // by these selectors.
    QAction* a = add(view, text(tabs[i]), "setCurrentTab:" + std::to_string(i), "", [&w, i] {
      w.controller().setCurrentTab(i);
    }, QStringLiteral("\tAlt+%1").arg(i + 1));
    a->setCheckable(true);
    tabGroup->addAction(a);
  }
  connect(view, &QMenu::aboutToShow, this, [this, &w] {
    // The ticks are read from the container whenever the menu opens, because the tab can also
    // change without this menu, for instance through the toolbar's view control.
    for (int i = 0; i < 3; ++i)
      if (QAction* a = menuAction("setCurrentTab:" + std::to_string(i))) a->setChecked(w.container_->currentTab() == i);
    if (QAction* flow = menuAction("setCurrentTab:2"))
      validateWithReason(flow, w.flowSegmentEnabled_, flowViewReason());
  });
  view->addSeparator();
  add(view, text("Refresh"), "refreshList:", "canRefresh", [&c] { c.refreshList(); }, QStringLiteral("F5"));
  add(view, text("Fast Preview"), "toggleQuickLook:", "hasSelectedItems", [&c] { c.toggleQuickLook(); },
      QStringLiteral("\tSpace"));
  add(view, text("Show in Flat View"), "showInFlatView:", "", [&w] { w.container_->showInFlatView(); });
  add(view, text("Show Versions"), "showVersions:", "", [&w] { w.container_->showVersions(); });
  w.sortControls_->fillMenu(view->addMenu(text("Sort By")));
  // The shown items by rating, kind, geotag and verification; the current choices are ticked.
  QMenu* filters = view->addMenu(text("Filter by Rating"));
  addFilterByRatingItemsToMenu(filters, [&w](int position) {
    if (w.dataSource_) applyFilterMenuPosition(*w.dataSource_, position);
  });
  // The position counts every action of the menu, separators included, since that is the number
  // the filter functions work with. With a separator at position 3, the item after it is number 4.
  // Inserting an item in this menu afterwards would shift all of them.
  for (int position = 0; position < filters->actions().size(); ++position)
    if (!filters->actions()[position]->isSeparator())
      filters->actions()[position]->setData(QStringLiteral("filterByMenuPosition:%1").arg(position));
  connect(filters, &QMenu::aboutToShow, this, [filters, &w] {
    const QList<QAction*> items = filters->actions();
    // The same numbering as above is used to ask which filters are in force. Without a data source
    // nothing is ticked.
    for (int position = 0; position < items.size(); ++position) {
      if (items[position]->isSeparator()) continue;
      items[position]->setCheckable(true);
      items[position]->setChecked(w.dataSource_ && isFilterMenuPositionChosen(*w.dataSource_, position));
    }
  });
  view->addSeparator();
  const char* panes[3] = {"Show Folders", "Show Preview", "Show Drop Area"};
  for (int i = 0; i < 3; ++i)
    add(view, text(panes[i]), "toggleViewConfiguration:" + std::to_string(i), "",
        [&w, i] { w.container_->toggleViewConfiguration(i); });
  // Switches between two preview types: 2 shows the palette and is the ticked state. From 2 it
  // goes back to 1; from any other type it goes to 2.
  QAction* palette = add(view, text("Preview in Palette"), "togglePreviewPalette:", "", [&w] {
    w.container_->setPreviewType(w.container_->previewType() == 2 ? 1 : 2);
  });
  palette->setCheckable(true);
  connect(view, &QMenu::aboutToShow, this, [palette, &w] { palette->setChecked(w.container_->previewType() == 2); });
  view->addSeparator();
  add(view, text("Browser"), "browser", "", [&c] { c.browser(); });
  add(view, text("Convert and Modify\u2026"), "convertAndModify", "", [&c] {
    c.switchToConvertAndModifyMode(std::nullopt, std::nullopt);
    c.invalidateRestorableState();
  });
  view->addSeparator();
  add(view, text("Customize Toolbar\u2026"), "runToolbarCustomizationPalette:", "", [this] { runToolbarCustomization(); });

  // Go.
  QMenu* go = bar->addMenu(text("Go"));
  add(go, text("Back"), "backInBrowser:", "", [&w] { w.dataSource_->backward(); }, QStringLiteral("\tCtrl+["));
  add(go, text("Forward"), "forwardInBrowser:", "", [&w] { w.dataSource_->forward(); }, QStringLiteral("\tCtrl+]"));
  add(go, text("Enclosing Folder"), "moveToEnclosingFolder:", "canMoveToEnclosingFolder",
      [&c] { c.moveToEnclosingFolder(); }, QStringLiteral("Ctrl+Up"));
  add(go, text("Computer"), "browseRoot:", "", [&c] { c.browseRoot(); });

  // Image.
  QMenu* image = bar->addMenu(text("Image"));
  // The container's metadata commands over the selection, by their selectors.
  const auto containerCommand = [&w](const char* selector) {
    // The lambda keeps the pointer and not a copy of the text, and runs long after this method has
    // returned. The selector passed in must therefore be a string literal or something else that
    // lasts.
    return [&w, selector] { w.container_->performMetadataCommand(selector); };
  };
  add(image, text("Rotate Clockwise"), "rotateClockwise:", "", containerCommand("rotateClockwise:"));
  add(image, text("Rotate Counterclockwise"), "rotateCounterclockwise:", "", containerCommand("rotateCounterclockwise:"));
  add(image, text("Rotate 180\u00B0"), "rotate180Degrees:", "", containerCommand("rotate180Degrees:"));
  add(image, text("Flip Horizontal"), "mirrorHorizontal:", "", containerCommand("mirrorHorizontal:"));
  add(image, text("Flip Vertical"), "mirrorVertical:", "", containerCommand("mirrorVertical:"));
  image->addSeparator();
  // A slide show of every file the current view shows, from the browser.
  add(image, text("Slide Show"), "showInSlideshow:", "",
      [&w] { startBrowserSlideShow(browserSlideShowForBrowser(false, slideShowStateOf(w, true))); });
  // The selected files as a slide show; with nothing selected (the command is enabled
  // then while the view holds items), the folder shown.
  add(image, text("Full Screen"), "startFullScreenMode:", "",
      [&w] { startBrowserSlideShow(browserSlideShowForBrowser(true, slideShowStateOf(w, false))); });
  // The selected files and folders as a slide show written to a movie.
  add(image, text("Export as Movie\u2026"), "exportSlideShowToMovie:", "hasSelectedItems", [&w] {
    const std::vector<std::string> paths = w.container_->selectedResolvedPaths(false);
    if (!paths.empty() && browserCommandServices().exportSlideShowToMovie)
      browserCommandServices().exportSlideShowToMovie(paths, true);
  });
  // The selected files in the picture package window's image list.
  add(image, text("Picture Package\u2026"), "openImageInPicturePackage:", "enabledPicturePackage",
      [&w] { showInPicturePackage(w.container_->selectedResolvedPaths(true)); });
  // The first selected file in the adjustments composer, else the first selected folder.
  add(image, text("Open in Varnel"), "openInAdjustmentsComposer:", "hasSelectedItems", [&w] {
    auto& composer = adjustmentsComposerEntry();
    // Files win over folders whatever their order in the selection. With a folder first and a
    // picture second, the picture is opened.
    const std::vector<std::string> files = w.container_->selectedResolvedPaths(true);
    if (!files.empty()) {
      if (composer.openUrl) composer.openUrl(files.front());
      return;
    }
    for (const std::string& path : w.container_->selectedResolvedPaths(false)) {
      // The overload with an error code makes is_directory() answer false for a path that cannot
      // be read, where the other one would throw. Such a path is passed over and the next one is
      // tried.
      std::error_code ec;
      if (std::filesystem::is_directory(path, ec)) {
        if (composer.openFolderUrl) composer.openFolderUrl(path);
        return;
      }
    }
  });

  // Metadata.
  QMenu* metadata = bar->addMenu(text("Metadata"));
  QMenu* rating = metadata->addMenu(text("Rating"));
  // As with Open With, the submenu's own item gets a record with an empty command, so that it is
  // enabled with the selection. Its entries are recorded one by one besides.
  items_.push_back({rating->menuAction(), "ratingMenu", "hasSelectedItems", [] {}, false, {}, {}});
  // The title is r stars in a row, so r = 3 gives three of them, and 0 is written out because it
  // would leave the title empty.
  for (int r = 0; r <= 5; ++r)
    add(rating, r == 0 ? text("No Rating") : QString(r, QChar(0x2605)), "setRating:" + std::to_string(r),
        "hasSelectedItems", [&c, r] { c.setRatingForSelectedItems(r); });
  QMenu* label = metadata->addMenu(text("Label"));
  items_.push_back({label->menuAction(), "labelMenu", "hasSelectedItems", [] {}, false, {}, {}});
  for (int l = 0; l < 8; ++l)
    add(label, text(kLabelNames[l]), "setLabel:" + std::to_string(l), "hasSelectedItems",
        [&c, l] { c.setLabelForSelectedItems(l); });
  metadata->addSeparator();
  add(metadata, text("Edit IPTC Data\u2026"), "editFileInfo:", "", containerCommand("editFileInfo:"));
  add(metadata, text("Change EXIF\u2026"), "changeEXIF:", "", containerCommand("changeEXIF:"));
  // Made checkable so that validateAll() can show the state the container reports for this
  // selector. It sets a tick only on items that are checkable.
  add(metadata, text("Keywords Palette"), "toggleKeywordPalette:", "", [&w] { ODBrowserWindow::toggleKeywordsPalette(w); })
      ->setCheckable(true);
  add(metadata, text("IPTC Palette"), "toggleIPTCPalette:", "", [&w] { w.container_->toggleIPTCPalette(); })
      ->setCheckable(true);
  add(metadata, text("Show in OpenStreetMap"), "showInOpenStreetMap:", "", containerCommand("showInOpenStreetMap:"));
  add(metadata, text("Open Copyright URL"), "openCopyrightURLinWebbrowser:", "isSingleItemWithCopyrightURLSelected",
      [&c] { c.openCopyrightURLinWebbrowser(); });

  // The caller's menus come in here, after Metadata and before Window.
  if (extend) extend(bar);

  // Window.
  QMenu* windowMenu = bar->addMenu(text("Window"));
  add(windowMenu, text("Minimize"), "performMiniaturize:", "", [&w] { w.showMinimized(); }, QStringLiteral("Ctrl+M"));
  windowMenu->addSeparator();
  add(windowMenu, text("Photo Service Activity"), "showPhotoServiceActivity:", "", [] {
    showPhotoServiceActivityWindow();
  });
  items_.back().validate = [] { return true; };
  add(windowMenu, text("Accounts\u2026"), "showPhotoServicesAccountsManager:", "", [] { showPhotoServicesAccountsManager(); });
  items_.back().validate = [] { return true; };
  windowMenu->addSeparator();
  addWindowCyclingCommands(windowMenu);

  // Rating and Label are listed beside the main menus because Qt announces the opening of each
  // submenu by itself. This connection is made last, so validateAll() runs after the handlers that
  // the menus connected above.
  for (QMenu* menu : {file, edit, view, go, image, metadata, rating, label, windowMenu})
    connect(menu, &QMenu::aboutToShow, this, [this] { validateAll(); });
}

// Runs on each opening, for the File menu, the action menu and the context menu alike, since the
// configured programs and the selection may have changed. That is why the old entries are cleared
// first.
void ODBrowserWindowMenus::fillOpenWithMenu(QMenu* menu) {
  const ODBrowserCommandServices& s = browserCommandServices();
  const auto entries = openWithMenuEntries(s.openWithApplicationPath(), s.externalEditorPaths());
  if (!entries) return;  // nothing configured: the submenu stays as it is
  menu->clear();
  ODBrowserWindowController& c = window_.controller();
  // The external editors take files only, so a folder in the selection disables them. The default
  // program's entry below is judged by another key.
  const bool onlyFiles = c.stateKeys().areOnlyFilesSelected;
  for (const ODBrowserSubmenuEntry& e : *entries) {
    if (e.separator) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(QString::fromStdString(e.title));
    a->setData(QString::fromStdString(e.action));
    if (e.ctrlOShortcut) {
      a->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
      a->setShortcutContext(Qt::WidgetShortcut);  // the menu's own key, not the window's
      validateWithReason(a, c.stateKeys().isOpenWithApplicationAvailable && !selection().empty(),
                         selection().empty() ? awaitedStateReason(ODAwaitedState::browserFiles)
                                             : awaitedStateReason(ODAwaitedState::editorInstalled));
      connect(a, &QAction::triggered, this, [&c] { c.openWithOtherApplication(); });
    } else {
      validateAwaiting(a, onlyFiles, ODAwaitedState::browserOnlyFiles);
      // The path is copied into the lambda because the list of entries ends with this method,
      // while the menu lives on.
      connect(a, &QAction::triggered, this, [&c, path = e.representedPath] { c.editWithExternalEditor(path); });
    }
  }
}

// The tag chooses the command: 0 moves, 1 copies and 2 makes aliases. Entries are made afresh on
// every call, as the move folders can be redefined and the selection decides whether they are
// enabled.
void ODBrowserWindowMenus::fillMoveFolderMenu(QMenu* menu, long tag) {
  menu->clear();
  const std::string action = moveFolderActionForTag(tag);
  ODBrowserWindowController& c = window_.controller();
  const bool any = !selection().empty();
  for (const ODBrowserSubmenuEntry& e : moveFolderMenuEntries(action, browserCommandServices().moveFolderPathAtIndex)) {
    QAction* a = menu->addAction(QString::fromStdString(e.title));
    a->setData(QString::fromStdString(e.action));
    a->setToolTip(QString::fromStdString(e.toolTip));
    // An undefined folder says where it is defined.
    if (!e.enabled)
      validateWithReason(a, false,
                         e.toolTip.empty() ? text("Define the folder first: Define Move Folders\u2026")
                                           : QString::fromStdString(e.toolTip));
    else
      validateAwaiting(a, any, ODAwaitedState::browserSelection);
    // An entry without a defined folder is shown with its reason but gets no connection, as there
    // is no path to act on.
    if (!e.enabled) continue;
    const std::string path = e.representedPath;
    connect(a, &QAction::triggered, this, [&c, tag, path] {
      if (tag == 0) c.moveSelectedItemsTo(path);
      else if (tag == 1) c.copySelectedItemsTo(path);
      else c.makeAliasSelectedItemsTo(path);
    });
  }
}

// Makes the menu for the toolbar's Action button, owned by the parent given. The submenus are
// empty at first and filled each time they open, so the menu can be kept while selection and
// preferences change.
QMenu* ODBrowserWindowMenus::makeActionMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QMenu* folders = menu->addMenu(text("Move Folders"));
  folders->menuAction()->setData(600);
  const char* titles[3] = {"Move to", "Copy to", "Make Alias in"};
  for (long tag = 0; tag < 3; ++tag) {
    QMenu* sub = folders->addMenu(text(titles[tag]));
    sub->menuAction()->setData(qlonglong(tag));
    connect(sub, &QMenu::aboutToShow, this, [this, sub, tag] { fillMoveFolderMenu(sub, tag); });
  }
  folders->addSeparator();
  QAction* define = folders->addAction(text("Define Move Folders\u2026"));
  define->setData(QStringLiteral("defineMoveFolder:"));
  connect(define, &QAction::triggered, this, [] {
    if (const auto& show = browserViewFileCommandServices().showPreferences) show("ODPreferencesBrowserMoveFoldersContainer");
  });
  // Tested on opening because the preferences service may be installed only after this menu was
  // made.
  connect(folders, &QMenu::aboutToShow, this,
          [define] {
            validateWithReason(define, bool(browserViewFileCommandServices().showPreferences),
                               text("The preferences are opened from the image window's Edit menu"));
          });
  QMenu* openWith = menu->addMenu(text("Open With"));
  openWith->menuAction()->setData(502);
  connect(openWith, &QMenu::aboutToShow, this, [this, openWith] { fillOpenWithMenu(openWith); });
  // This Open With item is not recorded in items_, so validateAll() does not reach it. The menu
  // checks it itself whenever it opens.
  connect(menu, &QMenu::aboutToShow, this, [this, openWith] {
    validateAwaiting(openWith->menuAction(),
                     window_.controller().stateKeys().isOpenWithApplicationOrExternalEditorsAvailable,
                     selection().empty() ? ODAwaitedState::browserFiles : ODAwaitedState::editorInstalled);
  });
  return menu;
}

// Adds to the menu without clearing it, so each showing needs a fresh one. The state is read once
// here and not renewed while the menu is open. The rating and label buttons refer to the menu
// itself; they belong to it and do not outlive it.
void ODBrowserWindowMenus::fillContextMenu(QMenu& menu) {
  ODBrowserWindowController& c = window_.controller();
  const ODBrowserContextMenuModel model = c.browserViewContextMenu();
  const ODBrowserStateKeys keys = c.stateKeys();
  const std::vector<ODItem::Ptr> items = selection();
  // Only a single selected item gives a path. With two items selected it is empty, and "Reveal in
  // File Manager" is disabled.
  const std::string clickedPath = items.size() == 1 && items.front() ? items.front()->url() : std::string();

  // A disabled entry says what is missing: a selection, or a selection this command takes.
  const QString why = items.empty() ? awaitedStateReason(ODAwaitedState::browserSelection)
                                    : text("The selected items cannot be changed here: select files in a folder "
                                           "you may write");
  // Used for the plain entries: an entry is enabled only if it also has a command, and it explains
  // itself with the general reason unless it is given its own. The command is copied into the
  // connection, so the entry may outlive this method.
  const auto entry = [&](const QString& title, int tag, bool enabled, std::function<void()> run,
                         const QString& reason = QString()) {
    QAction* a = menu.addAction(title);
    a->setData(tag);
    validateWithReason(a, enabled && run != nullptr, reason.isEmpty() ? why : reason);
    if (run) connect(a, &QAction::triggered, this, [run] { run(); });
    return a;
  };
  // 504: what is selected, always disabled; 505: what a drag does.
  QAction* description = menu.addAction(QString::fromStdString(model.selectionDescription));
  description->setData(504);
  validateWithReason(description, false, text("What is selected: a line of information, not a command"));
  // Hidden, not left out, when the path information is switched off, so the item with data 504 is
  // in the menu either way.
  description->setVisible(keys.showFilePathInfo);
  if (model.shortcutTitle) {
    QAction* shortcut = menu.addAction(text("Drag:") + " " + QString::fromStdString(*model.shortcutTitle));
    shortcut->setData(505);
    validateWithReason(shortcut, false, text("What a drag does: a line of information, not a command"));
  }
  menu.addSeparator();
  entry(text("Open"), 0, keys.areFilesSelected, [&c] { c.editFiles(); });
  entry(text("Open with Default Application"), 0, keys.hasSelectedItems, [&c] { c.openWithFinder(); });
  QMenu* openWith = menu.addMenu(text("Open With"));
  openWith->menuAction()->setData(502);
  validateAwaiting(openWith->menuAction(), keys.isOpenWithApplicationOrExternalEditorsAvailable,
                   items.empty() ? ODAwaitedState::browserFiles : ODAwaitedState::editorInstalled);
  fillOpenWithMenu(openWith);
  entry(text("Picture Package\u2026"), 0, keys.enabledPicturePackage,
        [this] { showInPicturePackage(window_.container_->selectedResolvedPaths(true)); });
  entry(text("Reveal in File Manager"), 700, !clickedPath.empty(), [&c, clickedPath] { c.revealInFinder(clickedPath); });
  const auto [quickTitle, quickShown] = window_.container_->quickLookMenuItem();
  QAction* quick = entry(text(quickTitle.c_str()), 503, keys.hasSelectedItems, [&c] { c.toggleQuickLook(); });
  quick->setVisible(quickShown);
  menu.addSeparator();

  // 501 and 500: the rating and label controls; choosing one closes the menu.
  auto* ratingAction = new QWidgetAction(&menu);
  ratingAction->setData(501);
  auto* ratingRow = new QWidget(&menu);
  auto* ratingLayout = new QHBoxLayout(ratingRow);
  ratingLayout->setContentsMargins(24, 2, 8, 2);
  ratingLayout->setSpacing(2);
  ratingLayout->addWidget(new QLabel(text("Rating:"), ratingRow));
  for (int r = 0; r <= 5; ++r) {
    auto* star = new QToolButton(ratingRow);
    // Fills the stars up to the current rating: at 3, buttons 1 to 3 show a full star and 4 and 5
    // an empty one, while button 0 shows a cross. Only the button that equals the rating is
    // checked.
    star->setText(r == 0 ? QStringLiteral("\u2715") : QString(QChar(r <= model.rating ? 0x2605 : 0x2606)));
    star->setAccessibleName(r == 0 ? text("No Rating") : QString::number(r) + " " + text(r == 1 ? "star" : "stars"));
    star->setCheckable(true);
    star->setChecked(r == model.rating);
    star->setAutoRaise(true);
    validateWithReason(star, keys.hasSelectedItems, awaitedStateReason(ODAwaitedState::browserSelection));
    // A click on a widget inside a QWidgetAction does not trigger the action, so the menu would
    // stay open if it were not closed here.
    connect(star, &QToolButton::clicked, this, [&c, &menu, r] {
      c.setRatingForSelectedItems(r);
      menu.close();
    });
    ratingLayout->addWidget(star);
  }
  ratingLayout->addStretch();
  // The action takes ownership of the row, and the menu owns the action, so all the buttons go
  // when the menu does.
  ratingAction->setDefaultWidget(ratingRow);
  menu.addAction(ratingAction);

  auto* labelAction = new QWidgetAction(&menu);
  labelAction->setData(500);
  auto* labelRow = new QWidget(&menu);
  auto* labelLayout = new QHBoxLayout(labelRow);
  labelLayout->setContentsMargins(24, 2, 8, 2);
  labelLayout->setSpacing(2);
  labelLayout->addWidget(new QLabel(text("Label:"), labelRow));
  for (int l = 0; l < 8; ++l) {
    auto* swatch = new QToolButton(labelRow);
    swatch->setAccessibleName(text(kLabelNames[l]));
    swatch->setToolTip(text(kLabelNames[l]));
    swatch->setCheckable(true);
    // The swatch of the current label is checked and gets the thicker border of the style below. A
    // label outside 0 to 7 leaves all of them unchecked.
    swatch->setChecked(l == model.label);
    swatch->setAutoRaise(true);
    swatch->setFixedSize(18, 18);
    swatch->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid #777;}"
                                         "QToolButton:checked{border:2px solid black;}")
                              .arg(QString::fromLatin1(kLabelColours[l])));
    validateWithReason(swatch, keys.hasSelectedItems, awaitedStateReason(ODAwaitedState::browserSelection));
    connect(swatch, &QToolButton::clicked, this, [&c, &menu, l] {
      c.setLabelForSelectedItems(l);
      menu.close();
    });
    labelLayout->addWidget(swatch);
  }
  labelLayout->addStretch();
  labelAction->setDefaultWidget(labelRow);
  menu.addAction(labelAction);
  menu.addSeparator();

  ODBrowserWindow& w = window_;
  const auto currentView = [&w]() { return asBrowserView(w.container_->currentView()); };
  entry(text("Rename"), 0, keys.canEditFileName, [&c] { c.editFileName(); });
  entry(text("Duplicate"), 0, keys.canDuplicateFiles, [currentView] {
    if (ODBrowserView* v = currentView()) v->fileCommands().duplicateSelectedItems();
  });
  entry(text("Move to Trash"), 0, keys.canTrashFiles, [currentView] {
    if (ODBrowserView* v = currentView()) v->fileCommands().trashSelectedItems();
  });
  entry(text("Copy"), 0, keys.canCopy, [currentView] {
    if (ODBrowserView* v = currentView()) v->dragDrop().copy();
  });
  if (items.empty()) {
    // On empty space: what acts on the shown folder itself.
    entry(text("Paste"), 0, w.container_->canPaste(false), [&w] {
      ODMemoryPasteboard pasteboard;
      ODBrowserViewDragDrop::readClipboard(pasteboard);
      w.container_->pasteIntoShownFolder(pasteboard);
    }, awaitedStateReason(ODAwaitedState::clipboardFiles));
    entry(text("New Folder"), 0, keys.canMakeFolder, [currentView] {
      if (ODBrowserView* v = currentView()) v->makeNewFolder();
    }, awaitedStateReason(ODAwaitedState::browserFolder));
    entry(text("Select All"), 0, true, [currentView] {
      if (auto* icons = dynamic_cast<ODIconView*>(currentView())) icons->selectAllAndNotify(true);
    });
    QMenu* sortBy = menu.addMenu(text("Sort By"));
    w.sortControls_->fillMenu(sortBy);
  }
  const char* titles[3] = {"Move to", "Copy to", "Make Alias in"};
  for (long tag = 0; tag < 3; ++tag) {
    QMenu* sub = menu.addMenu(text(titles[tag]));
    sub->menuAction()->setData(qlonglong(tag));
    validateAwaiting(sub->menuAction(), keys.hasSelectedItems, ODAwaitedState::browserSelection);
    // Filled right away, where makeActionMenu() waits for the submenu to open. The entries
    // therefore reflect the selection at the time this menu was put together.
    fillMoveFolderMenu(sub, tag);
  }
  menu.addSeparator();
  entry(text("Refresh"), 0, keys.canRefresh, [&c] { c.refreshList(); }, awaitedStateReason(ODAwaitedState::browserFolder));
}

// Serves the File menu's Share submenu and the toolbar's Share button, and runs each time either
// one opens. It clears the previous entries first, or they would pile up.
void ODBrowserWindowMenus::fillShareMenu(QMenu* share) {
  ODBrowserWindow& w = window_;
  share->clear();
  QAction* mail = share->addAction(text("E-Mail"));
  validateAwaiting(mail, w.container_->selectionContainsFile(), ODAwaitedState::browserFiles);
  connect(mail, &QAction::triggered, this, [&w] { w.container_->sendSelectedItemsWithMail(0, {}); });
  // The uploads want the browser with files to work on; the accounts' sign-in and
  // sign-out are offered whatever is selected.
  const ODBrowserStateKeys keys = w.controller().stateKeys();
  // Both conditions are needed: in convert and modify the browser's files are hidden, and a
  // selection that is not made of files only has nothing for the photo services. An unknown key
  // counts as no.
  const bool files = w.controller().isBrowserMode() && keys.valueForKey("canOperateOnlyWithFiles").value_or(false);
  share->addSeparator();
  // Handed to the photo services as a function and not as a finished list. It is also called here
  // to see whether any file is left once logical items, folders and items without a resolved path
  // are taken out.
  const auto selectedFiles = [&w] {
    std::vector<std::string> selected;
    if (std::shared_ptr<ODBrowserItemView> view = w.container_->currentView())
      for (const ODItem::Ptr& item : view->selectedItems())
        if (item && !item->isLogical() && !item->isFolder() && !item->resolvedPath().empty())
          selected.push_back(item->resolvedPath());
    return selected;
  };
  // The web server takes folders too, with what is visible inside them.
  const auto selectedItems = [&w] { return w.container_->selectedItemsURLs(); };
  addFTPShareEntry(share, &w, "uploadFiles:", w.controller().isBrowserMode() && !selectedItems().empty(),
                   selectedItems);
  share->addSeparator();
  addPhotoServiceShareEntries(share, &w, files && !selectedFiles().empty(), selectedFiles);
  addGooglePlusShareEntries(share, &w, "Google+\u2026", files && !selectedFiles().empty(), selectedFiles);
}

// The entries are numbered by tag, and the container says which tags are hidden. The commands keep
// a reference to the drop area, which belongs to the window.
void ODBrowserWindowMenus::fillDropAreaContextMenu(QMenu& menu) {
  ODBrowserDropArea& drop = window_.dropArea();
  const std::map<int, bool> hidden = window_.container_->dropAreaMenuHiddenTags();
  const auto entry = [&](const char* title, int tag, std::function<void()> run) {
    QAction* a = menu.addAction(text(title));
    a->setData(tag);
    // A value of true means hidden, hence the negation. A tag that the map does not mention stays
    // visible.
    if (const auto it = hidden.find(tag); it != hidden.end()) a->setVisible(!it->second);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return a;
  };
  entry("Move To\u2026", 801, [&drop] { drop.moveTo(); });
  entry("Copy To\u2026", 802, [&drop] { drop.copyTo(); });
  entry("Copy with Index To\u2026", 816, [&drop] { drop.copyWithIndexTo(); });
  menu.addSeparator();
  entry("Save Selection\u2026", 810, [&drop] { drop.saveSelection(); });
  entry("Open Selection\u2026", 0, [&drop] { drop.openSelection(); });
  // Every collected file in the picture package window's image list.
  QAction* package = entry("Picture Package\u2026", 0, [&drop] {
    if (picturePackageEntry().showWithPaths) picturePackageEntry().showWithPaths(drop.paths());
  });
  validateWithReason(package, !drop.paths().empty(), text("Drop pictures into the drop area first"));
  // The tag goes along with the paths collected in the drop area. The File menu's mail item passes
  // 0 and no paths.
  entry("E-Mail\u2026", 806, [this, &drop] { window_.container_->sendSelectedItemsWithMail(806, drop.paths()); });
  // The drop area's items as a slide show, in their order or at random.
  entry("Slide Show", kSlideShowDropAreaTag, [this] {
    startBrowserSlideShow(browserSlideShowStart(kSlideShowDropAreaTag, slideShowStateOf(window_, false)));
  });
  // Refers to the last action of the menu, which is the entry added just above, so nothing may be
  // added in between. The same holds for the random slide show below.
  validateWithReason(menu.actions().back(), !drop.paths().empty(), text("Drop pictures into the drop area first"));
  entry("Random Slide Show", kSlideShowDropAreaTag, [this] {
    startBrowserSlideShow(browserRandomSlideShowStart(kSlideShowDropAreaTag, slideShowStateOf(window_, false)));
  });
  validateWithReason(menu.actions().back(), !drop.paths().empty(), text("Drop pictures into the drop area first"));
  menu.addSeparator();
  QAction* remove = entry("Remove from Drop Area", 800, [&drop] { drop.removeSelectedItems(); });
  validateWithReason(remove, !drop.view()->selectedItems().empty(), text("Select items of the drop area first"));
  QAction* convert = entry("Open in Convert and Modify", 811, [this, &drop] {
    const std::vector<ODItem::Ptr> items = drop.view()->selectedItems();
    // The selection is read again at the click. If it is empty by then, an empty path is passed
    // on.
    const std::string path = items.empty() || !items.front() ? std::string() : items.front()->resolvedPath();
    window_.controller().switchToConvertAndModifyMode(path, std::nullopt);
    window_.controller().invalidateRestorableState();
  });
  // Takes exactly one selected item, and that has to be a folder. The size is tested first, so
  // front() is not called on an empty selection.
  validateWithReason(convert,
                     drop.view()->selectedItems().size() == 1 && drop.view()->selectedItems().front()->isFolder(),
                     text("Select one folder of the drop area first"));
}

void ODBrowserWindowMenus::fillFolderTreeContextMenu(QMenu& menu, const ODItem::Ptr& clicked) {
  // Stays empty for a click on no item or on a logical one, and an empty path disables all the
  // entries. Their commands need no test of the path, because Qt does not trigger a disabled
  // action.
  const std::string path = clicked && !clicked->isLogical() ? clicked->resolvedPath() : std::string();
  ODBrowserWindow& w = window_;
  const auto entry = [&menu](const QString& title, bool enabled) {
    QAction* a = menu.addAction(title);
    a->setData(700);
    validateWithReason(a, enabled, text("Right-click a folder of the file system"));
    return a;
  };
  QAction* browser = entry(text("Open in New Browser"), !path.empty());
  connect(browser, &QAction::triggered, this, [path] { browserCommandServices().duplicateBrowser(path); });
  QAction* convert = entry(text("Open in Convert and Modify"), !path.empty());
  connect(convert, &QAction::triggered, this, [&w, path] {
    w.controller().switchToConvertAndModifyMode(path, std::nullopt);
    w.controller().invalidateRestorableState();
  });
  // The folder's pictures in the adjustments composer.
  QAction* composer = entry(text("Open in Composer"), !path.empty() && adjustmentsComposerEntry().openFolderUrl);
  connect(composer, &QAction::triggered, this, [path] {
    auto& entry = adjustmentsComposerEntry();
    // Tested again at the click. The entry was enabled by what was installed when the menu was
    // filled.
    if (entry.openFolderUrl) entry.openFolderUrl(path);
  });
}

// ---- Toolbar ---------------------------------------------------------------------------------

const std::vector<std::pair<int, const char*>>& ODBrowserWindowMenus::toolbarItems() {
  // The order here is the toolbar's order and that of the boxes in the customization sheet. A tag
  // added to this table also needs a case in setToolbarItemShown(), which otherwise leaves without
  // showing anything.
  static const std::vector<std::pair<int, const char*>> items = {
      {100, "Back/Forward"}, {101, "View"},   {106, "Slide Show"},
      {110, "Convert"},      {112, "Action"}, {kShareToolbarItemTag, "Share"}, {113, "Search"}};
  return items;
}

// toolbar_ has to be set before the first item is shown, because setToolbarItemShown() does
// nothing without it. The caller receives the toolbar and has to place it; the window is its
// parent.
QToolBar* ODBrowserWindowMenus::buildToolbar() {
  toolbar_ = new QToolBar(text("Toolbar"), &window_);
  toolbar_->setObjectName(QStringLiteral("ODBrowserToolbar"));
  toolbar_->setMovable(false);
  for (const auto& [tag, label] : toolbarItems()) setToolbarItemShown(tag, true);
  // The button the toolbar shows when it is too narrow for its items (Qt names it
  // "qt_toolbar_ext_button") opens their menu forms instead of widening the toolbar.
  overflowButton_ = toolbar_->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
  // The button is found by Qt's internal name. If it is not there, no filter is installed and the
  // toolbar keeps Qt's own way of showing what does not fit.
  if (overflowButton_) {
    overflowButton_->setAccessibleName(text("More Items"));
    overflowButton_->setToolTip(text("More Items"));
    overflowButton_->installEventFilter(this);
  }
  return toolbar_;
}

// Gives null for an item that is not in the toolbar at present.
ODToolbarItem* ODBrowserWindowMenus::toolbarItem(int tag) const {
  for (const auto& [t, item] : itemsByTag_)
    if (t == tag) return item;
  return nullptr;
}

// Built anew for each opening, because which items fit depends on the toolbar's width at that
// moment. The previous menu is deleted along with the actions made for it.
QMenu* ODBrowserWindowMenus::overflowMenu() {
  delete overflowMenu_;
  overflowMenu_ = new QMenu(&window_);
  for (const auto& [tag, action] : toolbarActions_) {
    QWidget* view = toolbar_->widgetForAction(action);
    ODToolbarItem* item = toolbarItem(tag);
    // An item whose widget is visible has found room in the toolbar and is left out of the menu.
    if (!view || !item || view->isVisible()) continue;
    auto* proposed = new QAction(action->text(), overflowMenu_);
    if (tag == 113)
      // The search field cannot take keys from a menu: the toolbar widens and the field
      // takes the focus.
      connect(proposed, &QAction::triggered, this, [this] {
        // click() activates the button without sending it a mouse press, so eventFilter() does not
        // step in and Qt widens the toolbar as usual.
        if (overflowButton_) overflowButton_->click();
        performFindPanelAction();
      });
    // The action made here is only a proposal. What goes into the menu is whatever the item names
    // as its menu form afterwards, once validated, which may be a different action.
    item->setMenuFormRepresentation(proposed);
    item->validateMenuForm();
    overflowMenu_->addAction(item->menuFormRepresentation());
  }
  return overflowMenu_;
}

// Catches the left mouse press on the overflow button before Qt widens the toolbar, and shows the
// menu just below the button instead. Returning true keeps the press from the button. Everything
// else goes on to the base class.
bool ODBrowserWindowMenus::eventFilter(QObject* watched, QEvent* event) {
  if (watched == overflowButton_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    QMenu* menu = overflowMenu();
    // With nothing to list the press is let through, and the button does what Qt gives it to do.
    if (menu->isEmpty()) return false;
    menu->exec(overflowButton_->mapToGlobal(QPoint(0, overflowButton_->height())));
    return true;
  }
  return QObject::eventFilter(watched, event);
}

bool ODBrowserWindowMenus::isToolbarItemShown(int tag) const {
  for (const auto& [t, action] : toolbarActions_)
    if (t == tag) return true;
  return false;
}

// Does nothing when the item already is as asked, or before buildToolbar() has made the toolbar.
// Showing an item makes a new widget each time; hiding one discards it, so no state is kept in the
// widget between the two.
void ODBrowserWindowMenus::setToolbarItemShown(int tag, bool shown) {
  if (shown == isToolbarItemShown(tag) || !toolbar_) return;
  if (!shown) {
    for (auto it = toolbarActions_.begin(); it != toolbarActions_.end(); ++it)
      if (it->first == tag) {
        // Copied out first, because erasing the entry makes the iterator unusable. For the same
        // reason the loop ends with break right after the removal.
        QAction* action = it->second;
        toolbarActions_.erase(it);
        std::erase_if(itemsByTag_, [tag](const auto& entry) { return entry.first == tag; });
        // Comes before the action is removed, so that no pointer to the widget is left when the
        // widget goes.
        forgetToolbarItem(tag);
        toolbar_->removeAction(action);
        // The toolbar wrapped the widget in an action that owns it, so this deletes the widget
        // too, though only once control is back in the event loop.
        action->deleteLater();
        break;
      }
    return;
  }
  QWidget* view = nullptr;
  QString label;
  for (const auto& [t, l] : toolbarItems())
    if (t == tag) label = text(l);
  switch (tag) {
    case 100: {
      backForward_ = std::make_shared<ODBrowserBackForwardButtons>(toolbar_, [this] { window_.dataSource_->backwardForward(); });
      view = backForward_->widget;
      break;
    }
    case 101: {
      // Bound to the controller's current tab: a click sets it, a change of it selects.
      auto* control = new ODToolbarSegmentedControl(ODToolbarSegmentedControl::Tracking::selectOne, toolbar_);
      const char* names[3] = {"Icons", "List", "Flow"};
      for (int i = 0; i < 3; ++i) control->addSegment(text(names[i]), text(names[i]), i);
      control->setAction([this](ODToolbarSegmentedControl& c) {
        window_.controller().setCurrentTab(c.selectedTag());
        // The other menu items are validated at once, since the new tab may change what they can
        // do.
        validateAll();
      });
      view = control;
      break;
    }
    case 106: {
      auto* cell = new ODImageToolbarItemPopupCell(toolbar_);
      cell->setText(label);
      cell->setToolTip(label);
      cell->setAccessibleName(label);
      auto* orders = new QMenu(cell);
      // Normal (tag 0) and random (tag 1) start; a click on the picture repeats the
      // last kind (the cell's tag).
      for (const auto& [title, tag] : {std::pair{"Slide Show", 0L}, std::pair{"Random Slide Show", 1L}}) {
        QAction* a = orders->addAction(text(title));
        // The entry's tag, 0 for the normal and 1 for the random order, is the value that starts
        // the show. The cell's own tag uses the same two numbers.
        a->setData(qlonglong(tag));
        connect(a, &QAction::triggered, this, [this, tag = tag] {
          startBrowserSlideShow(browserSlideShowStart(tag, slideShowStateOf(window_, false)));
        });
      }
      cell->setMenu(orders);
      cell->setImageClickAction([this](ODImageToolbarItemPopupCell& c) {
        startBrowserSlideShow(browserSlideShowStart(c.tag(), slideShowStateOf(window_, false)));
      });
      view = cell;
      break;
    }
    case 110: {
      // A bare button: wireToolbarItem() hands it to the convert pull-down, which looks after the
      // rest.
      auto* button = new QToolButton(toolbar_);
      button->setText(label);
      view = button;
      break;
    }
    case 112: {
      // Comes without a menu. wireToolbarItem() adds one, unless the toolbar is being customised
      // at the time.
      auto* button = new QToolButton(toolbar_);
      button->setText(label);
      button->setAccessibleName(label);
      button->setPopupMode(QToolButton::InstantPopup);
      view = button;
      break;
    }
    case kShareToolbarItemTag: {
      // The share item: the File menu's Share menu, opened on mouse down.
      auto* button = new QToolButton(toolbar_);
      button->setObjectName(QStringLiteral("ODShareToolbarItem"));
      button->setText(label);
      button->setAccessibleName(label);
      button->setPopupMode(QToolButton::InstantPopup);
      auto* menu = new QMenu(button);
      connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillShareMenu(menu); });
      button->setMenu(menu);
      view = button;
      break;
    }
    case 113: {
      auto* field = new QLineEdit(toolbar_);
      field->setPlaceholderText(text("Search"));
      field->setAccessibleName(text("Search"));
      field->setClearButtonEnabled(true);
      field->setMaximumWidth(220);
      view = field;
      break;
    }
    default:
      // An unknown tag leaves before anything has been put into the toolbar or the lists.
      return;
  }
  // Keep the table's order when an item comes back.
  std::size_t order = 0;
  // Counts the shown items that stand before this one in the table. If 106 and 110 are hidden and
  // 110 comes back, 100 and 101 are counted, the result is 2, and the item goes in front of the
  // Action item at index 2.
  for (const auto& [t, l] : toolbarItems()) {
    if (t == tag) break;
    if (isToolbarItemShown(t)) ++order;
  }
  // The count works as an index because toolbarActions_ is itself kept in the order of the table.
  // When it equals the size, the item goes to the end.
  QAction* action = order < toolbarActions_.size() ? toolbar_->insertWidget(toolbarActions_[order].second, view)
                                                   : toolbar_->addWidget(view);
  action->setData(tag);
  action->setText(label);
  toolbarActions_.insert(toolbarActions_.begin() + std::ptrdiff_t(order), {tag, action});
  itemsByTag_.emplace_back(tag, new ODToolbarItem(view, QIcon(), action));
  // Comes last: wiring ends with validateAll(), and by then the item is in the lists and in the
  // toolbar.
  wireToolbarItem(tag, view);
}

// Connects a new widget to the parts that drive it. It can run several times for one tag, as items
// come and go, so observers that outlast a widget are added only once.
void ODBrowserWindowMenus::wireToolbarItem(int tag, QWidget* view) {
  switch (tag) {
    case 110:
      if (convertPullDown_) convertPullDown_->setButton(qobject_cast<QToolButton*>(view));
      break;
    case 100:
      window_.dataSource_->setupBackwardForwardSegmentedControlTo(backForward_);
      break;
    case 101:
      viewsSegmentedControl_ = qobject_cast<ODToolbarSegmentedControl*>(view);
      if (viewsSegmentedControl_) {
        // The state has to be set again on each new control. setFlowSegmentEnabled() reaches only
        // a control that exists, while the window keeps the flag in the meantime.
        setFlowSegmentEnabled(window_.flowSegmentEnabled_);
        viewsSegmentedControl_->setSelectedTag(int(window_.controller().currentTab()));
      }
      // Added once and kept when the item is removed from the toolbar. The callback looks at
      // viewsSegmentedControl_ as it is at that time, so it skips a removed control and serves a
      // later one. The destructor ends the observation.
      if (!currentTabObserver_)
        currentTabObserver_ = window_.controller().addObserver("currentTab", [this](const std::string&, KeyValueChange change) {
          if (change == KeyValueChange::didChange && viewsSegmentedControl_)
            viewsSegmentedControl_->setSelectedTag(int(window_.controller().currentTab()));
        });
      break;
    case 106:
      slideShowPopUpCell_ = qobject_cast<ODImageToolbarItemPopupCell*>(view);
      if (slideShowPopUpCell_) {
        // A click on the picture repeats the last kind of show (this tag).
        slideShowPopUpCell_->setTag(
            UserDefaults::standardUserDefaults().boolForKey("ODSlideShowLastUseRandomOrder") ? 1 : 0);
      }
      // Follows the same pattern: one observer for all the cells that come and go. It keeps the
      // cell's tag in step when the order used last is changed elsewhere, so a click on the
      // picture repeats the right kind.
      if (!slideShowOrderObserver_)
        slideShowOrderObserver_ = addUserDefaultsObserver(
            UserDefaults::standardUserDefaults(), "ODSlideShowLastUseRandomOrder", [this](const std::string& key) {
              if (slideShowPopUpCell_)
                slideShowPopUpCell_->setTag(UserDefaults::standardUserDefaults().boolForKey(key) ? 1 : 0);
            });
      break;
    case 112: {
      // The previous pop-up gives its menu up; the new one gets the action menu unless
      // the toolbar is being customised.
      if (actionPopUp_) actionPopUp_->setMenu(nullptr);
      delete actionMenu_;
      // Set to null at once, because no new menu is made while customising and validateAll() reads
      // this pointer to decide whether the button is usable.
      actionMenu_ = nullptr;
      actionPopUp_ = qobject_cast<QToolButton*>(view);
      if (actionPopUp_ && !customizing_) {
        actionMenu_ = makeActionMenu(actionPopUp_);
        actionPopUp_->setMenu(actionMenu_);
      }
      break;
    }
    case 113:
      searchField_ = qobject_cast<QLineEdit*>(view);
      if (searchField_) {
        // textChanged is also emitted when code sets the text, not only when the user types.
        // searchPanelDidChange() has to block the field's signals for that reason.
        connect(searchField_, &QLineEdit::textChanged, this, &ODBrowserWindowMenus::searchTextChanged);
        // The clear button is the field's cancel: it empties the field and ends the search.
        if (QAction* clear = searchField_->findChild<QAction*>())
          connect(clear, &QAction::triggered, this, &ODBrowserWindowMenus::searchFieldCancel);
      }
      break;
    default:
      break;
  }
  validateAll();
}

// Clears what this object holds of a widget that is about to be deleted. The other methods test
// these pointers for null, so a removed item simply takes no part any more.
void ODBrowserWindowMenus::forgetToolbarItem(int tag) {
  switch (tag) {
    case 110:
      if (convertPullDown_) convertPullDown_->setButton(nullptr);
      break;
    case 100:
      // The data source lets go of the control first, and only then is the share held here given
      // up.
      window_.dataSource_->setupBackwardForwardSegmentedControlTo({});
      backForward_.reset();
      break;
    case 101:
      viewsSegmentedControl_ = nullptr;
      break;
    case 106:
      slideShowPopUpCell_ = nullptr;
      break;
    case 112:
      delete actionMenu_;
      actionMenu_ = nullptr;
      actionPopUp_ = nullptr;
      break;
    case 113:
      // The field lives on until its deferred deletion. With the connections cut, nothing it emits
      // in that time can reach the search.
      if (searchField_) searchField_->disconnect(this);
      searchField_ = nullptr;
      break;
    default:
      break;
  }
}

void ODBrowserWindowMenus::searchTextChanged(const QString& value) {
  // Typing in the field opens the search panel over it; the panel searches its text.
  ODBrowserContainer& container = *window_.container_;
  // An emptied field must not open a search panel. If one is open, the empty text goes on to it
  // like any other.
  if (value.isEmpty() && !container.searchController()) return;
  container.showSearchControllerWithExternalSearchField(true);
  // Fetched again, because the call above may just have made the panel.
  if (ODSearchController* panel = container.searchController()) panel->setSearchForString(value.toStdString());
}

void ODBrowserWindowMenus::searchFieldCancel() {
  // Emptying the field emits textChanged, so an open panel first receives an empty search text
  // through searchTextChanged(). The next line then ends the search.
  if (searchField_) searchField_->clear();
  if (ODSearchController* panel = window_.container_->searchController()) panel->done();
}

void ODBrowserWindowMenus::searchPanelDidChange() {
  // The field shows the text of a search that began in it.
  ODSearchController* panel = window_.container_->searchController();
  // A panel that was opened without this field, as by the Find command of the Edit menu, leaves
  // the field alone. With no panel left the method goes on and empties the field.
  if (!searchField_ || (panel && !panel->hasExternalSearchField())) return;
  const QString text = panel ? QString::fromStdString(panel->searchForString()) : QString();
  // While the user types, the panel reports back the text that came from here. Setting it again
  // would move the cursor to the end of the field.
  if (searchField_->text() == text) return;
  // Without the blocker, setText() would emit textChanged and send the text back to the panel
  // through searchTextChanged().
  const QSignalBlocker block(searchField_);
  searchField_->setText(text);
}

void ODBrowserWindowMenus::performFindPanelAction() {
  // The Search item may have been taken off the toolbar, and then it is put back first.
  // wireToolbarItem() sets searchField_ in the course of that, so the test below sees the new
  // field.
  if (!searchField_) setToolbarItemShown(113, true);
  if (searchField_) {
    searchField_->setFocus(Qt::ShortcutFocusReason);
    searchField_->selectAll();
  }
}

void ODBrowserWindowMenus::performFilterAction() {
  if (const auto& container = window_.controller().currentContainer()) container->makeFilterTextFieldFirstResponder();
}

void ODBrowserWindowMenus::setFlowSegmentEnabled(bool enabled) {
  // Segment 2 is Flow. With the View item off the toolbar there is nothing to do here;
  // wireToolbarItem() applies the window's flag when it returns.
  if (viewsSegmentedControl_) viewsSegmentedControl_->setEnabled(enabled, 2, flowViewReason());
}

void ODBrowserWindowMenus::runToolbarCustomization() {
  // While the sheet is open the action pop-up carries no menu.
  customizing_ = true;
  // The button gives up its menu before the menu is deleted, and validateAll() then finds no menu
  // and disables the button.
  if (actionPopUp_) actionPopUp_->setMenu(nullptr);
  delete actionMenu_;
  actionMenu_ = nullptr;
  validateAll();

  QDialog sheet(&window_);
  sheet.setWindowTitle(text("Customize Toolbar"));
  auto* layout = new QVBoxLayout(&sheet);
  std::vector<std::pair<int, QCheckBox*>> boxes;
  for (const auto& [tag, label] : toolbarItems()) {
    auto* box = new QCheckBox(text(label), &sheet);
    box->setChecked(isToolbarItemShown(tag));
    // A box takes effect as soon as it is clicked, with the toolbar changing behind the sheet.
    // Closing the sheet therefore confirms nothing and takes nothing back.
    connect(box, &QCheckBox::toggled, this, [this, tag = tag](bool on) { setToolbarItemShown(tag, on); });
    layout->addWidget(box);
    boxes.emplace_back(tag, box);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &sheet);
  // Qt gives the Close button the reject role, so it is the rejected signal that has to end the
  // sheet.
  connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
  layout->addWidget(buttons);
  sheet.exec();

  // The sheet closed: the action pop-up (at its new place) has its menu again.
  customizing_ = false;
  // customizing_ must be false by now, because wireToolbarItem() makes the action menu only then.
  // If the Action item was switched off in the sheet, no entry matches and no menu is made. Wiring
  // does not alter toolbarActions_, so the loop may call it.
  for (const auto& [tag, action] : toolbarActions_)
    if (tag == 112) wireToolbarItem(112, toolbar_->widgetForAction(action));
  validateAll();
}

}  // namespace od
