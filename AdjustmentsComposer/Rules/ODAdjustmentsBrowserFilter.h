// The composer strip's rating and label filter, free of widgets: the pull-down's menu
// positions, what each choice hands to the strip's item data sources, the title that
// sums up the active filter, and the chosen labels kept in the user defaults.
//
// Menu positions: 0 the pull-down's title item; 1 "All ratings", 2-5 "★ or better" to
// "★★★★ or better", 6 "★★★★★"; 7 "All labels"; 8 the item showing the label grid.
// Label filters are bit masks (bit t for label t); 0 and 255 both mean no filtering.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace od {

/// What the filter steers: the strip's item data source answers these.
class ODAdjustmentsBrowserFilterTarget {
 public:
  virtual ~ODAdjustmentsBrowserFilterTarget() = default;
  /// 0 every rating, n rating n or better.
  virtual std::int32_t filterByRating() const = 0;
  virtual void setFilterByRating(std::int32_t rating) = 0;
  virtual std::int64_t filterByLabel() const = 0;
  virtual void setFilterByLabel(std::int64_t mask) = 0;
};

/// The user default that keeps the chosen labels (no registered default: 0 until set).
inline constexpr const char* kODAdjustmentsBrowserFilterByLabelsKey = "ODAdjustmentsBrowserFilterByLabels";

inline constexpr int kODFilterMenuAllRatingsPosition = 1;
inline constexpr int kODFilterMenuLastRatingPosition = 6;
inline constexpr int kODFilterMenuAllLabelsPosition = 7;
inline constexpr int kODFilterMenuLabelGridPosition = 8;
/// The label grid's cells carry the tags 0 to 8.
inline constexpr int kODFilterLabelCellCount = 9;
inline constexpr std::int64_t kODFilterAllLabels = 255;

/// The English titles of positions 1-8 (empty for the title item and the grid item).
std::string adjustmentsFilterMenuTitle(int position);
/// Whether a label mask filters at all (neither 0 nor 255).
bool isLabelFilterActive(std::int64_t mask);
/// "Complex Filter", "Filter by Rating", "Filter by Label" or "Show All".
std::string adjustmentsFilterTitle(std::int32_t rating, std::int64_t labelMask);

/// The check states of the menu as it opens.
struct ODAdjustmentsFilterMenuState {
  std::array<bool, 6> ratingOn{};  // positions 1-6
  bool allLabelsOn = false;
  bool gridOn = false;
  std::array<bool, kODFilterLabelCellCount> cellSelected{};  // by tag
};

class ODAdjustmentsBrowserFilter {
 public:
  /// The targets are not owned; the first is the reference for titles and states.
  void setDataSources(std::vector<ODAdjustmentsBrowserFilterTarget*> targets) { targets_ = std::move(targets); }
  const std::vector<ODAdjustmentsBrowserFilterTarget*>& dataSources() const { return targets_; }

  /// The stored label mask.
  static std::int64_t labels();
  static void setLabels(std::int64_t mask);

  /// The title for the first data source; empty without one (the title stays).
  std::string popupTitle() const;

  /// A rating item chosen: positions 1-6 set p − 1 on every data source (true); other
  /// positions do nothing (false).
  bool filterByRatingDidChange(int position);
  /// A label item chosen: the grid item hands the stored labels to the data sources;
  /// "All labels" toggles between 0 (cells cleared) and 255 (all cells selected) and
  /// returns the new mask. Other positions change nothing.
  void filterByLabelsDidChange(int position);
  /// A click on the label cell of the tag: its bit flips, and the data sources get the
  /// new mask; returns whether "All labels" is on afterwards. Tags outside 0-8 do nothing.
  bool labelsDidChange(int tag);
  /// The menu opens: the stored labels follow the first data source's filter, and the
  /// states show the data source's choice. Nothing changes without a data source.
  ODAdjustmentsFilterMenuState menuWillOpen();
  /// The states as the first data source and the stored labels stand now.
  ODAdjustmentsFilterMenuState menuState() const;

 private:
  void setLabelFilterOnAll(std::int64_t mask);
  std::vector<ODAdjustmentsBrowserFilterTarget*> targets_;
};

}  // namespace od
