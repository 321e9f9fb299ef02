/*
 * Turns mouse points into divider and cell hits on a mosaic page, and carries out the changes to
 * the split tree as undoable steps. The free functions only compute, while the editor changes the
 * layout and the host's element stack. A live drag goes through setDividerPosition alone, and
 * moveDividerOfZone then records the whole drag as one step. Splitting and removing both end in
 * replaceLayout, which swaps the whole tree and inserts or erases one element, so that cell i and
 * stack element i stay paired.
 */
#include "CollageMaker/Composition/ODCollageMosaicRules.h"

#include <algorithm>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace {

constexpr double kBarThickness = 2;
constexpr double kReachThickness = 6;
constexpr double kLeastDividerPosition = 0.05;
constexpr double kMostDividerPosition = 0.95;

// The left and bottom edges belong to the rectangle, the right and top edges do not, so a point on
// the edge shared by two adjoining cells hits only one of them.
bool rectContains(CGRect r, CGPoint p) {
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

}  // namespace

// Both bands are centred on the strip's middle line and keep its full length. In a vertical layout
// a strip at y 100 with height 10 has its line at 105, so the bar covers 104 to 106 and the reach
// 102 to 108.
ODMosaicDividerBands mosaicDividerBands(CGRect d, bool verticalLayout) {
  ODMosaicDividerBands b{d, d};
  if (verticalLayout) {
    const double line = d.origin.y + d.size.height / 2;
    b.bar.origin.y = line - kBarThickness / 2;
    b.bar.size.height = kBarThickness;
    b.reach.origin.y = line - kReachThickness / 2;
    b.reach.size.height = kReachThickness;
  } else {
    const double line = d.origin.x + d.size.width / 2;
    b.bar.origin.x = line - kBarThickness / 2;
    b.bar.size.width = kBarThickness;
    b.reach.origin.x = line - kReachThickness / 2;
    b.reach.size.width = kReachThickness;
  }
  return b;
}

std::optional<ODMosaicDividerHit> mosaicDividerAtPoint(ODCollageLayoutMosaic& layout, CGSize pageSize, CGPoint point) {
  std::optional<ODMosaicDividerHit> hit;
  bool stop = false;
  // The walk is not stopped at a hit, so a later zone overwrites an earlier one. The hit keeps a
  // plain pointer into the layout's tree and must not be used after that tree is replaced.
  layout.enumerateSplitZonesWithPageSize(pageSize, stop, [&](ODMosaicSplitZone& zone, CGRect bounds, bool&) {
    const ODMosaicDividerBands bands = mosaicDividerBands(zone.dividerBoundsForZoneBounds(bounds), zone.verticalLayout);
    if (rectContains(bands.reach, point)) hit = ODMosaicDividerHit{&zone, bounds, bands.bar};
  });
  return hit;
}

// The travel counts as a share of the zone's extent along the split. In a zone 400 wide, a drag of
// 100 to the right from 0.5 gives 0.75, and a drag of 300 gives 1.25, which is clamped to 0.95.
double mosaicDraggedDividerPosition(bool verticalLayout, CGRect z, double startPosition, CGPoint start, CGPoint point) {
  const double extent = verticalLayout ? z.size.height : z.size.width;
  const double travel = verticalLayout ? point.y - start.y : point.x - start.x;
  double position = extent > 0 ? startPosition + travel / extent : startPosition;
  // Only NaN differs from itself. It has to be caught here because std::clamp would let it
  // through.
  if (!(position == position)) position = startPosition;
  return std::clamp(position, kLeastDividerPosition, kMostDividerPosition);
}

std::optional<std::size_t> mosaicCellIndexAtPoint(ODCollageLayoutMosaic& layout, CGSize pageSize, CGPoint point) {
  std::optional<std::size_t> found;
  layout.enumerateSlideCellsForPageSize(pageSize, [&](CGSize size, CGPoint origin, double, std::size_t index, bool& stop) {
    if (rectContains({origin, size}, point)) {
      found = index;
      stop = true;
    }
  });
  return found;
}

// ---- Steps ------------------------------------------------------------------------------

ODCollageMosaicEditor::~ODCollageMosaicEditor() {
  // The registered closures hold a plain pointer to this editor, so they must be gone before it
  // is.
  if (ODUndoManager* undo = host_.undoManager()) undo->removeAllActionsWithTarget(this);
}

void ODCollageMosaicEditor::setDividerPosition(ODMosaicSplitZone& zone, double position) {
  layout_->willChangeValueForKey("changed");
  zone.dividerPosition = position;
  layout_->didChangeValueForKey("changed");
}

