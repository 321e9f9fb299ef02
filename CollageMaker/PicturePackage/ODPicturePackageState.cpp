/*
 * Keeps layouts, page sizes, pictures and the current choice in step as the user changes any of
 * them. Changes to the set of layouts rebuild the page sizes, the chosen size narrows the layouts
 * on offer, and one of those becomes current. Pictures sit in the zones of the current layout and
 * are carried over when another replaces it, while the image list remembers the files themselves.
 * Layouts are told apart by pointer, not by name or content. The changed callback may run more
 * than once for a single action, since the methods call each other.
 */
#include "CollageMaker/PicturePackage/ODPicturePackageState.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace {

// The unit counts and the sides are compared exactly, in order: 8 x 10 inches matches neither 10 x
// 8 inches nor 8 x 10 centimetres.
bool sameSize(const ODPicturePackageLayout& layout, const ODLayoutPageSize& size) {
  return layout.unitType() == size.unitKind && layout.pageSize().width == size.size.width &&
         layout.pageSize().height == size.size.height;
}

// The error code overload turns a path that cannot be examined into false instead of an exception.
bool isExistingPlainFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// The list is made once, here; the other methods use it without a null check.
ODPicturePackageState::ODPicturePackageState() : imageList_(ODDropFolderItem::make(nullptr)) {}

void ODPicturePackageState::setLayouts(std::vector<ODPicturePackagePreset> presets,
                                       std::vector<ODPicturePackageLayoutPtr> builtIn) {
  layoutList_.clear();
  presetFiles_.clear();
  for (ODPicturePackagePreset& preset : presets) {
    if (!preset.layout) continue;
    layoutList_.push_back(preset.layout);
    // The layout is paired with its file so that a removal finds the file by the layout's
    // identity, whatever the name.
    presetFiles_.emplace_back(preset.layout, std::move(preset.file));
  }
  builtIn_ = std::move(builtIn);
  for (const ODPicturePackageLayoutPtr& layout : builtIn_)
    if (layout) layoutList_.push_back(layout);
  // From now on addItems may fill zones; before this it only collects files.
  loaded_ = true;
  rebuildPageSizes();
  // The rebuild may have kept an earlier choice, so the first size is set explicitly before the
  // layout is picked from it.
  selectedPageSize_ = pageSizes_.empty() ? std::nullopt : std::optional<std::size_t>(0);
  updateSelectedLayout();
  fillLayoutWithFirstImage();
  notify();
}

bool ODPicturePackageState::isBuiltIn(const ODPicturePackageLayoutPtr& layout) const {
  // Compares pointers: an equal copy of a built-in layout is not built in.
  return layout && std::find(builtIn_.begin(), builtIn_.end(), layout) != builtIn_.end();
}

void ODPicturePackageState::rebuildPageSizes() {
  // The chosen size stays chosen when it is still offered.
  std::optional<ODLayoutPageSize> chosen;
  // Remembers the size itself, not its index, because the new list may place it elsewhere: with a
  // smaller size added in front, index 1 becomes 2.
  if (selectedPageSize_ && *selectedPageSize_ < pageSizes_.size()) chosen = pageSizes_[*selectedPageSize_];
  pageSizes_ = packagePageSizesOf(layoutList_, customLayout_);
  selectedPageSize_.reset();
  if (chosen)
    for (std::size_t i = 0; i < pageSizes_.size(); ++i)
      if (pageSizes_[i].isEqualToPageSize(*chosen)) selectedPageSize_ = i;
  // Falls back to the first size; only an empty list leaves nothing chosen. The current layout is
  // left for the caller to update.
  if (!selectedPageSize_ && !pageSizes_.empty()) selectedPageSize_ = 0;
}

void ODPicturePackageState::selectPageSize(std::size_t index) {
  if (index >= pageSizes_.size()) return;
  selectedPageSize_ = index;
  updateSelectedLayout();
  notify();
}

std::vector<ODPicturePackageLayoutPtr> ODPicturePackageState::arrangedLayouts() const {
  std::vector<ODPicturePackageLayoutPtr> arranged;
  if (!selectedPageSize_ || *selectedPageSize_ >= pageSizes_.size()) return arranged;
  const ODLayoutPageSize& size = pageSizes_[*selectedPageSize_];
  for (const ODPicturePackageLayoutPtr& layout : layoutList_)
    if (sameSize(*layout, size)) arranged.push_back(layout);
  return arranged;
}

ODPicturePackageLayoutPtr ODPicturePackageState::customLayoutForSelectedPageSize() const {
  if (!customLayout_ || !selectedPageSize_ || *selectedPageSize_ >= pageSizes_.size()) return nullptr;
  return sameSize(*customLayout_, pageSizes_[*selectedPageSize_]) ? customLayout_ : nullptr;
}

// Only stores the layout and offers its page size; it does not become current here. A null pointer
// takes the custom layout away.
void ODPicturePackageState::setCustomLayout(ODPicturePackageLayoutPtr layout) {
  customLayout_ = std::move(layout);
  rebuildPageSizes();
  notify();
}

