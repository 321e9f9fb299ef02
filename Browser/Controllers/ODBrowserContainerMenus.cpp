// The container's menu validation, its own keys and the caption under the item views.
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODFlatViewController.h"
#include "Browser/Controllers/ODVersionsViewController.h"
#include "Browser/Controllers/ODBrowserWindowController.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/Foundation/AwaitedState.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "Shared/PhotoServices/Flickr/ODFlickrManager.h"
#include "Shared/PhotoServices/Locr/ODLocrManager.h"

namespace od {

namespace fs = std::filesystem;

namespace {

/// The validation rules, one per group of actions.
enum class Rule {
  selected,  // the selected count is above 0
  // Judges the folder shown, not the items selected in it.
  deleteShown,
  fullScreen,
  filesOperable,
  forward,
  back,
  singleGPS,
  track,
  anyGPS,
  never,
  onlyFiles,
  findDuplicates,
  // Takes the drop view's selection before the item view's, and one locked item is enough to
  // refuse.
  rename,
  singleFolder,
  anyFile,
  single,
  keywordsPalette,
  iptcPalette,
  descriptIon,
  copy,
  paste,
  showVersions,
  flatView,
  slideshow,
  upload,
  // Judges the item clicked in the folder tree, which need not be the folder shown.
  trashTreeFolder,
  finderTags,
  imageVerifyRow,
  filesSelected,
};

// Built at the first call and kept for the life of the program; the string_view keys point at
// literals, so they stay valid. An action has to match to the last character, colon included:
// "copy:" finds its rule, while "copy" finds none and would therefore be validated as always
// enabled.
const std::unordered_map<std::string_view, Rule>& rules() {
  static const std::unordered_map<std::string_view, Rule> table = {
      {"invertSelection:", Rule::selected},
      {"printDocument:", Rule::selected},
      {"delete:", Rule::deleteShown},
      {"startFullScreenMode:", Rule::fullScreen},
      {"rotateClockwise:", Rule::filesOperable},
      {"rotateCounterclockwise:", Rule::filesOperable},
      {"rotate180Degrees:", Rule::filesOperable},
      {"mirrorHorizontal:", Rule::filesOperable},
      {"mirrorVertical:", Rule::filesOperable},
      {"addOrEditGPSPosition:", Rule::filesOperable},
      {"setGPSPositionFromCurrentPositionInGoogleEarth:", Rule::filesOperable},
      {"setGPSPositionFromModifiedPositionFromGoogleEarth:", Rule::filesOperable},
      {"findReplaceIPTCData:", Rule::filesOperable},
      {"forwardInBrowser:", Rule::forward},
      {"backInBrowser:", Rule::back},
      {"showInAppleMaps:", Rule::singleGPS},
      {"showInGoogleEarth:", Rule::singleGPS},
      {"showInGoogleMaps:", Rule::singleGPS},
      {"showInOpenStreetMap:", Rule::singleGPS},
      {"showInOpenStreetBrowser:", Rule::singleGPS},
      {"applyGPXData:", Rule::track},
      {"applyGPXDataWithoutInterpolation:", Rule::track},
      {"removeGPSPosition:", Rule::anyGPS},
      {"reverseGeotag:", Rule::anyGPS},
      {"editWithExternalEditor:", Rule::onlyFiles},
      {"attachToEMail:", Rule::onlyFiles},
      {"findDuplicateFiles:", Rule::findDuplicates},
      {"renameSelectedFiles:", Rule::rename},
      {"sortIntoSubfolders:", Rule::rename},
      {"setCreationToModDate:", Rule::selected},
      {"setModToCreationDate:", Rule::selected},
      {"setFileDate:", Rule::selected},
      {"shiftFileDate:", Rule::selected},
      {"createKMLFile:", Rule::selected},
      {"changeFolderDate:", Rule::singleFolder},
      {"changeEXIF:", Rule::anyFile},
      {"editAddEXIFData:", Rule::anyFile},
      {"exifEditor:", Rule::anyFile},
      {"openImageInAdjustmentsComposer:", Rule::anyFile},
      {"openImageInPicturePackage:", Rule::anyFile},
      {"addImageAsFolderIcon:", Rule::single},
      {"emptyAction:", Rule::never},
      {"toggleKeywordPalette:", Rule::keywordsPalette},
      {"toggleIPTCPalette:", Rule::iptcPalette},
      {"insertDESCRIPTIONIntoCaption:", Rule::descriptIon},
      {"editFileInfo:", Rule::selected},
      {"copy:", Rule::copy},
      {"paste:", Rule::paste},
      {"showVersions:", Rule::showVersions},
      {"showInFlatView:", Rule::flatView},
      {"showInSlideshow:", Rule::slideshow},
      {"uploadToDPhoto:", Rule::upload},
      {"uploadToLocr:", Rule::upload},
      {"uploadToFlickr:", Rule::upload},
      {"uploadToGooglePlus:", Rule::upload},
      {"trashSelectedFolder:", Rule::trashTreeFolder},
      {"addKeywordsToFinderTags:", Rule::finderTags},
      {"addFinderTagsToKeywords:", Rule::finderTags},
      {"copySpotlightCommentToCaption:", Rule::finderTags},
      {"copySpotlightCommentToKeywords:", Rule::finderTags},
      {"editComment:", Rule::finderTags},
      {"removeSelectedImageVerifyFolders:", Rule::imageVerifyRow},
      {"preparePictureFrameDevice:", Rule::filesSelected},
  };
  return table;
}

/// Whether the file system of the path keeps user extended attributes.
bool keepsExtendedAttributes(const std::string& path) {
  // A size of 0 asks just for the length of the value, so no buffer is needed. A file without the
  // attribute fails with ENODATA, which still shows that the file system supports such attributes;
  // ENOTSUP and EPERM are the two errors taken as a no. errno is read after a failed call only,
  // because a result of 0 or more ends the test first.
  return ::getxattr(path.c_str(), "user.xdg.tags", nullptr, 0) >= 0 || (errno != ENOTSUP && errno != EPERM);
}

// Stops at the first item that has the flag; an empty list gives false and null entries are passed
// over.
bool anyHasGPSFlag(const std::vector<ODItem::Ptr>& items) {
  for (const ODItem::Ptr& item : items)
    if (item && ODBrowserContainer::hasCachedGPSFlag(item->url())) return true;
  return false;
}

}  // namespace

// Answers from the preview cache alone and does not open the file, which keeps it cheap enough for
// menu validation. An item without a cached preview therefore counts as having no position until
// its preview is there.
bool ODBrowserContainer::hasCachedGPSFlag(const std::string& path) {
  const auto preview = std::dynamic_pointer_cast<ODPreviewImage>(ODPreviewCache::cachedImageForKey(path));
  if (!preview) return false;
  // Kept in a local so that the iterator found in it stays valid to the end of the method.
  const ODPreviewInformation info = preview->fileInfo();
  const auto it = info.find(kODPreviewImagePropertyExifGPSAvailableKey);
  if (it == info.end()) return false;
  // The flag may be held as a boolean or as a number: true and 1 both give true, 0 gives false,
  // and a value of any other kind counts as no position.
  if (const bool* b = it->second.asBool()) return *b;
  if (const std::int64_t* i = it->second.asInteger()) return *i != 0;
  return false;
}

// Gathers the selection and the facts drawn from it once, so that a whole menu can be validated
// against one consistent picture. Without a current view the facts are those of an empty
// selection. The facts have to be computed before the flags below, which are combinations of them.
ODBrowserValidationContext ODBrowserContainer::validationContext() const {
  ODBrowserValidationContext c;
  const std::shared_ptr<ODBrowserItemView> view = currentView();
  if (view) {
    c.selection = view->selectedItems();
    c.itemCount = view->numberOfItems();
  }
  c.facts = ODBrowserSelectionFacts::of(c.selection);
  c.currentItem = currentItem();
  c.currentPath = currentPath();
  c.onlyFiles = c.facts.onlyFiles;
  // One item that is not logical is enough here, whereas onlyFiles speaks for the selection as a
  // whole; filesOperable asks for both.
  c.canOperateFiles = c.facts.anyNotLogical;
  c.filesOperable = c.onlyFiles && c.canOperateFiles;
  c.areFilesSelected = c.facts.anyFile;
  c.enabledShowVersions = c.onlyFiles && c.facts.count == 1;
  const ODBrowserWindowController* controller = windowController();
  const ODItem::Ptr root = view ? view->shownRootItem() : nullptr;
  // A container without a window controller is treated as if it were in browser mode. The root is
  // tested for null before it is asked whether it is logical, so a view that shows nothing gives
  // false.
  c.canShowFlatView = view && (!controller || controller->isBrowserMode()) && root && !root->isLogical();
  return c;
}

// Makes the same tests as Rule::deleteShown, but on the live state instead of a prepared context.
// The test of currentPath() matters to keyDown, which dereferences the path once this has returned
// true.
bool ODBrowserContainer::canTrashShownFolder() const {
  const ODItem::Ptr item = currentItem();
  return item && !item->isLogical() && currentPath() && item->canBeRemoved();
}

// A camera item passes even when it is logical; any other item has to be a real, non-logical one.
// copyShownFolder relies on this too, and so refuses the logical root.
bool ODBrowserContainer::canCopy() const {
  const ODItem::Ptr item = currentItem();
  return item && (item->isICA() || !item->isLogical());
}

// With the focus in the folder tree or the links table no item view needs to be active; otherwise
// one must be. The pasteboard is asked last, after the checks on the container's own state have
// passed.
bool ODBrowserContainer::canPaste(bool focusInTreeOrLinks) const {
  const ODItem::Ptr item = currentItem();
  return item && item->allowAdd() && (focusInTreeOrLinks || activeView()) &&
         browserCommandServices().pasteboardOffersFiles();
}

// Looks up the rule of the action and judges it against the prepared context, though some rules
// also ask live state such as the history, the palettes or the sign-in. The state pointer may be
// null; the two palette rules are the ones that write a tick mark through it, and for the other
// actions it is left as it was.
bool ODBrowserContainer::validateMenuItem(const std::string& action, const ODBrowserValidationContext& c,
                                          std::optional<bool>* state) const {
  const auto it = rules().find(action);
  if (it == rules().end()) return true;  // a command not listed is always enabled
  const std::size_t n = c.facts.count;
  switch (it->second) {
    case Rule::selected:
      return n > 0;
    case Rule::deleteShown:
      return c.currentItem && !c.currentItem->isLogical() && c.currentPath && c.currentItem->canBeRemoved();
    case Rule::fullScreen:
      // With a selection the selected items decide; without one, everything shown is meant. With
      // nothing selected among 12 items the command is enabled, and in an empty folder it is not.
      return n > 0 ? c.canOperateFiles : c.itemCount > 0;
    case Rule::filesOperable:
      return c.filesOperable;
    case Rule::forward:
      // The browsing history lives in the data source's undo manager: going forward is a redo and
      // going back is an undo.
      return dataSource_ && dataSource_->undoManager().canRedo();
    case Rule::back:
      return dataSource_ && dataSource_->undoManager().canUndo();
    case Rule::singleGPS:
      // The count is tested first, so the first item is dereferenced only when exactly one is
      // selected.
      return n == 1 && hasCachedGPSFlag(c.facts.first->resolvedPath());
    case Rule::track:
      return browserCommandServices().trackWindowHasData() && c.filesOperable;
    case Rule::anyGPS:
      // The cheap flag comes first and spares the walk through the preview cache when the
      // selection cannot be operated on anyway.
      return c.filesOperable && anyHasGPSFlag(c.selection);
    case Rule::never:
      return false;
    case Rule::onlyFiles:
      return c.onlyFiles;
    case Rule::findDuplicates:
      return c.currentItem && !c.currentItem->isLogical() && !c.currentItem->isICA();
    case Rule::rename: {
      // Items selected in the drop view take precedence; the context's selection counts only when
      // the drop view is absent or has nothing selected.
      const std::vector<ODItem::Ptr> drop = dropView_ ? dropView_->selectedItems() : std::vector<ODItem::Ptr>();
      // Both choices are existing vectors, so this binds to one of them without a copy.
      const std::vector<ODItem::Ptr>& items = drop.empty() ? c.selection : drop;
      if (items.empty()) return false;
      // A single locked item refuses the whole batch: five selected items with one locked among
      // them give false.
      for (const ODItem::Ptr& item : items)
        if (item && item->isLocked()) return false;
      return true;
    }
    case Rule::singleFolder:
      return n == 1 && c.facts.first->isFolder();
    case Rule::anyFile:
      return c.facts.anyFile;
    case Rule::single:
      return n == 1;
    case Rule::keywordsPalette:
      if (state) *state = browserCommandServices().keywordsPaletteVisible();
      return true;
    case Rule::iptcPalette: {
      // One palette object serves all windows and keeps a state for each by name, so it first has
      // to be settled whose state is active.
      ODBrowserNamedPalette& palette = ODBrowserNamedPalette::iptcPalette();
      // While the active state belongs to another window, the command is unticked and disabled
      // here.
      if (palette.activeStateName() != stateName()) {
        if (state) *state = false;
        return false;
      }
      // Ticked only while it shows this window's state: the palette-wide flag alone
      // says nothing of a window whose palette was never opened.
      const ODBrowserNamedPalette::State* own = palette.state(stateName());
      // Three things must hold for the tick: this window has a state, that state is not hidden,
      // and the palette itself is not hidden. A window without a state gets no tick but can still
      // use the command.
      if (state) *state = own && !own->hidden && !palette.isHidden();
      return true;
    }
    case Rule::descriptIon: {
      const std::optional<std::string> folder = currentAvailableFolderPath();
      if (!folder) return false;
      std::error_code ec;
      // Both spellings are tried because a file system may tell upper from lower case. With the
      // error code passed in, a folder that cannot be read gives false instead of throwing out of
      // menu validation.
      return fs::exists(fs::path(*folder) / "DESCRIPT.ION", ec) || fs::exists(fs::path(*folder) / "descript.ion", ec);
    }
    case Rule::copy:
      return canCopy();
    case Rule::paste:
      // The menu command needs an active item view; a true argument would lift that condition for
      // the focus in the tree or the links.
      return canPaste(false);
    case Rule::showVersions:
      return c.enabledShowVersions;
    case Rule::flatView:
      return c.canShowFlatView;
    case Rule::slideshow:
      return c.canShowFlatView && c.itemCount > 0;
    case Rule::upload:
      // Flickr and locr take the selected files once signed in.
      if (n <= 0) return false;
      // The rule is shared by four upload commands, so the action's name is needed to tell them
      // apart. The two not named here stay disabled whatever is selected.
      if (action == "uploadToFlickr:") return ODFlickrManager::shared().isSignedIn();
      if (action == "uploadToLocr:") return ODLocrManager::shared().isSignedIn();
      return false;
    case Rule::trashTreeFolder: {
      // The host knows which row of the tree was clicked; without a host, or without a clicked
      // row, there is nothing to trash and the command is disabled.
      const ODItem::Ptr clicked = host_ ? host_->folderTreeClickedItem() : nullptr;
      return clicked && !clicked->isLogical() && !clicked->url().empty();
    }
    case Rule::finderTags:
      // The desktop's tags and comments are extended attributes: offered where the file
      // system of the selection keeps them.
      return c.facts.anyFile && keepsExtendedAttributes(c.facts.first->resolvedPath());
    case Rule::imageVerifyRow:
      return false;  // the image-verify outline has no clicked row until it exists
    case Rule::filesSelected:
      return c.areFilesSelected;
  }
  // Each case above returns, so this is reached only by a Rule value without a case, which would
  // leave its command enabled.
  return true;
}

// Gives the text that explains a disabled command. It does not validate again: it assumes
// validateMenuItem has refused the action for the same context and picks the reason that fits the
// rule, so for an enabled command the text means nothing. An action without a rule is always
// enabled and gets an empty string. A new Rule needs a case here as well as in validateMenuItem.
std::string ODBrowserContainer::disabledReason(const std::string& action, const ODBrowserValidationContext& c) const {
  const auto it = rules().find(action);
  if (it == rules().end()) return {};
  const std::size_t n = c.facts.count;
  const auto say = [](ODAwaitedState state) { return std::string(awaitedStateText(state)); };
  switch (it->second) {
    case Rule::selected:
    case Rule::copy:
      return say(ODAwaitedState::browserSelection);
    case Rule::deleteShown:
      return "The folder shown cannot be moved to the Trash";
    case Rule::fullScreen:
      // Mirrors the two halves of the validation: with a selection the fault lies in what is
      // selected, without one in the folder having no items to show.
      return n > 0 ? "The selected items cannot be shown: select pictures" : say(ODAwaitedState::browserItems);
    case Rule::filesOperable:
    case Rule::onlyFiles:
      // With nothing selected the user is asked for files; with something selected, the trouble is
      // that it does not consist of files alone.
      return say(n == 0 ? ODAwaitedState::browserFiles : ODAwaitedState::browserOnlyFiles);
    case Rule::forward:
      return say(ODAwaitedState::browserHistoryForward);
    case Rule::back:
      return say(ODAwaitedState::browserHistoryBack);
    case Rule::singleGPS:
    case Rule::anyGPS:
      return say(ODAwaitedState::gpsPosition);
    case Rule::track:
      return say(ODAwaitedState::gpsTrack);
    case Rule::never:
      return "Nothing to act on here";
    case Rule::findDuplicates:
    case Rule::flatView:
      return say(ODAwaitedState::browserFolder);
    case Rule::rename:
      return n == 0 ? say(ODAwaitedState::browserSelection) : "Unlock the selected items first";
    case Rule::singleFolder:
      return say(ODAwaitedState::browserSingleFolder);
    case Rule::anyFile:
    case Rule::filesSelected:
      return say(ODAwaitedState::browserFiles);
    case Rule::single:
      return say(ODAwaitedState::browserSingle);
    case Rule::keywordsPalette:
      // This command is always enabled, so there is no reason to give.
      return {};
    case Rule::iptcPalette:
      return "The IPTC palette shows another browser window: open it from there";
    case Rule::descriptIon:
      return "The folder shown has no DESCRIPT.ION file";
    case Rule::paste:
      return say(ODAwaitedState::clipboardFiles);
    case Rule::showVersions:
      return "Select one file whose earlier versions are kept";
    case Rule::slideshow:
      return say(ODAwaitedState::browserItems);
    case Rule::upload:
      // With files selected, signing in is the step named as missing.
      return say(n == 0 ? ODAwaitedState::browserFiles : ODAwaitedState::signIn);
    case Rule::trashTreeFolder:
      return "Right-click a folder of the folder tree first";
    case Rule::finderTags:
      return n == 0 ? say(ODAwaitedState::browserFiles) : "The selected files' file system keeps no tags or comments";
    case Rule::imageVerifyRow:
      return "Click a row of the verification list first";
  }
  return {};
}

// Returns true when the key is used up, which holds for each recognised command even when there is
// no view or data source to carry it out. On false the caller is free to pass the key on.
bool ODBrowserContainer::keyDown(const std::u32string& characters, std::uint32_t modifiers,
                                 ODBrowserKeySource source) {
  switch (browserKeyCommand(characters, modifiers, source)) {
    case ODBrowserKeyCommand::back:
      if (dataSource_) dataSource_->backward();
      return true;
    case ODBrowserKeyCommand::forward:
      if (dataSource_) dataSource_->forward();
      return true;
    case ODBrowserKeyCommand::moveMainArea:
      if (const auto view = currentView()) view->performItemCommand(ODBrowserItemView::Command::moveMainArea);
      return true;
    case ODBrowserKeyCommand::copyMainArea:
      if (const auto view = currentView()) view->performItemCommand(ODBrowserItemView::Command::copyMainArea);
      return true;
    case ODBrowserKeyCommand::trashShownFolder:
      // Consumed also when nothing goes to the trash.
      if (canTrashShownFolder()) browserCommandServices().trashFolderAtPath(*currentPath());
      return true;
    // Keys without a command and keys meant for someone else are both reported as not handled.
    case ODBrowserKeyCommand::none:
    case ODBrowserKeyCommand::passOn:
      break;
  }
  return false;
}

// Composes the caption afresh from the data source and the current view at each call, so nothing
// has to be kept in step. The items are those the data source lists after filtering. A missing
// view counts as no selection, with -1 as the index of the first selected item.
std::string ODBrowserContainer::itemsCaption() const {
  const ODItemDataSource::Items shown = dataSource_ ? dataSource_->sortedItems() : nullptr;
  const std::shared_ptr<ODBrowserItemView> view = currentView();
  const std::vector<ODItem::Ptr> selection = view ? view->selectedItems() : std::vector<ODItem::Ptr>();
  std::string caption = browserItemsCaption(shown ? *shown : std::vector<ODItem::Ptr>(), selection.size(),
                                            view ? view->firstSelectedIndex() : -1,
                                            view ? view->selectionVerboseText() : std::string());
  if (dataSource_) {
    // The filters are added after a dash, and only when there are some: a caption C with filters F
    // becomes "C — F", and without filters it stays C.
    const std::string filters = browserFiltersCaption(*dataSource_);
    if (!filters.empty()) caption += " \u2014 " + filters;
  }
  return caption;
}

// Computes the caption and pushes it to the host at once; without a host the call does nothing.
void ODBrowserContainer::invalidateItemsCaption() {
  if (host_) host_->setItemsCaption(itemsCaption());
}

// A container that belongs to no window has no bindings to update, so a null controller is passed
// over.
void ODBrowserBaseContainer::updateSelectionBindings() {
  if (ODBrowserWindowController* controller = windowController()) {
    controller->updateCommonBindings();
    controller->updateToolbarBindings();
  }
}

// Adds the caption and the host's own notice to the base's update of the window, in that order, so
// the host is told when bindings and caption are already current.
void ODBrowserContainer::updateSelectionBindings() {
  ODBrowserBaseContainer::updateSelectionBindings();
  invalidateItemsCaption();
  if (host_) host_->selectionBindingsDidChange();
}

// Brings title, search panel, view headers and bindings in line with a newly shown folder. The
// item may be null, when the notification carried none: the title and the search path then stay as
// they are, while both headers are hidden.
void ODBrowserContainer::parentFolderDidChange(const ODItem::Ptr& item) {
  // Only the shown container names the window.
  if (item && host_ && windowController()) host_->setWindowTitle(item->displayName(), item->representedURL());
  // An open search panel searches the folder shown (not the logical folders).
  if (searchController_ && item && !item->isLogical() && !item->isICA()) searchController_->setSearchPath(item->resolvedPath());
  // The flat view's and the versions view's headers show while their folder does.
  if (flatViewController_) flatViewController_->setVisible(item && item == flatViewController_->flatFolderItem());
  if (versionsViewController_)
    versionsViewController_->setVisible(item && item == versionsViewController_->versionsFolderItem());
  // Done for a null item too, so that the toolbar and the caption do not keep describing the
  // folder left behind.
  updateSelectionBindings();
}

void ODBrowserContainer::registerObserversForDataSource() {
  // A token of 0 means not registered. This makes a repeated call harmless, and a call before
  // there is a data source can simply be made again later.
  if (parentFolderObserver_ || !dataSource_) return;
  parentFolderObserver_ = ODNotificationCenter::defaultCenter().addObserver(
      kODBrowserDidChangeParentFolder,
      [this](const ODNotificationCenter::Notification& notification) {
        // The lookup gives a pointer to the item, or null when the notification has no such entry;
        // the latter is passed on as a null item.
        const ODItem::Ptr* item = userInfoValue<ODItem::Ptr>(notification.userInfo, kODBrowserDidChangeParentFolderItemKey);
        parentFolderDidChange(item ? *item : nullptr);
      },
      dataSource_.get());
  // The caption names the filters in force and counts what they let through.
  refilterObserver_ = ODNotificationCenter::defaultCenter().addObserver(
      kODItemDataSourceDidRefilter, [this](const ODNotificationCenter::Notification&) { invalidateItemsCaption(); },
      dataSource_.get());
}

// Both callbacks hold a plain pointer to this container, so they have to be removed before it goes
// away. Setting the tokens to 0 is what lets registerObserversForDataSource run again; if the data
// source were exchanged without this call, the observers would stay tied to the old one.
void ODBrowserContainer::unregisterObserversForDataSource() {
  ODNotificationCenter::defaultCenter().removeObserver(parentFolderObserver_);
  ODNotificationCenter::defaultCenter().removeObserver(refilterObserver_);
  parentFolderObserver_ = refilterObserver_ = 0;
}

// ---- Preference observers ------------------------------------------------------------------

const std::vector<std::string>& ODBrowserContainer::keyPathsForThumbnailUserDefaults() {
  // The list is used twice: its keys are observed as part of the standard defaults, and
  // standardUserDefaultDidChange searches it to decide whether the cached previews have to go. A
  // key added here gets both.
  static const std::vector<std::string> keys = {
      "ODBrowserThumbnailShouldShowTitle",        "ODBrowserThumbnailShouldShowRating",
      "ODBrowserThumbnailShouldShowPixelSize",    "ODBrowserThumbnailShouldShowResolution",
      "ODBrowserThumbnailShouldShowFileSize",     "ODBrowserThumbnailShouldShowForkSize",
      "ODBrowserThumbnailShouldShowFilesCount",   "ODBrowserThumbnailShouldShowCreationDate",
      "ODBrowserThumbnailShouldShowModificationDate", "ODBrowserThumbnailShouldShowShortExifInfo",
      "ODBrowserThumbnailShouldShowGPSPositionIcon", "ODBrowserThumbnailShouldShowRotationIcon",
      "ODBrowserThumbnailShouldShowIPTCIcon",     "ODBrowserThumbnailShouldShowEXIFIcon",
      "ODBrowserThumbnailShouldShowXMPChangesIcon", "ODBrowserThumbnailShouldShowOntoGrayBox",
      "ODBrowserThumbnailShouldShowFlashIcon",    "ODBrowserThumbnailMultiFrameForMovie",
      "ODBrowserThumbnailFilmstripPreview",       "ODBrowserThumbnailShowMovieDuration",
      "ODBrowserThumbnailShowRawIndicator",       "ODBrowserThumbnailShowHDRIndicator",
      "ODBrowserThumbnailShowColorModeIndicator", "ODBrowserThumbnailShowLabelIndicator",
      "ODBrowserThumbnailScaleUpSmallPreviews",   "ODBrowserThumbnailsCreationMode",
      "ODBrowserTextSizes",                       "ODBrowserThumbnailsMinimalBounds",
      "ODBrowserThumbnailShouldShowTags"};
  return keys;
}

const std::vector<std::string>& ODBrowserContainer::keyPathsForStandartUserDefaults() {
  // Built once from the thumbnail keys plus the three named below. A further key also needs a
  // branch in standardUserDefaultDidChange, otherwise its change is observed but has no effect.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> list = keyPathsForThumbnailUserDefaults();
    // The data source follows the sorting, hidden-files and volume keys itself; the
    // container reacts to the rest.
    for (const char* key : {"ODBrowserPathLinks", "ODBrowserDisplayMode", "ODBrowserImageVerifier"})
      list.emplace_back(key);
    return list;
  }();
  return keys;
}

