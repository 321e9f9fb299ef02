/*
 * Holds a layout's current cell data, announces its changes to observers, stores layout templates
 * in archives and turns percentages into points. New data passes through setLayoutData, which
 * swaps the pointer under a mutex; updateWithLayoutData adds the "changed" notice around it, while
 * setCount does not. The metrics build on each other: the margin reduces the page, the rest is
 * shared among the slides, and the limits for space, border and shadow follow from that share.
 */
#include "CollageMaker/Model/ODCollageLayout.h"

#include <algorithm>
#include <cmath>

namespace od {

// ---- Layouts ------------------------------------------------------------------------------

void ODCollageLayout::updateWithLayoutData(const ODCollageLayoutDataPtr& data) {
  willChangeValueForKey("changed");
  setLayoutData(data);
  didChangeValueForKey("changed");
}

ODCollageLayoutDataPtr ODCollageLayout::layoutDataForCellCount(std::size_t count) {
  ODCollageLayoutDataPtr current = layoutData();
  if (!current) return nullptr;
  // Counts above the maximum are cut down, so a request for 5000 cells asks for 4097. The local
  // pointer keeps the data alive here even if another thread replaces it meanwhile.
  return current->layoutDataForPageAspectRatio(pageAspectRatio_, std::min(count, kODCollageMaximumCellCount));
}

std::size_t ODCollageLayout::count() const {
  ODCollageLayoutDataPtr current = layoutData();
  return current ? current->cellCount() : 0;
}

void ODCollageLayout::setCount(std::size_t count) {
  if (count == this->count()) return;
  // Without current data there is nothing to derive from, so the call leaves the layout as it is.
  if (ODCollageLayoutDataPtr data = layoutDataForCellCount(count)) setLayoutData(data);
}

void ODCollageLayout::setMargin(double margin) {
  // Asked again after the store, so an override has to give the same answer both times or the will
  // and did notices no longer pair up.
  if (marginChangesLayout()) willChangeValueForKey("changed");
  willChangeValueForKey("margin");
  margin_ = margin;
  didChangeValueForKey("margin");
  if (marginChangesLayout()) didChangeValueForKey("changed");
}

void ODCollageSpacedLayout::setSpace(double space) {
  willChangeValueForKey("changed");
  willChangeValueForKey("space");
  space_ = space;
  didChangeValueForKey("space");
  didChangeValueForKey("changed");
}

ODCollageLayoutDataPtr ODCollageLayout::layoutData() const {
  // The lock covers copying the pointer only; the data it points to is not guarded by it.
  std::lock_guard<std::mutex> lock(dataMutex_);
  return data_;
}

void ODCollageLayout::setLayoutData(const ODCollageLayoutDataPtr& data) {
  willChangeValueForKey("layoutData");
  willChangeValueForKey("count");
  {
    // The lock ends with this block, before the did notices. An observer that calls layoutData()
    // or count() in response locks the same non-recursive mutex and would deadlock if it were
    // still held.
    std::lock_guard<std::mutex> lock(dataMutex_);
    data_ = data;
  }
  didChangeValueForKey("count");
  didChangeValueForKey("layoutData");
}

// Surplus elements go from the end and missing ones are appended, so the earlier ones keep their
// index. With a count of 3, five elements become the first three; two elements gain one new slide
// with 1 by 1 bounds at the origin.
void ODCollageLayout::fitStackToCount(ODCollageElementStack& stack, std::size_t count) {
  if (stack.size() >= count) {
    stack.resize(count);
    return;
  }
  while (stack.size() < count) stack.push_back(ODCollageSlide::collageSlideWithBounds(CGRectMake(0, 0, 1, 1)));
}

// ---- Persistent records ---------------------------------------------------------------------

std::shared_ptr<ODCollageLayoutPersistentData> ODCollageLayoutPersistentData::persistentDataFromData(
    ODCollageLayoutDataPtr data, std::int64_t type, double ratio) {
  auto record = std::make_shared<ODCollageLayoutPersistentData>();
  // The record shares this data object with the caller; it makes no deep copy.
  record->data_ = std::move(data);
  record->type_ = type;
  record->pageAspectRatio_ = ratio;
  return record;
}

void ODCollageLayoutPersistentData::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeInteger(type_, "type");
  coder.encodeDouble(pageAspectRatio_, "pageAspectRatio");
  coder.encodeObject(data_, "data");
}

