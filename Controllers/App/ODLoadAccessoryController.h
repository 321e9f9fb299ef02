// The rules of the open panels' accessory, without the toolkit. The base holds the
// chosen readable format (remembered in the preference lastOpenFileTypeIndex) and
// decides which files the panel lets the user pick under it: by the file's Finder type
// (from the "user.com.apple.FinderInfo" attribute where a file has one) or its
// extension. The document controller's accessory adds the preview button, enabled by a
// selection, which gives the selected files icon previews. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Utils/OrderedDictionary.h"

namespace od {

class ODBaseLoadAccessoryController {
 public:
  virtual ~ODBaseLoadAccessoryController() = default;

  /// Takes the remembered format as the current one (the pop-up selects its tag).
  void setupFilterPopup();
  /// The pop-up chose the format with this tag: it becomes current and is remembered.
  void formatDidChanged(int tag);

  /// The chosen load format index; 1 stands for all readable formats.
  std::int32_t currentFileFormat() const { return std::int32_t(currentFileFormat_); }
  const ODOrderedDictionary* currentFormatDictionary() const { return currentFormatDictionary_; }

  static std::int32_t lastOpenFileTypeIndex();
  static void setLastOpenFileTypeIndex(std::int32_t index);

  /// Whether the panel lets the user pick the file or folder. On Linux no folder is a
  /// package, so every folder is enabled.
  bool shouldEnableFile(const std::string& path) const;

 private:
  void choose(int tag);
  std::int64_t currentFileFormat_ = 1;
  const ODOrderedDictionary* currentFormatDictionary_ = nullptr;
};

class ODLoadAccessoryController final : public ODBaseLoadAccessoryController {
 public:
  /// The preview button is enabled exactly while files are selected.
  static bool validatePreviewButton(std::size_t selectedCount) { return selectedCount > 0; }
  /// Gives every file an icon preview, in order; false when one could not be made.
  static bool createPreview(const std::vector<std::string>& paths);
};

}  // namespace od
