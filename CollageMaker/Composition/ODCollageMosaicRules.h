// The mosaic controller's rules without a toolkit: finding the divider under the mouse
// (a 2-point bar, a 6-point reach), the dragged divider's position (5 % to 95 % of its
// zone), the cell under a point, and the undoable steps "Divider Position",
// "Divide Vertically", "Divide Horizontally" and "Remove". Points are in canvas (page)
// coordinates; a view that draws the canvas scaled converts the bar it is given.
#pragma once

#include <cstddef>
#include <optional>

#include "CollageMaker/Composition/ODCollageEditingHost.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"

namespace od {

/// The bar shown over a divider and the band in which the mouse catches it, from the
/// divider's strip (dividerBoundsForZoneBounds).
struct ODMosaicDividerBands {
  CGRect bar{};
  CGRect reach{};
};
ODMosaicDividerBands mosaicDividerBands(CGRect dividerBounds, bool verticalLayout);

/// The divider under a point: its zone, the zone's rectangle and the bar.
struct ODMosaicDividerHit {
  ODMosaicSplitZone* zone = nullptr;
  CGRect zoneBounds{};
  CGRect bar{};
};
/// Where reaches overlap the zone visited last wins; none with a single cell.
std::optional<ODMosaicDividerHit> mosaicDividerAtPoint(ODCollageLayoutMosaic& layout, CGSize pageSize, CGPoint point);

/// The divider position a drag from start to point gives, starting at startPosition.
double mosaicDraggedDividerPosition(bool verticalLayout, CGRect zoneBounds, double startPosition, CGPoint start,
                                    CGPoint point);

/// The index of the first cell holding the point, or none.
std::optional<std::size_t> mosaicCellIndexAtPoint(ODCollageLayoutMosaic& layout, CGSize pageSize, CGPoint point);

class ODCollageMosaicEditor {
 public:
  ODCollageMosaicEditor(ODCollageEditingHost& host, std::shared_ptr<ODCollageLayoutMosaic> layout)
      : host_(host), layout_(std::move(layout)) {}
  /// Withdraws the steps it registered (they point at it).
  virtual ~ODCollageMosaicEditor();

  /// Sets the position live during a drag, announcing "changed" on the layout.
  void setDividerPosition(ODMosaicSplitZone& zone, double position);
  /// The step a drag records at mouse-up (none when nothing moved).
  void moveDividerOfZone(ODMosaicSplitZone& zone, double from, double to);
  /// Cell i cut in two: side by side (the menu's "Divide Vertically") or one above the
  /// other ("Divide Horizontally"); its element stays cell i, a new empty slide is i + 1.
  bool splitSlideHorizontally(std::size_t index) { return split(index, false); }
  bool splitSlideVertically(std::size_t index) { return split(index, true); }
  /// Cell i and its element go; undo puts back the same element and the former tree.
  bool removeSlide(std::size_t index);

  void replaceLayout(const ODCollageLayoutDataPtr& oldData, const ODCollageLayoutDataPtr& newData,
                     const ODCollageElementPtr& element, std::size_t index, bool add);

 private:
  bool split(std::size_t index, bool verticalLayout);
  ODCollageEditingHost& host_;
  std::shared_ptr<ODCollageLayoutMosaic> layout_;
};

}  // namespace od
