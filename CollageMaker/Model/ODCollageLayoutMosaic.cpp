/*
 * A mosaic is kept as a binary tree of cuts: a tree of k nodes makes k + 1 cells, and a count
 * beside the root covers the treeless cases of no cell and one cell. The data class builds random
 * trees and makes its edits on a deep copy, so data already installed in a layout keeps its shape.
 * The layout class turns a page size into an inner rectangle and a space in points, then lets the
 * data walk the tree and hand out the cells in order. Splitting, removing and placing elements all
 * name a cell by its number in that walk, so the walks must agree on the order.
 */
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <utility>

namespace od {

// ---- Data -------------------------------------------------------------------------------

ODMosaicSplitZonePtr ODCollageLayoutMosaicData::generateZoneTreeForCount(std::size_t n, double r) {
  if (n < 2) return nullptr;
  ODMosaicSplitZonePtr root = ODMosaicSplitZone::randomSplitZone();
  // One node already makes two cells, and the loop below adds a child before it first tests the
  // count.
  if (n == 2) return root;
  // First in, first out: a level is filled before a deeper one starts. The page is r wide and 1
  // high, which gives the bounds its proportions.
  std::deque<ODMosaicSplitZoneWithBounds> queue{
      ODMosaicSplitZoneWithBounds::zoneWithSplitZone(root, CGRectMake(0, 0, r, 1))};
  // Cells so far; each new node turns one cell into two. For n = 5 the root gives 2, its left
  // child 3, its right child 4 and the left child's own first child 5, where the loop ends.
  std::size_t k = 2;
  while (!queue.empty()) {
    // A copy, because pop_front destroys the queue's element.
    const ODMosaicSplitZoneWithBounds entry = queue.front();
    queue.pop_front();
    ODMosaicSplitZone& node = *entry.splitZone;
    CGRect first, second;
    // No space here: these bounds only guide the choice of the child cuts, and the real space
    // comes in when cells are laid out.
    node.calcFirstZoneBounds(&first, &second, entry.zoneBounds, 0);
    node.leftTop = ODMosaicSplitZone::randomSplitZoneWithBounds(first);
    // The count may be reached between the two sides. The side then left empty is itself a cell,
    // as with n = 3.
    if (++k >= n) break;
    queue.push_back(ODMosaicSplitZoneWithBounds::zoneWithSplitZone(node.leftTop, first));
    node.rightBottom = ODMosaicSplitZone::randomSplitZoneWithBounds(second);
    if (++k >= n) break;
    queue.push_back(ODMosaicSplitZoneWithBounds::zoneWithSplitZone(node.rightBottom, second));
  }
  return root;
}

// From 2 cells up the tree has count - 1 nodes. For 0 and 1 the root is null, and the stored count
// alone tells an empty page from a single cell.
std::shared_ptr<ODCollageLayoutMosaicData> ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(
    double ratio, std::size_t count) {
  return std::make_shared<ODCollageLayoutMosaicData>(generateZoneTreeForCount(count, ratio), count);
}

// Grows or shrinks a copy of the tree by the difference, since one node stands for one cell more:
// going from 4 to 6 adds two nodes to the three already there. Growing without a tree starts a
// random one.
ODCollageLayoutDataPtr ODCollageLayoutMosaicData::layoutDataForPageAspectRatio(double ratio, std::size_t a) {
  const std::size_t b = cellCount_;
  // Needs an object already owned by a shared_ptr. Callers can tell from the equal pointer that
  // nothing changed.
  if (a == b) return shared_from_this();
  ODMosaicSplitZonePtr tree = root_ ? root_->deepCopy() : nullptr;
  if (b < a) {
    if (tree)
      tree->addSplitZonesByCount(a - b, ratio);
    else
      tree = generateZoneTreeForCount(a, ratio);
  } else if (a > 1) {
    if (tree) tree->removeSplitZonesByCount(b - a, ratio);
  } else {
    // No cell or a single one has no cut to describe, so the whole tree goes.
    tree = nullptr;
  }
  // The count is the tree's: a tree read from a file may lose more than asked when a
  // divider at an edge makes nodes of equal size.
  return std::make_shared<ODCollageLayoutMosaicData>(tree, tree ? tree->nodeCount() + 1 : a);
}

namespace {
// The cell of the walk at the index, or the first holding the point: its owner and side.
struct MosaicFoundCell {
  // Points into the walked tree without owning it, and stays null when the index is past the last
  // cell.
  ODMosaicSplitZone* owner = nullptr;
  bool firstSide = false;
};
}  // namespace

// The walk finds the node and side that hold the cell, and a new node is hung into that side.
// Later cells move up by one. Null when a tree exists but has no cell of that index.
std::shared_ptr<ODCollageLayoutMosaicData> ODCollageLayoutMosaicData::layoutDataBySplittingZoneAtIndex(
    std::size_t index, bool verticalLayout) const {
  ODMosaicSplitZonePtr tree = root_ ? root_->deepCopy() : nullptr;
  auto node = std::make_shared<ODMosaicSplitZone>();
  node->verticalLayout = verticalLayout;
  node->dividerPosition = 0.5;
  // There is no tree to search, so the new node becomes the root and the index plays no part.
  if (cellCount_ < 2 || !tree) return std::make_shared<ODCollageLayoutMosaicData>(node, 2);
  MosaicFoundCell found;
  std::size_t i = 0;
  bool stop = false;
  // The visitor ignores the rectangles and only counts visits, so plain bounds stand in for the
  // page.
  tree->enumerateZonesForZoneBounds(CGRectMake(0, 0, 100, 100), 0, stop,
                                    [&](ODMosaicSplitZone* owner, bool side, CGRect, bool& s) {
                                      if (i++ == index) {
                                        found = {owner, side};
                                        s = true;
                                      }
                                    });
  if (!found.owner) return nullptr;
  // A reference, so that the assignment below changes the tree and not a local pointer.
  ODMosaicSplitZonePtr& slot = found.firstSide ? found.owner->leftTop : found.owner->rightBottom;
  // A cell is a side without a child node. Overwriting a filled side would drop its subtree and
  // put the count out of step.
  if (slot) {
    std::fprintf(stderr, "[OD] Found zone has children (CollageMaker/ODCollageLayoutMosaic)\n");
    return nullptr;
  }
  slot = node;
  return std::make_shared<ODCollageLayoutMosaicData>(tree, cellCount_ + 1);
}

// Takes two walks: this one runs with the real bounds and space to turn the point into an index,
// and the split by index then finds the same cell in a copy.
std::shared_ptr<ODCollageLayoutMosaicData> ODCollageLayoutMosaicData::layoutDataBySplittingZoneAtLocation(
    CGPoint point, CGRect pageBounds, double space, bool verticalLayout) const {
  if (cellCount_ < 2 || !root_) {
    if (!CGRectContainsPoint(pageBounds, point)) return nullptr;
    return layoutDataBySplittingZoneAtIndex(0, verticalLayout);
  }
  std::size_t i = 0, hit = 0;
  bool found = false, stop = false;
  root_->enumerateZonesForZoneBounds(pageBounds, space, stop, [&](ODMosaicSplitZone*, bool, CGRect b, bool& s) {
    // The low edges belong to a cell and the high edges do not, so touching cells never share a
    // point: with cells from 0 to 50 and 50 to 100, x = 50 falls in the second.
    if (point.x >= b.origin.x && point.x < b.origin.x + b.size.width && point.y >= b.origin.y &&
        point.y < b.origin.y + b.size.height) {
      hit = i;
      found = s = true;
    }
    ++i;
  });
  // A point in the space between cells splits nothing, so the count stays as it is.
  if (!found) return nullptr;
  return layoutDataBySplittingZoneAtIndex(hit, verticalLayout);
}

// The removed cell's sibling takes the place of the node that cut them apart, so it grows over the
// freed area. With a root whose left node holds cells 0 and 1, removing 0 drops that node, and old
// cell 2 becomes cell 1.
std::shared_ptr<ODCollageLayoutMosaicData> ODCollageLayoutMosaicData::layoutDataByRemovingZoneAtIndex(
    std::size_t index) const {
  const std::size_t c = cellCount_;
  if (c == 0) return nullptr;
  // At most one cell is left, which needs no tree, so the index is not looked at.
  if (c <= 2 || !root_) return std::make_shared<ODCollageLayoutMosaicData>(nullptr, c - 1);
  ODMosaicSplitZonePtr tree = root_->deepCopy();
  MosaicFoundCell found;
  std::size_t i = 0;
  bool stop = false;
  tree->enumerateZonesForZoneBounds(CGRectMake(0, 0, 100, 100), 0, stop,
                                    [&](ODMosaicSplitZone* owner, bool side, CGRect, bool& s) {
                                      if (i++ == index) {
                                        found = {owner, side};
                                        s = true;
                                      }
                                    });
  if (!found.owner) return nullptr;
  ODMosaicSplitZone* z = found.owner;
  // An owning pointer, as relinking below releases z and would take the sibling's subtree with it.
  // Null when the sibling is a plain cell.
  ODMosaicSplitZonePtr remaining = found.firstSide ? z->rightBottom : z->leftTop;
  ODMosaicSplitZone* parent = nullptr;
  stop = false;
  // Looks for the node that has z as a child; none is found when z is the root.
  tree->enumerateSplitZones(stop, [&](ODMosaicSplitZone& node, bool& s) {
    if (node.leftTop.get() == z || node.rightBottom.get() == z) {
      parent = &node;
      s = true;
    }
  });
  if (parent) {
    (parent->leftTop.get() == z ? parent->leftTop : parent->rightBottom) = remaining;
  } else {
    // The sibling becomes the root. With three or more cells it is a node, as the removed one was
    // a single cell.
    tree = remaining;
  }
  return std::make_shared<ODCollageLayoutMosaicData>(tree, c - 1);
}

void ODCollageLayoutMosaicData::enumerateSlideCellsForPageBounds(CGRect bounds, double space,
                                                                 const ODCollageCellVisitor& visitor) const {
  if (cellCount_ == 0) return;
  bool stop = false;
  // A missing tree is treated as one cell over the whole bounds, whatever the count.
  if (cellCount_ == 1 || !root_) {
    visitor(bounds.size, bounds.origin, 0, 0, stop);
    return;
  }
  std::size_t index = 0;
  // The visitor gets the walk's own stop flag, so setting it ends the walk through the tree.
  root_->enumerateZonesForZoneBounds(bounds, space, stop, [&](ODMosaicSplitZone*, bool, CGRect b, bool& s) {
    visitor(b.size, b.origin, 0, index++, s);
  });
}

void ODCollageLayoutMosaicData::enumerateZonesForPageBounds(CGRect bounds, double space,
                                                            const ODMosaicSplitZone::ZoneVisitor& visitor) const {
  if (cellCount_ == 0) return;
  bool stop = false;
  if (cellCount_ == 1 || !root_) {
    visitor(nullptr, false, bounds, stop);
    return;
  }
  root_->enumerateZonesForZoneBounds(bounds, space, stop, visitor);
}

// Visits the cuts, not the cells, so fewer than two cells mean no visit. The stop flag is the
// caller's and shows afterwards whether the walk was cut short.
void ODCollageLayoutMosaicData::enumerateSplitZonesWithZoneBounds(CGRect bounds, double space, bool& stop,
                                                                  const ODMosaicSplitZone::NodeVisitor& visitor) const {
  if (cellCount_ >= 2 && root_) root_->enumerateSplitZonesWithZoneBounds(bounds, space, stop, visitor);
}

ODCollageLayoutDataPtr ODCollageLayoutMosaicData::copy() const {
  return std::make_shared<ODCollageLayoutMosaicData>(root_ ? root_->deepCopy() : nullptr, cellCount_);
}

void ODCollageLayoutMosaicData::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeInteger(std::int64_t(cellCount_), "cellCount");
  // The key is left out without a tree, and decode takes its absence to mean at most one cell.
  if (root_) coder.encodeObject(root_, "rootZone");
}

