/*
 * Turns layouts and their zones into text, property values and keyed archives and back, and edits,
 * compares and copies them in memory. Text goes through one tolerant number reader, so malformed
 * sizes become zeros instead of errors. Archive bytes enter through layoutFromArchive, which
 * registers the classes, unarchives and then lets isUsable decide, while decode itself accepts odd
 * values. Zones are held by shared pointers, so two layouts can refer to the same zone object
 * unless copy is used. Picture assignments live on the zones and are left out of both archives and
 * comparisons.
 */
#include "CollageMaker/PicturePackage/ODPicturePackageLayout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Backend/Utils/Services/ODUtilities.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

namespace {

// The numbers of a size or rectangle string, in order: whatever is not part of a number
// separates them, as the platform's parsers read "{{1, 2}, {3, 4}}".
std::vector<double> numbersOf(const std::string& text, std::size_t wanted) {
  // Reading stops once the wanted count is reached, so later numbers are ignored. "{8.5, 11}"
  // gives 8.5 and 11; "{8.5}" with two wanted gives 8.5 and 0.
  std::vector<double> numbers;
  const char* p = text.c_str();
  while (*p && numbers.size() < wanted) {
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      char* end = nullptr;
      const double v = std::strtod(p, &end);
      // A lone sign or dot looks like the start of a number but parses as none. Stepping over it
      // keeps the loop from standing still.
      if (end == p) {
        ++p;
        continue;
      }
      // Overflow such as "1e999" parses as infinity and is stored as 0, so callers receive finite
      // values only. The slot is still filled, which keeps the following numbers in their places.
      numbers.push_back(std::isfinite(v) ? v : 0.0);
      p = end;
    } else {
      ++p;
    }
  }
  numbers.resize(wanted, 0.0);
  return numbers;
}

// %g keeps six significant digits: 8.5 stays "8.5", but 1234567 becomes "1.23457e+06". The text
// form can therefore round, whereas the archive stores the doubles themselves.
std::string number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

}  // namespace

CGSize packageSizeFromString(const std::string& text) {
  const std::vector<double> n = numbersOf(text, 2);
  return {n[0], n[1]};
}

CGRect packageRectFromString(const std::string& text) {
  const std::vector<double> n = numbersOf(text, 4);
  return {{n[0], n[1]}, {n[2], n[3]}};
}

std::string packageStringFromSize(CGSize size) { return "{" + number(size.width) + ", " + number(size.height) + "}"; }

std::string packageStringFromRect(CGRect r) {
  return "{{" + number(r.origin.x) + ", " + number(r.origin.y) + "}, {" + number(r.size.width) + ", " +
         number(r.size.height) + "}}";
}

// ---- Zone --------------------------------------------------------------------------

bool ODPicturePackageZone::isEqualToZone(const ODPicturePackageZone& other) const {
  if (this == &other) return true;
  // The comparison is exact, without tolerance, so a rectangle that has been through rounded text
  // may no longer equal its source.
  return bounds_.origin.x == other.bounds_.origin.x && bounds_.origin.y == other.bounds_.origin.y &&
         bounds_.size.width == other.bounds_.size.width && bounds_.size.height == other.bounds_.size.height;
}

std::string ODPicturePackageZone::description() const { return packageStringFromRect(bounds_); }

// These four keys are the stored format: decode reads the same ones, so a renamed key would cut
// off existing presets.
void ODPicturePackageZone::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeDouble(bounds_.origin.x, "x");
  coder.encodeDouble(bounds_.origin.y, "y");
  coder.encodeDouble(bounds_.size.width, "w");
  coder.encodeDouble(bounds_.size.height, "h");
}

std::shared_ptr<ODPicturePackageZone> ODPicturePackageZone::decode(KeyedUnarchiver& coder) {
  return std::make_shared<ODPicturePackageZone>(CGRect{{coder.decodeDouble("x"), coder.decodeDouble("y")},
                                                       {coder.decodeDouble("w"), coder.decodeDouble("h")}});
}

// ---- Layout ------------------------------------------------------------------------

