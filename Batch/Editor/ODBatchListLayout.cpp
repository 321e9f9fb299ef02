/*
 * Places a column of batch panels, answers pointer questions about it, and turns drags into keyed
 * archives and back. The frames made by the layout are the input of the hit tests, so the
 * insertion index given to a hit test must be the one its frames were laid out with. The drag
 * functions keep no state between calls: one side archives a position, a set of rows or an entry,
 * and the reading side gives an empty result for whatever does not fit the list or the accepted
 * classes.
 */
#include "Batch/Editor/ODBatchListLayout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {

double ODBatchListLayout::designedHeight(const ODBatchListPanel& panel) {
  if (!panel.hasSettingsView || panel.collapsed) return kHeaderHeight;
  return panel.settingsHeight + kHeaderHeight;
}

// The 33 is the header's offset of 5 plus its height of 28, so the view starts right under the
// header. A panel 180 wide leaves 160 for it.
ODListRect ODBatchListLayout::settingsViewFrame(double panelWidth, double settingsHeight) {
  return {10, 33, panelWidth - 20, settingsHeight};
}

ODListRect ODBatchListLayout::headerFrame(const ODListRect& f) { return {f.x, f.y + 5, f.width, kHeaderHeight}; }

ODListRect ODBatchListLayout::backgroundFrame(double panelWidth, double panelHeight) {
  const double left = std::round(1.0), top = std::round(5.0);
  return {left, top, std::round(panelWidth - 2), std::round(panelHeight - 10)};
}

// A collapsed panel's frame is 38 high but moves the cursor by 33, so neighbouring frames overlap
// by 5: two start at 10 and 43. An expanded panel with 60 points of settings takes 108 for both.
ODBatchListLayout::Result ODBatchListLayout::layout(const std::vector<ODBatchListPanel>& panels, double x, double y,
                                                    double contentWidth, std::optional<double> scrollViewHeight,
                                                    std::size_t insertionIndex) {
  Result r;
  const double w = contentWidth;
  double cursor = y;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (i == insertionIndex) cursor += kGap;
    const double d = designedHeight(panels[i]);
    const bool collapsed = panels[i].collapsed || !panels[i].hasSettingsView;
    r.panelFrames.push_back({x + kMargin, cursor + kMargin, w - 2 * kMargin, collapsed ? d + 10 : d + 20});
    cursor += collapsed ? d + 5 : d + 20;
  }
  // The loop never reaches the index past the last panel, so that gap is added here; an empty list
  // with index 0 gets it too.
  if (insertionIndex == panels.size()) cursor += kGap;
  double height = cursor;
  if (scrollViewHeight) height = cursor + 10 > *scrollViewHeight ? cursor + 10 : *scrollViewHeight;
  r.listFrame = {x, y, w, height};
  return r;
}

std::size_t ODBatchListLayout::insertionIndexForPoint(const std::vector<ODListRect>& frames,
                                                      std::size_t currentInsertion, double px, double py) {
  // Grown frames overlap, so the first match decides: with collapsed panels at 10 and 43, y 50
  // lies in both 0..58 and 33..91, and the lower half of the first gives 1.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    double top = frames[i].y - 10;
    const double bottom = frames[i].y + frames[i].height + 10;
    if (i == currentInsertion) top -= kGap;
    const ODListRect grown{frames[i].x, top, frames[i].width, bottom - top};
    if (!grown.contains(px, py)) continue;
    return py > top + (bottom - top) / 2 ? i + 1 : i;
  }
  return frames.size();
}

std::optional<std::size_t> ODBatchListLayout::panelWithHeaderAt(const std::vector<ODListRect>& frames, double px,
                                                                double py) {
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (headerFrame(frames[i]).contains(px, py)) return i;
  return std::nullopt;
}

std::size_t ODBatchListLayout::loweredTarget(std::size_t insertionIndex, const std::vector<std::size_t>& dragged) {
  std::size_t target = insertionIndex;
  // Each index is compared with the original insertion index, not the falling target: dragging 0
  // and 1 to 2 gives 0, where comparing with the target would stop at 1.
  for (std::size_t index : dragged)
    if (index < insertionIndex && target > 0) --target;
  return target;
}

