// What the browser's menus, context menu, toolbar and keys decide without a toolkit: the
// facts of a selection gathered in one pass, the state keys the menus are bound to, the
// common rating and label, the context menu's texts, the open-with and move-folder
// submenus as entry lists, the caption under the item views, the list of saved batches
// for the batch pop-ups, the keys the container handles itself, and the favourite
// folders list. The outside world (the folder-access settings, the desktop, the
// clipboard, the track window, the palettes) is reached through the installable
// services below; their defaults answer that nothing is configured and do nothing.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

namespace od {

/// What the browser's commands ask of the application around the window.
struct ODBrowserCommandServices {
  // Folder-access settings.
  std::function<std::string()> openWithApplicationPath;
  std::function<std::vector<std::string>()> externalEditorPaths;
  /// Move folders in slots 0 to 29; none or empty for an unused slot.
  std::function<std::optional<std::string>(int slot)> moveFolderPathAtIndex;
  /// The stored favourite folders; none when nothing was ever stored.
  std::function<std::optional<std::vector<std::string>>()> browserLinks;
  std::function<void(const std::vector<std::string>&)> saveBrowserLinks;
  /// The drag shortcut preference (0 move, 1 copy, 2 alias, 3 move or copy with Alt).
  std::function<long()> browserShortcutOperationType;
  /// Observes a folder-access setting ("externalEditorPaths", "browserOpenWithApplicationPath"):
  /// the token that removes the observer again (0 for none).
  std::function<std::uint64_t(const std::string& key, std::function<void()> changed)> observeFolderAccess;
  std::function<void(std::uint64_t token)> removeFolderAccessObserver;

  // The clipboard and the companions.
  /// The clipboard holds file names or the browser's own item type.
  std::function<bool()> pasteboardOffersFiles;
  /// The save format has an option dialog.
  std::function<bool(int saveFormat)> hasFormatOptionsDialog;
  /// The file's IPTC copyright URL (empty for none).
  std::function<std::string(const std::string& path)> iptcCopyrightURL;
  /// The track window exists (never made for the question) and holds a track.
  std::function<bool()> trackWindowHasData;
  /// The keywords palette exists and is visible.
  std::function<bool()> keywordsPaletteVisible;

  // The desktop.
  /// Opens the file as a document; the error text, or none when it opened.
  std::function<std::optional<std::string>(const std::string& path)> openDocument;
  /// Tells the user once about the files that did not open.
  std::function<void(const std::vector<std::string>& failed)> reportFilesNotOpened;
  std::function<void(const std::string& path)> openWithDefaultApplication;
  /// Starts the program with the paths as its arguments (never through a shell).
  std::function<void(const std::string& application, const std::vector<std::string>& paths)> openWithApplication;
  std::function<void(const std::string& path)> revealInFileManager;
  std::function<void(const std::string& url)> openURL;
  std::function<void(const std::optional<std::string>& path)> duplicateBrowser;
  /// Asks for confirmation and moves the folder to the trash.
  std::function<void(const std::string& path)> trashFolderAtPath;
  /// Prints a catalogue of the folders and files, named after the root folder.
  std::function<void(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                     const std::string& root)>
      printCatalog;
  /// Prints the files and folders (the folders' files) as one queue, asking for the printer.
  std::function<void(const std::vector<std::string>& paths)> printFiles;
  /// Asks for a movie file and writes the items as a slide show into it (fromBrowser: the
  /// selected items, whose folders are walked to the folder depth).
  std::function<void(const std::vector<std::string>& paths, bool fromBrowser)> exportSlideShowToMovie;
  /// Asks for the e-mail settings and sends the files (none when sending is not offered).
  std::function<void(const std::vector<std::string>& paths)> sendFilesByEMail;