std::vector<ODPicturePackageState::MenuEntry> ODPicturePackageState::presetMenu() const {
  std::vector<MenuEntry> menu;
  const ODPicturePackageLayoutPtr custom = customLayoutForSelectedPageSize();
  const std::vector<ODPicturePackageLayoutPtr> arranged = arrangedLayouts();
  if (custom) {
    menu.push_back({MenuEntry::custom, getLocalizedString("Custom") + ": " + custom->name(), custom});
    // The separator is added only when presets follow it. A custom layout with two presets gives
    // six lines: custom, separator, two presets, separator, remove.
    if (!arranged.empty()) menu.push_back({MenuEntry::separator, std::string(), nullptr});
  }
  for (const ODPicturePackageLayoutPtr& layout : arranged) menu.push_back({MenuEntry::preset, layout->name(), layout});
  menu.push_back({MenuEntry::separator, std::string(), nullptr});
  menu.push_back({MenuEntry::removeCurrent, getLocalizedString("Remove Current Preset"), nullptr});
  return menu;
}

std::optional<std::size_t> ODPicturePackageState::presetMenuSelection() const {
  if (!currentLayout_) return std::nullopt;
  if (currentLayout_ == customLayout_) return 0;
  const std::size_t offset = customLayoutForSelectedPageSize() ? 2 : 0;
  const std::vector<ODPicturePackageLayoutPtr> arranged = arrangedLayouts();
  const auto it = std::find(arranged.begin(), arranged.end(), currentLayout_);
  if (it == arranged.end()) return std::nullopt;
  return offset + std::size_t(it - arranged.begin());
}

// A custom layout of the chosen size wins over the presets; with neither, there is no current
// layout.
void ODPicturePackageState::updateSelectedLayout() {
  if (customLayoutForSelectedPageSize()) {
    selectCustomPreset();
    return;
  }
  const std::vector<ODPicturePackageLayoutPtr> arranged = arrangedLayouts();
  replaceCurrentLayout(arranged.empty() ? nullptr : arranged.front());
}

void ODPicturePackageState::selectCustomPreset() {
  if (customLayout_) replaceCurrentLayout(customLayout_);
}

bool ODPicturePackageState::canRemoveCurrentPreset() const {
  if (!currentLayout_ || currentLayout_ == customLayout_ || isBuiltIn(currentLayout_)) return false;
  return std::find(layoutList_.begin(), layoutList_.end(), currentLayout_) != layoutList_.end();
}

bool ODPicturePackageState::removeCurrentPreset(const std::string& presetsFolder) {
  if (!canRemoveCurrentPreset()) return false;
  const ODPicturePackageLayoutPtr removed = currentLayout_;
  // Only the preset's own file goes, never a file named after its name.
  for (auto it = presetFiles_.begin(); it != presetFiles_.end(); ++it)
    if (it->first == removed) {
      removePackagePresetFile(it->second, presetsFolder);
      presetFiles_.erase(it);
      break;
    }
  std::erase(layoutList_, removed);
  // While the size still has a layout, it stays chosen. Otherwise the sizes are rebuilt first, so
  // that the vanished one is gone before a layout is picked. Either way the removed layout is
  // still current at that point, so its pictures move on to the next one.
  if (!arrangedLayouts().empty() || customLayoutForSelectedPageSize()) {
    updateSelectedLayout();
  } else {
    rebuildPageSizes();
    updateSelectedLayout();
  }
  notify();
  return true;
}

// The new preset goes to the head of the list but does not become current.
void ODPicturePackageState::addPreset(ODPicturePackagePreset preset) {
  if (!preset.layout) return;
  layoutList_.insert(layoutList_.begin(), preset.layout);
  presetFiles_.emplace_back(preset.layout, std::move(preset.file));
  rebuildPageSizes();
  notify();
}

std::vector<std::string> ODPicturePackageState::layoutNames() const {
  std::vector<std::string> names;
  names.reserve(layoutList_.size());
  for (const ODPicturePackageLayoutPtr& layout : layoutList_) names.push_back(layout->name());
  return names;
}

void ODPicturePackageState::selectPageSizeOf(const ODPicturePackageLayout& layout) {
  for (std::size_t i = 0; i < pageSizes_.size(); ++i)
    if (sameSize(layout, pageSizes_[i])) {
      selectedPageSize_ = i;
      return;
    }
}

void ODPicturePackageState::keepEditedLayout(const ODPicturePackageLayoutPtr& edited) {
  // Names and pictures do not count in this comparison, so an edit that only renames is dropped
  // here.
  if (!edited || (currentLayout_ && edited->isEqualToLayout(*currentLayout_))) return;
  customLayout_ = edited;
  customUnsaved_ = true;
  // The sizes must be rebuilt first, or the edit's own size could not be found and chosen.
  rebuildPageSizes();
  selectPageSizeOf(*customLayout_);
  replaceCurrentLayout(customLayout_);
  notify();
}