void ODBrowserContainer::registerObserversForStandartUserDefaults() {
  // Existing tokens mean the observers are in place; a second registration would make each change
  // be handled twice.
  if (!standardObservers_.empty()) return;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // The starting value is read before observing begins, so the first change can already be
  // compared with it.
  mapKitEnabled_ = defaults.boolForKey("ODMapKitEnabled");
  // A copy, so that the extra key does not end up in the shared static list. With 29 thumbnail
  // keys, three others and this one, 33 observers are registered.
  std::vector<std::string> keys = keyPathsForStandartUserDefaults();
  keys.emplace_back("ODMapKitEnabled");
  for (const std::string& key : keys)
    standardObservers_.push_back(
        addUserDefaultsObserver(defaults, key, [this](const std::string& k) { standardUserDefaultDidChange(k); }));
}

void ODBrowserContainer::unregisterObserversForStandartUserDefaults() {
  for (std::uint64_t token : standardObservers_) removeUserDefaultsObserver(token);
  // Emptying the list also reopens the way for a new registration, which is refused while tokens
  // are held.
  standardObservers_.clear();
}

const std::vector<std::string>& ODBrowserContainer::keyPathsForUserDefaults() {
  // These two live in the core's defaults, reached through the bridge, and not in the standard
  // user defaults observed above.
  static const std::vector<std::string> keys = {"useNumberSorting", "browserCalculatesFocusLengthTo35mm"};
  return keys;
}

