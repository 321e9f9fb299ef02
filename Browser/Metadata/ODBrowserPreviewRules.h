// The preview pane's rules without a toolkit: where each preview sits in the preview
// area, which previews a new selection keeps, the map's pins of the selected items and
// the information area's divider.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Metadata/Maps/ODMapModel.h"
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

}  // namespace od
