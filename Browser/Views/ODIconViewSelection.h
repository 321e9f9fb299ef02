// The icon grid's selection rules, free of widgets: the rubber band's two state arrays
// (the selection when the drag started and the one the band makes), the strips of the
// view a band step changes, and where the arrow keys move in a grid that wraps.
#pragma once

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Browser/Views/ODIconViewLayout.h"

namespace od {

/// One rubber-band drag: the start selection of every item and the selection the band
/// makes, one byte per item. Idle (no arrays) outside a drag.
class ODBandSelection {
 public:
  using IsSelected = std::function<bool(std::int64_t)>;
  using SetSelected = std::function<void(std::int64_t, bool)>;

  /// Records the start selection of count items; false (and idle) when the arrays
  /// cannot be had.
  bool start(std::int64_t count, const IsSelected& isSelected);
  bool active() const { return start_ != nullptr && next_ != nullptr; }
  std::int64_t size() const { return size_; }
  /// Applies a band (in frame coordinates): every item changes to its start state,
  /// inverted where the band touches its cell. Only the items the arrays cover take
  /// part, however many the grid holds by now.
  void makeNewSelectionInRect(const ODIconViewGrid& grid, const ODEdgeInsets& insets, const QRectF& band,
                              const IsSelected& isSelected, const SetSelected& setSelected);
  /// Ends the drag: whether any item's selection differs from its start state.
  bool end(const IsSelected& isSelected);

 private:
  std::unique_ptr<std::uint8_t[]> start_, next_;
  std::int64_t size_ = 0;
};

/// The band between the drag's start and the pointer, half a point wider on each side.
QRectF bandRect(QPointF start, QPointF current);
/// The rectangle spanned by two points.
QRectF spannedRect(QPointF a, QPointF b);
/// The parts of the view that one band step changes, each grown by a point.
std::vector<QRectF> bandChangedRects(QPointF start, QPointF previous, QPointF current);

/// Where a plain arrow key moves the selection; none when there are no items or the
/// selected index is kODBrowserNotFound. first/last: the first and last selected index.
std::int64_t arrowRightTarget(std::int64_t last, std::int64_t count);
std::int64_t arrowLeftTarget(std::int64_t first, std::int64_t count);
std::int64_t arrowUpTarget(std::int64_t first, std::int64_t columns, std::int64_t count);
std::int64_t arrowDownTarget(std::int64_t last, std::int64_t columns, std::int64_t count);

/// What a shift arrow adds: the range and the item scrolled to; none when nothing is
/// added (the selection already reaches that end).
struct ODArrowExtension {
  std::int64_t from, to, scrollTo;
};
enum class ODArrowDirection { left, right, up, down };
std::optional<ODArrowExtension> arrowExtension(ODArrowDirection direction, std::int64_t first, std::int64_t last,
                                               std::int64_t columns, std::int64_t count);

}  // namespace od
