/*
 * Hands every caller the same entry, created on first use.
 */
#include "CollageMaker/PicturePackage/ODPicturePackageEntry.h"

namespace od {

ODPicturePackageEntry& picturePackageEntry() {
  static ODPicturePackageEntry entry;
  return entry;
}

}  // namespace od
