// Renders a picture package: a page of the layout's size at a resolution and colour
// mode, each zone showing its picture by the zone picture rule. Each distinct file is
// loaded once, however many zones show it, and released before the next one is loaded.
// Runs on a worker thread; the layout given is the job's own copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "CollageMaker/PicturePackage/ODPicturePackageLayout.h"

namespace od {

struct ODPicturePackageJob {
  ODPicturePackageLayoutPtr layout;  // a copy: the window may change while the job runs
  double resolution = 300;           // pixels per inch
  std::int64_t colorMode = 6;        // bits per pixel 2^(mode - 1)
};

struct ODPicturePackagePage {
  ODDataBridgePtr page;                  // none when the page could not be made or the job stopped
  std::vector<std::string> unreadable;   // files that could not be loaded (their zones stay empty)
  std::string leftOut;                   // the one notice naming each with its reason
  std::string failure;                   // why no page was made; empty otherwise
  bool stopped = false;
};

/// Pixel size of the page: each side converted at the resolution and rounded up.
CGSize picturePackagePagePixels(const ODPicturePackageLayout& layout, double resolution);
/// Bits per pixel of a colour mode (1 to 6 give 1, 2, 4, 8, 16, 32).
std::int64_t picturePackageBitsPerPixel(std::int64_t colorMode);

/// Renders the job. The progress function receives status texts ("Processing file: %@",
/// code -1) and percentages (k * (100 / N) truncated); its cancel byte stops the job
/// before the next zone, and then the page is discarded. The page's size is checked
/// against the memory budget before anything of that size is made.
ODPicturePackagePage renderPicturePackage(const ODPicturePackageJob& job, ProgressCallback progress,
                                          void* progressContext);

}  // namespace od