std::shared_ptr<ArchivableObject> ODCollageLayoutMosaicData::decode(KeyedUnarchiver& coder) {
  auto data = std::make_shared<ODCollageLayoutMosaicData>();
  const std::int64_t count = coder.decodeInteger("cellCount");
  if (coder.containsValueForKey("rootZone") && !coder.referencesNullForKey("rootZone")) {
    data->root_ = std::dynamic_pointer_cast<ODMosaicSplitZone>(coder.decodeObject("rootZone"));
    // A root that is present but unreadable or of another class refuses the data instead of
    // passing as a single cell.
    if (!data->root_) return nullptr;
    // Nodes shared between places would multiply the cells on every walk: the tree must
    // be a tree, within the node bound.
    const std::size_t nodes = data->root_->nodeCountUpTo(kODMosaicMaximumNodeCount);
    if (nodes > kODMosaicMaximumNodeCount) return nullptr;
    // The stored count is ignored here: 200 nodes make 201 cells even if the archive says 3.
    data->cellCount_ = nodes + 1;
    return data;
  }
  // Without a tree there are no more than one cell, whatever the count claims.
  data->cellCount_ = count >= 1 ? 1 : 0;
  return data;
}

// ---- The layout ---------------------------------------------------------------------------

ODCollageLayoutMosaic::ODCollageLayoutMosaic(double pageAspectRatio) {
  pageAspectRatio_ = pageAspectRatio;
  space_ = 20;
  margin_ = 20;
  setLayoutData(ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(pageAspectRatio, 4));
}

