#include "Backend/Formats/Native/PackageObjects.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Shared/Undo/RecordObjects.h"

namespace od {
namespace {

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

constexpr double kMaxSide = 1 << 20;
constexpr double kMaxPixels = double(1 << 28);

std::shared_ptr<ArchivedGeometryValue> rectValue(CGRect r) {
  return ArchivedGeometryValue::rectValue(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

}  // namespace

// ---- layers ----

void ArchivedBitmapLayer::encodeWithCoder(KeyedArchiver& coder) const {
  if (!layer) return;
  const ODBitmapLayer& l = *layer;
  coder.encodeValueObject(l.name(), "name");
  coder.encodeDouble(l.opacity(), "opacity");
  coder.encodeInteger(l.blendMode(), "blendMode");
  coder.encodeBool(l.visible(), "visible");
  coder.encodeObject(ArchivedGeometryValue::pointValue(l.position().x, l.position().y), "position");
  coder.encodeObject(ArchivedGeometryValue::pointValue(l.anchorPoint().x, l.anchorPoint().y), "anchorPoint");
  coder.encodeDouble(l.angle(), "angle");
  coder.encodeObject(ArchivedGeometryValue::sizeValue(l.scale().width, l.scale().height), "scale");
}

std::shared_ptr<ArchivableObject> ArchivedBitmapLayer::decode(KeyedUnarchiver& coder) {
  auto layer = std::make_shared<ODBitmapLayer>();
  layer->setName(coder.decodeString("name"));
  layer->setOpacity(std::clamp(finiteOrZero(coder.decodeDouble("opacity")), 0.0, 1.0));
  layer->setBlendMode(int(std::clamp<std::int64_t>(coder.decodeInteger("blendMode"), INT32_MIN, INT32_MAX)));
  layer->setVisible(coder.decodeBool("visible"));
  // Each value is taken only in its own kind: a point stored where a size belongs
  // (as archives written when objects were told apart by their addresses hold) is no
  // scale of 0 x 0.
  auto geometry = [&](const char* key, ArchivedGeometryValue::Kind kind) {
    auto v = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject(key));
    return v && v->kind == kind ? v : nullptr;
  };
  auto point = [&](const char* key) {
    auto v = geometry(key, ArchivedGeometryValue::Kind::point);
    return v ? CGPoint{finiteOrZero(v->x), finiteOrZero(v->y)} : CGPoint{};
  };
  layer->setPosition(point("position"));
  layer->setAnchorPoint(point("anchorPoint"));
  layer->setAngle(finiteOrZero(coder.decodeDouble("angle")));
  // A scale is finite and not zero, else the layer keeps its own size: the layer's
  // transform is inverted when it is drawn.
  auto scale = geometry("scale", ArchivedGeometryValue::Kind::size);
  const bool usable = scale && std::isfinite(scale->width) && std::isfinite(scale->height) && scale->width != 0 &&
                      scale->height != 0;
  layer->setScale(usable ? CGSize{scale->width, scale->height} : CGSize{1, 1});
  return std::make_shared<ArchivedBitmapLayer>(std::move(layer));
}

// ---- selection regions ----

void ArchivedSelectionRegion::encodeWithCoder(KeyedArchiver& coder) const {
  if (!region) return;
  const CGRect b = region->bounds();
  coder.encodeObject(rectValue(b), "bounds");
  std::vector<std::shared_ptr<const ArchivableObject>> runs;
  const auto x0 = std::int64_t(std::floor(b.origin.x)), y0 = std::int64_t(std::floor(b.origin.y));
  const auto x1 = std::int64_t(std::ceil(b.origin.x + b.size.width));
  const auto y1 = std::int64_t(std::ceil(b.origin.y + b.size.height));
  for (std::int64_t y = y0; y < y1; ++y)
    for (std::int64_t x = x0; x < x1;) {
      if (!region->containsPixel(x, y)) {
        ++x;
        continue;
      }
      std::int64_t end = x;
      while (end < x1 && region->containsPixel(end, y)) ++end;
      runs.push_back(rectValue(CGRectMake(double(x), double(y), double(end - x), 1)));
      x = end;
    }
  coder.encodeObjectArray(runs, "runs");
}

std::shared_ptr<ArchivableObject> ArchivedSelectionRegion::decode(KeyedUnarchiver& coder) {
  auto bounds = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("bounds"));
  const double w = bounds ? finiteOrZero(bounds->x + bounds->width) : 0;
  const double h = bounds ? finiteOrZero(bounds->y + bounds->height) : 0;
  // The region's grid spans its bounds: bounds that no image could have are refused
  // before anything is allocated.
  if (bounds && (!(bounds->x >= 0) || !(bounds->y >= 0) || !(w <= kMaxSide) || !(h <= kMaxSide) ||
                 (w - bounds->x) * (h - bounds->y) > kMaxPixels))
    return nullptr;
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{std::max(w, 0.0), std::max(h, 0.0)});
  auto runs = coder.decodeObjectArray("runs", kMaxRuns);
  if (!runs) return nullptr;
  for (const auto& object : *runs) {
    auto r = std::dynamic_pointer_cast<ArchivedGeometryValue>(object);
    // A run lies inside the archived bounds: nothing from the archive grows the region
    // beyond what it says it covers.
    if (!r || !bounds || !std::isfinite(r->x) || !std::isfinite(r->y) || !std::isfinite(r->width) ||
        !std::isfinite(r->height) || r->x < bounds->x || r->y < bounds->y || r->x + r->width > w ||
        r->y + r->height > h)
      return nullptr;
    region->addRect(CGRectMake(r->x, r->y, r->width, r->height));
  }
  return std::make_shared<ArchivedSelectionRegion>(std::move(region));
}

void registerNativeArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerRecordObjectClasses();
    KeyedUnarchiver::registerClass("ODBitmapLayer", &ArchivedBitmapLayer::decode);
    KeyedUnarchiver::registerClass("ODSelectionRegion", &ArchivedSelectionRegion::decode);
    ODText::registerArchiveClass();
  });
}

}  // namespace od
