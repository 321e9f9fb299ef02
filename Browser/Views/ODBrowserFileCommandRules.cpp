/*
 * Sorts paths into locked and unlocked, picks the alert that fits the split, and works out which
 * index to select once items have left a view. The result of splitLocked is the input of
 * lockedAlert, which decides by how many paths fell on each side.
 */
#include "Browser/Views/ODBrowserFileCommandRules.h"

#include <limits>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Platform/CarbonCore/Files.h"

namespace od::ODBrowserFileCommandRules {

bool isLocked(const std::string& path) { return isItemLocked(path); }

LockedSplit splitLocked(const std::vector<std::string>& paths) {
  LockedSplit split;
  for (const std::string& p : paths) (isLocked(p) ? split.locked : split.unlocked).push_back(p);
  return split;
}

std::optional<LockedAlert> lockedAlert(const LockedSplit& split) {
  if (split.locked.empty()) return std::nullopt;
  // Some locked beside unlocked ones: the others are still trashed.
  if (!split.unlocked.empty())
    return LockedAlert{localized("Cannot delete some items"),
                       localized("Some of the files or folders that you are trying to delete are locked. Try "
                                 "unlocking these items, and then try again.")};
  // Reached only when no path is unlocked, so a count of one means the whole request was a single
  // locked item and its name can be shown.
  if (split.locked.size() == 1) {
    return LockedAlert{localized("Cannot delete item"),
                       localizedFormat("The file or folder \"%@\" that you are trying to delete is locked. Try "
                                       "unlocking this item, and then try again.",
                                       {lastPathComponent(split.locked.back())})};
  }
  return LockedAlert{localized("Cannot delete items"),
                     localized("The files or folders that you are trying to delete are locked. Try unlocking these "
                               "items, and then try again.")};
}


std::optional<std::int64_t> followingIndex(std::int64_t lastSelected, std::int64_t countAfter,
                                           std::int64_t removedBefore) {
  // The maximum is turned away before the addition below, because lastSelected + 1 would overflow
  // a signed integer, which is undefined behaviour.
  if (lastSelected < 0 || lastSelected == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  // The item after the last selected one moved up by the removed items at or before it.
  const std::int64_t index = lastSelected + 1 - removedBefore;
  // With 4 last selected, 2 removed and 8 left, the index is 3; with 9 last selected it is 8,
  // equal to the count, so nothing follows.
  if (index < 0 || index >= countAfter) return std::nullopt;
  return index;
}

}  // namespace od::ODBrowserFileCommandRules
