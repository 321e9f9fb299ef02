// The picture package window's state without a toolkit: the known layouts (the user's
// presets first, then the built-in ones), the page sizes they come in and the one
// chosen, the presets of that size as the preset menu lists them, the current layout
// whose zones hold the chosen pictures, the "Custom" layout the editor leaves behind,
// and the image list (a drop folder of the gathered files). The window shows this state
// and sends the user's choices here; tests drive it directly. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODDropFolderItem.h"
#include "CollageMaker/PicturePackage/ODPicturePackageLibrary.h"

namespace od {

class ODPicturePackageState {
 public:
  ODPicturePackageState();

  /// Installs the layout list: the presets (with their files), then the built-in layouts;
  /// the page sizes are rebuilt, the first page size chosen, its first layout made
  /// current and filled with the list's first picture.
  void setLayouts(std::vector<ODPicturePackagePreset> presets, std::vector<ODPicturePackageLayoutPtr> builtIn);
  const std::vector<ODPicturePackageLayoutPtr>& layoutList() const { return layoutList_; }
  bool isBuiltIn(const ODPicturePackageLayoutPtr& layout) const;

  // Page sizes and presets.
  const std::vector<ODLayoutPageSize>& layoutPageSizeList() const { return pageSizes_; }
  std::optional<std::size_t> selectedPageSize() const { return selectedPageSize_; }
  /// A page size was chosen: the presets are filtered to it and its layout chosen.
  void selectPageSize(std::size_t index);
  /// The layouts of the chosen page size, in list order.
  std::vector<ODPicturePackageLayoutPtr> arrangedLayouts() const;
  /// The custom layout when its page size is the chosen one.
  ODPicturePackageLayoutPtr customLayoutForSelectedPageSize() const;
  const ODPicturePackageLayoutPtr& customLayout() const { return customLayout_; }
  void setCustomLayout(ODPicturePackageLayoutPtr layout);

  /// One line of the preset menu.
  struct MenuEntry {
    enum Kind { custom, separator, preset, removeCurrent } kind;
    std::string title;
    ODPicturePackageLayoutPtr layout;  // custom and preset lines
  };
  std::vector<MenuEntry> presetMenu() const;
  /// The menu line showing the current layout; none when it is not listed.
  std::optional<std::size_t> presetMenuSelection() const;
  /// "Remove Current Preset" applies: the current layout is a preset of the user's.
  bool canRemoveCurrentPreset() const;
  /// Deletes the current preset's own file and drops it from the list, then chooses the
  /// layout to show; false when the current layout is no preset of the user's.
  bool removeCurrentPreset(const std::string& presetsFolder);
  /// Adds a layout saved as a preset (its file given) at the head of the list.
  void addPreset(ODPicturePackagePreset preset);
  /// The names of every known layout (presets, then built-in ones) in list order.
  std::vector<std::string> layoutNames() const;

  // What the layout editor hands back.
  /// Leaving the editor with its copy: an edit equal to the current layout changes
  /// nothing; any other becomes the custom layout, its page size chosen and it made
  /// current (the pictures move into it).
  void keepEditedLayout(const ODPicturePackageLayoutPtr& edited);
  /// Saves a copy of the edit, named, as a new preset file in the folder (never over an
  /// existing file) and makes it the current layout with the edit's pictures. False with
  /// the reason in *error when the file cannot be written; then nothing changes.
  bool saveEditedLayoutAsPreset(const ODPicturePackageLayout& edited, const std::string& folder, std::string* error);
  /// The custom layout the editor left is not saved as a preset yet (it lives only here).
  bool hasUnsavedCustomLayout() const { return customLayout_ && customUnsaved_; }

  // The current layout.
  const ODPicturePackageLayoutPtr& currentLayout() const { return currentLayout_; }
  /// The pictures move over: when the old layout was full they repeat over every zone
  /// of the new one, otherwise each is used once.
  void replaceCurrentLayout(const ODPicturePackageLayoutPtr& layout);
  void selectPreset(const ODPicturePackageLayoutPtr& layout) { replaceCurrentLayout(layout); }
  void selectCustomPreset();

  // Pictures.
  const std::shared_ptr<ODDropFolderItem>& imageList() const { return imageList_; }
  /// Browser items that are existing plain files join the list (in order, a listed path
  /// moving to the end); with the layout list loaded, the first picture then fills the
  /// zones. True when the list changed.
  bool addItems(const std::vector<ODItem::Ptr>& items);
  /// Every zone not showing the list's first file gets it.
  void fillLayoutWithFirstImage();
  /// Paths chosen or dropped: they join the list (new ones at the end); with a zone the
  /// first goes into it; with none one path fills every empty zone, several fill the
  /// empty zones in order.
  void addImagesWithPaths(const std::vector<std::string>& paths, const ODPicturePackageZonePtr& zone);
  void removeImageInZone(const ODPicturePackageZonePtr& zone);
  void removeAllItems();
  void removeItems(const std::vector<ODItem::Ptr>& items);
  /// After the list changed: zones whose file left the list lose their picture.
  void listDidReload();

  /// Told after every change of what the window shows (layout, pictures, menus).
  std::function<void()> changed;

 private:
  void rebuildPageSizes();
  /// Chooses the page size of the layout's size and unit when it is offered.
  void selectPageSizeOf(const ODPicturePackageLayout& layout);
  void updateSelectedLayout();
  void notify() {
    if (changed) changed();
  }
  ODPicturePackageZoneImagePtr zoneImageForPath(const std::string& path);

  std::vector<ODPicturePackageLayoutPtr> layoutList_;
  std::vector<std::pair<ODPicturePackageLayoutPtr, std::string>> presetFiles_;
  std::vector<ODPicturePackageLayoutPtr> builtIn_;
  ODPicturePackageLayoutPtr customLayout_, currentLayout_;
  std::vector<ODLayoutPageSize> pageSizes_;
  std::optional<std::size_t> selectedPageSize_;
  std::shared_ptr<ODDropFolderItem> imageList_;
  bool loaded_ = false;
  bool customUnsaved_ = false;
};

}  // namespace od
