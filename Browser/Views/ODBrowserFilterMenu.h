// The browser's filter pop-up without a toolkit: its items (minimum rating, files versus
// folders, geotagging, the image verifier's findings, then the readable formats), what a
// choice sends to every data source of the window's tabs, and the marks of the current
// choices read from the first data source when the menu opens. The pop-up always shows
// the rating choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

namespace od {

class ODLoadTypesCollection;

struct ODFilterMenuItem {
  std::string title;
  std::int64_t index = 0;
  bool separator = false;
  std::int32_t formatType = 0;  // format items only
  bool marked = false;
};

class ODBrowserFilterMenu {
 public:
  /// The items 0 to 17, then one per readable format of the table.
  explicit ODBrowserFilterMenu(const ODLoadTypesCollection& formats);

  const std::vector<ODFilterMenuItem>& items() const { return items_; }
  std::int64_t lastSelectedFilterItemIndex() const { return lastSelectedFilterItemIndex_; }
  std::int64_t lastSelectedFormatIndex() const { return lastSelectedFormatIndex_; }
  /// The item the pop-up shows: the last rating choice.
  std::int64_t shownIndex() const { return lastSelectedFilterItemIndex_; }

  /// The choice of item index; sent to every data source.
  void filterDidChange(std::int64_t index, const std::vector<ODItemDataSource::Ptr>& sources);
  /// Marks the current choices of the first data source (none: no mark changes).
  void menuWillOpen(const std::vector<ODItemDataSource::Ptr>& sources);

 private:
  const ODLoadTypesCollection& formats_;
  std::vector<ODFilterMenuItem> items_;
  std::int64_t lastSelectedFilterItemIndex_ = 0;
  std::int64_t lastSelectedFormatIndex_ = -1;
};

}  // namespace od
