/*
 * Turns a filter into a dictionary record and back, and resolves input values kept relative to the
 * picture's size. Writing copies the numbers as the filter holds them and only marks the relative
 * inputs; reading checks names, types, counts and numbers before a value reaches the new filter.
 * The marks become key paths, and scaling multiplies the values behind them. Scaling works in
 * place, so it belongs once after a filter is built: a second run would multiply again.
 */
#include "Effects/Filters/ODFilterRecords.h"

#include <algorithm>
#include <cmath>

#include "Effects/CoreImageFilters/CIFilterKeyPaths.h"

namespace od {
namespace {

// Longest list of numbers a stored value may hold, and most inputs a record may have.
constexpr std::size_t kMaxNumbers = 64;
constexpr std::size_t kMaxInputs = 256;

// A missing entry and one that is not text both give null, so callers treat them alike.
const std::string* textEntry(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  return v ? v->asString() : nullptr;
}

// A flag may be stored as a boolean or as an integer; a missing entry or another type counts as
// false.
bool flagEntry(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  if (!v) return false;
  if (const bool* b = v->asBool()) return *b;
  if (const std::int64_t* i = v->asInteger()) return *i != 0;
  return false;
}

// Decides which inputs are marked as relative when a record is written. Plain numbers and colours
// never are, and a vector only when its type says position or rectangle.
bool isPositionLike(const CIFilterInputAttributes& a) {
  return (a.className == "CIVector" &&
          (a.type == kCIAttributeTypePosition || a.type == kCIAttributeTypePosition3 ||
           a.type == kCIAttributeTypeRectangle)) ||
         a.className == "NSAffineTransform";
}

// The value's type name and numbers; false for values a record does not keep (images).
bool storedForm(const CIValue& v, std::string* type, std::vector<double>* numbers) {
  if (const double* d = std::get_if<double>(&v)) {
    *type = "number";
    *numbers = {*d};
  } else if (const CIVector* vec = std::get_if<CIVector>(&v)) {
    *type = "vector";
    *numbers = vec->values();
  } else if (const CIColor* c = std::get_if<CIColor>(&v)) {
    *type = "color";
    *numbers = {c->red, c->green, c->blue, c->alpha};
  } else if (const CGAffineTransform* t = std::get_if<CGAffineTransform>(&v)) {
    *type = "transform";
    *numbers = {t->a, t->b, t->c, t->d, t->tx, t->ty};
  } else {
    // The outputs are left alone here, so callers must not use them after false.
    return false;
  }
  return true;
}

// The class a stored type must belong to.
const char* classOfType(const std::string& type) {
  if (type == "number") return "NSNumber";
  if (type == "vector") return "CIVector";
  if (type == "color") return "CIColor";
  if (type == "transform") return "NSAffineTransform";
  if (type == "image") return "CIImage";
  return nullptr;
}

}  // namespace

PropertyValue filterRecordValue(const CIFilter& filter, bool usePercentValues) {
  auto d = ODOrderedDictionary::dictionary();
  d->setObject(filter.name(), "filterName");
  const std::string description = CIFilter::localizedDescriptionForFilterName(filter.name());
  if (!description.empty()) d->setObject(description, "description");
  PropertyValue::Array list;
  for (const CIFilterInputAttributes& a : filter.inputAttributes()) {
    auto e = ODOrderedDictionary::dictionary();
    e->setObject(a.key, "key");
    e->setObject(a.displayName, "displayName");
    // Only the marks depend on usePercentValues. The numbers below are written unchanged, so a
    // caller that asks for marks must already have relative values in the filter.
    if (usePercentValues && isPositionLike(a)) {
      e->setObject(true, "relativeToWidth");
      e->setObject(true, "relativeToHeight");
    }
    std::string type;
    std::vector<double> numbers;
    // An input without a storable form, such as an image, still gets its entry but no type, which
    // the reader takes as leaving the default in place.
    if (storedForm(filter.valueForKey(a.key), &type, &numbers)) {
      e->setObject(type, "type");
      PropertyValue::Array ns;
      for (double n : numbers) ns.emplace_back(n);
      e->setObject(std::move(ns), "numbers");
    }
    list.emplace_back(e);
  }
  d->setObject(std::move(list), "inputs");
  return PropertyValue(d);
}

// Answers a new filter, or null with the reason. Values are set input by input, but a failure
// further down the list drops the whole filter, so callers never get a half-filled one.
CIFilterRef filterFromRecordValue(const PropertyValue& record, std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  const ODOrderedDictionary* d = record.asDictionary();
  const std::string* name = d ? textEntry(*d, "filterName") : nullptr;
  if (!name) {
    why = "The filter record has no filter name.";
    return nullptr;
  }
  CIFilterRef filter = CIFilter::filterWithName(*name);
  if (!filter) {
    why = "The image filter " + *name + " is not available.";
    return nullptr;
  }
  const PropertyValue* inputs = d->objectForKey("inputs");
  const PropertyValue::Array* list = inputs ? inputs->asArray() : nullptr;
  // A record without an input list is accepted, and the filter keeps the values it was created
  // with.
  if (!list) return filter;
  if (list->size() > kMaxInputs) {
    why = "The filter record of " + *name + " has too many inputs.";
    return nullptr;
  }
  for (const PropertyValue& item : *list) {
    const ODOrderedDictionary* e = item.asDictionary();
    const std::string* key = e ? textEntry(*e, "key") : nullptr;
    if (!key) {
      why = "The filter record of " + *name + " has an input without a key.";
      return nullptr;
    }
    // The filter itself decides which keys exist: an unknown key refuses the whole record here,
    // while relativeKeysOfRecord merely skips it.
    const CIFilterInputAttributes* a = filter->attributesForKey(*key);
    if (!a) {
      why = "The filter " + *name + " has no input " + *key + ".";
      return nullptr;
    }
    const std::string* type = textEntry(*e, "type");
    if (!type) continue;  // no stored value: the default stays
    const char* cls = classOfType(*type);
    // The stored type must match the class the filter declares for the input, so a colour cannot
    // end up in a vector input even if the number counts agree.
    if (!cls || a->className != cls) {
      why = "The input " + *key + " of the filter " + *name + " holds a value of the wrong kind.";
      return nullptr;
    }
    if (*type == "image") continue;  // images are the picture's, bound when the filter runs
    const PropertyValue* numbers = e->objectForKey("numbers");
    const PropertyValue::Array* ns = numbers ? numbers->asArray() : nullptr;
    std::vector<double> v;
    // A list of more than 64 numbers is not read at all, which leaves v empty and makes the count
    // check below fail.
    if (ns && ns->size() <= kMaxNumbers)
      for (const PropertyValue& n : *ns) {
        if (const double* r = n.asReal())
          v.push_back(*r);
        else if (const std::int64_t* i = n.asInteger())
          v.push_back(double(*i));
        else
          break;
      }
    // Comparing the two sizes catches an entry that is not a number, where the loop stopped early.
    // Without it, a colour with three numbers and a text in fourth place would pass as a colour
    // without alpha.
    const bool countOK = ns && v.size() == ns->size() &&
                         ((*type == "number" && v.size() == 1) || (*type == "vector" && v.size() <= 4) ||
                          (*type == "color" && (v.size() == 3 || v.size() == 4)) ||
                          (*type == "transform" && v.size() == 6));
    if (!countOK) {
      why = "The input " + *key + " of the filter " + *name + " holds a damaged value.";
      return nullptr;
    }
    // A NaN or an infinity would stay non-finite through any later scaling, so it is refused here.
    if (!std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); })) {
      why = "The input " + *key + " of the filter " + *name + " holds a number that is not finite.";
      return nullptr;
    }
    // The count check makes these indices valid. A colour stored with three numbers gets an alpha
    // of 1.
    if (*type == "number")
      filter->setValueForKey(v[0], *key);
    else if (*type == "vector")
      filter->setValueForKey(CIVector(v), *key);
    else if (*type == "color")
      filter->setValueForKey(CIColor{v[0], v[1], v[2], v.size() == 4 ? v[3] : 1.0}, *key);
    else
      filter->setValueForKey(CGAffineTransformMake(v[0], v[1], v[2], v[3], v[4], v[5]), *key);
  }
  return filter;
}

