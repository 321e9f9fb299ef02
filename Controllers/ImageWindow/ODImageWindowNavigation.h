// Stepping an image window through the other files of its folder: previous and next
// (with wrap-around and the first/last alerts), saving by the save options before a
// step, saving and stepping, and moving the file to the Trash and stepping on. The
// window's document is replaced in place by the next file's. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QMenuBar;

namespace od {

class ODImageDocumentWindowController;

/// The file the window steps to (direction -1 previous, +1 next); none for an untitled
/// image or when no other file of the folder qualifies.
std::optional<std::string> imageWindowStepPath(ODImageDocumentWindowController& window, int direction);

/// Runs "previousImage:", "nextImage:", "saveAndNextImage:" or "removeAndNextImage:";
/// false for any other action.
bool performNavigationAction(ODImageDocumentWindowController& window, std::string_view action);

/// Saves the image by the save options (format, location, label); false, after saying
/// why, when it could not be saved.
bool saveImageByOptions(ODImageDocumentWindowController& window);

/// Replaces the window's document by the file, after the document's close question;
/// the zoom is kept unless the default display behaviour applies.
void changeImageDataWithDataAtPath(ODImageDocumentWindowController& window, const std::string& path);

/// The Go menu: Previous Image, Next Image, Save and Next Image, Remove and Next Image.
void addGoMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
