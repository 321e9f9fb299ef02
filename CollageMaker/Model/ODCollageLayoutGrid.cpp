/*
 * Arranges slides in equal rows and columns and finds the numbers of rows and columns for a given
 * count. The data class stores just those two numbers; cell sizes and positions are worked out
 * from them, the margin and the space for each page size. Factorisations come in two forms: a
 * fixed, squarest one that follows the page's orientation, and a random one. Stack updates put
 * slides back into their cells with angle 0, so earlier moves and tilts are not kept.
 */
#include "CollageMaker/Model/ODCollageLayoutGrid.h"

#include <algorithm>
#include <cmath>

#include "CollageMaker/Model/ODCollageRandom.h"

namespace od {

namespace {
// Largest d with d * d <= n, for instance 3 for 15. The floating-point root can be off by rounding
// for large n, so the two loops correct it in either direction.
std::size_t gridFlooredRoot(std::size_t n) {
  std::size_t d = std::size_t(std::sqrt(double(n)));
  while (d * d > n) --d;
  while ((d + 1) * (d + 1) <= n) ++d;
  return d;
}
}  // namespace

// Walks down from the root to the first divisor, which gives the two closest factors. For 12 the
// root is 3, giving 3 rows by 4 columns, or 4 by 3 with rows priority.
ODMatrix2DDimension ODCollageLayoutGridData::matrixFromCount(std::size_t n, bool rowsPriority) {
  std::size_t d = gridFlooredRoot(n);
  while (d >= 2 && n % d != 0) --d;
  // Without a divisor from 2 up, one side is 1, so 7 becomes 1 x 7. A count of 0 ends here as well
  // and gives 1 x 0, which holds no cells.
  if (d < 2) d = 1;
  const std::int64_t small = std::int64_t(d), large = std::int64_t(n / d);
  if (rowsPriority && large > small) return {large, small};
  return {small, large};
}

ODMatrix2DDimension ODCollageLayoutGridData::matrixFromCount(std::size_t n) {
  std::vector<std::size_t> candidates;
  // Each divisor brings its partner along, so both orientations can be picked: 12 collects 3, 4, 2
  // and 6 as possible row counts.
  for (std::size_t d = gridFlooredRoot(n); d >= 2; --d) {
    if (n % d != 0) continue;
    candidates.push_back(d);
    // True just for a perfect square, whose root is its own partner. The walk ends there with a
    // single candidate, so 16 gives 4 x 4.
    if (std::find(candidates.begin(), candidates.end(), n / d) != candidates.end()) break;
    candidates.push_back(n / d);
  }
  // Counts without a divisor between 2 and their root have no candidate: they take their
  // only factorisation, one row, rather than picking from an empty list.
  if (candidates.empty()) return matrixFromCount(n, false);
  const std::size_t rows = candidates[ODCollageRandom::shared().nextBelow(std::uint32_t(candidates.size()))];
  return {std::int64_t(rows), std::int64_t(n / rows)};
}

std::shared_ptr<ODCollageLayoutGridData> ODCollageLayoutGridData::randomLayoutDataForCellCount(std::size_t count) {
  return std::make_shared<ODCollageLayoutGridData>(matrixFromCount(count));
}

// Involves no random draw: the same ratio and count give the same grid. Six cells become 3 rows by
// 2 columns at ratio 0.7 and 2 by 3 at 1.5.
std::shared_ptr<ODCollageLayoutGridData> ODCollageLayoutGridData::randomLayoutDataForPageAspectRatio(
    double ratio, std::size_t count) {
  return std::make_shared<ODCollageLayoutGridData>(matrixFromCount(count, ratio < 1));
}

std::shared_ptr<ODCollageLayoutGridData> ODCollageLayoutGridData::layoutDataWithMatrixDimension(
    ODMatrix2DDimension dimension) {
  return std::make_shared<ODCollageLayoutGridData>(dimension);
}

std::size_t ODCollageLayoutGridData::cellCount() const {
  // Keeps negative sides from turning into huge unsigned counts.
  if (dimension_.rows <= 0 || dimension_.columns <= 0) return 0;
  return std::size_t(dimension_.rows) * std::size_t(dimension_.columns);
}

// Built from the count and ratio alone; the present rows and columns have no influence.
ODCollageLayoutDataPtr ODCollageLayoutGridData::layoutDataForPageAspectRatio(double ratio, std::size_t cellCount) {
  return randomLayoutDataForPageAspectRatio(ratio, cellCount);
}

ODCollageLayoutDataPtr ODCollageLayoutGridData::copy() const {
  return std::make_shared<ODCollageLayoutGridData>(dimension_);
}

void ODCollageLayoutGridData::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeInteger(dimension_.columns, "columns");
  coder.encodeInteger(dimension_.rows, "rows");
}

