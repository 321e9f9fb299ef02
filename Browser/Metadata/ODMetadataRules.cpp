/*
 * Keeps the chooser's two lists in step, packs codes for drags, and does the arithmetic for
 * columns, selection rectangles, error layout and file stepping. The chosen list is the one that
 * gets edited; the available list is derived from it as the catalogue minus the chosen codes, so a
 * method that edits the first ends by rebuilding the second. A reorder by drag spans two calls:
 * writeRows remembers the dragged rows, and acceptDrop uses and then clears them. The functions
 * after the chooser are free-standing and keep no state.
 */
#include "Browser/Metadata/ODMetadataRules.h"

#include <algorithm>
#include <cmath>

#include "Metadata/GPS/MapServices.h"
#include "Metadata/Utilities/ODCustomMetadataTags.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

namespace {

// Drag data is small: a list of at most the catalogue's codes. Anything larger is no
// drag of ours.
constexpr std::size_t kMaximumDragBytes = 64 * 1024;

// std::unique drops only neighbouring repeats, hence the sort first: {3, 1, 3} becomes {1, 3}.
// Callers rely on the ascending order too, as they erase from the back.
std::vector<std::size_t> sortedUnique(std::vector<std::size_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace

// Codes are widened to 64 bits because long has 32 on some platforms; the reader below expects
// that integer type.
std::vector<std::uint8_t> archivedMetadataCodes(const std::vector<long>& codes) {
  PropertyValue::Array values;
  values.reserve(codes.size());
  for (const long c : codes) values.emplace_back(std::int64_t(c));
  return KeyedArchiver::archivedDataWithRootValue(PropertyValue(std::move(values)));
}

// All or nothing: one entry that is not an integer rejects the whole list. An archived empty list
// is valid and gives an empty vector, unlike the failures, which give no value. The size is
// checked before any decoding.
std::optional<std::vector<long>> unarchivedMetadataCodes(const std::vector<std::uint8_t>& data) {
  if (data.empty() || data.size() > kMaximumDragBytes) return std::nullopt;
  const std::optional<PropertyValue> root = KeyedUnarchiver::unarchiveValueWithData(data);
  // Points into root, which has to stay alive until the loop is done.
  const PropertyValue::Array* list = root ? root->asArray() : nullptr;
  if (!list) return std::nullopt;
  std::vector<long> codes;
  codes.reserve(list->size());
  for (const PropertyValue& v : *list) {
    const std::int64_t* code = v.asInteger();
    if (!code) return std::nullopt;
    codes.push_back(long(*code));
  }
  return codes;
}

// ---- The chooser ----------------------------------------------------------------------------

void ODMetadataChooserState::setChoosenTags(const std::optional<std::vector<long>>& tags) {
  if (tags && &*tags == &choosenItems_) return;
  // No list and an empty list both leave nothing chosen. A repeated code keeps its first place, so
  // {5, 3, 5} becomes {5, 3}.
  choosenItems_.clear();
  if (tags)
    for (const long code : *tags)
      if (std::find(choosenItems_.begin(), choosenItems_.end(), code) == choosenItems_.end())
        choosenItems_.push_back(code);
  updateAvailableItemsList();
}

// The result follows catalogue order, whatever the order of choosing. A chosen code that the
// catalogue lacks matches nothing here and has no effect.
void ODMetadataChooserState::updateAvailableItemsList() {
  availableItemsFiltered_.clear();
  for (const ODCustomMetadataTags::Item& item : ODCustomMetadataTags::sharedAvaliableItems())
    if (std::find(choosenItems_.begin(), choosenItems_.end(), item.code) == choosenItems_.end())
      availableItemsFiltered_.push_back(item.code);
}

std::size_t ODMetadataChooserState::numberOfRows(Table table) const {
  if (table == Table::chosen) return choosenItems_.size();
  if (table == Table::available) return availableItemsFiltered_.size();
  return 0;
}

std::string ODMetadataChooserState::nameForRow(Table table, std::size_t row) const {
  const std::vector<long>* list = table == Table::chosen      ? &choosenItems_
                                  : table == Table::available ? &availableItemsFiltered_
                                                              : nullptr;
  // An empty name thus has two causes: a row past the end, or a code without a catalogue entry.
  if (!list || row >= list->size()) return {};
  const std::string* name = ODCustomMetadataTags::nameForCode((*list)[row]);
  return name ? *name : std::string();
}

// The available list stays unchanged until the loop ends, so the row numbers hold throughout.
// Codes are appended in row order, not in order of selection: from {10, 20, 30}, rows {2, 0}
// append 10 and then 30.
bool ODMetadataChooserState::addRows(std::vector<std::size_t> availableRows) {
  availableRows = sortedUnique(std::move(availableRows));
  bool added = false;
  for (const std::size_t row : availableRows) {
    if (row >= availableItemsFiltered_.size()) continue;
    const long code = availableItemsFiltered_[row];
    if (std::find(choosenItems_.begin(), choosenItems_.end(), code) != choosenItems_.end()) continue;
    choosenItems_.push_back(code);
    added = true;
  }
  updateAvailableItemsList();
  return added;
}

// Erases from the back so that the remaining row numbers stay right. With {7, 8, 9, 10} and rows
// {1, 2}, 9 goes and then 8; from the front, 8 and then 10 would go. A removed code that the
// catalogue lacks ends up in neither list.
bool ODMetadataChooserState::removeRows(std::vector<std::size_t> chosenRows) {
  chosenRows = sortedUnique(std::move(chosenRows));
  bool removed = false;
  for (auto it = chosenRows.rbegin(); it != chosenRows.rend(); ++it) {
    if (*it >= choosenItems_.size()) continue;
    choosenItems_.erase(choosenItems_.begin() + std::ptrdiff_t(*it));
    removed = true;
  }
  updateAvailableItemsList();
  return removed;
}

bool ODMetadataChooserState::deleteRows(Table table, const std::vector<std::size_t>& rows) {
  if (table != Table::chosen) return false;
  removeRows(rows);
  return true;
}

std::optional<std::vector<std::uint8_t>> ODMetadataChooserState::writeRows(Table table,
                                                                            const std::vector<std::size_t>& rows) {
  const std::vector<long>* list = table == Table::chosen      ? &choosenItems_
                                  : table == Table::available ? &availableItemsFiltered_
                                                              : nullptr;
  if (!list) return std::nullopt;
  const std::vector<std::size_t> sorted = sortedUnique(rows);
  std::vector<long> codes;
  for (const std::size_t row : sorted)
    if (row < list->size()) codes.push_back((*list)[row]);
  // Kept for the reorder in acceptDrop. A cancelled drag leaves the rows behind, but the next drag
  // from the chosen table overwrites them, and drops from elsewhere do not use them.
  if (table == Table::chosen) draggingIndexes_ = sorted;
  return archivedMetadataCodes(codes);
}

// Codes go between rows, so a drop onto a row is refused.
bool ODMetadataChooserState::validateDrop(Table table, DropOperation operation) {
  return operation == DropOperation::above && table != Table::available;
}

bool ODMetadataChooserState::acceptDrop(Table table, const std::optional<std::vector<std::uint8_t>>& data,
                                        std::size_t row, bool fromChosenTable,
                                        std::vector<std::size_t>* insertedRows) {
  if (table != Table::chosen || !data) return false;
  // Decoded before anything is changed, so a refused drop leaves both lists as they were.
  const std::optional<std::vector<long>> codes = unarchivedMetadataCodes(*data);
  if (!codes) return false;
  std::vector<long> dropped;
  if (fromChosenTable) {
    // A reorder: take the dragged rows out, then insert them where the row was.
    std::size_t before = 0;
    // The target row was counted with the dragged rows still in place, so those above it must be
    // subtracted. With {1, 2, 3, 4, 5}, dragging rows 0 and 1 to row 4 gives before = 2; erasing
    // leaves {3, 4, 5}, the target becomes 2 and the list ends as {3, 4, 1, 2, 5}.
    for (const std::size_t i : draggingIndexes_)
      if (i < row) ++before;
    for (auto it = draggingIndexes_.rbegin(); it != draggingIndexes_.rend(); ++it)
      if (*it < choosenItems_.size()) choosenItems_.erase(choosenItems_.begin() + std::ptrdiff_t(*it));
    row = row >= before ? row - before : 0;
    dropped = *codes;
  } else {
    // Codes the list already holds stay where they are.
    for (const long c : *codes)
      if (std::find(choosenItems_.begin(), choosenItems_.end(), c) == choosenItems_.end() &&
          std::find(dropped.begin(), dropped.end(), c) == dropped.end())
        dropped.push_back(c);
  }
  // A row past the end means append; inserting beyond end() would be undefined.
  row = std::min(row, choosenItems_.size());
  choosenItems_.insert(choosenItems_.begin() + std::ptrdiff_t(row), dropped.begin(), dropped.end());
  // Positions after the insertion: two codes dropped at row 2 report {2, 3}.
  if (insertedRows) {
    insertedRows->clear();
    for (std::size_t i = 0; i < dropped.size(); ++i) insertedRows->push_back(row + i);
  }
  // The remembered rows describe the list before this drop and would point at other codes in the
  // new one.
  draggingIndexes_.clear();
  updateAvailableItemsList();
  return true;
}

// ---- Columns ----------------------------------------------------------------------------------

double metadataColumnWidth(double width, std::size_t n) {
  // Besides the division by zero, this avoids n - 1, which wraps to a huge number for an unsigned
  // 0.
  if (n == 0) return width;
  return (width - kODMetadataColumnGap * double(n - 1)) / double(n);
}

std::vector<ODMetadataColumnFrame> metadataColumnFrames(double width, std::size_t n) {
  std::vector<ODMetadataColumnFrame> frames;
  const double w = metadataColumnWidth(width, n);
  for (std::size_t k = 0; k < n; ++k) {
    // The integral rectangle: the smallest one of whole points that holds the column.
    const double x = double(k) * (w + kODMetadataColumnGap);
    // The right edge is rounded, not the width. A column at 100.7 of width 50.5 spans 100 to 152,
    // so it is 52 wide; rounding the width alone to 51 would cut it off at 151.
    const double left = std::floor(x), right = std::ceil(x + w);
    frames.push_back({int(left), int(right - left)});
  }
  return frames;
}

std::vector<double> metadataSeparatorPositions(double width, std::size_t n) {
  std::vector<double> xs;
  const double w = metadataColumnWidth(width, n);
  // One separator after each column but the last, so none for n of 0 or 1; k + 1 < n avoids
  // subtracting from an unsigned 0. A first column 50.3 wide puts its separator at 51 + 2 = 53.
  for (std::size_t k = 0; k + 1 < n; ++k) xs.push_back(std::ceil(w + double(k) * (w + kODMetadataColumnGap)) + 2);
  return xs;
}

// Fills the superview from originY on, or grows with the columns: with a superview of 500 and an
// origin of 20, a tallest column of 300 gives 480 and one of 600 gives 600.
double metadataContainerHeight(double tallestColumn, double superviewHeight, double originY) {
  return std::max(tallestColumn, superviewHeight - originY);
}

// ---- Geometry -----------------------------------------------------------------------------------

ODMetaPoint validatedSelectionOrigin(ODMetaPoint origin, double width, double height, const ODMetaRect& c) {
  // A zero rectangle means no limits. The lower bound is applied last, so a selection larger than
  // the rectangle sits at its low edge: width 150 in a rectangle from 0 to 100 gives min(x, -50)
  // and then 0.
  if (c.isZero()) return origin;
  origin.x = std::max(std::min(origin.x, c.x + c.width - width), c.x);
  origin.y = std::max(std::min(origin.y, c.y + c.height - height), c.y);
  return origin;
}

ODMetaPoint draggedSelectionOrigin(ODMetaPoint origin, double width, double height, ODMetaPoint pointer, double dx,
                                   double dy, const ODMetaRect& c) {
  // The pointer's place before this step; dy runs against the y axis, hence the plus. If that
  // place was outside, the selection is pinned to the edge and the step is not added. For a range
  // of 0 to 200, a selection 50 wide, pointer x 210 and dx 5, the previous x is 205 and the origin
  // becomes 150.
  const double previousX = pointer.x - dx, previousY = pointer.y + dy;
  if (previousX < c.x)
    origin.x = c.x;
  else if (previousX > c.x + c.width)
    origin.x = c.x + c.width - width;
  else
    origin.x += dx;
  if (previousY < c.y)
    origin.y = c.y;
  else if (previousY > c.y + c.height)
    origin.y = c.y + c.height - height;
  else
    origin.y -= dy;
  return validatedSelectionOrigin(origin, width, height, c);
}

// An exact fit counts: width 200 with names of 80 leaves 114, so a word of 114 fits and one of 115
// does not.
bool imageDataFitsTable(double width, double namesWidth, double widestValueWord) {
  return width - namesWidth - 6 >= widestValueWord;
}

ODLoadErrorLayout loadErrorLayout(const ODMetaRect& bounds, double imageWidth, double imageHeight, double messageWidth,
                                  double messageHeight) {
  // The box is centred, but message and image both start at its x, so the narrower one is not
  // centred within it. A 64 by 64 image and a 200 by 20 message in bounds of 400 by 299 at the
  // origin give a 200 by 99 box at (100, 100), with the image at y 135.
  ODLoadErrorLayout l;
  l.box.width = std::max(imageWidth, messageWidth);
  l.box.height = imageHeight + 15 + messageHeight;
  l.box.x = bounds.x + (bounds.width - l.box.width) / 2;
  l.box.y = bounds.y + (bounds.height - l.box.height) / 2;
  l.message = {l.box.x, l.box.y};
  l.image = {l.box.x, l.box.y + messageHeight + 15};
  return l;
}

// ---- File info ------------------------------------------------------------------------------------

std::optional<std::string> neighbourFile(const std::vector<std::string>& files, const std::string& current, int step) {
  const auto it = std::find(files.begin(), files.end(), current);
  if (it == files.end()) return std::nullopt;
  // Signed, so stepping back from the first file gives -1 and no value instead of wrapping round.
  // If a path occurs twice, the step counts from its first place.
  const std::ptrdiff_t index = (it - files.begin()) + step;
  if (index < 0 || index >= std::ptrdiff_t(files.size())) return std::nullopt;
  return files[std::size_t(index)];
}

// Moves the origin and keeps y + height: y 100, height 200 and h 30 become 70 and 230 when shown,
// and hiding reverses it. If y is less than h, the floor of 0 applies and the far edge moves
// instead.
ODMetaRect frameWithOptions(const ODMetaRect& frame, double h, bool shown) {
  ODMetaRect r = frame;
  if (shown) {
    r.y = std::max(0.0, frame.y - h);
    r.height = frame.height + h;
  } else {
    r.y = frame.y + h;
    r.height = frame.height - h;
  }
  return r;
}

// ---- GPS ----------------------------------------------------------------------------------

std::string gpsMapLink(double latitude, double longitude, long direction1, long direction2) {
  // Only direction 1 keeps the sign; any other value negates, so a latitude of 33.5 with direction
  // 2 becomes -33.5.
  const double lat = direction1 == 1 ? latitude : -latitude;
  const double lon = direction2 == 1 ? longitude : -longitude;
  return mapAddressForPosition(kMapGoogleMaps, "Image", lat, lon);
}

}  // namespace od
