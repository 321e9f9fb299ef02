#include "Browser/Views/ODBrowserViewCore.h"

#include <atomic>

#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"

namespace od {
namespace R = ODBrowserViewRules;

namespace {
std::atomic<long> viewCounter{0};
}

ODBrowserViewCore::ODBrowserViewCore() : identifier_("Browser View " + std::to_string(viewCounter++)) {}

ODBrowserViewCore::~ODBrowserViewCore() = default;

void ODBrowserViewCore::setDataSource(const ODItemDataSource::Ptr& source) {
  if (source == dataSource_.lock() && !dataSource_.expired()) return;
  dataSource_ = source;
  reloadItems();
}

void ODBrowserViewCore::reloadItems() {
  if (const auto source = dataSource()) numberOfItems_ = source->numberOfItemsInBrowserView();
  updateToolTipStorage();
}

ODItem::Ptr ODBrowserViewCore::itemAtIndex(std::int64_t index) const {
  if (!R::indexIsValid(index, numberOfItems_)) return nullptr;
  const auto source = dataSource();
  return source ? source->browserViewObjectAtIndex(long(index)) : nullptr;
}

std::int64_t ODBrowserViewCore::indexOfItem(const ODItem::Ptr& item) const {
  const auto source = dataSource();
  if (!item || !source) return kODBrowserNotFound;
  const long index = source->browserViewIndexOfObject(item);
  return index < 0 ? kODBrowserNotFound : index;
}

std::vector<ODItem::Ptr> ODBrowserViewCore::allItems() const {
  std::vector<ODItem::Ptr> items;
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
  if (const auto source = dataSource())
    source->browserViewEnumerateItemsUsingBlock([&](const ODItem::Ptr& item, long, bool*) {
      if (item && item->isSelected()) selected.push_back(item);
    });
  return selected;
}

bool ODBrowserViewCore::hasSelectedItems() const { return firstItem() != nullptr; }

ODItem::Ptr ODBrowserViewCore::firstItem() const {
  const auto selected = selectedItemsInOrder();
  return selected.empty() ? nullptr : selected.front();
}

ODItem::Ptr ODBrowserViewCore::previewItem() const {
  auto first = firstItem();
  return first ? first : rootItem();
}

namespace {
R::IsSelected selectedIn(const ODBrowserViewCore& view) {
  return [&view](std::int64_t i) {
    const auto item = view.itemAtIndex(i);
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
  return R::dropAreaIndex(d ? d->browserViewIndexForPath(*this, path) : kODBrowserNotFound);
}

void ODBrowserViewCore::setHighlightedIndex(std::int64_t index) {
  const std::int64_t old = highlightedIndex_;
  highlightedIndex_ = index;
  if (old == index) return;
  invalidateItemWithIndex(old);
  invalidateItemWithIndex(index);
}

std::uint32_t ODBrowserViewCore::previewTypeForItem(const ODItem::Ptr& item, std::int64_t creationMode) const {
  if (!item) return kODPreviewTypeAll;
  if (item->isFolder()) return R::folderPreviewType(item->hasCustomIcon());
  const std::int32_t mode = R::effectiveLoadMode(loadMode_, creationMode);
  return R::filePreviewType(mode, item->isSelected(), kODPreviewTypeAll);
}

std::shared_ptr<ODPreviewImage> ODBrowserViewCore::previewImageAtIndex(std::int64_t index) const {
  const auto item = itemAtIndex(index);
  if (!item) return nullptr;
  if (const auto group = item->cacheGroup())
    if (auto cached = std::dynamic_pointer_cast<ODPreviewImage>(group->objectForKey(item->path()))) return cached;
  auto record = std::make_shared<ODPreviewImage>();
  record->setPath(item->path());
  record->setName(item->displayName());
  if (!item->isFolder()) {
    record->setFileSize(item->fileSize());
    record->setForkSize(item->forkSize());
  }
  record->setFileLabelColor(item->labelColor());
  const auto facts = item->previewParentFacts();
  record->setFileCreationDate(facts.creationDate);
  record->setFileModificationDate(facts.modificationDate);
  return record;
}

void ODBrowserViewCore::removeToolTipsForItemWithIndex(std::uint64_t itemIndex) {
  auto it = toolTipStorage_.find(itemIndex);
  if (it == toolTipStorage_.end()) return;
  it->second.enumerateToolTipTags([&](std::int64_t tag, ODBrowserCellPart, bool*) { toolTips_.erase(tag); });
  it->second.clearAllToolTipTags();
}

void ODBrowserViewCore::updateToolTipForRect(const QRectF& rect, ODBrowserCellPart part, std::uint64_t itemIndex) {
  const std::int64_t tag = nextToolTipTag_++;
  toolTips_[tag] = ToolTip{rect, part};
  toolTipStorage_[itemIndex].setToolTipTagForPart(tag, part);
}

std::string ODBrowserViewCore::toolTipAt(QPointF p) const {
  for (const auto& [tag, tip] : toolTips_)
    if (ODBrowserCellGeometry::pointInRect(p, tip.rect))
      return const_cast<ODBrowserViewCore*>(this)->toolTipStringForCellPart(tip.part);
  return {};
}

void ODBrowserViewCore::updateToolTipStorage() {
  toolTips_.clear();
  toolTipStorage_.clear();
}

// ---- Command availability -------------------------------------------------------------------

ODItem::Ptr ODBrowserViewCore::onlySelected() const {
  const auto selected = selectedItemsInOrder();
  return selected.size() == 1 ? selected.front() : nullptr;
}

bool ODBrowserViewCore::canMakeFolder() const {
  const auto root = rootItem();
  return root && root->allowAdd();
}

bool ODBrowserViewCore::canCopy() const {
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
  for (const auto& item : selectedItemsInOrder())
    if (!item->isLogical() && (!item->isFolder() || !item->isPackage())) return true;
  return false;
}

bool ODBrowserViewCore::validateMenuAction(const std::string& action, const ODBrowserPasteboardState& pb) const {
  if (action == "copy:") return canCopy();
  if (action == "copyIPTC:" || action == "copyEXIFForPaste:") return canCopyIPTCEXIFGPS();
  if (action == "copyEXIFGPSForPaste:") return canCopyIPTCEXIFGPS() && canCopyGPS();
  if (action == "copyGPSForPaste:") return canCopyGPS();
  if (action == "pasteIPTC:") return canPasteIPTC(pb);
  if (action == "pasteEXIF:") return canPasteEXIF(pb);
  if (action == "pasteGPS:") return canPasteGPS(pb);
  return true;
}

}  // namespace od
