/*
 * Answers which items a browser view shows, which are selected and which commands apply, by asking
 * a weakly held data source and the items' own selection flags. Indexes are checked against a
 * count taken in reloadItems, so that call has to follow a change of the source's list. Preview
 * work runs from the validate methods through requestPreview to the item; previewImageAtIndex
 * reads the results back from the item's cache group or the database. Commands are judged from the
 * shown folder, the selection and a snapshot of the pasteboard. Drawing, hit testing and layout
 * are calls the deriving view answers.
 */
#include "Browser/Views/ODBrowserViewCore.h"

#include "Platform/Foundation/AwaitedState.h"

#include <algorithm>
#include <atomic>

#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace R = ODBrowserViewRules;

namespace {
// Only counts up, so an identifier is not reused after its view is gone: the first view is
// "Browser View 0", the next "Browser View 1". Atomic, so views made on different threads still
// get different numbers.
std::atomic<long> viewCounter{0};
}

ODBrowserPasteboardState ODBrowserPasteboardState::general() {
  ODBrowserPasteboardState state;
  const auto pasteboard = generalPasteboard();
  if (!pasteboard) return state;
  for (auto& type : pasteboard->types()) state.types.insert(std::move(type));
  // Looked up in the set just filled, so it has to come after the loop.
  state.hasFileNames = state.types.count(kODFileNamesPboardType) != 0;
  state.hasGPS = hasGPSDataInPasteboard(*pasteboard);
  return state;
}

ODBrowserViewCore::ODBrowserViewCore() : identifier_("Browser View " + std::to_string(viewCounter++)) {}

// The notification center holds the observer by its number, not by the view, so the view has to
// withdraw it. A validation already queued for the main thread is stopped by the alive_ token
// instead.
ODBrowserViewCore::~ODBrowserViewCore() { unregisterObserverForFolderPreviewChanges(); }

void ODBrowserViewCore::setDataSource(const ODItemDataSource::Ptr& source) {
  // An expired source locks to null and would compare equal to a null argument. The second test
  // lets that case through, so the observer left from the dead source is still removed.
  if (source == dataSource_.lock() && !dataSource_.expired()) return;
  unregisterObserverForFolderPreviewChanges();
  dataSource_ = source;
  // Count and tooltips are brought up to date before the observer is added, so a notice from the
  // new source meets a view that already knows its items.
  reloadItems();
  if (source) registerObserverForFolderPreviewChanges();
}

void ODBrowserViewCore::setVisibleInContainer(bool visible) {
  // Set before the previews are validated, so code reached from there already sees the view as
  // visible. Hiding the view requests nothing.
  visible_ = visible;
  if (visible) validateVisiblePreviewImages();
}

void ODBrowserViewCore::registerObserverForFolderPreviewChanges() {
  const auto source = dataSource();
  // previewObserver_ is 0 while nothing is registered. A second call therefore adds no second
  // observer, which would validate each item twice and leave one registration without a number to
  // remove it by.
  if (!source || previewObserver_) return;
  // The observer captures this weak token and not the view itself, as a notice can be handled on a
  // worker thread while the view is being destroyed.
  std::weak_ptr<ODBrowserViewCore*> alive = alive_;
  previewObserver_ = ODNotificationCenter::defaultCenter().addObserver(
      kODItemDidPreviewInvalid,
      ODNotificationCenter::InfoObserver([alive](const ODNotificationCenter::Notification& n) {
        const ODItem::Ptr* found = userInfoValue<ODItem::Ptr>(n.userInfo, kODItemKey);
        // A notice without an item, or with a null one, is dropped here, before anything is sent
        // to the main thread.
        if (!found || !*found) return;
        // The folders post from the preview workers; the view validates on the main thread.
        auto validate = [alive, item = *found] {
          // Checked when the block runs, not when it is queued: the view may be gone by then. The
          // item is captured by value and so stays alive until that moment.
          if (const auto view = alive.lock()) (*view)->validateItem(item);
        };
        if (isMainThread())
          validate();
        else
          performOnMainThread(validate);
      }),
      source.get());
}

void ODBrowserViewCore::unregisterObserverForFolderPreviewChanges() {
  if (!previewObserver_) return;
  ODNotificationCenter::defaultCenter().removeObserver(previewObserver_);
  previewObserver_ = 0;
}

