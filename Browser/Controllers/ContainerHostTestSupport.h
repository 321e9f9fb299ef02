// What the container tests and benchmarks share: a browser container host whose widgets
// are quiet (fixed split lengths, nothing drawn), and an item view whose selection the
// test sets.
#pragma once

#include "Browser/Controllers/ODBrowserContainer.h"

namespace od::test {

struct QuietContainerHost : ODBrowserContainerHost {
  double splitLength(ODBrowserSplit) const override { return 800; }
  double subviewLength(ODBrowserSplit, int) const override { return 200; }
  void setDividerPosition(ODBrowserSplit, int, double) override {}
  void setDropViewVisible(bool) override {}
  void setConfigurationSegment(int, bool, bool, const std::string&) override {}
  void setLoadIndicatorAnimating(bool) override {}
  void setWindowTitle(const std::string&, const std::string&) override {}
  void applyDisplayMode() override {}
  void setItemViewsZoom(double) override {}
};

struct SelectionView : ODBrowserItemView {
  void reloadData() override {}
  void setViewVisible(bool) override {}
  std::string previewQueueIdentifier() const override { return "selection"; }
  std::vector<ODItem::Ptr> selectedItems() const override { return selection; }
  std::vector<ODItem::Ptr> selection;
};

}  // namespace od::test