ODBatchListDragOperation batchListDragOperation(ODBatchDropPayload payload, bool optionHeld, bool entered,
                                       bool insertionIndexSet) {
  if (payload == ODBatchDropPayload::other) return ODBatchListDragOperation::none;
  if (!entered && !insertionIndexSet) return ODBatchListDragOperation::none;
  if (payload == ODBatchDropPayload::catalogueEntry) return ODBatchListDragOperation::copy;
  return optionHeld ? ODBatchListDragOperation::copy : ODBatchListDragOperation::move;
}

std::vector<std::uint8_t> batchIndexPayload(std::size_t position) {
  return KeyedArchiver::archivedDataWithRootObject(*ArchivedIndexSet::indexSetWithIndexesInRange(position, 1));
}

std::optional<std::size_t> positionFromBatchIndexPayload(const std::vector<std::uint8_t>& data, std::size_t count) {
  auto set = std::dynamic_pointer_cast<ArchivedIndexSet>(unarchiveObjectOfClasses(data, {"NSIndexSet", "NSMutableIndexSet"}));
  if (!set || set->ranges.size() != 1 || set->ranges[0].length != 1) return std::nullopt;
  const std::uint64_t index = set->ranges[0].location;
  if (index >= count) return std::nullopt;
  return std::size_t(index);
}

std::vector<std::uint8_t> batchRowsPayload(const std::vector<long>& rows) {
  auto set = std::make_shared<ArchivedIndexSet>();
  std::vector<long> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  // Ascending order lets each row be checked against the last range alone: 3, 1, 2, 2 becomes one
  // range at 1 of length 3, the second 2 matching neither branch.
  for (long row : sorted) {
    if (row < 0) continue;
    if (!set->ranges.empty() && set->ranges.back().location + set->ranges.back().length == std::uint64_t(row))
      ++set->ranges.back().length;
    else if (set->ranges.empty() || set->ranges.back().location + set->ranges.back().length < std::uint64_t(row))
      set->ranges.push_back({std::uint64_t(row), 1});
  }
  return KeyedArchiver::archivedDataWithRootObject(*set);
}

std::optional<std::vector<std::size_t>> rowsFromBatchRowsPayload(const std::vector<std::uint8_t>& data,
                                                                 std::size_t count) {
  auto set = std::dynamic_pointer_cast<ArchivedIndexSet>(unarchiveObjectOfClasses(data, {"NSIndexSet", "NSMutableIndexSet"}));
  if (!set) return std::nullopt;
  // The indexes come from a pasteboard: every one must name a row of this list.
  std::vector<std::size_t> rows;
  for (const ArchivedIndexSet::Range& range : set->ranges) {
    // Subtracting keeps a huge length from wrapping past the check: with 5 rows, a range at 3 may
    // hold 2 at most. One bad range refuses the whole payload.
    if (range.location >= count || range.length > count - range.location) return std::nullopt;
    for (std::uint64_t i = 0; i < range.length; ++i) rows.push_back(std::size_t(range.location + i));
  }
  // Archived ranges may overlap or be out of order, while moveDroppedRows needs ascending rows and
  // would erase twice for a repeated one.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return std::nullopt;
  return rows;
}

std::vector<std::uint8_t> batchEntryPayload(const ODBatch& entry) {
  return KeyedArchiver::archivedDataWithRootObject(entry);
}

std::shared_ptr<ODBatch> entryFromBatchEntryPayload(const std::vector<std::uint8_t>& data) {
  // Only the plain entry and the property-list classes its dictionary is made of.
  static const std::vector<std::string> allowed = {
      "ODBatch",  "NSDictionary", "NSMutableDictionary", "NSArray",           "NSMutableArray",
      "NSString", "NSMutableString", "NSData",           "NSMutableData",     "NSNumber",
      "NSDate",   "NSAttributedString", "NSMutableAttributedString"};
  auto object = unarchiveObjectOfClasses(data, allowed);
  auto entry = std::dynamic_pointer_cast<ODBatch>(object);
  if (!entry) return nullptr;
  const ODBatch& batch = *entry;
  // The cast also accepts classes derived from ODBatch; comparing the exact type turns those away.
  if (typeid(batch) != typeid(ODBatch)) return nullptr;
  return entry;
}

}  // namespace od