void ODBrowserViewCore::reloadItems() {
  // Without a source the count keeps its former value; itemAtIndex asks for the source again and
  // answers null, so the old count leads to no item.
  if (const auto source = dataSource()) numberOfItems_ = source->numberOfItemsInBrowserView();
  // Tooltips are filed by item index and rectangle, and after a reload the same index can mean
  // another item.
  updateToolTipStorage();
}

ODItem::Ptr ODBrowserViewCore::itemAtIndex(std::int64_t index) const {
  // Tested against the count of the last reload, not the source's present one: items the source
  // gained since then are out of reach until reloadItems runs.
  if (!R::indexIsValid(index, numberOfItems_)) return nullptr;
  const auto source = dataSource();
  return source ? source->browserViewObjectAtIndex(long(index)) : nullptr;
}

std::int64_t ODBrowserViewCore::indexOfItem(const ODItem::Ptr& item) const {
  const auto source = dataSource();
  if (!item || !source) return kODBrowserNotFound;
  const long index = source->browserViewIndexOfObject(item);
  // The source may answer any negative number for an unknown item; callers here compare with
  // kODBrowserNotFound alone.
  return index < 0 ? kODBrowserNotFound : index;
}

ODItem::Ptr ODBrowserViewCore::itemForKey(const std::string& path) const {
  const auto source = dataSource();
  return source ? source->browserViewObjectForKey(path) : nullptr;
}

ODItem::Ptr ODBrowserViewCore::itemForResolvedPath(const std::string& path) const {
  const auto source = dataSource();
  return source ? source->browserViewObjectForResolvedPath(path) : nullptr;
}

ODItem::Ptr ODBrowserViewCore::itemByPath(const std::string& path) const {
  const auto source = dataSource();
  return source ? source->browserViewLocateObjectByPath(path) : nullptr;
}

void ODBrowserViewCore::enumerateItemsUsingBlock(const std::function<void(const ODItem::Ptr&, long, bool*)>& block) const {
  if (const auto source = dataSource()) source->browserViewEnumerateItemsUsingBlock(block);
}

void ODBrowserViewCore::setRootItem(const ODItem::Ptr& item) {
  if (const auto source = dataSource()) source->setCurrentItem(item);
}

std::vector<ODItem::Ptr> ODBrowserViewCore::allItems() const {
  std::vector<ODItem::Ptr> items;
  // Indexes that yield no item are skipped, so a position in the result need not be the item's
  // index in the view.
  for (std::int64_t i = 0; i < numberOfItems_; ++i)
    if (auto item = itemAtIndex(i)) items.push_back(std::move(item));
  return items;
}

ODItem::Ptr ODBrowserViewCore::rootItem() const {
  const auto source = dataSource();
  return source ? source->currentItem() : nullptr;
}

std::vector<ODItem::Ptr> ODBrowserViewCore::selectedItemsInOrder() const {
  std::vector<ODItem::Ptr> selected;
  // The shown list read once: a flat view walks 100,000 items at each selection change.
  const auto source = dataSource();
  const ODItemDataSource::Items items = source ? source->sortedItems() : nullptr;
  // Selection is a flag on each item and the view keeps no list of its own. The result is thus
  // built anew on each call, in the source's sorted order, and is empty without a source.
  if (!items) return selected;
  for (const ODItem::Ptr& item : *items)
    if (item && item->isSelected()) selected.push_back(item);
  return selected;
}

// Walks the whole shown list through firstItem, so a caller asking repeatedly should keep the
// answer.
bool ODBrowserViewCore::hasSelectedItems() const { return firstItem() != nullptr; }

ODItem::Ptr ODBrowserViewCore::firstItem() const {
  const auto selected = selectedItemsInOrder();
  return selected.empty() ? nullptr : selected.front();
}

// With nothing selected the shown folder itself is previewed; null only when there is no folder
// either.
ODItem::Ptr ODBrowserViewCore::previewItem() const {
  auto first = firstItem();
  return first ? first : rootItem();
}