  /// The application is quitting: the windows it closes now come back at the next launch.
  std::function<bool()> applicationIsTerminating;
};
const ODBrowserCommandServices& browserCommandServices();
/// Replaces the services; members left empty answer as the defaults.
void installBrowserCommandServices(ODBrowserCommandServices services);

/// What one pass over a selection learns.
struct ODBrowserSelectionFacts {
  std::size_t count = 0;
  bool anyFile = false;
  bool onlyFiles = false;    // not empty, every item a file
  bool onlyFolders = false;  // not empty, no item a file
  bool anyNotLogical = false;
  bool anyCanBeCopied = false;
  bool allWritable = true;  // also for an empty selection
  bool anyOpenableInVarnel = false;
  bool anyLocked = false;
  ODItem::Ptr first;
  static ODBrowserSelectionFacts of(const std::vector<ODItem::Ptr>& items);
};

/// The state keys of a browser window, all computed together.
struct ODBrowserStateKeys {
  bool canRefresh = false, canMakeFolder = false, canOperateFiles = false, canOperateCurrentItem = false,
       canOperateClickedItem = false, canOperateOnlyWithFiles = false, canCopy = false, canPaste = false,
       canTrashFiles = false, canMoveToEnclosingFolder = false, canDuplicateFiles = false, canMakeAliasFiles = false,
       canResolveAliasFile = false, canTrashOrDuplicateOrMakeAlias = false,
       canCopyOrPasteOrTrashOrDuplicateOrMakeAlias = false, canEditFileName = false, canModifyFiles = false,
       canShowFlatView = false, canOpenInConvertAndModify = false, canShowPackageContents = false,
       canOpenFolderInVarnel = false, canOpenInVarnel = false, canShowVersions = false,
       canShowVersionsOrFlatView = false, enabledShowVersions = false, hasSelectedItems = false,
       areFilesSelected = false, areOnlyFilesSelected = false, areOnlyFoldersSelected = false,
       isItemSelected = false, isSingleItemSelected = false, canOperateAnyFileInCurrentItem = false,
       isSingleItemWithCopyrightURLSelected = false, showFilePathInfo = false, showFilePathEnabled = false,
       enabledPicturePackage = false, isOpenWithApplicationAvailable = false, areExternalEditorsAvailable = false,
       isOpenWithApplicationOrExternalEditorsAvailable = false, hasFormatOptionsDialog = false;

