// The mosaic layout: the page's inner area tiled by recursive cuts (ODMosaicSplitZone),
// a constant space between the cells, no rotation.
#pragma once

#include "CollageMaker/Model/ODCollageLayout.h"
#include "CollageMaker/Model/ODMosaicSplitZone.h"

namespace od {

class ODCollageLayoutMosaicData : public ODCollageLayoutData {
 public:
  ODCollageLayoutMosaicData() = default;
  ODCollageLayoutMosaicData(ODMosaicSplitZonePtr root, std::size_t cellCount)
      : root_(std::move(root)), cellCount_(cellCount) {}

  static std::shared_ptr<ODCollageLayoutMosaicData> randomLayoutDataForPageAspectRatio(double ratio,
                                                                                       std::size_t count);
  /// A random tree of n cells, breadth first; none below 2 cells.
  static ODMosaicSplitZonePtr generateZoneTreeForCount(std::size_t count, double ratio);

  const ODMosaicSplitZonePtr& rootZone() const { return root_; }
  std::size_t cellCount() const override { return cellCount_; }
  ODCollageLayoutDataPtr layoutDataForPageAspectRatio(double ratio, std::size_t cellCount) override;
  /// Cell i cut in two at 0.5: it becomes cells i and i + 1.
  std::shared_ptr<ODCollageLayoutMosaicData> layoutDataBySplittingZoneAtIndex(std::size_t index,
                                                                            bool verticalLayout) const;
  /// The same for the cell holding the point; none when the point lies in no cell.
  std::shared_ptr<ODCollageLayoutMosaicData> layoutDataBySplittingZoneAtLocation(CGPoint point, CGRect pageBounds,
                                                                               double space,
                                                                               bool verticalLayout) const;
  std::shared_ptr<ODCollageLayoutMosaicData> layoutDataByRemovingZoneAtIndex(std::size_t index) const;

  void enumerateSlideCellsForPageBounds(CGRect bounds, double space, const ODCollageCellVisitor& visitor) const;
  /// Every cell as owning node (none for a single cell), side and rectangle.
  void enumerateZonesForPageBounds(CGRect bounds, double space, const ODMosaicSplitZone::ZoneVisitor& visitor) const;
  void enumerateSplitZonesWithZoneBounds(CGRect bounds, double space, bool& stop,
                                         const ODMosaicSplitZone::NodeVisitor& visitor) const;
  ODCollageLayoutDataPtr copy() const override;

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageLayoutMosaicData", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  /// None for a damaged tree; a count that disagrees with the tree follows the tree.
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  ODMosaicSplitZonePtr root_;
  std::size_t cellCount_ = 0;
};
using ODCollageLayoutMosaicDataPtr = std::shared_ptr<ODCollageLayoutMosaicData>;

class ODCollageLayoutMosaic : public ODCollageSpacedLayout {
 public:
  /// That ratio, space 20, margin 20, four random cells.
  explicit ODCollageLayoutMosaic(double pageAspectRatio = 0);

  ODCollageLayoutMosaicDataPtr layoutDataMosaic() const;
  std::int64_t type() const override { return kODCollageLayoutMosaic; }
  ODCollageLayoutDataPtr randomLayoutData() override;

  void enumerateSlideCellsOfLayoutData(const ODCollageLayoutMosaicData& data, CGSize pageSize,
                                       const ODCollageCellVisitor& visitor) const;
  void enumerateSlideCellsForPageSize(CGSize pageSize, const ODCollageCellVisitor& visitor) override;
  void enumerateSplitZonesWithPageSize(CGSize pageSize, bool& stop, const ODMosaicSplitZone::NodeVisitor& visitor);
  void enumerateZonesForPageSize(CGSize pageSize, const ODMosaicSplitZone::ZoneVisitor& visitor);
  /// Install, without the "changed" notice, the data with the cell at the point split.
  void splitZoneAtLocation(CGPoint point, CGSize pageSize, bool verticalLayout);
  void removeZoneAtIndex(std::size_t index);

  void updateElementStack(ODCollageElementStack& stack, const ODCollageLayoutDataPtr& data, CGSize pageSize) override;
  void updateElementStackWithCanvasSize(ODCollageElementStack& stack, CGSize oldSize, CGSize newSize) override;

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageLayoutMosaic", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  struct Unarranged {};
  /// A layout without data yet, for reading from an archive (draws nothing at random).
  explicit ODCollageLayoutMosaic(Unarranged) {}
  CGRect innerPageBounds(CGSize pageSize, double* space, std::size_t cellCount) const;
};

}  // namespace od
