#include "Backend/Shared/ImageRecord/ODText.h"

#include <cmath>
#include <mutex>

namespace od {

void ODText::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(string_, "string");
  coder.encodeObject(ArchivedGeometryValue::rectValue(frame_.origin.x, frame_.origin.y, frame_.size.width,
                                                      frame_.size.height),
                     "frame");
  coder.encodeDouble(angle_, "angle");
  coder.encodeBool(visible_, "visible");
}

std::shared_ptr<ArchivableObject> ODText::decode(KeyedUnarchiver& coder) {
  auto text = std::make_shared<ODText>();
  text->string_ = coder.decodeString("string");
  if (auto r = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("frame")))
    text->frame_ = CGRectMake(r->x, r->y, r->width, r->height);
  const double angle = coder.decodeDouble("angle");
  text->angle_ = std::isfinite(angle) ? angle : 0;
  text->visible_ = !coder.containsValueForKey("visible") || coder.decodeBool("visible");
  return text;
}

void ODText::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] { KeyedUnarchiver::registerClass("ODText", &ODText::decode); });
}

}  // namespace od