std::shared_ptr<ArchivableObject> ODCollageLayoutGridData::decode(KeyedUnarchiver& coder) {
  const std::int64_t columns = coder.decodeInteger("columns"), rows = coder.decodeInteger("rows");
  // A negative side, or more cells than a collage holds, is no grid of this program.
  const auto most = std::int64_t(kODCollageMaximumCellCount);
  // Dividing the limit instead of multiplying the sides avoids overflow, and testing rows first
  // avoids dividing by zero. If the limit were 100, 7 rows would allow 14 columns, 98 cells, but
  // not 15.
  if (rows < 0 || columns < 0 || rows > most || columns > most || (rows && columns > most / rows)) return nullptr;
  return std::make_shared<ODCollageLayoutGridData>(ODMatrix2DDimension{rows, columns});
}

// ---- The layout ---------------------------------------------------------------------------

ODCollageLayoutGrid::ODCollageLayoutGrid(double pageAspectRatio) {
  pageAspectRatio_ = pageAspectRatio;
  space_ = 20;
  margin_ = 20;
  setLayoutData(ODCollageLayoutGridData::randomLayoutDataForPageAspectRatio(pageAspectRatio, 4));
}

ODCollageLayoutGridDataPtr ODCollageLayoutGrid::layoutDataGrid() const {
  return std::dynamic_pointer_cast<ODCollageLayoutGridData>(layoutData());
}

std::int64_t ODCollageLayoutGrid::rows() const {
  auto d = layoutDataGrid();
  return d ? d->matrixDimension().rows : 0;
}
std::int64_t ODCollageLayoutGrid::columns() const {
  auto d = layoutDataGrid();
  return d ? d->matrixDimension().columns : 0;
}

// Keeps the columns, so the cell count changes with the rows: 2 x 3 set to 4 rows holds 12 cells.
// An unchanged value returns before any notification, and the will and did calls must enclose the
// change for observers.
void ODCollageLayoutGrid::setRows(std::int64_t rows) {
  if (rows == this->rows()) return;
  willChangeValueForKey("rows");
  setLayoutData(ODCollageLayoutGridData::layoutDataWithMatrixDimension({rows, columns()}));
  didChangeValueForKey("rows");
}

void ODCollageLayoutGrid::setColumns(std::int64_t columns) {
  if (columns == this->columns()) return;
  willChangeValueForKey("columns");
  setLayoutData(ODCollageLayoutGridData::layoutDataWithMatrixDimension({rows(), columns}));
  didChangeValueForKey("columns");
}

void ODCollageLayoutGrid::setCount(std::size_t count) {
  // Always new data: the same count may turn with the page's orientation.
  if (ODCollageLayoutDataPtr data = layoutDataForCellCount(count)) setLayoutData(data);
}

ODCollageLayoutDataPtr ODCollageLayoutGrid::randomLayoutData() {
  // Uses the random factorisation, so the page's orientation plays no part here.
  return ODCollageLayoutGridData::randomLayoutDataForCellCount(count());
}

