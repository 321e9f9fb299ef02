#include "Browser/Controllers/ODBrowserCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace fs = std::filesystem;

namespace {

// The one mutable table behind both the installer and the reader, built on first use so that it
// does not depend on the start-up order of other globals.
ODBrowserCommandServices& commandServices() {
  static ODBrowserCommandServices s;
  return s;
}

// The error_code overload makes an unreadable or vanished path answer false instead of throwing. A
// symbolic link to a folder counts as a folder, since is_directory follows links.
bool isExistingLinkFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// Empty when HOME is not set; defaultBrowserLinks then has no fallback names to offer, and its
// home entry fails the folder check.
std::string linksHomeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

/// Fills a localised format's specifiers (%@, %d, %ld, %lu) in order with the texts;
/// a specifier without a text stays empty.
std::string formatLocalized(const std::string& format, const std::vector<std::string>& args) {
  // Walks the format once, with next counting the specifiers met so far. "%lu %@" with the texts
  // "3" and "items" gives "3 items". The order is strictly left to right: positional specifiers
  // such as "%1$@" are not understood, so a translation has to keep the order of the original.
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has nothing after it to form a specifier and is copied as it
    // is.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    std::size_t j = i + 1;
    if (format[j] == '%') {
      out += '%';
      i = j;
      continue;
    }
    while (j < format.size() && (format[j] == 'l' || format[j] == 'z')) ++j;
    // The index moves on even when the texts have run out, and the specifier is dropped from the
    // output. Jumping i to j skips the length letters as well: for "%ld" at position 0, j is 2 and
    // the copy resumes at 3.
    if (j < format.size() && (format[j] == '@' || format[j] == 'd' || format[j] == 'u' || format[j] == 'i')) {
      if (next < args.size()) out += args[next];
      ++next;
      i = j;
    } else {
      // Not a known specifier: only the percent sign is copied here, and the loop then copies the
      // letters after it as plain text, so "%s" comes out unchanged.
      out += format[i];
    }
  }
  return out;
}

}  // namespace

const ODBrowserCommandServices& browserCommandServices() {
  // The gaps are filled on each call, not once, because installBrowserCommandServices replaces the
  // whole table and may bring new empty entries. After this, callers can invoke any of the
  // callbacks listed here without testing it first; a std::function left empty would throw when
  // called.
  ODBrowserCommandServices& s = commandServices();
  if (!s.openWithApplicationPath) s.openWithApplicationPath = [] { return std::string(); };
  if (!s.externalEditorPaths) s.externalEditorPaths = [] { return std::vector<std::string>(); };
  if (!s.moveFolderPathAtIndex) s.moveFolderPathAtIndex = [](int) { return std::optional<std::string>(); };
  if (!s.observeFolderAccess) s.observeFolderAccess = [](const std::string&, std::function<void()>) { return std::uint64_t(0); };
  if (!s.removeFolderAccessObserver) s.removeFolderAccessObserver = [](std::uint64_t) {};
  // The missing value matters: ODBrowserLinks reads it as "nothing stored" and offers the default
  // folders, whereas an empty list would be taken as a list the user has emptied.
  if (!s.browserLinks) s.browserLinks = [] { return std::optional<std::vector<std::string>>(); };
  if (!s.saveBrowserLinks) s.saveBrowserLinks = [](const std::vector<std::string>&) {};
  if (!s.browserShortcutOperationType) s.browserShortcutOperationType = [] { return 0L; };
  if (!s.pasteboardOffersFiles) s.pasteboardOffersFiles = [] { return false; };
  if (!s.hasFormatOptionsDialog) s.hasFormatOptionsDialog = [](int) { return false; };
  if (!s.iptcCopyrightURL) s.iptcCopyrightURL = [](const std::string&) { return std::string(); };
  if (!s.trackWindowHasData) s.trackWindowHasData = [] { return false; };
  if (!s.keywordsPaletteVisible) s.keywordsPaletteVisible = [] { return false; };
  if (!s.openDocument)
    s.openDocument = [](const std::string&) { return std::optional<std::string>("no document controller"); };
  if (!s.reportFilesNotOpened) s.reportFilesNotOpened = [](const std::vector<std::string>&) {};
  if (!s.openWithDefaultApplication) s.openWithDefaultApplication = [](const std::string&) {};
  if (!s.openWithApplication) s.openWithApplication = [](const std::string&, const std::vector<std::string>&) {};
  if (!s.revealInFileManager) s.revealInFileManager = [](const std::string&) {};
  if (!s.openURL) s.openURL = [](const std::string&) {};
  if (!s.duplicateBrowser) s.duplicateBrowser = [](const std::optional<std::string>&) {};
  if (!s.trashFolderAtPath) s.trashFolderAtPath = [](const std::string&) {};
  if (!s.printCatalog)
    s.printCatalog = [](const std::vector<std::string>&, const std::vector<std::string>&, const std::string&) {};
  if (!s.applicationIsTerminating) s.applicationIsTerminating = [] { return false; };
  return s;
}

