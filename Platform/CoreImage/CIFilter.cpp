/*
 * Keeps a process-wide registry of filter definitions and builds filters from it that hold their
 * own input values. Lookups by name or category go through one function, which runs the
 * registration hook if it is still due and then returns a copy of the list, so callers search
 * without holding the lock. A filter takes its keys and defaults from its shared definition,
 * accepts values for those keys only, and passes itself to the definition's kernel to make the
 * output image.
 */
#include "Platform/CoreImage/CIFilter.h"

#include <mutex>

namespace od {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<const CIFilterDefinition>> definitions;
  std::function<void()> hook;
  bool hookRun = false;
};

// The registry is created on first use and never freed, so it remains usable while other static
// objects are destroyed.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

// Runs the hook once (outside the lock: it registers), then answers a snapshot.
std::vector<std::shared_ptr<const CIFilterDefinition>> definitions() {
  Registry& r = registry();
  std::function<void()> hook;
  {
    std::lock_guard lock(r.mutex);
    // The flag is set before the hook runs, so a lookup made from inside the hook does not start
    // it again.
    if (!r.hookRun && r.hook) {
      r.hookRun = true;
      hook = r.hook;
    }
  }
  if (hook) hook();
  std::lock_guard lock(r.mutex);
  // Copies the pointers, not the definitions; an entry replaced later stays alive for whoever
  // holds this snapshot.
  return r.definitions;
}

std::shared_ptr<const CIFilterDefinition> definitionNamed(const std::string& name) {
  for (const auto& d : definitions())
    if (d->name == name) return d;
  return nullptr;
}

struct CategoryName {
  const char* category;
  const char* displayName;
};
constexpr CategoryName kCategoryNames[] = {
    {kCICategoryGeometryAdjustment, "Geometry Adjustment"},
    {kCICategoryDistortionEffect, "Distortion Effect"},
    {kCICategoryBlur, "Blur"},
    {kCICategorySharpen, "Sharpen"},
    {kCICategoryColorAdjustment, "Color Adjustment"},
    {kCICategoryColorEffect, "Color Effect"},
    {kCICategoryStylize, "Stylize"},
    {kCICategoryHalftoneEffect, "Halftone Effect"},
    {kCICategoryTileEffect, "Tile Effect"},
    {kCICategoryGenerator, "Generator"},
    {kCICategoryGradient, "Gradient"},
    {kCICategoryTransition, "Transition"},
    {kCICategoryCompositeOperation, "Composite Operation"},
};

}  // namespace

CIFilter::CIFilter(Private, std::shared_ptr<const CIFilterDefinition> definition)
    : definition_(std::move(definition)) {
  // Relies on definition_ being set by the initialiser list, since the defaults are read from it.
  setDefaults();
}

CIFilterRef CIFilter::filterWithName(const std::string& name) {
  auto d = definitionNamed(name);
  return d ? std::make_shared<CIFilter>(Private{}, std::move(d)) : nullptr;
}

std::vector<std::string> CIFilter::filterNamesInCategory(const std::string& category) {
  std::vector<std::string> out;
  for (const auto& d : definitions())
    for (const auto& c : d->categories)
      if (c == category) {
        out.push_back(d->name);
        // Stops at the first match, so a definition that lists the category twice is named once.
        break;
      }
  return out;
}

std::string CIFilter::localizedNameForFilterName(const std::string& name) {
  auto d = definitionNamed(name);
  return d ? d->displayName : std::string();
}

std::string CIFilter::localizedDescriptionForFilterName(const std::string& name) {
  auto d = definitionNamed(name);
  return d ? d->description : std::string();
}

std::string CIFilter::localizedNameForCategory(const std::string& category) {
  for (const auto& c : kCategoryNames)
    if (category == c.category) return c.displayName;
  // A category outside the table is shown under its own identifier.
  return category;
}

void CIFilter::registerFilter(CIFilterDefinition definition) {
  auto d = std::make_shared<const CIFilterDefinition>(std::move(definition));
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& existing : r.definitions)
    if (existing->name == d->name) {
      // Replaces in place, which keeps the names unique and the list order unchanged. Filters
      // already made keep the former definition through their own pointer.
      existing = std::move(d);
      return;
    }
  r.definitions.push_back(std::move(d));
}

void CIFilter::setRegistrationHook(std::function<void()> hook) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.hook = std::move(hook);
  // Makes the new hook run at the next lookup even if an earlier one has run; definitions already
  // registered stay.
  r.hookRun = false;
}

std::vector<std::string> CIFilter::inputKeys() const {
  std::vector<std::string> keys;
  for (const auto& i : definition_->inputs) keys.push_back(i.key);
  return keys;
}

// The pointer refers into the definition, so it must not outlive it; null means the key is not an
// input.
const CIFilterInputAttributes* CIFilter::attributesForKey(const std::string& key) const {
  for (const auto& i : definition_->inputs)
    if (i.key == key) return &i;
  return nullptr;
}

void CIFilter::setDefaults() {
  values_.clear();
  for (const auto& i : definition_->inputs) values_[i.key] = i.defaultValue;
}

CIValue CIFilter::valueForKey(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? CIValue{} : it->second;
}

void CIFilter::setValueForKey(const CIValue& value, const std::string& key) {
  auto it = values_.find(key);
  // An unknown key is ignored without notice. The value's type is not checked here, which is why
  // the typed getters have a fallback.
  if (it != values_.end()) it->second = value;
}

CIImageRef CIFilter::outputImage() const { return definition_->kernel ? definition_->kernel(*this) : nullptr; }

namespace {
// Takes the stored value if it has type T, else the declared default if that has it, else null. A
// number input set to a colour therefore reads as its default number.
template <typename T>
const T* typedValue(const CIFilter& f, const std::map<std::string, CIValue>& values, const std::string& key) {
  auto it = values.find(key);
  if (it != values.end())
    if (const T* v = std::get_if<T>(&it->second)) return v;
  const CIFilterInputAttributes* a = f.attributesForKey(key);
  return a ? std::get_if<T>(&a->defaultValue) : nullptr;
}
}  // namespace

double CIFilter::number(const std::string& key) const {
  const double* v = typedValue<double>(*this, values_, key);
  return v ? *v : 0.0;
}
CIVector CIFilter::vector(const std::string& key) const {
  const CIVector* v = typedValue<CIVector>(*this, values_, key);
  return v ? *v : CIVector{};
}
CIColor CIFilter::color(const std::string& key) const {
  const CIColor* v = typedValue<CIColor>(*this, values_, key);
  return v ? *v : CIColor{};
}
CGAffineTransform CIFilter::transform(const std::string& key) const {
  const CGAffineTransform* v = typedValue<CGAffineTransform>(*this, values_, key);
  // Falls back on the identity, so an absent transform leaves geometry unchanged.
  return v ? *v : CGAffineTransformIdentity;
}
// Unlike the other getters, this one does not turn to the default when the stored value has
// another type; it returns null.
CIImageRef CIFilter::image(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return nullptr;
  const CIImageRef* v = std::get_if<CIImageRef>(&it->second);
  return v ? *v : nullptr;
}

}  // namespace od