namespace {
R::IsSelected selectedIn(const ODBrowserViewCore& view) {
  // One read of the shown list for the whole walk, not a look-up (the source's lock and a
  // copy of its list) at each of the view's indexes.
  const auto source = view.dataSource();
  ODItemDataSource::Items items = source ? source->sortedItems() : nullptr;
  // The list may have changed since the view's count was taken. With a count of 10 and a list of
  // 7, indexes 7 to 9 answer "not selected" rather than reading past the end; a null list gives 0,
  // so it is never dereferenced. Computed before the list is moved into the closure.
  const std::int64_t count = std::min<std::int64_t>(view.numberOfItems(), items ? std::int64_t(items->size()) : 0);
  return [items = std::move(items), count](std::int64_t i) {
    if (i < 0 || i >= count) return false;
    const ODItem::Ptr& item = (*items)[std::size_t(i)];
    return item && item->isSelected();
  };
}
}  // namespace

std::int64_t ODBrowserViewCore::firstSelectedItem() const {
  return R::firstSelectedIndex(numberOfItems_, selectedIn(*this));
}
std::int64_t ODBrowserViewCore::lastSelectedItem() const {
  return R::lastSelectedIndex(numberOfItems_, selectedIn(*this));
}
std::string ODBrowserViewCore::selectedItemsVerbose() const {
  return R::selectedItemsVerbose(numberOfItems_, selectedIn(*this));
}

std::uint64_t ODBrowserViewCore::dropAreaIndexForPath(const std::string& path) {
  const auto d = delegate();
  // Without a delegate the path is treated like one the delegate does not know.
  return R::dropAreaIndex(d ? d->browserViewIndexForPath(*this, path) : kODBrowserNotFound);
}

// Observers that filter by sender have to register this same ODBrowserViewCore pointer. A view
// with several base classes can have a different address as a widget, and a filter on that address
// would not match.
void ODBrowserViewCore::notifySelectionDidChange() {
  // Posted at once: every change is announced, and a notice never outlives its view.
  ODNotificationCenter::defaultCenter().postNotificationName(kODBrowserViewSelectionDidChangeNotification,
                                                             static_cast<const ODBrowserViewCore*>(this));
  // In load mode 2 the preview type of a file depends on whether it is selected, so a new
  // selection can call for other previews.
  validateVisiblePreviewImages();
}

void ODBrowserViewCore::setHighlightedIndex(std::int64_t index) {
  const std::int64_t old = highlightedIndex_;
  // Stored before the two cells are invalidated, so a repaint finds the new index. Going from 3 to
  // 5 redraws cell 3 without the highlight and cell 5 with it.
  highlightedIndex_ = index;
  if (old == index) return;
  invalidateItemWithIndex(old);
  invalidateItemWithIndex(index);
}

QSizeF ODBrowserViewCore::iconSize() {
  // Asked for once and kept; an answer with a zero width or height counts as not set and is asked
  // for again next time. getIconSize is answered by the deriving view, so this cannot be used from
  // the core's constructor.
  if (iconSize_.isEmpty()) iconSize_ = getIconSize();
  return iconSize_;
}

namespace {
std::int64_t creationModePreference() {
  return UserDefaults::standardUserDefaults().integerForKey("ODBrowserThumbnailsCreationMode");
}
}  // namespace

std::int32_t ODBrowserViewCore::effectiveLoadMode() const {
  // The setting is read only in load mode 3; the other modes pass 0 and spare the look-up.
  return R::effectiveLoadMode(loadMode_, loadMode_ == 3 ? creationModePreference() : 0);
}

std::uint32_t ODBrowserViewCore::previewTypeForItem(const ODItem::Ptr& item, std::int64_t creationMode) const {
  // The general type serves a missing item and is also the fallback for a file whose mode chooses
  // nothing. validateItems differs there: its fallback is the type of the item before.
  if (!item) return kODPreviewTypeAll;
  if (item->isFolder()) return R::folderPreviewType(item->hasCustomIcon());
  const std::int32_t mode = R::effectiveLoadMode(loadMode_, creationMode);
  return R::filePreviewType(mode, item->isSelected(), kODPreviewTypeAll);
}