// Replaces every entry, so callbacks installed earlier are lost unless the new table carries them
// too. The reference handed out by browserCommandServices stays valid, but shows the new contents.
void installBrowserCommandServices(ODBrowserCommandServices n) { commandServices() = std::move(n); }

// ---- Selection and state keys -------------------------------------------------------------

ODBrowserSelectionFacts ODBrowserSelectionFacts::of(const std::vector<ODItem::Ptr>& items) {
  // One pass gathers all that the state keys need from the selection. Null entries are skipped and
  // not counted, so count can be smaller than the size of the list, and first is the first
  // non-null item.
  ODBrowserSelectionFacts f;
  bool allFiles = true, noFiles = true;
  for (const ODItem::Ptr& item : items) {
    if (!item) continue;
    if (!f.first) f.first = item;
    ++f.count;
    const bool file = item->isFile();
    const bool logical = item->isLogical();
    allFiles = allFiles && file;
    noFiles = noFiles && !file;
    f.anyFile = f.anyFile || file;
    f.anyNotLogical = f.anyNotLogical || !logical;
    f.anyCanBeCopied = f.anyCanBeCopied || item->canBeCopied();
    f.allWritable = f.allWritable && item->canBeWritten();
    f.anyLocked = f.anyLocked || item->isLocked();
    // Files and plain folders qualify, while packages and logical items do not; one qualifying
    // item is enough for the whole selection.
    f.anyOpenableInVarnel = f.anyOpenableInVarnel || (!logical && (file || (item->isFolder() && !item->isPackage())));
  }
  // Both running flags start out true and would stay so for an empty selection, hence the test of
  // count. A file together with a folder clears both, so neither onlyFiles nor onlyFolders holds.
  f.onlyFiles = f.count > 0 && allFiles;
  f.onlyFolders = f.count > 0 && noFiles;
  return f;
}

// Answers only for a folder whose item has no parent object, by taking the parent from its path
// instead. The path must be absolute and longer than "/", so the root folder yields an empty
// string, as does any path that is its own parent.
std::string enclosingFolderOfUnlinkedItem(const ODItem::Ptr& item) {
  if (!item || item->parent() || item->isLogical() || !item->isFolder()) return {};
  const std::string path = item->url();
  if (path.size() < 2 || path[0] != '/') return {};
  const std::string parent = paths::parentPath(path);
  return parent == path ? std::string() : parent;
}

