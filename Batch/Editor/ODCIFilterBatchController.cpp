/*
 * Converts a filter and its input values to a property-list record and back, and renders that
 * record as the text of a batch function. takeFromBatch loads the stored record, or asks the
 * installed factory for a fresh one when only a usable "filterName" is there; storeFilter then
 * writes the record together with the lists of size-relative keys. An edit from the panel reads
 * the record, replaces one value and writes the whole record back. The factory is process-wide
 * state behind a mutex, and while none is set no filter can be made by name.
 */
#include "Batch/Editor/ODCIFilterBatchController.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "Backend/Utils/CGAffineTransformExtensions.h"
#include "Backend/Utils/ODStringExtension.h"
#include "Batch/ODBatchDescriptions.h"
#include "Batch/ODBatchesCollection.h"
#include "Effects/Filters/ODFilterRecords.h"
#include "Effects/Filters/ODFiltersContainer.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

namespace od {
namespace {

// Indexed by the numeric value of ODFilterValue::Type, so the order here must follow the enum. The
// names are also what gets stored: renaming one makes fromPropertyValue refuse records saved
// before.
constexpr const char* kTypeNames[] = {"number", "vector", "color", "transform", "image", "text"};
// Longest stored list of numbers a value may hold (a transform has six).
constexpr std::size_t kMaxNumbers = 64;
// A record with more inputs than this is refused whole, not cut short.
constexpr std::size_t kMaxInputs = 256;

// Allocated once and never freed, so it stays usable while other statics are destroyed at exit.
std::mutex& factoryMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Returns the shared object itself, so it may be touched only with factoryMutex held.
ODFilterFactory& installedFactory() {
  static auto* f = new ODFilterFactory;
  return *f;
}

// A missing key and a value that is no string both give an empty string; callers cannot tell
// either from a stored empty text.
std::string text(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  const std::string* s = v ? v->asString() : nullptr;
  return s ? *s : std::string();
}

// The format must take exactly one double. Output longer than 63 characters is cut off.
std::string printed(const char* format, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a);
  return buffer;
}

// The platform's point text: "{x, y}" with numbers in their shortest form.
std::string pointText(double x, double y) { return "{" + printed("%g", x) + ", " + printed("%g", y) + "}"; }

// Needs input.value to be set, and must run before its result is appended to out.text. A type
// whose count of numbers does not fit breaks out of the switch and takes the general form at the
// end.
std::string valueText(const ODFilterInput& input, ODFilterDescription& out) {
  const ODFilterValue& v = *input.value;
  const auto& n = v.numbers;
  switch (v.type) {
    case ODFilterValue::Type::color:
      if (input.key == "inputColor" && n.size() >= 3) {
        const double alpha = n.size() >= 4 ? n[3] : 1.0;
        // The offset is where the returned text will land, as out.text already ends with the
        // opening of this input. For a first input shown as "{Color:" that is byte 7.
        ODFilterDescription::Swatch swatch{out.text.size(), squareSign().size(), n[0], n[1], n[2], alpha};
        out.swatch = swatch;
        return squareSign() + htmlRepresentation(*ODColor::colorWithCalibratedRed(n[0], n[1], n[2], alpha));
      }
      break;
    case ODFilterValue::Type::transform:
      if (n.size() == 6) {
        const AffineTransform t{n[0], n[1], n[2], n[3], n[4], n[5]};
        double s = 0, a = 0, st = 0, sk = 0;
        getTransformScale(t, &s, &a, &st, &sk);
        // The angle is turned from radians into degrees: a quarter turn, pi/2, prints as
        // "Angle=90.0".
        return "Origin:" + pointText(t.tx, t.ty) + ", Scale=" + printed("%.2lf", s) +
               ", Angle=" + printed("%.1lf", a * 180 / M_PI) + ", Stretch=" + printed("%.2lf", st) +
               ", Skew=" + printed("%.2lf", sk);
      }
      break;
    case ODFilterValue::Type::image:
      // An extent of 0, 0, 100, 50 becomes "{{0, 0}, {100, 50}}".
      if (n.size() == 4) return "{" + pointText(n[0], n[1]) + ", " + pointText(n[2], n[3]) + "}";
      break;
    case ODFilterValue::Type::number:
      if (n.size() == 1) return printed("%.2lf", n[0]);
      break;
    default:
      break;
  }
  // A text value ends here even when empty; otherwise it would print as "[]" below.
  if (!v.text.empty() || v.type == ODFilterValue::Type::text) return v.text;
  // Vectors and colours of other keys: their components as the platform prints them.
  std::string s = "[";
  // The components 10 and 20.5 give "[10 20.5]".
  for (std::size_t i = 0; i < n.size(); ++i) s += (i ? " " : "") + printed("%g", n[i]);
  return s + "]";
}

}  // namespace

// The pointer leads into the inputs vector, so adding or removing inputs invalidates it. With
// duplicate keys the first one is found.
const ODFilterInput* ODFilterRecord::input(const std::string& key) const {
  for (const auto& i : inputs)
    if (i.key == key) return &i;
  return nullptr;
}
ODFilterInput* ODFilterRecord::input(const std::string& key) {
  for (auto& i : inputs)
    if (i.key == key) return &i;
  return nullptr;
}

