/*
 * Works out the preview pane's cells, map pins, divider and tab order as functions that keep
 * nothing between calls. A stored tab setting enters through previewTabList(), which repairs it
 * into a list naming each tab once. previewTabTags() reduces that list to the tabs shown,
 * movePreviewTabs() and stepPreviewTab() return reordered copies, and previewTabListValue() turns
 * a list back into the form that is stored.
 */
#include "Browser/Metadata/ODBrowserPreviewRules.h"

#include <algorithm>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

// At least one column is assumed, which keeps the division and the remainder defined. An index
// past the columns wraps to a row below the area: index 2 of 2 columns in 600 x 400 gets y 404,
// which previewFrameLiesInArea() rejects.
CGRect previewViewFrameAtIndex(CGSize area, std::size_t columns, std::size_t index) {
  const std::size_t n = std::max<std::size_t>(columns, 1);
  const double cellWidth = area.width / double(n), cellHeight = area.height;
  const double column = double(index % n), row = double(index / n);
  return CGRectInset(CGRectMake(column * cellWidth, row * cellHeight, cellWidth, cellHeight), 4, 4);
}

CGRect previewViewInitialFrameAtIndex(CGSize area, std::size_t columns, std::size_t index) {
  // Taken from the cell's middle, not by insetting the frame: a cell not yet laid out (a
  // pane of no size) has no frame, and its null rectangle lies at infinity.
  const std::size_t n = std::max<std::size_t>(columns, 1);
  // A negative size counts as zero, so an empty pane has its centre at 0 and the square at -1, -1.
  const double cellWidth = std::max(area.width, 0.0) / double(n), cellHeight = std::max(area.height, 0.0);
  const double midX = double(index % n) * cellWidth + cellWidth / 2, midY = double(index / n) * cellHeight + cellHeight / 2;
  return CGRectMake(midX - 1, midY - 1, 2, 2);
}

bool previewFrameLiesInArea(CGRect frame, CGSize area) {
  return frame.origin.x >= 0 && frame.origin.y >= 0 && frame.origin.x + frame.size.width <= area.width &&
         frame.origin.y + frame.size.height <= area.height;
}

std::optional<std::vector<std::vector<std::size_t>>> previewMapPinGroups(
    const std::vector<CLLocationCoordinate2D>& coordinates, bool limitPins) {
  // The two lists run in parallel: at[k] is the coordinate shared by the items in groups[k], so
  // both must grow together.
  std::vector<std::vector<std::size_t>> groups;
  std::vector<CLLocationCoordinate2D> at;
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    const CLLocationCoordinate2D c = coordinates[i];
    if (!isLocation2DValid(c)) continue;
    const auto found = std::find(at.begin(), at.end(), c);
    if (found != at.end()) {
      groups[std::size_t(found - at.begin())].push_back(i);
      continue;
    }
    at.push_back(c);
    groups.push_back({i});
  }
  // The limit counts places, not items: 150 items at 99 places still pass. No value differs from
  // an empty list, which means that there are no pins to show.
  if (limitPins && groups.size() > kPreviewMapPinLimit) return std::nullopt;
  return groups;
}

double previewDividerPosition(double fraction, double splitHeight) {
  // Written as a negation so that NaN, which fails both comparisons, also gets the fallback.
  if (!(fraction > 0 && fraction < 1)) fraction = 0.4;
  return fraction * splitHeight;
}

// ---- The information tabs ----------------------------------------------------------------

std::vector<ODPreviewTabEntry> previewTabList(const PropertyValue& stored) {
  static const bool factoryUse[kPreviewTabCount] = {true, false, true, false, true, false, false};
  std::vector<ODPreviewTabEntry> list;
  bool seen[kPreviewTabCount] = {};
  if (const PropertyValue::Array* entries = stored.asArray()) {
    for (const PropertyValue& value : *entries) {
      const ODOrderedDictionary* entry = value.asDictionary();
      const PropertyValue* id = entry ? entry->objectForKey("ID") : nullptr;
      const std::int64_t* tag = id ? id->asInteger() : nullptr;
      // The range is checked before the tag indexes seen. For a repeated tag the first entry wins.
      if (!tag || *tag < 1 || *tag > kPreviewTabCount || seen[*tag - 1]) continue;
      seen[*tag - 1] = true;
      const PropertyValue* use = entry->objectForKey("Use");
      // A flag stored as a number counts as the number's truth.
      const bool on = use && (use->asBool() ? *use->asBool() : use->asInteger() ? *use->asInteger() != 0 : false);
      list.push_back({*tag, on});
    }
  }
  // Any stored array, even an empty one, counts as the user's choice, so the tabs it leaves out
  // are added switched off.
  const bool factory = !stored.asArray();
  for (std::int64_t tag = 1; tag <= kPreviewTabCount; ++tag)
    if (!seen[tag - 1]) list.push_back({tag, factory && factoryUse[tag - 1]});
  return list;
}

