// Renders a collage page at full resolution into a new image: the background, then every
// slide in stack order at full size with its crop, its border or frame mask and its
// shadow, turned about its centre. The job is a copy of the collage taken on the main
// thread, so the worker never reads what the window goes on editing. Pictures that do
// not load are left out and named in the result; a page too large for memory is refused
// before anything of its size is made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "CollageMaker/Model/ODCollageBackgrounds.h"
#include "CollageMaker/Model/ODCollageBorders.h"
#include "CollageMaker/Model/ODCollageLayout.h"

namespace od {

/// The slides' shadow as the collage makes it: offset in page points (y up) for an
/// unturned slide, blur radius in points, colour.
struct ODCollageRenderShadow {
  CGSize offset{};
  double blurRadius = 0;
  CGPtr<CGColor> color;
};

struct ODCollageRenderJob {
  std::string name;         // the collage's display name: the new image's base name
  CGSize pageSize{};        // page points, one point one pixel
  double resolution = 300;  // pixels per inch
  std::int64_t colorMode = 6;
  ODCollageCanvasBackgroundPtr background;  // none: nothing drawn under the slides
  ODCollageElementStack elements;           // in stack order, bottom first
  ODCollageSlideBorderPtr border;           // the active border
  std::optional<ODCollageRenderShadow> shadow;
  // What the border's width is measured by (kept alive for the job's copy of the border).
  std::shared_ptr<ODCollageBorderOwner> borderOwner;

  /// The job for the collage's current state: elements and background copied, the border
  /// copied with its width and loaded mask (a border that has none of its own draws as
  /// none). Call on the main thread.
  static ODCollageRenderJob snapshot(std::string name, CGSize pageSize, double resolution,
                                     const ODCollageCanvasBackgroundPtr& background,
                                     const ODCollageElementStack& elements, const ODCollageSlideBorderPtr& border,
                                     std::shared_ptr<ODCollageBorderOwner> borderOwner,
                                     std::optional<ODCollageRenderShadow> shadow);
};

struct ODCollageRenderResult {
  ODDataBridgePtr page;                 // none when refused, failed or stopped
  std::vector<std::string> unreadable;  // pictures left out (background first, then slides)
  std::string failure;                  // why no page was made; empty otherwise
  bool stopped = false;
};

/// Pixel size of a page: each side rounded up (1000.2 x 700 gives 1001 x 700).
CGSize collagePagePixels(CGSize pageSize);
/// Bits per pixel of a colour mode (6 gives 32).
std::int64_t collageBitsPerPixel(std::int64_t colorMode);
/// The shadow offset for a slide turned by -angle radians: (c w + s h, c h - s w) in
/// single precision, that is the offset turned with the slide.
CGSize correctedShadowOffsetForRotatedViewWithAngle(double angle, CGSize offset);

/// The side both of a picture's sides must still reach for the slide to draw from it
/// without enlarging: the drawn size over the crop's share of the picture (crop in unit
/// coordinates), whichever is larger, rounded up; 0 (the whole picture) for a size or
/// crop that gives no finite positive side.
std::int32_t collageSlideDecodeSide(CGSize drawnSize, CGRect crop);

/// Renders the job. Progress: the title "Processing file: %@" with code -1 before each
/// loaded picture, and the share handled (count * (100 / n), truncated) after each
/// element; the cancel byte stops before the next element or right after a title, and
/// then the page is dropped.
ODCollageRenderResult renderCollage(const ODCollageRenderJob& job, ProgressCallback progress, void* progressContext);

/// The notice for pictures left out ("%ld pictures could not be loaded" and their file
/// names); empty when every picture loaded.
std::string collageRenderNotice(const ODCollageRenderResult& result);

}  // namespace od