ODPicturePackageLayoutPtr ODPicturePackageLayout::picturePackageLayoutWithName(const std::string& name, CGSize pageSize,
                                                                               std::vector<ODPicturePackageZonePtr> zones) {
  // The unit stays at the default, inches. The zone pointers are taken over as they are, so a
  // caller that keeps one still edits this layout's zone.
  auto layout = std::make_shared<ODPicturePackageLayout>();
  layout->name_ = name;
  layout->pageSize_ = pageSize;
  layout->zones_ = std::move(zones);
  return layout;
}

ODPicturePackageLayoutPtr ODPicturePackageLayout::picturePackageLayoutWithProperties(const PropertyValue& properties) {
  auto layout = std::make_shared<ODPicturePackageLayout>();
  const ODOrderedDictionary* d = properties.asDictionary();
  // A value that is no dictionary yields an empty layout, not null; its zero page size makes
  // isUsable answer false.
  if (!d) return layout;
  if (const PropertyValue* v = d->objectForKey("name"); v && v->asString()) layout->name_ = *v->asString();
  if (const PropertyValue* v = d->objectForKey("size"); v && v->asString())
    layout->pageSize_ = packageSizeFromString(*v->asString());
  if (const PropertyValue* v = d->objectForKey("zones"); v && v->asArray())
    for (const PropertyValue& zone : *v->asArray()) {
      // Only accepted zones count towards the limit; entries that are not text are passed over.
      if (layout->zones_.size() >= kMaximumZones) break;
      if (zone.asString())
        layout->zones_.push_back(ODPicturePackageZone::picturePackageZoneWithBounds(packageRectFromString(*zone.asString())));
    }
  return layout;
}

void ODPicturePackageLayout::insertZone(ODPicturePackageZonePtr zone, std::size_t index) {
  // Null is dropped because the loops over zones_ in this class dereference entries without a
  // check.
  if (!zone) return;
  // An index past the end is clamped and appends: index 10 with three zones inserts at 3. Index 0
  // puts the zone on top.
  zones_.insert(zones_.begin() + std::ptrdiff_t(std::min(index, zones_.size())), std::move(zone));
}

void ODPicturePackageLayout::removeZoneAtIndex(std::size_t index) {
  if (index < zones_.size()) zones_.erase(zones_.begin() + std::ptrdiff_t(index));
}

ODPicturePackageLayoutPtr ODPicturePackageLayout::copy() const {
  auto layout = std::make_shared<ODPicturePackageLayout>();
  layout->name_ = name_;
  layout->unitType_ = unitType_;
  layout->pageSize_ = pageSize_;
  layout->zones_.reserve(zones_.size());
  // Each zone becomes a new object, so moving one in the copy leaves the original alone; the
  // picture object is shared by both.
  for (const ODPicturePackageZonePtr& zone : zones_) layout->zones_.push_back(zone->copy());
  return layout;
}

bool ODPicturePackageLayout::isEqualToLayout(const ODPicturePackageLayout& other) const {
  if (this == &other) return true;
  // No units are converted, so equal pages expressed in inches and in points differ. Comparing the
  // zone counts here also keeps the index into the other list within range below.
  if (unitType_ != other.unitType_ || pageSize_.width != other.pageSize_.width ||
      pageSize_.height != other.pageSize_.height || zones_.size() != other.zones_.size())
    return false;
  for (std::size_t i = 0; i < zones_.size(); ++i)
    if (!zones_[i]->isEqualToZone(*other.zones_[i])) return false;
  return true;
}

std::string ODPicturePackageLayout::description() const {
  std::string zones = "(";
  for (std::size_t i = 0; i < zones_.size(); ++i) zones += (i ? ", " : "") + zones_[i]->description();
  return "name: " + name_ + ", size: " + packageStringFromSize(pageSize_) + ", zones: " + zones + ")";
}

CGSize ODPicturePackageLayout::minPageSize() const {
  return ODUtilities::sharedUtilities().convertSize({1, 1}, kPackageUnitInch, SInt64(unitType_), 1);
}

std::vector<ODPicturePackageZoneImagePtr> ODPicturePackageLayout::fetchZoneImageList() const {
  std::vector<ODPicturePackageZoneImagePtr> images;
  // Zones without a picture are skipped, so a position in the result is not a zone index.
  for (const ODPicturePackageZonePtr& zone : zones_)
    if (zone->image()) images.push_back(zone->image());
  return images;
}

void ODPicturePackageLayout::clearZoneImageList() {
  for (const ODPicturePackageZonePtr& zone : zones_) zone->setImage(nullptr);
}

