// Finding duplicate files in the shown folder: the four settings of the options dialog
// (kept in the shared preferences) and the exact search, which groups the folder's
// visible plain files, its subfolders' included, by size and then by content. Each group
// holds two or more files with equal bytes, in path order; the groups come in the order
// of their first paths. The search reads every candidate file: it runs on a worker and
// may be stopped between files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace od {

struct ODFindDuplicateSettings {
  /// 0 exact duplicates, 1 similar images.
  long findKind = 0;
  /// Kept as an integer: a fraction is cut off when stored.
  double duplicateTolerance = 0;
  long duplicateUseMoreMemory = 0;
  long compareGrayscale = 0;

  /// The settings of the shared preferences.
  static ODFindDuplicateSettings stored();
  void store() const;
};

using ODDuplicateGroups = std::vector<std::vector<std::string>>;

/// The groups of equal files below the folder. progress, when given, hears the number of
/// files read so far and the number of candidates; stop, when set, ends the search early
/// with the groups found so far.
ODDuplicateGroups exactDuplicateGroups(const std::string& folder, const std::atomic<bool>* stop = nullptr,
                                       const std::function<void(std::size_t, std::size_t)>& progress = {});

}  // namespace od