// Collects the paths of the single components to scale, split by whether they follow the picture's
// width or its height. An input marked for one direction only is listed for that one alone.
RelativeFilterKeys relativeKeysOfRecord(const CIFilter& filter, const PropertyValue& record) {
  RelativeFilterKeys keys;
  const ODOrderedDictionary* d = record.asDictionary();
  const PropertyValue* inputs = d ? d->objectForKey("inputs") : nullptr;
  const PropertyValue::Array* list = inputs ? inputs->asArray() : nullptr;
  if (!list) return keys;
  for (const PropertyValue& item : *list) {
    const ODOrderedDictionary* e = item.asDictionary();
    const std::string* key = e ? textEntry(*e, "key") : nullptr;
    const CIFilterInputAttributes* a = key ? filter.attributesForKey(*key) : nullptr;
    if (!a) continue;
    // An input with known attributes implies that e is not null, so it can be dereferenced here.
    const bool w = flagEntry(*e, "relativeToWidth"), h = flagEntry(*e, "relativeToHeight");
    if (a->className == "NSAffineTransform") {
      // Only the origin of a transform is listed; its other components do not depend on the
      // picture's size.
      if (w) keys.width.push_back(filterKeyPath(kNSAffineTransformOriginXFormat, *key));
      if (h) keys.height.push_back(filterKeyPath(kNSAffineTransformOriginYFormat, *key));
    } else if (a->className == "CIVector") {
      if (w) keys.width.push_back(filterKeyPath(kCIVectorXFormat, *key));
      if (h) keys.height.push_back(filterKeyPath(kCIVectorYFormat, *key));
      // A rectangle keeps its extent in the third and fourth components, so it gives up to four
      // paths: x and z follow the width, y and w the height.
      if (a->type == kCIAttributeTypeRectangle) {
        if (w) keys.width.push_back(filterKeyPath(kCIVectorZFormat, *key));
        if (h) keys.height.push_back(filterKeyPath(kCIVectorWFormat, *key));
      }
    }
  }
  return keys;
}

// With factors of 4 and 2, for percentages in a picture of 400 x 200, a centre stored as 50, 50
// becomes 200, 100.
void scaleRelativeFilterKeys(CIFilter& filter, const RelativeFilterKeys& keys, double widthFactor,
                             double heightFactor) {
  const auto scaleAll = [&filter](const std::vector<std::string>& list, double factor) {
    for (const std::string& k : list) {
      const CIValue v = valueForODKeyPath(filter, k);
      // A path that does not lead to a number is passed over, and the remaining ones are still
      // scaled.
      if (const double* x = std::get_if<double>(&v)) setValueForODKey(filter, *x * factor, k);
    }
  };
  scaleAll(keys.width, widthFactor);
  scaleAll(keys.height, heightFactor);
}

}  // namespace od
