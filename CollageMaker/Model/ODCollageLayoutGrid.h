// The grid layout: equal cells in rows and columns inside the page's margin, a constant
// space between them; row 0 at the bottom, indexes left to right, then upwards.
#pragma once

#include "CollageMaker/Model/ODCollageLayout.h"

namespace od {

struct ODMatrix2DDimension {
  std::int64_t rows = 0;
  std::int64_t columns = 0;
  friend bool operator==(const ODMatrix2DDimension&, const ODMatrix2DDimension&) = default;
};

class ODCollageLayoutGridData : public ODCollageLayoutData {
 public:
  explicit ODCollageLayoutGridData(ODMatrix2DDimension dimension = {}) : dimension_(dimension) {}

  /// A random factorisation without a single row or column where the count has one;
  /// counts without (0 to 3, primes) take the squarest one.
  static ODMatrix2DDimension matrixFromCount(std::size_t count);
  /// The squarest factorisation; more rows than columns with rows priority.
  static ODMatrix2DDimension matrixFromCount(std::size_t count, bool rowsPriority);
  static std::shared_ptr<ODCollageLayoutGridData> randomLayoutDataForCellCount(std::size_t count);
  /// The squarest factorisation, rows priority on portrait pages (ratio below 1).
  static std::shared_ptr<ODCollageLayoutGridData> randomLayoutDataForPageAspectRatio(double ratio, std::size_t count);
  static std::shared_ptr<ODCollageLayoutGridData> layoutDataWithMatrixDimension(ODMatrix2DDimension dimension);
  std::shared_ptr<ODCollageLayoutGridData> layoutDataForMatrixDimension(ODMatrix2DDimension dimension) const {
    return layoutDataWithMatrixDimension(dimension);
  }

  ODMatrix2DDimension matrixDimension() const { return dimension_; }
  std::size_t cellCount() const override;
  ODCollageLayoutDataPtr layoutDataForPageAspectRatio(double ratio, std::size_t cellCount) override;
  ODCollageLayoutDataPtr copy() const override;

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageLayoutGridData", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  ODMatrix2DDimension dimension_;
};
using ODCollageLayoutGridDataPtr = std::shared_ptr<ODCollageLayoutGridData>;

class ODCollageLayoutGrid : public ODCollageSpacedLayout {
 public:
  /// A 2 x 2 grid (the squarest form of 4 cells), space 20, margin 20.
  explicit ODCollageLayoutGrid(double pageAspectRatio = 0);

  ODCollageLayoutGridDataPtr layoutDataGrid() const;
  std::int64_t rows() const;
  std::int64_t columns() const;
  void setRows(std::int64_t rows);
  void setColumns(std::int64_t columns);

  std::int64_t type() const override { return kODCollageLayoutGrid; }
  void setCount(std::size_t count) override;
  ODCollageLayoutDataPtr randomLayoutData() override;
  void enumerateSlideCellsOfLayoutData(const ODCollageLayoutGridData& data, CGSize pageSize,
                                       const ODCollageCellVisitor& visitor) const;
  void enumerateSlideCellsForPageSize(CGSize pageSize, const ODCollageCellVisitor& visitor) override;
  void updateElementStack(ODCollageElementStack& stack, const ODCollageLayoutDataPtr& data, CGSize pageSize) override;
  void updateElementStackWithCanvasSize(ODCollageElementStack& stack, CGSize oldSize, CGSize newSize) override;

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageLayoutGrid", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

}  // namespace od
