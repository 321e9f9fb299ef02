/*
 * Holds a selection as a list of standardized, non-empty rectangles plus the image size. Live
 * edits and decoding both go through addRect, so both obey the same filter. Archiving writes the
 * size and the rectangles under two keys, and decode can read them back once registerArchiveClass
 * has run.
 */
#include "Backend/Shared/ImageRecord/ODSelectionRegion.h"

#include <cmath>
#include <mutex>

namespace od {

std::shared_ptr<ODSelectionRegion> ODSelectionRegion::initEmptyWithSize(CGSize size) {
  auto r = std::make_shared<ODSelectionRegion>();
  r->size_ = size;
  return r;
}

// Negative extents are flipped first, so (10, 10, -4, 5) is kept as (6, 10, 4, 5); a rectangle
// without area is dropped, which keeps isEmpty() and isRectangle() meaningful.
void ODSelectionRegion::addRect(CGRect rect) {
  rect = CGRectStandardize(rect);
  if (rect.size.width > 0 && rect.size.height > 0) rects_.push_back(rect);
}

std::shared_ptr<ODSelection> ODSelectionRegion::copy() const { return std::make_shared<ODSelectionRegion>(*this); }

CGRect ODSelectionRegion::bounds() const {
  if (rects_.empty()) return CGRectZero;
  // Starts from the first rectangle, since a union begun at the zero rectangle would pull the
  // origin into the result.
  CGRect u = rects_.front();
  for (const CGRect& r : rects_) u = CGRectUnion(u, r);
  return u;
}

void ODSelectionRegion::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(ArchivedGeometryValue::sizeValue(size_.width, size_.height), "size");
  std::vector<std::shared_ptr<const ArchivableObject>> rects;
  for (const CGRect& r : rects_)
    rects.push_back(ArchivedGeometryValue::rectValue(r.origin.x, r.origin.y, r.size.width, r.size.height));
  coder.encodeObjectArray(rects, "rects");
}

std::shared_ptr<ArchivableObject> ODSelectionRegion::decode(KeyedUnarchiver& coder) {
  auto region = std::make_shared<ODSelectionRegion>();
  if (auto s = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("size")))
    region->size_ = CGSize{s->width, s->height};
  // Without a usable array the region keeps its size and stays empty.
  auto rects = coder.decodeObjectArray("rects", kMaxRects);
  if (!rects) return region;
  for (const auto& object : *rects)
    if (auto r = std::dynamic_pointer_cast<ArchivedGeometryValue>(object))
      region->addRect(CGRectMake(r->x, r->y, r->width, r->height));
  return region;
}

void ODSelectionRegion::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] { KeyedUnarchiver::registerClass("ODSelectionRegion", &ODSelectionRegion::decode); });
}

}  // namespace od
