// The drop area's rules, free of the toolkit: the strip's one row of cells fitted to
// the visible area, the gap a drag opens, what a drag over the strip would do and the end of a drag that began in the strip.
#pragma once

#include <cstdint>

namespace od::ODDropViewRules {

/// The strip's layout for a number of cells over the visible area.
struct Frame {
  double cellWidth = 0;
  double cellHeight = 0;
  double width = 0;
  double height = 0;
  bool scroller = false;  // the horizontal scroller is shown
};

/// count: the cells (a gap counted); visibleWidth/visibleHeight: the clip area now;
/// scrollerWidth: the system's scroller; scrollerShown: whether it is shown now;
/// gridCellWidth/gridCellHeight: the item views' cell at their zoom. The cells are the
/// grid's, in one row: without a scroller while they fit the width, else beside one;
/// a strip lower than a cell scales the cells down to its height (their proportions
/// kept, so that the name under the picture keeps its room).
Frame frameFor(std::int64_t count, double visibleWidth, double visibleHeight, double scrollerWidth,
               bool scrollerShown, double gridCellWidth, double gridCellHeight);

/// The gap nearest to x (frame coordinates), clamped to [0, count].
std::int64_t gapIndex(double x, double cellWidth, double spacing, std::int64_t count);

/// What a drag would do: none without content, a move inside the strip when the source
/// allows it, a copy from elsewhere when the source allows copying (a drag from the
/// strip itself never copies).
std::uint32_t dragOperation(std::uint32_t sourceMask, bool hasContent, bool local);

/// A drag out of the strip takes its entries out when it ended with the delete operation
/// or outside every window of the program (the files are never touched).
bool removesDraggedEntries(std::uint32_t operation, bool endedOutsideEveryWindow);

}  // namespace od::ODDropViewRules