// Later keys are built from earlier ones, so the order of the assignments matters: canMakeFolder
// has to be settled before paste, duplicate and alias, and the combined keys come after all their
// parts. Without a current view the selection counts as empty and the root as null, whatever the
// input holds.
ODBrowserStateKeys computeBrowserStateKeys(const ODBrowserStateInput& in) {
  // Static so that the reference chosen below has a lasting empty list to bind to, without copying
  // the real selection.
  static const std::vector<ODItem::Ptr> none;
  const ODBrowserCommandServices& s = browserCommandServices();
  const std::vector<ODItem::Ptr>& selection = in.hasCurrentView && in.selection ? *in.selection : none;
  const ODBrowserSelectionFacts f = ODBrowserSelectionFacts::of(selection);
  // This choice yields a temporary pointer, not a reference into the input; binding it to a const
  // reference keeps it alive until the function ends.
  const ODItem::Ptr& root = in.hasCurrentView ? in.viewRoot : nullptr;
  const bool single = f.count == 1;

  ODBrowserStateKeys k;
  k.canRefresh = in.hasCurrentView;
  k.canMakeFolder = root && root->allowAdd();
  k.canOperateFiles = f.anyNotLogical;
  k.canOperateCurrentItem = in.currentItem && !in.currentItem->isLogical();
  k.canOperateClickedItem = in.clickedItem && !in.clickedItem->isLogical();
  k.areOnlyFilesSelected = f.onlyFiles;
  k.areOnlyFoldersSelected = f.onlyFolders;
  k.canOperateOnlyWithFiles = k.areOnlyFilesSelected && k.canOperateFiles;
  k.canCopy = f.anyCanBeCopied;
  // The pasteboard is asked only when the shown folder accepts new items, as the && stops before
  // the call otherwise.
  k.canPaste = k.canMakeFolder && s.pasteboardOffersFiles();
  // The ordinary rule asks the shown root for permission to remove. For a camera root the result
  // is replaced just below by a question to the items themselves, where one removable item is
  // enough; this has to happen before the combined keys read canTrashFiles.
  k.canTrashFiles = root && root->allowRemove() && f.count > 0;
  // A camera's files are deleted on the camera, when it can delete single files.
  if (root && root->isICA())
    k.canTrashFiles = std::any_of(selection.begin(), selection.end(),
                                  [](const ODItem::Ptr& item) { return item && item->isICA() && item->canBeRemoved(); });
  // An item without a parent object can still have an enclosing folder on disk, which is found
  // from its path.
  k.canMoveToEnclosingFolder = root && (root->parent() != nullptr || !enclosingFolderOfUnlinkedItem(root).empty());
  k.canDuplicateFiles = k.canCopy && k.canMakeFolder;
  k.canMakeAliasFiles = k.canMakeFolder && f.count > 0;
  // A count of one guarantees that f.first is set, so it can be used without a null test here and
  // in the keys below that start with single.
  k.canResolveAliasFile = single && f.first->isAlias();
  k.canTrashOrDuplicateOrMakeAlias = k.canTrashFiles || k.canDuplicateFiles || k.canMakeAliasFiles;
  k.canCopyOrPasteOrTrashOrDuplicateOrMakeAlias = k.canCopy || k.canPaste || k.canTrashOrDuplicateOrMakeAlias;
  k.canEditFileName = single && f.first->canBeRenamed();
  k.canModifyFiles = f.allWritable;
  k.canShowFlatView = in.hasCurrentView && in.browserMode && root && !root->isLogical();
  k.canOpenInConvertAndModify = k.canShowFlatView;
  k.canShowPackageContents = in.browserMode && single && f.first->isFolder() && f.first->isPackage();
  k.canOpenFolderInVarnel = in.browserMode && single && f.first->isFolder() && !f.first->isPackage();
  k.canOpenInVarnel = in.browserMode && f.anyOpenableInVarnel;
  k.canShowVersions = in.browserMode;
  k.canShowVersionsOrFlatView = k.canShowVersions || k.canShowFlatView;
  k.isItemSelected = f.count > 0;
  k.hasSelectedItems = in.hasCurrentView && k.isItemSelected;
  k.isSingleItemSelected = single;
  k.enabledShowVersions = k.areOnlyFilesSelected && k.isSingleItemSelected;
  k.areFilesSelected = f.anyFile;
  // The picture package takes the selected files into its image list.
  k.enabledPicturePackage = in.browserMode && f.anyFile;
  // With a selection, the selection alone decides. Without one, the shown items are fetched and
  // searched, and the search ends at the first item that is not logical, so the list is not asked
  // for when it isn't needed.
  if (f.count > 0) {
    k.canOperateAnyFileInCurrentItem = k.canOperateFiles;
  } else if (in.shownItems) {
    for (const ODItem::Ptr& item : in.shownItems())
      if (item && !item->isLogical()) {
        k.canOperateAnyFileInCurrentItem = true;
        break;
      }
  }
  UserDefaults& d = UserDefaults::standardUserDefaults();
  if (d.boolForKey("ODBrowserShowCopyrightURL")) {
    const std::vector<ODItem::Ptr>& active = in.activeSelection ? *in.activeSelection : selection;
    k.isSingleItemWithCopyrightURLSelected =
        active.size() == 1 && active.front() && active.front()->isFile() &&
        !s.iptcCopyrightURL(active.front()->resolvedPath()).empty();
  }
  k.showFilePathInfo = d.boolForKey("ODBrowserContextMenuShowPath");
  const std::string application = s.openWithApplicationPath();
  // The error_code keeps a failing look at the application's path from throwing; the key is then
  // false.
  std::error_code ec;
  k.isOpenWithApplicationAvailable = !application.empty() && fs::exists(application, ec);
  k.areExternalEditorsAvailable = !s.externalEditorPaths().empty();
  k.isOpenWithApplicationOrExternalEditorsAvailable = k.isOpenWithApplicationAvailable || k.areExternalEditorsAvailable;
  k.hasFormatOptionsDialog = s.hasFormatOptionsDialog(int(d.integerForKey("ODConvertAndModifyDestinationFormat")));
  return k;
}

