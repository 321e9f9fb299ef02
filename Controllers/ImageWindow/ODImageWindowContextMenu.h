// The menu an image window shows on a secondary click in its image: items addressed by
// tags 100 to 144, each shown or hidden by the state of the image (selection, slice tool
// and slices, file, EXIF, IPTC, pages, embedded data), none at all while a special mode
// runs. Main thread only.
#pragma once

#include <cstdint>

class QMenu;

namespace od {

class ODImageDocumentWindowController;

struct ODContextMenuFacts {
  bool selection = false;
  bool imageInPasteboard = false;
  /// The current tool is the slice tool (25).
  bool sliceTool = false;
  bool slices = false;
  bool fileURL = false;
  bool exifEntries = false;
  bool exifThumbnail = false;
  bool exifCaptureDate = false;
  bool iptcURL = false;
  bool multipage = false;
  bool pdf = false;
  bool flirData = false;
  bool mp3Data = false;
  bool gifData = false;
};

/// Whether the item with the tag shows; items with tags outside the rules always show.
bool contextMenuTagShown(const ODContextMenuFacts& facts, std::int64_t tag);

/// The window's context menu with its items shown, hidden and enabled for now; null
/// while a special mode runs or the window has no image.
QMenu* contextMenuForImageView(ODImageDocumentWindowController& window);

}  // namespace od
