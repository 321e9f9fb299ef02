// The preview picture that older Mac applications kept in a file's resource fork (here:
// its AppleDouble "._" companion): the 'PICT' resource 29876 or the first 'PICT', else
// the 'icns' resource -16455 or the first 'icns'.
#pragma once

#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODFastPreviewLoader {
 public:
  /// The picture fitted into the size (a new image); null when the preference ignores
  /// preview resources, the file has none, or the picture is smaller than the size both ways.
  static CGImageRef newCGImageFromResource(const std::string& path, CGSize size, bool flipped);
};

}  // namespace od
