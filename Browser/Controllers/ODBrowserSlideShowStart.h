// How the browser starts a slide show of what the user sees: the list of paths and the
// start options from the sender (the toolbar pop-up or the menu, the clicked item of the
// folder tree's context menu, the drop area's context menu) and the browser's state, and
// the user defaults the start writes (whether it was random, the browser's sort order)
// so that the show and the next start from the pop-up follow the browser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od {

inline constexpr long kSlideShowClickedItemTag = 700;
inline constexpr long kSlideShowDropAreaTag = 800;
inline constexpr long kSlideShowRandomTag = 1;

/// What a start reads of the browser.
struct ODBrowserSlideShowState {
  /// The folder shown is a search-results or camera folder (its list is the browser's).
  bool currentIsVirtual = false;
  std::string currentPath;
  /// The resolved paths of the shown folder's sorted items, in order.
  std::vector<std::string> browserList;
  /// The current view's selected items (resolved paths) and their indexes in the sorted
  /// items (-1 when not there); all items instead of the selection for "all items".
  std::vector<std::string> chosen;
  std::vector<long> chosenIndexes;
  /// The clicked item of the context menu (tag 700).
  std::string clickedPath;
  bool clickedIsVirtual = false;
  /// The drop area's sorted items.
  std::vector<std::string> dropAreaPaths;
  std::int32_t sortMode = 0;
  std::int64_t sortDirection = 0;
};

struct ODBrowserSlideShowStart {
  std::vector<std::string> paths;
  bool useRandomOrder = false;
  bool isFromBrowser = false;
  std::size_t firstSlideIndex = 0;
  bool checkOneFile = true;
  bool isFromDropArea = false;
  /// The defaults to write: "ODSlideShowLastUseRandomOrder" (and the pop-up's tag),
  /// "ODSlideShowFileSortMode", "ODSlideShowFileSortDirection"; none leaves one alone.
  std::optional<bool> lastUseRandomOrder;
  std::optional<std::int32_t> fileSortMode;
  std::optional<std::int64_t> fileSortDirection;
};

/// The slide-show command's start for a sender with the tag; random only for tag 1.
ODBrowserSlideShowStart browserSlideShowStart(long tag, const ODBrowserSlideShowState& state);
/// The random command's start: random for the clicked item and the drop area (which
/// write no defaults); other senders as the slide-show command, without the direction.
ODBrowserSlideShowStart browserRandomSlideShowStart(long tag, const ODBrowserSlideShowState& state);
/// The full-screen and show-in-slide-show start over the state's chosen items
/// (selectionOnly: they are the selection, else all items), in the browser's order.
ODBrowserSlideShowStart browserSlideShowForBrowser(bool selectionOnly, const ODBrowserSlideShowState& state);

/// Writes the start's defaults.
void writeSlideShowStartDefaults(const ODBrowserSlideShowStart& start);

}  // namespace od
