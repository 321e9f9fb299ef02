// The four settings of the find-duplicates options dialog, kept in the shared
// preferences: what to look for, the similarity tolerance, the larger compare data and
// comparing in grey.
#pragma once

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

}  // namespace od