namespace {
using KeyField = bool ODBrowserStateKeys::*;
// The single link between key names and fields, read by both valueForKey and keys. A new field in
// ODBrowserStateKeys needs a row here, or looking it up by name finds nothing.
const std::vector<std::pair<std::string, KeyField>>& keyFields() {
  using K = ODBrowserStateKeys;
  static const std::vector<std::pair<std::string, KeyField>> fields = {
      {"canRefresh", &K::canRefresh},
      {"canMakeFolder", &K::canMakeFolder},
      {"canOperateFiles", &K::canOperateFiles},
      {"canOperateCurrentItem", &K::canOperateCurrentItem},
      {"canOperateClickedItem", &K::canOperateClickedItem},
      {"canOperateOnlyWithFiles", &K::canOperateOnlyWithFiles},
      {"canCopy", &K::canCopy},
      {"canPaste", &K::canPaste},
      {"canTrashFiles", &K::canTrashFiles},
      {"canMoveToEnclosingFolder", &K::canMoveToEnclosingFolder},
      {"canDuplicateFiles", &K::canDuplicateFiles},
      {"canMakeAliasFiles", &K::canMakeAliasFiles},
      {"canResolveAliasFile", &K::canResolveAliasFile},
      {"canTrashOrDuplicateOrMakeAlias", &K::canTrashOrDuplicateOrMakeAlias},
      {"canCopyOrPasteOrTrashOrDuplicateOrMakeAlias", &K::canCopyOrPasteOrTrashOrDuplicateOrMakeAlias},
      {"canEditFileName", &K::canEditFileName},
      {"canModifyFiles", &K::canModifyFiles},
      {"canShowFlatView", &K::canShowFlatView},
      {"canOpenInConvertAndModify", &K::canOpenInConvertAndModify},
      {"canShowPackageContents", &K::canShowPackageContents},
      {"canOpenFolderInVarnel", &K::canOpenFolderInVarnel},
      {"canOpenInVarnel", &K::canOpenInVarnel},
      {"canShowVersions", &K::canShowVersions},
      {"canShowVersionsOrFlatView", &K::canShowVersionsOrFlatView},
      {"enabledShowVersions", &K::enabledShowVersions},
      {"hasSelectedItems", &K::hasSelectedItems},
      {"areFilesSelected", &K::areFilesSelected},
      {"areOnlyFilesSelected", &K::areOnlyFilesSelected},
      {"areOnlyFoldersSelected", &K::areOnlyFoldersSelected},
      {"isItemSelected", &K::isItemSelected},
      {"isSingleItemSelected", &K::isSingleItemSelected},
      {"canOperateAnyFileInCurrentItem", &K::canOperateAnyFileInCurrentItem},
      {"isSingleItemWithCopyrightURLSelected", &K::isSingleItemWithCopyrightURLSelected},
      {"showFilePathInfo", &K::showFilePathInfo},
      {"showFilePathEnabled", &K::showFilePathEnabled},
      {"enabledPicturePackage", &K::enabledPicturePackage},
      {"isOpenWithApplicationAvailable", &K::isOpenWithApplicationAvailable},
      {"areExternalEditorsAvailable", &K::areExternalEditorsAvailable},
      {"isOpenWithApplicationOrExternalEditorsAvailable", &K::isOpenWithApplicationOrExternalEditorsAvailable},
      {"hasFormatOptionsDialog", &K::hasFormatOptionsDialog},
  };
  return fields;
}
}  // namespace

// A linear search by exact name. An unknown key gives no value, which a caller can tell apart from
// a key that is false.
std::optional<bool> ODBrowserStateKeys::valueForKey(const std::string& key) const {
  for (const auto& [name, field] : keyFields())
    if (name == key) return this->*field;
  return std::nullopt;
}

// Built once from the field table, so the names follow its order and cannot drift away from what
// valueForKey accepts.
const std::vector<std::string>& ODBrowserStateKeys::keys() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const auto& entry : keyFields()) list.push_back(entry.first);
    return list;
  }();
  return names;
}

// Each of these names has a row in keyFields; the spelling must match it exactly, because the
// compiler does not check these strings against the fields.
const std::vector<std::string>& browserToolbarBindings() {
  static const std::vector<std::string> keys = {
      "canTrashFiles",      "canMakeFolder",       "canRefresh",          "canMoveToEnclosingFolder",
      "canDuplicateFiles",  "canMakeAliasFiles",   "canResolveAliasFile", "canOperateFiles",
      "canOperateCurrentItem", "canEditFileName",  "canModifyFiles",      "canCopy",
      "canPaste",           "canShowFlatView",     "canShowVersions",     "canShowVersionsOrFlatView",
      "canOpenInConvertAndModify", "canShowPackageContents", "canOpenFolderInVarnel", "canOpenInVarnel"};
  return keys;
}