PropertyValue::Array previewTabListValue(const std::vector<ODPreviewTabEntry>& list) {
  PropertyValue::Array value;
  for (const ODPreviewTabEntry& e : list) {
    auto entry = ODOrderedDictionary::dictionary();
    entry->setObject(PropertyValue(e.id), "ID");
    entry->setObject(PropertyValue(e.use), "Use");
    value.emplace_back(std::move(entry));
  }
  return value;
}

std::vector<std::int64_t> previewTabTags(const std::vector<ODPreviewTabEntry>& list) {
  // The image tab is put first here and is not part of the list, so it can be neither hidden nor
  // moved.
  std::vector<std::int64_t> tags{kPreviewImageTab};
  for (const ODPreviewTabEntry& e : list)
    if (e.use) tags.push_back(e.id);
  return tags;
}

std::int64_t previewDefaultTab(std::int64_t stored, const std::vector<std::int64_t>& tags) {
  return std::find(tags.begin(), tags.end(), stored) != tags.end() ? stored : kPreviewImageTab;
}

std::vector<ODPreviewTabEntry> movePreviewTabs(const std::vector<ODPreviewTabEntry>& list,
                                               const std::vector<std::size_t>& rows, std::size_t dropRow) {
  std::vector<std::size_t> moved;
  for (std::size_t r : rows)
    if (r < list.size()) moved.push_back(r);
  // binary_search needs sorted rows, and a repeated row would be counted twice in the shift below.
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
  dropRow = std::min(dropRow, list.size());
  if (moved.empty() || moved.front() == dropRow || moved.front() + 1 == dropRow) return list;
  std::vector<ODPreviewTabEntry> block, rest;
  for (std::size_t i = 0; i < list.size(); ++i)
    (std::binary_search(moved.begin(), moved.end(), i) ? block : rest).push_back(list[i]);
  // The drop row counts the full list, but the block goes into the list without the moved rows.
  // For rows 1 and 5 dropped at 4, one moved row lies above, so the block enters at 3: 1, 3, 4, 2,
  // 6, 5, 7.
  const std::size_t below = std::size_t(std::count_if(moved.begin(), moved.end(), [dropRow](std::size_t r) { return r < dropRow; }));
  rest.insert(rest.begin() + std::ptrdiff_t(dropRow - below), block.begin(), block.end());
  return rest;
}

std::vector<ODPreviewTabEntry> stepPreviewTab(const std::vector<ODPreviewTabEntry>& list, std::int64_t id, int by) {
  const auto at = std::find_if(list.begin(), list.end(), [id](const ODPreviewTabEntry& e) { return e.id == id; });
  if (at == list.end() || by == 0) return list;
  const std::size_t from = std::size_t(at - list.begin());
  // The next tab in use on that side, which the tab passes.
  std::optional<std::size_t> neighbour;
  if (by < 0) {
    // Testing before the decrement starts just above the tab and stops at 0 without wrapping the
    // unsigned index.
    for (std::size_t i = from; i-- > 0;)
      if (list[i].use) {
        neighbour = i;
        break;
      }
  } else {
    for (std::size_t i = from + 1; i < list.size(); ++i)
      if (list[i].use) {
        neighbour = i;
        break;
      }
  }
  if (!neighbour) return list;
  // A drop row names the gap above a row, so going down needs the gap after the neighbour. Only
  // the sign of by matters.
  return movePreviewTabs(list, {from}, by < 0 ? *neighbour : *neighbour + 1);
}

}  // namespace od
