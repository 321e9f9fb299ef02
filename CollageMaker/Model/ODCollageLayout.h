// What every collage layout offers: its data (the arrangement of the cells, independent
// of the page size), the cells in page points, fitting the collage's list of slides to
// the cells, and the metrics that turn the collage's percentages into points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "CollageMaker/Model/ODCollageElement.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The layout kinds, as archives number them.
enum ODCollageLayoutType : std::int64_t {
  kODCollageLayoutFreestyle = 0,
  kODCollageLayoutMosaic = 1,
  kODCollageLayoutGrid = 2,
};

/// Most cells a layout holds: larger counts are clamped to it, and archives that claim
/// more are refused.
inline constexpr std::size_t kODCollageMaximumCellCount = 4097;

/// A cell: its size, origin (the corner with the smallest coordinates), angle in degrees
/// and index; setting stop ends the walk.
using ODCollageCellVisitor =
    std::function<void(CGSize size, CGPoint origin, double angle, std::size_t index, bool& stop)>;

using ODCollageElementStack = std::vector<ODCollageElementPtr>;

class ODCollageLayoutData : public ArchivableObject, public std::enable_shared_from_this<ODCollageLayoutData> {
 public:
  /// Data with the given number of cells, keeping what the kind can of the receiver.
  virtual std::shared_ptr<ODCollageLayoutData> layoutDataForPageAspectRatio(double ratio, std::size_t cellCount) = 0;
  virtual std::size_t cellCount() const = 0;
  /// A deep copy.
  virtual std::shared_ptr<ODCollageLayoutData> copy() const = 0;
};
using ODCollageLayoutDataPtr = std::shared_ptr<ODCollageLayoutData>;

class ODCollageLayout : public ArchivableObject, public ODKeyValueObservable {
 public:
  /// Makes the data current, announcing "changed" around the change.
  void updateWithLayoutData(const ODCollageLayoutDataPtr& data);
  virtual ODCollageLayoutDataPtr randomLayoutData() = 0;
  ODCollageLayoutDataPtr layoutDataForCellCount(std::size_t count);
  void shuffle() { updateWithLayoutData(randomLayoutData()); }
  virtual void enumerateSlideCellsForPageSize(CGSize pageSize, const ODCollageCellVisitor& visitor) = 0;
  virtual void updateElementStack(ODCollageElementStack& stack, const ODCollageLayoutDataPtr& data,
                                  CGSize pageSize) = 0;
  void updateElementStackToLayoutSlideCount(ODCollageElementStack& stack, CGSize pageSize) {
    updateElementStack(stack, layoutData(), pageSize);
  }
  virtual void updateElementStackWithCanvasSize(ODCollageElementStack& stack, CGSize oldSize, CGSize newSize) = 0;

  virtual std::int64_t type() const = 0;
  double pageAspectRatio() const { return pageAspectRatio_; }
  void setPageAspectRatio(double ratio) { pageAspectRatio_ = ratio; }
  std::size_t count() const;
  /// Replaces the data by the data for the count (grid: also for the same count).
  virtual void setCount(std::size_t count);
  double margin() const { return margin_; }
  void setMargin(double margin);

  ODCollageLayoutDataPtr layoutData() const;
  void setLayoutData(const ODCollageLayoutDataPtr& data);

 protected:
  /// Whether "changed" follows a margin or space change (grid and mosaic).
  virtual bool marginChangesLayout() const { return true; }
  /// The slides fitted to the data's count (new ones made with the given bounds).
  static void fitStackToCount(ODCollageElementStack& stack, std::size_t count);

  double pageAspectRatio_ = 0;
  double margin_ = 0;

 private:
  mutable std::mutex dataMutex_;
  ODCollageLayoutDataPtr data_;
};
using ODCollageLayoutPtr = std::shared_ptr<ODCollageLayout>;

/// A layout with a space between its cells (grid and mosaic).
class ODCollageSpacedLayout : public ODCollageLayout {
 public:
  double space() const { return space_; }
  void setSpace(double space);

 protected:
  double space_ = 0;
};

/// A stored layout template: the type, the page's aspect ratio and the data.
class ODCollageLayoutPersistentData : public ArchivableObject {
 public:
  static std::shared_ptr<ODCollageLayoutPersistentData> persistentDataFromData(ODCollageLayoutDataPtr data,
                                                                               std::int64_t type, double ratio);
  std::int64_t type() const { return type_; }
  double pageAspectRatio() const { return pageAspectRatio_; }
  const ODCollageLayoutDataPtr& data() const { return data_; }
  std::size_t count() const { return data_ ? data_->cellCount() : 0; }

  std::vector<std::string> archiveClassNames() const override {
    return {"ODCollageLayoutPersistentData", "NSObject"};
  }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 protected:
  std::int64_t type_ = 0;
  double pageAspectRatio_ = 0;
  ODCollageLayoutDataPtr data_;
};

/// The stored templates of one kind, which keep no type: freestyle (0) and mosaic (1).
class ODCollageLayoutKindPersistentData : public ODCollageLayoutPersistentData {
 public:
  explicit ODCollageLayoutKindPersistentData(std::int64_t type, std::string className)
      : className_(std::move(className)) {
    type_ = type;
  }
  std::vector<std::string> archiveClassNames() const override { return {className_, "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decodeKind(KeyedUnarchiver& coder, std::int64_t type,
                                                      const std::string& className);

 private:
  std::string className_;
};

/// The collage's percentages in points (floored), from the page size in points.
class ODCollageLayoutHelper {
 public:
  static double marginMaxValueForPageSize(CGSize size);
  static double valueOfMargin(double margin, CGSize size);
  /// The side of a square of a fifth of one slide's share of the inner area. A slide count
  /// of 0 counts as 1.
  static double twentyPartOfSlideAreaForPageSize(CGSize size, double margin, std::size_t slideCount);
  static double spaceMaxValueForPageSize(CGSize size, double margin, std::size_t slideCount);
  static double borderWidthMaxValueForPageSize(CGSize size, double margin, std::size_t slideCount);
  static double shadowSpreadMaxValueForPageSize(CGSize size, double margin, std::size_t slideCount);
  static double shadowDistanceMaxValueForPageSize(CGSize size, double margin, std::size_t slideCount);
  static double valueOfSpace(double space, CGSize size, double margin, std::size_t slideCount);
  static double valueOfBorderWidth(double width, CGSize size, double margin, std::size_t slideCount);
  static double valueOfShadowSpread(double spread, CGSize size, double margin, std::size_t slideCount);
  static double valueOfShadowDistance(double distance, CGSize size, double margin, std::size_t slideCount);
};

}  // namespace od