const std::vector<std::string>& browserCommonBindings() {
  static const std::vector<std::string> keys = {"hasSelectedItems",       "areFilesSelected",
                                                "areOnlyFilesSelected",   "areOnlyFoldersSelected",
                                                "isItemSelected",         "isSingleItemSelected",
                                                "canOperateAnyFileInCurrentItem",
                                                "isSingleItemWithCopyrightURLSelected"};
  return keys;
}

// ---- Context menu ----------------------------------------------------------------------------

std::int64_t commonRatingOfItems(const std::vector<ODItem::Ptr>& items, std::uint64_t maxCount) {
  // Zero stands for "no common rating": an empty list, more than maxCount items, a null item or
  // two different ratings. Items that all carry rating 0 give the same answer. The size is tested
  // before any rating is read, so a huge selection costs nothing: with a maxCount of 100, 101
  // items return at once.
  if (items.empty() || items.size() > maxCount || !items.front()) return 0;
  const std::int64_t first = items.front()->rating();
  for (const ODItem::Ptr& item : items)
    if (!item || item->rating() != first) return 0;
  return first;
}

std::int64_t commonLabelOfItems(const std::vector<ODItem::Ptr>& items) {
  // Works like commonRatingOfItems but without an upper bound, so every item may be visited. Mixed
  // labels and a null item both give 0.
  if (items.empty() || !items.front()) return 0;
  const std::int64_t first = items.front()->labelColor();
  for (const ODItem::Ptr& item : items)
    if (!item || item->labelColor() != first) return 0;
  return first;
}

std::string selectionDescription(const std::vector<ODItem::Ptr>& items) {
  if (items.empty()) return getLocalizedString("No item selected");
  if (items.size() == 1)
    return formatLocalized(getLocalizedString("One item selected at path: %@"),
                           {items.front() ? items.front()->url() : std::string()});
  return formatLocalized(getLocalizedString("%ld items selected"), {std::to_string(items.size())});
}

// Codes 0 to 2 number the operations in the same order as moveFolderActionForTag; 3 has a title
// here but no action there. An unknown code gives no title, not an empty one.
std::optional<std::string> shortcutOperationTitle(long type) {
  switch (type) {
    case 0:
      return getLocalizedString("Move");
    case 1:
      return getLocalizedString("Copy");
    case 2:
      return getLocalizedString("Create alias");
    case 3:
      return getLocalizedString("Move, press Option key to copy");
    default:
      return std::nullopt;
  }
}

std::string displayNameOfPath(const std::string& path) {
  // Trailing slashes are dropped first, as filename() is empty for "/opt/Viewer.app/"; after one
  // step it is "Viewer.app", shown as "Viewer". The comparison with root_path ends the loop for
  // "/", whose parent is itself, and the path is then returned whole.
  fs::path p(path);
  while (!p.empty() && p.filename().empty() && p != p.root_path()) p = p.parent_path();
  std::string name = p.filename().string();
  // A desktop entry or an application bundle shows its name without the suffix.
  for (const char* suffix : {".desktop", ".app"}) {
    const std::string s(suffix);
    // The name must be longer than the suffix, so a file called just ".app" keeps its name and
    // doesn't become empty.
    if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
      name.resize(name.size() - s.size());
  }
  return name.empty() ? path : name;
}

