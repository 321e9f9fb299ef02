// The rules of the browser's two export dialogs without a toolkit: the picture-frame size
// (its range, the first size offered, what is stored on OK) and the photo-service crop
// (the preset ratios and their tags, the ratio range, the source and destination lists,
// the folders made for a destination, the landscape turn and the walk through the
// sources).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

// ---- Picture frame -----------------------------------------------------------------------

constexpr long kPictureFrameMinSide = 200;
constexpr long kPictureFrameMaxSide = 2000;

/// A side brought into 200 to 2000 pixels.
long clampedPictureFrameSide(long side);

/// The frame's size and fill choice: scaling 0 fills the frame (the picture cropped
/// centred), 1 fits the whole picture into it.
struct ODPictureFrameSettings {
  long width = 800;
  long height = 600;
  long scaling = 0;
};

/// The stored settings as the dialog shows them: a stored width of 0 becomes 800 and a
/// height of 0 becomes 600, both written back at once.
ODPictureFrameSettings preparedPictureFrameSettings();
/// Stores the settings, each side clamped to 200 to 2000.
void storePictureFrameSettings(const ODPictureFrameSettings& settings);
/// The renderer's mode: crop (true) for the fill choice.
inline bool pictureFrameCrops(long scaling) { return scaling == 0; }

// ---- Photo-service crop: ratios ----------------------------------------------------------

constexpr long kCropSideMin = 1;
constexpr long kCropSideMax = 4096;

long clampedCropSide(long side);
/// The preset tag (1 to 5) of the pair given shorter side first, 0 for any other pair.
int aspectRatioTagFromCrop(long shorter, long longer);
/// A preset's shorter and longer side; 0 for a tag that is no preset.
long cropAFromAspectRatioTag(int tag);
long cropBFromAspectRatioTag(int tag);
/// The pair with the larger value first.
std::pair<long, long> longerSideFirst(long a, long b);
/// The pop-up's title of a custom pair, "16 x 9".
std::string customRatioTitle(long a, long b);
/// The ratio a drawn rectangle keeps: (longer, shorter) for a picture wider than high,
/// else (shorter, longer).
CGSize cropProportionSize(long longer, long shorter, double imageWidth, double imageHeight);

/// The stored ratio (cropA, cropB) and its store, each side clamped to 1 to 4096.
std::pair<long, long> storedCropRatio();
void storeCropRatio(long a, long b);

// ---- Photo-service crop: what is cropped where ---------------------------------------------

/// A selected item as the crop command takes it.
struct ODCropSelectionItem {
  std::string path;
  bool isFile = false;
  bool isFolder = false;
};

struct ODCropLists {
  std::vector<std::string> sources, destinations;
};

/// The destination folder: the chosen folder with kind 1 when one is set, else "Cropped
/// Images" in the shown folder.
std::string cropDestinationFolder(long folderKind, const std::string& chosenFolder, const std::string& shownFolder);
/// Each selected file goes to the destination folder under its name; a selected folder,
/// only with subfolders included, gives every visible file of its whole tree, kept below
/// the folder's name and its relative path. Collecting stops once more than 9,999 pairs
/// are gathered (a folder's tree is always taken whole).
ODCropLists cropPhotoServiceLists(const std::vector<ODCropSelectionItem>& selection, const std::string& destinationFolder,
                                  bool includeSubfolders);

/// Makes the folder of the file with every missing folder above it; the nearest folder
/// that existed before (whose listing changed), or none when nothing had to be made or
/// the folders could not be made.
std::optional<std::string> makeFolderIfNeedForFile(const std::string& file);

// ---- Photo-service crop: the walk through the sources -------------------------------------

/// The crop rectangle's turn between landscape and portrait: the first switch keeps the
/// rectangle and gives the turned one, every later switch exchanges the current and the
/// kept rectangle. Choosing a preset ratio (and showing the dialog) starts over.
class ODCropLandscapeSwitch {
 public:
  /// The rectangle to show after a switch; turn gives the turned rectangle of the current.
  template <class Turn>
  CGRect switchRect(CGRect current, Turn&& turn) {
    if (!switched_) {
      saved_ = current;
      switched_ = true;
      return turn(current);
    }
    const CGRect shown = saved_;
    saved_ = current;
    return shown;
  }
  void reset() { switched_ = false; }
  bool isSwitched() const { return switched_; }

 private:
  CGRect saved_{};
  bool switched_ = false;
};

/// The position in the sources and the texts that follow it.
class ODCropSequence {
 public:
  explicit ODCropSequence(std::size_t count) : count_(count) {}
  std::size_t numberOfImages() const { return count_; }
  std::size_t index() const { return index_; }
  bool enabledPreviousButton() const { return index_ > 0; }
  bool enabledNextButton() const { return index_ + 1 < count_; }
  /// "Image 2 of 5".
  std::string infoString() const;
  /// One step on; false when none is left (the dialog then ends).
  bool advance();
  bool next();
  bool previous();
  /// A source that could not be opened and was copied instead of cropped.
  void noteCopiedUncropped(const std::string& path) { copied_.push_back(path); }
  const std::vector<std::string>& copiedUncropped() const { return copied_; }

 private:
  std::size_t count_ = 0, index_ = 0;
  std::vector<std::string> copied_;
};

/// The counter line's note for a source copied uncropped.
std::string copiedUncroppedText(const std::string& fileName);

// ---- Background exports: what a finished one tells ----------------------------------------

enum class ODBackgroundExport { dcf, appleTV, pictureFrame };

/// The end of a background export: the desktop notice (none for a stopped job) and the
/// folders whose listings changed, to be noted in every case.
struct ODExportJobEnd {
  std::string title, text;  // both empty: no notice
  std::vector<std::string> changedFolders;
};

/// "Export DCF", "Export for Apple TV" or "Prepare for Picture Frame Device" with
/// "Exported to "<destination>"". The DCF and TV exports change the destination, its
/// folder and that one's folder; the picture-frame job notes its folder itself.
ODExportJobEnd exportJobEnd(ODBackgroundExport kind, const std::string& destination, bool stopped);

}  // namespace od
