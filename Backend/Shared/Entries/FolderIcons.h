// The image as a folder's or file's custom icon: a 1,024 x 1,024 canvas of premultiplied
// ARGB, the current layer fitted into it (into the folder picture's box when a folder
// picture is drawn under it), its alpha kept.
#pragma once

#include <cstdint>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

inline constexpr std::int64_t kCustomIconSide = 1024;

/// Where an image of the size lies on the canvas, counted from the canvas's top left:
/// fitted into the box (x 70, y 300, 880 x 540 over a folder picture, else the whole
/// canvas) without enlarging, then, when smaller than the box both ways, enlarged to the
/// box's width (a landscape image) or height (any other) and centred again.
struct IconPlacement {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};
IconPlacement customIconPlacement(std::int64_t width, std::int64_t height, bool overFolderPicture);

/// The canvas for the document's current layer; the folder picture, when given, drawn
/// over the whole canvas first. Each image pixel that is not fully transparent replaces
/// the canvas pixel (no blending with the folder under it). Null when the document has
/// no image or the canvas cannot be made; the caller releases it.
CGContextRef makeDocCustomIconCanvas(ODDocumentData* document, CGImageRef folderPicture);

}  // namespace od
