// The image windows the application keeps for the next launch: each open window with a
// file is noted with its picture's path, its zoom ("UIPreservationDisplayXFactor",
// "UIPreservationDisplayYFactor") and its slices ("UIPreservationSliceObjects"), beside
// the browser windows' kept states; a launch that opens no file of its own opens them
// again. The note is written whenever the zoom changes, when the window first shows and
// when the application quits; closing the window forgets it.
#pragma once

#include <string>

#include "Controllers/ImageWindow/ODImageWindowRestorableState.h"

namespace od {

class ODBrowserWindowsStore;
class ODDocumentController;
class ODImageDocumentWindowController;

/// "ImageWindows.plist" beside the browser windows' kept states.
std::string imageWindowsStorePath();
ODBrowserWindowsStore& imageWindowsStore();

/// Notes the window's state now (nothing for a window without a file, or while windows
/// are not restored).
void invalidateRestorableStateForWindow(ODImageDocumentWindowController& window);
/// The window is closed by the user: its note goes.
void forgetRestorableStateOfWindow(ODImageDocumentWindowController& window);
/// The window takes the kept zoom and slices.
void decodeRestorableStateForWindow(ODImageDocumentWindowController& window, const ODImageWindowRestorableState& state);
/// At launch: the image windows an earlier run kept are opened again, those whose file
/// is gone forgotten.
void restoreImageWindows(ODDocumentController& controller);
/// At a launch after a session that did not end cleanly: the kept image windows are
/// forgotten unopened.
void forgetEarlierImageWindows();

}  // namespace od