std::shared_ptr<ArchivableObject> ODCollageLayoutPersistentData::decode(KeyedUnarchiver& coder) {
  auto record = std::make_shared<ODCollageLayoutPersistentData>();
  record->type_ = coder.decodeInteger("type");
  const double ratio = coder.decodeDouble("pageAspectRatio");
  // NaN or infinity from an archive becomes 0, so later arithmetic does not carry it on.
  record->pageAspectRatio_ = std::isfinite(ratio) ? ratio : 0;
  // A missing object or one of another class gives null data, and the record's count() is then 0.
  record->data_ = std::dynamic_pointer_cast<ODCollageLayoutData>(coder.decodeObject("data"));
  return record;
}

void ODCollageLayoutKindPersistentData::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeDouble(pageAspectRatio_, "pageAspectRatio");
  coder.encodeObject(data_, "data");
}

std::shared_ptr<ArchivableObject> ODCollageLayoutKindPersistentData::decodeKind(KeyedUnarchiver& coder,
                                                                                std::int64_t type,
                                                                                const std::string& className) {
  // The archive of this kind has no "type" key, so the caller supplies the type along with the
  // class name.
  auto record = std::make_shared<ODCollageLayoutKindPersistentData>(type, className);
  const double ratio = coder.decodeDouble("pageAspectRatio");
  record->pageAspectRatio_ = std::isfinite(ratio) ? ratio : 0;
  record->data_ = std::dynamic_pointer_cast<ODCollageLayoutData>(coder.decodeObject("data"));
  return record;
}

// ---- Metrics ------------------------------------------------------------------------------

double ODCollageLayoutHelper::marginMaxValueForPageSize(CGSize size) {
  return std::min(size.width, size.height) * 0.25;
}

double ODCollageLayoutHelper::valueOfMargin(double margin, CGSize size) {
  // On an 800 by 600 page the maximum is 150, so a margin of 33 gives 49.5 and is floored to 49.
  return std::floor(marginMaxValueForPageSize(size) * margin / 100.0);
}

double ODCollageLayoutHelper::twentyPartOfSlideAreaForPageSize(CGSize size, double margin, std::size_t slideCount) {
  // An empty collage has no slide to share the area with: it counts as one slide rather
  // than dividing by zero.
  const double n = double(std::max<std::size_t>(slideCount, 1));
  const double m = valueOfMargin(margin, size);
  // The margin is taken once from each dimension. On an 800 by 600 page with no margin and 15
  // slides this is the root of 0.2 * 480000 / 15 = 6400, a side of 80. A margin of up to 100
  // percent takes at most a quarter of the shorter side, which keeps both factors from going
  // negative.
  return std::sqrt(0.2 * (size.width - m) * (size.height - m) / n);
}

double ODCollageLayoutHelper::spaceMaxValueForPageSize(CGSize size, double margin, std::size_t slideCount) {
  return twentyPartOfSlideAreaForPageSize(size, margin, slideCount);
}
double ODCollageLayoutHelper::borderWidthMaxValueForPageSize(CGSize size, double margin, std::size_t slideCount) {
  // A quarter of the side used for the space limit: where space may reach 80 points, the border
  // may reach 20. Both shadow limits use the same quarter.
  return twentyPartOfSlideAreaForPageSize(size, margin, slideCount) * 0.25;
}
double ODCollageLayoutHelper::shadowSpreadMaxValueForPageSize(CGSize size, double margin, std::size_t slideCount) {
  return twentyPartOfSlideAreaForPageSize(size, margin, slideCount) * 0.25;
}
double ODCollageLayoutHelper::shadowDistanceMaxValueForPageSize(CGSize size, double margin, std::size_t slideCount) {
  return twentyPartOfSlideAreaForPageSize(size, margin, slideCount) * 0.25;
}
double ODCollageLayoutHelper::valueOfSpace(double space, CGSize size, double margin, std::size_t slideCount) {
  return std::floor(spaceMaxValueForPageSize(size, margin, slideCount) * space / 100.0);
}
double ODCollageLayoutHelper::valueOfBorderWidth(double width, CGSize size, double margin, std::size_t slideCount) {
  return std::floor(borderWidthMaxValueForPageSize(size, margin, slideCount) * width / 100.0);
}
double ODCollageLayoutHelper::valueOfShadowSpread(double spread, CGSize size, double margin, std::size_t slideCount) {
  return std::floor(shadowSpreadMaxValueForPageSize(size, margin, slideCount) * spread / 100.0);
}
double ODCollageLayoutHelper::valueOfShadowDistance(double distance, CGSize size, double margin,
                                                    std::size_t slideCount) {
  // Flooring can turn a small percentage into nothing: with a limit of 20 points, 4 percent is 0.8
  // and gives 0, while 33 percent is 6.6 and gives 6.
  return std::floor(shadowDistanceMaxValueForPageSize(size, margin, slideCount) * distance / 100.0);
}

}  // namespace od
