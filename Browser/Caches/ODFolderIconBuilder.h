// A folder's icon made of up to five of its pictures: each on a white card with a thin
// grey edge and a soft shadow, turned by a few degrees and placed by a fixed layout for
// the number of pictures. Only pictures already in the memory caches or the thumbnail
// database are used; no file is read or decoded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Browser/Caches/ODDatabaseManager.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// What the builder asks of a folder: the files its icon may show (at most five, each with
/// a real preview in the cache), and where it keeps the files its icon was made of.
class ODFolderIconFolder {
 public:
  virtual ~ODFolderIconFolder() = default;
  virtual std::vector<ODDatabaseItem> previewFilesToBuildFrom() = 0;
  /// None clears them.
  virtual void setBuiltPreviewFiles(const std::optional<std::vector<std::string>>& paths) = 0;
};

/// The placement of one picture: its angle in degrees (counter-clockwise).
struct ODFolderIconPictureProperties {
  double angle = 0;
};

class ODFolderIconBuilder {
 public:
  static constexpr int maxPreviewImagesCount() { return 5; }

  /// The icon of the folder's cached pictures (a new image), or null when none is cached;
  /// records the files as the folder's preview files, or clears them.
  static CGImageRef newPreviewImageForFolder(ODFolderIconFolder& folder, CGSize size);
  /// The icon of 1 to 5 pictures; null for another count or an empty size.
  static CGImageRef newImageFromImages(const std::vector<CGImageRef>& images, CGSize size);
  /// Picture index (from 0) of count: its rectangle, without its card, before the turn about
  /// its centre; *properties gets its angle.
  static CGRect fitRectForImageAtIndex(int index, CGSize imageSize, ODFolderIconPictureProperties* properties,
                                       int unitsCount, CGSize iconSize);
  /// The largest size of the picture's proportions whose box turned by angle fits unit;
  /// the paddings get half the slack to the picture fitted upright. Zero for an empty picture.
  static CGSize fitSizeForImageSize(CGSize imageSize, CGSize unitMaxSize, double angle, double* xPadding,
                                    double* yPadding);
  /// The picture mirrored top to bottom (a new image); null for null.
  static CGImageRef newFlippedImageFromImage(CGImageRef image);
};

}  // namespace od
