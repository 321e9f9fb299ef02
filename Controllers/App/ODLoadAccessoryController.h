// The rules of the open panels' accessory, without the toolkit. The base holds the
// chosen readable format (remembered in the preference lastOpenFileTypeIndex) and
// decides which files the panel lets the user pick under it: by the file's Finder type
// (from the "user.com.apple.FinderInfo" attribute where a file has one) or its
// extension. The document controller's accessory adds the preview button, enabled by a
// selection, which gives the selected files icon previews. The slide show's accessory
// adds the order of the show chosen from the panel: random, or from a first slide.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

/// How a slide show chosen in the panel starts.
struct ODSlideShowStartOrder {
  bool random = false;
  std::size_t firstSlideIndex = 0;
  /// A single chosen file starts the show of its folder at that file.
  bool checkOneFile = true;
  bool operator==(const ODSlideShowStartOrder&) const = default;
};

class ODSlideShowLoadAccessoryController final : public ODBaseLoadAccessoryController {
 public:
  /// The two settings, read from the preferences when asked ("ODUseRandomOrderForSlideShow"
  /// and the one-based "ODOrderForSlideShowIndex").
  static bool isRandomOrder();
  static std::int64_t startIndex();
  static void setRandomOrder(bool random);
  static void setStartIndex(std::int64_t index);

  /// The start the settings give: random order, or the slide startIndex - 1 with the
  /// one-file check (a stored index below 1 starts at the first slide).
  static ODSlideShowStartOrder startOrderFor(bool random, std::int64_t startIndex);
  static ODSlideShowStartOrder startOrder() { return startOrderFor(isRandomOrder(), startIndex()); }

  /// The extensions of the chosen format for the show's file filter; none (every
  /// readable file) for all formats or a format that takes any extension.
  std::optional<std::vector<std::string>> formatExtensions() const;
};

}  // namespace od
