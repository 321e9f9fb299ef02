// Edges and frames without a window: which mask files a folder offers, and the geometry
// of the preview (the picture fitted into the view, the mask placed over it, moved and
// resized by the mouse). Rectangles are in the view's unflipped space (y upwards).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct ODEdgeMaskFile {
  std::string title;  // the path below the folder without its extension: "sub/name"
  std::string path;
};

struct ODEdgesAndFramesRules {
  /// At most this many masks are listed from one folder.
  static constexpr std::size_t kMaxMasks = 1000;
  /// Whether the extension (without its dot) is one of a picture file; exact comparison.
  static bool isImageFileExtension(const std::string& extension);
  /// The picture files under the folder and its subfolders, each folder's entries by name
  /// and a subfolder's entries where it stands. Symbolic links are not followed out of
  /// the folder (a linked folder is not entered; a linked file counts only when it lies
  /// inside); at most limit entries. A missing folder gives none.
  static std::vector<ODEdgeMaskFile> maskFilesInFolder(const std::string& folder, std::size_t limit = kMaxMasks);
  /// The folders masks come from, in order: "Edges" in the program's resources, then the
  /// user's "Edges" and "Edges and Frames" (those that can be named; missing ones too).
  static std::vector<std::string> maskFolders();
  /// The largest rectangle of aspect (width / height) inside r, centred.
  static CGRect fitAspect(CGRect r, double aspect);
};

/// The masked preview's placement: imageRect, maskRect and the drags.
class ODMaskedImageGeometry {
 public:
  enum Mode { none = 0, moving = 1, resizing = 2 };

  void setBounds(CGRect bounds) { bounds_ = bounds; }
  /// The preview picture's size; empty for none.
  void setImageSize(CGSize size) { image_ = size; }
  /// The mask's size (empty for none); the mask is placed afresh.
  void setMaskSize(CGSize size);
  bool hasMask() const { return mask_.width > 0 && mask_.height > 0; }

  /// The bounds inset by 1.5, fitted to the picture's aspect and centred.
  CGRect imageRect() const;
  /// The stored placement; a zero one becomes imageRect fitted to the mask's aspect.
  CGRect maskRect();
  Mode mode() const { return mode_; }

  void mouseDown(CGPoint p);
  /// False when there is no mask to drag (the event goes on to the view's own handling).
  bool mouseDragged(CGPoint p);
  void mouseUp();

 private:
  CGRect bounds_ = CGRectZero;
  CGSize image_{0, 0}, mask_{0, 0};
  CGRect maskRect_ = CGRectZero;
  CGPoint clickPoint_{0, 0}, originPoint_{0, 0};
  Mode mode_ = none;
};

}  // namespace od