// Null when the installed data is of another kind, so each caller tests it before use.
ODCollageLayoutMosaicDataPtr ODCollageLayoutMosaic::layoutDataMosaic() const {
  return std::dynamic_pointer_cast<ODCollageLayoutMosaicData>(layoutData());
}

ODCollageLayoutDataPtr ODCollageLayoutMosaic::randomLayoutData() {
  return ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(pageAspectRatio_, count());
}

// Takes the margin off all four sides: on 1000 x 800 a margin of 20 is 40 points and leaves 920 x
// 720. The space in points depends on the cell count as well, so pass the count of the data being
// laid out.
CGRect ODCollageLayoutMosaic::innerPageBounds(CGSize page, double* space, std::size_t cellCount) const {
  const double m = ODCollageLayoutHelper::valueOfMargin(margin_, page);
  if (space) *space = ODCollageLayoutHelper::valueOfSpace(space_, page, margin_, cellCount);
  return CGRectMake(m, m, page.width - 2 * m, page.height - 2 * m);
}

void ODCollageLayoutMosaic::enumerateSlideCellsOfLayoutData(const ODCollageLayoutMosaicData& data, CGSize page,
                                                            const ODCollageCellVisitor& visitor) const {
  if (data.cellCount() == 0) return;
  double s = 0;
  const CGRect inner = innerPageBounds(page, &s, data.cellCount());
  data.enumerateSlideCellsForPageBounds(inner, s, visitor);
}