// Only the key "inputImage" is left out; an image input under another key still counts as
// editable. A filter without inputs gives false.
bool ODFilterRecord::hasEditableInputs() const {
  for (const auto& i : inputs)
    if (i.key != "inputImage") return true;
  return false;
}

PropertyValue ODFilterRecord::propertyValue() const {
  auto d = ODOrderedDictionary::dictionary();
  d->setObject(className, "filterName");
  if (description) d->setObject(*description, "description");
  PropertyValue::Array list;
  for (const auto& i : inputs) {
    auto e = ODOrderedDictionary::dictionary();
    e->setObject(i.key, "key");
    e->setObject(i.displayName, "displayName");
    // False flags are left out, and reading takes a missing flag as false.
    if (i.relativeToWidth) e->setObject(true, "relativeToWidth");
    if (i.relativeToHeight) e->setObject(true, "relativeToHeight");
    // An input without a value gets no "type" entry, and that absence is how fromPropertyValue
    // recognises it.
    if (i.value) {
      e->setObject(kTypeNames[int(i.value->type)], "type");
      PropertyValue::Array numbers;
      for (double n : i.value->numbers) numbers.emplace_back(n);
      e->setObject(std::move(numbers), "numbers");
      if (!i.value->text.empty()) e->setObject(i.value->text, "text");
    }
    list.emplace_back(e);
  }
  d->setObject(std::move(list), "inputs");
  return PropertyValue(d);
}

// The inverse of propertyValue. One malformed input refuses the whole record, so callers never get
// a filter with inputs silently dropped. A missing description or display name is tolerated.
std::optional<ODFilterRecord> ODFilterRecord::fromPropertyValue(const PropertyValue& value) {
  const ODOrderedDictionary* d = value.asDictionary();
  if (!d) return std::nullopt;
  const PropertyValue* name = d->objectForKey("filterName");
  if (!name || !name->asString()) return std::nullopt;
  ODFilterRecord r;
  r.className = *name->asString();
  if (const PropertyValue* desc = d->objectForKey("description"); desc && desc->asString())
    r.description = *desc->asString();
  const PropertyValue* inputs = d->objectForKey("inputs");
  const PropertyValue::Array* list = inputs ? inputs->asArray() : nullptr;
  // An empty list passes, but a missing one does not.
  if (!list || list->size() > kMaxInputs) return std::nullopt;
  for (const PropertyValue& item : *list) {
    const ODOrderedDictionary* e = item.asDictionary();
    if (!e) return std::nullopt;
    ODFilterInput in;
    in.key = text(*e, "key");
    if (in.key.empty()) return std::nullopt;
    in.displayName = text(*e, "displayName");
    in.relativeToWidth = integerEntry(*e, "relativeToWidth", 0) != 0;
    in.relativeToHeight = integerEntry(*e, "relativeToHeight", 0) != 0;
    const std::string type = text(*e, "type");
    if (!type.empty()) {
      ODFilterValue v;
      bool known = false;
      for (int t = 0; t < int(std::size(kTypeNames)); ++t)
        if (type == kTypeNames[t]) {
          v.type = ODFilterValue::Type(t);
          known = true;
        }
      if (!known) return std::nullopt;
      const PropertyValue* numbers = e->objectForKey("numbers");
      const PropertyValue::Array* ns = numbers ? numbers->asArray() : nullptr;
      if (ns && ns->size() > kMaxNumbers) return std::nullopt;
      // Integers are accepted beside reals and widened to double. How many numbers suit the type
      // is not checked here; valueText tests that before it indexes them.
      if (ns)
        for (const PropertyValue& n : *ns) {
          if (const double* r = n.asReal())
            v.numbers.push_back(*r);
          else if (const std::int64_t* i = n.asInteger())
            v.numbers.push_back(double(*i));
          else
            return std::nullopt;
        }
      v.text = text(*e, "text");
      in.value = std::move(v);
    }
    r.inputs.push_back(std::move(in));
  }
  return r;
}

void setFilterFactory(ODFilterFactory factory) {
  std::lock_guard lock(factoryMutex());
  installedFactory() = std::move(factory);
}

std::optional<ODFilterRecord> makeFilterNamed(const std::string& className) {
  ODFilterFactory factory;
  {
    std::lock_guard lock(factoryMutex());
    // The factory is copied under the lock and called after its release, so a slow factory blocks
    // nobody and one that itself calls setFilterFactory does not deadlock.
    factory = installedFactory();
  }
  return factory ? factory(className) : std::nullopt;
}

ODOrderedDictionary ODCIFilterBatchController::defaultBatchProperties() {
  // There is no "filter" entry yet, so describing these properties gives an empty text.
  ODOrderedDictionary d;
  d.setObject(PropertyValue(kAction), "action");
  return d;
}

