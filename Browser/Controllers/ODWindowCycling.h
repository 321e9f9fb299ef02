// Cycling through the program's windows (Window > Next Window and Previous Window): the
// image windows and browser windows take turns in the order the program made them, not
// their order on the screen; panels, dialogs and other modules' windows are passed over.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace od {

/// The property a window's widget carries (true) when it takes part in the cycling.
inline constexpr const char* kCyclesThroughWindowsProperty = "odCyclesThroughWindows";

/// The index (in windows) of the window that becomes key: the next eligible one after
/// the key window, or the one before it, round the end; none while no eligible window
/// is key.
std::optional<std::size_t> cycledWindowIndex(const std::vector<bool>& eligible, std::optional<std::size_t> keyWindow,
                                             bool forward);
/// Whether there is another window to cycle to: two or more eligible ones. With one the
/// commands have nothing to do and are shown disabled.
bool windowsToCycleThrough(const std::vector<bool>& eligible);

}  // namespace od