void ODCollageLayoutMosaic::enumerateSlideCellsForPageSize(CGSize page, const ODCollageCellVisitor& visitor) {
  if (auto data = layoutDataMosaic()) enumerateSlideCellsOfLayoutData(*data, page, visitor);
}

void ODCollageLayoutMosaic::enumerateSplitZonesWithPageSize(CGSize page, bool& stop,
                                                            const ODMosaicSplitZone::NodeVisitor& visitor) {
  auto data = layoutDataMosaic();
  if (!data) return;
  double s = 0;
  const CGRect inner = innerPageBounds(page, &s, count());
  data->enumerateSplitZonesWithZoneBounds(inner, s, stop, visitor);
}

void ODCollageLayoutMosaic::enumerateZonesForPageSize(CGSize page, const ODMosaicSplitZone::ZoneVisitor& visitor) {
  auto data = layoutDataMosaic();
  if (!data) return;
  double s = 0;
  const CGRect inner = innerPageBounds(page, &s, count());
  data->enumerateZonesForPageBounds(inner, s, visitor);
}

void ODCollageLayoutMosaic::splitZoneAtLocation(CGPoint point, CGSize page, bool verticalLayout) {
  auto data = layoutDataMosaic();
  // The upper limit is kept here, since the data's own split methods do not test it.
  if (!data || data->cellCount() == 0 || data->cellCount() >= kODCollageMaximumCellCount) return;
  double s = 0;
  const CGRect inner = innerPageBounds(page, &s, count());
  if (!CGRectContainsPoint(inner, point)) return;
  // Null means the point fell between cells; the installed data then stays.
  if (auto split = data->layoutDataBySplittingZoneAtLocation(point, inner, s, verticalLayout)) setLayoutData(split);
}