void ODBrowserContainer::registerObserversForUserDefaults() {
  ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  // Without a bridge nothing is registered and the list stays empty, so a later call can still
  // succeed.
  if (!coreDefaultsObservers_.empty() || !defaults) return;
  for (const std::string& key : keyPathsForUserDefaults())
    coreDefaultsObservers_.push_back(defaults->addObserver(key, [this](const std::string& k, KeyValueChange change) {
      // Other kinds of change notice are dropped, so the reaction runs once the new value is in
      // place.
      if (change == KeyValueChange::didChange) userDefaultDidChange(k);
    }));
}

void ODBrowserContainer::unregisterObserversForUserDefaults() {
  // The tokens are forgotten even when the bridge is gone, as there is then nothing left to remove
  // them from.
  if (ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults())
    for (std::uint64_t token : coreDefaultsObservers_) defaults->removeObserver(token);
  coreDefaultsObservers_.clear();
}

// Called by the observers with the name of the changed key; keys other than these two are ignored.
void ODBrowserContainer::userDefaultDidChange(const std::string& key) {
  if (key == "useNumberSorting") {
    // The items are sorted anew with the other name comparison.
    if (dataSource_) dataSource_->refreshItems();
  } else if (key == "browserCalculatesFocusLengthTo35mm") {
    // The items' lines show the focal length the other way.
    if (const auto view = currentView()) view->performItemCommand(ODBrowserItemView::Command::refresh);
  }
}