void ODBrowserViewCore::validateItems(const std::vector<ODItem::Ptr>& items) {
  const QSizeF points = iconSize();
  const double scale = backingScaleFactor();
  // Sizes are compared and requested in pixels: icons of 128 by 128 points on a display of scale 2
  // need images of 256 by 256.
  const CGSize wanted{points.width() * scale, points.height() * scale};
  const std::int32_t mode = effectiveLoadMode();
  const bool reflection = needsReflection();
  // Kept from item to item: a mode that chooses nothing keeps the last type.
  std::uint32_t type = kODPreviewTypeAll;
  // Filled only when a stale file is met in mode 2, and then at most once per call, since reading
  // the selection walks the whole shown list.
  std::vector<ODItem::Ptr> selected;
  bool selectionRead = false;
  for (const auto& item : items) {
    if (!item) continue;
    const auto group = item->cacheGroup();
    // An item without a cache group, or with a cached object of another kind, counts as having no
    // record and gets a request.
    const auto record = group ? std::dynamic_pointer_cast<ODPreviewImage>(group->objectForKey(item->path())) : nullptr;
    // The item is asked first and may be handed a null record, so shouldInvalidatePreview has to
    // accept one. The size test comes last because it needs a record.
    const bool stale = item->shouldInvalidatePreview(record, mode, reflection) || !record ||
                       !record->hasImageFittedInSize(wanted);
    if (!stale) continue;
    if (item->isFolder()) {
      // Sets type for the folder's own request below and, in mode 1, first requests the previews
      // of files inside it. That nested run starts with a type of its own and leaves this one
      // alone.
      validatePreviewFiles(item, mode, type);
    } else {
      bool isSelected = false;
      if (mode == 2) {
        if (!selectionRead) selected = selectedItemsInOrder(), selectionRead = true;
        isSelected = std::find(selected.begin(), selected.end(), item) != selected.end();
      }
      type = R::filePreviewType(mode, isSelected, type);
    }
    // Written back into the running type, so a following file whose mode chooses nothing inherits
    // the adjusted value.
    type = adjustPreviewImageType(type);
    requestPreview(item, wanted, reflection, type);
  }
}

void ODBrowserViewCore::requestPreview(const ODItem::Ptr& item, CGSize size, bool reflection, std::uint32_t type) {
  // The identifier is the one the view reports as its preview queue, which ties the request to
  // this view.
  item->requestImageOfSize(size, reflection, type, identifier_);
}

void ODBrowserViewCore::validatePreviewFiles(const ODItem::Ptr& folder, std::int32_t mode, std::uint32_t& type) {
  // Assigned before the early return, because the caller uses it for the folder whether or not the
  // contents are looked at.
  type = R::folderPreviewType(folder->hasCustomIcon());
  if (folder->hasCustomIcon() || mode != 1) return;
  // The pictures a composed folder icon still lacks; they are files, so this ends here.
  if (auto* folderItem = dynamic_cast<ODFolderItem*>(folder.get())) validateItems(folderItem->filesForPreviewValidation());
}

void ODBrowserViewCore::validateItem(const ODItem::Ptr& item) {
  if (item) validateItems({item});
}

void ODBrowserViewCore::validateLayout() {
  // The frame comes first, as the rows that are visible depend on it.
  validateFrameSize();
  validateVisiblePreviewImages();
}

std::shared_ptr<ODPreviewImage> ODBrowserViewCore::previewImageAtIndex(std::int64_t index) const {
  const auto item = itemAtIndex(index);
  if (!item) return nullptr;
  // A cached record is returned as it is, even if its image is too small or stale; replacing it is
  // the work of validateItems.
  if (const auto group = item->cacheGroup())
    if (auto cached = std::dynamic_pointer_cast<ODPreviewImage>(group->objectForKey(item->path()))) return cached;
  // No record yet, so one is built from the item's own data and the cell has a name, dates and
  // label to show before any image exists. Every item at a valid index thus gets a record.
  auto record = std::make_shared<ODPreviewImage>();
  record->setPath(item->path());
  record->setName(item->displayName());
  if (!item->isFolder()) {
    record->setFileSize(item->fileSize());
    record->setForkSize(item->forkSize());
  }
  record->setFileLabelColor(item->labelColor());
  record->setFileCreationDate(item->fileCreationDate());
  record->setFileModificationDate(item->fileModificationDate());
  addValuesFromDatabaseCacheToPreviewImage(record, item);
  return record;
}

