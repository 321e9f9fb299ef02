// The image window's Edit commands: selecting, working on the selection, copying the
// selection or facts about the image to the general pasteboard, cutting, deleting and
// pasting pasteboard images at the mouse, at a chosen position, at nine placements, into
// the selection, into the alpha or green channel and as a film frame. The pixel work is
// the document data's; this file decides what the window collects from the pasteboard,
// which types it writes in which order, the text forms and the placement arithmetic.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

class QMenuBar;

namespace od {

class ODImageDocumentWindowController;

/// The options of an HTML image tag, as the preferences hold them.
struct ODHTMLCopyOptions {
  std::string pathPrefix;
  std::int64_t align = 0;
  bool border = false;
  std::int64_t borderValue = 0;
  std::int64_t hspace = 0;
  std::int64_t vspace = 0;
};

/// The image tag of a picture file with its size; the file name and prefix go into the
/// attribute with &, ", < and > escaped.
std::string htmlImageTag(const std::string& fileName, std::int64_t width, std::int64_t height,
                         const ODHTMLCopyOptions& options);
/// Where an image of the size pasted at the mouse lands: its centre under the mouse,
/// halves truncated toward zero.
CGPoint pastePointForMouse(CGPoint mouse, std::int64_t width, std::int64_t height);
/// The unapplied crop's edges (from the top-left) as a selection rectangle (bottom-up).
CGRect unappliedCropRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                         std::int64_t imageHeight);
/// The largest offset the paste-position dialog allows along a side: the side less 2,
/// never below 0.
std::int64_t largestPasteOffset(std::int64_t side);

/// Runs the clipboard or selection command; false when the action is none of them.
bool performClipboardAction(ODImageDocumentWindowController& window, std::string_view action, std::int64_t tag);
/// Whether the general pasteboard holds TIFF or PDF data.
bool pasteOfImagePossible();

/// What the paste at the mouse hands the document data, seen by a test before it goes
/// on (dragIntoTopLeft as it is during the call); none restores the plain call.
struct ODMousePaste {
  CGPoint point{};
  bool dragIntoTopLeft = false;
  bool hasRegion = false, hasRect = false, hasICC = false;
};
void setMousePasteObserver(std::function<void(const ODMousePaste&)> observer);

/// The Edit menu (tag 500) with Undo and Redo, the clipboard and selection commands.
void addEditMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
