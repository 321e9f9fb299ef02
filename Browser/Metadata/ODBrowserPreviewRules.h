// The preview pane's rules without a toolkit: where each preview sits in the preview
// area, which previews a new selection keeps, the map's pins of the selected items and
// the information area's divider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Metadata/Maps/ODMapModel.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The frame of the preview at index among columns previews side by side in an area of
/// the size (y down): its cell inset by 4 points on every side.
CGRect previewViewFrameAtIndex(CGSize area, std::size_t columns, std::size_t index);
/// The 2 x 2 rectangle at the centre of that frame, which a new preview grows from.
CGRect previewViewInitialFrameAtIndex(CGSize area, std::size_t columns, std::size_t index);
/// Whether the frame lies wholly inside the area (a preview outside it is hidden).
bool previewFrameLiesInArea(CGRect frame, CGSize area);

/// For each of the new items, the index among the old items of the preview it keeps (the
/// same item, at an index that still has a preview), or none for a new preview.
template <typename Item>
std::vector<std::optional<std::size_t>> reusedPreviews(const std::vector<Item>& old, const std::vector<Item>& now,
                                                       std::size_t oldPreviews) {
  std::vector<std::optional<std::size_t>> plan;
  for (const Item& item : now) {
    std::optional<std::size_t> kept;
    for (std::size_t i = 0; i < old.size() && i < oldPreviews; ++i)
      if (old[i] == item) {
        kept = i;
        break;
      }
    plan.push_back(kept);
  }
  return plan;
}

/// A new set of previews moves animated only when it shares an item with the old one.
template <typename Item>
bool previewLayoutAnimates(const std::vector<Item>& old, const std::vector<Item>& now) {
  for (const Item& a : now)
    for (const Item& b : old)
      if (a == b) return true;
  return false;
}

/// The pins of the map: the items grouped by their exact coordinate, in the order of each
/// coordinate's first item; none (the map keeps what it shows) past 99 groups when the
/// pins are limited. Items without a valid coordinate are left out.
constexpr std::size_t kPreviewMapPinLimit = 99;
std::optional<std::vector<std::vector<std::size_t>>> previewMapPinGroups(
    const std::vector<CLLocationCoordinate2D>& coordinates, bool limitPins);

/// The preview area's height with the information area open at the fraction (kept under
/// "ODPreviewDividerPosition"; 0 or less, or 1 or more, gives two fifths, leaving the
/// information's tabs the larger part).
double previewDividerPosition(double fraction, double splitHeight);

// ---- The information tabs ----------------------------------------------------------------

/// The tab of the image's own data, always the first; the others are tagged 1 to 7 (EXIF,
/// XMP, ExifTool, comment, map, IPTC, summary).
constexpr std::int64_t kPreviewImageTab = 0;
constexpr std::int64_t kPreviewTabCount = 7;

/// One entry of the tab list kept under "ODBrowserPreviewTabOrder": the tab and whether
/// the pane offers it.
struct ODPreviewTabEntry {
  std::int64_t id = 0;
  bool use = false;
  friend bool operator==(const ODPreviewTabEntry&, const ODPreviewTabEntry&) = default;
};

/// The stored list as the pane uses it: the entries of tags 1 to 7 in their stored order,
/// each once (a repeated or unknown tag, or an entry that is no dictionary, is left out),
/// and any tag the list lacks after them, not in use, so it can be switched on again. A
/// value that is no list gives the factory list.
std::vector<ODPreviewTabEntry> previewTabList(const PropertyValue& stored);
/// The list as stored: dictionaries of "ID" (integer) and "Use" (boolean).
PropertyValue::Array previewTabListValue(const std::vector<ODPreviewTabEntry>& list);
/// The tags of the tab bar: the image first, then the tabs in use, in list order.
std::vector<std::int64_t> previewTabTags(const std::vector<ODPreviewTabEntry>& list);
/// The tab shown when the tabs are rebuilt: the stored one when the bar holds it, else the
/// image.
std::int64_t previewDefaultTab(std::int64_t stored, const std::vector<std::int64_t>& tags);
/// The list with the entries at the rows (the dragged rows of the preferences' table)
/// moved, in their order, as one block to the drop row (0 above the first entry, the
/// list's size below the last). Nothing moves when the first row is the drop row or the
/// one above it.
std::vector<ODPreviewTabEntry> movePreviewTabs(const std::vector<ODPreviewTabEntry>& list,
                                               const std::vector<std::size_t>& rows, std::size_t dropRow);
/// The list with the tab taken one place towards the start (by -1) or the end (by +1)
/// among the tabs in use, passing the unused ones between; unchanged at either end.
std::vector<ODPreviewTabEntry> stepPreviewTab(const std::vector<ODPreviewTabEntry>& list, std::int64_t id, int by);

}  // namespace od