void ODBrowserViewCore::addValuesFromDatabaseCacheToPreviewImage(const std::shared_ptr<ODPreviewImage>& record,
                                                                 const ODItem::Ptr& item) const {
  if (!record || !item || item->isFolder()) return;
  if (!UserDefaults::standardUserDefaults().boolForKey("ODBrowserCacheOnDisk")) return;
  ODDatabaseManager* database = ODDatabaseManager::sharedManager();
  if (!database) return;
  const std::int32_t mode = effectiveLoadMode();
  // Passed to the database by address and stored in the record after the call, so the record
  // carries the type the database left there.
  std::uint32_t type = adjustPreviewImageType(R::filePreviewType(mode, item->isSelected(), kODPreviewTypeAll));
  // The cast is needed because iconSize fills its cached value on first use. The size here is in
  // points, while validateItems measures records in pixels, so on a display of scale 2 a record
  // found this way can still lead to a request.
  const QSizeF points = const_cast<ODBrowserViewCore*>(this)->iconSize();
  const ODDatabaseItem key = item->databaseItem();
  if (CGPtr<CGImage> image{database->copyCachedImageForItem(key, CGSize{points.width(), points.height()}, &type,
                                                            item->currentPageNumber())}) {
    record->setImage(image.get());
    record->setType(type);
    // Only a record that received an image enters the cache. One without is built again on the
    // next call, which gives the database another chance to supply the image.
    if (const auto group = item->cacheGroup()) group->setObject(record, item->path());
  }
  // Read whether or not an image was found.
  if (const auto info = database->fileInfoForItem(key)) record->setFileInfo(*info);
}

std::shared_ptr<ODPreviewImage> ODBrowserViewCore::defaultImage() {
  // One record for all views, so a change made to it would show up in each of them.
  static const auto shared = std::make_shared<ODPreviewImage>();
  return shared;
}

void ODBrowserViewCore::removeToolTipsForItemWithIndex(std::uint64_t itemIndex) {
  auto it = toolTipStorage_.find(itemIndex);
  if (it == toolTipStorage_.end()) return;
  // The item's storage is the only link to its tags, so the rectangles have to be erased before
  // the tags are cleared.
  it->second.enumerateToolTipTags([&](std::int64_t tag, ODBrowserCellPart, bool*) { toolTips_.erase(tag); });
  it->second.clearAllToolTipTags();
}

void ODBrowserViewCore::updateToolTipForRect(const QRectF& rect, ODBrowserCellPart part, std::uint64_t itemIndex) {
  const std::int64_t tag = nextToolTipTag_++;
  // The empty text makes toolTipAt ask for the part's general text when the pointer is there, so
  // the text follows the state at that moment.
  toolTips_[tag] = ToolTip{rect, part, {}};
  toolTipStorage_[itemIndex].setToolTipTagForPart(tag, part);
}

void ODBrowserViewCore::updateToolTipForRect(const QRectF& rect, ODBrowserCellPart part, std::uint64_t itemIndex,
                                             const std::string& text) {
  // One tooltip a part and item: the one the item had for the part goes.
  auto& storage = toolTipStorage_[itemIndex];
  // Erases from toolTips_ while walking the item's tags, which are a separate container, so the
  // walk stays valid. If the part had tag 7 and the next number is 12, 7 leaves the map and 12 is
  // filed for the part.
  storage.enumerateToolTipTags([&](std::int64_t tag, ODBrowserCellPart p, bool*) {
    if (p == part) toolTips_.erase(tag);
  });
  const std::int64_t tag = nextToolTipTag_++;
  toolTips_[tag] = ToolTip{rect, part, text};
  storage.setToolTipTagForPart(tag, part);
}

std::string ODBrowserViewCore::toolTipAt(QPointF p) const {
  // The first rectangle containing the point wins, in the map's order. The point has to be in the
  // same coordinates as the rectangles handed to updateToolTipForRect.
  for (const auto& [tag, tip] : toolTips_)
    if (ODBrowserCellGeometry::pointInRect(p, tip.rect))
      return !tip.text.empty() ? tip.text : const_cast<ODBrowserViewCore*>(this)->toolTipStringForCellPart(tip.part);
  return {};
}

void ODBrowserViewCore::updateToolTipStorage() {
  // Cleared together, since the tags in one are the keys of the other. The tag counter runs on, so
  // an old tag cannot come to name a new tooltip.
  toolTips_.clear();
  toolTipStorage_.clear();
}

// ---- Command availability -------------------------------------------------------------------

ODItem::Ptr ODBrowserViewCore::onlySelected() const {
  // Null for no selection as well as for several items, so commands that need exactly one item
  // test only this.
  const auto selected = selectedItemsInOrder();
  return selected.size() == 1 ? selected.front() : nullptr;
}

