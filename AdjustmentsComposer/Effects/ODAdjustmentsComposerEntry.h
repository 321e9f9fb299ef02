// The way into the adjustments composer for the layers below its window (the browser's
// commands, the document controller's redirect and quit): the window installs the
// entries at start; before that they do nothing.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace od {

struct ODAdjustmentsComposerEntry {
  /// Shows the composer with the picture (its folder in the strip).
  std::function<void(const std::string& path)> openUrl;
  /// Shows the composer over the folder.
  std::function<void(const std::string& path)> openFolderUrl;
  /// Saves unsaved changes and waits for the composer's background work (quitting).
  std::function<void()> finishProcessing;
  /// Asked before quitting: false keeps the program running (the user cancelled the
  /// alert about changes to a file that cannot be written).
  std::function<bool()> mayTerminate;
  /// For the recovery copies: the name and extension of the copy of the unsaved changes
  /// (empty: nothing unsaved), and its write to a path: the photo with its adjustments,
  /// or the adjustments alone when the photo cannot be read any more.
  std::function<std::pair<std::string, std::string>()> unsavedChanges;
  std::function<bool(const std::string& path)> writeUnsavedChanges;
  /// The photo the unsaved changes are of (empty: none).
  std::function<std::string()> unsavedPhoto;
  /// Gives kept changes back: shows the composer with the photo, the adjustments of the
  /// kept copy (the photo with them) applied as its unsaved changes; `taken` runs once
  /// they are.
  std::function<void(const std::string& photo, const std::string& copy, std::function<void()> taken)>
      openWithKeptChanges;
};

ODAdjustmentsComposerEntry& adjustmentsComposerEntry();

}  // namespace od
