/*
 * Passes the rating and label choices of a filter menu on to a list of targets and works out what
 * the menu shows. A changed label mask is stored in the user defaults and then handed to the
 * targets, while the rating goes to the targets alone. The menu's state is read from the first
 * target, except for the label cells, which come from the stored mask; menuWillOpen copies the
 * first target's mask into the defaults so that the two agree.
 */
#include "AdjustmentsComposer/Rules/ODAdjustmentsBrowserFilter.h"

#include "Platform/Foundation/UserDefaults.h"

namespace od {

std::string adjustmentsFilterMenuTitle(int position) {
  switch (position) {
    case 1: return "All ratings";
    case 2: return "\u2605 or better";
    case 3: return "\u2605\u2605 or better";
    case 4: return "\u2605\u2605\u2605 or better";
    case 5: return "\u2605\u2605\u2605\u2605 or better";
    case 6: return "\u2605\u2605\u2605\u2605\u2605";
    case 7: return "All labels";
    default: return {};
  }
}

// An empty mask and a full one both count as no label filter.
bool isLabelFilterActive(std::int64_t mask) { return mask != 0 && mask != kODFilterAllLabels; }

std::string adjustmentsFilterTitle(std::int32_t rating, std::int64_t labelMask) {
  const bool byLabel = isLabelFilterActive(labelMask);
  if (rating != 0 && byLabel) return "Complex Filter";
  if (rating != 0) return "Filter by Rating";
  if (byLabel) return "Filter by Label";
  return "Show All";
}

std::int64_t ODAdjustmentsBrowserFilter::labels() {
  // Only the grid's nine bits mean anything; a foreign stored value keeps to them.
  return UserDefaults::standardUserDefaults().integerForKey(kODAdjustmentsBrowserFilterByLabelsKey) & 0x1FF;
}

void ODAdjustmentsBrowserFilter::setLabels(std::int64_t mask) {
  UserDefaults::standardUserDefaults().setObject(PropertyValue(mask), kODAdjustmentsBrowserFilterByLabelsKey);
}

std::string ODAdjustmentsBrowserFilter::popupTitle() const {
  if (targets_.empty() || !targets_.front()) return {};
  const ODAdjustmentsBrowserFilterTarget& first = *targets_.front();
  return adjustmentsFilterTitle(first.filterByRating(), first.filterByLabel());
}

bool ODAdjustmentsBrowserFilter::filterByRatingDidChange(int position) {
  if (position < kODFilterMenuAllRatingsPosition || position > kODFilterMenuLastRatingPosition) return false;
  for (ODAdjustmentsBrowserFilterTarget* t : targets_)
    if (t) t->setFilterByRating(position - 1);
  return true;
}

void ODAdjustmentsBrowserFilter::setLabelFilterOnAll(std::int64_t mask) {
  for (ODAdjustmentsBrowserFilterTarget* t : targets_)
    if (t) t->setFilterByLabel(mask);
}

void ODAdjustmentsBrowserFilter::filterByLabelsDidChange(int position) {
  if (position == kODFilterMenuLabelGridPosition) {
    setLabelFilterOnAll(labels());
  } else if (position == kODFilterMenuAllLabelsPosition) {
    // A partial mask is filled first; only a full one is cleared.
    const std::int64_t mask = labels() == kODFilterAllLabels ? 0 : kODFilterAllLabels;
    setLabels(mask);
    setLabelFilterOnAll(mask);
  }
}

bool ODAdjustmentsBrowserFilter::labelsDidChange(int tag) {
  if (tag < 0 || tag >= kODFilterLabelCellCount) return menuState().allLabelsOn;
  // Flips one cell: mask 5 with tag 2 becomes 1. It has to be stored before menuState reads it
  // back.
  const std::int64_t mask = labels() ^ (std::int64_t(1) << tag);
  setLabels(mask);
  setLabelFilterOnAll(mask);
  return menuState().allLabelsOn;
}

ODAdjustmentsFilterMenuState ODAdjustmentsBrowserFilter::menuState() const {
  ODAdjustmentsFilterMenuState state;
  const std::int64_t stored = labels();
  for (int t = 0; t < kODFilterLabelCellCount; ++t) state.cellSelected[std::size_t(t)] = (stored >> t) & 1;
  // Without a first target only the cells are filled in.
  if (targets_.empty() || !targets_.front()) return state;
  const ODAdjustmentsBrowserFilterTarget& first = *targets_.front();
  for (int p = kODFilterMenuAllRatingsPosition; p <= kODFilterMenuLastRatingPosition; ++p)
    state.ratingOn[std::size_t(p - 1)] = first.filterByRating() == p - 1;
  state.allLabelsOn = !isLabelFilterActive(first.filterByLabel());
  state.gridOn = !state.allLabelsOn;
  return state;
}

ODAdjustmentsFilterMenuState ODAdjustmentsBrowserFilter::menuWillOpen() {
  if (!targets_.empty() && targets_.front()) setLabels(targets_.front()->filterByLabel());
  return menuState();
}

}  // namespace od