  /// The key's value; none for a name that is no state key.
  std::optional<bool> valueForKey(const std::string& key) const;
  /// Every key's name.
  static const std::vector<std::string>& keys();
};

/// What the state keys are worked out from.
struct ODBrowserStateInput {
  bool hasCurrentView = false;
  bool browserMode = true;
  /// The current view's shown folder (its root item).
  ODItem::Ptr viewRoot;
  /// The data source's current item.
  ODItem::Ptr currentItem;
  ODItem::Ptr clickedItem;
  const std::vector<ODItem::Ptr>* selection = nullptr;
  /// The active view's selection when it differs from the current view's.
  const std::vector<ODItem::Ptr>* activeSelection = nullptr;
  /// The shown items, asked only without a selection.
  std::function<std::vector<ODItem::Ptr>()> shownItems;
};
ODBrowserStateKeys computeBrowserStateKeys(const ODBrowserStateInput& input);

/// The folder on disk that holds a shown file-system folder the tree no longer links to a
/// parent (the tree's entries were made anew while it was shown, and the item it came
/// from went): where Go > Enclosing Folder goes then. Empty for an item with a parent, a
/// logical or service item, and "/".
std::string enclosingFolderOfUnlinkedItem(const ODItem::Ptr& item);

/// The keys announced together when the toolbar's and the selection's state changes.
const std::vector<std::string>& browserToolbarBindings();
const std::vector<std::string>& browserCommonBindings();

// ---- Context menu ------------------------------------------------------------------------

/// The common rating: 0 for none, for more than maxCount items, or for unequal ratings.
std::int64_t commonRatingOfItems(const std::vector<ODItem::Ptr>& items, std::uint64_t maxCount);
/// The common label: 0 for none or unequal labels; no size limit.
std::int64_t commonLabelOfItems(const std::vector<ODItem::Ptr>& items);
/// Entry 504's title.
std::string selectionDescription(const std::vector<ODItem::Ptr>& items);
/// Entry 505's title by the drag shortcut preference; none for an unknown value.
std::optional<std::string> shortcutOperationTitle(long type);

/// One entry of a submenu the browser fills.
struct ODBrowserSubmenuEntry {
  std::string title;
  std::string action;
  std::string representedPath;  // the application or folder
  std::string iconPath;
  std::string toolTip;
  bool separator = false;
  bool ctrlOShortcut = false;
  bool enabled = true;
};
/// The open-with submenu; none when neither an application nor editors are set (the
/// submenu stays as it is).
std::optional<std::vector<ODBrowserSubmenuEntry>> openWithMenuEntries(const std::string& application,
                                                                      const std::vector<std::string>& editors);
/// A move-folder submenu for an action: slots 0 to 29 in slot order, or one disabled
/// "<None>" entry.
std::vector<ODBrowserSubmenuEntry> moveFolderMenuEntries(const std::string& action,
                                                         const std::function<std::optional<std::string>(int)>& slot);
/// The action a move-folder submenu runs, by the tag of its entry (0 move, 1 copy, 2
/// alias); empty for another tag.
std::string moveFolderActionForTag(long tag);
/// A path's name as the desktop shows it.
std::string displayNameOfPath(const std::string& path);

// ---- Batches, caption ----------------------------------------------------------------------

std::string noneBatchName();
/// "No Batch", then the saved batches' names.
std::vector<std::string> batchesListForMenu();
/// What every dialog that offers a batch asks for its pop-up.
struct ODBrowserSharedHelper {
  static std::string noneBatchName() { return od::noneBatchName(); }
  static std::vector<std::string> batchesListForMenu() { return od::batchesListForMenu(); }
};

/// The filters in force over the shown items, for the caption: "Filter: " and their names
/// ("★★ or better", "Files only", "Damaged Files", a verification filter's files still
/// being checked...); empty when none is.
std::string browserFiltersCaption(const ODItemDataSource& source);
/// The caption under the item views: the shown count, the selected count, the first
/// selected item's index (from 0) and the view's text of the selected items.
std::string browserItemsCaption(std::size_t shown, std::size_t selected, long firstSelected,
                                const std::string& selectedVerbose);
/// The same over the shown rows: a row standing for a listing that cannot be used
/// (listingFailure) is counted apart from the items, its failure said beside the count.
std::string browserItemsCaption(const std::vector<ODItem::Ptr>& shown, std::size_t selected, long firstSelected,
                                const std::string& selectedVerbose);

// ---- Keys --------------------------------------------------------------------------------

enum class ODBrowserKeyCommand { none, passOn, back, forward, moveMainArea, copyMainArea, trashShownFolder };
/// Where a key came from: only the browser's own views may trash the shown folder.
enum class ODBrowserKeySource { browserView, folderTree, other };
inline constexpr std::uint32_t kODCommandKeyMask = 1u << 20;
inline constexpr std::uint32_t kODOptionKeyMask = 1u << 19;
inline constexpr char32_t kODForwardDeleteFunctionKey = 0xF728;
/// The container's key table over the event's characters (UTF-32) and modifiers.
ODBrowserKeyCommand browserKeyCommand(const std::u32string& characters, std::uint32_t modifiers,
                                      ODBrowserKeySource source);

// ---- Favourite folders -------------------------------------------------------------------

/// The favourite folders of a window: loaded on first use, shared through the stored
/// list. Folders only, no path twice.
class ODBrowserLinks {
 public:
  /// The list, loaded on first use (the three default folders when nothing is stored).
  std::vector<std::string>& linksArray();
  /// The stored list changed: the copy is read again on next use.
  void invalidate() { loaded_ = false; }
  bool addLinkToPath(const std::string& path);
  bool insertLinkToPath(const std::string& path, std::size_t index);
  void removeLinksAtIndexes(std::vector<std::size_t> indexes);
  void removeLinks(const std::vector<std::string>& paths);
  /// Inserts the dropped paths one after another from the row; stores the list when one
  /// was inserted; whether any was.
  bool acceptDrop(const std::vector<std::string>& paths, std::size_t row);
  /// A drag may drop: between rows only, and not a drag of files none of which is a
  /// folder.
  static bool validateDrop(const std::vector<std::string>& fileNames, bool between);
  void updateLinksDefaults();

 private:
  std::vector<std::string> links_;
  bool loaded_ = false;
};

/// The default favourites: Pictures, Movies (Videos) and home, the existing ones.
std::vector<std::string> defaultBrowserLinks();

}  // namespace od
