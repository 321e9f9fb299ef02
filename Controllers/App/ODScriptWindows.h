// The application's windows as script objects: every open image and browser window
// with an id that no other window of the run gets, in the order of the screen (the
// window activated last first), each seen through an ODScriptWindow over its real
// window. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Scripting/ODApplicationScripting.h"
#include "Scripting/ODWindowScripting.h"

namespace od {

struct ODScriptWindowEntry {
  std::uint64_t id = 0;
  std::shared_ptr<ODScriptWindow> window;
};

/// The open windows, front to back.
std::vector<ODScriptWindowEntry> scriptWindowsFrontToBack();
/// The window with the id; null when it is closed or was never given.
std::shared_ptr<ODScriptWindow> scriptWindowWithId(std::uint64_t id);
/// The application as the script handlers of the application object see it.
ODScriptApplication& scriptApplication();
/// Starts following which window is activated (called once the application runs).
void startFollowingScriptWindowOrder();

}  // namespace od
