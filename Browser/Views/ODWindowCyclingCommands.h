// Window > Next Window and Previous Window in Qt: the top-level windows in the order the
// program made them, those whose widget carries kCyclesThroughWindowsProperty taking turns.
#pragma once

class QMenu;

namespace od {

/// Makes the next (or previous) image or browser window key and brings it to the front.
void cycleThroughWindows(bool forward);
/// Adds the two commands (Ctrl+` and Ctrl+Shift+`) to a Window menu.
void addWindowCyclingCommands(QMenu* menu);

}  // namespace od