void ODCollageLayoutMosaic::removeZoneAtIndex(std::size_t index) {
  auto data = layoutDataMosaic();
  if (!data || data->cellCount() == 0) return;
  if (auto removed = data->layoutDataByRemovingZoneAtIndex(index)) setLayoutData(removed);
}

// Fits the stack's length first, then puts element i in cell i at angle 0, so elements already
// there move too. Data of another kind leaves the stack alone.
void ODCollageLayoutMosaic::updateElementStack(ODCollageElementStack& stack, const ODCollageLayoutDataPtr& data,
                                               CGSize page) {
  auto mosaic = std::dynamic_pointer_cast<ODCollageLayoutMosaicData>(data);
  if (!mosaic) return;
  fitStackToCount(stack, mosaic->cellCount());
  enumerateSlideCellsOfLayoutData(*mosaic, page, [&](CGSize size, CGPoint origin, double, std::size_t i, bool&) {
    if (i < stack.size()) stack[i]->setLocationWithBounds({origin, size}, 0);
  });
}

// The old size is not needed, because cells are worked out afresh from the tree and not scaled.
// The stack's length is not adjusted, hence the test of the index.
void ODCollageLayoutMosaic::updateElementStackWithCanvasSize(ODCollageElementStack& stack, CGSize, CGSize newSize) {
  enumerateSlideCellsForPageSize(newSize, [&](CGSize size, CGPoint origin, double, std::size_t i, bool&) {
    if (i < stack.size()) stack[i]->setLocationWithBounds({origin, size}, 0);
  });
}

void ODCollageLayoutMosaic::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeDouble(pageAspectRatio_, "pageAspectRatio");
  coder.encodeDouble(space_, "space");
  coder.encodeDouble(margin_, "margin");
  coder.encodeObject(layoutData(), "layoutData");
}

std::shared_ptr<ArchivableObject> ODCollageLayoutMosaic::decode(KeyedUnarchiver& coder) {
  // Plain new, because std::make_shared cannot reach a private constructor.
  std::shared_ptr<ODCollageLayoutMosaic> layout(new ODCollageLayoutMosaic(Unarranged{}));
  // One NaN or infinity here would spread into all the rectangles computed from it.
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  layout->pageAspectRatio_ = finite(coder.decodeDouble("pageAspectRatio"));
  layout->space_ = finite(coder.decodeDouble("space"));
  layout->margin_ = finite(coder.decodeDouble("margin"));
  if (coder.containsValueForKey("layoutData") && !coder.referencesNullForKey("layoutData")) {
    auto data = std::dynamic_pointer_cast<ODCollageLayoutMosaicData>(coder.decodeObject("layoutData"));
    if (!data) return nullptr;  // a damaged tree
    layout->setLayoutData(data);
  } else {
    // Data of no cells, so that later calls find a mosaic object and not null.
    layout->setLayoutData(std::make_shared<ODCollageLayoutMosaicData>());
  }
  return layout;
}

}  // namespace od
