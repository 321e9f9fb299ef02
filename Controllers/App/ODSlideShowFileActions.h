// The file work a running show offers on its current slide, reached through the show's
// keys: the trash question, the rename dialog, the IPTC fields and the move folders.
#pragma once

namespace od {

class ODSlideShowController;

/// The move-folder bar's button of the move folder at the index: the current file is
/// moved, copied or aliased there as the stored operation type says (forceCopying turns
/// the move of type 3 into a copy). False when nothing was handed on (no current file,
/// or a folder that is undefined or not writable, which the move-folder controller
/// reports).
bool moveCurrentSlideToMoveFolder(ODSlideShowController& show, int index, bool forceCopying);

/// Gives the slide-show model the actions its keys call.
void installSlideShowFileActions();

}  // namespace od