bool ODBrowserViewCore::canMakeFolder() const {
  const auto root = rootItem();
  return root && root->allowAdd();
}

bool ODBrowserViewCore::canCopy() const {
  // One item that can be copied is enough; in a mixed selection the command stays available.
  for (const auto& item : selectedItemsInOrder())
    if (item->canBeCopied()) return true;
  return false;
}

bool ODBrowserViewCore::canCopyIPTCEXIFGPS() const {
  const auto item = onlySelected();
  return item && item->canBeCopied();
}

bool ODBrowserViewCore::canCopyGPS() const {
  const auto item = onlySelected();
  return item && item->hasGPS();
}

bool ODBrowserViewCore::canPaste(const ODBrowserPasteboardState& pb) const {
  // The shown folder has to accept additions too. The metadata pastes below look only at the
  // pasteboard and not at the selection.
  return canMakeFolder() && (pb.hasFileNames || pb.types.count("ODItemsPboardType"));
}
bool ODBrowserViewCore::canPasteIPTC(const ODBrowserPasteboardState& pb) const {
  return pb.types.count("com.quenbright.itemanpa") != 0;
}
bool ODBrowserViewCore::canPasteEXIF(const ODBrowserPasteboardState& pb) const {
  return pb.types.count("com.quenbright.itemexif") != 0;
}

bool ODBrowserViewCore::canTrashFiles() const {
  const auto root = rootItem();
  // A camera's files are deleted on the camera, when it can delete single files.
  if (root && root->isICA()) {
    // Here each item is asked, and one removable camera item is enough. In an ordinary folder the
    // permission of the folder decides and the items are not asked.
    for (const auto& item : selectedItemsInOrder())
      if (item->isICA() && item->canBeRemoved()) return true;
    return false;
  }
  return root && root->allowRemove() && hasSelectedItems();
}

bool ODBrowserViewCore::canMoveToEnclosingFolder() const {
  const auto root = rootItem();
  return root && root->parent() != nullptr;
}

bool ODBrowserViewCore::canDuplicateFiles() const { return canCopy() && canMakeFolder(); }
bool ODBrowserViewCore::canMakeAliasFiles() const { return canMakeFolder() && hasSelectedItems(); }

bool ODBrowserViewCore::canResolveAliasFile() const {
  const auto item = onlySelected();
  return item && item->isAlias();
}

bool ODBrowserViewCore::canEditFileName() const {
  const auto item = onlySelected();
  return item && item->canBeRenamed();
}

bool ODBrowserViewCore::canModifyFiles() const {
  // A single read-only item turns the answer to no. With nothing selected there is no objection
  // and the answer is yes, unlike canOperateFiles, which needs at least one suitable item.
  for (const auto& item : selectedItemsInOrder())
    if (!item->canBeWritten()) return false;
  return true;
}

bool ODBrowserViewCore::canOperateFiles() const {
  for (const auto& item : selectedItemsInOrder())
    if (!item->isLogical()) return true;
  return false;
}

bool ODBrowserViewCore::canShowFlatView() const {
  const auto root = rootItem();
  return root && !root->isLogical();
}

bool ODBrowserViewCore::canShowPackageContents() const {
  const auto item = onlySelected();
  return item && item->isFolder() && item->isPackage();
}

bool ODBrowserViewCore::canUseSelectedFolder() const {
  const auto item = onlySelected();
  return item && item->isFolder() && !item->isPackage();
}

bool ODBrowserViewCore::canUseSelectedFolderOrFile() const {
  // The bracket excludes only packages: a plain file passes, a plain folder passes, a folder that
  // is a package does not. One passing item is enough.
  for (const auto& item : selectedItemsInOrder())
    if (!item->isLogical() && (!item->isFolder() || !item->isPackage())) return true;
  return false;
}

namespace {
std::function<std::optional<std::string>(int)>& moveFolderPathProvider() {
  // Made on first use, so the provider can be set at any point of the program's start. It is
  // shared by all views.
  static std::function<std::optional<std::string>(int)> provider;
  return provider;
}
}  // namespace

void ODBrowserViewCore::setMoveFolderPathProvider(std::function<std::optional<std::string>(int)> provider) {
  moveFolderPathProvider() = std::move(provider);
}

