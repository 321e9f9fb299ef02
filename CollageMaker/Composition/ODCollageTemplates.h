// The collage window's template lists and frame masks without a toolkit: the predefined
// layouts (the resource "od_collage_presets.dat", a keyed archive of layout records), the
// six templates per layout kind (predefined entries of the page's orientation and slide
// count first, random layouts for the rest), and the frame masks found in the program's
// "Edges" folder and the user's "Edges" and "Edges and Frames" folders.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CollageMaker/Model/ODCollageLayout.h"

namespace od {

inline constexpr std::size_t kODCollageTemplateCount = 6;

using ODCollagePredefinedLayouts = std::vector<std::shared_ptr<ODCollageLayoutPersistentData>>;

/// The records of an archive of predefined layouts; empty when the bytes are no archive,
/// its root is no array, or (for the entries) an entry is no layout record with data.
ODCollagePredefinedLayouts decodeCollagePredefinedLayouts(const std::vector<std::uint8_t>& bytes);
/// The file's records; a missing, oversized or undecodable file gives none (an
/// undecodable one is logged, once per process).
ODCollagePredefinedLayouts loadCollagePredefinedLayouts(const std::string& path);
/// The program's own collection.
std::string collagePredefinedLayoutsPath();

/// Six new random layout data of the kind (0 freestyle, 1 mosaic) for the page.
std::vector<ODCollageLayoutDataPtr> prepareCollageTemplateList(std::int64_t type, CGSize pageSize,
                                                               std::size_t slideCount);
/// Refills the six places in order: the predefined entries of the kind whose orientation
/// (ratio >= 1 is landscape, square included) and count match, then random layouts. Each
/// place is replaced on its own through replace (index, new data), so a list shown by a
/// view keeps its six items; a list of another length is made six long first.
void refreshCollageTemplateList(std::vector<ODCollageLayoutDataPtr>& list, std::int64_t type,
                                const ODCollagePredefinedLayouts& predefined, CGSize pageSize, std::size_t slideCount,
                                const std::function<void(std::size_t index, const ODCollageLayoutDataPtr&)>& replaced = {});

/// One frame mask: the file's name without extension, its preview (at most 500 x 500
/// pixels) and the path as found (a link stays a link).
struct ODImageFileWithPreview {
  std::string fileName;
  CGPtr<CGImage> preview;
  std::string url;
};

/// The folders masks are looked for in, in order: the program's "Edges", then the
/// user's "Edges" and "Edges and Frames".
std::vector<std::string> collageFrameMaskFolders();
/// Walks the folders deeply (a missing folder gives nothing) and hands each mask to found
/// as soon as it is made, in walk order. Only regular files with an image extension, as
/// written, are opened, links only to files inside their folder; files that do not open
/// are skipped. Stops early when found answers false. Runs on any thread.
void scanCollageFrameMasks(const std::vector<std::string>& folders,
                           const std::function<bool(ODImageFileWithPreview)>& found);

/// A background load that hands its results to the main queue; dropping the last
/// reference stops the handing over (and a mask scan at its next file).
struct ODCollageBackgroundLoad {
  std::atomic<bool> cancelled{false};
};
using ODCollageBackgroundLoadPtr = std::shared_ptr<ODCollageBackgroundLoad>;

/// Reads the collection away from the main thread; loaded gets it on the main queue.
ODCollageBackgroundLoadPtr loadCollagePredefinedLayoutsAsync(std::string path,
                                                             std::function<void(ODCollagePredefinedLayouts)> loaded);
/// Scans the folders away from the main thread; each mask reaches found on the main
/// queue as soon as it is made, so a list grows one mask at a time.
ODCollageBackgroundLoadPtr loadFrameMaskImagesAsync(std::vector<std::string> folders,
                                                    std::function<void(ODImageFileWithPreview)> found);

}  // namespace od
