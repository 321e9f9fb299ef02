// The cuts of a mosaic page: a binary tree whose nodes each divide their rectangle in two
// (one above the other, or side by side); a part without a subtree is a cell. A tree of k
// nodes has k + 1 cells; no tree at all is one cell, the whole rectangle.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Deepest and largest trees an archive may hold; deeper or larger ones are damaged.
inline constexpr int kODMosaicMaximumTreeDepth = 256;
inline constexpr std::size_t kODMosaicMaximumNodeCount = 4096;

class ODMosaicSplitZone;
using ODMosaicSplitZonePtr = std::shared_ptr<ODMosaicSplitZone>;

class ODMosaicSplitZone : public ArchivableObject {
 public:
  using ZoneVisitor = std::function<void(ODMosaicSplitZone* owner, bool firstSide, CGRect bounds, bool& stop)>;
  using NodeVisitor = std::function<void(ODMosaicSplitZone& node, CGRect bounds, bool& stop)>;

  ODMosaicSplitZone() = default;
  ~ODMosaicSplitZone() override;

  /// Random orientation, divider in [0.15, 0.85).
  static ODMosaicSplitZonePtr randomSplitZone();
  /// Divides the rectangle's longer side, divider in [0.25, 0.75].
  static ODMosaicSplitZonePtr randomSplitZoneWithBounds(CGRect bounds);
  /// The 2-point band centred on the cut.
  static CGRect dividerBoundsForZoneBounds(CGRect bounds, double dividerPosition, bool verticalLayout);
  CGRect dividerBoundsForZoneBounds(CGRect bounds) const {
    return dividerBoundsForZoneBounds(bounds, dividerPosition, verticalLayout);
  }
  /// The two parts of the rectangle, the space taken half from each side of the cut.
  void calcFirstZoneBounds(CGRect* first, CGRect* second, CGRect bounds, double space) const;

  /// Every cell in cell order (first part's cells before the second's).
  void enumerateZonesForZoneBounds(CGRect bounds, double space, bool& stop, const ZoneVisitor& visitor);
  /// Every node after its subtrees, with its whole rectangle.
  void enumerateSplitZonesWithZoneBounds(CGRect bounds, double space, bool& stop, const NodeVisitor& visitor);
  void enumerateLeafSplitZonesWithZoneBounds(CGRect bounds, double space, bool& stop, const NodeVisitor& visitor) {
    enumerateSplitZonesWithZoneBounds(bounds, space, stop, visitor);
  }
  void enumerateSplitZones(bool& stop, const std::function<void(ODMosaicSplitZone& node, bool& stop)>& visitor);

  /// Cuts the largest cell n times (the first of equal ones), across its longer side.
  void addSplitZonesByCount(std::size_t n, double pageAspectRatio);
  /// Removes the n smallest nodes (n below the node count).
  void removeSplitZonesByCount(std::size_t n, double pageAspectRatio);

  std::size_t nodeCount() const { return nodeCountUpTo(~std::size_t{0} - 1); }
  /// The node count, counting each visit (a node reached twice counts twice), stopping
  /// past limit (then limit + 1).
  std::size_t nodeCountUpTo(std::size_t limit) const;
  ODMosaicSplitZonePtr deepCopy() const;

  bool verticalLayout = false;
  double dividerPosition = 0.5;
  ODMosaicSplitZonePtr leftTop;
  ODMosaicSplitZonePtr rightBottom;

  std::vector<std::string> archiveClassNames() const override { return {"ODMosaicSplitZone", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  /// None for a tree deeper or larger than the bounds above, or with a subtree that does
  /// not decode.
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

/// A node with the area of its rectangle, while choosing the nodes to remove.
struct ODMosaicSplitZoneWithArea {
  ODMosaicSplitZonePtr splitZone;
  double zoneArea = 0;
  static ODMosaicSplitZoneWithArea zoneWithSplitZone(ODMosaicSplitZonePtr zone, double area) {
    return {std::move(zone), area};
  }
};

/// A node with its rectangle, while building a tree.
struct ODMosaicSplitZoneWithBounds {
  ODMosaicSplitZonePtr splitZone;
  CGRect zoneBounds{};
  static ODMosaicSplitZoneWithBounds zoneWithSplitZone(ODMosaicSplitZonePtr zone, CGRect bounds) {
    return {std::move(zone), bounds};
  }
};

}  // namespace od
