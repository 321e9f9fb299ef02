/*
 * Scatters tilted 4:3 cells over a page and turns them into slide positions. The data class holds
 * cells in relative units, drawn from the shared random source, taken from existing elements or
 * read from an archive; the layout class scales them to a concrete page inside its margin. Cells
 * are handed out through visitor callbacks that receive size, origin, angle and index and can end
 * the walk through a stop flag. A different cell count yields a new data object. Slides already on
 * the page follow page and margin changes, but new data does not move them.
 */
#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"

#include <algorithm>
#include <cmath>

#include "CollageMaker/Model/ODCollageRandom.h"

namespace od {

namespace {
// Turns NaN and infinities into 0, so values read from an archive cannot carry them into the size
// arithmetic.
double freestyleFinite(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

void ODCollageSlideLocationObject::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(ArchivedGeometryValue::rectValue(bounds.origin.x, bounds.origin.y, bounds.size.width,
                                                      bounds.size.height),
                     "bounds");
  coder.encodeDouble(angle, "angle");
}

// A cell whose bounds are absent or of another type keeps the default zero rectangle and is still
// returned, so the result is not null.
std::shared_ptr<ArchivableObject> ODCollageSlideLocationObject::decode(KeyedUnarchiver& coder) {
  auto cell = std::make_shared<ODCollageSlideLocationObject>();
  if (auto rect = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("bounds")))
    cell->bounds = {{freestyleFinite(rect->x), freestyleFinite(rect->y)},
                    {freestyleFinite(rect->width), freestyleFinite(rect->height)}};
  cell->angle = freestyleFinite(coder.decodeDouble("angle"));
  return cell;
}

// ---- Data -------------------------------------------------------------------------------

ODCollageLayoutFreestyleData::ODCollageLayoutFreestyleData(const std::vector<ODCollageSlideLocationObjectPtr>& cells) {
  // Null entries are dropped, so cellCount() can be smaller than the list passed in. Each cell is
  // copied, which keeps this data independent of the caller's objects.
  cells_.reserve(cells.size());
  for (const auto& cell : cells)
    if (cell) cells_.push_back(std::make_shared<ODCollageSlideLocationObject>(cell->bounds, cell->angle));
}

void ODCollageLayoutFreestyleData::enumerateRandomSlideCellsForPageAspectRatio(double r, std::size_t n,
                                                                               const ODCollageCellVisitor& visitor) {
  // Also keeps n = 0 out of the division below.
  if (n == 0) return;
  // A page without a usable ratio (a layout read before its page was set) counts as square.
  if (!(r > 0) || !std::isfinite(r)) r = 1;
  // With the page r wide and 1 high, n cells of area (4/3) * h * h add up to the page area r,
  // which gives h. For r = 4/3 and n = 4, h is 0.5 and w is 0.667, so each cell takes half the
  // page in both directions.
  const double h = std::sqrt(r / double(n) / (4.0 / 3.0));
  const double w = (4.0 / 3.0) * h;
  // The room left beside a cell; a fraction of it as origin keeps the untilted cell inside the
  // page. It turns negative when the cell is larger than the page, as for r = 1 and n = 1 with w
  // about 1.155: the origin then lies at or left of the edge and the cell still spans the full
  // width.
  const double freeHorizontal = r - w, widthFraction = w / r, freeVertical = 1 - h;
  ODCollageRandom& random = ODCollageRandom::shared();
  bool stop = false;
  for (std::size_t i = 0; i < n && !stop; ++i) {
    // Drawn in separate steps to fix the order x, y, angle. C++ leaves the evaluation order of
    // function arguments open, so draws inside the call could swap roles for the same random
    // sequence.
    const double u1 = random.nextUnit(), u2 = random.nextUnit(), u3 = random.nextUnit();
    // Only x is divided by r; the page height is 1, so vertical values are fractions already.
    visitor({widthFraction, h}, {u1 * freeHorizontal / r, u2 * freeVertical}, u3 * 60 - 30, i, stop);
  }
}

std::vector<ODCollageSlideLocationObjectPtr> ODCollageLayoutFreestyleData::randomCellListForPageAspectRatio(
    double ratio, std::size_t count) {
  std::vector<ODCollageSlideLocationObjectPtr> cells;
  cells.reserve(count);
  enumerateRandomSlideCellsForPageAspectRatio(ratio, count,
                                              [&](CGSize size, CGPoint origin, double angle, std::size_t, bool&) {
                                                cells.push_back(std::make_shared<ODCollageSlideLocationObject>(
                                                    CGRect{origin, size}, angle));
                                              });
  return cells;
}

std::shared_ptr<ODCollageLayoutFreestyleData> ODCollageLayoutFreestyleData::randomLayoutDataForPageAspectRatio(
    double ratio, std::size_t count) {
  return std::make_shared<ODCollageLayoutFreestyleData>(randomCellListForPageAspectRatio(ratio, count));
}

// Divides by the full page without a margin, which enumerateSlideCellsForPageSize undoes for the
// same size. Both sides of pageSize must be nonzero.
std::shared_ptr<ODCollageLayoutFreestyleData> ODCollageLayoutFreestyleData::layoutDataFromElementList(
    const ODCollageElementStack& elements, CGSize pageSize) {
  std::vector<ODCollageSlideLocationObjectPtr> cells;
  for (const ODCollageElementPtr& e : elements) {
    // Skipped elements leave no gap, so later cells get a lower index than their elements.
    if (!e) continue;
    const CGRect b = e->bounds();
    cells.push_back(std::make_shared<ODCollageSlideLocationObject>(
        CGRect{{b.origin.x / pageSize.width, b.origin.y / pageSize.height},
               {b.size.width / pageSize.width, b.size.height / pageSize.height}},
        e->rotationAngle()));
  }
  return std::make_shared<ODCollageLayoutFreestyleData>(cells);
}

// Keeps the present cells as far as the count allows and changes only the tail. An equal count
// returns this very object, not a copy, and so needs it to be owned by a shared_ptr; other counts
// leave it untouched.
ODCollageLayoutDataPtr ODCollageLayoutFreestyleData::layoutDataForPageAspectRatio(double ratio, std::size_t a) {
  const std::size_t c = cells_.size();
  if (a == c) return shared_from_this();
  std::vector<ODCollageSlideLocationObjectPtr> cells = cells_;
  if (c < a) {
    // The new cells are drawn as for the new count, so they are sized for it.
    enumerateRandomSlideCellsForPageAspectRatio(ratio, a, [&](CGSize size, CGPoint origin, double angle,
                                                              std::size_t i, bool& stop) {
      cells.push_back(std::make_shared<ODCollageSlideLocationObject>(CGRect{origin, size}, angle));
      // i counts the new cells from 0, so growing from 3 to 5 stops at i = 1. The flag is set
      // after the push, so the current cell is kept.
      if (i + 1 >= a - c) stop = true;
    });
  } else {
    // Drops cells from the end; the first ones keep their indexes.
    cells.resize(a);
  }
  return std::make_shared<ODCollageLayoutFreestyleData>(cells);
}

void ODCollageLayoutFreestyleData::enumerateSlideCellsForPageSize(CGSize page, const ODCollageCellVisitor& visitor) const {
  bool stop = false;
  for (std::size_t i = 0; i < cells_.size() && !stop; ++i) {
    const CGRect& b = cells_[i]->bounds;
    visitor({b.size.width * page.width, b.size.height * page.height},
            {b.origin.x * page.width, b.origin.y * page.height}, cells_[i]->angle, i, stop);
  }
}

ODCollageLayoutDataPtr ODCollageLayoutFreestyleData::copy() const {
  // The constructor copies each cell, so the two data objects share none.
  return std::make_shared<ODCollageLayoutFreestyleData>(cells_);
}

void ODCollageLayoutFreestyleData::encodeWithCoder(KeyedArchiver& coder) const {
  // The list is converted to base-class pointers for the archiver; the cells themselves are not
  // copied.
  std::vector<std::shared_ptr<const ArchivableObject>> objects(cells_.begin(), cells_.end());
  coder.encodeObjectArray(objects, "cellList");
}

std::shared_ptr<ArchivableObject> ODCollageLayoutFreestyleData::decode(KeyedUnarchiver& coder) {
  auto data = std::make_shared<ODCollageLayoutFreestyleData>();
  // An absent list reads as an empty arrangement, while an unusable one fails the whole decode.
  if (!coder.containsValueForKey("cellList")) return data;
  auto objects = coder.decodeObjectArray("cellList", kODCollageMaximumCellCount);
  if (!objects) return nullptr;  // not a list, or more cells than a collage holds
  for (const auto& object : *objects) {
    auto cell = std::dynamic_pointer_cast<ODCollageSlideLocationObject>(object);
    // One null or foreign entry rejects the list; skipping it would shift the indexes of the cells
    // behind it.
    if (!cell) return nullptr;
    data->cells_.push_back(cell);
  }
  return data;
}

// ---- The layout ----------------------------------------------------------------------------

ODCollageLayoutFreestyle::ODCollageLayoutFreestyle(double pageAspectRatio) {
  pageAspectRatio_ = pageAspectRatio;
  margin_ = 0;
  // The default ratio of 0 is drawn as for a square page.
  setLayoutData(ODCollageLayoutFreestyleData::randomLayoutDataForPageAspectRatio(pageAspectRatio, 3));
}

// Null when the current data is absent or belongs to another kind of layout, so callers have to
// test it.
ODCollageLayoutFreestyleDataPtr ODCollageLayoutFreestyle::layoutDataFreestyle() const {
  return std::dynamic_pointer_cast<ODCollageLayoutFreestyleData>(layoutData());
}

ODCollageLayoutDataPtr ODCollageLayoutFreestyle::randomLayoutData() {
  // Returns fresh cells for the current count without installing them.
  return ODCollageLayoutFreestyleData::randomLayoutDataForPageAspectRatio(pageAspectRatio_, count());
}

// Maps relative cells into the area inside the margin. On a page 1000 wide with m = 50 the inner
// width is 900, so a cell at x = 0.5 starts at 50 + 450 = 500. The visitor receives the cell's
// index in the data, not its place in the index list.
void ODCollageLayoutFreestyle::enumerateSlideCellsOfLayoutData(const ODCollageLayoutFreestyleData& data,
                                                               CGSize page, const std::vector<std::size_t>& indexes,
                                                               const ODCollageCellVisitor& visitor) const {
  const double m = ODCollageLayoutHelper::valueOfMargin(margin_, page);
  const double innerWidth = page.width - 2 * m, innerHeight = page.height - 2 * m;
  // A sorted copy without duplicates: the caller's order does not matter and no cell is visited
  // twice.
  std::vector<std::size_t> sorted = indexes;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  bool stop = false;
  for (std::size_t i : sorted) {
    // Indexes ascend, so once one is past the end, the rest are too.
    if (i >= data.cellList().size()) break;
    const ODCollageSlideLocationObject& cell = *data.cellList()[i];
    visitor({cell.bounds.size.width * innerWidth, cell.bounds.size.height * innerHeight},
            {m + cell.bounds.origin.x * innerWidth, m + cell.bounds.origin.y * innerHeight}, cell.angle, i, stop);
    if (stop) return;
  }
}

void ODCollageLayoutFreestyle::enumerateSlideCellsOfLayoutData(const ODCollageLayoutFreestyleData& data, CGSize page,
                                                               const ODCollageCellVisitor& visitor) const {
  std::vector<std::size_t> all(data.cellCount());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  enumerateSlideCellsOfLayoutData(data, page, all, visitor);
}

void ODCollageLayoutFreestyle::enumerateSlideCellsForPageSize(CGSize page, const ODCollageCellVisitor& visitor) {
  if (auto data = layoutDataFreestyle()) enumerateSlideCellsOfLayoutData(*data, page, visitor);
}

// Matches the number of slides to the number of cells. Data of another layout kind leaves the
// stack as it is.
void ODCollageLayoutFreestyle::updateElementStack(ODCollageElementStack& stack, const ODCollageLayoutDataPtr& data,
                                                  CGSize pageSize) {
  auto freestyle = std::dynamic_pointer_cast<ODCollageLayoutFreestyleData>(data);
  if (!freestyle) return;
  const std::size_t n = freestyle->cellCount(), b = stack.size();
  // With 2 slides and 5 cells, cells 2, 3 and 4 get new slides, so a new slide has the same index
  // as its cell.
  if (b < n) {
    std::vector<std::size_t> added;
    for (std::size_t i = b; i < n; ++i) added.push_back(i);
    enumerateSlideCellsOfLayoutData(*freestyle, pageSize, added,
                                    [&](CGSize size, CGPoint origin, double angle, std::size_t, bool&) {
                                      auto slide = ODCollageSlide::collageSlideWithBounds({origin, size});
                                      // The factory takes bounds only, so the tilt is set in a
                                      // second step with unchanged bounds.
                                      slide->setLocationWithBounds(slide->bounds(), angle);
                                      stack.push_back(slide);
                                    });
  } else {
    // Removes slides from the end; with equal counts nothing changes.
    stack.resize(n);
  }
}

void ODCollageLayoutFreestyle::updateElementStackWithCanvasSize(ODCollageElementStack& stack, CGSize oldSize,
                                                                CGSize newSize) {
  // Without a positive old size there is no scale to compute. The negated comparisons also catch
  // NaN.
  if (!(oldSize.width > 0) || !(oldSize.height > 0)) return;
  const double sx = newSize.width / oldSize.width, sy = newSize.height / oldSize.height;
  for (const ODCollageElementPtr& e : stack) {
    const CGRect b = e->bounds();
    // From 400 x 300 to 800 x 300, sx is 2 and sy is 1: x and width double while y, height and
    // angle stay.
    e->setLocationWithBounds({{b.origin.x * sx, b.origin.y * sy}, {b.size.width * sx, b.size.height * sy}},
                             e->rotationAngle());
  }
}

// margin_ must already hold the new margin when this runs, since only the old one is passed in.
void ODCollageLayoutFreestyle::updateElementStackFromLayoutMarginOld(ODCollageElementStack& stack, double oldMargin,
                                                                     CGSize page) {
  const double oldM = ODCollageLayoutHelper::valueOfMargin(oldMargin, page);
  const double newM = ODCollageLayoutHelper::valueOfMargin(margin_, page);
  // The lower limit of 1 prevents a zero or negative divisor when the margins use up the page.
  const double oldW = std::max(1.0, page.width - 2 * oldM), oldH = std::max(1.0, page.height - 2 * oldM);
  const double newW = std::max(1.0, page.width - 2 * newM), newH = std::max(1.0, page.height - 2 * newM);
  const double sx = newW / oldW, sy = newH / oldH;
  for (const ODCollageElementPtr& e : stack) {
    const CGRect b = e->bounds();
    // Positions are measured from the old margin, scaled, then set off from the new one. On a page
    // 1000 wide, going from 0 to 100 gives sx = 0.8: x = 0 moves to 100, while x = 500 stays at
    // 500.
    e->setLocationWithBounds({{newM + (b.origin.x - oldM) * sx, newM + (b.origin.y - oldM) * sy},
                              {b.size.width * sx, b.size.height * sy}},
                             e->rotationAngle());
  }
}

void ODCollageLayoutFreestyle::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeDouble(pageAspectRatio_, "pageAspectRatio");
  coder.encodeDouble(margin_, "margin");
  coder.encodeObject(layoutData(), "layoutData");
}

std::shared_ptr<ArchivableObject> ODCollageLayoutFreestyle::decode(KeyedUnarchiver& coder) {
  // This constructor draws no random cells. It is private, so make_shared could not call it.
  std::shared_ptr<ODCollageLayoutFreestyle> layout(new ODCollageLayoutFreestyle(Unarranged{}));
  const double ratio = coder.decodeDouble("pageAspectRatio"), margin = coder.decodeDouble("margin");
  layout->pageAspectRatio_ = std::isfinite(ratio) ? ratio : 0;
  layout->margin_ = std::isfinite(margin) ? margin : 0;
  auto data = std::dynamic_pointer_cast<ODCollageLayoutFreestyleData>(coder.decodeObject("layoutData"));
  // Absent or foreign data becomes an empty arrangement, so the layout ends up with zero cells
  // instead of a null pointer.
  layout->setLayoutData(data ? data : std::make_shared<ODCollageLayoutFreestyleData>());
  return layout;
}

}  // namespace od
