/*
 * Converts effect settings to the text kept in a picture's XMP and back, and supplies the base
 * behaviour for copying, archiving and ordering effects. The number readers return an empty
 * optional when a value cannot be had, so that an effect can keep the setting it already holds.
 * Curves travel as array items of the form "x, y", and curveIsUsable decides separately whether a
 * kernel may work with them. A copy comes from asking the factory for an effect of the same type
 * number and letting that effect's update take over the state.
 */
#include "AdjustmentsComposer/Effects/ODImageEffect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "AdjustmentsComposer/Effects/EffectStorage.h"
#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"

namespace od {

namespace effectstorage {

std::string integerText(std::int64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  return buffer;
}

// Six decimals survive, so 2.0 / 3 is stored as "0.666667" and finer differences are lost on the
// way back.
std::string doubleText(double value) {
  // "%f" of a huge value runs to hundreds of digits: still bounded (1e308 gives 316).
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  std::string text = buffer;
  // The C library may follow the locale's decimal mark; the stored form has a point.
  for (char& c : text)
    if (c == ',') c = '.';
  return text;
}

// Case is ignored, so "True" and "TRUE" pass; "1" or a text with blanks around the word does not.
bool isTrueText(const std::string& text) {
  if (text.size() != 4) return false;
  static constexpr std::string_view kTrue = "true";
  for (std::size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != kTrue[i]) return false;
  return true;
}

std::optional<std::int64_t> readInteger(const ODXMPMetaData& xmp, const char* key) {
  std::int64_t v = 0;
  if (!xmp.getInteger(&v, key, ns())) return std::nullopt;
  return v;
}

std::optional<double> readDouble(const ODXMPMetaData& xmp, const char* key) {
  double v = 0;
  if (!xmp.getDouble(&v, key, ns())) return std::nullopt;
  return v;
}

// An absent key and any text other than "true" both give false. A caller that must tell them apart
// has to fetch the string itself.
bool readTrue(const ODXMPMetaData& xmp, const char* key, const std::string& space) {
  std::string text;
  return xmp.getString(&text, key, space) && isTrueText(text);
}

// A default is stored as no key at all; deleting it also clears an older value that would
// otherwise be read back.
void setOrRemove(ODXMPMetaData& xmp, const char* key, const std::string& text, bool isDefault) {
  if (isDefault) xmp.deletePropertyForKey(key, ns());
  else xmp.setProperty(text, key, ns());
}

namespace {
// A coordinate's whole text as a finite number (blanks around it allowed); none for
// anything else ("nan", "1e309", "12abc").
std::optional<double> coordinateOfText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // from_chars does not accept a leading plus sign, so it is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The conversion stops at the first character it cannot use, so the end must be the text's end.
  // "nan" and "inf" convert without an error, which is why the finite test is still needed.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}
}  // namespace

// Items are counted from 1 and read until one is missing, so an absent array gives an empty curve,
// while one malformed item or too many items rejects the whole list.
std::optional<std::vector<CGPoint>> readCurve(const ODXMPMetaData& xmp, const char* key, std::size_t maxPoints) {
  std::vector<CGPoint> points;
  std::string item;
  for (std::int64_t index = 1; xmp.getArrayItem(&item, key, index, ns()); ++index) {
    if (points.size() >= maxPoints) return std::nullopt;
    const std::size_t split = item.find(", ");
    // Exactly one comma-and-blank separator is accepted: "12, 34" gives two coordinates, "12,34"
    // and "1, 2, 3" give none.
    if (split == std::string::npos || item.find(", ", split + 2) != std::string::npos) return std::nullopt;
    const auto x = coordinateOfText(std::string_view(item).substr(0, split));
    const auto y = coordinateOfText(std::string_view(item).substr(split + 2));
    if (!x || !y) return std::nullopt;
    points.push_back(CGPointMake(*x, *y));
  }
  return points;
}

void writeCurve(ODXMPMetaData& xmp, const char* key, const std::vector<CGPoint>& points) {
  // Items are appended below, so the old list has to go first or the new points would follow the
  // old ones. An empty curve leaves no key.
  xmp.deletePropertyForKey(key, ns());
  for (const CGPoint& p : points) xmp.appendArrayItem(doubleText(p.x) + ", " + doubleText(p.y), key, ns(), true);
}

// Two points with the same x fail as well: (0,0), (45,57), (45,60) is refused because the step
// from 45 to 45 is zero.
bool curveIsUsable(const std::vector<CGPoint>& points) {
  if (points.size() < 2) return false;
  const bool inRange = std::all_of(points.begin(), points.end(), [](const CGPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0 && p.x <= 255 && p.y >= 0 && p.y <= 255;
  });
  // The spline kernels divide by the steps in x: they must be ascending.
  return inRange && std::adjacent_find(points.begin(), points.end(),
                                       [](const CGPoint& a, const CGPoint& b) { return !(a.x < b.x); }) == points.end();
}

std::vector<std::shared_ptr<const ArchivableObject>> archivedPoints(const std::vector<CGPoint>& points) {
  std::vector<std::shared_ptr<const ArchivableObject>> out;
  out.reserve(points.size());
  for (const CGPoint& p : points) out.push_back(ArchivedGeometryValue::pointValue(p.x, p.y));
  return out;
}

// A missing array gives an empty curve, and objects that are not geometry values are skipped, so
// the result can be shorter than the archived list.
std::vector<CGPoint> pointsFromArchive(KeyedUnarchiver& coder, const std::string& key) {
  std::vector<CGPoint> points;
  const auto objects = coder.decodeObjectArray(key, 65536);
  if (!objects) return points;
  for (const auto& object : *objects) {
    const auto* value = dynamic_cast<const ArchivedGeometryValue*>(object.get());
    if (value) points.push_back(CGPointMake(value->x, value->y));
  }
  return points;
}

// Limits instead of cutting off the high bits: 4294967301 becomes 2147483647, where a plain cast
// would typically give 5.
int narrowed(std::int64_t value) {
  return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace effectstorage

std::shared_ptr<ODImageEffectBase> ODImageEffectBase::copy() const {
  ODImageEffectPtr made = ODImageEffects::effectOfType(effectType());
  // Type 0, or a type the factory does not make, falls back to the plain base, which carries over
  // just the active switch.
  if (!made) made = std::make_shared<ODImageEffectBase>();
  made->update(*this);
  return made;
}

// Runs from the effect's own class to its root; the base is not listed twice when it is itself the
// archived class.
std::vector<std::string> ODImageEffectBase::archiveClassNames() const {
  std::vector<std::string> names{archiveClassName()};
  if (names.front() != "ODImageEffectBase") names.push_back("ODImageEffectBase");
  names.push_back("NSObject");
  return names;
}

void ODImageEffectBase::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeBool(isActive_, "ODIsActive");
  encodeSettings(coder);
}

// Adds an entry on each call and never clears the list, so the order in which effects are written
// becomes the stored order.
void ODImageEffectBase::appendOrder(ODXMPMetaData& xmp) const {
  xmp.appendArrayItem(effectstorage::integerText(effectType()), "od:EffectsOrder", effectstorage::ns(), true);
}

}  // namespace od