void ODCollageLayoutGrid::enumerateSlideCellsOfLayoutData(const ODCollageLayoutGridData& data, CGSize pageSize,
                                                          const ODCollageCellVisitor& visitor) const {
  const ODMatrix2DDimension dim = data.matrixDimension();
  // Zero sides would be divisors below.
  if (dim.rows <= 0 || dim.columns <= 0) return;
  const double m = ODCollageLayoutHelper::valueOfMargin(margin_, pageSize);
  const double s = ODCollageLayoutHelper::valueOfSpace(space_, pageSize, margin_, data.cellCount());
  const auto r = double(dim.rows), c = double(dim.columns);
  // What remains after two margins and c - 1 gaps is shared equally. On a page 1000 wide with m =
  // s = 20 and 4 columns, a cell is (1000 - 40 - 60) / 4 = 225 wide; the second starts at 265 and
  // the last ends at 980, one margin from the edge.
  const double cellWidth = (pageSize.width - 2 * m - (c - 1) * s) / c;
  const double cellHeight = (pageSize.height - 2 * m - (r - 1) * s) / r;
  bool stop = false;
  for (std::int64_t j = 0; j < dim.rows; ++j)
    for (std::int64_t k = 0; k < dim.columns; ++k) {
      // Row by row, so in a grid of 3 columns, row 1 and column 2 have index 5.
      const auto index = std::size_t(j * dim.columns + k);
      visitor({cellWidth, cellHeight}, {m + double(k) * (cellWidth + s), m + double(j) * (cellHeight + s)}, 0, index,
              stop);
      // Leaves both loops at once; a break would end just the current row.
      if (stop) return;
    }
}

void ODCollageLayoutGrid::enumerateSlideCellsForPageSize(CGSize pageSize, const ODCollageCellVisitor& visitor) {
  if (auto data = layoutDataGrid()) enumerateSlideCellsOfLayoutData(*data, pageSize, visitor);
}

void ODCollageLayoutGrid::updateElementStack(ODCollageElementStack& stack, const ODCollageLayoutDataPtr& data,
                                             CGSize pageSize) {
  auto grid = std::dynamic_pointer_cast<ODCollageLayoutGridData>(data);
  if (!grid) return;
  // The stack is fitted first, so that the cells visited next find their slides by index.
  fitStackToCount(stack, grid->cellCount());
  enumerateSlideCellsOfLayoutData(*grid, pageSize, [&](CGSize size, CGPoint origin, double, std::size_t i, bool&) {
    if (i < stack.size()) stack[i]->setLocationWithBounds({origin, size}, 0);
  });
}

// Recomputes positions from the stored grid instead of scaling, so the old size is not needed. No
// slides are added or removed, and those without a cell stay where they are.
void ODCollageLayoutGrid::updateElementStackWithCanvasSize(ODCollageElementStack& stack, CGSize, CGSize newSize) {
  enumerateSlideCellsForPageSize(newSize, [&](CGSize size, CGPoint origin, double, std::size_t i, bool&) {
    if (i < stack.size()) stack[i]->setLocationWithBounds({origin, size}, 0);
  });
}

// The page ratio is not written; decode starts from 0.
void ODCollageLayoutGrid::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeDouble(space_, "space");
  coder.encodeDouble(margin_, "margin");
  coder.encodeObject(layoutData(), "layoutData");
}

std::shared_ptr<ArchivableObject> ODCollageLayoutGrid::decode(KeyedUnarchiver& coder) {
  // The constructor's 2 x 2 grid is temporary and is replaced below. Making it takes no random
  // draw.
  auto grid = std::make_shared<ODCollageLayoutGrid>(0.0);
  const double space = coder.decodeDouble("space"), margin = coder.decodeDouble("margin");
  grid->space_ = std::isfinite(space) ? space : 0;
  grid->margin_ = std::isfinite(margin) ? margin : 0;
  auto data = std::dynamic_pointer_cast<ODCollageLayoutGridData>(coder.decodeObject("layoutData"));
  // Absent or foreign data becomes a 0 x 0 grid, which has no cells; otherwise the constructor's
  // four cells would remain.
  grid->setLayoutData(data ? data : std::make_shared<ODCollageLayoutGridData>());
  return grid;
}

}  // namespace od
