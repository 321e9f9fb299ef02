// The rules of the browser's metadata pane and its dialogs, without a toolkit: the
// chooser's item lists and drags, the side-by-side columns, the selection frame's
// clamp, the load error view's box, the file info dialog's neighbours and options area,
// and the map link of a GPS position. The widgets forward to these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// The pasteboard type of dragged item codes.
inline constexpr const char* kODMetadataInfoPboardType = "ODMetadataInfoPboardType";

/// A keyed archive of an array of item codes.
std::vector<std::uint8_t> archivedMetadataCodes(const std::vector<long>& codes);
/// The codes of a dragged archive. Anything that is not an array of integers (another
/// program may put any archive under the type) gives none.
std::optional<std::vector<long>> unarchivedMetadataCodes(const std::vector<std::uint8_t>& data);

/// The chooser's two lists: the chosen codes being edited, and the catalogue's codes
/// not chosen, in catalogue order. A code the chosen list holds is never added again.
class ODMetadataChooserState {
 public:
  enum class Table { available, chosen, other };
  enum class DropOperation { above, on };

  ODMetadataChooserState() { updateAvailableItemsList(); }

  const std::vector<long>& choosenItems() const { return choosenItems_; }
  const std::vector<long>& availableItemsFiltered() const { return availableItemsFiltered_; }
  const std::vector<std::size_t>& draggingIndexes() const { return draggingIndexes_; }
  /// A copy of the chosen list.
  std::vector<long> choosenTags() const { return choosenItems_; }
  /// The list to edit; none empties it.
  void setChoosenTags(const std::optional<std::vector<long>>& tags);
  void updateAvailableItemsList();

  std::size_t numberOfRows(Table table) const;
  /// The display name of a row's code; empty for a code the catalogue lacks.
  std::string nameForRow(Table table, std::size_t row) const;

  /// Appends the available rows' codes (ascending row order); false without rows.
  bool addRows(std::vector<std::size_t> availableRows);
  /// Removes the chosen rows; false without rows.
  bool removeRows(std::vector<std::size_t> chosenRows);
  /// The delete keys: only the chosen table's rows go (true); other tables keep theirs.
  bool deleteRows(Table table, const std::vector<std::size_t>& rows);

  /// The drag data of the rows (remembering the chosen table's rows); none for another table.
  std::optional<std::vector<std::uint8_t>> writeRows(Table table, const std::vector<std::size_t>& rows);
  /// Only drops between rows, and none onto the available table.
  static bool validateDrop(Table table, DropOperation operation);
  /// Inserts the dropped codes at the row: a drag out of the chosen table itself moves
  /// its rows (the insertion index counts the dragged rows before the drop row out).
  /// False for another table, missing or refused data. The inserted rows, for selecting.
  bool acceptDrop(Table table, const std::optional<std::vector<std::uint8_t>>& data, std::size_t row,
                  bool fromChosenTable, std::vector<std::size_t>* insertedRows = nullptr);

 private:
  std::vector<long> choosenItems_;
  std::vector<long> availableItemsFiltered_;
  std::vector<std::size_t> draggingIndexes_;
};

// ---- Side-by-side columns ---------------------------------------------------------------

inline constexpr double kODMetadataColumnGap = 5;
/// The width of each of n columns in a container width (the whole width for none).
double metadataColumnWidth(double width, std::size_t n);
struct ODMetadataColumnFrame {
  int x, width;
};
/// The integral frames of the n columns (x rounded out, width rounded up to cover).
std::vector<ODMetadataColumnFrame> metadataColumnFrames(double width, std::size_t n);
/// The x of the n - 1 dashed separators.
std::vector<double> metadataSeparatorPositions(double width, std::size_t n);
/// The container's height: its tallest column, or the visible height below its origin.
double metadataContainerHeight(double tallestColumn, double superviewHeight, double originY);

/// A counter of nested blocks that never goes below 0.
class ODNotificationBlock {
 public:
  /// True when this block is the first (observation stops).
  bool block() { return count_++ == 0; }
  /// True when the last block went (observation resumes).
  bool unblock() {
    if (count_ > 0) --count_;
    return count_ == 0;
  }
  bool isBlocked() const { return count_ > 0; }

 private:
  int count_ = 0;
};

// ---- Geometry in points, y upward -------------------------------------------------------

struct ODMetaRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
  friend bool operator==(const ODMetaRect&, const ODMetaRect&) = default;
};
struct ODMetaPoint {
  double x = 0, y = 0;
  friend bool operator==(const ODMetaPoint&, const ODMetaPoint&) = default;
};

/// The selection frame's origin clamped into the constraints (zero: none): at most
/// maximum - size, then at least the minimum, so the minimum wins for a large frame.
ODMetaPoint validatedSelectionOrigin(ODMetaPoint origin, double width, double height, const ODMetaRect& constraints);
/// The frame's origin after a drag by (dx, dy) (dy as events give it, downward) with the
/// pointer now at pointer (superview coordinates): pinned to an edge the pointer was
/// beyond, else moved, then validated.
ODMetaPoint draggedSelectionOrigin(ODMetaPoint origin, double width, double height, ODMetaPoint pointer, double dx,
                                   double dy, const ODMetaRect& constraints);

/// Whether the image data's name and value rows stand as a two-column table in a column
/// of that width: only when the values' side keeps room for the widest word of any value
/// (names right-aligned in namesWidth, 6 points before the values); else each name
/// stands above its value, so a narrow column never shows a value a letter a line.
bool imageDataFitsTable(double width, double namesWidth, double widestValueWord);

struct ODLoadErrorLayout {
  ODMetaRect box;
  ODMetaPoint image, message;
};
/// The warning image over the message, 15 points apart, both at the box's left edge,
/// the box centred in the bounds.
ODLoadErrorLayout loadErrorLayout(const ODMetaRect& bounds, double imageWidth, double imageHeight, double messageWidth,
                                  double messageHeight);

// ---- The file info dialog -----------------------------------------------------------------

/// The file after (step 1) or before (step -1) current in files; none when current is
/// not there or has no such neighbour.
std::optional<std::string> neighbourFile(const std::vector<std::string>& files, const std::string& current, int step);
/// The window's frame (y upward, origin at its bottom) with the options area of height
/// h shown (growing downward, the bottom stopping at 0) or hidden.
ODMetaRect frameWithOptions(const ODMetaRect& frame, double h, bool shown);

// ---- GPS --------------------------------------------------------------------------------

/// The map service's address of a position: "…?q=<lat>,<lon>+(Image)", signed degrees
/// with 6 decimals and a point (direction 1 north or east, other south or west).
std::string gpsMapLink(double latitude, double longitude, long direction1, long direction2);

}  // namespace od
