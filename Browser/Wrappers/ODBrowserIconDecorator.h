// Film strips around the preview picture of a movie: the browser's cells draw a movie's
// frame between two strips of sprocket holes, along its longer side, while the user
// default "ODBrowserThumbnailFilmstripPreview" is on.
#pragma once

#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBrowserIconDecorator {
 public:
  /// The shared film strip picture (drawn once per process): its lower edge is the one
  /// that faces the frame.
  static CGImageRef filmstipImage();
  /// The picture for the preview type (bit 4: a movie frame), which the caller owns: the
  /// given picture with one more reference, or a new one with the strips around it.
  static CGImageRef newDecoratedImage(CGImageRef image, std::uint32_t previewType);
  /// The same with the strip given and the preference's answer (what the above reads).
  static CGImageRef newDecoratedImage(CGImageRef image, std::uint32_t previewType, CGImageRef strip, bool enabled);
};

}  // namespace od
