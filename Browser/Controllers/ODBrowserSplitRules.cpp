#include "Browser/Controllers/ODBrowserSplitRules.h"

namespace od {

double browserSplitMinCoordinate(ODBrowserSplit split, double proposed, std::size_t divider,
                                 const ODBrowserSplitGeometry& geometry) {
  switch (split) {
    case ODBrowserSplit::horizontal: return proposed + 192;
    case ODBrowserSplit::folders: return proposed + 96;
    case ODBrowserSplit::vertical:
      // The item views keep about 90 points right of the side bar.
      if (divider == 0) return proposed + 128;
      if (divider == 1) return geometry.sideBarWidth + 90;
      return proposed;
    case ODBrowserSplit::other: return proposed;
  }
  return proposed;
}

double browserSplitMaxCoordinate(ODBrowserSplit split, double proposed, std::size_t divider,
                                 const ODBrowserSplitGeometry& geometry) {
  switch (split) {
    case ODBrowserSplit::horizontal:
    case ODBrowserSplit::folders: return proposed - 96;
    case ODBrowserSplit::vertical:
      // The item views keep about 90 points left of the preview pane.
      if (divider == 0) return geometry.splitWidth - geometry.previewPaneWidth - 90;
      if (divider == 1) return proposed - 192;
      return proposed;
    case ODBrowserSplit::other: return proposed;
  }
  return proposed;
}

bool browserSplitCanCollapseSubview(ODBrowserSplit split, std::size_t subview) {
  switch (split) {
    case ODBrowserSplit::horizontal: return subview != 0;
    case ODBrowserSplit::vertical: return subview != 1;
    case ODBrowserSplit::folders:
    case ODBrowserSplit::other: return true;
  }
  return true;
}

bool browserSplitShouldHideDivider(ODBrowserSplit split) { return split != ODBrowserSplit::folders; }

bool browserSplitShouldAdjustSubview(bool isPreviewPane, double width) {
  return !isPreviewPane || width > kBrowserFixedPreviewWidth;
}

ODBrowserSplitReaction browserSplitDidResize(ODBrowserSplit split, const ODBrowserSplitState& state,
                                             const ODBrowserSplitPanes& panes) {
  ODBrowserSplitReaction r;
  if (split == ODBrowserSplit::vertical && !state.skipsSplitResizingNotification) {
    r.showFolders = !panes.subview0Collapsed;
    if (state.initialized && state.previewType != 2) r.previewType = panes.subview2Collapsed ? 0 : 1;
  } else if (split == ODBrowserSplit::horizontal && !state.configuringHorizontalDivider) {
    // Only an open drop area records where its divider is, so re-opening it restores
    // the height it had; a split without height has no fraction.
    if (!panes.subview1Collapsed && panes.splitHeight > 0) r.storeFraction = panes.subview0Height / panes.splitHeight;
    r.hideDropArea = panes.subview1Collapsed;
  }
  return r;
}

}  // namespace od