namespace {

// A node is named by its place in the walk of the current tree: undo and redo of the
// cell steps put in copies of trees, where the node's address means nothing.
std::optional<std::size_t> zoneOrdinal(const ODCollageLayoutMosaic& layout, const ODMosaicSplitZone& zone) {
  // Empty when the zone is not a node of the layout's current tree, for example one kept from a
  // tree since replaced.
  const ODCollageLayoutMosaicDataPtr data = layout.layoutDataMosaic();
  if (!data || !data->rootZone()) return std::nullopt;
  std::optional<std::size_t> found;
  std::size_t i = 0;
  bool stop = false;
  data->rootZone()->enumerateSplitZones(stop, [&](ODMosaicSplitZone& node, bool& done) {
    if (&node == &zone) {
      found = i;
      done = true;
    }
    ++i;
  });
  return found;
}

// The inverse of zoneOrdinal. Both count in the same walk, so a number finds the matching node
// again as long as the tree has the same shape.
ODMosaicSplitZone* zoneAtOrdinal(const ODCollageLayoutMosaic& layout, std::size_t ordinal) {
  const ODCollageLayoutMosaicDataPtr data = layout.layoutDataMosaic();
  if (!data || !data->rootZone()) return nullptr;
  ODMosaicSplitZone* found = nullptr;
  std::size_t i = 0;
  bool stop = false;
  data->rootZone()->enumerateSplitZones(stop, [&](ODMosaicSplitZone& node, bool& done) {
    if (i++ == ordinal) {
      found = &node;
      done = true;
    }
  });
  return found;
}

}  // namespace

// The caller supplies the starting position, because after a live drag the zone already stands at
// the new one. Moving 0.5 to 0.7 registers a call with 0.7 and 0.5, and that call in turn
// registers 0.5 and 0.7, so undo and redo share this one path.
void ODCollageMosaicEditor::moveDividerOfZone(ODMosaicSplitZone& zone, double from, double to) {
  const std::optional<std::size_t> ordinal = zoneOrdinal(*layout_, zone);
  if (!ordinal) return;
  if (ODUndoManager* undo = host_.undoManager()) {
    const std::size_t at = *ordinal;
    undo->registerUndoWithTarget(this, [this, at, from, to] {
      // The node is looked up when the step runs, not when it is registered, and the step does
      // nothing if the tree has no such node.
      if (ODMosaicSplitZone* node = zoneAtOrdinal(*layout_, at)) moveDividerOfZone(*node, to, from);
    });
    undo->setActionName(getLocalizedString("Divider Position"));
  }
  setDividerPosition(zone, to);
}

bool ODCollageMosaicEditor::split(std::size_t index, bool verticalLayout) {
  const ODCollageLayoutMosaicDataPtr current = layout_->layoutDataMosaic();
  // The index must be valid for the tree and for the stack, since replaceLayout changes both.
  if (!current || index >= current->cellCount() || index >= host_.elementStack().size()) return false;
  const ODCollageLayoutDataPtr oldData = current->copy();
  const ODCollageLayoutDataPtr newData = current->layoutDataBySplittingZoneAtIndex(index, verticalLayout);
  if (!newData) return false;
  replaceLayout(oldData, newData, std::make_shared<ODCollageSlide>(), index + 1, true);
  // With verticalLayout the two halves lie one above the other, so the cut itself runs
  // horizontally, hence the name.
  if (ODUndoManager* undo = host_.undoManager())
    undo->setActionName(getLocalizedString(verticalLayout ? "Divide Horizontally" : "Divide Vertically"));
  return true;
}

bool ODCollageMosaicEditor::removeSlide(std::size_t index) {
  const ODCollageLayoutMosaicDataPtr current = layout_->layoutDataMosaic();
  const ODCollageElementStack stack = host_.elementStack();
  if (!current || index >= current->cellCount() || index >= stack.size()) return false;
  const ODCollageLayoutDataPtr oldData = current->copy();
  const ODCollageLayoutDataPtr newData = current->layoutDataByRemovingZoneAtIndex(index);
  if (!newData) return false;
  // The removed element is handed over so that the undo closure keeps it alive and can insert that
  // same object again.
  replaceLayout(oldData, newData, stack[index], index, false);
  if (ODUndoManager* undo = host_.undoManager()) undo->setActionName(getLocalizedString("Remove"));
  return true;
}

// Its own inverse: the registered step calls it with the two trees exchanged and add flipped. The
// closure shares ownership of both trees and the element.
void ODCollageMosaicEditor::replaceLayout(const ODCollageLayoutDataPtr& oldData, const ODCollageLayoutDataPtr& newData,
                                          const ODCollageElementPtr& element, std::size_t index, bool add) {
  ODCollageElementStack stack = host_.elementStack();
  // Inserting may go at the very end, with index equal to the size, but erasing needs an existing
  // element. Returning here comes before the registration, so a refused change leaves no undo
  // step.
  if (add ? index > stack.size() : index >= stack.size()) return;
  if (ODUndoManager* undo = host_.undoManager())
    undo->registerUndoWithTarget(this, [this, oldData, newData, element, index, add] {
      replaceLayout(newData, oldData, element, index, !add);
    });
  if (add) stack.insert(stack.begin() + std::ptrdiff_t(index), element);
  else stack.erase(stack.begin() + std::ptrdiff_t(index));
  // The stack goes in first, so whatever setLayoutData sets off already finds the elements that
  // match the new tree.
  host_.setElementStack(stack);
  layout_->setLayoutData(newData);
}

}  // namespace od