ODFilterDescription ODCIFilterBatchController::describe(const ODOrderedDictionary& properties) {
  ODFilterDescription out;
  const PropertyValue* stored = properties.objectForKey("filter");
  std::optional<ODFilterRecord> filter = stored ? ODFilterRecord::fromPropertyValue(*stored) : std::nullopt;
  // No record, or an unreadable one, gives an empty description.
  if (!filter) return out;
  for (const ODFilterInput& input : filter->inputs) {
    if (input.key == "inputImage") continue;
    // Each input adds one group with a trailing space, such as "{Radius:10.00} "; an input without
    // a value keeps its name and an empty value.
    out.text += fillFormat("{%@:", {input.displayName});
    if (input.value) out.text += valueText(input, out);
    out.text += "} ";
  }
  // Every input but the main image adds at least its braces, so empty text means there was nothing
  // else to show.
  if (out.text.empty() && filter->description) {
    out.text = *filter->description;
    out.batchLabelLook = true;
  }
  return out;
}

ODBatchDescription ODCIFilterBatchController::batchDescriptionForProperties(const ODOrderedDictionary& properties) {
  return describe(properties).text;
}

// Parses the stored record anew on each call and returns a copy; changing that copy has no effect
// until it is stored again.
std::optional<ODFilterRecord> ODCIFilterBatchController::filter() const {
  const PropertyValue* stored = properties().objectForKey("filter");
  return stored ? ODFilterRecord::fromPropertyValue(*stored) : std::nullopt;
}

void ODCIFilterBatchController::storeFilter(const ODFilterRecord& filter) {
  storeProperty("filter", filter.propertyValue());
  PropertyValue::Array width, height;
  // The panel builds controls only for a filter with inputs besides the image.
  if (filter.hasEditableInputs())
    for (const auto& i : filter.inputs) {
      if (i.relativeToWidth) width.emplace_back(i.key);
      if (i.relativeToHeight) height.emplace_back(i.key);
    }
  // Both lists are written even when empty, so that keys of a previously stored filter do not
  // linger.
  storeProperty("keysRelativeToWidthKey", std::move(width));
  storeProperty("keysRelativeToHeightKey", std::move(height));
  storeProperty("keysUsePercentValues", true);
}

void ODCIFilterBatchController::takeFromBatch(const ODBatch& batch) {
  const ODOrderedDictionary& p = batch.storedProperties();
  std::optional<ODFilterRecord> filter;
  if (const PropertyValue* stored = p.objectForKey("filter")) filter = ODFilterRecord::fromPropertyValue(*stored);
  // A stored record wins over "filterName"; the name is also the fallback when the record cannot
  // be read.
  if (!filter) {
    const std::string name = text(p, "filterName");
    if (!name.empty()) filter = makeFilterNamed(name);
  }
  if (filter) {
    storeFilter(*filter);
  } else {
    // An unknown filter: no settings, but the relative-key entries are there all the same.
    storeProperty("keysRelativeToWidthKey", PropertyValue::Array{});
    storeProperty("keysRelativeToHeightKey", PropertyValue::Array{});
    storeProperty("keysUsePercentValues", true);
  }
}

void ODCIFilterBatchController::noteFilterDidChange(const std::string& key, const ODFilterValue& value) {
  std::optional<ODFilterRecord> f = filter();
  if (!f) return;
  ODFilterInput* input = f->input(key);
  if (!input) return;
  // The new value replaces the old one whole, type included. The lists of relative keys stay valid
  // because the flags belong to the input, not to its value.
  input->value = value;
  // The store has to sit between the two announcements, so that observers can see the value before
  // and after the change.
  willChangeValueForKey(kFilterKeyPath);
  storeProperty("filter", f->propertyValue());
  didChangeValueForKey(kFilterKeyPath);
}

}  // namespace od

namespace od {
void registerFilterBatchFunction() { registerBatchFunctionClass<ODCIFilterBatchController>(); }

void installImageFilterCatalogue() {
  // Neither lambda captures anything, so both can outlive this call.
  ODBatchesCollection::setFilterCatalogueSource([] {
    std::vector<ODFilterCatalogueCategory> out;
    const ODFiltersContainer& container = ODFiltersContainer::sharedFiltersContainer();
    for (const std::string& category : ODFiltersContainer::categoryNames()) {
      ODFilterCatalogueCategory c;
      c.localizedName = CIFilter::localizedNameForCategory(category);
      // A category without a list of names still yields a group, with no filters in it.
      if (const auto* names = container.filterClassNamesForCategoryName(category))
        for (const std::string& name : *names) c.filters.push_back({name, CIFilter::localizedNameForFilterName(name)});
      out.push_back(std::move(c));
    }
    return out;
  });
  setFilterFactory([](const std::string& className) -> std::optional<ODFilterRecord> {
    CIFilterRef filter = CIFilter::filterWithName(className);
    if (!filter) return std::nullopt;
    // Defaults must be in place before the record is taken, because the record holds the values
    // the filter has at that moment.
    ODFiltersContainer::setupDefaultsForFilter(*filter, nullptr, nullptr, true);
    return ODFilterRecord::fromPropertyValue(filterRecordValue(*filter, true));
  });
}
}  // namespace od