bool ODPicturePackageState::saveEditedLayoutAsPreset(const ODPicturePackageLayout& edited, const std::string& folder,
                                                     std::string* error) {
  // The copy must come before the current layout is cleared below, since the edit may be that very
  // layout. Later edits do not reach the preset either.
  const ODPicturePackageLayoutPtr preset = edited.copy();  // its zones carry the edit's pictures
  const std::string file = savePackagePreset(*preset, folder, error);
  if (file.empty()) return false;
  // The edit is the custom layout's own (or one made from it): kept now as a preset.
  if (customLayout_ && (currentLayout_ == customLayout_ || edited.isEqualToLayout(*customLayout_))) customUnsaved_ = false;
  layoutList_.insert(layoutList_.begin(), preset);
  presetFiles_.emplace_back(preset, file);
  rebuildPageSizes();
  // The old layout is cleared by hand: replaceCurrentLayout would push its pictures over those the
  // copy already carries.
  if (currentLayout_ && currentLayout_ != preset) currentLayout_->clearZoneImageList();
  currentLayout_ = preset;
  selectPageSizeOf(*preset);
  notify();
  return true;
}

void ODPicturePackageState::replaceCurrentLayout(const ODPicturePackageLayoutPtr& layout) {
  // Without this return, a partly filled layout chosen again would have its pictures moved to its
  // first zones.
  if (layout == currentLayout_) return;
  std::vector<ODPicturePackageZoneImagePtr> images;
  bool wasFull = false;
  if (currentLayout_) {
    images = currentLayout_->fetchZoneImageList();
    // Taken before the clearing; two pictures in two zones count as full, one in two does not.
    wasFull = images.size() == currentLayout_->zoneList().size();
    currentLayout_->clearZoneImageList();
  }
  currentLayout_ = layout;
  if (currentLayout_) currentLayout_->addImagesToZones(images, wasFull);
  notify();
}

// Null when the path is not listed, so paths must join the list before they can go into a zone.
ODPicturePackageZoneImagePtr ODPicturePackageState::zoneImageForPath(const std::string& path) {
  ODItem::Ptr item = imageList_->entryWithPath(path);
  return item ? std::make_shared<ODPicturePackageZoneImage>(std::move(item)) : nullptr;
}

bool ODPicturePackageState::addItems(const std::vector<ODItem::Ptr>& items) {
  std::vector<std::string> paths;
  for (const ODItem::Ptr& item : items)
    if (item && item->isFile() && isExistingPlainFile(item->url())) paths.push_back(item->url());
  if (paths.empty()) return false;
  const bool changed = imageList_->insertItemsWithPathes(paths, imageList_->count());
  if (loaded_) fillLayoutWithFirstImage();
  notify();
  return changed;
}

void ODPicturePackageState::fillLayoutWithFirstImage() {
  if (!currentLayout_ || imageList_->count() == 0) return;
  const std::string first = imageList_->itemAtIndex(0)->url();
  ODPicturePackageZoneImagePtr image;
  for (const ODPicturePackageZonePtr& zone : currentLayout_->zoneList()) {
    // Zones showing another file are overwritten; those already showing this one keep their
    // picture object.
    if (zone->image() && zone->image()->imagePath() == first) continue;
    if (!image) image = zoneImageForPath(first);
    zone->setImage(image);
  }
}

void ODPicturePackageState::addImagesWithPaths(const std::vector<std::string>& paths, const ODPicturePackageZonePtr& zone) {
  if (paths.empty()) return;
  imageList_->insertItemsNewOnlyWithPathes(paths, imageList_->count());
  if (!currentLayout_) {
    notify();
    return;
  }
  if (zone) {
    if (!zone->image() || zone->image()->imagePath() != paths.front()) zone->setImage(zoneImageForPath(paths.front()));
  } else if (paths.size() == 1) {
    ODPicturePackageZoneImagePtr image = zoneImageForPath(paths.front());
    for (const ODPicturePackageZonePtr& z : currentLayout_->zoneList())
      if (!z->image()) z->setImage(image);
  } else {
    std::size_t next = 0;
    for (const ODPicturePackageZonePtr& z : currentLayout_->zoneList()) {
      if (next >= paths.size()) break;
      if (z->image()) continue;
      // Only empty zones use up a path. With the second of four zones taken, three paths go to
      // zones one, three and four; surplus paths stay in the list only.
      z->setImage(zoneImageForPath(paths[next++]));
    }
  }
  notify();
}

void ODPicturePackageState::removeImageInZone(const ODPicturePackageZonePtr& zone) {
  if (!zone) return;
  // Only the zone is emptied; the file stays in the image list.
  zone->setImage(nullptr);
  notify();
}

void ODPicturePackageState::removeAllItems() { removeItems(imageList_->allItems()); }

void ODPicturePackageState::removeItems(const std::vector<ODItem::Ptr>& items) {
  if (!imageList_->removeItems(items)) return;
  listDidReload();
}

// Zones are matched by path, so a file used in several zones leaves all of them at once.
void ODPicturePackageState::listDidReload() {
  if (currentLayout_)
    for (const ODPicturePackageZonePtr& zone : currentLayout_->zoneList())
      if (zone->image() && !imageList_->entryWithPath(zone->image()->imagePath())) zone->setImage(nullptr);
  notify();
}

}  // namespace od
