// The rules of the duplicate search's dialogs without a toolkit: the progress dialogs'
// tolerance, step marks and histogram, and the results dialog's groups, pairs, texts,
// deletions, desktop aliases and automatic mode. The Qt dialogs show what these answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Browser/Duplicates/ODFindDuplicateSettings.h"
#include "Browser/Duplicates/ODFileComparator.h"

namespace od {

// ---- Progress ----------------------------------------------------------------------------

/// The comparator's tolerance for the similar search, scaled to the compare data the
/// settings make: x 24 with more memory, x 0.25 in grey, else the user's figure.
double similarSearchTolerance(const ODFindDuplicateSettings& settings);

/// What a step's row shows once the comparator has reached a step.
struct ODDuplicateStepMarks {
  /// Spinning indicator (started, none) and done mark per step.
  bool spinning[3] = {false, false, false};
  bool done[3] = {false, false, false};
};
/// The marks after the comparator announced the step (other steps change nothing).
void applyDuplicateStep(ODDuplicateStepMarks& marks, std::int64_t step);

/// The outline of a 512-bin histogram in a 512 x 512 box: points from (0, 0), up and down
/// each bin, to (511, 0); the tallest bin reaches 512. Empty without 512 bytes.
std::vector<std::pair<double, double>> histogramOutline(const std::optional<std::vector<std::uint8_t>>& data);
/// The grid lines behind the histogram: the positions of the vertical and horizontal
/// lines, measured from the box's origin.
struct ODCompareHistogramGrid {
  std::vector<double> xs, ys;
};
ODCompareHistogramGrid compareHistogramGrid(double width, double height);

// ---- Results -----------------------------------------------------------------------------

/// One side of the shown pair.
struct ODDuplicateSideTexts {
  std::string fileName, directory, pixels, fileSize, creationDate, modificationDate;
};

/// Who does the file work of the results dialog: the dialog sets these to the real
/// trash, file manager, error alert and operations palette; tests replace them.
struct ODDuplicateResultsServices {
  /// Moves one file to the trash or removes it; 0 or the failure's code.
  std::function<int(const std::string& path, bool toTrash)> removeFile;
  /// Shows the code's error.
  std::function<void(int code)> showError;
  /// Starts the operation that makes aliases of the files in the folder, renaming taken names.
  std::function<void(const std::vector<std::string>& files, const std::string& folder)> makeAliases;
  /// Starts the operation that trashes (or deletes) the files in the operations palette.
  std::function<void(const std::vector<std::string>& files, bool toTrash)> removeFiles;
  /// The desktop folder; the aliases' folder is made there.
  std::function<std::string()> desktopFolder;
  /// The preference "moveToTrashInsteadOfDelete".
  std::function<bool()> moveToTrash;

  /// The program's own: the freedesktop Trash, the file manager, the error alert, the
  /// operations palette and the session's desktop folder.
  static ODDuplicateResultsServices standard();
};

class ODFindDuplicateResults {
 public:
  struct Entry {
    ODFileGroup group;
    bool aliased = false;
  };

  explicit ODFindDuplicateResults(const std::vector<ODFileGroup>& groups,
                                  ODDuplicateResultsServices services = ODDuplicateResultsServices::standard());

  const std::vector<Entry>& groups() const { return groups_; }
  std::int64_t groupIndex() const { return groupIndex_; }
  std::int64_t pairIndex() const { return pairIndex_; }
  const std::string& pairIndexString() const { return pairIndexString_; }

  // The table: one row per group; "name" the first file's display name, "count" the
  // number of duplicates (files minus one).
  std::size_t numberOfRows() const { return groups_.size(); }
  std::optional<std::string> objectValue(const std::string& column, std::size_t row) const;

  /// Selects a group and a pair, each clamped to what exists (-1 when nothing does).
  void setGroupIndexPairIndex(std::int64_t group, std::int64_t pair);
  void forward() { setGroupIndexPairIndex(groupIndex_, pairIndex_ + 1); }
  void backward() { setGroupIndexPairIndex(groupIndex_, pairIndex_ - 1); }

  bool forwardActionAvailable() const;
  bool backwardActionAvailable() const { return pairIndex_ > 0; }
  bool deleteLeftActionAvailable() const { return pairIndex_ >= 0; }
  bool deleteRightActionAvailable() const { return pairIndex_ >= 0; }
  bool automaticModeActionAvailable() const { return !groups_.empty(); }
  bool isSelectedGroupAliased() const;

  const ODFileGroup* groupAtIndex(std::int64_t index) const;
  ODFileCompareWrapper::Ptr wrapperAtGroup(std::int64_t group, std::int64_t index) const;
  ODFileCompareWrapper::Ptr leftWrapper() const { return wrapperAtGroup(groupIndex_, pairIndex_); }
  ODFileCompareWrapper::Ptr rightWrapper() const { return wrapperAtGroup(groupIndex_, pairIndex_ + 1); }
  /// The distinct paths of the selected group, in its order.
  std::vector<std::string> currentFiles() const;

  /// The texts of a side (all empty without a wrapper).
  static ODDuplicateSideTexts sideTexts(const ODFileCompareWrapper* wrapper);

  /// Deletes (or trashes) the file and takes it out of its group; a group left with one
  /// file goes from the list. On failure the error is shown and nothing changes.
  bool deleteFileFromGroup(std::int64_t group, std::int64_t index);
  bool deleteLeft() { return deleteFileFromGroup(groupIndex_, pairIndex_); }
  bool deleteRight() { return deleteFileFromGroup(groupIndex_, pairIndex_ + 1); }

  /// The folder for aliases: "Duplicate files" on the desktop, else the first of
  /// "Duplicate files 1", "Duplicate files 2" ... that does not exist; kept once found.
  std::string duplicatesPath();
  /// Makes aliases of the selected group's files in that folder and marks the group;
  /// false (an error shown, the group unmarked) when the folder cannot be made.
  bool createAliasesOnDesktop();

  /// The files the automatic mode deletes: in every group all but the one kept (0 the
  /// largest, 1 the smallest, 2 the latest created, 3 the earliest created; the first
  /// on ties). Another mode gives none.
  std::vector<ODFileCompareWrapper::Ptr> filesToDeleteInMode(std::int32_t deleteMode) const;
  /// Starts one operation removing those files; false when there are none.
  bool deleteFilesInMode(std::int32_t deleteMode);

  /// Told after every change of the selection, the pair or the groups.
  void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

 private:
  std::vector<Entry> groups_;
  std::int64_t groupIndex_ = -1;
  std::int64_t pairIndex_ = -1;
  std::string pairIndexString_;
  std::optional<std::string> duplicatesPath_;
  ODDuplicateResultsServices services_;
  std::function<void()> changed_;
};

}  // namespace od
