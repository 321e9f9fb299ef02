// The rules of the browser window's three split views, whose delegate is the browser
// container: the vertical split (0 the folders side bar, 1 the item views, 2 the preview
// pane), the horizontal split in the middle pane (0 the item views, 1 the drop area) and
// the folders split of the side bar. They give the dividers' limits, which panes may
// collapse, and how collapsing a pane by dragging turns its feature (folders, preview,
// drop area) off or on. Plain functions over the positions the split proposes, in points
// along its axis: the container's widget asks them and applies what they answer.
#pragma once

#include <cstddef>
#include <optional>

namespace od {

enum class ODBrowserSplit { vertical, horizontal, folders, other };

/// A preview pane this wide or narrower keeps its width when the window is resized.
inline constexpr double kBrowserFixedPreviewWidth = 192;

/// What the limits read of the split: its width and its subviews' widths (vertical).
struct ODBrowserSplitGeometry {
  double splitWidth = 0;
  double sideBarWidth = 0;      // subview 0
  double previewPaneWidth = 0;  // subview 2
};

double browserSplitMinCoordinate(ODBrowserSplit split, double proposed, std::size_t divider,
                                 const ODBrowserSplitGeometry& geometry);
double browserSplitMaxCoordinate(ODBrowserSplit split, double proposed, std::size_t divider,
                                 const ODBrowserSplitGeometry& geometry);
/// The item views never collapse; the folders split lets every pane collapse.
bool browserSplitCanCollapseSubview(ODBrowserSplit split, std::size_t subview);
/// Only the folders split shows its dividers.
bool browserSplitShouldHideDivider(ODBrowserSplit split);
/// Whether a resize of the window changes the subview's size: a preview pane of 192
/// points or less keeps its width; every other subview follows.
bool browserSplitShouldAdjustSubview(bool isPreviewPane, double width);

/// The container's state that a resize notice reads.
struct ODBrowserSplitState {
  bool initialized = false;
  bool skipsSplitResizingNotification = false;
  bool configuringHorizontalDivider = false;
  int previewType = 0;  // 0 none, 1 in the window, 2 its own palette
};

/// The split's panes after a resize.
struct ODBrowserSplitPanes {
  bool subview0Collapsed = false;
  bool subview1Collapsed = false;
  bool subview2Collapsed = false;
  double subview0Height = 0;  // horizontal split: the item views
  double splitHeight = 0;     // horizontal split: its frame's
};

/// What the container does after a resize: each member set is one call to make.
struct ODBrowserSplitReaction {
  std::optional<bool> showFolders;      // setShowFolders:
  std::optional<int> previewType;       // setPreviewType:
  std::optional<double> storeFraction;  // under the autosave name + "HorizontalSplitViewPosition"
  std::optional<bool> hideDropArea;     // hideShowDropArea:updateSplitter: with updateSplitter NO
};

/// The container's reaction to the split's splitViewDidResizeSubviews notice.
ODBrowserSplitReaction browserSplitDidResize(ODBrowserSplit split, const ODBrowserSplitState& state,
                                             const ODBrowserSplitPanes& panes);

}  // namespace od
