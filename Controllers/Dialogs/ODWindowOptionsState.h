// The rules of the image window's options dialog without a window: the quick-working
// settings (what stepping to the next image does with an edited one, where and in which
// format the window's save writes, the label it gives, how remove-and-next removes, the
// zoom carried over, the fine rotation's grid and crop), their stores and defaults, the
// short format menu and the OK rule.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Dialogs/ODDialogStateSupport.h"

namespace od {

/// One item of the format menu: a format (tag its save-format number), a separator
/// (tag 0, no title) or "Show All" (tag kShowAllFormatsTag).
struct ODWindowOptionsFormatItem {
  int tag = 0;
  std::string title;
};

class ODWindowOptionsState : public ODDialogState {
 public:
  static constexpr int kShowAllFormatsTag = 93;
  /// Where the save-to folder is kept (the folder access store above this layer).
  struct FolderStore {
    std::function<std::optional<std::string>()> read;
    std::function<void(const std::optional<std::string>&)> write;
  };

  explicit ODWindowOptionsState(FolderStore folder = {}) : folder_(std::move(folder)) {}

  /// Reads every setting from its store.
  void load();
  /// Writes every setting back, then the folder (an empty one removes the stored entry).
  void store() const;

  bool isNextAndPreviousSaveFile() const { return nextAndPreviousSave_; }
  void setNextAndPreviousSaveFile(bool f) { change("isNextAndPreviousSaveFile", nextAndPreviousSave_, f); }
  /// 0 in place, 1 into "Modified", 2 the original into "Original", 3 the chosen folder.
  std::int64_t saveLocations() const { return saveLocations_; }
  void setSaveLocations(std::int64_t v);
  std::int64_t fileFormat() const { return fileFormat_; }
  void setFileFormat(std::int64_t v) { change("fileFormat", fileFormat_, v); }
  bool keepOriginalFileFormatIfPossible() const { return keepOriginal_; }
  void setKeepOriginalFileFormatIfPossible(bool f) { keepOriginal_ = f; }
  bool isChangeFileLabel() const { return changeLabel_; }
  void setChangeFileLabel(bool f) { change("isChangeFileLabel", changeLabel_, f); }
  std::int64_t fileLabel() const { return fileLabel_; }
  void setFileLabel(std::int64_t v) { change("fileLabel", fileLabel_, v); }
  bool deleteAndNextDelete() const { return deleteAndNextDelete_; }
  void setDeleteAndNextDelete(bool f) { change("deleteAndNextDelete", deleteAndNextDelete_, f); }
  bool applyDefaultDisplayBehaviour() const { return applyDefaultDisplay_; }
  void setApplyDefaultDisplayBehaviour(bool f) { change("applyDefaultDisplayBehaviour", applyDefaultDisplay_, f); }
  bool isShowGrid() const { return showGrid_; }
  void setShowGrid(bool f) { change("isShowGrid", showGrid_, f); }
  bool isCropWhiteAreas() const { return cropWhiteAreas_; }
  void setCropWhiteAreas(bool f) { change("isCropWhiteAreas", cropWhiteAreas_, f); }
  bool isKeepProportions() const { return keepProportions_; }
  void setKeepProportions(bool f) { change("isKeepProportions", keepProportions_, f); }

  const std::optional<std::string>& saveToPath() const { return saveToPath_; }
  void setSaveToPath(const std::optional<std::string>& path);

  /// OK is refused only for the chosen-folder location without a folder.
  bool enabledOKButton() const { return !(saveLocations_ == 3 && (!saveToPath_ || saveToPath_->empty())); }

  /// The save formats active in the save preferences sorted by name, a separator and
  /// "Show All"; with all, every format and no show-all item.
  static std::vector<ODWindowOptionsFormatItem> formatMenuItems(bool all);
  /// The menu was built: a stored format that it does not list gives way to the item
  /// the pop-up then shows (its first format), or 0 for a menu without formats.
  void followFormatMenu(const std::vector<ODWindowOptionsFormatItem>& items);

 private:
  template <class T>
  void change(const char* key, T& field, T value) {
    if (field == value) return;
    willChangeValueForKey(key);
    field = value;
    didChangeValueForKey(key);
  }

  FolderStore folder_;
  bool nextAndPreviousSave_ = false, keepOriginal_ = true, changeLabel_ = false, deleteAndNextDelete_ = false;
  bool applyDefaultDisplay_ = true, showGrid_ = true, cropWhiteAreas_ = true, keepProportions_ = true;
  std::int64_t saveLocations_ = 2, fileFormat_ = 3, fileLabel_ = 1;
  std::optional<std::string> saveToPath_;
};

}  // namespace od
