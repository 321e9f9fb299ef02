// The freestyle layout: tilted 4:3 cells scattered over the page's inner area, in units
// of that area so one arrangement fits any page; the user then moves them freely.
#pragma once

#include "CollageMaker/Model/ODCollageLayout.h"

namespace od {

/// One cell: bounds in units of the inner page area, angle in degrees about its centre.
class ODCollageSlideLocationObject : public ArchivableObject {
 public:
  ODCollageSlideLocationObject() = default;
  ODCollageSlideLocationObject(CGRect bounds, double angle) : bounds(bounds), angle(angle) {}
  CGRect bounds{};
  double angle = 0;

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageSlideLocationObject", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};
using ODCollageSlideLocationObjectPtr = std::shared_ptr<const ODCollageSlideLocationObject>;

class ODCollageLayoutFreestyleData : public ODCollageLayoutData {
 public:
  ODCollageLayoutFreestyleData() = default;
  /// Holds copies of the cells.
  explicit ODCollageLayoutFreestyleData(const std::vector<ODCollageSlideLocationObjectPtr>& cells);

  static std::shared_ptr<ODCollageLayoutFreestyleData> randomLayoutDataForPageAspectRatio(double ratio,
                                                                                          std::size_t count);
  static std::vector<ODCollageSlideLocationObjectPtr> randomCellListForPageAspectRatio(double ratio,
                                                                                      std::size_t count);
  /// Random cells drawn one by one, in relative units: each 4:3, together the page's area,
  /// angles in [-30, 30).
  static void enumerateRandomSlideCellsForPageAspectRatio(double ratio, std::size_t count,
                                                          const ODCollageCellVisitor& visitor);
  /// One cell per element: its bounds divided by the page size, its angle.
  static std::shared_ptr<ODCollageLayoutFreestyleData> layoutDataFromElementList(const ODCollageElementStack& elements,
                                                                                 CGSize pageSize);

  const std::vector<ODCollageSlideLocationObjectPtr>& cellList() const { return cells_; }
  std::size_t cellCount() const override { return cells_.size(); }
  ODCollageLayoutDataPtr layoutDataForPageAspectRatio(double ratio, std::size_t cellCount) override;
  /// The cells scaled to the size, without margin.
  void enumerateSlideCellsForPageSize(CGSize pageSize, const ODCollageCellVisitor& visitor) const;
  ODCollageLayoutDataPtr copy() const override;

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageLayoutFreestyleData", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  std::vector<ODCollageSlideLocationObjectPtr> cells_;
};
using ODCollageLayoutFreestyleDataPtr = std::shared_ptr<ODCollageLayoutFreestyleData>;

class ODCollageLayoutFreestyle : public ODCollageLayout {
 public:
  /// That ratio, margin 0, three random cells.
  explicit ODCollageLayoutFreestyle(double pageAspectRatio = 0);

  ODCollageLayoutFreestyleDataPtr layoutDataFreestyle() const;
  std::int64_t type() const override { return kODCollageLayoutFreestyle; }
  ODCollageLayoutDataPtr randomLayoutData() override;

  /// The given cells with the margin applied, in ascending index order.
  void enumerateSlideCellsOfLayoutData(const ODCollageLayoutFreestyleData& data, CGSize pageSize,
                                       const std::vector<std::size_t>& indexes,
                                       const ODCollageCellVisitor& visitor) const;
  void enumerateSlideCellsOfLayoutData(const ODCollageLayoutFreestyleData& data, CGSize pageSize,
                                       const ODCollageCellVisitor& visitor) const;
  void enumerateSlideCellsForPageSize(CGSize pageSize, const ODCollageCellVisitor& visitor) override;
  /// New slides go into the new cells; the slides there already stay where they are.
  void updateElementStack(ODCollageElementStack& stack, const ODCollageLayoutDataPtr& data, CGSize pageSize) override;
  /// Every element scaled by the ratio of the new size to the old one, per axis.
  void updateElementStackWithCanvasSize(ODCollageElementStack& stack, CGSize oldSize, CGSize newSize) override;
  /// Every element mapped from the inner area of the old margin to that of the current one.
  void updateElementStackFromLayoutMarginOld(ODCollageElementStack& stack, double oldMargin, CGSize pageSize);

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageLayoutFreestyle", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 protected:
  bool marginChangesLayout() const override { return false; }

 private:
  struct Unarranged {};
  /// A layout without data yet, for reading from an archive (draws nothing at random).
  explicit ODCollageLayoutFreestyle(Unarranged) {}
};

}  // namespace od