void ODBrowserViewCore::validateMenu(ODBrowserMenu& menu, const ODBrowserPasteboardState& pb) const {
  for (auto& entry : menu) {
    if (entry.separator) continue;
    // Done before the test for an action, because an entry that only opens a submenu has none;
    // such an entry keeps its own enabled state.
    if (!entry.submenu.empty()) validateMenu(entry.submenu, pb);
    if (entry.action.empty()) continue;
    entry.enabled = validateMenuAction(entry.action, pb);
    // Emptied for an enabled entry, so a reason from an earlier validation does not stay with it.
    entry.why = entry.enabled ? std::string() : disabledMenuActionReason(entry.action);
    if (entry.action == "moveFolderMainAreaTo:") {
      const auto& provider = moveFolderPathProvider();
      // The tag picks the folder: tag 2 asks the provider for path 2. No provider, no path or an
      // empty path all give the placeholder title.
      const auto path = provider ? provider(int(entry.tag)) : std::nullopt;
      entry.title = path && !path->empty() ? *path : getLocalizedString("<undefined>");
    }
  }
}

bool ODBrowserViewCore::becomeFirstResponder() {
  if (const auto d = delegate()) d->browserViewIsChangingResponderState(*this, true);
  // After the delegate's call, so the repaint shows whatever the delegate changed. The answer is
  // true with or without a delegate.
  setNeedsDisplay();
  return true;
}

bool ODBrowserViewCore::resignFirstResponder() {
  if (const auto d = delegate()) d->browserViewIsChangingResponderState(*this, false);
  setNeedsDisplay();
  return true;
}

std::optional<ODBrowserMenu> ODBrowserViewCore::menuForEvent(QPointF point, const ODBrowserPasteboardState& pb) {
  // The order matters: a name being edited is committed while its item is still selected, then the
  // item under the pointer is selected, and only then is the menu built and validated, since both
  // can depend on the selection.
  stopNameEditing();
  selectItem(itemAtLocation(point), false);
  const auto d = delegate();
  auto menu = d ? d->contextMenuForBrowserView(*this) : std::nullopt;
  if (menu) validateMenu(*menu, pb);
  return menu;
}

bool ODBrowserViewCore::performMenuAction(const std::string& action, std::int64_t tag) {
  // False without a delegate, so the caller can tell that nothing handled the action.
  const auto d = delegate();
  return d && d->performBrowserViewMenuAction(*this, action, tag);
}

void ODBrowserViewCore::toggleQuickLook() {
  if (const auto d = delegate()) d->toggleQuickLookForBrowserView(*this);
}

std::string ODBrowserViewCore::disabledMenuActionReason(const std::string& action) {
  // Names are compared whole, colon included. A command that validateMenuAction can disable needs
  // an entry here too, or it is greyed out with an empty reason.
  if (action == "copy:") return awaitedStateText(ODAwaitedState::browserSelection);
  if (action == "copyIPTC:" || action == "copyEXIFForPaste:") return "Select one picture with metadata first";
  if (action == "copyEXIFGPSForPaste:" || action == "copyGPSForPaste:")
    return awaitedStateText(ODAwaitedState::gpsPosition);
  if (action == "pasteIPTC:") return "Copy a picture's IPTC data first";
  if (action == "pasteEXIF:") return "Copy a picture's EXIF data first";
  if (action == "pasteGPS:") return "Copy a picture's GPS position first";
  return {};
}

bool ODBrowserViewCore::validateMenuAction(const std::string& action, const ODBrowserPasteboardState& pb) const {
  if (action == "copy:") return canCopy();
  if (action == "copyIPTC:" || action == "copyEXIFForPaste:") return canCopyIPTCEXIFGPS();
  // Needs both tests: a picture that can be copied but has no position fails the second.
  if (action == "copyEXIFGPSForPaste:") return canCopyIPTCEXIFGPS() && canCopyGPS();
  if (action == "copyGPSForPaste:") return canCopyGPS();
  if (action == "pasteIPTC:") return canPasteIPTC(pb);
  if (action == "pasteEXIF:") return canPasteEXIF(pb);
  if (action == "pasteGPS:") return canPasteGPS(pb);
  // Names not listed stay enabled, so a new command is available until a rule for it is added
  // above.
  return true;
}

}  // namespace od