void ODPicturePackageLayout::addImagesToZones(const std::vector<ODPicturePackageZoneImagePtr>& images, bool fillAll) {
  // Without pictures the zones keep what they have; going on would read images[0] from an empty
  // list.
  if (images.empty()) return;
  std::size_t index = 0;
  for (const ODPicturePackageZonePtr& zone : zones_) {
    zone->setImage(images[index]);
    // With pictures A and B and five zones, fillAll gives A, B, A, B, A. Without it the loop ends
    // after B and the last three zones are untouched. Surplus pictures are not used when there are
    // fewer zones.
    if (index + 1 == images.size()) {
      if (!fillAll) return;
      index = 0;
    } else {
      ++index;
    }
  }
}

bool ODPicturePackageLayout::isUsable() const {
  // The range test relies on the unit values running from 1 to 6 without gaps.
  return unitType_ >= kPackageUnitPixel && unitType_ <= kPackageUnitPica && isPackageLengthPositive(pageSize_.width) &&
         isPackageLengthPositive(pageSize_.height);
}

void ODPicturePackageLayout::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(PropertyValue(name_), "name");
  coder.encodeInteger(std::int64_t(unitType_), "unitType");
  coder.encodeDouble(pageSize_.width, "pageWidth");
  coder.encodeDouble(pageSize_.height, "pageHeight");
  // The coder takes base-class pointers, so the list is rebuilt in that type; the zones themselves
  // are not copied.
  std::vector<std::shared_ptr<const ArchivableObject>> zones(zones_.begin(), zones_.end());
  coder.encodeObjectArray(zones, "zoneList");
}

ODPicturePackageLayoutPtr ODPicturePackageLayout::decode(KeyedUnarchiver& coder) {
  auto layout = std::make_shared<ODPicturePackageLayout>();
  layout->name_ = coder.decodeString("name");
  // Every value comes from the archive: a missing unit is 0, which isUsable refuses.
  const std::int64_t unit = coder.decodeInteger("unitType");
  // The range is tested before narrowing: 4294967300 cast straight to 32 bits would become 4,
  // inches, but here becomes 0. A value such as 7 passes and is left for isUsable to refuse.
  layout->unitType_ = unit >= 0 && unit <= 0xFFFF ? std::uint32_t(unit) : 0;
  layout->pageSize_ = {coder.decodeDouble("pageWidth"), coder.decodeDouble("pageHeight")};
  // An object of another class fails the cast and is left out, so decoding adds no null zones.
  if (auto zones = coder.decodeObjectArray("zoneList", kMaximumZones))
    for (const std::shared_ptr<ArchivableObject>& object : *zones)
      if (auto zone = std::dynamic_pointer_cast<ODPicturePackageZone>(object)) layout->zones_.push_back(zone);
  return layout;
}

// The names must match those from archiveClassNames. call_once lets several threads load presets
// at the same time, with one registration for all of them.
void ODPicturePackageLayout::registerArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeyedUnarchiver::registerClass("ODPicturePackageZone", [](KeyedUnarchiver& c) -> std::shared_ptr<ArchivableObject> {
      return ODPicturePackageZone::decode(c);
    });
    KeyedUnarchiver::registerClass("ODPicturePackageLayout", [](KeyedUnarchiver& c) -> std::shared_ptr<ArchivableObject> {
      return ODPicturePackageLayout::decode(c);
    });
  });
}

ODPicturePackageLayoutPtr ODPicturePackageLayout::layoutFromArchive(const std::vector<std::uint8_t>& bytes) {
  registerArchiveClasses();
  static const std::vector<std::string> allowed = {"ODPicturePackageLayout", "ODPicturePackageZone", "NSArray",
                                                   "NSMutableArray", "NSString", "NSMutableString", "NSObject"};
  // A zone is an allowed class and could be the root object; the cast then gives null, as it does
  // when unarchiving yields nothing.
  auto layout = std::dynamic_pointer_cast<ODPicturePackageLayout>(unarchiveObjectOfClasses(bytes, allowed));
  if (!layout || !layout->isUsable()) return nullptr;
  return layout;
}

std::vector<std::uint8_t> ODPicturePackageLayout::archive() const {
  return KeyedArchiver::archivedDataWithRootObject(*this);
}

}  // namespace od