std::optional<std::vector<ODBrowserSubmenuEntry>> openWithMenuEntries(const std::string& application,
                                                                      const std::vector<std::string>& editors) {
  // No value means that there is no submenu at all, which differs from an empty list of entries.
  if (application.empty() && editors.empty()) return std::nullopt;
  std::vector<ODBrowserSubmenuEntry> entries;
  std::vector<std::string> rest = editors;
  if (!application.empty()) {
    ODBrowserSubmenuEntry e;
    e.title = displayNameOfPath(application);
    e.action = "openWithOtherApplication:";
    e.representedPath = application;
    e.iconPath = application;
    e.ctrlOShortcut = true;
    entries.push_back(std::move(e));
    // The main application often is in the editor list too; taking it out keeps it from appearing
    // twice. The separator is added only if editors remain after this, so the menu never ends with
    // one.
    rest.erase(std::remove(rest.begin(), rest.end(), application), rest.end());
    if (!rest.empty()) {
      ODBrowserSubmenuEntry separator;
      separator.separator = true;
      entries.push_back(std::move(separator));
    }
  }
  for (const std::string& editor : rest) {
    ODBrowserSubmenuEntry e;
    e.title = displayNameOfPath(editor);
    e.action = "editWithExternalEditor:";
    e.representedPath = editor;
    e.iconPath = editor;
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<ODBrowserSubmenuEntry> moveFolderMenuEntries(const std::string& action,
                                                         const std::function<std::optional<std::string>(int)>& slot) {
  std::vector<ODBrowserSubmenuEntry> entries;
  // The slots are numbered 0 to 29 and may have gaps. Empty ones are skipped, so the position of
  // an entry in the menu need not be its slot number; the represented path tells which folder is
  // meant. With an empty slot function all are skipped and the "<None>" entry appears.
  for (int i = 0; i < 30; ++i) {
    const std::optional<std::string> path = slot ? slot(i) : std::nullopt;
    if (!path || path->empty()) continue;
    ODBrowserSubmenuEntry e;
    e.title = displayNameOfPath(*path);
    e.action = action;
    e.representedPath = *path;
    e.iconPath = *path;
    e.toolTip = *path;
    entries.push_back(std::move(e));
  }
  if (entries.empty()) {
    ODBrowserSubmenuEntry e;
    e.title = getLocalizedString("<None>");
    e.action = "dummyEmptyMoveFolderAction:";
    e.enabled = false;  // no object answers that action
    entries.push_back(std::move(e));
  }
  return entries;
}

// An unknown tag gives an empty action name, which callers have to expect.
std::string moveFolderActionForTag(long tag) {
  switch (tag) {
    case 0:
      return "moveSelectedItemsTo:";
    case 1:
      return "copySelectedItemsTo:";
    case 2:
      return "makeAliasSelectedItemsTo:";
    default:
      return {};
  }
}

// ---- Batches, caption ---------------------------------------------------------------------

std::string noneBatchName() { return getLocalizedString("No Batch"); }

std::vector<std::string> batchesListForMenu() {
  // The "No Batch" entry is always at index 0, so the batch file at position i of the listing is
  // found at index i + 1 in the menu.
  std::vector<std::string> list{noneBatchName()};
  for (std::string& name : listBatchFileNames()) list.push_back(std::move(name));
  return list;
}

std::string browserFiltersCaption(const ODItemDataSource& source) {
  std::vector<std::string> names;
  static const char* const ratings[] = {"\u2605 or better", "\u2605\u2605 or better", "\u2605\u2605\u2605 or better",
                                        "\u2605\u2605\u2605\u2605 or better", "\u2605\u2605\u2605\u2605\u2605"};
  const std::int32_t rating = source.filterByRating();
  // The bounds test protects the array index: a rating of 3 picks ratings[2], three stars "or
  // better". Five stars have no "or better", as nothing ranks higher. Any value outside 1 to 5
  // adds no text.
  if (rating >= 1 && rating <= 5) names.push_back(getLocalizedString(ratings[rating - 1]));
  if (source.filterByFileFolder() == kODFilterFilesOnly) names.push_back(getLocalizedString("Files only"));
  if (source.filterByGPS() == kODFilterGeotaggedOnly) names.push_back(getLocalizedString("Geotagged only"));
  if (source.filterByGPS() == kODFilterUntaggedOnly) names.push_back(getLocalizedString("Untagged only"));
  const std::int32_t verify = source.filterByImageVerify();
  if (verify == kODFilterDamagedFiles || verify == kODFilterFilesWithWarnings) {
    std::string name = getLocalizedString(verify == kODFilterDamagedFiles ? "Damaged Files" : "Files with Warnings");
    // While files are still being checked the name gets a count, such as "Damaged Files (checking
    // 12)", to show that the list may not be complete yet; at zero the addition disappears.
    if (const std::size_t pending = source.imageVerifyPendingCount())
      name += " (" + formatLocalized(getLocalizedString("checking %lu"), {std::to_string(pending)}) + ")";
    names.push_back(std::move(name));
  }
  if (const auto text = source.filterString(); text && !text->empty())
    names.push_back(formatLocalized(getLocalizedString("name contains \u201c%@\u201d"), {*text}));
  // No active filter gives an empty caption, without the leading "Filter:".
  if (names.empty()) return {};
  std::string caption = getLocalizedString("Filter:");
  // The first name follows a space and later ones a comma, as in "Filter: Files only, Geotagged
  // only".
  for (std::size_t i = 0; i < names.size(); ++i) caption += (i ? ", " : " ") + names[i];
  return caption;
}

std::string browserItemsCaption(std::size_t shown, std::size_t selected, long firstSelected,
                                const std::string& selectedVerbose) {
  // The noun follows the number shown, not the number selected. firstSelected counts from zero and
  // is raised by one for display: 4 with 20 items shown reads "Item 5 selected of 20 items". It is
  // used only when exactly one item is selected, and selectedVerbose only for several.
  const std::string noun = getLocalizedString(shown == 1 ? "item" : "items");
  if (selected == 0) return formatLocalized(getLocalizedString("%lu %@"), {std::to_string(shown), noun});
  if (selected == 1)
    return formatLocalized(getLocalizedString("Item %d selected of %d %@"),
                           {std::to_string(firstSelected + 1), std::to_string(shown), noun});
  return formatLocalized(getLocalizedString("Items %@ (#%d) selected of %d %@"),
                         {selectedVerbose, std::to_string(selected), std::to_string(shown), noun});
}

std::string browserItemsCaption(const std::vector<ODItem::Ptr>& shown, std::size_t selected, long firstSelected,
                                const std::string& selectedVerbose) {
  // A row standing for a listing that cannot be used is no item: counted apart, its
  // failure said in full beside the count.
  std::size_t items = 0;
  std::string failure;
  for (const ODItem::Ptr& item : shown) {
    if (const std::optional<std::string> why = item ? item->listingFailure() : std::nullopt) {
      // Only the first failure is put into the caption; further rows that failed are left out of
      // the count but not described.
      if (failure.empty()) failure = *why;
    } else {
      ++items;
    }
  }
  std::string caption = browserItemsCaption(items, selected, firstSelected, selectedVerbose);
  if (!failure.empty()) caption += " \u2014 " + failure;
  return caption;
}

// ---- Keys ----------------------------------------------------------------------------------

ODBrowserKeyCommand browserKeyCommand(const std::u32string& characters, std::uint32_t modifiers,
                                      ODBrowserKeySource source) {
  if (characters.empty()) return ODBrowserKeyCommand::passOn;
  // Only the first character counts. Small ASCII letters are folded to capitals, so Option with
  // "m" and with "M" gives the same command; other characters are compared as they come.
  char32_t c = characters.front();
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  const bool command = modifiers & kODCommandKeyMask, option = modifiers & kODOptionKeyMask;
  // The tests run in this order and the first match wins. Further modifiers are ignored, so
  // Command with Shift and "[" still goes back, provided that the character arrives as "[".
  if (command && c == U'[') return ODBrowserKeyCommand::back;
  if (command && c == U']') return ODBrowserKeyCommand::forward;
  if (option && c == U'M') return ODBrowserKeyCommand::moveMainArea;
  if (option && c == U'C') return ODBrowserKeyCommand::copyMainArea;
  if (c == 8 || c == 127 || c == kODForwardDeleteFunctionKey) {
    // A text field (a name being edited, the search field) keeps its own delete key:
    // only the browser's views trash the shown folder.
    if (source == ODBrowserKeySource::other) return ODBrowserKeyCommand::passOn;
    return ODBrowserKeyCommand::trashShownFolder;
  }
  return ODBrowserKeyCommand::passOn;
}

// ---- Favourite folders ---------------------------------------------------------------------

std::vector<std::string> defaultBrowserLinks() {
  std::vector<std::string> list;
  const std::string home = linksHomeFolder();
  // The desktop's user folders (XDG user dirs), else the usual names.
  auto userDir = [&](const char* key, const char* fallback) -> std::string {
    std::string config;
    // An XDG_CONFIG_HOME that is set but empty counts as not set, and the .config folder in the
    // home folder is used.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
      config = xdg;
    else if (!home.empty())
      config = home + "/.config";
    if (!config.empty())
      if (FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "r")) {
        char line[4096];
        std::string found;
        const std::string prefix = std::string(key) + "=\"";
        // The key must stand at the very start of the line, so commented-out entries are passed
        // over. There is no break: if a key occurs twice, the last complete entry wins, as it
        // would when a shell reads the file.
        while (std::fgets(line, sizeof line, f)) {
          std::string l(line);
          if (l.compare(0, prefix.size(), prefix) != 0) continue;
          const std::size_t end = l.find('"', prefix.size());
          if (end == std::string::npos) continue;
          found = l.substr(prefix.size(), end - prefix.size());
          // The file writes home-relative folders with a literal "$HOME": with home "/home/u",
          // "$HOME/Bilder" becomes "/home/u/Bilder".
          if (found.compare(0, 5, "$HOME") == 0) found = home + found.substr(5);
        }
        std::fclose(f);
        // Anything but an absolute path is ignored in favour of the fallback name under the home
        // folder.
        if (!found.empty() && found.front() == '/') return found;
      }
    return home.empty() ? std::string() : home + "/" + fallback;
  };
  for (const std::string& folder :
       {userDir("XDG_PICTURES_DIR", "Pictures"), userDir("XDG_VIDEOS_DIR", "Videos"), home}) {
    // Folders that do not exist are left out. A repeated folder moves to its later place: if the
    // videos entry is the home folder itself, the list is pictures, then home, with home only
    // once.
    if (!isExistingLinkFolder(folder)) continue;
    list.erase(std::remove(list.begin(), list.end(), folder), list.end());
    list.push_back(folder);
  }
  return list;
}

std::vector<std::string>& ODBrowserLinks::linksArray() {
  // The callback is asked once for each object. The flag is set before loading, and later calls
  // return the list in memory, so a preference changed elsewhere in the meantime is not seen.
  if (loaded_) return links_;
  loaded_ = true;
  links_.clear();
  if (std::optional<std::vector<std::string>> stored = browserCommandServices().browserLinks()) {
    // A stored list is taken as it stands, but for what it must never hold: a path
    // twice (a hand-edited or damaged preference).
    for (const std::string& path : *stored)
      if (!path.empty() && std::find(links_.begin(), links_.end(), path) == links_.end()) links_.push_back(path);
  } else {
    links_ = defaultBrowserLinks();  // not stored until the list next changes
  }
  return links_;
}

bool ODBrowserLinks::addLinkToPath(const std::string& path) {
  // Refuses anything that is not an existing folder and leaves the list untouched. A path already
  // present moves to the end. Nothing is saved here: the caller has to call updateLinksDefaults,
  // or the change lasts only as long as this object.
  if (!isExistingLinkFolder(path)) return false;
  std::vector<std::string>& links = linksArray();
  links.erase(std::remove(links.begin(), links.end(), path), links.end());
  links.push_back(path);
  return true;
}

bool ODBrowserLinks::insertLinkToPath(const std::string& path, std::size_t index) {
  if (!isExistingLinkFolder(path)) return false;
  std::vector<std::string>& links = linksArray();
  links.erase(std::remove(links.begin(), links.end(), path), links.end());
  // The index counts in the list after path was taken out, and is limited to its new size. With A,
  // B, C, inserting A at 3 first leaves B, C and then uses 2, so A goes to the end. As in
  // addLinkToPath, saving is left to the caller.
  links.insert(links.begin() + std::ptrdiff_t(std::min(index, links.size())), path);
  return true;
}

void ODBrowserLinks::removeLinksAtIndexes(std::vector<std::size_t> indexes) {
  std::vector<std::string>& links = linksArray();
  // Sorted and freed of duplicates, then erased from the back, so that each removal leaves the
  // lower indexes valid. For 1, 3, 1 it removes 3 and then 1; a repeated 1 would otherwise also
  // take the entry that moved into its place. Indexes past the end are ignored.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
    if (*it < links.size()) links.erase(links.begin() + std::ptrdiff_t(*it));
  updateLinksDefaults();
}

void ODBrowserLinks::removeLinks(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::vector<std::string>& links = linksArray();
  // Paths that are not in the list change nothing, but the list is saved all the same; only an
  // empty request returns without saving.
  for (const std::string& path : paths) links.erase(std::remove(links.begin(), links.end(), path), links.end());
  updateLinksDefaults();
}

bool ODBrowserLinks::acceptDrop(const std::vector<std::string>& paths, std::size_t row) {
  bool any = false;
  // Offsetting the row by k keeps the dropped folders in their own order: two folders dropped at
  // row 2 are inserted at 2 and 3. Paths that are not folders are skipped, and the list is saved
  // once at the end, only if something was inserted.
  for (std::size_t k = 0; k < paths.size(); ++k)
    if (insertLinkToPath(paths[k], row + k)) any = true;
  if (any) updateLinksDefaults();
  return any;
}

bool ODBrowserLinks::validateDrop(const std::vector<std::string>& fileNames, bool between) {
  // One folder among the names is enough, since acceptDrop passes over the rest. An empty list of
  // names is not refused here; the answer then depends on between alone.
  if (!fileNames.empty() && std::none_of(fileNames.begin(), fileNames.end(), isExistingLinkFolder)) return false;
  return between;
}

// Going through linksArray loads the list first if need be, so an unloaded object cannot overwrite
// the stored folders with an empty list. It also means that default folders become stored ones
// with the first save.
void ODBrowserLinks::updateLinksDefaults() { browserCommandServices().saveBrowserLinks(linksArray()); }

}  // namespace od
