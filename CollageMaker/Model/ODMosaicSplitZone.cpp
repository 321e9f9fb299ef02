#include "CollageMaker/Model/ODMosaicSplitZone.h"

#include <algorithm>
#include <unordered_set>
#include <cmath>
#include <utility>
#include <vector>

#include "CollageMaker/Model/ODCollageRandom.h"

namespace od {

ODMosaicSplitZone::~ODMosaicSplitZone() {
  // Subtrees go one by one, so that a long chain of nodes never recurses deeply.
  std::vector<ODMosaicSplitZonePtr> pending;
  if (leftTop) pending.push_back(std::move(leftTop));
  if (rightBottom) pending.push_back(std::move(rightBottom));
  while (!pending.empty()) {
    ODMosaicSplitZonePtr node = std::move(pending.back());
    pending.pop_back();
    if (node.use_count() == 1) {
      if (node->leftTop) pending.push_back(std::move(node->leftTop));
      if (node->rightBottom) pending.push_back(std::move(node->rightBottom));
    }
  }
}

ODMosaicSplitZonePtr ODMosaicSplitZone::randomSplitZone() {
  auto zone = std::make_shared<ODMosaicSplitZone>();
  ODCollageRandom& random = ODCollageRandom::shared();
  zone->verticalLayout = random.nextUnit() > 0.5;
  zone->dividerPosition = 0.15 + 0.7 * random.nextUnit();
  return zone;
}

ODMosaicSplitZonePtr ODMosaicSplitZone::randomSplitZoneWithBounds(CGRect bounds) {
  auto zone = std::make_shared<ODMosaicSplitZone>();
  zone->verticalLayout = bounds.size.height > bounds.size.width;
  zone->dividerPosition = 0.25 + 0.5 * (double(ODCollageRandom::shared().nextUInt32()) / 4294967295.0);
  return zone;
}

CGRect ODMosaicSplitZone::dividerBoundsForZoneBounds(CGRect b, double p, bool vertical) {
  if (vertical) return {{b.origin.x, b.origin.y + p * b.size.height - 1}, {b.size.width, 2}};
  return {{b.origin.x + p * b.size.width - 1, b.origin.y}, {2, b.size.height}};
}

void ODMosaicSplitZone::calcFirstZoneBounds(CGRect* first, CGRect* second, CGRect b, double s) const {
  const double p = dividerPosition;
  if (verticalLayout) {
    const double f = p * b.size.height - s / 2;
    if (first) *first = {b.origin, {b.size.width, f}};
    if (second) *second = {{b.origin.x, b.origin.y + f + s}, {b.size.width, b.size.height - s - f}};
  } else {
    const double f = p * b.size.width - s / 2;
    if (first) *first = {b.origin, {f, b.size.height}};
    if (second) *second = {{b.origin.x + f + s, b.origin.y}, {b.size.width - s - f, b.size.height}};
  }
}

void ODMosaicSplitZone::enumerateZonesForZoneBounds(CGRect bounds, double space, bool& stop,
                                                    const ZoneVisitor& visitor) {
  CGRect first, second;
  calcFirstZoneBounds(&first, &second, bounds, space);
  if (leftTop)
    leftTop->enumerateZonesForZoneBounds(first, space, stop, visitor);
  else
    visitor(this, true, first, stop);
  if (stop) return;
  if (rightBottom)
    rightBottom->enumerateZonesForZoneBounds(second, space, stop, visitor);
  else
    visitor(this, false, second, stop);
}

void ODMosaicSplitZone::enumerateSplitZonesWithZoneBounds(CGRect bounds, double space, bool& stop,
                                                          const NodeVisitor& visitor) {
  CGRect first, second;
  calcFirstZoneBounds(&first, &second, bounds, space);
  if (leftTop) leftTop->enumerateSplitZonesWithZoneBounds(first, space, stop, visitor);
  if (stop) return;
  if (rightBottom) rightBottom->enumerateSplitZonesWithZoneBounds(second, space, stop, visitor);
  if (stop) return;
  visitor(*this, bounds, stop);
}

void ODMosaicSplitZone::enumerateSplitZones(bool& stop,
                                            const std::function<void(ODMosaicSplitZone& node, bool& stop)>& visitor) {
  if (leftTop) leftTop->enumerateSplitZones(stop, visitor);
  if (stop) return;
  if (rightBottom) rightBottom->enumerateSplitZones(stop, visitor);
  if (stop) return;
  visitor(*this, stop);
}

void ODMosaicSplitZone::addSplitZonesByCount(std::size_t n, double r) {
  if (n == 0) return;
  // The cells in cell order, kept up to date as they are cut: a cut cell gives way to its
  // two parts in its place, just as a new walk of the tree would list them.
  struct MosaicCell {
    ODMosaicSplitZone* owner;
    bool firstSide;
    CGRect bounds;
  };
  std::vector<MosaicCell> cells;
  cells.reserve(nodeCount() + 1 + n);
  bool stop = false;
  enumerateZonesForZoneBounds(CGRectMake(0, 0, 100 * r, 100), 0, stop,
                              [&](ODMosaicSplitZone* z, bool side, CGRect b, bool&) { cells.push_back({z, side, b}); });
  for (std::size_t round = 0; round < n && !cells.empty(); ++round) {
    // The first cell of the largest area: a later one wins only when strictly larger.
    std::size_t largest = 0;
    double largestArea = cells[0].bounds.size.width * cells[0].bounds.size.height;
    for (std::size_t i = 1; i < cells.size(); ++i) {
      const double area = cells[i].bounds.size.width * cells[i].bounds.size.height;
      if (area > largestArea) {
        largest = i;
        largestArea = area;
      }
    }
    const MosaicCell cell = cells[largest];
    ODMosaicSplitZonePtr node = randomSplitZone();
    node->verticalLayout = cell.bounds.size.height > cell.bounds.size.width;
    (cell.firstSide ? cell.owner->leftTop : cell.owner->rightBottom) = node;
    CGRect first, second;
    node->calcFirstZoneBounds(&first, &second, cell.bounds, 0);
    cells[largest] = {node.get(), true, first};
    cells.insert(cells.begin() + std::ptrdiff_t(largest) + 1, MosaicCell{node.get(), false, second});
  }
}

void ODMosaicSplitZone::removeSplitZonesByCount(std::size_t n, double r) {
  if (n == 0) return;
  const CGRect reference = CGRectMake(0, 0, 100 * r, 100);
  // Every node below the root with the area of its rectangle. The root is the largest node
  // and stays; leaving it out keeps it so even when a divider at an edge gives a child
  // the root's whole area.
  std::vector<ODMosaicSplitZoneWithArea> nodes;
  bool stop = false;
  enumerateSplitZonesWithZoneBounds(reference, 0, stop, [&](ODMosaicSplitZone& z, CGRect b, bool&) {
    CGRect first, second;
    z.calcFirstZoneBounds(&first, &second, b, 0);
    if (z.leftTop) nodes.push_back(ODMosaicSplitZoneWithArea::zoneWithSplitZone(z.leftTop, first.size.width * first.size.height));
    if (z.rightBottom)
      nodes.push_back(ODMosaicSplitZoneWithArea::zoneWithSplitZone(z.rightBottom, second.size.width * second.size.height));
  });
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const ODMosaicSplitZoneWithArea& a, const ODMosaicSplitZoneWithArea& b) { return a.zoneArea < b.zoneArea; });
  if (nodes.size() > n) nodes.resize(n);
  std::unordered_set<const ODMosaicSplitZone*> listed;
  for (const auto& entry : nodes) listed.insert(entry.splitZone.get());
  // The walk's order is taken first; the listed nodes stay alive in the list until the
  // end, so the pointers stay valid. Post-order meets a listed child before its listed
  // parent, so each listed node is cut from its own parent once.
  std::vector<ODMosaicSplitZone*> order;
  stop = false;
  enumerateSplitZones(stop, [&](ODMosaicSplitZone& z, bool&) { order.push_back(&z); });
  for (ODMosaicSplitZone* z : order) {
    if (listed.empty()) break;
    for (ODMosaicSplitZonePtr* child : {&z->leftTop, &z->rightBottom}) {
      if (!*child || !listed.erase(child->get())) continue;
      child->reset();
      if (listed.empty()) break;
    }
  }
}

