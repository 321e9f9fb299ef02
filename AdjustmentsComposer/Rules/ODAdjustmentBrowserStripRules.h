// The composer strip's arithmetic, free of widgets: one row of cells whose height is the
// strip's, as wide as its items need or its superview, arrow moves that wrap, and wheel
// movements of any direction that scroll sideways.
#pragma once

#include <cstdint>
#include <optional>

namespace od::ODAdjustmentBrowserStripRules {

/// The margin on each side of a cell.
inline constexpr double kDeltaCell = 3;
/// The preview type bit that asks for the picture with its unapplied adjustments.
inline constexpr std::uint32_t kPreviewWithAdjustmentsBit = 0x400;
/// The badges the strip shows: unapplied changes (4) and locked (32).
inline constexpr std::int64_t kIndicatorsMask = 36;

/// One column per item, at least one.
inline std::int64_t columnsCount(std::int64_t items) { return items > 1 ? items : 1; }
/// The cell's zoom: the image height a cell of the strip's height holds, over the
/// default icon height plus 4.
double zoomFactor(double imageHeightForCell, double defaultIconHeight);
/// The strip's width: its cells' when wider than the superview, else the superview's.
double frameWidth(double cellWidth, std::int64_t items, double superviewWidth);
/// The index the right arrow selects: after the last selected one, the last wrapping to
/// the first; the first without a selection; nothing without items.
std::optional<std::int64_t> moveRightTarget(std::optional<std::int64_t> lastSelected, std::int64_t items);
/// The left arrow's: before the first selected one, the first wrapping to the last; the
/// first without a selection; nothing without items.
std::optional<std::int64_t> moveLeftTarget(std::optional<std::int64_t> firstSelected, std::int64_t items);
/// The visible x after a wheel movement: every delta, times the line scroll, moves the
/// strip sideways (a downward movement, negative, moves it right).
double scrolledX(double visibleX, double deltaX, double deltaY, double deltaZ, double lineScroll);

}  // namespace od::ODAdjustmentBrowserStripRules
