// The image window's image-filter mode: the filter panel beside the picture, the chosen
// filter previewed on the canvas (its positions as points the user drags there), applied
// to the picture with one undo step, or left without a change.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace od {

class ODImageDocumentWindowController;

/// The stored form of a filter this large or larger is kept as the last filter only when
/// the user allows large ones ("ODRememberLargCIFilter").
inline constexpr std::size_t kLargeFilterArchiveBytes = 102400;
/// Whether the last filter's stored form, of the size in bytes, is kept for the next time.
inline bool keepsLastFilterArchive(std::size_t bytes, bool rememberLarge) {
  return bytes < kLargeFilterArchiveBytes || rememberLarge;
}

/// Effects › Image Filters…: enters the mode (nothing while another mode runs).
bool coreImageFilters(ODImageDocumentWindowController& window);
/// Applies the previewed filter (with undo) and leaves the mode; false without a filter.
bool applyImageFiltersMode(ODImageDocumentWindowController& window);
/// Applies the previewed filter (with undo), the mode staying on; false without a filter.
bool applyImageFiltersModeResult(ODImageDocumentWindowController& window);
/// Whether a filter is chosen in the running mode.
bool imageFiltersModeHasFilter(ODImageDocumentWindowController& window);
/// The window's picture was replaced while the mode runs: the filter previews on it.
void imageFiltersModeImageDidChange(ODImageDocumentWindowController& window);
/// The picture goes back to the colour mode it had before the mode turned it RGB (the
/// mode stays on); nothing once a filter was applied.
void imageFiltersModeTakeBackConversion(ODImageDocumentWindowController& window);
/// Leaves the mode without changing the picture (a conversion to RGB is taken back).
void endCIFilterMode(ODImageDocumentWindowController& window);
/// Whether the window shows its image-filter mode.
bool imageFiltersModeIsOn(ODImageDocumentWindowController& window);
/// A point dragged on the canvas: the filter's position (or a transform's origin) moves.
void imageFiltersModePointDidChange(ODImageDocumentWindowController& window, const std::vector<double>& vector,
                                    const std::string& key, bool affineOrigin);

}  // namespace od
