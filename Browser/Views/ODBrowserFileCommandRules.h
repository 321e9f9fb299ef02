// The decisions of the browser view's file commands that need no widget: which paths are
// locked and what the user is told about them, the first free name for a new folder,
// and where the selection goes after items leave the view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od::ODBrowserFileCommandRules {

/// Locked as every part of the program counts it (isItemLocked): the immutable attribute,
/// or no write permission for the owner. A missing file is not locked.
bool isLocked(const std::string& path);

struct LockedSplit {
  std::vector<std::string> locked, unlocked;  // each in the given order
};
LockedSplit splitLocked(const std::vector<std::string>& paths);

/// The translated title and message of the locked-files alert; nothing when no path
/// is locked. Locked paths beside unlocked ones get the "some items" alert; a lone
/// locked path's message names its last component.
struct LockedAlert {
  std::string title, message;
};
std::optional<LockedAlert> lockedAlert(const LockedSplit& split);

/// The index that becomes the only selection after items left the view: the one after
/// the last formerly selected index, when there is one.
std::optional<std::int64_t> followingIndex(std::int64_t lastSelected, std::int64_t countAfter,
                                           std::int64_t removedBefore);

}  // namespace od::ODBrowserFileCommandRules
