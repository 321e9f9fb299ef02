// The image window's toolbar: previous and next image, the two quarter turns, and the
// items that carry a menu (Share, Rating, Label). Their enabled state follows the
// toolbar rules of the window's validation. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QMenu;
class QToolBar;

namespace od {

class ODImageDocumentWindowController;

/// The Share menu's entries for the state: unsaved changes leave only the desktop's own
/// entry (e-mail); the photo services appear only while signed in.
struct ODShareEntry {
  std::string title;
  std::string action;
  bool enabled = true;
  /// Why an entry is disabled.
  std::string reason;
};
std::vector<ODShareEntry> shareMenuEntries(bool documentEdited, const std::vector<std::string>& signedInServices);

/// Adds the toolbar to the window (once).
QToolBar* addImageWindowToolbar(ODImageDocumentWindowController& window);

/// Sets the file's rating (0 to 5 stars) and its label (0 to 7) from the toolbar's menus:
/// on the image and in the file's metadata. False, after saying why, when the file could
/// not take it; a file another program holds is waited for off this thread, and a
/// failure after the wait is said then.
bool ratingDidChange(ODImageDocumentWindowController& window, std::int64_t rating);
bool fileLabelDidChange(ODImageDocumentWindowController& window, std::int64_t label);

}  // namespace od
