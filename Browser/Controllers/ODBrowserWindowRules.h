// The browser window's frame and its kept state without a toolkit: where a new window
// sits on the screen, the frame string kept in the user defaults, and the state a window
// leaves behind for the next launch (its folder, its root, its drop area), kept per
// window in "$XDG_STATE_HOME/Ordalith/Windows.plist".
//
// Rectangles here are in the desktop's coordinates: origin at the top-left, y downward.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

class UserDefaults;

struct ODBrowserRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool hasArea() const { return width > 0 && height > 0; }
  friend bool operator==(const ODBrowserRect&, const ODBrowserRect&) = default;
};

/// "{{x, y}, {w, h}}", as the frame is kept.
std::string browserStringFromRect(const ODBrowserRect& rect);
/// The frame of such a string; none when it does not parse or has no area (a window
/// without area would never be seen).
std::optional<ODBrowserRect> browserRectFromString(std::string_view text);
/// The frame cut to the visible area's size and, when it then sticks out on any side,
/// moved to the area's top-left corner.
ODBrowserRect fitBrowserFrame(ODBrowserRect frame, const ODBrowserRect& visible);

struct ODBrowserScreen {
  std::uint32_t displayID = 0;
  ODBrowserRect visibleFrame;
};

/// The screen for browser windows: the one whose identifier "ODBrowserPrimaryMonitor"
/// holds, else the main screen (the first of the list); none without screens.
std::optional<ODBrowserScreen> browserPrimaryScreen(const std::vector<ODBrowserScreen>& screens,
                                                    const UserDefaults& defaults);

/// The state of one window kept for the next launch.
struct ODBrowserRestorableState {
  bool isConvertAndModify = false;
  std::optional<std::string> convertAndModifyLeftPath;
  std::optional<std::string> convertAndModifyRightPath;
  std::optional<std::string> browserPath;
  std::optional<std::string> browserRootPath;
  std::vector<std::string> dropAreaContent;
  friend bool operator==(const ODBrowserRestorableState&, const ODBrowserRestorableState&) = default;
};

/// The keys in their order, paths as file URLs; the root path only when volume discovery
/// ("ODBrowserAutomaticVolumesDiscovery") is off.
PropertyValue encodeBrowserRestorableState(const ODBrowserRestorableState& state, const UserDefaults& defaults);
/// The state read back; a value of another kind counts as absent.
ODBrowserRestorableState decodeBrowserRestorableState(const PropertyValue& value);

/// The windows' kept states, by window identifier, in the order the windows opened.
class ODBrowserWindowsStore {
 public:
  /// "$XDG_STATE_HOME/Ordalith/Windows.plist" when that variable is an absolute path,
  /// else "$HOME/.local/state/Ordalith/Windows.plist".
  static std::string defaultPath();
  /// The store of the process (at the default path as it is now).
  static ODBrowserWindowsStore& shared();

  explicit ODBrowserWindowsStore(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  /// The kept states, oldest window first; nothing for a missing or damaged file.
  std::vector<std::pair<std::string, PropertyValue>> load() const;
  /// Keeps the window's state (replacing its earlier one) and writes the file at once.
  bool saveWindow(const std::string& identifier, const PropertyValue& state);
  /// Forgets the window and writes the file.
  bool removeWindow(const std::string& identifier);
  /// A new identifier, never handed out before in this process nor kept in the file.
  std::string makeIdentifier();
  /// Whether the identifier is one of this process's windows (made or restored here),
  /// rather than one an earlier run kept.
  bool isOwnWindow(const std::string& identifier) const { return ownIdentifiers_.count(identifier) != 0; }
  /// Counts the identifier as this process's (a restored window takes its kept one over).
  void adoptIdentifier(const std::string& identifier) { ownIdentifiers_.insert(identifier); }
  /// For tests: the store as the next run of the program finds it (no window its own).
  void forgetOwnIdentifiers() { ownIdentifiers_.clear(); }

 private:
  bool write(const std::vector<std::pair<std::string, PropertyValue>>& windows) const;
  std::string path_;
  std::uint64_t counter_ = 0;
  std::set<std::string> ownIdentifiers_;
};

/// The mark a running program leaves beside the windows' store
/// ("$XDG_STATE_HOME/Ordalith/Session.running", holding its process number) and removes
/// when it ends cleanly. A mark found at the start tells that the last session ended
/// without that (a crash, a kill): the windows it kept are then not reopened, since one
/// of them may be what brought it down.
class ODSessionMark {
 public:
  static std::string defaultPath();

  /// Starts this session: whether the last one ended cleanly (no mark, or the mark of a
  /// program still running under its number), then leaves this process's mark.
  static bool begin(const std::string& path);
  /// Ends this session cleanly: removes the mark when it is this process's own.
  static void end(const std::string& path);
};

}  // namespace od