std::size_t ODMosaicSplitZone::nodeCountUpTo(std::size_t limit) const {
  std::size_t count = 0;
  std::vector<const ODMosaicSplitZone*> pending{this};
  while (!pending.empty()) {
    if (count > limit) return limit + 1;
    const ODMosaicSplitZone* z = pending.back();
    pending.pop_back();
    ++count;
    if (z->leftTop) pending.push_back(z->leftTop.get());
    if (z->rightBottom) pending.push_back(z->rightBottom.get());
  }
  return count;
}

ODMosaicSplitZonePtr ODMosaicSplitZone::deepCopy() const {
  auto zone = std::make_shared<ODMosaicSplitZone>();
  zone->verticalLayout = verticalLayout;
  zone->dividerPosition = dividerPosition;
  if (leftTop) zone->leftTop = leftTop->deepCopy();
  if (rightBottom) zone->rightBottom = rightBottom->deepCopy();
  return zone;
}

void ODMosaicSplitZone::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeBool(verticalLayout, "verticalLayout");
  coder.encodeDouble(dividerPosition, "dividerPosition");
  if (leftTop) coder.encodeObject(leftTop, "leftTop");
  if (rightBottom) coder.encodeObject(rightBottom, "rightBottom");
}

namespace {
// The depth of the subtree being decoded, and the nodes decoded so far, on this thread.
thread_local int mosaicDecodeDepth = 0;
thread_local std::size_t mosaicDecodedNodes = 0;
}  // namespace

std::shared_ptr<ArchivableObject> ODMosaicSplitZone::decode(KeyedUnarchiver& coder) {
  if (mosaicDecodeDepth == 0) mosaicDecodedNodes = 0;
  if (mosaicDecodeDepth >= kODMosaicMaximumTreeDepth || ++mosaicDecodedNodes > kODMosaicMaximumNodeCount)
    return nullptr;
  auto zone = std::make_shared<ODMosaicSplitZone>();
  zone->verticalLayout = coder.decodeBool("verticalLayout");
  const double p = coder.decodeDouble("dividerPosition");
  // The divider is a fraction of its zone: one outside 0...1 gives a cell of negative size,
  // and one far outside gives cells whose frames overflow to infinities, which the archive
  // reads back as 0: the collage saved, reopened and saved again would change.
  zone->dividerPosition = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0;
  ++mosaicDecodeDepth;
  bool damaged = false;
  for (auto [key, child] : {std::pair{"leftTop", &zone->leftTop}, std::pair{"rightBottom", &zone->rightBottom}}) {
    if (damaged || !coder.containsValueForKey(key) || coder.referencesNullForKey(key)) continue;
    // A subtree that is named but does not decode (too deep, too large, not a node) makes
    // the whole tree damaged rather than silently a cell.
    *child = std::dynamic_pointer_cast<ODMosaicSplitZone>(coder.decodeObject(key));
    if (!*child) damaged = true;
  }
  --mosaicDecodeDepth;
  if (damaged) return nullptr;
  return zone;
}

}  // namespace od