// Sends each observed key to its reaction. The named keys return early, and what remains is
// checked against the thumbnail list, so an unknown key does nothing.
void ODBrowserContainer::standardUserDefaultDidChange(const std::string& key) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (key == "ODMapKitEnabled") {
    // Only a switch from off to on starts a search for positions.
    const bool now = defaults.boolForKey(key);
    // The old value has to be saved before the member is overwritten. Off to on starts the search;
    // on to on, as when the same value is written again, does not.
    const bool was = mapKitEnabled_;
    mapKitEnabled_ = now;
    if (!was && now && dataSource_) dataSource_->lookForGPSItems();
    return;
  }
  if (key == "ODBrowserPathLinks") {
    // The links are marked stale before the table reloads, so that the reload does not show the
    // old ones.
    links_.invalidate();
    if (host_) host_->reloadLinksTable();
    return;
  }
  if (key == "ODBrowserDisplayMode") {
    updateDisplayMode();
    return;
  }
  if (key == "ODBrowserImageVerifier") {
    const bool on = defaults.boolForKey(key);
    // Tab 0 is selected before the verifier's tab is switched off, so the selection is not left on
    // a disabled tab.
    if (!on) setSelectedTab(0);
    if (host_) host_->setImageVerifyTabEnabled(on, !on);
    return;
  }
  const std::vector<std::string>& thumbnails = keyPathsForThumbnailUserDefaults();
  if (std::find(thumbnails.begin(), thumbnails.end(), key) != thumbnails.end()) {
    // The previews of every window go: they were drawn with the old settings.
    ODPreviewCache::clearAll();
    // The host is told after the cache has been emptied, so that a redraw it starts cannot pick up
    // an old preview.
    if (host_) host_->thumbnailPropertyDidChange(key);
    // A changed text size goes through both calls: it counts as a thumbnail property and also
    // needs the host to update its text.
    if (host_ && key == "ODBrowserTextSizes") host_->updateTextSize();
  }
}

}  // namespace od
