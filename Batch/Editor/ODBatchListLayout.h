// The rules of the batch list view without a toolkit: the frames of its panels (a header
// of 28 points over the function's settings view, 10 points of margin), the gap that
// opens where a drop would insert, the insertion index under a point, what a drop does,
// and the drag payloads ("ODBatchIndexPBoardType": the dragged panel's position as an
// archived index set; "ODBatchPropertiesPBoardType": an archived catalogue entry). All
// numbers are points in flipped coordinates (y grows downwards).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"

namespace od {

struct ODListRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  friend bool operator==(const ODListRect&, const ODListRect&) = default;
};

/// No insertion position: the largest signed 64-bit integer.
inline constexpr std::size_t kODNoInsertionIndex = std::size_t(std::numeric_limits<std::int64_t>::max());

inline constexpr const char* kODBatchIndexPBoardType = "ODBatchIndexPBoardType";
inline constexpr const char* kODBatchPropertiesPBoardType = "ODBatchPropertiesPBoardType";

/// One panel as the layout sees it.
struct ODBatchListPanel {
  bool hasSettingsView = true;
  double settingsHeight = 0;  ///< the settings view's own height
  bool collapsed = false;
};

class ODBatchListLayout {
 public:
  static constexpr double kHeaderHeight = 28;
  static constexpr double kGap = 28;  ///< the drop gap
  static constexpr double kMargin = 10;

  /// 28 without a settings view or when collapsed; else the settings height + 28.
  static double designedHeight(const ODBatchListPanel& panel);
  /// The settings view's frame inside a panel of the width.
  static ODListRect settingsViewFrame(double panelWidth, double settingsHeight);
  /// The close button's x inside a panel of the width.
  static double closeButtonX(double panelWidth, double closeButtonWidth) { return panelWidth - closeButtonWidth - 7; }
  /// A panel's header: its frame moved down by 5, 28 high.
  static ODListRect headerFrame(const ODListRect& panelFrame);
  /// The panel's drawn box: its bounds inset by 1 horizontally and 5 vertically, whole points.
  static ODListRect backgroundFrame(double panelWidth, double panelHeight);

  struct Result {
    std::vector<ODListRect> panelFrames;
    ODListRect listFrame;
  };
  /// Lays the panels out in a proposed frame (its x and y), the width being the scroll
  /// view's content width; inside a scroll view of the given height the list is never
  /// lower than that height.
  static Result layout(const std::vector<ODBatchListPanel>& panels, double x, double y, double contentWidth,
                       std::optional<double> scrollViewHeight, std::size_t insertionIndex);
  /// The position a drop at the point inserts at: before the first panel whose frame
  /// (grown by 10 above and below, and by the gap above the current insertion index)
  /// holds the point in its upper half, after it in its lower half; the count when no
  /// panel holds the point.
  static std::size_t insertionIndexForPoint(const std::vector<ODListRect>& panelFrames, std::size_t currentInsertion,
                                            double px, double py);
  /// The panel whose header holds the point.
  static std::optional<std::size_t> panelWithHeaderAt(const std::vector<ODListRect>& panelFrames, double px,
                                                      double py);
  /// The move target: the insertion index lowered by one for each dragged index below it.
  static std::size_t loweredTarget(std::size_t insertionIndex, const std::vector<std::size_t>& draggedIndexes);
};

// ---- Drops --------------------------------------------------------------------------------

enum class ODBatchDropPayload { ownIndex, catalogueEntry, other };
enum class ODBatchListDragOperation { none, move, copy };

/// What a drop over the list offers while it is entered (entered) or moves (not entered:
/// only while an insertion index is set).
ODBatchListDragOperation batchListDragOperation(ODBatchDropPayload payload, bool optionHeld, bool entered,
                                       bool insertionIndexSet);

// ---- Payloads -----------------------------------------------------------------------------

/// The keyed archive of an index set holding the position.
std::vector<std::uint8_t> batchIndexPayload(std::size_t position);
/// The position of an index payload: exactly one index, below the count; none for
/// anything else (damaged bytes, other classes, several or out-of-range indexes).
std::optional<std::size_t> positionFromBatchIndexPayload(const std::vector<std::uint8_t>& data, std::size_t count);
/// The keyed archive of a catalogue entry.
std::vector<std::uint8_t> batchEntryPayload(const ODBatch& entry);
/// The catalogue entry of a payload: one ODBatch of plain values, nothing else (a
/// category, an entry with an action record, foreign classes and damaged bytes are none).
std::shared_ptr<ODBatch> entryFromBatchEntryPayload(const std::vector<std::uint8_t>& data);

// ---- Rows of a function table ---------------------------------------------------------------

inline constexpr const char* kODBatchIndexesPBoardType = "ODBatchIndexesPBoardType";

/// The keyed archive of the dragged rows' index set (negative rows are left out).
std::vector<std::uint8_t> batchRowsPayload(const std::vector<long>& rows);
/// The dragged rows of a payload, ascending and each below the count; none for damaged
/// bytes, other classes, an empty set or an index outside the list.
std::optional<std::vector<std::size_t>> rowsFromBatchRowsPayload(const std::vector<std::uint8_t>& data,
                                                                 std::size_t count);
/// Moves the dragged rows (ascending, each below the size) as one block to a drop between
/// rows at `row` (0 ... size). Nothing moves when the first dragged row is `row` or
/// `row - 1` (a drop onto the row's own gap); otherwise the answer is the block's new
/// first index.
template <class T>
std::optional<std::size_t> moveDroppedRows(std::vector<T>& list, const std::vector<std::size_t>& dragged,
                                           std::size_t row) {
  if (dragged.empty() || row > list.size()) return std::nullopt;
  if (dragged.front() == row || dragged.front() + 1 == row) return std::nullopt;
  std::vector<T> moved;
  moved.reserve(dragged.size());
  for (std::size_t i : dragged) moved.push_back(std::move(list[i]));
  for (auto it = dragged.rbegin(); it != dragged.rend(); ++it) list.erase(list.begin() + std::ptrdiff_t(*it));
  const std::size_t at = ODBatchListLayout::loweredTarget(row, dragged);
  list.insert(list.begin() + std::ptrdiff_t(at), std::make_move_iterator(moved.begin()),
              std::make_move_iterator(moved.end()));
  return at;
}

}  // namespace od
